// The option sheets' templates and strings.
#include "terminal/options/OptionsResources.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/WindowApi.h"
#include "terminal/options/OptionsIcons.h"

namespace qrt::term::options {
namespace {

using OptionsString = ResourceString;

// Sorted by number.
const OptionsString kStrings[] = {
    {IDS_PRINTER_NOT_AVAILABLE, "Specified printer is not available"},
    {IDS_UNSUPPORTED_FONT,
     "Warning: An unsupported font has been selected, some characters may not be displayed correctly."},
    {IDS_SESSION_PROPERTIES, "Session Properties"},
    {IDS_APPLICATION_PROPERTIES, "Application Properties"},
    {IDS_TERMINAL_PROPERTIES, "Terminal Properties"},
    {IDS_TERMINAL_SETTINGS, "Terminal Settings"},
    {IDS_TERMINATE_SESSION, "Are you sure you want to terminate the existing session?"},
    {IDS_CONNECTION_PROPERTIES, "Connection Properties"},
    {IDS_LOG_FILTER, "Log Files|*.log|All Files|*.*||"},
    {IDS_INVALID_FILE_NAME, "Invalid file name"},
    {IDS_CAPTURE_FOLDER_NOT_WRITABLE, "The folder\n%1\ncannot be written: %2."},
    {IDS_NO_PRINTERS, "No Printers are installed."},
    {IDS_SCRIPT_FILTER, "Script Files (*.zzs)|*.zzs|All Files (*.*)|*.*||"},
    {IDS_SCRIPT_EXTENSION, "zzs"},
    {IDS_LOG_EXTENSION, "log"},
    {IDS_ENTER_SCRIPT, "Please enter the name of a script file"},
    {IDS_XCLIENT_REQUIRED, "An X Client must be specified to run in this session."},
    {IDS_COLOUR_INTENSITY, "Color Intensity"},
    {IDS_UPDATE_GLOBAL_COLOURS, "Update global Color Intensity settings?"},
    {IDS_LINE_STANDARD, "Standard"},
    {IDS_LINE_CURVED, "Curved"},
    {IDS_LINE_ETCHED, "Etched"},
    {IDS_LINE_INVISIBLE, "Invisible"},
    {IDS_TRUETYPE_NOTE,
     "This is a True Type font.  This same font will be used on both your screen and your printer."},
    {IDS_BITMAP_NOTE, "This is a Bitmap font.  It is not as flexible as a True Type font and will not be "
                      "used on your printer."},
    {IDS_MOUSE_DISABLED, "Disabled"},
    {IDS_MOUSE_DEFAULT, "Default, %1"},
    {IDS_MOUSE_SEQUENCE, "Sequence \"%1\""},
    {IDS_MOUSE_SEQUENCES, "Sequences, Left:\"%s\" Right:\"%s\" Up:\"%s\" Down:\"%s\""},
    {IDS_MOUSE_LEFT, "Left:\t\"%1\""},
    {IDS_MOUSE_RIGHT, "Right:\t\"%1\""},
    {IDS_MOUSE_UP, "Up:\t\"%1\""},
    {IDS_MOUSE_DOWN, "Down:\t\"%1\""},
    {IDS_MOUSE_CLICK, "Click:\t\"%1\""},
    {IDS_MOUSE_PROGRAMMED, "Programmed Sequence \"%1\""},
    {IDS_MOUSE_PROGRAMMED_DRAG, "Programmed Sequences, Left:\"%s\" Right:\"%s\" Up:\"%s\" Down:\"%s\""},
    {IDS_IGNORE_AUTOWRAP, "Ignore auto wrap mode escape sequence"},
    {IDS_COMPATIBILITY, "Compatibility"},
    {IDS_RESET_COLOURS, "Reset colors when all attributes are reset"},
    {IDS_IGNORE_8BIT_CSI, "Ignore 8 Bit CSI control character"},
    {IDS_RESET_NATIONAL, "Reset sets Default Character Set as National Mode"},
    {IDS_RANGE_MESSAGE, "Please enter an integer between %d and %d."},
};

// Builds a property-sheet page from an item array whose length N the template deduces, so each
// page below is one call. Every page gets WS_CHILD, which a property sheet needs for the windows
// it hosts as pages; the standalone dialogs further down call MakeDialogTemplate directly with
// style 0.
template <std::size_t N> DialogTemplate Page(const char* caption, const DialogItem (&items)[N]) {
    // Width and height are passed as 0 and 0. Only the colour intensity page gives a size of its
    // own (230 by 104), along with fixed coordinates for each of its items.
    return MakeDialogTemplate(caption, WS_CHILD, 0, 0, items);
}

// The terminal type list has CBS_SORT, so entries appear in alphabetical order whatever order they
// are added in. With a sorted combo box, an added string's index is its sorted position, not its
// insertion count.
const DialogItem kTerminalItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Terminal Type:"},
    {DialogControl::ComboBox, IDC_TERMINAL_TYPE, nullptr, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
    {DialogControl::PushButton, IDC_TERMINAL_CONFIGURE, "&Configure..."},
    {DialogControl::Static, IDC_STATIC, "TERM &Environment Variable:"},
    {DialogControl::Edit, IDC_TERM_VARIABLE, nullptr, ES_AUTOHSCROLL},
};
// Each template is made from the item array defined just above it, so the array must come first in
// this file.
const DialogTemplate kTerminalPage = Page("Terminal", kTerminalItems);

// Each Spin follows its Edit directly. UDS_AUTOBUDDY takes the previous control in tab order as
// the buddy, and UDS_SETBUDDYINT writes the position into it as text. Putting anything between a
// spin and its edit would pair the spin with the wrong control. ES_NUMBER lets the edits take only
// digits, so a minus sign cannot be typed.
const DialogItem kDisplayItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Screen"},
    {DialogControl::Static, IDC_STATIC, "&Normal Columns:"},
    {DialogControl::Edit, IDC_NORMAL_COLUMNS, nullptr, ES_NUMBER},
    {DialogControl::Spin, IDC_NORMAL_COLUMNS_SPIN, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS},
    {DialogControl::Static, IDC_STATIC, "&Wide Columns:"},
    {DialogControl::Edit, IDC_WIDE_COLUMNS, nullptr, ES_NUMBER},
    {DialogControl::Spin, IDC_WIDE_COLUMNS_SPIN, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS},
    {DialogControl::CheckBox, IDC_START_WIDE, "Start in Wide &Mode"},
    {DialogControl::Static, IDC_STATIC, "&Lines:"},
    {DialogControl::Edit, IDC_LINES, nullptr, ES_NUMBER},
    {DialogControl::Spin, IDC_LINES_SPIN, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS},
    {DialogControl::Static, IDC_STATIC, "&Scrollback Lines:"},
    {DialogControl::Edit, IDC_SCROLLBACK, nullptr, ES_NUMBER},
    {DialogControl::Spin, IDC_SCROLLBACK_SPIN, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS},
    {DialogControl::GroupBox, IDC_STATIC, "Cursor"},
    {DialogControl::RadioButton, IDC_BLOCK_CURSOR, "&Block Cursor"},
    {DialogControl::RadioButton, IDC_LINE_CURSOR, "Line &Cursor"},
    {DialogControl::Static, IDC_STATIC, "Blin&k Rate"},
    {DialogControl::TrackBar, IDC_BLINK_RATE, nullptr, TBS_AUTOTICKS},
    {DialogControl::PushButton, IDC_BLINK_SAMPLE, "          \n\n", BS_OWNERDRAW, 0, 0, 0, 0, false, nullptr,
     DialogPlace::Row},
};
// IDC_BLINK_SAMPLE is owner-drawn (BS_OWNERDRAW), so the system never paints its blank caption.
// Its look comes from whatever handles its draw requests.
const DialogTemplate kDisplayPage = Page("Display", kDisplayItems);

// The ids of each radio set run consecutively: 1602 to 1604 for input and 1606 to 1608 for output.
// A range call such as CheckRadioButton over one set therefore never touches the other.
const DialogItem kCrLfItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Keyboard Input"},
    {DialogControl::RadioButton, IDC_CRLF_INPUT_NONE, "No Mapping"},
    {DialogControl::RadioButton, IDC_CRLF_INPUT_CR_CRLF, "Carriage Return -> Carriage Return + Linefeed"},
    {DialogControl::RadioButton, IDC_CRLF_INPUT_CR_LF, "Carriage Return -> Linefeed"},
    {DialogControl::GroupBox, IDC_STATIC, "Output"},
    {DialogControl::RadioButton, IDC_CRLF_OUTPUT_NONE, "No Mapping"},
    {DialogControl::RadioButton, IDC_CRLF_OUTPUT_CR_CRLF, "Carriage Return -> Carriage Return + Linefeed"},
    {DialogControl::RadioButton, IDC_CRLF_OUTPUT_LF_CRLF, "Linefeed -> Carriage Return + Linefeed"},
};
// The caption "CR/LF" is the page's tab title.
const DialogTemplate kCrLfPage = Page("CR/LF", kCrLfItems);

