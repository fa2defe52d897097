// The port monitor's dialog templates: the pages of the add-port wizard.
#include "printing/portmon/PmonResources.h"

#include "platform/Resources.h"
#include "platform/ui/DialogTemplate.h"

namespace {

const DialogItem kWelcomeItems[] = {
    {DialogControl::Static, IDC_WELCOME_TEXT,
     "This wizard adds a port through which a printer prints on a remote system: over LPR/LPD to a "
     "print queue of the host, or through host support.\n\nClick Next to continue."},
};
const DialogItem kNameItems[] = {
    {DialogControl::Static, -1, "Enter a name for the new remote printer port."},
    {DialogControl::Static, -1, "Port &name:"},
    {DialogControl::Edit, IDC_NAME_EDIT, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_DESCRIPTION_LABEL, "&Description:", 0, 0, 0, 0, 0, true},
    {DialogControl::Edit, IDC_DESCRIPTION_EDIT, nullptr, ES_AUTOHSCROLL, 0, 0, 0, 0, true},
};
const DialogItem kRemoteItems[] = {
    {DialogControl::Static, IDC_REMOTE_TEXT,
     "Remote Printer Name: \nEnter or choose the remote system that prints the jobs."},
    {DialogControl::Static, -1, "&Remote system:"},
    {DialogControl::ComboBox, IDC_HOST_COMBO, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL},
};
const DialogItem kProtocolItems[] = {
    {DialogControl::Static, -1, "How are print jobs sent to the remote system?"},
    {DialogControl::RadioButton, IDC_PROTOCOL_LPR, "LPR/LPD", WS_GROUP},
    {DialogControl::RadioButton, IDC_PROTOCOL_HSS, "Host Support"},
    {DialogControl::PushButton, IDC_PROTOCOL_ADVANCED, "Advanced...", 0, 0, 0, 0, 0, true},
    {DialogControl::Static, IDC_PROTOCOL_NOTE, "Host support needs its connection set up with Advanced...", 0,
     0, 0, 0, 0, true},
};
const DialogItem kHssItems[] = {
    {DialogControl::Static, -1, "Enter the command that prints the job on the remote system (%R names it)."},
    {DialogControl::Static, -1, "&Command:"},
    {DialogControl::Edit, IDC_HSS_COMMAND, nullptr, ES_AUTOHSCROLL},
};
const DialogItem kLprItems[] = {
    {DialogControl::Static, -1, "Enter your user name on the remote system and its print queue."},
    {DialogControl::Static, -1, "&User name:"},
    {DialogControl::Edit, IDC_LPR_USER, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, -1, "Print &queue:"},
    {DialogControl::Edit, IDC_LPR_QUEUE, nullptr, ES_AUTOHSCROLL},
};
const DialogItem kCfgRemoteItems[] = {
    {DialogControl::Static, -1, "&Remote system:"},
    {DialogControl::ComboBox, IDC_CFG_HOST, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL},
    {DialogControl::GroupBox, -1, "Printing system"},
    {DialogControl::RadioButton, IDC_CFG_LPR, "LPR/LPD", WS_GROUP},
    {DialogControl::RadioButton, IDC_CFG_HSS, "Host Support"},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDC_CFG_ADVANCED, "&Advanced...", 0, 0, 0, 0, 0, true},
};
const DialogItem kCfgHssItems[] = {
    {DialogControl::Static, -1, "&Command:"},
    {DialogControl::Edit, IDC_CFG_COMMAND, nullptr, ES_AUTOHSCROLL},
};
const DialogItem kCfgLprItems[] = {
    {DialogControl::Static, -1, "&User name:"},
    {DialogControl::Edit, IDC_CFG_USER, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, -1, "Print &queue:"},
    {DialogControl::Edit, IDC_CFG_QUEUE, nullptr, ES_AUTOHSCROLL},
};

const DialogTemplate kWelcome =
    MakeDialogTemplate("Add New Remote Printer Port", WS_CHILD, 0, 0, kWelcomeItems);
const DialogTemplate kName = MakeDialogTemplate("Name", WS_CHILD, 0, 0, kNameItems);
const DialogTemplate kRemote = MakeDialogTemplate("Remote System", WS_CHILD, 0, 0, kRemoteItems);
const DialogTemplate kProtocol = MakeDialogTemplate("Printing Protocol", WS_CHILD, 0, 0, kProtocolItems);
const DialogTemplate kHss = MakeDialogTemplate("Host Support Configuration", WS_CHILD, 0, 0, kHssItems);
const DialogTemplate kLpr = MakeDialogTemplate("LPR/LPD Configuration", WS_CHILD, 0, 0, kLprItems);
const DialogTemplate kCfgRemote = MakeDialogTemplate("Remote System", WS_CHILD, 0, 0, kCfgRemoteItems);
const DialogTemplate kCfgHss = MakeDialogTemplate("Host Support", WS_CHILD, 0, 0, kCfgHssItems);
const DialogTemplate kCfgLpr = MakeDialogTemplate("LPR/LPD", WS_CHILD, 0, 0, kCfgLprItems);

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_WELCOME), &kWelcome, sizeof kWelcome},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_NAME), &kName, sizeof kName},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_REMOTE), &kRemote, sizeof kRemote},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_PROTOCOL), &kProtocol, sizeof kProtocol},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_HSS), &kHss, sizeof kHss},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_LPR), &kLpr, sizeof kLpr},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_CFG_REMOTE), &kCfgRemote, sizeof kCfgRemote},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_CFG_HSS), &kCfgHss, sizeof kCfgHss},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_CFG_LPR), &kCfgLpr, sizeof kCfgLpr},
};
const ModuleResources kResources = {nullptr, 0, kEntries, sizeof kEntries / sizeof kEntries[0]};

} // namespace

QRT_MODULE_RESOURCES(kResources)
