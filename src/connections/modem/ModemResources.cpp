// The modem plug-in's resources: Dialing Details, Dial Modem, Connection in progress and the messages.
#include "connections/modem/ModemResources.h"

#include "platform/Resources.h"
#include "platform/ui/DialogTemplate.h"

namespace {

// Items of Dialing Details, which CConnectionDetailsDlg runs. The group holds the country list,
// area code, phone number and the check box choosing whether country and area code are used. Below
// it are the device list, Configure... for the chosen device, and OK and Cancel. The dialog code
// finds each control by these ids, so an id changed here must change there too.
const DialogItem kDetailsItems[] = {
    {DialogControl::GroupBox, IDC_MODEM_NUMBER_GROUP, "Phone Number:"},
    {DialogControl::Static, IDC_MODEM_COUNTRY_LABEL, "&Country code:"},
    {DialogControl::ComboBox, IDC_MODEM_COUNTRY, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::Static, IDC_MODEM_AREA_LABEL, "&Area code:"},
    {DialogControl::Edit, IDC_MODEM_AREA_CODE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_MODEM_PHONE_LABEL, "&Phone number:"},
    {DialogControl::Edit, IDC_MODEM_PHONE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::CheckBox, IDC_MODEM_USE_COUNTRY, "&Use country code and area code"},
    {DialogControl::GroupEnd, 0},
    {DialogControl::Static, IDC_MODEM_ICON, nullptr, SS_ICON},
    {DialogControl::Static, IDC_STATIC, "Co&nnect using:"},
    {DialogControl::ComboBox, IDC_MODEM_DEVICE, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::PushButton, IDC_MODEM_CONFIGURE, "C&onfigure..."},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// Template of IDD_DIALING_DETAILS, listed in kEntries below. The caption is the window title and
// the items above give the controls in order.
const DialogTemplate kDetailsDialog = MakeDialogTemplate("Dialing Details", 0, 0, 0, kDetailsItems);

// Items of Dial Modem, shown by CDialDetailsDlg before each dial. The number is read-only here and
// changed through Modify.... The location list goes with Dial Properties..., the calling card text
// starts empty, and Dial is the default button, so Enter dials.
const DialogItem kDialItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Phone number:"},
    {DialogControl::Edit, IDC_MODEM_DIAL_NUMBER, nullptr, ES_AUTOHSCROLL | ES_READONLY},
    {DialogControl::PushButton, IDC_MODEM_MODIFY, "&Modify..."},
    {DialogControl::Static, IDC_STATIC, "&Dialing from:"},
    {DialogControl::ComboBox, IDC_MODEM_LOCATION, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::PushButton, IDC_MODEM_DIAL_PROPERTIES, "Dial P&roperties..."},
    {DialogControl::Static, IDC_STATIC, "Calling card:"},
    {DialogControl::Static, IDC_MODEM_CARD, ""},
    {DialogControl::PushButton, IDC_MODEM_DIAL, "Dial", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// Template of IDD_DIAL_MODEM, listed in kEntries below.
const DialogTemplate kDialDialog = MakeDialogTemplate("Dial Modem", 0, 0, 0, kDialItems);

// Items of Connection in progress, which CDialProgressDlg shows while a call is dialled. The
// status text starts as "Dialing..." and is replaced as the call proceeds. Cancel has its own id,
// IDC_MODEM_CANCEL, rather than IDCANCEL.
const DialogItem kProgressItems[] = {
    {DialogControl::Static, IDC_MODEM_ICON, nullptr, SS_ICON},
    {DialogControl::Static, IDC_STATIC, "Status:"},
    {DialogControl::Static, IDC_MODEM_STATUS, "Dialing..."},
    {DialogControl::PushButton, IDC_MODEM_CANCEL, "Cancel"},
};
// Template of IDD_DIAL_PROGRESS, listed in kEntries below.
const DialogTemplate kProgressDialog = MakeDialogTemplate("Connection in progress", 0, 0, 0, kProgressItems);

// Items of Add Modem, run by CAddModemDlg. The port box is CBS_DROPDOWN rather than a drop-down
// list, so a port can be typed as well as picked, for example a device path such as /dev/ttyS0.
// The name, port and initialization command are what OK enters in the settings.
const DialogItem kAddItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Name:"},
    {DialogControl::Edit, IDC_ADD_MODEM_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Port:"},
    {DialogControl::ComboBox, IDC_ADD_MODEM_PORT, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Initialization:"},
    {DialogControl::Edit, IDC_ADD_MODEM_INIT, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// Template of IDD_ADD_MODEM, listed in kEntries below.
const DialogTemplate kAddDialog = MakeDialogTemplate("Add Modem", 0, 0, 0, kAddItems);

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_MODEM_REINIT,
     "A change to the system configuration requires that all Telephony applications relinquish "
     "their use of Telephony before any can progress.  Some have not yet done so."},
    {IDS_MODEM_DEVICE_MISSING, "The device, \"%1\", could not be found on this machine."},
    {IDS_MODEM_CHOOSE_DEVICE, "Please choose the device you wish to use for connecting."},
    {IDS_MODEM_NEED_NUMBER, "Please specifiy the phone number to dial."},
    {IDS_MODEM_NO_DETAILS, "Modem connection details cannot be found"},
    {IDS_MODEM_LINE_IN_USE, "Line is already in use"},
    {IDS_MODEM_NO_DEVICES, "The are no suitable modem devices installed on this computer."},
    {IDS_MODEM_NO_TELEPHONY_DEVICES,
     "There are no devices configured for Telephony use.\nUse the Modem Control Panel to add a modem."},
    {IDS_MODEM_DIALING, "Dialing..."},
    {IDS_MODEM_DIAL_TONE, "Dial Tone present."},
    {IDS_MODEM_BUSY, "Modem connection failed.\nDialed telephone line is Busy."},
    {IDS_MODEM_IDLE, "Line is Idle."},
    {IDS_MODEM_CANCELLING, "Cancelling operation..."},
    {IDS_MODEM_DISCONNECTING, "Disconnecting..."},
    {IDS_MODEM_NOT_RESPONDING,
     "Modem not responding.\nCheck that the modem is plugged in, or try turning the "
     "modem off and then back on."},
    {IDS_MODEM_IN_USE, "The modem is already in use by another program."},
    {IDS_MODEM_NO_DIALTONE,
     "There is no dialtone.\nMake sure your modem is connected to the phone line properly."},
    {IDS_MODEM_CONFIG_CORRUPT,
     "Configuration information relating to Telephony \nservices appears to be corrupt.\nThis could be the "
     "first "
     "time you have used the Telephony services.\nWould you like to configure the Telephony services?"},
    {IDS_MODEM_NO_DRIVER,
     "One of the components of the Telephony device driver is missing.\nUse the Control Panel "
     "to set up the driver properly."},
    {IDS_MODEM_TWO_DRIVERS,
     "You have two copies of the same Telephony driver installed.\nUse the Control Panel to "
     "remove one of the copies."},
    {IDS_MODEM_NO_MEMORY, "Out of Memory error, cancelling action."},
    {IDS_MODEM_NO_ANSWER, "Modem connection failed\nThe remote machine is not responding to the modem."},
    {IDS_MODEM_RESOURCE_UNAVAILABLE,
     "A Telephony resource is temporarily unavailable.\nThis could mean a short "
     "wait is necessary or that a non-TAPI application is using the line."},
    {IDS_MODEM_VERSION, "Tapi line version unsupported by this Application"},
    {IDS_MODEM_UNSUITABLE, "The selected device is unsuitable by this application."},
    {IDS_MODEM_NO_DATAMODEM, "The selected line device does not support DATAMODEM capabilities"},
    {IDS_MODEM_NO_MAKECALL, "The selected line deivce does not support MAKECALL capabilities"},
    {IDS_MODEM_LINE_UNAVAILABLE, "Line unavailable"},
    {IDS_MODEM_LINE_UNNAMED, "Line unnamed"},
    {IDS_MODEM_LINE_NAME_EMPTY, "Line name is empty"},
    {IDS_MODEM_DISCONNECT_NORMAL, "Disconnected, remote party closed connection."},
    {IDS_MODEM_DISCONNECT_UNKNOWN, "Disconnected, unknown reason."},
    {IDS_MODEM_DISCONNECT_REJECT, "Disconnected, remote party rejected call."},
    {IDS_MODEM_DISCONNECT_PICKUP, "Disconnected, local phone picked up."},
    {IDS_MODEM_DISCONNECT_FORWARDED, "Disconnected, forwarded."},
    {IDS_MODEM_DISCONNECT_BAD_ADDRESS, "Disconnected, bad address."},
    {IDS_MODEM_DISCONNECT_UNREACHABLE, "Disconnected, unreachable."},
    {IDS_MODEM_DISCONNECT_CONGESTION, "Disconnected, congestion."},
    {IDS_MODEM_DISCONNECT_INCOMPATIBLE, "Disconnected, incompatible."},
    {IDS_MODEM_DISCONNECT_UNAVAILABLE, "Disconnected, unavailable."},
    {IDS_MODEM_DISCONNECT_NO_DIALTONE, "Disconnected, no dial tone."},
    {IDS_MODEM_DISCONNECT_BAD_REASON, "Disconnected, LINECALLSTATE; Bad Reason."},
    {IDS_MODEM_DIALING_PAUSED, "Dialing Paused"},
    {IDS_MODEM_WAIT_BONG, "Wait for the credit card bong tone."},
    {IDS_MODEM_WAIT_DIALTONE, "Wait for the second dial tone."},
    {IDS_MODEM_WAIT_QUIET, "Wait for the remote end to answer."},
    {IDS_MODEM_WAIT_PROMPT, "Press OK when you are ready to continue dialing."},
    {IDS_MODEM_NO_PARTIAL_DIAL, "This line device does not support partial dialing."},
    {IDS_MODEM_CONFIG_DIALOG_FAILED, "Failed to call modem service provider configuration dialog."},
    {IDS_MODEM_SET_CONFIG_FAILED,
     "Failed to set device configuration for modem, default settings will be used."},
    {IDS_MODEM_GET_CONFIG_FAILED, "Failed to get device configuration for modem."},
    {IDS_MODEM_ADD_OFFER,
     "On this system the modem control panel is Add Modem: a modem is an AT-command modem on a serial "
     "port, entered there with its name and port.\n\nAdd a modem now?"},
    {IDS_MODEM_ADD_NAME_NEEDED, "Please give the modem a name."},
    {IDS_MODEM_ADD_PORT_NEEDED, "Please choose the port the modem is on."},
    {IDS_MODEM_ADD_FAILED, "The modem could not be entered in the settings."},
    {IDS_MODEM_PORT_UNUSABLE,
     "%1 is not a serial port of this system: it is missing, or a folder or file.\nA modem's port is "
     "COM1 to COM29 or the path of a serial device (/dev/ttyS0, /dev/ttyUSB0)."},
};

// The four dialog templates, each under RT_DIALOG by its IDD id with a pointer to the template and
// its size. The message strings are not listed here; they reach the module through kStrings in
// kResources.
const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_DIALING_DETAILS), &kDetailsDialog, sizeof kDetailsDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_DIAL_MODEM), &kDialDialog, sizeof kDialDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_DIAL_PROGRESS), &kProgressDialog, sizeof kProgressDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_MODEM), &kAddDialog, sizeof kAddDialog},
};
// Both counts are taken from the arrays, so an entry added to kStrings or kEntries is counted
// without further change.
const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

// Registers kResources as this module's resources. The dialogs and messages used by the plug-in
// are looked up through it by their ids.
QRT_MODULE_RESOURCES(kResources)
