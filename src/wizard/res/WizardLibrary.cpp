// qrttwizr: the session wizard's resource library. It holds the wizard's pages and dialogs as templates,
// its strings, the page pictures, the rules agent's bullet and the shortcut's default icon; the wizard
// loads it by name at start and finds its resources by id.
#include <iterator>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "wizard/WizardPictures.h"
#include "wizard/WizardResources.h"

namespace {

// Style shared by every page: a child window with a caption, built as a control inside the sheet.
// The caption becomes the step title the property sheet shows for the page, and the tests tell the
// active page apart by that caption.
constexpr DWORD kPage = WS_CHILD | WS_CAPTION | DS_CONTROL;
// Page size in dialog units, which the layout keeps to. The picture column spans x 4 to 84 and the
// content column x 96 to 272 (96 + 176), leaving 8 units at the right. The footer at y 148 with
// height 8 ends at 156, one unit inside the 157 height.
constexpr short kPageWidth = 280, kPageHeight = 157;

// Every page: its picture at the left, the heading above the content (not on the overview and finish
// pages), the footer at the bottom right.
#define WIZARD_PICTURE(id)                                                                                   \
    { DialogControl::Static, id, nullptr, SS_OWNERDRAW, 4, 4, 80, 148 }
// Picture and title are SS_OWNERDRAW statics, so the page gets WM_DRAWITEM for them and
// CWizardPage::OnDrawItem paints them. The title text given here is what DrawPageTitle puts on its
// black tab.
#define WIZARD_TITLE(id, text)                                                                               \
    { DialogControl::Static, id, text, SS_OWNERDRAW, 96, 4, 176, 11 }
// Every footer that invites Next shares kNextFooter. The finish page writes its own footer in the
// same rectangle, because its button is Finish.
#define WIZARD_FOOTER(id)                                                                                    \
    { DialogControl::Static, id, kNextFooter, SS_RIGHT, 96, 148, 176, 8 }
// Plain static text in the content column at the given y and height. Heights grow by about 8 units
// per wrapped line: 9 for one line, 18 for two, 26 for three, 34 for four, 42 for five.
#define WIZARD_TEXT(id, text, y, cy)                                                                         \
    { DialogControl::Static, id, text, 0, 96, y, 176, cy }

// Declared after the macros that name it. That works because a macro is expanded only where it is
// used, and every use is in an array below this line.
constexpr const char* kNextFooter = "Click \"Next\" to continue or \"Cancel\" to exit.";

// The overview has no WIZARD_TITLE, so its text starts higher (y 12) than on titled pages (y 18 to
// 22). Its picture control is the one Cpage1Intro1 draws its twinkling points on.
const DialogItem kIntroItems[] = {
    WIZARD_PICTURE(IDC_INTRO_PICTURE),
    WIZARD_TEXT(IDC_STATIC,
                "This wizard will guide you through creating a basic terminal session which will be added to "
                "your Windows personal folder.",
                12, 34),
    WIZARD_TEXT(IDC_STATIC,
                "Optionally, an icon can be placed on the desktop to launch your newly created terminal "
                "session.",
                52, 26),
    WIZARD_TEXT(IDC_STATIC,
                "The session's advanced details can be modified using the Terminal Emulator application.", 84,
                26),
    WIZARD_FOOTER(IDC_INTRO_FOOTER),
};

// IDC_PROTOCOL is a sorted drop-down list, so types appear in the list's own sort order, not in
// the order they were added. The offered-types test expects that order. Configure starts disabled;
// the tests see it enabled for a type that names a configuration library and disabled for one that
// names none.
const DialogItem kConnectionTypeItems[] = {
    WIZARD_PICTURE(IDC_CONNECTION_PICTURE),
    WIZARD_TITLE(IDC_TITLE_CONNECTION, "Connection Type"),
    WIZARD_TEXT(IDC_CONNECTION_TEXT1,
                "The Connection Type identifies the communication protocol to be used during the terminal "
                "session.",
                20, 26),
    WIZARD_TEXT(IDC_CONNECTION_TEXT2, "Select the connection type to be used.", 50, 9),
    {DialogControl::ComboBox, IDC_PROTOCOL, nullptr, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP,
     96, 62, 120, 80},
    WIZARD_TEXT(IDC_CONFIGURE_NOTE,
                "This connection type may require further details to be configured before the actual "
                "connection can take place. Click Configure to specify this information.",
                80, 42),
    {DialogControl::PushButton, IDC_CONFIGURE, "Configure...", WS_DISABLED | WS_TABSTOP, 96, 126, 60, 14},
    WIZARD_FOOTER(IDC_CONNECTION_FOOTER),
};

// IDC_HOST is CBS_DROPDOWN, not a drop-down list, so a name that is not in the list can be typed.
// The remembered remote systems fill the list, and the learning test expects the last one to be
// preset.
const DialogItem kRemoteSystemItems[] = {
    WIZARD_PICTURE(IDC_REMOTE_PICTURE),
    WIZARD_TITLE(IDC_TITLE_REMOTE, "Remote System"),
    WIZARD_TEXT(
        IDC_REMOTE_TEXT1,
        "The remote system name identifies the actual machine to which the connection is to be made,  "
        "(e.g. Mercury or Pluto). Alternatively, the remote system IP address can be used.",
        20, 42),
    WIZARD_TEXT(IDC_REMOTE_TEXT2, "Type or select a remote system name or IP address.", 66, 9),
    {DialogControl::ComboBox, IDC_HOST, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 96,
     78, 176, 80},
    WIZARD_TEXT(IDC_REMOTE_TEXT3,
                "For direct connections such as serial and modem, this information is used for reference "
                "only.",
                98, 26),
    WIZARD_FOOTER(IDC_REMOTE_FOOTER),
};

// The emulator list is sorted and cannot be typed into. Advanced opens IDD_ADVANCED_TERM to edit
// the TERM value that choosing an emulator sets (vt100 for VT100 in the tests).
const DialogItem kTerminalTypeItems[] = {
    WIZARD_PICTURE(IDC_TERMINAL_PICTURE),
    WIZARD_TITLE(IDC_TITLE_TERMINAL, "Terminal Type"),
    WIZARD_TEXT(IDC_TERMINAL_TEXT1,
                "You should select a terminal emulator which suits the remote application(s) being used. "
                "Alternatively, select your favorite terminal emulator.",
                20, 42),
    WIZARD_TEXT(IDC_TERMINAL_TEXT2, "Select a terminal type.", 66, 9),
    {DialogControl::ComboBox, IDC_EMULATOR, nullptr, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP,
     96, 78, 116, 80},
    {DialogControl::PushButton, IDC_ADVANCED, "&Advanced...", WS_TABSTOP, 218, 77, 54, 14},
    WIZARD_FOOTER(IDC_TERMINAL_FOOTER),
};

// The bullet statics are SS_ICON but name no icon in the template, so any icon they show is set at
// run time; the library carries the 16-pixel IDI_BULLET badge. The rules-agent footer is written
// out in full, with the same values WIZARD_FOOTER would give.
const DialogItem kRulesAgentItems[] = {
    WIZARD_PICTURE(IDC_RULES_PICTURE),
    WIZARD_TITLE(IDC_TITLE_RULES, "Rules Agent Processing"),
    WIZARD_TEXT(IDC_RULES_TEXT1, "The Rules Agent allows for:", 20, 9),
    {DialogControl::Static, IDC_BULLET1, nullptr, SS_ICON, 96, 32, 10, 10},
    {DialogControl::Static, IDC_STATIC,
     "Integration between the Terminal Emulator and other Windows applications such as File Transfer or a "
     "web browser.",
     0, 110, 32, 162, 34},
    {DialogControl::Static, IDC_BULLET2, nullptr, SS_ICON, 96, 68, 10, 10},
    {DialogControl::Static, IDC_STATIC, "The ability to navigate the remote application.", 0, 110, 68, 162,
     18},
    {DialogControl::Static, IDC_BULLET3, nullptr, SS_ICON, 96, 88, 10, 10},
    {DialogControl::Static, IDC_STATIC, "Face-lifting of the application's appearance.", 0, 110, 88, 162, 18},
    WIZARD_TEXT(IDC_RULES_TEXT2, "Check to use the Rules Agent.", 110, 9),
    {DialogControl::CheckBox, IDC_USE_ACTIVE_URL, "Enable the Rules Agent.", WS_TABSTOP, 96, 122, 176, 10},
    {DialogControl::Static, IDC_RULES_FOOTER, kNextFooter, SS_RIGHT, 96, 148, 176, 8},
};

// Checking this box is how the tests reach the user-and-password page for the userpass type. With
// the box clear and telnet chosen, Next goes straight to the file name page.
const DialogItem kLearnScriptItems[] = {
    WIZARD_PICTURE(IDC_LEARN_PICTURE),
    WIZARD_TITLE(IDC_TITLE_LEARN, "Learn Script"),
    WIZARD_TEXT(IDC_LEARN_TEXT1,
                "The process of logging on to the remote system can be automated by generating a script file "
                "which contains the login procedure.",
                18, 34),
    WIZARD_TEXT(IDC_LEARN_TEXT2,
                "The script can send appropriate responses to login requests from the remote system. "
                "Information that may be sent to the remote system may include user name, password, terminal "
                "type and details on invoking a remote application.",
                52, 58),
    WIZARD_TEXT(IDC_LEARN_TEXT3, "The script will be created on completion of the wizard.", 110, 9),
    WIZARD_TEXT(IDC_LEARN_TEXT4, "Check to learn login script.", 122, 9),
    {DialogControl::CheckBox, IDC_LEARN_LOGIN, "Generate login script.", WS_TABSTOP, 96, 133, 176, 10},
    WIZARD_FOOTER(IDC_STATIC),
};

// IDC_USER_LIST is an editable sorted combo box: the host's remembered users fill it, and any name
// can be typed. ES_PASSWORD hides the typed password on screen. In the description file the
// password appears only scrambled and hex-encoded, as the learning test checks.
const DialogItem kUserPasswordItems[] = {
    WIZARD_PICTURE(IDC_USER_PASSWORD_PICTURE),
    WIZARD_TITLE(IDC_TITLE_USER_PASSWORD, "User Login Details"),
    WIZARD_TEXT(IDC_USER_PASSWORD_TEXT1, "Logon details about the user are now required.", 22, 9),
    WIZARD_TEXT(IDC_USER_PASSWORD_TEXT2, "Type your user name.", 38, 9),
    {DialogControl::ComboBox, IDC_USER_LIST, nullptr,
     CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 96, 50, 140, 80},
    WIZARD_TEXT(IDC_USER_PASSWORD_TEXT3, "Type your password.", 70, 9),
    {DialogControl::Edit, IDC_PASSWORD, nullptr, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 96,
     82, 140, 12},
    WIZARD_TEXT(IDC_PASSWORD_NOTE, "Note: The password is not stored permanently.", 102, 9),
    WIZARD_FOOTER(IDC_STATIC),
};

// Same caption and layout as the user-and-password page, minus the password. Its list has its own
// id, IDC_USER_ONLY_LIST, which is how the tests tell the two pages apart.
const DialogItem kUserOnlyItems[] = {
    WIZARD_PICTURE(IDC_USER_ONLY_PICTURE),
    WIZARD_TITLE(IDC_TITLE_USER_ONLY, "User Login Details"),
    WIZARD_TEXT(IDC_USER_ONLY_TEXT1, "Logon details about the user are now required.", 22, 9),
    WIZARD_TEXT(IDC_USER_ONLY_TEXT2, "Type your user name.", 38, 9),
    {DialogControl::ComboBox, IDC_USER_ONLY_LIST, nullptr,
     CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 96, 50, 140, 80},
    WIZARD_FOOTER(IDC_STATIC),
};

// The X client box starts hidden (.hidden = true) and nothing in this template shows it.
// Designated initialisers are used so that the hidden flag can be set.
const DialogItem kRemoteCommandItems[] = {
    WIZARD_PICTURE(IDC_COMMAND_PICTURE),
    WIZARD_TITLE(IDC_TITLE_COMMAND, "Remote Command"),
    WIZARD_TEXT(IDC_COMMAND_TEXT1,
                "When using scripting to login to the remote system it is also possible to include a remote "
                "command. This command can be reconfigured within the Terminal Emulator application.",
                18, 42),
    {DialogControl::CheckBox, IDC_REMOTE_COMMAND, "Configure remote command.", WS_TABSTOP, 96, 66, 176, 10},
    WIZARD_TEXT(IDC_COMMAND_TEXT2, "Type remote command.", 82, 9),
    {DialogControl::Edit, IDC_COMMAND, nullptr, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 96, 94, 176, 12},
    {.kind = DialogControl::CheckBox,
     .id = IDC_X_CLIENT,
     .text = "Run as an X Client.",
     .style = WS_TABSTOP,
     .x = 96,
     .y = 114,
     .cx = 176,
     .cy = 10,
     .hidden = true},
    WIZARD_FOOTER(IDC_STATIC),
};

// The wizard proposes a file name from the host (pluto; or saturn3 when saturn and saturn2 exist).
// The page refuses names that would leave the session folder and names that are already a folder.
const DialogItem kSaveAsItems[] = {
    WIZARD_PICTURE(IDC_SAVE_AS_PICTURE),
    WIZARD_TITLE(IDC_TITLE_SAVE_AS, "Save As..."),
    WIZARD_TEXT(IDC_SAVE_AS_TEXT1,
                "The terminal session file name must now be specified.  This file will be created in your "
                "Windows personal folder.",
                20, 34),
    WIZARD_TEXT(IDC_SAVE_AS_TEXT2, "Type the name of the terminal session file.", 60, 9),
    {DialogControl::Edit, IDC_FILE_NAME, nullptr, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 96, 72, 176, 12},
    WIZARD_FOOTER(IDC_STATIC),
};

// Change Icon and the icon preview start hidden. The tests see the preview become visible when
// IDC_CREATE_SHORTCUT is checked and hide again when it is cleared.
const DialogItem kShortcutItems[] = {
    WIZARD_PICTURE(IDC_SHORTCUT_PICTURE),
    WIZARD_TITLE(IDC_TITLE_SHORTCUT, "Create a Shortcut"),
    WIZARD_TEXT(IDC_SHORTCUT_TEXT1, "A shortcut may now be specified to the Terminal Session file.", 20, 18),
    WIZARD_TEXT(IDC_SHORTCUT_TEXT2, "Check to create a shortcut on desktop.", 42, 9),
    {DialogControl::CheckBox, IDC_CREATE_SHORTCUT, "&Create a shortcut.", WS_TABSTOP, 96, 54, 176, 10},
    WIZARD_TEXT(IDC_SHORTCUT_TEXT3, "Type the name of the shortcut.", 70, 9),
    {DialogControl::Edit, IDC_SHORTCUT_NAME, nullptr, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 96, 82, 176,
     12},
    {.kind = DialogControl::PushButton,
     .id = IDC_CHANGE_ICON,
     .text = "Change &Icon...",
     .style = WS_TABSTOP,
     .x = 96,
     .y = 104,
     .cx = 64,
     .cy = 14,
     .hidden = true},
    {.kind = DialogControl::Static,
     .id = IDC_SHORTCUT_ICON,
     .text = "#143",
     .style = SS_ICON,
     .x = 172,
     .y = 100,
     .cx = 22,
     .cy = 22,
     .hidden = true},
    WIZARD_FOOTER(IDC_STATIC),
};

// No title, and a footer that names Finish instead of kNextFooter.
const DialogItem kFinishItems[] = {
    WIZARD_PICTURE(IDC_FINISH_PICTURE),
    WIZARD_TEXT(IDC_STATIC, "The wizard now has everything it needs to create your terminal session.", 12,
                18),
    WIZARD_TEXT(IDC_STATIC,
                "When you click Finish, the Terminal Emulator starts, saves the session in your personal "
                "folder and connects to the remote system.",
                40, 34),
    WIZARD_TEXT(IDC_STATIC, "A desktop shortcut, when you asked for one, is created at the same time.", 84,
                18),
    {DialogControl::Static, IDC_STATIC, "Click \"Finish\" to create session or \"Cancel\" to exit.", SS_RIGHT,
     96, 148, 176, 8},
};

// A free-standing dialog, not a page, so its controls start at the dialog's own edge (x 7) instead
// of the content column. IDOK is the default button, so Enter accepts the TERM value. The tests
// expect Cancel to keep the value held before.
const DialogItem kAdvancedTermItems[] = {
    {DialogControl::Static, IDC_STATIC, "&TERM Environment Variable", 0, 7, 7, 172, 9},
    {DialogControl::Edit, IDC_TERM_VALUE, nullptr, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 19, 172, 12},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 75, 42, 50, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", WS_TABSTOP, 129, 42, 50, 14},
};

// Gives every page the shared style and size. The captions double as step titles and as the keys
// the tests use to name the active page. The two user pages share "Step 6 of 10", so a test must
// look at their lists to tell them apart.
#define WIZARD_PAGE(caption, items) MakeDialogTemplate(caption, kPage, kPageWidth, kPageHeight, items)
const DialogTemplate kIntro = WIZARD_PAGE("Terminal Session Wizard - Overview", kIntroItems);
const DialogTemplate kConnectionType = WIZARD_PAGE("The Connection - Step 1 of 10", kConnectionTypeItems);
const DialogTemplate kRemoteSystem = WIZARD_PAGE("The Connection - Step 2 of 10", kRemoteSystemItems);
const DialogTemplate kTerminalType = WIZARD_PAGE("The Connection - Step 3 of 10", kTerminalTypeItems);
const DialogTemplate kRulesAgent = WIZARD_PAGE("The Connection - Step 4 of 10", kRulesAgentItems);
const DialogTemplate kLearnScript = WIZARD_PAGE("Start Up - Step 5 of 10", kLearnScriptItems);
const DialogTemplate kUserPassword = WIZARD_PAGE("Start Up - Step 6 of 10", kUserPasswordItems);
const DialogTemplate kUserOnly = WIZARD_PAGE("Start Up - Step 6 of 10", kUserOnlyItems);
const DialogTemplate kRemoteCommand = WIZARD_PAGE("Start Up - Step 7 of 10", kRemoteCommandItems);
const DialogTemplate kSaveAs = WIZARD_PAGE("Shortcut - Step 8 of 10", kSaveAsItems);
const DialogTemplate kShortcut = WIZARD_PAGE("Shortcut - Step 9 of 10", kShortcutItems);
const DialogTemplate kFinish = WIZARD_PAGE("Finish - Step 10 of 10", kFinishItems);
// Style 0 and its own 186 x 63 size, because it opens as a modal dialog over the sheet rather than
// inside it.
const DialogTemplate kAdvancedTerm =
    MakeDialogTemplate("Advanced Terminal Options", 0, 186, 63, kAdvancedTermItems);

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_SHEET_CAPTION, "Terminal Session Wizard"},
    {IDS_CONFIGURE_REQUIRED,
     "The selected protocol type requires for additional information to be configured. Click the Configure "
     "button."},
    {IDS_NOT_ALLOWED, "You are not allowed to use this application.\nSee your system administrator."},
    {IDS_FILE_EXISTS, "%1\nThis file already exists.\n\nDo you wish to continue?"},
    {IDS_SHORTCUT_EXISTS, "%1\nThis desktop shortcut already exists.\n\nDo you wish to continue?"},
    {IDS_X_CLIENT_REQUIRED, "An X Client must be specified to run in this session."},
    {IDS_APPLICATION_REQUIRED, "The selected protocol requires an application to be specified."},
    {IDS_ICON_FILTER, "Icon Files (*.ico)|*.ico|All Files (*.*)|*.*||"},
    {IDS_DESCRIPTION_FAILED, "The new session could not be handed to the Terminal Emulator:\n%1"},
    {IDS_TERMINAL_FAILED, "The Terminal Emulator could not be started:\n%1"},
    {IDS_CONFIGURATION_FAILED,
     "The settings of this connection type cannot be configured: %1 could not be loaded."},
    {IDS_BAD_SESSION_NAME,
     "%1\nThis cannot be the name of a session file: a name is saved in your session folder, so it may "
     "not hold \"/\", \"\\\" or control characters, nor be \".\" or \"..\"."},
    {IDS_BAD_SHORTCUT_NAME,
     "%1\nThis cannot be the name of a desktop shortcut: a name may not hold \"/\", \"\\\" or control "
     "characters, nor be \".\" or \"..\"."},
    {IDS_SESSION_NAME_IS_FOLDER,
     "%1\nThis is a folder, so the session cannot be saved under this name. Please type another name."},
    {IDS_SHORTCUT_NAME_IS_FOLDER,
     "%1\nThis is a folder, so the desktop shortcut cannot be made under this name. Please type another "
     "name."},
    {IDS_MESSAGE_CAPTION, "Terminal Session Wizard"},
};

