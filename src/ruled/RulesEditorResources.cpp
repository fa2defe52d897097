// The rules editor's resources: strings, the main menu and the token menus of the cell editor, the two
// toolbars, the accelerator tables, the dialog templates and the sound-action icons.
#include "ruled/RulesEditorResources.h"

#include <array>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/KeyCodes.h"
#include "ruled/RulesEditorCommands.h"
#include "utils/FileVersion.h"
#include "utils/ToolbarPictures.h"

namespace {

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_OLE_INIT_FAILED,
     "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_FAILED_TO_CREATE,
     "Failed to create object.  Make sure the object is entered in the system registry."},
    {IDS_EDITOR_TITLE, "Quorbis 2007 Rules Agent Editor"},
    {IDS_TERMINAL_SESSION, "Terminal Session"},
    {IDR_MAINFRAME,
     "Quorbis 2007 Rules Agent Editor\n\nRules\nActive Rules Files (*.zzr)\n.zzr\nQRTrules.Document\n"
     "Quorbis 2007 Active Rules File"},
    {IDS_NONE, "None"},
    {IDS_APPLICATION, "Application"},
    {IDS_SEQUENCE, "Sequence"},
    {IDS_APPEARANCE_CAPTION, "Appearance"},
    {IDS_BAR_MAIN, "Main"},
    {IDS_BAR_RULES, "Rules"},
    {IDS_ON_IN_SYSTEM, "ON in System"},
    {IDS_OFF_IN_SYSTEM, "OFF in System"},
    {IDS_FILE_PROPERTIES, "Rule File Properties"},
    {IDS_TYPE_SYSTEM_WIDE, "System Wide Rules"},
    {IDS_TYPE_SESSION, "Session Rules"},
    {IDS_PATH_EMBEDDED, "Embedded in to Terminal Session File"},
    {IDS_PATH_NOT_SAVED, "Not Saved"},
    {IDS_LINE_ZERO_WARNING,
     "At least one rule already has a line number of zero.  Although all zero values are "
     "left at zero,  you cannot return to the current state by subsequently adding one "
     "to all line numbers\n\nContinue?"},
    {IDS_COLUMN_ACTIVE, "Active"},
    {IDS_COLUMN_CASE, "Case Sensitive"},
    {IDS_COLUMN_LINES, "Lines"},
    {IDS_COLUMN_FIND, "Find"},
    {IDS_COLUMN_ACTION_TYPE, "Action Type"},
    {IDS_COLUMN_ACTION, "Action"},
    {IDS_COLUMN_APPEARANCE, "Appearance"},
    {IDS_COLUMN_COMMENT, "Comment"},
    {IDS_TYPE_TERMINAL_SESSION, "Terminal Session Rules"},
    {IDS_SAVE_CHANGES, "Save changes to %1?"},
    {IDS_UPDATE_SESSION, "Update Terminal Session?"},
    {IDS_SAVE_AND_UPDATE_SESSION, "Save changes to %1 and update Terminal Session?"},
    {IDS_COLUMN_COLUMNS, "Columns"},
    {IDS_COLUMN_RULE_PAGE, "Rule Page"},
    {IDS_COMMON_RULES, "Common Rules"},
    {IDS_CONDITIONAL, "Conditional"},
    {IDS_PAGE_SWITCHING, "Page Switching"},
    {IDS_CONDITIONAL_BEFORE, "Conditional before Page"},
    {IDS_CONDITIONAL_AFTER, "Conditional after Page"},
    {IDS_COLUMN_SOUND, "Sound Action"},
    {IDS_MESSAGE_BOX, "Message Box"},
    {IDS_CONFIGURE, "Configure..."},
    {IDS_NON_CONDITIONAL, "Non-Conditional"},
    {IDS_NON_CONDITIONAL_BEFORE, "Non-Conditional before Page"},
    {IDS_NON_CONDITIONAL_AFTER, "Non-Conditional after Page"},
    {IDS_PLAY_SCRIPT, "Play Script"},
    {IDS_POPUP_MENU, "Popup Menu"},
    {IDS_SMART_CURSOR, "Smart Cursor"},
    {IDS_DEFAULT_ACTION, "<P1>"},
    {IDS_FIND_HTTP, "<P1>http://<*U></P1>"},
    {IDS_COMMENT_HTTP, "Identify all HTTP based URLs."},
    {IDS_FIND_TELNET, "<P1>telnet://<*U></P1>"},
    {IDS_COMMENT_TELNET, "Identify all TELNET based URLs."},
    {IDS_FIND_FTP, "<P1>ftp://<*U></P1>"},
    {IDS_COMMENT_FTP, "Identify all FTP based URLs."},
    {IDS_FIND_NEWS, "<P1>news:<*U></P1>"},
    {IDS_COMMENT_NEWS, "Identify all News Group based URLs."},
    {IDS_FIND_GOPHER, "<P1>gopher://<*U></P1>"},
    {IDS_COMMENT_GOPHER, "Identify all Gopher based URLs."},
    {IDS_FIND_FILE, "<P1>file:///<*U></P1>"},
    {IDS_COMMENT_FILE, "Identify all File based URLs."},
    {IDS_FIND_MAILTO, "<P1>mailto:<*U></P1>"},
    {IDS_COMMENT_MAILTO, "Identify all Mail To based URLs."},
    {IDS_FIND_WWW, "<P1>www.<*U></P1>"},
    {IDS_ACTION_WWW, "http://<P1>"},
    {IDS_COMMENT_WWW, "Identify Web addresses based upon a \"WWW.\" prefix."},
    {IDS_FIND_FTP_HOST, "<P1>ftp.<*U></P1>"},
    {IDS_ACTION_FTP_HOST, "ftp://<P1>"},
    {IDS_COMMENT_FTP_HOST, "Identify FTP addresses based upon a \"FTP.\" prefix."},
    {IDS_FIND_GOPHER_HOST, "<P1>gopher.<*U></P1>"},
    {IDS_ACTION_GOPHER_HOST, "gopher://<P1>"},
    {IDS_COMMENT_GOPHER_HOST, "Identify Gopher addresses based upon a \"GOPHER.\" prefix."},
    {IDS_CUSTOM_RULE, "Custom Rule"},
    {IDS_SOURCE_DISABLED, "Disabled"},
    {IDS_SOURCE_ACTION, "Action Field"},
    {IDS_SOURCE_COMMENT, "Comment Field"},
    {IDS_DELETE_PAGE, "Delete current page?"},
    {IDS_SWITCH_PERMANENT, "Switch Page Permanent"},
    {IDS_SWITCH_TEMPORARY, "Switch Page Temporary"},
    {IDS_SWITCH_RULE_NO_PAGE,
     "A switching rule has been found that references a page which does not exist.\nTo "
     "delete this rule select \"Delete\" or\nto change the rule so not to select a page "
     "select \"No Page\"."},
    {IDS_BUTTON_DELETE, "Delete"},
    {IDS_SYSTEM_SWITCH_RULE_NO_PAGE,
     "A system wide switching rule has been found that references a page which "
     "does not exist.\nThis rule can only be deleted."},
    {IDS_BUTTON_NO_PAGE, "No Page"},
    {IDS_NO_TOKENS, "No tokens defined"},
    {IDS_STYLE_NONE, "None"},
    {IDS_STYLE_DEFAULT, "Default"},
    {IDS_STYLE_OPEN, "Open..."},
    {IDS_STYLE_CURRENT, "Current"},
    {IDS_STYLE_BASIC, "Basic"},
    {IDS_ADD_PERMANENT, "Add Page Permanent"},
    {IDS_ADD_TEMPORARY, "Add Page Temporary"},
    {IDS_SOUND_NONE, "None"},
    {IDS_SOUND_WAVE, "Sound Wave"},
    {IDS_SOUND_SPEECH, "Speech"},
    {IDS_SYSTEM_TOKENS, "System Defined Tokens"},
    {IDS_SESSION_TOKENS, "Session Defined Tokens"},
    {IDS_FIND_HTTPS, "<P1>https://<*U></P1>"},
    {IDS_COMMENT_HTTPS, "Identify all HTTPS based URLs."},
    {IDS_FIND_FUNCTION_KEY, "<P1>F<*#></P1>"},
    {IDS_ACTION_FUNCTION_KEY, "<PCKEY(<P1>)>"},
    {IDS_COMMENT_FUNCTION_KEY,
     "Sample rule to find Function keys and make them clickable which then actions the "
     "appropriately mapped PC key."},
    {IDS_FIND_EDIT_FIELD, "<NH>[</NH><*!]><NH>]</NH>"},
    {IDS_COMMENT_EDIT_FIELD, "Sample rule to find a data field surrounded by square brackets then change to "
                             "Windows edit field appearance."},
    {IDS_FIND_BRACKETS, "[<NH><*!]></NH>]"},
    {IDS_COMMENT_BRACKETS, "Sample rule to find and hide the surrounding square brackets."},
    {IDS_FIND_RING_MENU, "<P1><?AU></P1><*! >"},
    {IDS_ACTION_RING_MENU, "<P1>"},
    {IDS_COMMENT_RING_MENU,
     "Sample rule to convert a horizontal, single word 'ring' menu to clickable buttons."},
    {IDS_FIND_RED, "<FG=4><*></FG>"},
    {IDS_COMMENT_RED, "Sample rule to find any characters with Red foreground and change appearance."},
    {IDS_FIND_REVERSE, "<AT=R><*></AT>"},
    {IDS_COMMENT_REVERSE,
     "Sample rule to find any characters with Reverse video attribute and change appearance."},
    {IDS_FIND_TEXT_FILE, "<P1><*&>.txt</P1>"},
    {IDS_ACTION_TEXT_FILE, "file:///notepad.exe \"C:\\\\my documents\\\\<P1>\""},
    {IDS_COMMENT_TEXT_FILE, "Sample rule to find open a local '.TXT' file into Notepad."},
    {IDS_FIND_EMAIL, "<P1><*DS1>@<*DS1></P1>"},
    {IDS_ACTION_EMAIL, "mailto:<P1>"},
    {IDS_COMMENT_EMAIL, "Identify E-mail addresses based upon the use of the '@' character."},
    {IDS_EMAIL_TOKEN_TITLE, "E-mail characters"},
    {IDS_EMAIL_TOKEN_CHARACTERS, "abcdefghijklmnopqrstuvwxyz01234567890.#-$_!*()+=?&~"},
    {IDS_NOT_A_LINE_RANGE,
     "\"%1\" names no line.\n\nType a line number (0 is the status line), two numbers with a dash between "
     "them (3 - 5), a number and a dash for that line and all below it (3 -), a dash and a number for all "
     "lines down to it (- 5), or * for any line."},
    {IDS_NOT_A_COLUMN_RANGE,
     "\"%1\" names no column.\n\nType a column number (1 is the first), two numbers with a dash between "
     "them (3 - 5), a number and a dash for that column and all right of it (3 -), a dash and a number for "
     "all columns up to it (- 5), or * for any column."},
    {IDS_SESSION_ENDED,
     "The terminal session whose rules you are editing has ended: saving can no longer update it.\n\n"
     "Do you want to save the rules to a file?"},
    {IDS_PASTE_STOPPED_AFTER, "The rules copied after it were not pasted either."},
    {IDS_PASTE_NOT_SWITCHING, "The rule %1 was not pasted: its action, %2, does not switch pages, and the "
                              "Page Switching list holds only "
                              "rules that do."},
    {IDS_PASTE_SWITCHING,
     "The rule %1 was not pasted: its action, %2, switches pages, which only the rules of the Page Switching "
     "list do."},
    {IDS_SECTION_BEHAVIOR, "Behavior"},
    {IDS_SECTION_COMPATIBILITY, "Compatibility"},
    {IDS_PASTE_OTHER_CELL,
     "The copied %1 value was not pasted: it goes only into a %1 cell, and the current cell is a %2 cell."},
    {IDS_PASTE_NO_CELL,
     "The copied %1 value was not pasted: it goes into the %1 cell of the selected rules, and no rule that "
     "takes it is selected (a system-wide rule takes only its Active switch).\n\nEdit > Copy with one rule "
     "selected copies its current cell; to copy whole rules, click the rule's number first or select "
     "several rules."},
    {IDS_PASTE_NO_SYSTEM_RULE,
     "The rule %1 was not pasted: it is one of the system-wide rules, which this file does not include."},
    {IDS_OPTION_SINGLE_PASS, "Single Pass Face-Lifting"},
    {IDS_OPTION_STICKY, "Sticky Face-Lifting"},
    {IDS_OPTION_SMART_CURSOR_UPDATES, "Show screen updates during Smart Cursor actions"},
    {IDS_OPTION_BACKGROUND, "Perform Face-Lifting as a background task"},
    {IDS_PAGE_EXISTS, "A page already exists with that name."},
    {IDS_POPUP_FILTER, "Terminal Popup Menu Files (*.zzp)|*.zzp|All Files (*.*)|*.*||"},
    {IDS_POPUP_EXTENSION, "zzp"},
    {IDS_TOOLBAR_FILTER, "Configurable Toolbar Files (*.zzb)|*.zzb|All Files (*.*)|*.*||"},
    {IDS_TOOLBAR_EXTENSION, "zzb"},
    {ID_RULE_ADD, "Create basic rule\nCreate Rule"},
    {ID_RULE_DELETE, "Delete selected rule(s)\nDelete Rule"},
    {ID_RULE_MOVE_UP, "Move the selected rule(s) up\nMove Up"},
    {ID_RULE_MOVE_DOWN, "Move the selected rule(s) down\nMove Down"},
    {ID_TOOLS_BUILD_SYSTEM_WIDE, "Create standard system wide default file\nCreate System Wide File"},
    {ID_VIEW_RULE_TOOLBAR, "Show or hide the rule toolbar\nToggle Rule ToolBar"},
    {ID_FILE_PROPERTIES, "Show the file properties\nFile Properties"},
    {ID_PAGE_ADD, "Add a new page\nAdd Page"},
    {ID_PAGE_DELETE, "Delete current page and all of its rules\nDelete Page"},
    {ID_TOOLS_DEFINABLE_TOKENS, "Browse and edit the definable set tokens"},
    {ID_TOOLS_DEFAULT_APPEARANCES, "Display or view default appearances\nDefault Appearances"},
    {ID_RULE_ADD_BUTTON, "Create button rule\nCreate Button Rule"},
    {ID_RULE_ADD_EDIT_FIELD, "Create edit field rule\nCreate Edit Field Rule"},
    {ID_RULE_ADD_APPLICATION, "Create run application rule\nCreate Application Rule"},
    {ID_RULE_ADD_VISUAL_EFFECT, "Create visual effect rule\nCreate Visual Effect Rule"},
    {IDS_APP_TITLE, "Quorbis 2007 Rules Agent Editor"},
    {ID_FILE_NEW, "Create a new rules file\nNew"},
    {ID_FILE_OPEN, "Open an existing rules file\nOpen"},
    {ID_FILE_SAVE, "Save the rules file\nSave"},
    {ID_FILE_UPDATE, "Save the rules into the document that holds them\nUpdate"},
    {ID_FILE_SAVE_COPY_AS, "Save a copy of the rules in a file of its own\nSave Copy As"},
    {ID_EDIT_COPY, "Copy the selected rules\nCopy"},
    {ID_EDIT_CUT, "Cut the selected rules\nCut"},
    {ID_EDIT_PASTE, "Paste rules\nPaste"},
    {ID_OLE_INSERT_NEW, "Insert new embedded object\nNew Object"},
    {IDS_RULES_EDITOR, "Rules Agent Editor"},
    {IDS_OPTION_FIRST_LINE_IS_ONE, "The first terminal line is line one, top status line is zero"},
};