// The five buttons after the message edit share one row, started by the Return button's
// DialogPlace::Row. Their ids run 1124 to 1128, right after the edit's 1122.
const DialogItem kAnswerBackItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Message:"},
    {DialogControl::Edit, IDC_ANSWERBACK_TEXT, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_ANSWERBACK_RETURN, "&Return", 0, 0, 0, 0, 0, false, nullptr,
     DialogPlace::Row},
    {DialogControl::PushButton, IDC_ANSWERBACK_TAB, "&Tab"},
    {DialogControl::PushButton, IDC_ANSWERBACK_NEWLINE, "&Newline"},
    {DialogControl::PushButton, IDC_ANSWERBACK_BACKSPACE, "&Backspace"},
    {DialogControl::PushButton, IDC_ANSWERBACK_ESCAPE, "&Escape"},
};
// Answer back and the Application page's help sequence use the same five button captions and
// mnemonics, each under its own ids.
const DialogTemplate kAnswerBackPage = Page("Answer Back", kAnswerBackItems);

// IDC_DEC_NATIONAL_LABEL has an id of its own, unlike the IDC_STATIC labels, which all share one
// id. That lets code reach it to change the "ASCII 7 bit" text it starts with.
const DialogItem kDecItems[] = {
    {DialogControl::RadioButton, IDC_DEC_MULTINATIONAL, "&Multinational Mode:"},
    {DialogControl::ListBox, IDC_DEC_SUPPLEMENTAL, nullptr, WS_VSCROLL | WS_BORDER},
    {DialogControl::CheckBox, IDC_DEC_SHOW_ALL, "&Display non digital character sets"},
    {DialogControl::RadioButton, IDC_DEC_NATIONAL, "&National Mode:"},
    {DialogControl::Static, IDC_DEC_NATIONAL_LABEL, "ASCII 7 bit"},
};
// The list box and the show-all check box sit between the two radio buttons, under the
// multinational choice.
const DialogTemplate kDecPage = Page("DEC Multinational / National Mode", kDecItems);