using wizard_pictures::MakeIcon;
using wizard_pictures::MakePagePicture;

// Eleven page pictures, one per hue from 0 to 10. Each step turns the sky colour by 0.61 radians
// and shifts the green lines on the screen through the hue * 13 term, so neighbouring pages
// differ. PICTURE indexes this array by bitmap id minus IDB_INTRO, so every IDB_ id used must lie
// 0 to 10 above IDB_INTRO.
const std::vector<unsigned char> kPictures[] = {
    MakePagePicture(0), MakePagePicture(1), MakePagePicture(2),  MakePagePicture(3),
    MakePagePicture(4), MakePagePicture(5), MakePagePicture(6),  MakePagePicture(7),
    MakePagePicture(8), MakePagePicture(9), MakePagePicture(10),
};
// Colours are in BGR order, because MakeIcon writes them straight into the pixel bytes: {0xC0,
// 0x70, 0x20} is blue 0xC0, green 0x70 and red 0x20.
constexpr unsigned char kBulletColour[3] = {0xC0, 0x70, 0x20};
constexpr unsigned char kShortcutColour[3] = {0x50, 0x40, 0x30};
// The bullet is the round 16-pixel badge (screen false), and the shortcut default is the 32-pixel
// rectangular screen shape. Each is a whole icon file holding one 32-bit image with its mask.
const std::vector<unsigned char> kBullet = MakeIcon(16, kBulletColour, false);
const std::vector<unsigned char> kShortcutIcon = MakeIcon(32, kShortcutColour, true);

