// The connection-settings library's resources: the Connection and Host Support pages, the Advanced
// Settings dialog and the string table.
#include "connections/settings/ConnectSettingsResources.h"

#include "platform/Resources.h"
#include "platform/ui/DialogTemplate.h"

namespace {

const DialogItem kConnectionItems[] = {
    {DialogControl::Static, IDC_STATIC, "Remote &System Name:"},
    {DialogControl::ComboBox, IDC_CONNECT_HOST, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "User Name O&ptions:"},
    {DialogControl::ComboBox, IDC_CONNECT_USER_OPTION, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::Static, IDC_STATIC, "&User Name:"},
    {DialogControl::ComboBox, IDC_CONNECT_USER_NAME, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL},
    {DialogControl::CheckBox, IDC_CONNECT_REQUIRED, "User Name / Password &Required:"},
    {DialogControl::Static, IDC_STATIC, "C&onnection Type:"},
    {DialogControl::ListBox, IDC_CONNECT_PROTOCOL, nullptr, WS_VSCROLL | WS_BORDER},
    {DialogControl::PushButton, IDC_CONNECT_CONFIGURE, "&Configure..."},
    {DialogControl::Static, IDC_CONNECT_PROTOCOL_NOTE, nullptr},
    {DialogControl::Static, IDC_CONNECT_TIMEOUT_LABEL, "Connect &timeout:"},
    {DialogControl::Edit, IDC_CONNECT_TIMEOUT, nullptr, ES_AUTOHSCROLL | ES_NUMBER},
    {DialogControl::CheckBox, IDC_CONNECT_SETUP_DEFAULTS, "Use Setup &Defaults", 0, 0, 0, 0, 0, true},
    {DialogControl::PushButton, IDC_CONNECT_SCRIPTING, "Scrip&ting...", 0, 0, 0, 0, 0, true},
};
const DialogTemplate kConnectionPage = MakeDialogTemplate("Connection", WS_CHILD, 0, 0, kConnectionItems);

const DialogItem kHostSupportItems[] = {
    {DialogControl::CheckBox, IDC_HSS_ENABLE, "Enable &Host Support"},
    {DialogControl::GroupBox, IDC_HSS_GROUP, "Host Support Settings"},
    {DialogControl::CheckBox, IDC_HSS_AUTO_DISCONNECT, "Auto &Disconnect"},
    {DialogControl::CheckBox, IDC_HSS_UPDATE_UTMP, "&Update utmp file"},
    {DialogControl::CheckBox, IDC_HSS_CREATE_PRINTER, "Create HSS &Printer"},
    {DialogControl::Static, IDC_HSS_PRINTER_LABEL, "HSS Printer &Name:"},
    {DialogControl::Edit, IDC_HSS_PRINTER_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDC_HSS_ADVANCED, "&Advanced..."},
};
const DialogTemplate kHostSupportPage = MakeDialogTemplate("Host Support", WS_CHILD, 0, 0, kHostSupportItems);

const DialogItem kHssAdvancedItems[] = {
    {DialogControl::Static, IDC_STATIC, "HSS &Command:"},
    {DialogControl::Edit, IDC_HSS_COMMAND, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kHssAdvancedDialog =
    MakeDialogTemplate("Advanced Settings for Host Support", 0, 0, 0, kHssAdvancedItems);

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_CONNECTION_FILE_FILTER, "Connection Files (*.zzc)|*.ZZC|All Files (*.*)|*.*||"},
    {IDS_CONNECTION_FILE_EXTENSION, "zzc"},
    {IDS_CONNECTION_FILE_DEFAULT_NAME, "Untitled.zzc"},
    {IDS_CONNECTION_FILE_NOT_OPENED, "The following Connection Details file could not be opened.\n'%1'"},
    {IDS_HSS_COMMAND_BLANK, "The Host Support Server Command cannot be blank."},
    {IDS_HSS_PRINTER_BLANK, "The Printer Name cannot be blank."},
    {IDS_DEFAULT_HSS_COMMAND, "exec znl_ixsrv"},
    {IDS_HSS_NEEDS_USER_NAME,
     "Entered On Connection is not a valid User Name Option with Host Support selected."},
    {IDS_USER_NAME_OPTION_SET, "\n\nThe User Name Option has been set to User Specified."},
    {IDS_OPTION_ENTERED_ON_CONNECTION, "Entered on connection"},
    {IDS_OPTION_USER_SPECIFIED, "User specified"},
    {IDS_OPTION_WINDOWS_USER_NAME, "Windows User Name"},
    {IDS_SSH_LEGACY_NOTE, "SSH version 1 is a legacy protocol with weak cryptography."},
};

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_CONNECTION_PAGE), &kConnectionPage, sizeof kConnectionPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_HOST_SUPPORT_PAGE), &kHostSupportPage, sizeof kHostSupportPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_HSS_ADVANCED), &kHssAdvancedDialog, sizeof kHssAdvancedDialog},
};
const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

QRT_MODULE_RESOURCES(kResources)