// The SCO page is one label and one list box.
const DialogItem kScoItems[] = {
    {DialogControl::Static, IDC_STATIC, "Character Set"},
    {DialogControl::ListBox, IDC_SCO_CHARSET, nullptr, WS_VSCROLL | WS_BORDER},
};
// The SCO and Wyse pages use the same caption, so their tabs read alike. They are told apart only
// by their numbers, 2003 and 2126.
const DialogTemplate kScoPage = Page("Default Character Set", kScoItems);

// IDC_WYSE_NATIONAL_LABEL, like the DEC label, has its own id, so its "Native mode" text can be
// replaced.
const DialogItem kWyseItems[] = {
    {DialogControl::CheckBox, IDC_WYSE_NATIONAL, "&Use National Replacement characters"},
    {DialogControl::Static, IDC_WYSE_NATIONAL_LABEL, "Native mode"},
};
// The template for the Wyse character-set page.
const DialogTemplate kWysePage = Page("Default Character Set", kWyseItems);

// The printer controls here reuse their ids on the Capture page and in the capture printer dialog.
// Code that reads these controls by id finds them in any of the three templates. The GroupEnd
// entry separates the font choices from the orientation and timeout controls after them.
const DialogItem kPrintingItems[] = {
    {DialogControl::CheckBox, IDC_PRINT_DEFAULT_PRINTER, "Use &Default Windows Printer"},
    {DialogControl::Static, IDC_PRINTER_LABEL, "&Printer:"},
    {DialogControl::ComboBox, IDC_PRINTER, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::CheckBox, IDC_PRINT_UNFORMATTED, "Send Data &Unformatted"},
    {DialogControl::GroupBox, IDC_PRINT_FONT_LABEL, "Font:"},
    {DialogControl::RadioButton, IDC_PRINT_DEFAULT_FONT, "Use D&efault Printer Font"},
    {DialogControl::RadioButton, IDC_PRINT_SELECT_FONT, "&Select Printer Font"},
    {DialogControl::PushButton, IDC_PRINT_CHANGE_FONT, "&Change..."},
    {DialogControl::GroupEnd, IDC_STATIC},
    {DialogControl::Static, IDC_PRINT_ORIENTATION_LABEL, "Paper &Orientation:"},
    {DialogControl::ComboBox, IDC_PRINT_ORIENTATION, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::CheckBox, IDC_PRINT_TIMEOUT_ON, "Enable Print Job &Timeout"},
    {DialogControl::Static, IDC_PRINT_TIMEOUT_LABEL, "Timeout &value"},
    {DialogControl::Edit, IDC_PRINT_TIMEOUT, nullptr, ES_NUMBER},
    {DialogControl::Static, IDC_PRINT_TIMEOUT_UNITS, "seconds"},
};
// This page alone adds orientation and the print job timeout to the shared printer controls.
const DialogTemplate kPrintingPage = Page("Printing", kPrintingItems);

// The Advanced page holds nothing but the tree view.
const DialogItem kAdvancedItems[] = {
    {DialogControl::TreeView, IDC_ADVANCED_TREE, nullptr, WS_BORDER | WS_TABSTOP},
};
// The template for the Advanced page.
const DialogTemplate kAdvancedPage = Page("Advanced", kAdvancedItems);

// Two radio sets: the start-up action, with its script edit and browse button, and the initial
// window state.
const DialogItem kStartupItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Start-up Action"},
    {DialogControl::RadioButton, IDC_STARTUP_NONE, "&None"},
    {DialogControl::RadioButton, IDC_STARTUP_CONNECT, "Auto &Connect"},
    {DialogControl::RadioButton, IDC_STARTUP_REPLAY, "Auto &Replay Script File:"},
    {DialogControl::Edit, IDC_STARTUP_SCRIPT, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_STARTUP_BROWSE, "&Browse..."},
    {DialogControl::GroupBox, IDC_STATIC, "Initial Window"},
    {DialogControl::RadioButton, IDC_WINDOW_LAST_SAVED, "&Last saved co-ordinates"},
    {DialogControl::RadioButton, IDC_WINDOW_NORMAL, "N&ormal"},
    {DialogControl::RadioButton, IDC_WINDOW_MINIMIZED, "&Minimized"},
    {DialogControl::RadioButton, IDC_WINDOW_MAXIMIZED, "Maximi&zed"},
};
// The template for the Startup page.
const DialogTemplate kStartupPage = Page("Startup", kStartupItems);