// Each bitmap entry points into its kPictures vector; IDB_INTRO gets index 0. The pointer and size
// hold only as long as the vector is never changed after it is built.
#define PICTURE(id)                                                                                          \
    { RT_BITMAP, MAKEINTRESOURCE(id), kPictures[id - IDB_INTRO].data(), kPictures[id - IDB_INTRO].size() }
#define DIALOG(id, dialog)                                                                                   \
    { RT_DIALOG, MAKEINTRESOURCE(id), &dialog, sizeof dialog }
// Filled by dynamic initialisation from data() and size() of the vectors above. Within one file,
// globals are initialised in order of definition, so kPictures, kBullet and kShortcutIcon are
// built before these pointers are taken; placed above them, this table would capture empty
// vectors. Table order does not follow page order, since entries are found by type and id.
const ResourceEntry kEntries[] = {
    DIALOG(IDD_INTRO, kIntro),
    DIALOG(IDD_CONNECTION_TYPE, kConnectionType),
    DIALOG(IDD_REMOTE_SYSTEM, kRemoteSystem),
    DIALOG(IDD_TERMINAL_TYPE, kTerminalType),
    DIALOG(IDD_RULES_AGENT, kRulesAgent),
    DIALOG(IDD_LEARN_SCRIPT, kLearnScript),
    DIALOG(IDD_USER_PASSWORD, kUserPassword),
    DIALOG(IDD_REMOTE_COMMAND, kRemoteCommand),
    DIALOG(IDD_USER_ONLY, kUserOnly),
    DIALOG(IDD_SAVE_AS, kSaveAs),
    DIALOG(IDD_FINISH, kFinish),
    DIALOG(IDD_SHORTCUT, kShortcut),
    DIALOG(IDD_ADVANCED_TERM, kAdvancedTerm),
    PICTURE(IDB_INTRO),
    PICTURE(IDB_FINISH),
    PICTURE(IDB_SHORTCUT),
    PICTURE(IDB_REMOTE_SYSTEM),
    PICTURE(IDB_TERMINAL_TYPE),
    PICTURE(IDB_RULES_AGENT),
    PICTURE(IDB_LEARN_SCRIPT),
    PICTURE(IDB_USER),
    PICTURE(IDB_REMOTE_COMMAND),
    PICTURE(IDB_SAVE_AS),
    PICTURE(IDB_CONNECTION_TYPE),
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_BULLET), kBullet.data(), kBullet.size()},
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_SHORTCUT_DEFAULT), kShortcutIcon.data(), kShortcutIcon.size()},
};
// Strings and entries with their counts; std::size keeps each count in step with its array.
const ModuleResources kResources = {kStrings, std::size(kStrings), kEntries, std::size(kEntries)};

} // namespace

// Registers kResources as this module's resource table; this is the table the wizard searches by
// id after loading the library by name.
QRT_MODULE_RESOURCES(kResources)
