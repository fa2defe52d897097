// The serial plug-in's resources: its two dialogs, the menu that carries the Send Break extra and the
// strings.
#include "connections/serial/SerialResources.h"

#include "platform/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/DialogTemplate.h"

namespace {

const DialogItem kPickPortItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Select Port:"},
    {DialogControl::ComboBox, IDC_PORT_LIST, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::PushButton, IDC_PORT_PROPERTIES, "&Properties..."},
    {DialogControl::CheckBox, IDC_ADVANCED_PORTS, "Show &Advanced Ports"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kPickPortDialog = MakeDialogTemplate("Configure Port Settings", 0, 0, 0, kPickPortItems);

const DialogItem kFilePropertiesItems[] = {
    {DialogControl::RadioButton, IDC_FILE_ASK, "Ask for file at connection time."},
    {DialogControl::RadioButton, IDC_FILE_ALWAYS, "Always use the following file"},
    {DialogControl::Edit, IDC_FILE_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_FILE_BROWSE, "B&rowse..."},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kFilePropertiesDialog =
    MakeDialogTemplate("FILE Properties", 0, 0, 0, kFilePropertiesItems);

const MenuItemTemplate kExtrasItems[] = {
    {MF_POPUP, 0, "Connection"},
    {MF_STRING | MF_END, IDR_SERIAL_EXTRAS, "Signal &Break"},
};
const MenuTemplate kExtrasMenu = MakeMenuTemplate(kExtrasItems);

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_SERIAL_MENU_CONNECTION, "Connection"},
    {IDS_SERIAL_SEND_BREAK, "Send break down communications line"},
    {IDS_SERIAL_NO_PORT_SETTINGS, "Unable to launch the Control Panel's, Device Manager"},
    {IDS_SERIAL_PORT_MISSING, "The requested port, %1 does not exist on this machine."},
    {IDS_SERIAL_FILE_PORT, "Reads a file from disk (%1)"},
    {IDS_SERIAL_FILE_NAME_TOO_LONG,
     "The file name is too long to be kept with the session: at most 74 characters can be stored."},
    {IDS_SERIAL_PORT_DESCRIPTION, "Communications Port"},
};

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_FILE_PROPERTIES), &kFilePropertiesDialog, sizeof kFilePropertiesDialog},
    {RT_MENU, MAKEINTRESOURCE(IDR_SERIAL_EXTRAS), &kExtrasMenu, sizeof kExtrasMenu},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PICK_PORT), &kPickPortDialog, sizeof kPickPortDialog},
};
const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

QRT_MODULE_RESOURCES(kResources)
