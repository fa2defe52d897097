// The identifiers, templates and texts of the appearance sheet's own pages and the face-lifting wizard.
// Like the option sheets they are data in code (CDialog::m_lpDialogTemplate), and a further table of
// the program's resources.
#pragma once

#include <cstddef>

#include "platform/ui/DialogTemplate.h"
#include "terminal/DialogResourceTable.h"

namespace qrt::term::appearance {

enum : int {
    // Commands that open the sheet or the wizard.
    ID_APPEARANCE = 34012,
    ID_ATTRIBUTE_MAPPING = 32813,
    ID_BRIGHTNESS_BUTTON = 1185,
    ID_FACE_LIFTING_WIZARD = 35091,

    // Attribute mapping page and its reset dialog.
    IDC_ATTRIBUTE_LIST = 2406,
    IDD_DEFAULT_ATTRIBUTE = 242,
    IDC_RESET_ONE = 2410,
    IDC_RESET_ALL = 2411,
    IDC_RESET_LABEL = 2412,

    // Patterned Border page.
    IDD_PATTERNED_BORDER = 2112,
    IDC_BORDER_LIST = 2401,
    IDC_BORDER_GROUP = 2402,
    IDC_BORDER_BROWSE = 2403,
    IDC_BORDER_PREVIEW = 2405,

    // Window Title and Icon page.
    IDD_ICON_TITLE = 269,
    IDC_ICON_LIST = 11010,
    IDC_ICON_PREVIEW = 11020,
    IDC_ICON_BROWSE = 11030,
    IDC_TITLE_MODE = 11050,
    IDC_TITLE_PREVIEW = 11060,
    IDC_CUSTOM_CAPTION_CHECK = 11070,
    IDC_CUSTOM_CAPTION = 11080,

    // Face-lifting wizard pages.
    IDD_FLWIZ_INTRO = 2129,
    IDD_FLWIZ_APPEARANCE = 2128,
    IDD_FLWIZ_TOOLBAR = 107,
    IDD_FLWIZ_RULES = 2131,
    IDD_FLWIZ_FINISH = 117,
    IDD_FLWIZ_FURTHER_OPTIONS = 297,
    IDC_FLWIZ_INTRO_PICTURE = 1064,
    IDC_FLWIZ_FINISH_PICTURE = 1065,
    IDC_FLWIZ_APPEARANCE_PICTURE = 2572,
    IDC_FLWIZ_TOOLBAR_PICTURE = 2573,
    IDC_FLWIZ_RULES_PICTURE = 2575,
    IDC_FLWIZ_SCHEMES = 2577,
    IDC_FLWIZ_TB_ACCESSORIES = 2583,
    IDC_FLWIZ_TB_UNIX = 2584,
    IDC_FLWIZ_TB_TERMINAL_KEYS = 2585,
    IDC_FLWIZ_TB_INTERNET = 2586,
    IDC_FLWIZ_TB_OFFICE = 2587,
    IDC_FLWIZ_POP_UNIX = 2588,
    IDC_FLWIZ_POP_ACCESSORIES = 2589,
    IDC_FLWIZ_POP_TERMINAL_KEYS = 2590,
    IDC_FLWIZ_POP_INTERNET = 2591,
    IDC_FLWIZ_POP_OFFICE = 2592,
    IDC_FLWIZ_MENU_RULE = 2592,
    IDC_FLWIZ_FKEY_RULE = 2593,
    IDC_FLWIZ_EDIT_RULES = 2594,
    IDC_FLWIZ_MENU_LINES = 2597,
    IDC_FLWIZ_FKEY_LINES = 2599,
    IDC_FLWIZ_FURTHER = 2600,
    IDC_FLWIZ_WEB_RULE = 2603,
    IDC_FLWIZ_SYSTEM_RULES = 2604,
    IDC_FLWIZ_MAIL_RULE = 2605,

    // Strings.
    IDS_APPEARANCE_CAPTION = 123,
    IDS_INVALID_ICON = 125,
    IDS_DEFAULT_ICON = 132,
    IDS_ICON_FILTER = 147,
    IDS_INVISIBLE = 152,
    IDS_REVERSE = 155,
    IDS_UNDERLINE = 158,
    IDS_BOLD = 160,
    IDS_BLINK = 162,
    IDS_DIM = 164,
    IDS_DEFAULT_TEXT = 166,
    IDS_ATTRIBUTE_MAPPING = 240,
    IDS_FOREGROUND = 241,
    IDS_BACKGROUND = 242,
    IDS_COLOUR_GRAY = 243,
    IDS_COLOUR_BLACK = 244,
    IDS_COLOUR_WHITE = 245, // 245 .. 265: "White" up to "Dark Red", in reverse colour order
    IDS_COLOUR_DARK_RED = 265,
    IDS_BORDER_NONE = 1446,
    IDS_SEPARATOR = 1456,
    IDS_BORDER_FAILED = 1462,
    IDS_SCHEME_ORIGINAL = 35123, // 35123 .. 35130: the appearance schemes
    IDS_ASK_FACE_LIFTING = 35131,
    IDS_OFFICE_MISSING = 35132,
    IDS_FLWIZ_TITLE = 35133,
    IDS_WINWORD = 35134,
    IDS_EXCEL = 35135,
    IDS_MSACCESS = 35136,
};

// The template of a page or dialog by its number; NULL when there is none.
const DialogTemplate* AppearanceTemplate(UINT id);
using AppearanceTemplateEntry = DialogTemplateEntry;
const AppearanceTemplateEntry* AppearanceTemplates(std::size_t* count);
// A text of the pages; empty when missing.
CString AppearanceText(UINT id);
bool AppearanceTextsSorted();

} // namespace qrt::term::appearance
