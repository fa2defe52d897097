// The appearance pages' and the face-lifting wizard's templates and strings.
#include "terminal/appearance/AppearanceResources.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/WindowApi.h"

namespace qrt::term::appearance {
namespace {

using AppearanceString = ResourceString;

// Sorted by number.
const AppearanceString kStrings[] = {
    {IDS_APPEARANCE_CAPTION, "Application Appearance"},
    {IDS_INVALID_ICON, "Invalid Icon File Selected"},
    {IDS_DEFAULT_ICON, "(Default)"},
    {IDS_ICON_FILTER, "Icon Files (*.ico)|*.ico|All Files (*.*)|*.*||"},
    {IDS_INVISIBLE, "Invisible"},
    {IDS_REVERSE, "Reverse"},
    {IDS_UNDERLINE, "Underline"},
    {IDS_BOLD, "Bold"},
    {IDS_BLINK, "Blink"},
    {IDS_DIM, "Dim"},
    {IDS_DEFAULT_TEXT, "Default Text"},
    {IDS_ATTRIBUTE_MAPPING, "Attribute Mapping"},
    {IDS_FOREGROUND, "Foreground"},
    {IDS_BACKGROUND, "Background"},
    {IDS_COLOUR_GRAY, "Gray"},
    {IDS_COLOUR_BLACK, "Black"},
    {245, "White"},
    {246, "Light Gray"},
    {247, "Dark Gray"},
    {248, "Light Magenta"},
    {249, "Magenta"},
    {250, "Dark Magenta"},
    {251, "Light Blue"},
    {252, "Blue"},
    {253, "Dark Blue"},
    {254, "Light Cyan"},
    {255, "Cyan"},
    {256, "Dark Cyan"},
    {257, "Light Green"},
    {258, "Green"},
    {259, "Dark Green"},
    {260, "Yellow"},
    {261, "Brown"},
    {262, "Dark Brown"},
    {263, "Light Red"},
    {264, "Red"},
    {265, "Dark Red"},
    {IDS_BORDER_NONE, "(None)"},
    {IDS_SEPARATOR, "Separator"},
    {IDS_BORDER_FAILED, "Failed to load Patterned Border style."},
    {35123, "Original Settings"},
    {35124, "Quorbis Default"},
    {35125, "Current Windows Settings"},
    {35126, "Shades of Red"},
    {35127, "Shades of Green"},
    {35128, "Shades of Blue"},
    {35129, "Shades of Gray"},
    {35130, "Green on Black Terminal"},
    {IDS_ASK_FACE_LIFTING, "Would you like to start the Quorbis Face-Lifting Wizard?"},
    {IDS_OFFICE_MISSING,
     "Some Microsoft Office applications are not installed\non this machine. The toolbar and "
     "popup items for\nthe following applications will be inaffective on this "
     "machine:-\n\n%s"},
    {IDS_FLWIZ_TITLE, "Quorbis Face-Lifting Wizard"},
    {IDS_WINWORD, "winword.exe"},
    {IDS_EXCEL, "excel.exe"},
    {IDS_MSACCESS, "msaccess.exe"},
};

// Each page template gets the WS_CHILD style, because a property sheet or wizard holds its pages
// as child windows inside its own frame. N is taken from the item array, so a page's control count
// always comes from its table and needs no separate count.
template <std::size_t N>
constexpr DialogTemplate Page(const char* caption, short cx, short cy, const DialogItem (&items)[N]) {
    return MakeDialogTemplate(caption, WS_CHILD, cx, cy, items);
}

// The control fields run kind, id, text, style, then position and size. The group box starts at 7
// and is 246 wide, so it ends at 253 and leaves the same 7-unit margin on the right of the
// 260-wide page. The owner-drawn button at 135 is the preview area, and its drawing is done in
// code rather than by a caption.
const DialogItem kBorderItems[] = {
    {DialogControl::GroupBox, IDC_BORDER_GROUP, "&Default Patterned Border", 0, 7, 7, 246, 150},
    {DialogControl::ListBox, IDC_BORDER_LIST, nullptr, LBS_SORT | WS_VSCROLL | WS_BORDER, 15, 20, 110, 112},
    {DialogControl::PushButton, IDC_BORDER_BROWSE, "&Browse...", 0, 15, 137, 60, 14},
    {DialogControl::PushButton, IDC_BORDER_PREVIEW, nullptr, BS_OWNERDRAW, 135, 20, 110, 131},
};
const DialogTemplate kBorderPage = Page("Patterned Border", 260, 164, kBorderItems);

// Two group boxes are stacked here: the icon group covers 7 to 77 and the title group covers 82 to
// 162. That is why this page is 169 high rather than the 164 of the border page. Several controls
// share IDC_STATIC, so code cannot tell them apart by id; only controls with their own id can be
// reached from code.
const DialogItem kIconTitleItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Window Icon", 0, 7, 7, 246, 70},
    {DialogControl::ListBox, IDC_ICON_LIST, nullptr, LBS_SORT | WS_VSCROLL | WS_BORDER, 15, 19, 120, 52},
    {DialogControl::Static, IDC_ICON_PREVIEW, nullptr, SS_ICON, 150, 22, 21, 20},
    {DialogControl::PushButton, IDC_ICON_BROWSE, "&Browse ...", 0, 185, 55, 60, 14},
    {DialogControl::GroupBox, IDC_STATIC, "Window Title", 0, 7, 82, 246, 80},
    {DialogControl::CheckBox, IDC_CUSTOM_CAPTION_CHECK, "&Custom Caption", 0, 15, 95, 70, 10},
    {DialogControl::Edit, IDC_CUSTOM_CAPTION, nullptr, ES_AUTOHSCROLL | WS_BORDER, 90, 93, 155, 14},
    {DialogControl::Static, IDC_STATIC, "File name:", 0, 15, 114, 70, 8},
    {DialogControl::ComboBox, IDC_TITLE_MODE, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 90, 112, 155, 60},
    {DialogControl::PushButton, IDC_TITLE_PREVIEW, nullptr, BS_OWNERDRAW | WS_DISABLED, 15, 134, 230, 16},
};
const DialogTemplate kIconTitlePage = Page("Window Title and Icon", 260, 169, kIconTitleItems);

// These entries carry no position or size, unlike the page tables, so their layout is whatever
// DialogItem's defaults and MakeDialogTemplate produce.
const DialogItem kDefaultAttributeItems[] = {
    {DialogControl::RadioButton, IDC_RESET_ONE, "&Reset Attribute:"},
    {DialogControl::Static, IDC_RESET_LABEL, "                                        "},
    {DialogControl::RadioButton, IDC_RESET_ALL, "Reset &All Attributes"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// This dialog is built directly with style 0 and a zero size instead of going through Page. It is
// therefore not a WS_CHILD page but a dialog that is opened on its own.
const DialogTemplate kDefaultAttributeDialog =
    MakeDialogTemplate("Attribute Mapping", 0, 0, 0, kDefaultAttributeItems);

// The wizard's pages: a picture at the left, the step's controls at the right.
const DialogItem kIntroItems[] = {
    {DialogControl::PushButton, IDC_FLWIZ_INTRO_PICTURE, nullptr, BS_OWNERDRAW | WS_DISABLED, 7, 7, 80, 150},
    {DialogControl::Static, IDC_STATIC,
     "The Face-Lifting Wizard gives your host application a graphical look in three steps:\n\n"
     "1. an appearance scheme for the terminal window,\n"
     "2. sample toolbar and popup menu entries,\n"
     "3. sample rules that turn menus, function keys, data fields and web and mail addresses into "
     "buttons, edit fields and links.\n\n"
     "Every choice takes effect at once on the open session. Finish keeps the changes; Cancel puts "
     "back what the wizard changed.",
     0, 97, 7, 176, 150},
};
// All five wizard pages share the 280 by 164 size and the same split. The picture runs from 7 to
// 87, and the text column starts at 97 and is 176 wide, so it ends at 273 and leaves a 7-unit
// right margin.
const DialogTemplate kIntroPage = Page("Face-Lifting Wizard - Introduction", 280, 164, kIntroItems);

// Unlike the border and icon lists, the scheme list has no LBS_SORT, so schemes keep the order in
// which they are added.
const DialogItem kAppearanceStepItems[] = {
    {DialogControl::PushButton, IDC_FLWIZ_APPEARANCE_PICTURE, nullptr, BS_OWNERDRAW | WS_DISABLED, 7, 7, 80,
     150},
    {DialogControl::Static, IDC_STATIC, "Choose an appearance scheme for the terminal window:", 0, 97, 7, 176,
     18},
    {DialogControl::ListBox, IDC_FLWIZ_SCHEMES, nullptr, WS_VSCROLL | WS_BORDER, 97, 28, 176, 120},
};
const DialogTemplate kAppearanceStepPage =
    Page("Face-Lifting Wizard - Step 1 - Appearance", 280, 164, kAppearanceStepItems);

// Toolbar and popup check boxes form two parallel columns at x 97 and x 187. Each row is 14 units
// below the one above, from 44 to 100, and a Toolbar box and a Popup box on the same row have the
// same caption. The last entry passes one more argument than the others.
const DialogItem kToolbarStepItems[] = {
    {DialogControl::PushButton, IDC_FLWIZ_TOOLBAR_PICTURE, nullptr, BS_OWNERDRAW | WS_DISABLED, 7, 7, 80,
     150},
    {DialogControl::Static, IDC_STATIC, "Add sample entries to the toolbar and the popup menu:", 0, 97, 7,
     176, 18},
    {DialogControl::Static, IDC_STATIC, "Toolbar", 0, 97, 30, 80, 8},
    {DialogControl::Static, IDC_STATIC, "Popup Menu", 0, 187, 30, 80, 8},
    {DialogControl::CheckBox, IDC_FLWIZ_TB_INTERNET, "Internet", 0, 97, 44, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_TB_OFFICE, "Microsoft Office", 0, 97, 58, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_TB_ACCESSORIES, "Windows Accessories", 0, 97, 72, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_TB_UNIX, "Unix Shell Commands", 0, 97, 86, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_TB_TERMINAL_KEYS, "Terminal Keys", 0, 97, 100, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_POP_INTERNET, "Internet", 0, 187, 44, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_POP_OFFICE, "Microsoft Office", 0, 187, 58, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_POP_ACCESSORIES, "Windows Accessories", 0, 187, 72, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_POP_UNIX, "Unix Shell Commands", 0, 187, 86, 85, 10},
    {DialogControl::CheckBox, IDC_FLWIZ_POP_TERMINAL_KEYS, "Terminal Keys", 0, 187, 100, 85, 10, true},
};
const DialogTemplate kToolbarStepPage =
    Page("Face-Lifting Wizard - Step 2 - Toolbar and Popup", 280, 164, kToolbarStepItems);

// The three rule groups are each 32 high and start 36 apart, at 7, 43 and 79. Each Lines edit sits
// level with the check box of its own group. The Further Options button at 193 is 80 wide, so its
// right edge meets the 273 text margin.
const DialogItem kRulesStepItems[] = {
    {DialogControl::PushButton, IDC_FLWIZ_RULES_PICTURE, nullptr, BS_OWNERDRAW | WS_DISABLED, 7, 7, 80, 150},
    {DialogControl::GroupBox, IDC_STATIC, "Horizontal Ring Menu", 0, 97, 7, 176, 32},
    {DialogControl::CheckBox, IDC_FLWIZ_MENU_RULE, "Apply &Menu Rule", 0, 104, 20, 85, 10},
    {DialogControl::Static, IDC_STATIC, "Lines:", 0, 195, 21, 25, 8},
    {DialogControl::Edit, IDC_FLWIZ_MENU_LINES, nullptr, ES_AUTOHSCROLL | WS_BORDER, 222, 18, 44, 14},
    {DialogControl::GroupBox, IDC_STATIC, "Function Keys", 0, 97, 43, 176, 32},
    {DialogControl::CheckBox, IDC_FLWIZ_FKEY_RULE, "Apply &Function Key Rule", 0, 104, 56, 90, 10},
    {DialogControl::Static, IDC_STATIC, "Lines:", 0, 195, 57, 25, 8},
    {DialogControl::Edit, IDC_FLWIZ_FKEY_LINES, nullptr, ES_AUTOHSCROLL | WS_BORDER, 222, 54, 44, 14},
    {DialogControl::GroupBox, IDC_STATIC, "Edit Fields", 0, 97, 79, 176, 32},
    {DialogControl::CheckBox, IDC_FLWIZ_EDIT_RULES, "Apply &Edit Field Rules", 0, 104, 92, 120, 10},
    {DialogControl::PushButton, IDC_FLWIZ_FURTHER, "Further &Options...", 0, 193, 140, 80, 14},
};
const DialogTemplate kRulesStepPage =
    Page("Face-Lifting Wizard - Step 3 - Rules Agent", 280, 164, kRulesStepItems);

const DialogItem kFinishItems[] = {
    {DialogControl::PushButton, IDC_FLWIZ_FINISH_PICTURE, nullptr, BS_OWNERDRAW | WS_DISABLED, 7, 7, 80, 150},
    {DialogControl::Static, IDC_STATIC,
     "The session now shows the chosen appearance, toolbar and popup entries and rules.\n\n"
     "Press Finish to keep them, Back to change them, or Cancel to put back the session as it was.",
     0, 97, 7, 176, 150},
};
const DialogTemplate kFinishPage = Page("Face-Lifting Wizard - Finish", 280, 164, kFinishItems);

// Like the reset dialog, these check boxes and buttons carry no coordinates and keep the item
// defaults.
const DialogItem kFurtherOptionsItems[] = {
    {DialogControl::CheckBox, IDC_FLWIZ_WEB_RULE, "Apply &Web Address Rule"},
    {DialogControl::CheckBox, IDC_FLWIZ_MAIL_RULE, "Apply &Email Address Rule"},
    {DialogControl::CheckBox, IDC_FLWIZ_SYSTEM_RULES, "Apply &System Wide Rules"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kFurtherOptionsDialog =
    MakeDialogTemplate("Rules Agent - Further Options", 0, 0, 0, kFurtherOptionsItems);

// Only the templates listed here can be found by number through AppearanceTemplate and
// AppearanceTemplates. A new page must be added to this table as well as given a template. The
// entries are not in number order.
const AppearanceTemplateEntry kTemplates[] = {
    {IDD_PATTERNED_BORDER, &kBorderPage},
    {IDD_ICON_TITLE, &kIconTitlePage},
    {IDD_DEFAULT_ATTRIBUTE, &kDefaultAttributeDialog},
    {IDD_FLWIZ_INTRO, &kIntroPage},
    {IDD_FLWIZ_APPEARANCE, &kAppearanceStepPage},
    {IDD_FLWIZ_TOOLBAR, &kToolbarStepPage},
    {IDD_FLWIZ_RULES, &kRulesStepPage},
    {IDD_FLWIZ_FINISH, &kFinishPage},
    {IDD_FLWIZ_FURTHER_OPTIONS, &kFurtherOptionsDialog},
};

// The templates and strings join the program's resources, where the dialog gallery lists them.
const ModuleResources kResources{kStrings, std::size(kStrings), nullptr, 0,
                                 &DialogResourceEntries<kTemplates>};

} // namespace
QRT_MODULE_MORE_RESOURCES(kResources)

const DialogTemplate* AppearanceTemplate(UINT id) {
    // The lookup goes by id over kTemplates alone, so a page id that is missing from that table
    // yields no template, even if its items are defined above.
    return DialogTemplateById(kTemplates, id);
}

// The count is written through the pointer before returning, so callers must pass a valid address.
// The returned array is static and lasts as long as the program.
const AppearanceTemplateEntry* AppearanceTemplates(std::size_t* count) {
    *count = std::size(kTemplates);
    return kTemplates;
}

CString AppearanceText(UINT id) {
    // The search covers kStrings only, so the texts of other modules are not found through this
    // function.
    return FindResourceText(kStrings, id);
}

bool AppearanceTextsSorted() {
    // This reports whether kStrings still keeps its sorted-by-number order. A new string numbered
    // 300, for example, has to go between the entry for 265 and IDS_BORDER_NONE (1446).
    return ResourceTextsSorted(kStrings);
}

} // namespace qrt::term::appearance
