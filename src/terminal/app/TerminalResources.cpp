// The terminal program's resources: menus, toolbars, dialogs and strings.
#include "terminal/app/TerminalResources.h"

#include <vector>

#include "platform/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/FileVersion.h"
#include "utils/ToolbarPictures.h"

namespace {

// Sorted by number.
const ResourceString kStrings[] = {
    {IDS_OLE_INIT_FAILED,
     "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_RULES_MARKUP, "Rules Markup"},
    {IDS_ASK_REGISTER_TEXT,
     "%1 is not currently your default terminal emulator.  Would you like to make it your default terminal "
     "emulator?"},
    {IDS_ASK_REGISTER_ALWAYS, "&Always perform this check when starting %1"},
    {IDR_MAINFRAME, "Quorbis 2007 Terminal Emulator\nSession\nSession\nTerminal Sessions (*.zzt)\n.zzt\n"
                    "Quorbis.Session\nQuorbis Terminal Session"},
    {IDS_PRODUCT_TITLE, "Quorbis 2007 Terminal Emulator"},
    {IDS_TERMINAL_EMULATOR_SUFFIX, " Terminal Emulator"},
    {IDS_UNDER_CONSTRUCTION, "Functionality Under Construction"},
    {IDS_REMOTE_APPLICATION_HELP, "&Remote Application Help"},
    {IDS_SCRIPT_EXTENSION, "zzs"},
    {IDR_RESTRICTED, "Quorbis 2007 Terminal Emulator\nSession\nSession\nTerminal Sessions (*.zzt)\n.zzt\n"
                     "Quorbis.Session\nQuorbis Terminal Session"},
    {IDS_COLOUR_INTENSITY, "Color Intensity"},
    {IDS_RULES_EDITOR_INFO, "Rules Editor Info."},
    {IDS_CONFIGURABLE_TOOLBAR, "Configurable Toolbar"},
    {IDS_REGISTER_CLOSE_FAILED, "Failed to register the \"HSE CLOSE TE\" window message."},
    {IDS_POST_CLOSE_FAILED,
     "Failed to post the message for closing the Main Window of Helper TE.\n\nPlease close it manually."},
    {IDS_TERMINAL_EMULATOR, "Terminal Emulator"},
    {ID_CONNECT, "Connects to the host\nConnect"},
    {ID_DISCONNECT, "Disconnects from the host\nDisconnect"},
    {ID_CONNECTION_PROPERTIES, "Configure the Connection Information\nConnection Properties"},
    {ID_KEYBOARD_PROPERTIES, "Configure the Keyboard Mapping Information\nKeyboard Properties"},
    {ID_TERMINAL_PROPERTIES, "Configure the Terminal Settings\nTerminal Properties"},
    {ID_STOP_LEARNING, "Stops learning the script\nStop Learning Script"},
    {ID_INCREASE_FONT, "Increases the font size of the display.\nIncrease Font Size"},
    {ID_DECREASE_FONT, "Decreases the font size of the display.\nDecrease Font Size"},
    {ID_SEND_USER_NAME, "Sends the user name\nUser Name"},
    {ID_SEND_PASSWORD, "Sends the password\nPassword"},
    {ID_SEND_REMOTE_COMMAND, "Sends the remote command\nRemote Command"},
    {ID_SEND_TERMINAL_TYPE, "Sends the terminal type\nTerminal Type"},
    {ID_STOP_PLAYING, "Stops playing the current script\nStop Playing Script"},
    {ID_SEND_RETURN, "Sends the Return character\nSend Return"},
    {ID_START_CAPTURE, "Starts logging sequences\nStart Capture"},
    {ID_STOP_CAPTURE, "Stops logging sequences\nStop Capture"},
    {ID_FULL_SCREEN, "Shows the terminal over the whole screen\nToggle Full Screen View"},
    {ID_APPLICATION_PROPERTIES, "Configure the Application Settings\nApplication Properties"},
    {ID_ATTRIBUTE_MAPPING, "Configure the Attribute Mapping Settings\nAttribute Mapping Properties"},
    {ID_CAPTURE_PROPERTIES, "Configure the Capture information\nCapture Properties"},
    {ID_VIEW_CHARACTER_PROPERTIES_BAR,
     "Shows or hides the character cell properties toolbar\nToggle Character Properties Bar"},
    {ID_RULES_AGENT_EDITOR, "Configures the Rules Agent\nRules Agent Editor"},
    // The rules markup bar's buttons.
    {35057, "Makes the selected area an edit field rule\nCreate Edit Field Rule"},
    {35058, "Makes the selected area a rule that runs an application\nCreate Application Rule"},
    {35059, "Makes the selected area a button rule\nCreate Button Rule"},
    {35060, "Makes the selected text a page with a rule that switches to it\nCreate Page"},
    {35061, "Deletes the rule of the selected area\nDelete Rule"},
    {35062, "Makes the selected area a visual effect rule\nCreate Visual Effect Rule"},
    {35063, "Configures the appearance of the selected area's rule\nConfigure Rule Appearance"},
    {35064, "Moves the selected area's rule before the rule above it\nMove Rule Up"},
    {35065, "Moves the selected area's rule after the rule below it\nMove Rule Down"},
    {35066, "Configure default appearances for non-conditional rules\nConfigure Default Appearances"},
    {35071, "Leaves rule mark-up mode\nExit Rule Mark-up Mode"},
    {IDS_CHARACTER_PROPERTIES, "Char. Properties"},
    {ID_START_HOST_SUPPORT, "Start Host Support Server on remote system\nStart Host Support Server"},
    {IDS_RESET_CONNECTION, "Reset the current connection"},
    {ID_FILE_NEW, "Create a new session\nNew"},
    {ID_FILE_OPEN, "Open an existing session\nOpen"},
    {ID_FILE_SAVE, "Save the active session\nSave"},
    {ID_FILE_UPDATE, "Save the session into the document that holds it\nUpdate"},
    {ID_FILE_SAVE_COPY_AS, "Save a copy of the session in a file of its own\nSave Copy As"},
    {ID_EDIT_COPY, "Copy the selection to the Clipboard\nCopy"},
    {ID_EDIT_PASTE, "Insert the Clipboard contents\nPaste"},
    {57856, "Insert new embedded object\nNew Object"},
    {ID_INDICATOR_TERMINAL, "TERMINAL"},
};

// The popups the full menu shares with the embedded session's menus.
#define QRT_TERMINAL_EDIT_MENU                                                                               \
    {MF_POPUP, 0, "&Edit"}, {MF_STRING, ID_EDIT_COPY, "&Copy"},                                      \
        {MF_STRING, ID_EDIT_PASTE, "&Paste"}, {MF_STRING, 32795, "&Quick Copy && Paste"},            \
        {MF_SEPARATOR, 0, nullptr}, {MF_STRING, 35053, "Select &All"},                                       \
        {MF_STRING, 35054, "Select &Visible"}, {MF_SEPARATOR, 0, nullptr},                                   \
        {MF_STRING | MF_END, 57856, "Insert &New Object..."},
#define QRT_TERMINAL_CONNECTION_MENU                                                                         \
    {MF_POPUP, 0, "&Connection"}, {MF_STRING, ID_CONNECT, "&Connect"},                                       \
        {MF_STRING, ID_DISCONNECT, "&Disconnect"}, {MF_STRING, 32808, "Send &Break"},                        \
        {MF_STRING, 35081, "Reset C&ommunications"}, {MF_STRING, 32815, "&Reset Terminal"},                  \
        {MF_SEPARATOR, 0, nullptr}, {MF_STRING, ID_LEARN_SCRIPT, "&Learn Script"},                           \
        {MF_STRING, ID_STOP_LEARNING, "S&top Learning"}, {MF_POPUP, 0, "Se&nd"},                             \
        {MF_STRING, ID_SEND_USER_NAME, "&User Name"}, {MF_STRING, ID_SEND_PASSWORD, "&Password"},            \
        {MF_STRING, ID_SEND_REMOTE_COMMAND, "Remote &Application Name"},                                     \
        {MF_STRING, ID_SEND_TERMINAL_TYPE, "&Terminal Type"}, {MF_STRING, ID_SEND_RETURN, "&Return"},        \
        {MF_STRING | MF_END, ID_START_HOST_SUPPORT, "&Start HSS"},                                           \
        {MF_STRING, 32787, "&Play Script File..."}, {MF_STRING, ID_STOP_PLAYING, "&Stop Playing Script"},    \
        {MF_STRING | MF_END, 35082, "&Edit Script File..."},
#define QRT_TERMINAL_SETTINGS_MENU                                                                           \
    {MF_POPUP, 0, "&Settings"}, {MF_STRING, 34013, "&Session..."},                                           \
        {MF_STRING, ID_CONNECTION_PROPERTIES, "C&onnection..."},                                             \
        {MF_STRING, ID_TERMINAL_PROPERTIES, "&Terminal..."},                                                 \
        {MF_STRING, ID_KEYBOARD_PROPERTIES, "&Keyboard..."},                                                 \
        {MF_STRING, ID_APPLICATION_PROPERTIES, "&Application..."}, {MF_STRING, 34012, "A&ppearance..."},     \
        {MF_STRING, 35091, "&Face-Lifting Wizard..."}, {MF_SEPARATOR, 0, nullptr},                           \
        {MF_STRING | MF_END, 34027, "&Components..."},
#define QRT_TERMINAL_TOOLS_MENU                                                                              \
    {MF_POPUP, 0, "&Tools"}, {MF_STRING, ID_START_CAPTURE, "Start &Capture"},                                \
        {MF_STRING, ID_STOP_CAPTURE, "S&top Capture"}, {MF_SEPARATOR, 0, nullptr},                           \
        {MF_STRING, ID_RULES_AGENT_EDITOR, "Rules &Editor..."}, {MF_STRING, 35055, "Rule &Markup"},          \
        {MF_SEPARATOR, 0, nullptr}, {MF_POPUP, 0, "&ZModem"}, {MF_STRING, 34022, "&Send File(s)"},           \
        {MF_STRING, 34023, "&Receive File(s)"}, {MF_STRING | MF_END, 34024, "&Configure..."},                \
        {MF_POPUP, 0, "&Kermit"}, {MF_STRING, 34006, "&Send File(s)"},                                       \
        {MF_STRING, 34005, "&Receive File(s)"}, {MF_STRING, 34018, "&Get File(s)"},                          \
        {MF_STRING, 34009, "&Finish"}, {MF_STRING | MF_END, 34008, "&Configure..."}, {MF_END, 0, nullptr},
#define QRT_TERMINAL_HELP_MENU                                                                               \
    {MF_POPUP, 0, "&Help"}, {MF_STRING, ID_HELP_FINDER, "&Help Topics"}, {MF_SEPARATOR, 0, nullptr},         \
        {MF_STRING | MF_END, ID_APP_ABOUT, "&About..."},

// The full menu: Help is the popup at position 6.
const MenuItemTemplate kFullMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New"},
    {MF_STRING, ID_FILE_OPEN, "&Open..."},
    {MF_STRING, ID_FILE_SAVE, "&Save"},
    {MF_STRING, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_PRINT, "&Print..."},
    {MF_STRING, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    QRT_TERMINAL_EDIT_MENU{MF_POPUP, 0, "&View"},
    {MF_STRING, ID_VIEW_TOOLBAR, "&Toolbar"},
    {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {MF_STRING, ID_VIEW_CAPTURE_BAR, "&Capture Bar"},
    {MF_STRING, ID_VIEW_COLOUR_INTENSITY_BAR, "C&olor Intensity Bar"},
    {MF_STRING, ID_VIEW_CHARACTER_PROPERTIES_BAR, "C&haracter Properties Bar"},
    {MF_STRING, ID_VIEW_CONFIGURABLE_BAR, "Con&figurable Bar"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FULL_SCREEN, "F&ull Screen"},
    {MF_STRING, ID_VIEW_WINDOW_TITLE, "Show &Window Title"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_INCREASE_FONT, "I&ncrease Font"},
    {MF_STRING | MF_END, ID_DECREASE_FONT, "&Decrease Font"},
    QRT_TERMINAL_CONNECTION_MENU QRT_TERMINAL_SETTINGS_MENU QRT_TERMINAL_TOOLS_MENU QRT_TERMINAL_HELP_MENU};
const MenuTemplate kFullMenuTemplate = MakeMenuTemplate(kFullMenu);

const MenuItemTemplate kRestrictedMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New"},
    {MF_STRING, ID_FILE_OPEN, "&Open..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_PRINT, "&Print..."},
    {MF_STRING, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Edit"},
    {MF_STRING, ID_EDIT_COPY, "&Copy"},
    {MF_STRING, ID_EDIT_PASTE, "&Paste"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 35053, "Select &All"},
    {MF_STRING | MF_END, 35054, "Select &Visible"},
    {MF_POPUP, 0, "&Tools"},
    {MF_POPUP, 0, "&ZModem"},
    {MF_STRING, 34022, "&Send File(s)"},
    {MF_STRING | MF_END, 34023, "&Receive File(s)"},
    {MF_POPUP, 0, "&Kermit"},
    {MF_STRING, 34006, "&Send File(s)"},
    {MF_STRING, 34005, "&Receive File(s)"},
    {MF_STRING, 34018, "&Get File(s)"},
    {MF_STRING | MF_END, 34009, "&Finish"},
    {MF_END, 0, nullptr},
    {MF_POPUP, 0, "&Help"},
    {MF_STRING, ID_HELP_FINDER, "&Help Topics"},
    {MF_STRING | MF_END, ID_APP_ABOUT, "&About..."},
};
const MenuTemplate kRestrictedMenuTemplate = MakeMenuTemplate(kRestrictedMenu);

// The embedded session in a window of its own: saving goes back to the container (Update), or to a copy
// elsewhere.
const MenuItemTemplate kEmbeddedMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_UPDATE, "&Update"},
    {MF_STRING, ID_FILE_SAVE_COPY_AS, "Save Copy &As..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_PRINT, "&Print..."},
    {MF_STRING, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    QRT_TERMINAL_EDIT_MENU{MF_POPUP, 0, "&View"},
    {MF_STRING, ID_VIEW_TOOLBAR, "&Toolbar"},
    {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {MF_STRING, ID_VIEW_CONFIGURABLE_BAR, "Con&figurable Bar"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_INCREASE_FONT, "I&ncrease Font"},
    {MF_STRING | MF_END, ID_DECREASE_FONT, "&Decrease Font"},
    QRT_TERMINAL_CONNECTION_MENU QRT_TERMINAL_SETTINGS_MENU QRT_TERMINAL_TOOLS_MENU QRT_TERMINAL_HELP_MENU};
const MenuTemplate kEmbeddedMenuTemplate = MakeMenuTemplate(kEmbeddedMenu);

// The session's groups of a container's menu while it works in place there: the container keeps its
// File group; the window's size is the container's, so there are no font steps.
const MenuItemTemplate kInPlaceMenu[] = {
    QRT_TERMINAL_EDIT_MENU{MF_POPUP, 0, "&View"},
    {MF_STRING | MF_END, ID_VIEW_CONFIGURABLE_BAR, "Con&figurable Bar"},
    QRT_TERMINAL_CONNECTION_MENU QRT_TERMINAL_SETTINGS_MENU QRT_TERMINAL_TOOLS_MENU QRT_TERMINAL_HELP_MENU};
const MenuTemplate kInPlaceMenuTemplate = MakeMenuTemplate(kInPlaceMenu);

// The session's own groups while an object it holds works in place in its window: the session's File
// group, before the object's groups.
const MenuItemTemplate kContainerInPlaceMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New"},
    {MF_STRING, ID_FILE_OPEN, "&Open..."},
    {MF_STRING, ID_FILE_SAVE, "&Save"},
    {MF_STRING, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_PRINT, "&Print..."},
    {MF_STRING, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
};
const MenuTemplate kContainerInPlaceMenuTemplate = MakeMenuTemplate(kContainerInPlaceMenu);

const UINT kLearnButtons[] = {ID_SEND_USER_NAME,     ID_SEND_PASSWORD,       ID_SEND_TERMINAL_TYPE,
                              ID_START_HOST_SUPPORT, ID_SEND_REMOTE_COMMAND, ID_SEND_RETURN,
                              ID_SEPARATOR,          ID_STOP_LEARNING};
const ToolBarTemplate kLearnBar{16, 15, kLearnButtons, sizeof kLearnButtons / sizeof kLearnButtons[0]};
const UINT kCaptureButtons[] = {ID_START_CAPTURE, ID_STOP_CAPTURE, ID_SEPARATOR, ID_CAPTURE_PROPERTIES};
const ToolBarTemplate kCaptureBar{16, 15, kCaptureButtons,
                                  sizeof kCaptureButtons / sizeof kCaptureButtons[0]};
const UINT kRulesMarkupButtons[] = {35059,        35057, 35058,        35062, ID_SEPARATOR, 35063,
                                    ID_SEPARATOR, 35061, 35064,        35065, ID_SEPARATOR, 35060,
                                    ID_SEPARATOR, 35066, ID_SEPARATOR, 35071};
const ToolBarTemplate kRulesMarkupBar{16, 15, kRulesMarkupButtons,
                                      sizeof kRulesMarkupButtons / sizeof kRulesMarkupButtons[0]};

// The toolbars' bitmaps: one picture per button, in button order.
using enum ToolbarPicture;
const std::vector<unsigned char> kMainBitmap = MakeToolbarBitmap(
    {NewPage, OpenFolder, Floppy, CopyPages, Clipboard, Globe, Terminal, Keys, Application, Palette,
     RulesTable, FontLarger, FontSmaller, PlugConnected, PlugDisconnected, StopScript});
const std::vector<unsigned char> kRestrictedBitmap =
    MakeToolbarBitmap({NewPage, OpenFolder, CopyPages, Clipboard, FontLarger, FontSmaller, PlugConnected,
                       PlugDisconnected, StopScript});
const std::vector<unsigned char> kLearnBitmap = MakeToolbarBitmap(
    {User, PasswordKey, SendTerminalType, Lifebuoy, CommandPrompt, ReturnArrow, StopSquare});
const std::vector<unsigned char> kCaptureBitmap = MakeToolbarBitmap({RecordDot, StopSquare, PropertySheet});
const std::vector<unsigned char> kRulesMarkupBitmap =
    MakeToolbarBitmap({ButtonRule, EditField, Application, Highlight, Palette, DeleteCross, ArrowUp,
                       ArrowDown, AddPage, Brush, ExitDoor});
const std::vector<unsigned char> kInPlaceBitmap =
    MakeToolbarBitmap({CopyPages, Clipboard, Globe, Terminal, Keys, Application, Palette, PlugConnected,
                       PlugDisconnected, StopScript});

const DialogItem kAskRegisterItems[] = {
    {DialogControl::Static, IDC_ASK_REGISTER_TEXT,
     "Quorbis 2007 Terminal Emulator is not currently your default terminal emulator.  Would you like to "
     "make "
     "it your default terminal emulator?"},
    {DialogControl::CheckBox, IDC_ASK_REGISTER_ALWAYS,
     "&Always perform this check when starting Quorbis 2007 Terminal Emulator"},
    {DialogControl::PushButton, IDOK, "&Yes", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "&No"},
};
const DialogTemplate kAskRegisterDialog =
    MakeDialogTemplate("Quorbis 2007 Terminal Emulator", 0, 0, 0, kAskRegisterItems);

const DialogItem kAskWizardItems[] = {
    {DialogControl::RadioButton, IDC_WIZARD_DEFAULTS, "&Default Settings"},
    {DialogControl::RadioButton, IDC_WIZARD_WIZARD, "Terminal Session &Wizard"},
    {DialogControl::CheckBox, IDC_WIZARD_ALWAYS, "&Always offer this choice"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kAskWizardDialog = MakeDialogTemplate("New Session", 0, 0, 0, kAskWizardItems);

// The colour intensity bar: sliders at fixed places, so the bar keeps one height when docked.
const DialogItem kBrightnessBarItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Brightness:", 0, 4, 6, 38, 9},
    {DialogControl::Static, IDC_BAR_BRIGHTNESS_LOW_ICON, nullptr, SS_ICON | SS_CENTERIMAGE, 44, 4, 11, 11},
    {DialogControl::TrackBar, IDC_BAR_BRIGHTNESS, nullptr, TBS_AUTOTICKS, 56, 2, 100, 16},
    {DialogControl::Static, IDC_BAR_BRIGHTNESS_HIGH_ICON, nullptr, SS_ICON | SS_CENTERIMAGE, 157, 4, 11, 11},
    {DialogControl::Static, IDC_STATIC, "&Contrast:", 0, 172, 6, 34, 9},
    {DialogControl::Static, IDC_BAR_CONTRAST_LOW_ICON, nullptr, SS_ICON | SS_CENTERIMAGE, 207, 4, 11, 11},
    {DialogControl::TrackBar, IDC_BAR_CONTRAST, nullptr, TBS_AUTOTICKS, 219, 2, 100, 16},
    {DialogControl::Static, IDC_BAR_CONTRAST_HIGH_ICON, nullptr, SS_ICON | SS_CENTERIMAGE, 320, 4, 11, 11},
    // The button shows its picture once the bar is made.
    {DialogControl::PushButton, IDC_BAR_APPEARANCE, "...", 0, 335, 3, 16, 14},
};
const DialogTemplate kBrightnessBar = MakeDialogTemplate(nullptr, WS_CHILD, 356, 20, kBrightnessBarItems);

const ResourceEntry kEntries[] = {
    {MAKEINTRESOURCE(16), MAKEINTRESOURCE(1), kSuiteVersionInfo, sizeof kSuiteVersionInfo},
    {RT_MENU, MAKEINTRESOURCE(IDR_MAINFRAME), &kFullMenuTemplate, sizeof kFullMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_RESTRICTED), &kRestrictedMenuTemplate, sizeof kRestrictedMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_SRVR_INPLACE), &kInPlaceMenuTemplate, sizeof kInPlaceMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_SRVR_EMBEDDED), &kEmbeddedMenuTemplate, sizeof kEmbeddedMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_CNTR_INPLACE), &kContainerInPlaceMenuTemplate,
     sizeof kContainerInPlaceMenuTemplate},
    {RT_TOOLBAR, MAKEINTRESOURCE(IDR_LEARNBAR), &kLearnBar, sizeof kLearnBar},
    {RT_TOOLBAR, MAKEINTRESOURCE(IDR_CAPTUREBAR), &kCaptureBar, sizeof kCaptureBar},
    {RT_TOOLBAR, MAKEINTRESOURCE(IDR_RULESMARKUPBAR), &kRulesMarkupBar, sizeof kRulesMarkupBar},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_MAINFRAME), kMainBitmap.data(), kMainBitmap.size()},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_RESTRICTED), kRestrictedBitmap.data(), kRestrictedBitmap.size()},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_LEARNBAR), kLearnBitmap.data(), kLearnBitmap.size()},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_CAPTUREBAR), kCaptureBitmap.data(), kCaptureBitmap.size()},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_RULESMARKUPBAR), kRulesMarkupBitmap.data(), kRulesMarkupBitmap.size()},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_INPLACEBAR), kInPlaceBitmap.data(), kInPlaceBitmap.size()},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ASK_REGISTER_TE), &kAskRegisterDialog, sizeof kAskRegisterDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ASK_WIZARD), &kAskWizardDialog, sizeof kAskWizardDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_BRIGHTNESS_BAR), &kBrightnessBar, sizeof kBrightnessBar},
};

const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

QRT_MODULE_RESOURCES(kResources)
