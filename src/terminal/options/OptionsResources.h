// Numbers, templates and texts of the terminal program's option sheets. The program's resource table
// belongs to the application, so these templates are data in code that the pages name directly
// (CDialog::m_lpDialogTemplate); OptionsText looks the sheets' strings up in one sorted table.
#pragma once

#include "platform/ui/DialogTemplate.h"

namespace qrt::term::options {

enum : UINT {
    // Commands that open the sheets.
    ID_CONFIGURE_APPLICATION = 34011,
    ID_CONFIGURE_SESSION = 34013,
    ID_CONFIGURE_TERMINAL = 34014,
    ID_CONNECTION_PROPERTIES = 32778,
    ID_KEYBOARD_PROPERTIES = 32779,
    ID_TERMINAL_PROPERTIES = 32780,
    ID_CAPTURE_PROPERTIES = 32814,

    // Terminal page.
    IDD_TERMINAL_PAGE = 1500,
    IDC_TERMINAL_TYPE = 1502,
    IDC_TERMINAL_CONFIGURE = 1503,
    IDC_TERM_VARIABLE = 1509,

    // CR/LF page.
    IDD_CRLF_PAGE = 1600,
    IDC_CRLF_INPUT_NONE = 1602,
    IDC_CRLF_INPUT_CR_CRLF = 1603,
    IDC_CRLF_INPUT_CR_LF = 1604,
    IDC_CRLF_OUTPUT_NONE = 1606,
    IDC_CRLF_OUTPUT_CR_CRLF = 1607,
    IDC_CRLF_OUTPUT_LF_CRLF = 1608,

    // Display page.
    IDD_DISPLAY_PAGE = 1800,
    IDC_NORMAL_COLUMNS = 1803,
    IDC_NORMAL_COLUMNS_SPIN = 1804,
    IDC_LINES = 1806,
    IDC_LINES_SPIN = 1807,
    IDC_SCROLLBACK = 1809,
    IDC_SCROLLBACK_SPIN = 1810,
    IDC_BLOCK_CURSOR = 1812,
    IDC_LINE_CURSOR = 1813,
    IDC_BLINK_SAMPLE = 1814,
    IDC_BLINK_RATE = 1816,
    IDC_WIDE_COLUMNS = 1818,
    IDC_WIDE_COLUMNS_SPIN = 1819,
    IDC_START_WIDE = 2571,

    // Answer Back page.
    IDD_ANSWERBACK_PAGE = 2001,
    IDC_ANSWERBACK_TEXT = 1122,
    IDC_ANSWERBACK_RETURN = 1124,
    IDC_ANSWERBACK_TAB = 1125,
    IDC_ANSWERBACK_NEWLINE = 1126,
    IDC_ANSWERBACK_BACKSPACE = 1127,
    IDC_ANSWERBACK_ESCAPE = 1128,

    // Character-set pages.
    IDD_DEC_CHARSET_PAGE = 2002,
    IDC_DEC_MULTINATIONAL = 1132,
    IDC_DEC_NATIONAL = 1133,
    IDC_DEC_NATIONAL_LABEL = 1135,
    IDC_DEC_SUPPLEMENTAL = 1159,
    IDC_DEC_SHOW_ALL = 2495,
    IDD_SCO_CHARSET_PAGE = 2003,
    IDC_SCO_CHARSET = 1137,
    IDD_WYSE_CHARSET_PAGE = 2126,
    IDC_WYSE_NATIONAL = 2546,
    IDC_WYSE_NATIONAL_LABEL = 2548,

    // Printing page (shared with the capture printer settings).
    IDD_PRINTING_PAGE = 2004,
    IDC_PRINT_DEFAULT_FONT = 1139,
    IDC_PRINT_SELECT_FONT = 1140,
    IDC_PRINT_CHANGE_FONT = 1142,
    IDC_PRINTER = 1145,
    IDC_PRINT_TIMEOUT_ON = 1146,
    IDC_PRINT_TIMEOUT = 1147,
    IDC_PRINT_TIMEOUT_LABEL = 1148,
    IDC_PRINT_TIMEOUT_UNITS = 1149,
    IDC_PRINT_UNFORMATTED = 1152,
    IDC_PRINT_FONT_LABEL = 1153,
    IDC_PRINTER_LABEL = 2475,
    IDC_PRINT_DEFAULT_PRINTER = 2482,
    IDC_PRINT_ORIENTATION = 2590,
    IDC_PRINT_ORIENTATION_LABEL = 2591,