// The "Quality" and "Speed" statics come before and after the IDC_IMAGE_SUPPORT track bar, naming
// its two ends. The last group covers what the host may ask for: link schemes opened without a
// prompt, and sending this computer's network address.
const DialogItem kGeneralItems[] = {
    {DialogControl::Static, IDC_STATIC, "Size of Read &Buffer:"},
    {DialogControl::Edit, IDC_READ_BUFFER, nullptr, ES_NUMBER},
    {DialogControl::CheckBox, IDC_IMMEDIATE_UPDATE, "I&mmediate Update"},
    {DialogControl::CheckBox, IDC_SUSPEND_INACTIVE, "&Suspend Updating when an Inactive Window"},
    {DialogControl::CheckBox, IDC_MERGE_BORDERS, "U&pdate screen to handle borders that merge vertically"},
    {DialogControl::CheckBox, IDC_REPORT_WHEN_IDLE, "&Report Changes When Idle"},
    {DialogControl::CheckBox, IDC_SUSPEND_DDE, "S&uspend DDE Updates"},
    {DialogControl::Static, IDC_STATIC, "Quality"},
    {DialogControl::TrackBar, IDC_IMAGE_SUPPORT, nullptr, TBS_AUTOTICKS},
    {DialogControl::Static, IDC_STATIC, "Speed"},
    {DialogControl::GroupBox, IDC_STATIC, "Requests from the Host"},
    {DialogControl::Static, IDC_STATIC, "&Web link schemes opened without asking:"},
    {DialogControl::Edit, IDC_HOST_URL_SCHEMES, nullptr, ES_AUTOHSCROLL},
    {DialogControl::CheckBox, IDC_HOST_ADDRESS, "&Tell the host this computer's network address"},
};
// The template for the General page.
const DialogTemplate kGeneralPage = Page("General", kGeneralItems);

// The printer part repeats the Printing page's ids, without orientation or timeout. Its font
// heading is a Static, not a GroupBox, so it has no GroupEnd entry.
const DialogItem kCaptureItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Default Capture"},
    {DialogControl::RadioButton, IDC_CAPTURE_FILE, "&File"},
    {DialogControl::RadioButton, IDC_CAPTURE_PRINTER, "&Printer"},
    {DialogControl::RadioButton, IDC_CAPTURE_PROMPT, "P&rompt"},
    {DialogControl::GroupBox, IDC_CAPTURE_FILE_GROUP, "File"},
    {DialogControl::RadioButton, IDC_CAPTURE_ASK_FILE, "Pr&ompt For File Name"},
    {DialogControl::RadioButton, IDC_CAPTURE_USE_FILE, "Use Selected File Na&me"},
    {DialogControl::Edit, IDC_CAPTURE_FILE_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_CAPTURE_BROWSE, "&Browse..."},
    {DialogControl::GroupBox, IDC_CAPTURE_PRINTER_GROUP, "Printer Settings"},
    {DialogControl::RadioButton, IDC_CAPTURE_ASK_PRINTER, "Promp&t For Printer"},
    {DialogControl::RadioButton, IDC_CAPTURE_USE_PRINTER, "Use &Selected Printer"},
    {DialogControl::CheckBox, IDC_PRINT_DEFAULT_PRINTER, "Use &Default Windows Printer"},
    {DialogControl::Static, IDC_PRINTER_LABEL, "Printer:"},
    {DialogControl::ComboBox, IDC_PRINTER, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::CheckBox, IDC_PRINT_UNFORMATTED, "Send D&ata Unformatted"},
    {DialogControl::Static, IDC_PRINT_FONT_LABEL, "Font:"},
    {DialogControl::RadioButton, IDC_PRINT_DEFAULT_FONT, "&Use Default Printer Font"},
    {DialogControl::RadioButton, IDC_PRINT_SELECT_FONT, "S&elect Printer Font"},
    {DialogControl::PushButton, IDC_PRINT_CHANGE_FONT, "&Change..."},
};
// The template for the Capture page.
const DialogTemplate kCapturePage = Page("Capture", kCaptureItems);

