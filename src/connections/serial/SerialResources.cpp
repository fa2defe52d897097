// The serial plug-in's resources: its two dialogs, the menu that carries the Send Break extra and the
// strings.
#include "connections/serial/SerialResources.h"

#include "platform/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/DialogTemplate.h"

namespace {

// Configure Port Settings' controls, each bound by its IDC_ id to the code that reads it;
// CBS_DROPDOWNLIST makes the port list pick-only, so a port can only be chosen from the entries
// the list is filled with.
const DialogItem kPickPortItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Select Port:", 0, 7, 9, 50, 8},
    {DialogControl::ComboBox, IDC_PORT_LIST, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 60, 7, 160, 100},
    {DialogControl::CheckBox, IDC_ADVANCED_PORTS, "Show &Advanced Ports", 0, 7, 28, 110, 10},
    {DialogControl::PushButton, IDC_PORT_PROPERTIES, "&Properties...", 0, 160, 26, 60, 14},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 104, 50, 55, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 165, 50, 55, 14},
};
// The 227 by 71 frame holds the items above; OK and Cancel sit on its bottom row.
const DialogTemplate kPickPortDialog =
    MakeDialogTemplate("Configure Port Settings", 0, 227, 71, kPickPortItems);

// The two radio buttons choose between asking for the file at connection time and the name in the
// edit field; ES_AUTOHSCROLL lets that field scroll, so a name wider than the field can still be
// typed.
const DialogItem kFilePropertiesItems[] = {
    {DialogControl::RadioButton, IDC_FILE_ASK, "Ask for file at connection time.", 0, 7, 7, 200, 10},
    {DialogControl::RadioButton, IDC_FILE_ALWAYS, "Always use the following file", 0, 7, 21, 200, 10},
    {DialogControl::Edit, IDC_FILE_NAME, nullptr, ES_AUTOHSCROLL, 17, 35, 155, 12},
    {DialogControl::PushButton, IDC_FILE_BROWSE, "B&rowse...", 0, 177, 34, 50, 14},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 117, 57, 50, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 177, 57, 50, 14},
};
const DialogTemplate kFilePropertiesDialog =
    MakeDialogTemplate("FILE Properties", 0, 234, 78, kFilePropertiesItems);

// One "Connection" popup whose single item, marked MF_END as the popup's last, sends the command
// IDR_SERIAL_EXTRAS.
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
     "The file name is too long to be kept with the session: at most 74 bytes can be stored (a letter "
     "beyond ASCII takes two to four)."},
    {IDS_SERIAL_PORT_DESCRIPTION, "Communications Port"},
    {IDS_SERIAL_NO_PORT_CHOSEN, "No port is chosen: choose one from the list."},
};

// Each resource is found by its type and numeric id and points at its template together with that
// template's size.
const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_FILE_PROPERTIES), &kFilePropertiesDialog, sizeof kFilePropertiesDialog},
    {RT_MENU, MAKEINTRESOURCE(IDR_SERIAL_EXTRAS), &kExtrasMenu, sizeof kExtrasMenu},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PICK_PORT), &kPickPortDialog, sizeof kPickPortDialog},
};
// Both counts come from sizeof, so an entry added to either table needs no other change; the 74 in
// the too-long message repeats CPropFile::kMaxFileName and must change with it.
const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

QRT_MODULE_RESOURCES(kResources)