    // Advanced page.
    IDD_ADVANCED_PAGE = 2127,
    IDC_ADVANCED_TREE = 2549,

    // Startup page.
    IDD_STARTUP_PAGE = 1400,
    IDC_STARTUP_NONE = 1402,
    IDC_STARTUP_CONNECT = 1403,
    IDC_STARTUP_REPLAY = 1404,
    IDC_STARTUP_SCRIPT = 1405,
    IDC_STARTUP_BROWSE = 1406,
    IDC_WINDOW_LAST_SAVED = 2524,
    IDC_WINDOW_NORMAL = 2525,
    IDC_WINDOW_MINIMIZED = 2526,
    IDC_WINDOW_MAXIMIZED = 2527,

    // General page, with the host's requests.
    IDD_GENERAL_PAGE = 1900,
    IDC_READ_BUFFER = 1902,
    IDC_IMMEDIATE_UPDATE = 1905,
    IDC_SUSPEND_INACTIVE = 1906,
    IDC_REPORT_WHEN_IDLE = 1908,
    IDC_SUSPEND_DDE = 1909,
    IDC_IMAGE_SUPPORT = 2521,
    IDC_MERGE_BORDERS = 2588,
    IDC_HOST_URL_SCHEMES = 2601,
    IDC_HOST_ADDRESS = 2602,

    // Capture page and dialogs.
    IDD_CAPTURE_PAGE = 2118,
    IDD_CAPTURE_OUTPUT = 2119,
    IDD_CAPTURE_PRINTER = 2121,
    IDC_CAPTURE_FILE = 2459,
    IDC_CAPTURE_PRINTER = 2460,
    IDC_CAPTURE_PROMPT = 2461,
    IDC_CAPTURE_FILE_NAME = 2462,
    IDC_CAPTURE_USE_FILE = 2463,
    IDC_CAPTURE_ASK_FILE = 2464,
    IDC_CAPTURE_BROWSE = 2465,
    IDC_CAPTURE_FILE_GROUP = 2466,
    IDC_CAPTURE_USE_PRINTER = 2472,
    IDC_CAPTURE_ASK_PRINTER = 2473,
    IDC_CAPTURE_PRINTER_GROUP = 2474,
    IDC_OUTPUT_FILE = 2480,
    IDC_OUTPUT_PRINTER = 2481,

    // Strings.
    IDS_PRINTER_NOT_AVAILABLE = 104,
    IDS_SESSION_PROPERTIES = 121,
    IDS_TERMINATE_SESSION = 169,
    IDS_LOG_FILTER = 180,
    IDS_INVALID_FILE_NAME = 182,
    IDS_NO_PRINTERS = 184,
    IDS_SCRIPT_FILTER = 208,
    IDS_SCRIPT_EXTENSION = 210,
    IDS_LOG_EXTENSION = 211,
    IDS_ENTER_SCRIPT = 212,
    IDS_TERMINAL_PROPERTIES = 124,
    IDS_TERMINAL_SETTINGS = 168,
    IDS_RANGE_MESSAGE = 1000001, // the framework's text, kept beside the sheets' own
    IDS_COMPATIBILITY = 35074,
    IDS_IGNORE_AUTOWRAP = 35073,
    IDS_RESET_COLOURS = 35075,
    IDS_IGNORE_8BIT_CSI = 35077,
    IDS_RESET_NATIONAL = 35083,
};

// The template of a sheet page or dialog by its number; NULL when there is none.
const DialogTemplate* OptionsTemplate(UINT id);
// Every template with its number, for layout checks.
struct OptionsTemplateEntry {
    UINT id;
    const DialogTemplate* dialog;
};
const OptionsTemplateEntry* OptionsTemplates(std::size_t* count);
// A text of the sheets; empty when missing.
CString OptionsText(UINT id);
// Whether the string table is sorted without repeats.
bool OptionsTextsSorted();

} // namespace qrt::term::options