// IDC_REMOTE_COMMAND appears here and again in the X Client Advanced dialog under the same id.
const DialogItem kApplicationItems[] = {
    {DialogControl::Static, IDC_STATIC, "Remote &Command:"},
    {DialogControl::Edit, IDC_REMOTE_COMMAND, nullptr, ES_AUTOHSCROLL},
    {DialogControl::CheckBox, IDC_RUN_AS_XCLIENT, "Run as an &X Client.", 0, 0, 0, 0, 0, true},
    {DialogControl::PushButton, IDC_XCLIENT_ADVANCED, "X Ad&vanced...", 0, 0, 0, 0, 0, true},
    {DialogControl::GroupBox, IDC_STATIC, "Remote Application Help"},
    {DialogControl::Static, IDC_STATIC, "&Sequence:"},
    {DialogControl::Edit, IDC_HELP_SEQUENCE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_HELP_RETURN, "&Return", 0, 0, 0, 0, 0, false, nullptr, DialogPlace::Row},
    {DialogControl::PushButton, IDC_HELP_TAB, "&Tab"},
    {DialogControl::PushButton, IDC_HELP_NEWLINE, "&Newline"},
    {DialogControl::PushButton, IDC_HELP_BACKSPACE, "&Backspace"},
    {DialogControl::PushButton, IDC_HELP_ESCAPE, "&Escape"},
};
// The template for the Application page.
const DialogTemplate kApplicationPage = Page("Application", kApplicationItems);