// The Tools and Help menus, the same in the editor's own window and in place in a container.
#define QRT_TOOLS_AND_HELP_MENUS                                                                             \
    {MF_POPUP, 0, "&Tools"}, {MF_STRING, ID_TOOLS_BUILD_SYSTEM_WIDE, "Build Default &System Wide File"},     \
        {MF_SEPARATOR, 0, nullptr}, {MF_STRING, ID_TOOLS_DEFAULT_APPEARANCES, "Default &Appearances..."},    \
        {MF_STRING | MF_END, ID_TOOLS_DEFINABLE_TOKENS, "&Definable Set Tokens..."}, {MF_POPUP, 0, "&Help"}, \
        {MF_STRING, ID_HELP_FINDER, "&Help Topics"}, {MF_SEPARATOR, 0, nullptr},                             \
        {MF_STRING | MF_END, ID_APP_ABOUT, "&About RulesEditor..."},

// The Edit and Rule menus of an embedded object, in its own window and in place in a container alike.
#define QRT_EMBEDDED_EDIT_MENU                                                                               \
    {MF_POPUP, 0, "&Edit"}, {MF_STRING, ID_EDIT_CUT, "Cu&t\tCtrl+X"},                                        \
        {MF_STRING, ID_EDIT_COPY, "&Copy\tCtrl+C"}, {MF_STRING | MF_END, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
// The Rule popup without the main menu's Modify All submenu. Its last item carries MF_END and so
// closes the popup, which lets QRT_TOOLS_AND_HELP_MENUS follow it directly in the embedded and
// in-place menus.
#define QRT_EMBEDDED_RULE_MENU                                                                               \
    {MF_POPUP, 0, "&Rule"}, {MF_STRING, ID_RULE_ADD, "&Add...\tIns"},                                        \
        {MF_STRING, ID_RULE_DELETE, "&Delete\tDel"}, {MF_STRING, ID_RULE_MOVE_UP, "Move &Up"},               \
        {MF_STRING, ID_RULE_MOVE_DOWN, "Move D&own"}, {MF_SEPARATOR, 0, nullptr},                            \
        {MF_STRING, ID_PAGE_ADD, "Add &Page..."}, {MF_STRING | MF_END, ID_PAGE_DELETE, "D&elete Page"},

// The editor's own main menu. The last entry of each popup carries MF_END. The Rule popup ends in
// the nested Modify All popup, whose last item closes only that submenu, so a bare {MF_END, 0,
// nullptr} entry follows to close Rule itself. ID_FILE_MRU_FILE1 is the slot that the framework's
// recent file list fills.
const MenuItemTemplate kMainMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New\tCtrl+N"},
    {MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {MF_STRING, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {MF_STRING, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_STRING, ID_FILE_PROPERTIES, "P&roperties..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Edit"},
    {MF_STRING, ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {MF_STRING, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {MF_STRING, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_OLE_INSERT_NEW, "Insert &New Object..."},
    {MF_POPUP, 0, "&View"},
    {MF_STRING, ID_VIEW_TOOLBAR, "&Main Toolbar"},
    {MF_STRING, ID_VIEW_RULE_TOOLBAR, "&Rule Toolbar"},
    {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_VIEW_GRIDLINES, "&Grid Lines"},
    {MF_POPUP, 0, "&Rule"},
    {MF_STRING, ID_RULE_ADD, "&Add...\tIns"},
    {MF_STRING, ID_RULE_DELETE, "&Delete\tDel"},
    {MF_STRING, ID_RULE_MOVE_UP, "Move &Up"},
    {MF_STRING, ID_RULE_MOVE_DOWN, "Move D&own"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_PAGE_ADD, "Add &Page..."},
    {MF_STRING, ID_PAGE_DELETE, "D&elete Page"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "&Modify All"},
    {MF_STRING, ID_LINES_ADD_ONE, "&Add 1 to all line numbers"},
    {MF_STRING | MF_END, ID_LINES_SUBTRACT_ONE, "&Subtract 1 from all line numbers"},
    {MF_END, 0, nullptr},
    QRT_TOOLS_AND_HELP_MENUS};
// Built at start-up from kMainMenu and entered in kEntries as the RT_MENU resource IDR_MAINFRAME.
// The main toolbar, its bitmap and kMainKeys share that id.
const MenuTemplate kMainMenuTemplate = MakeMenuTemplate(kMainMenu);

// The main menu while the editor is open as an embedded object in a window of its own: saving goes back
// to the container (Update), or to a copy elsewhere.
const MenuItemTemplate kEmbeddedMenu[] = {{MF_POPUP, 0, "&File"},
                                          {MF_STRING, ID_FILE_UPDATE, "&Update\tCtrl+S"},
                                          {MF_STRING, ID_FILE_SAVE_COPY_AS, "Save Copy &As..."},
                                          {MF_STRING, ID_FILE_PROPERTIES, "P&roperties..."},
                                          {MF_SEPARATOR, 0, nullptr},
                                          {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
                                          QRT_EMBEDDED_EDIT_MENU{MF_POPUP, 0, "&View"},
                                          {MF_STRING, ID_VIEW_TOOLBAR, "&Toolbar"},
                                          {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
                                          {MF_STRING | MF_END, ID_VIEW_GRIDLINES, "&Grid Lines"},
                                          QRT_EMBEDDED_RULE_MENU QRT_TOOLS_AND_HELP_MENUS};
// Entered as IDR_SRVR_EMBEDDED, the id that kEmbeddedKeys also uses. Its Edit popup lacks the main
// menu's Insert New Object item, and its View popup lacks the Rule Toolbar item.
const MenuTemplate kEmbeddedMenuTemplate = MakeMenuTemplate(kEmbeddedMenu);

// The editor's groups of a container's menu while it edits in place there.
const MenuItemTemplate kInPlaceMenu[] = {QRT_EMBEDDED_EDIT_MENU{MF_POPUP, 0, "&View"},
                                         {MF_STRING, ID_VIEW_TOOLBAR, "&Toolbar"},
                                         {MF_STRING, ID_VIEW_RULE_TOOLBAR, "&Rule Toolbar"},
                                         {MF_STRING | MF_END, ID_VIEW_GRIDLINES, "&Grid Lines"},
                                         QRT_EMBEDDED_RULE_MENU QRT_TOOLS_AND_HELP_MENUS};
// Entered as IDR_SRVR_INPLACE, beside the in-place toolbar, its bitmap and kInPlaceKeys. It has no
// File popup, and its View popup offers the Rule Toolbar but not the Status Bar.
const MenuTemplate kInPlaceMenuTemplate = MakeMenuTemplate(kInPlaceMenu);

// The cell editor's menus, one popup per editing situation (see CeditSpecial).
#define QRT_EDITING_ENTRIES                                                                                  \
    {MF_STRING, ID_TOKEN_UNDO, "&Undo"}, {MF_SEPARATOR, 0, nullptr}, {MF_STRING, ID_TOKEN_CUT, "Cu&t"},      \
        {MF_STRING, ID_TOKEN_COPY, "&Copy"}, {MF_STRING, ID_TOKEN_PASTE, "&Paste"},                          \
        {MF_STRING, ID_TOKEN_CLEAR, "&Delete"}, {MF_SEPARATOR, 0, nullptr}, {                                \
        MF_STRING, ID_TOKEN_SELECT_ALL, "Select &All"                                                        \
    }
// The URL submenu shared by the FIND, ACTION_APPLICATION and NON_ACTION_APPLICATION popups. Its
// last item's MF_END closes only this submenu, so the popup that includes it goes on with its own
// entries afterwards.
#define QRT_URL_TOKENS                                                                                       \
    {MF_POPUP, 0, "URL Tokens"}, {MF_STRING, ID_TOKEN_HTTP, "World Wide Web"},                               \
        {MF_STRING, ID_TOKEN_HTTPS, "World Wide Web (Secure)"}, {MF_STRING, ID_TOKEN_FTP, "File Transfer"},  \
        {MF_STRING, ID_TOKEN_TELNET, "Terminal Emulation"}, {MF_STRING, ID_TOKEN_FILE, "Local Files"},       \
        {MF_STRING, ID_TOKEN_GOPHER, "Gopher"}, {MF_STRING, ID_TOKEN_NEWS, "Usenet News"}, {                 \
        MF_STRING | MF_END, ID_TOKEN_MAILTO, "Send Mail"                                                     \
    }
// Sixteen colour items whose ids run from first to first + 15 in this order. An item's offset from
// first therefore gives its place in the list; for example, Light Red is first + 12. The macro is
// used once for the foreground colours and once for the background colours.
#define QRT_COLOURS(first)                                                                                   \
    {MF_STRING, (first) + 0, "Black"}, {MF_STRING, (first) + 1, "Blue"}, {MF_STRING, (first) + 2, "Green"},  \
        {MF_STRING, (first) + 3, "Cyan"}, {MF_STRING, (first) + 4, "Red"},                                   \
        {MF_STRING, (first) + 5, "Magenta"}, {MF_STRING, (first) + 6, "Brown"},                              \
        {MF_STRING, (first) + 7, "Light Grey"}, {MF_STRING, (first) + 8, "Dark Grey"},                       \
        {MF_STRING, (first) + 9, "Light Blue"}, {MF_STRING, (first) + 10, "Light Green"},                    \
        {MF_STRING, (first) + 11, "Light Cyan"}, {MF_STRING, (first) + 12, "Light Red"},                     \
        {MF_STRING, (first) + 13, "Light Magenta"}, {MF_STRING, (first) + 14, "Yellow"}, {                   \
        MF_STRING | MF_END, (first) + 15, "White"                                                            \
    }

// Every popup of the cell editor in one menu resource. The top-level popups keep the order that
// their numbered comments give, from 0 LINES to 12 NON_ACTION_POPUPMENU, so inserting or removing
// one renumbers every popup after it. A popup that ends in a nested submenu, such as
// ACTION_SEQUENCE or FIND's Color Tokens, needs a bare {MF_END, 0, nullptr} to close it.
// ACTION_NONE and COMMENT need one too, because QRT_EDITING_ENTRIES carries no MF_END of its own.
const MenuItemTemplate kTokenMenus[] = {
    // 0 LINES
    {MF_POPUP, 0, "LINES"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_TOKEN_ANY_NUMBER, "Any Line Number"},
    // 1 FIND
    {MF_POPUP, 0, "FIND"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    QRT_URL_TOKENS,
    {MF_POPUP, 0, "Wildcard Tokens"},
    {MF_STRING, ID_TOKEN_ANY_CHARACTERS, "Any characters"},
    {MF_STRING, ID_TOKEN_ANY_ALPHA_CHARACTERS, "Any Alphabetical characters"},
    {MF_STRING, ID_TOKEN_ANY_UPPER_CHARACTERS, "Any Uppercase Alphabetical characters"},
    {MF_STRING, ID_TOKEN_ANY_LOWER_CHARACTERS, "Any Lowercase Alphabetical characters"},
    {MF_STRING, ID_TOKEN_ANY_DIGIT_CHARACTERS, "Any Numerical characters"},
    {MF_STRING, ID_TOKEN_ANY_ALNUM_CHARACTERS, "Any Alphanumerical characters"},
    {MF_STRING, ID_TOKEN_ANY_URL_CHARACTERS, "Any URL characters"},
    {MF_STRING | MF_END, ID_TOKEN_ANY_CHARACTERS_EXCEPT, "Any characters except"},
    {MF_POPUP, 0, "Single Character Tokens"},
    {MF_STRING, ID_TOKEN_ANY_CHARACTER, "Any character"},
    {MF_STRING, ID_TOKEN_ANY_ALPHA_CHARACTER, "Any Alphabetical character"},
    {MF_STRING, ID_TOKEN_ANY_UPPER_CHARACTER, "Any Uppercase Alphabetical character"},
    {MF_STRING, ID_TOKEN_ANY_LOWER_CHARACTER, "Any Lowercase Alphabetical character"},
    {MF_STRING, ID_TOKEN_ANY_DIGIT_CHARACTER, "Any Numeric character"},
    {MF_STRING, ID_TOKEN_ANY_ALNUM_CHARACTER, "Any Alphanumerical character"},
    {MF_STRING, ID_TOKEN_ANY_URL_CHARACTER, "Any URL character"},
    {MF_STRING, ID_TOKEN_ANY_CHARACTER_EXCEPT, "Any character except"},
    {MF_STRING | MF_END, ID_TOKEN_ANY_UNICODE, "Any Unicode character"},
    {MF_POPUP, 0, "Attribute Tokens"},
    {MF_STRING, ID_TOKEN_ATTRIBUTES_EQUAL, "Equals attributes <AT=>"},
    {MF_STRING | MF_END, ID_TOKEN_ATTRIBUTES_CONTAIN, "Contains attributes <AT+>"},
    {MF_POPUP, 0, "Color Tokens"},
    {MF_POPUP, 0, "Foreground Color"},
    QRT_COLOURS(ID_TOKEN_FOREGROUND_FIRST),
    {MF_POPUP, 0, "Background Color"},
    QRT_COLOURS(ID_TOKEN_BACKGROUND_FIRST),
    {MF_END, 0, nullptr},
    {MF_STRING, ID_TOKEN_NO_HIGHLIGHT, "Do Not Hightlight Token"},
    {MF_STRING | MF_END, ID_TOKEN_PARAMETER, "Parameter Token"},
    // 2 ACTION_APPLICATION
    {MF_POPUP, 0, "ACTION_APPLICATION"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    QRT_URL_TOKENS,
    {MF_STRING, ID_TOKEN_PARAMETER, "Parameter Token"},
    {MF_STRING | MF_END, ID_TOKEN_BROWSE_APPLICATION, "Browse File..."},
    // 3 ACTION_NONE
    {MF_POPUP, 0, "ACTION_NONE"},
    QRT_EDITING_ENTRIES,
    {MF_END, 0, nullptr},
    // 4 ACTION_SEQUENCE
    {MF_POPUP, 0, "ACTION_SEQUENCE"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "Control Characters"},
    {MF_STRING, ID_TOKEN_BACKSPACE, "&Backspace"},
    {MF_STRING, ID_TOKEN_ESCAPE, "&Escape"},
    {MF_STRING, ID_TOKEN_NEWLINE, "&Newline"},
    {MF_STRING, ID_TOKEN_RETURN, "&Return"},
    {MF_STRING | MF_END, ID_TOKEN_TAB, "&Tab"},
    {MF_STRING, ID_TOKEN_PARAMETER, "Parameter Token"},
    {MF_STRING, ID_TOKEN_KEYBOARD_KEY, "Keyboard Key..."},
    {MF_POPUP, 0, "Mouse Location"},
    {MF_STRING, ID_TOKEN_MOUSE_COLUMN, "Column"},
    {MF_STRING, ID_TOKEN_MOUSE_ROW, "Row"},
    {MF_STRING | MF_END, ID_TOKEN_MOUSE_BASE_COLUMN, "Base Column"},
    {MF_END, 0, nullptr},
    // 5 COMMENT
    {MF_POPUP, 0, "COMMENT"},
    QRT_EDITING_ENTRIES,
    {MF_END, 0, nullptr},
    // 6 COLUMNS
    {MF_POPUP, 0, "COLUMNS"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_TOKEN_ANY_NUMBER, "Any Column Number"},
    // 7 NON_ACTION_APPLICATION
    {MF_POPUP, 0, "NON_ACTION_APPLICATION"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    QRT_URL_TOKENS,
    {MF_STRING | MF_END, ID_TOKEN_BROWSE_APPLICATION, "Browse File..."},
    // 8 NON_ACTION_SEQUENCE
    {MF_POPUP, 0, "NON_ACTION_SEQUENCE"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "Control Characters"},
    {MF_STRING, ID_TOKEN_BACKSPACE, "&Backspace"},
    {MF_STRING, ID_TOKEN_ESCAPE, "&Escape"},
    {MF_STRING, ID_TOKEN_NEWLINE, "&Newline"},
    {MF_STRING, ID_TOKEN_RETURN, "&Return"},
    {MF_STRING | MF_END, ID_TOKEN_TAB, "&Tab"},
    {MF_STRING, ID_TOKEN_KEYBOARD_KEY, "Keyboard Key..."},
    {MF_POPUP, 0, "Mouse Location"},
    {MF_STRING, ID_TOKEN_MOUSE_COLUMN, "Column"},
    {MF_STRING, ID_TOKEN_MOUSE_ROW, "Row"},
    {MF_STRING | MF_END, ID_TOKEN_MOUSE_BASE_COLUMN, "Base Column"},
    {MF_END, 0, nullptr},
    // 9 ACTION_PLAYSCRIPT
    {MF_POPUP, 0, "ACTION_PLAYSCRIPT"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_TOKEN_PARAMETER, "Parameter Token"},
    {MF_STRING | MF_END, ID_TOKEN_BROWSE_SCRIPT, "Browse File..."},
    // 10 NON_ACTION_PLAYSCRIPT
    {MF_POPUP, 0, "NON_ACTION_PLAYSCRIPT"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_TOKEN_BROWSE_SCRIPT, "Browse File..."},
    // 11 ACTION_POPUPMENU
    {MF_POPUP, 0, "ACTION_POPUPMENU"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_TOKEN_PARAMETER, "Parameter Token"},
    {MF_STRING | MF_END, ID_TOKEN_BROWSE_POPUP, "Browse File..."},
    // 12 NON_ACTION_POPUPMENU
    {MF_POPUP, 0, "NON_ACTION_POPUPMENU"},
    QRT_EDITING_ENTRIES,
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_TOKEN_BROWSE_POPUP, "Browse File..."},
};
// Entered in kEntries as IDR_TOKEN_MENUS.
const MenuTemplate kTokenMenusTemplate = MakeMenuTemplate(kTokenMenus);

// Seven ids, one of which is ID_SEPARATOR. A separator takes no picture, so kMainBitmap holds six
// pictures for the six real buttons.
const UINT kMainButtons[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR,
                             ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE};
// The count comes from the array's size, 7 here, so adding an id changes it automatically; the new
// button still needs its own picture in kMainBitmap.
const ToolBarTemplate kMainBar{16, 15, kMainButtons, sizeof kMainButtons / sizeof kMainButtons[0]};
// The in-place main toolbar: the editing buttons alone.
const UINT kInPlaceButtons[] = {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE};
// The in-place main toolbar keeps only Cut, Copy and Paste: three buttons with no separator,
// matching the three pictures of kInPlaceBitmap.
const ToolBarTemplate kInPlaceBar{16, 15, kInPlaceButtons,
                                  sizeof kInPlaceButtons / sizeof kInPlaceButtons[0]};
// Twelve entries, two of them separators, which leaves ten buttons. kRuleBitmap gives those ten
// buttons their pictures in the same order, from AddPlus for ID_RULE_ADD to DeletePage for
// ID_PAGE_DELETE.
const UINT kRuleButtons[] = {ID_RULE_ADD,
                             ID_RULE_ADD_BUTTON,
                             ID_RULE_ADD_EDIT_FIELD,
                             ID_RULE_ADD_APPLICATION,
                             ID_RULE_ADD_VISUAL_EFFECT,
                             ID_SEPARATOR,
                             ID_RULE_DELETE,
                             ID_RULE_MOVE_UP,
                             ID_RULE_MOVE_DOWN,
                             ID_SEPARATOR,
                             ID_PAGE_ADD,
                             ID_PAGE_DELETE};
// Entered as IDR_RULETOOLBAR, the same id under which kRuleBitmap is entered. A toolbar resource
// and its bitmap are paired by that shared id.
const ToolBarTemplate kRuleBar{16, 15, kRuleButtons, sizeof kRuleButtons / sizeof kRuleButtons[0]};
// The toolbars' bitmaps: one picture per button, in button order.
using enum ToolbarPicture;
// Six pictures for the six non-separator buttons of kMainButtons: New, Open and Save, then Cut,
// Copy and Paste. Pictures are matched to buttons by position, so a picture out of step shows on
// the wrong button.
const std::vector<unsigned char> kMainBitmap =
    MakeToolbarBitmap({NewPage, OpenFolder, Floppy, Scissors, CopyPages, Clipboard});
// Scissors, CopyPages and Clipboard again, in the order of kInPlaceButtons.
const std::vector<unsigned char> kInPlaceBitmap = MakeToolbarBitmap({Scissors, CopyPages, Clipboard});
// Ten pictures matched in order to the ten non-separator buttons of kRuleButtons. For example,
// Highlight, the fifth picture, goes with ID_RULE_ADD_VISUAL_EFFECT, the fifth button.
const std::vector<unsigned char> kRuleBitmap =
    MakeToolbarBitmap({AddPlus, ButtonRule, EditField, Application, Highlight, DeleteCross, ArrowUp,
                       ArrowDown, AddPage, DeletePage});

// The editor's keys in its own window, entered as IDR_MAINFRAME. Several commands have two keys,
// such as Copy on Ctrl+C and Ctrl+Insert, and Paste on Ctrl+V and Shift+Insert. Plain Insert and
// Delete add and delete rules. VK_F1 + 5 is F6, which moves to the next pane; Shift+F6 moves to
// the previous one.
const ACCEL kMainKeys[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
    {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
    {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
    {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
    {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
    {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
    {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {FVIRTKEY, VK_INSERT, ID_RULE_ADD},
    {FVIRTKEY, VK_DELETE, ID_RULE_DELETE},
    {FVIRTKEY | FALT, VK_RETURN, ID_FILE_PROPERTIES},
    {FVIRTKEY, VK_ESCAPE, ID_CANCEL_EDIT_CNTR},
    {FVIRTKEY, VK_F1 + 5, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F1 + 5, ID_PREV_PANE},
};
// Editing an object a container holds: the editing keys, the rule keys its Rule menu shows, the panes and
// the properties, no New or Open; Ctrl+S updates what the container holds (in place no key of the
// container's reaches its Save); in its own window also Print, and Escape ends the turn in place.
#define QRT_SERVER_EDITING_KEYS                                                                              \
    {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO}, {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},                      \
        {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT}, {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},                \
        {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY}, {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},            \
        {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE}, {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},            \
        {FVIRTKEY, VK_INSERT, ID_RULE_ADD}, {FVIRTKEY, VK_DELETE, ID_RULE_DELETE},                           \
        {FVIRTKEY | FALT, VK_RETURN, ID_FILE_PROPERTIES}, {FVIRTKEY, VK_F1 + 5, ID_NEXT_PANE}, {             \
        FVIRTKEY | FSHIFT, VK_F1 + 5, ID_PREV_PANE                                                           \
    }
// Entered as IDR_SRVR_INPLACE. Escape here sends ID_CANCEL_EDIT_SRVR, while the embedded table
// below sends ID_CANCEL_EDIT_CNTR. Any key added to QRT_SERVER_EDITING_KEYS reaches both tables.
const ACCEL kInPlaceKeys[] = {QRT_SERVER_EDITING_KEYS,
                              {FVIRTKEY | FCONTROL, 'S', ID_FILE_UPDATE},
                              {FVIRTKEY, VK_ESCAPE, ID_CANCEL_EDIT_SRVR}};
// Entered as IDR_SRVR_EMBEDDED, the id of kEmbeddedMenu, so Ctrl+S matches the key shown beside
// that menu's Update item.
const ACCEL kEmbeddedKeys[] = {QRT_SERVER_EDITING_KEYS,
                               {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
                               {FVIRTKEY | FCONTROL, 'S', ID_FILE_UPDATE},
                               {FVIRTKEY, VK_ESCAPE, ID_CANCEL_EDIT_CNTR}};
// While an object it holds is active in place: the file keys, the panes, properties, Escape (which ends the
// object's turn) and the clipboard's Insert keys; no Delete, Insert or Ctrl+X, which would change the rules
// while the user works on the object.
const ACCEL kContainerInPlaceKeys[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},         {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},       {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY, VK_ESCAPE, ID_CANCEL_EDIT_CNTR},      {FVIRTKEY, VK_F1 + 5, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F1 + 5, ID_PREV_PANE},    {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},   {FVIRTKEY | FALT, VK_RETURN, ID_FILE_PROPERTIES},
};
// While a cell is edited only this: the editing keys reach the cell editor.
const ACCEL kCellEditingKeys[] = {{FVIRTKEY, 0xFE, 1}};

// Four equal push buttons, each 58 by 14, in one row at y = 62, spaced 64 units apart (x = 7, 71,
// 135 and 199). The last button ends at 257, and a margin of 7 gives the dialog's width of 264.
// The text above spans 250 units across and runs from 7 to 55 down.
const DialogItem kQuestionItems[] = {
    {DialogControl::Static, IDC_QUESTION_TEXT, nullptr, 0, 7, 7, 250, 48},
    {DialogControl::PushButton, IDC_QUESTION_BUTTON1, nullptr, 0, 7, 62, 58, 14},
    {DialogControl::PushButton, IDC_QUESTION_BUTTON2, nullptr, 0, 71, 62, 58, 14},
    {DialogControl::PushButton, IDC_QUESTION_BUTTON3, nullptr, 0, 135, 62, 58, 14},
    {DialogControl::PushButton, IDC_QUESTION_BUTTON4, nullptr, 0, 199, 62, 58, 14},
};
// The height is 83: the buttons end at 62 + 14 = 76, plus the same margin of 7. The items' texts
// are null here, so neither the question nor the button captions are part of this template.
const DialogTemplate kQuestionDialog = MakeDialogTemplate("Question", 0, 264, 83, kQuestionItems);

// Unlike the question dialog, these items give no coordinates, and the template below passes zero
// for the width and height.
const DialogItem kUpgradeItems[] = {
    {DialogControl::RadioButton, IDC_UPGRADE_CONVERT, "&Convert detected rules from the Registry"},
    {DialogControl::RadioButton, IDC_UPGRADE_NEW, "Create a &new set of System Wide rules"},
    {DialogControl::Static, IDC_UPGRADE_NOTE, "(Recommended)"},
    {DialogControl::RadioButton, IDC_UPGRADE_LATER, "&Leave upgrade until later"},
    {DialogControl::CheckBox, IDC_UPGRADE_BACKUP, "Create &backup from the Registry"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
// Entered as IDD_UPGRADE_RULES. The "(Recommended)" static sits between the second and third radio
// buttons.
const DialogTemplate kUpgradeDialog =
    MakeDialogTemplate("Quorbis 2007 Upgrade Conversion", 0, 0, 0, kUpgradeItems);

// The General page of the file properties, entered as IDD_FILE_GENERAL. It holds read-only type
// and path fields, the Embed button and the two switches. The three merge radio buttons sit
// between the group box and its GroupEnd entry.
const DialogItem kGeneralItems[] = {
    {DialogControl::Static, IDC_TYPE_LABEL, "Type:"},
    {DialogControl::Edit, IDC_FILE_TYPE, nullptr, ES_READONLY | ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_PATH_LABEL, "Path:"},
    {DialogControl::Edit, IDC_FILE_PATH, nullptr, ES_READONLY | ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_EMBED, "E&mbed", 0, 0, 0, 0, 0, true},
    {DialogControl::CheckBox, IDC_ENABLE_RULES, "&Enable Active Rules"},
    {DialogControl::CheckBox, IDC_INCLUDE_SYSTEM, "Include &System Wide Rules"},
    {DialogControl::GroupBox, IDC_MERGE_LABEL, "Merge System Rules from:"},
    {DialogControl::RadioButton, IDC_MERGE_TOP, "&Top"},
    {DialogControl::RadioButton, IDC_MERGE_BOTTOM, "&Bottom"},
    {DialogControl::RadioButton, IDC_MERGE_LAST_SYSTEM, "&Last System Rule"},
    {DialogControl::GroupEnd, 0},
};
// WS_CHILD, as for the ToolTips and Advanced pages, because each page is shown inside another
// window rather than as a dialog of its own.
const DialogTemplate kGeneralPage = MakeDialogTemplate("General", WS_CHILD, 0, 0, kGeneralItems);

// Both labels use -1 and so have no id of their own. The list box sorts its items and uses tab
// stops. The combo box is a drop-down list that also sorts, so in neither control does item order
// follow insertion order.
const DialogItem kToolTipItems[] = {
    {DialogControl::Static, -1, "Identify where the each rule type obtains its ToolTip information from."},
    {DialogControl::Static, -1, "&Action Type:"},
    {DialogControl::ListBox, IDC_TOOLTIP_TYPES, nullptr, LBS_SORT | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER},
    {DialogControl::Static, -1, "&Obtained from:"},
    {DialogControl::ComboBox, IDC_TOOLTIP_SOURCE, nullptr, CBS_DROPDOWNLIST | CBS_SORT},
};
// Entered as IDD_FILE_TOOLTIPS, a child page like the General page.
const DialogTemplate kToolTipPage = MakeDialogTemplate("ToolTips", WS_CHILD, 0, 0, kToolTipItems);

// A single tree view, entered as IDD_FILE_ADVANCED. TVS_DISABLEDRAGDROP stops its items from being
// dragged, and TVS_SHOWSELALWAYS keeps the selection visible when the tree loses focus.
const DialogItem kAdvancedItems[] = {
    {DialogControl::TreeView, IDC_ADVANCED_TREE, nullptr,
     TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS | WS_BORDER |
         WS_TABSTOP},
};
// The page has no coordinates of its own, like the other property pages.
const DialogTemplate kAdvancedPage = MakeDialogTemplate("Advanced", WS_CHILD, 0, 0, kAdvancedItems);

// The sound-action icons, 16 x 16: a speaker that is silent, one that plays a wave, a speech bubble.
// '.' is transparent; the other letters name colours.
using IconRows = const char* const[16];
// Sixteen rows of sixteen characters each. EncodeIcon reads rows[y][x] for x up to 15, so every
// string must hold at least sixteen characters. The picture is a black and white speaker with a
// red cross.
const IconRows kSoundNoneRows = {
    "................", ".....k..........", "....kk..........", "...kwk..........",
    "kkkwwk...r....r.", "kwwwwk....r..r..", "kwwwwk.....rr...", "kwwwwk.....rr...",
    "kwwwwk....r..r..", "kkkwwk...r....r.", "...kwk..........", "....kk..........",
    ".....k..........", "................", "................", "................",
};
// The same speaker as kSoundNoneRows, but with 'b' arcs in place of the red cross; EncodeIcon
// draws 'b' in its blue.
const IconRows kSoundWaveRows = {
    "................", ".....k.....b....", "....kk..b...b...", "...kwk...b...b..",
    "kkkwwk.b..b..b..", "kwwwwk..b..b..b.", "kwwwwk..b..b..b.", "kwwwwk..b..b..b.",
    "kwwwwk..b..b..b.", "kkkwwk.b..b..b..", "...kwk...b...b..", "....kk..b...b...",
    ".....k.....b....", "................", "................", "................",
};
// A speech bubble drawn only in 'k' and 'w', with its tail in rows 11 to 13.
const IconRows kSoundSpeechRows = {
    "................", "..kkkkkkkkkkkk..", ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.",
    ".kwkkkkkkkkkwwk.", ".kwwwwwwwwwwwwk.", ".kwkkkkkkkwwwwk.", ".kwwwwwwwwwwwwk.",
    ".kwkkkkkkkkwwwk.", ".kwwwwwwwwwwwwk.", "..kkkkwwkkkkkk..", "......kwk.......",
    "......kk........", "......k.........", "................", "................",
};

// The bytes of an icon file holding the picture as one 32-bit image with its mask.
std::vector<BYTE> EncodeIcon(const IconRows& rows) {
    // The width and height of every picture. The byte counts below hold only for 16 by 16.
    constexpr int kSide = 16;
    std::vector<BYTE> file;
    // Values are written little-endian: put16 writes the low byte and then the high byte, and
    // put32 writes the low word and then the high word, as the icon format requires.
    auto put16 = [&](WORD value) { file.insert(file.end(), {LOBYTE(value), HIBYTE(value)}); };
    auto put32 = [&](DWORD value) {
        put16(LOWORD(value));
        put16(HIWORD(value));
    };
    constexpr DWORD kMaskRow = 4; // 16 bits padded to a 32-bit boundary
    // The 6-byte icon file header starts with a reserved word of zero.
    put16(0);
    put16(1); // an icon
    put16(1); // one image
    // The 16-byte directory entry begins here: width 16, height 16, a colour count of zero and a
    // reserved zero byte.
    file.insert(file.end(), {kSide, kSide, 0, 0});
    // The entry goes on with one colour plane and 32 bits per pixel.
    put16(1);
    put16(32);
    // The size of the image: a 40-byte header, 16 × 16 × 4 = 1024 bytes of colour and 16 × 4 = 64
    // bytes of mask, 1128 bytes in all.
    put32(40 + kSide * kSide * 4 + kSide * kMaskRow);
    // The image's offset: the 6-byte header plus the single 16-byte directory entry, 22 bytes.
    put32(6 + 16);
    // The image starts with a 40-byte BITMAPINFOHEADER: its size, then width, height, planes and
    // bit count.
    put32(40);
    put32(kSide);
    put32(2 * kSide); // the colour rows and the mask rows
    put16(1);
    put16(32);
    // The header's six remaining 32-bit fields (compression, image size, the two resolutions and
    // the two colour counts) stay zero, 6 × 4 = 24 bytes, which marks the image as uncompressed.
    file.resize(file.size() + 24, 0);
    // Any letter not listed comes out black, like 'k', so a new colour letter needs its own case.
    auto colour = [](char c) -> std::array<BYTE, 3> { // blue, green, red
        switch (c) {
        case 'k':
            return {0, 0, 0};
        case 'w':
            return {255, 255, 255};
        case 'r':
            return {0, 0, 208};
        case 'b':
            return {208, 96, 0};
        default:
            return {0, 0, 0};
        }
    };
    // The rows go bottom-up, so the first row written is rows[15]. Each pixel takes four bytes:
    // blue, green, red, then an alpha of 0 for '.' and 255 for every other letter.
    for (int y = kSide - 1; y >= 0; --y) // rows bottom-up
        for (int x = 0; x < kSide; ++x) {
            const std::array<BYTE, 3> bgr = colour(rows[y][x]);
            file.insert(file.end(), {bgr[0], bgr[1], bgr[2], static_cast<BYTE>(rows[y][x] == '.' ? 0 : 255)});
        }
    // The mask follows the colour rows, also bottom-up, with one 4-byte row each.
    for (int y = kSide - 1; y >= 0; --y) {
        WORD bits = 0; // 1 = transparent, the leftmost pixel in the highest bit of the first byte
        // Only '.' sets a bit, so a fully drawn row gives 0 and a blank row gives 0xFFFF.
        for (int x = 0; x < kSide; ++x)
            if (rows[y][x] == '.')
                bits = static_cast<WORD>(bits | (0x8000u >> x));
        // The high byte comes first, so x = 0 lands in the top bit of the first byte. For example,
        // the row ".....k.........." has every bit set except 0x8000 >> 5 = 0x0400, giving 0xFBFF,
        // which is written as FB FF 00 00.
        file.insert(file.end(), {HIBYTE(bits), LOBYTE(bits), 0, 0});
    }
    return file;
}

// The icon bytes are built during static start-up. Within this file, namespace-scope objects are
// initialized in the order they are defined, so kEntries, which takes data() and size() from these
// vectors and from the toolbar bitmaps, must stay below all of them.
const std::vector<BYTE> kSoundNoneIcon = EncodeIcon(kSoundNoneRows);
const std::vector<BYTE> kSoundWaveIcon = EncodeIcon(kSoundWaveRows);
const std::vector<BYTE> kSoundSpeechIcon = EncodeIcon(kSoundSpeechRows);

// The page details form's controls: the override switch; the pop-up menu and toolbar rows, each
// with a style list, a file field and Browse; the sound action's three icon statics, its kind, its
// read-only text and Configure; and the message box switch with its own Configure. The ids match
// the members and handlers of CformPageDetails.
const DialogItem kPageDetailsItems[] = {
    {DialogControl::GroupBox, -1, "Properties"},
    {DialogControl::CheckBox, IDC_OVERRIDE, "&Overwrite previous face-lifting"},
    {DialogControl::GroupBox, -1, "On Switched Actions"},
    {DialogControl::Static, -1, "Select &Pop-up Menu:"},
    {DialogControl::ComboBox, IDC_POPUP_STYLE, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::Edit, IDC_POPUP_FILE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_POPUP_BROWSE, "Browse..."},
    {DialogControl::Static, -1, "Select Customizable &Toolbar:", 0, 0, 0, 0, 0, false, nullptr,
     DialogPlace::Row},
    {DialogControl::ComboBox, IDC_TOOLBAR_STYLE, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::Edit, IDC_TOOLBAR_FILE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_TOOLBAR_BROWSE, "Browse..."},
    {DialogControl::Static, -1, "&Sound Action:", 0, 0, 0, 0, 0, false, nullptr, DialogPlace::Row},
    {DialogControl::Static, IDC_SOUND_NONE_ICON, nullptr, SS_ICON},
    {DialogControl::Static, IDC_SOUND_WAVE_ICON, nullptr, SS_ICON, 0, 0, 0, 0, true},
    {DialogControl::Static, IDC_SOUND_SPEECH_ICON, nullptr, SS_ICON, 0, 0, 0, 0, true},
    {DialogControl::Static, IDC_SOUND_KIND, nullptr, SS_LEFTNOWORDWRAP},
    {DialogControl::Edit, IDC_SOUND_TEXT, nullptr, ES_READONLY | ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_SOUND_CONFIGURE, "Configure..."},
    {DialogControl::CheckBox, IDC_MESSAGE_BOX, "Display &Message Box:"},
    {DialogControl::PushButton, IDC_MESSAGE_CONFIGURE, "Configure..."},
    {DialogControl::GroupEnd, 0},
};
// The form has no title and the WS_CHILD style, because a CFormView shows its template as a child
// window. It is entered as IDD_PAGE_DETAILS.
const DialogTemplate kPageDetailsForm = MakeDialogTemplate(nullptr, WS_CHILD, 0, 0, kPageDetailsItems);

// Each entry pairs a resource type and id with a pointer to the bytes and their size. Templates
// are given by address and sizeof, and vectors by data() and size(). A toolbar and its bitmap
// share an id (IDR_MAINFRAME, IDR_RULETOOLBAR, IDR_SRVR_INPLACE) because the toolbar loader looks
// both up under the same id.
const ResourceEntry kEntries[] = {
    {MAKEINTRESOURCE(16), MAKEINTRESOURCE(1), kSuiteVersionInfo, sizeof kSuiteVersionInfo},
    {RT_MENU, MAKEINTRESOURCE(IDR_MAINFRAME), &kMainMenuTemplate, sizeof kMainMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_SRVR_INPLACE), &kInPlaceMenuTemplate, sizeof kInPlaceMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_SRVR_EMBEDDED), &kEmbeddedMenuTemplate, sizeof kEmbeddedMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_TOKEN_MENUS), &kTokenMenusTemplate, sizeof kTokenMenusTemplate},
    {RT_TOOLBAR, MAKEINTRESOURCE(IDR_MAINFRAME), &kMainBar, sizeof kMainBar},
    {RT_TOOLBAR, MAKEINTRESOURCE(IDR_RULETOOLBAR), &kRuleBar, sizeof kRuleBar},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_MAINFRAME), kMainBitmap.data(), kMainBitmap.size()},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_RULETOOLBAR), kRuleBitmap.data(), kRuleBitmap.size()},
    {RT_TOOLBAR, MAKEINTRESOURCE(IDR_SRVR_INPLACE), &kInPlaceBar, sizeof kInPlaceBar},
    {RT_BITMAP, MAKEINTRESOURCE(IDR_SRVR_INPLACE), kInPlaceBitmap.data(), kInPlaceBitmap.size()},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_MAINFRAME), kMainKeys, sizeof kMainKeys},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_CELL_EDITING), kCellEditingKeys, sizeof kCellEditingKeys},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_SRVR_INPLACE), kInPlaceKeys, sizeof kInPlaceKeys},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_SRVR_EMBEDDED), kEmbeddedKeys, sizeof kEmbeddedKeys},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_CNTR_INPLACE), kContainerInPlaceKeys, sizeof kContainerInPlaceKeys},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_UPGRADE_RULES), &kUpgradeDialog, sizeof kUpgradeDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_FILE_GENERAL), &kGeneralPage, sizeof kGeneralPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_FILE_TOOLTIPS), &kToolTipPage, sizeof kToolTipPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_QUESTION), &kQuestionDialog, sizeof kQuestionDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PAGE_DETAILS), &kPageDetailsForm, sizeof kPageDetailsForm},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_FILE_ADVANCED), &kAdvancedPage, sizeof kAdvancedPage},
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_SOUND_NONE), kSoundNoneIcon.data(), kSoundNoneIcon.size()},
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_SOUND_WAVE), kSoundWaveIcon.data(), kSoundWaveIcon.size()},
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_SOUND_SPEECH), kSoundSpeechIcon.data(), kSoundSpeechIcon.size()},
};

// The string and entry counts come from the arrays' sizes, so anything added to kStrings or
// kEntries is counted without further change.
const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

// kResources is handed on here and nowhere else in this file.
QRT_MODULE_RESOURCES(kResources)

CString RulesEditorString(UINT id) {
    // Returns the text for id through LoadResourceString. A command string in kStrings holds a
    // status prompt and, after "\n", a tooltip, so callers that show only one of them must split
    // it.
    return LoadResourceString(nullptr, id);
}