// The dialog ends with IDOK and IDCANCEL. Their standard ids let the framework's default handling
// end the dialog without extra handlers.
const DialogItem kXAdvancedItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Prefix:"},
    {DialogControl::Edit, IDC_XCLIENT_PREFIX, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "Remote &Command:"},
    {DialogControl::Edit, IDC_REMOTE_COMMAND, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Suffix:"},
    {DialogControl::Edit, IDC_XCLIENT_SUFFIX, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// This is not a page: its style is 0, not WS_CHILD.
const DialogTemplate kXAdvancedDialog =
    MakeDialogTemplate("X Client Advanced Details", 0, 0, 0, kXAdvancedItems);

// The Tab button is "T&ab", not "&Tab", because Alt+T already belongs to "Close &Terminal
// Emulator". The "Insert:" static starts the row that the five sequence buttons follow.
const DialogItem kClosureItems[] = {
    {DialogControl::CheckBox, IDC_CLOSE_ON_DISCONNECT, "Close &Terminal Emulator on Disconnect"},
    {DialogControl::CheckBox, IDC_PROMPT_TO_SAVE, "&Prompt to Save Changes on Exit"},
    {DialogControl::GroupBox, IDC_CLOSURE_GROUP, "Action When \"Close\" or \"Exit\" Selected"},
    {DialogControl::RadioButton, IDC_CLOSURE_DISCONNECT, "&Disconnect"},
    {DialogControl::RadioButton, IDC_CLOSURE_SEND, "Send &Closure Sequence to Remote Application"},
    {DialogControl::Static, IDC_CLOSURE_LABEL, "Sequence:"},
    {DialogControl::Edit, IDC_CLOSURE_SEQUENCE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_CLOSURE_NOTE, "Insert:", 0, 0, 0, 0, 0, false, nullptr, DialogPlace::Row},
    {DialogControl::PushButton, IDC_CLOSURE_RETURN, "&Return"},
    {DialogControl::PushButton, IDC_CLOSURE_TAB, "T&ab"},
    {DialogControl::PushButton, IDC_CLOSURE_NEWLINE, "&Newline"},
    {DialogControl::PushButton, IDC_CLOSURE_BACKSPACE, "&Backspace"},
    {DialogControl::PushButton, IDC_CLOSURE_ESCAPE, "&Escape"},
};
// The template for the Closure Options page.
const DialogTemplate kClosurePage = Page("Closure Options", kClosureItems);

// IDC_MOUSE_ICON is an SS_ICON static with no picture in the template. An icon such as
// IDI_MOUSE_THREE_BUTTONS or IDI_MOUSE_TWO_BUTTONS has to be set at run time, for example with
// ShowOptionsIcon. The list box uses tab stops because texts like IDS_MOUSE_LEFT ("Left:\t...")
// contain a tab. IDC_MOUSE_SHOW_MIDDLE starts with WS_DISABLED, so it stays disabled until code
// enables it.
const DialogItem kMouseItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Mouse Configuration:"},
    {DialogControl::ListBox, IDC_MOUSE_LIST, nullptr, LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER | WS_HSCROLL},
    {DialogControl::PushButton, IDC_MOUSE_CONFIGURE, "&Configure..."},
    {DialogControl::Static, IDC_MOUSE_ICON, nullptr, SS_ICON},
    {DialogControl::CheckBox, IDC_MOUSE_SINGLE_IMMEDIATE, "&Action single clicks immediately"},
    {DialogControl::GroupBox, IDC_STATIC, "Show Messages for buttons", 0, 0, 0, 0, 0, true},
    {DialogControl::CheckBox, IDC_MOUSE_SHOW_LEFT, "&Left", 0, 0, 0, 0, 0, true},
    {DialogControl::CheckBox, IDC_MOUSE_SHOW_MIDDLE, "&Middle", WS_DISABLED, 0, 0, 0, 0, true},
    {DialogControl::CheckBox, IDC_MOUSE_SHOW_RIGHT, "&Right", 0, 0, 0, 0, 0, true},
};
// The template for the Mouse Mapping page.
const DialogTemplate kMousePage = Page("Mouse Mapping", kMouseItems);

// IDC_MOUSE_DEFAULT_LABEL starts with empty text and begins a row of its own. The sequence list,
// like the page's list, expands tabs.
const DialogItem kMouseConfigureItems[] = {
    {DialogControl::RadioButton, IDC_MOUSE_DISABLED, "&Disabled"},
    {DialogControl::RadioButton, IDC_MOUSE_DEFAULT, "Default &Functionality"},
    {DialogControl::Static, IDC_MOUSE_DEFAULT_LABEL, "", 0, 0, 0, 0, 0, false, nullptr, DialogPlace::Row},
    {DialogControl::RadioButton, IDC_MOUSE_SEND, "&Send Sequence to Remote Application"},
    {DialogControl::ListBox, IDC_MOUSE_SEQUENCES, nullptr,
     LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER | WS_HSCROLL},
    {DialogControl::PushButton, IDC_MOUSE_DEFINE, "D&efine..."},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// The configure dialog shares the page's caption, "Mouse Mapping".
const DialogTemplate kMouseConfigureDialog =
    MakeDialogTemplate("Mouse Mapping", 0, 0, 0, kMouseConfigureItems);

// CBS_DROPDOWN, unlike CBS_DROPDOWNLIST, gives the combo box an edit field. That is how a system
// not in the list can be typed, as the note tells the user.
const DialogItem kRemoteSystemItems[] = {
    {DialogControl::Static, IDC_REMOTE_SYSTEM_NOTE,
     "Select a remote system from the list or type the name of a remote system to be connected to."},
    {DialogControl::Static, IDC_STATIC, "Remote &System Name:"},
    {DialogControl::ComboBox, IDC_REMOTE_SYSTEM, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// The template for the Remote System dialog.
const DialogTemplate kRemoteSystemDialog = MakeDialogTemplate("Remote System", 0, 0, 0, kRemoteSystemItems);

// The numbers are x, y, width and height in dialog units. Each slider row has the low icon at x 54
// (to 74), the track bar from 78 to 198, and the high icon at 202 (to 222), inside the page's
// 230-unit width. The contrast row repeats this 28 units lower. The three buttons, each 70 wide,
// start at 7, 80 and 153, leaving 3-unit gaps and ending at 223.
const DialogItem kColourItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Brightness:", 0, 7, 14, 44, 9},
    {DialogControl::Static, IDC_BRIGHTNESS_LOW_ICON, nullptr, SS_ICON, 54, 8, 20, 20},
    {DialogControl::TrackBar, IDC_BRIGHTNESS, nullptr, TBS_AUTOTICKS, 78, 10, 120, 18},
    {DialogControl::Static, IDC_BRIGHTNESS_HIGH_ICON, nullptr, SS_ICON, 202, 8, 20, 20},
    {DialogControl::Static, IDC_STATIC, "&Contrast:", 0, 7, 42, 44, 9},
    {DialogControl::Static, IDC_CONTRAST_LOW_ICON, nullptr, SS_ICON, 54, 36, 20, 20},
    {DialogControl::TrackBar, IDC_CONTRAST, nullptr, TBS_AUTOTICKS, 78, 38, 120, 18},
    {DialogControl::Static, IDC_CONTRAST_HIGH_ICON, nullptr, SS_ICON, 202, 36, 20, 20},
    {DialogControl::CheckBox, IDC_RESTRICTED, "&Restricted effect on base colors.", 0, 7, 66, 200, 10},
    {DialogControl::PushButton, IDC_RESTORE_DEFAULT, "Restore &Default", 0, 7, 84, 70, 14},
    {DialogControl::PushButton, IDC_RESTORE_GLOBAL, "Restore &Global", 0, 80, 84, 70, 14},
    {DialogControl::PushButton, IDC_SAVE_GLOBAL, "&Save as Global", 0, 153, 84, 70, 14},
};
// The sliders keep their pictures at their ends: a layout of fixed places.
const DialogTemplate kColourPage = MakeDialogTemplate("Color Intensity", WS_CHILD, 230, 104, kColourItems);

// The size combo box has no CBS_SORT. Alphabetical sorting would put "10" before "8", so the sizes
// keep the order they are added in. The face and style boxes are CBS_DROPDOWN, so a name can be
// typed as well as picked.
const DialogItem kFontItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Font Name:"},
    {DialogControl::ComboBox, IDC_FONT_FACE, nullptr, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Style:"},
    {DialogControl::ComboBox, IDC_FONT_STYLE, nullptr, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "Si&ze:"},
    {DialogControl::ComboBox, IDC_FONT_SIZE, nullptr, CBS_DROPDOWN | WS_VSCROLL},
    {DialogControl::RadioButton, IDC_FONT_SUPPORTED, "S&how only supported fonts"},
    {DialogControl::RadioButton, IDC_FONT_ALL, "Show all True &Type fonts"},
    // The sample draws itself: the width and lines of its text only give it the size of a large font.
    {DialogControl::PushButton, IDC_FONT_SAMPLE, "MMMMMMMMMMMMMMMMMMMMMMMMMMMM\n \n ", BS_OWNERDRAW, 0, 0, 0,
     0, false, nullptr, DialogPlace::Row},
    {DialogControl::CheckBox, IDC_FONT_PRESERVE_ASPECT, "&Preserve font aspect ratio"},
    {DialogControl::CheckBox, IDC_FONT_DEFAULT_WIDTH_ONLY, "Apply &only to default column width"},
    {DialogControl::Static, IDC_FONT_NOTE, ""},
};
// The template for the Font page.
const DialogTemplate kFontPage = Page("Font", kFontItems);

// Two radio buttons with OK and Cancel.
const DialogItem kCaptureOutputItems[] = {
    {DialogControl::RadioButton, IDC_OUTPUT_FILE, "&File"},
    {DialogControl::RadioButton, IDC_OUTPUT_PRINTER, "&Printer"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// The template for the Capture Output dialog.
const DialogTemplate kCaptureOutputDialog =
    MakeDialogTemplate("Capture Output", 0, 0, 0, kCaptureOutputItems);

// The same printer controls as the Printing page, under the same ids, in a standalone dialog with
// OK and Cancel.
const DialogItem kCapturePrinterItems[] = {
    {DialogControl::CheckBox, IDC_PRINT_DEFAULT_PRINTER, "Use &Default Windows Printer"},
    {DialogControl::Static, IDC_PRINTER_LABEL, "&Printer:"},
    {DialogControl::ComboBox, IDC_PRINTER, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::CheckBox, IDC_PRINT_UNFORMATTED, "Send D&ata Unformatted"},
    {DialogControl::GroupBox, IDC_PRINT_FONT_LABEL, "Font:"},
    {DialogControl::RadioButton, IDC_PRINT_DEFAULT_FONT, "&Use Default Printer Font"},
    {DialogControl::RadioButton, IDC_PRINT_SELECT_FONT, "S&elect Printer Font"},
    {DialogControl::PushButton, IDC_PRINT_CHANGE_FONT, "&Change..."},
    {DialogControl::GroupEnd, IDC_STATIC},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// The template for the Capture Printer Settings dialog.
const DialogTemplate kCapturePrinterDialog =
    MakeDialogTemplate("Capture Printer Settings", 0, 0, 0, kCapturePrinterItems);

// Every edit is ES_READONLY, so the dialog only displays a cell. It has only an OK button, but
// pressing Escape in a dialog still sends IDCANCEL.
const DialogItem kCellItems[] = {
    {DialogControl::Static, IDC_STATIC, "Unicode Value:"},
    {DialogControl::Edit, IDC_CELL_UNICODE, nullptr, ES_READONLY},
    {DialogControl::Static, IDC_STATIC, "Line:"},
    {DialogControl::Edit, IDC_CELL_LINE, nullptr, ES_READONLY},
    {DialogControl::Static, IDC_STATIC, "Column:"},
    {DialogControl::Edit, IDC_CELL_COLUMN, nullptr, ES_READONLY},
    {DialogControl::GroupBox, IDC_STATIC, "Attributes"},
    {DialogControl::CheckBox, IDC_CELL_REVERSE, "Reverse"},
    {DialogControl::CheckBox, IDC_CELL_BLINK, "Blink"},
    {DialogControl::CheckBox, IDC_CELL_UNDERLINE, "Underline"},
    {DialogControl::CheckBox, IDC_CELL_INVISIBLE, "Invisible"},
    {DialogControl::CheckBox, IDC_CELL_BOLD, "Bold"},
    {DialogControl::CheckBox, IDC_CELL_DIM, "Dim"},
    {DialogControl::Static, IDC_STATIC, "Attribute Token:"},
    {DialogControl::Edit, IDC_CELL_TOKEN, nullptr, ES_READONLY},
    {DialogControl::GroupBox, IDC_CELL_COLOURS, "Colors"},
    {DialogControl::Static, IDC_CELL_FOREGROUND_LABEL, "Foreground:"},
    {DialogControl::Edit, IDC_CELL_FOREGROUND, nullptr, ES_READONLY},
    {DialogControl::Static, IDC_CELL_BACKGROUND_LABEL, "Background:"},
    {DialogControl::Edit, IDC_CELL_BACKGROUND, nullptr, ES_READONLY},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
// The template for the Character Cell Properties dialog.
const DialogTemplate kCellDialog = MakeDialogTemplate("Character Cell Properties", 0, 0, 0, kCellItems);

// The style combo box is a drop-down list without sorting, so its entries keep the order they are
// added in.
const DialogItem kLineDrawingItems[] = {
    {DialogControl::CheckBox, IDC_LINE_ENABLE, "&Enable Line Drawing Alternatives"},
    {DialogControl::GroupBox, IDC_LINE_GROUP, "Line Drawing"},
    {DialogControl::Static, IDC_LINE_STYLE_LABEL, "S&tyle :"},
    {DialogControl::ComboBox, IDC_LINE_STYLE, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::Static, IDC_LINE_SIZE_LABEL, "&Size :"},
    {DialogControl::TrackBar, IDC_LINE_SIZE, nullptr, TBS_AUTOTICKS},
    {DialogControl::PushButton, IDC_LINE_SAMPLE, "                    \n\n\n", BS_OWNERDRAW, 0, 0, 0, 0,
     false, nullptr, DialogPlace::Row},
};
// The template for the Line Drawing Alternatives page.
const DialogTemplate kLineDrawingPage = Page("Line Drawing Alternatives", kLineDrawingItems);

// Maps each template number to its template. Every IDD value appears exactly once, across 24
// entries, in an order that is not by number. The pointers refer to objects at namespace scope, so
// they stay valid for the whole program.
const OptionsTemplateEntry kTemplates[] = {
    {IDD_LINE_DRAWING_PAGE, &kLineDrawingPage},
    {IDD_CELL_PROPERTIES, &kCellDialog},
    {IDD_CAPTURE_OUTPUT, &kCaptureOutputDialog},
    {IDD_CAPTURE_PRINTER, &kCapturePrinterDialog},
    {IDD_FONT_PAGE, &kFontPage},
    {IDD_REMOTE_SYSTEM, &kRemoteSystemDialog},
    {IDD_COLOUR_INTENSITY, &kColourPage},
    {IDD_APPLICATION_PAGE, &kApplicationPage},
    {IDD_XCLIENT_ADVANCED, &kXAdvancedDialog},
    {IDD_CLOSURE_PAGE, &kClosurePage},
    {IDD_MOUSE_PAGE, &kMousePage},
    {IDD_MOUSE_CONFIGURE, &kMouseConfigureDialog},
    {IDD_STARTUP_PAGE, &kStartupPage},
    {IDD_GENERAL_PAGE, &kGeneralPage},
    {IDD_CAPTURE_PAGE, &kCapturePage},
    {IDD_TERMINAL_PAGE, &kTerminalPage},
    {IDD_CRLF_PAGE, &kCrLfPage},
    {IDD_DISPLAY_PAGE, &kDisplayPage},
    {IDD_ANSWERBACK_PAGE, &kAnswerBackPage},
    {IDD_DEC_CHARSET_PAGE, &kDecPage},
    {IDD_SCO_CHARSET_PAGE, &kScoPage},
    {IDD_PRINTING_PAGE, &kPrintingPage},
    {IDD_WYSE_CHARSET_PAGE, &kWysePage},
    {IDD_ADVANCED_PAGE, &kAdvancedPage},
};

// The templates and strings join the program's resources, where the dialog gallery lists them.
// The dialogs, and the pictures the pages and the colour intensity bar show.
const ResourceEntry* OptionsEntries(std::size_t* count) {
    // The list is built on the first call only. C++ makes this initialization of a function-local
    // static happen once, even if threads race on the first call.
    static const std::vector<ResourceEntry> entries = [] {
        std::size_t dialogs = 0;
        // The table goes in as a template argument. The call returns a pointer to the dialog
        // entries and writes how many there are into dialogs.
        const ResourceEntry* first = DialogResourceEntries<kTemplates>(&dialogs);
        // The dialog entries are copied into a vector so the icon entries can be appended after
        // them.
        std::vector<ResourceEntry> made(first, first + dialogs);
        // OptionsIconEntries is itself made once and lives as long as the program.
        const std::vector<ResourceEntry>& icons = OptionsIconEntries();
        // The order is all dialog entries first, then all icon entries.
        made.insert(made.end(), icons.begin(), icons.end());
        return made;
    }();
    *count = entries.size();
    // The pointer stays valid for the whole program, because the vector is never changed after it
    // is built.
    return entries.data();
}

// The strings and their count come first. The next pair is null and 0, so this module adds nothing
// of that kind. The last field is the function that yields the templates and icons.
const ModuleResources kResources{kStrings, std::size(kStrings), nullptr, 0, &OptionsEntries};

} // namespace
// This sits outside the anonymous namespace and after kResources is defined, because it names
// kResources.
QRT_MODULE_MORE_RESOURCES(kResources)

const DialogTemplate* OptionsTemplate(UINT id) {
    // An id that is not in kTemplates, such as a control id, gives the header's NULL result.
    return DialogTemplateById(kTemplates, id);
}

// This hands out the same 24 entries as OptionsTemplate searches, in kTemplates order.
const OptionsTemplateEntry* OptionsTemplates(std::size_t* count) {
    *count = std::size(kTemplates);
    // The array is static, so callers may keep the pointer for the whole program.
    return kTemplates;
}

// Texts come back unformatted. Some hold %1 inserts (IDS_MOUSE_DEFAULT), others printf-style %s or
// %d (IDS_MOUSE_SEQUENCES, IDS_RANGE_MESSAGE), so each caller has to format with the matching
// style. The filter texts are pairs separated by '|' and end with "||".
CString OptionsText(UINT id) {
    // The lookup runs over kStrings as it is listed.
    return FindResourceText(kStrings, id);
}

// This checks that kStrings keeps ascending ids without repeats, as its "Sorted by number" comment
// says. A new string has to go in at its place by number, not at the end.
bool OptionsTextsSorted() {
    // The check runs over the same table that OptionsText searches.
    return ResourceTextsSorted(kStrings);
}

} // namespace qrt::term::options
