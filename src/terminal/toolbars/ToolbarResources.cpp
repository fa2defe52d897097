// Dialog templates, strings and pictures of the configurable toolbar, its configuration page, the
// button dialog and the cell-properties and rules-editor bars.
#include "terminal/toolbars/ToolbarResources.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/GdiObjects.h"
#include "terminal/DialogResourceTable.h"
#include "terminal/toolbars/ButtonPictures.h"

namespace qrt::term::toolbars {
namespace {

// Sorted by number.
const ResourceString kStrings[] = {
    {268, "Rules Editor Info."},
    {IDS_NONE, "(None)"},
    {IDS_ACTION_AS, "Action As"},
    {IDS_SEND_SEQUENCE, "Send Sequence"},
    {IDS_PLAY_SCRIPT, "Play Script"},
    {IDS_POPUP_MENU_TYPE, "Popup Menu Type"},
    {IDS_TOOLBAR_TYPE, "Toolbar Type"},
    {IDS_SEPARATOR, "Separator"},
    {IDS_MAXIMUM_REACHED, "The maximum of %1 items has already been reached."},
    {IDS_UNTITLED_TOOLBAR, "Untitled.zzb"},
    {35072, "Char. Properties"},
    {IDS_SELECT_BITMAP_FOLDER, "Select a folder containing toolbar bitmap files"},
    {IDS_EMBEDDED_IMAGE, "Embedded Image"},
    {IDS_ICON_LIBRARY_FAILED, "Failed to load icon DLL.  Only 32 Bit DLL's are supported."},
    {IDS_ALLOCATION_FAILED, "Error Allocating memory"},
    {IDS_ENUMERATION_FAILED, "Error Enumerating Icons"},
};

// The configuration toolbar's template holds only the single GroupEnd item and is a 76 x 19 child
// window.
const DialogItem kConfigToolbarItems[] = {
    {DialogControl::GroupEnd, 0},
};
const DialogTemplate kConfigToolbarBar = MakeDialogTemplate(nullptr, WS_CHILD, 76, 19, kConfigToolbarItems);

// The labels start at x 4 and the values sit at x 40 and x 80, right-aligned. The rows are 11
// units apart (y 3, 14, 25, 36), so the last row ends at 45 of the bar's height of 48.
const DialogItem kCellPropertiesItems[] = {
    {DialogControl::Static, IDC_STATIC, "Pos:", 0, 4, 3, 20, 9},
    {DialogControl::Static, IDC_STATIC, "Ln:", 0, 26, 3, 14, 9},
    {DialogControl::Static, IDC_CELL_LINE, nullptr, SS_RIGHT, 40, 3, 18, 9},
    {DialogControl::Static, IDC_STATIC, "Col:", 0, 62, 3, 18, 9},
    {DialogControl::Static, IDC_CELL_COLUMN, nullptr, SS_RIGHT, 80, 3, 18, 9},
    {DialogControl::Static, IDC_CELL_COLOUR_LABEL, "Color:", 0, 4, 14, 22, 9},
    {DialogControl::Static, IDC_CELL_FOREGROUND_LABEL, "FG:", 0, 26, 14, 14, 9},
    {DialogControl::Static, IDC_CELL_FOREGROUND, nullptr, SS_RIGHT, 40, 14, 18, 9},
    {DialogControl::Static, IDC_CELL_BACKGROUND_LABEL, "BG:", 0, 62, 14, 18, 9},
    {DialogControl::Static, IDC_CELL_BACKGROUND, nullptr, SS_RIGHT, 80, 14, 18, 9},
    {DialogControl::Static, IDC_STATIC, "Attr. Token:", 0, 4, 25, 44, 9},
    {DialogControl::Static, IDC_CELL_TOKEN, nullptr, 0, 50, 25, 52, 9},
    {DialogControl::Static, IDC_STATIC, "Unicode:", 0, 4, 36, 44, 9},
    {DialogControl::Static, IDC_CELL_CODE, nullptr, SS_RIGHT, 50, 36, 48, 9},
};
const DialogTemplate kCellPropertiesBar =
    MakeDialogTemplate(nullptr, WS_CHILD, 105, 48, kCellPropertiesItems);

// For a drop-down list the template height of 80 includes the opened list. That is why it can
// exceed the bar's height of 19.
const DialogItem kRulesEditorItems[] = {
    {DialogControl::ComboBox, IDC_RULE_PAGES, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 4, 3, 140, 80},
    {DialogControl::CheckBox, IDC_SWITCHES, "Switches", 0, 152, 4, 50, 10},
};
const DialogTemplate kRulesEditorBar = MakeDialogTemplate(nullptr, WS_CHILD, 206, 19, kRulesEditorItems);

// The tree spans x 7 to 190 and the button column starts at 196. The first five buttons are 18
// units apart (y 26 to 98). Up and Down follow after a wider gap (y 126, 144). The page width is
// 196 + 56 + 7 = 259.
const DialogItem kToolbarPageItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Title :", 0, 7, 9, 30, 9},
    {DialogControl::Edit, IDC_TOOLBAR_TITLE, nullptr, ES_AUTOHSCROLL, 40, 7, 150, 13},
    {DialogControl::TreeView, IDC_TOOLBAR_TREE, nullptr, TVS_SHOWSELALWAYS | WS_BORDER, 7, 26, 183, 150},
    {DialogControl::PushButton, IDC_TOOLBAR_ADD, "&Add...", 0, 196, 26, 56, 14},
    {DialogControl::PushButton, IDC_TOOLBAR_ADD_SEPARATOR, "Add S&eparator", 0, 196, 44, 56, 14},
    {DialogControl::PushButton, IDC_TOOLBAR_BUTTON, "&Button...", 0, 196, 62, 56, 14},
    {DialogControl::PushButton, IDC_TOOLBAR_CONFIGURE, "&Configure...", 0, 196, 80, 56, 14},
    {DialogControl::PushButton, IDC_TOOLBAR_REMOVE, "&Remove", 0, 196, 98, 56, 14},
    {DialogControl::PushButton, IDC_TOOLBAR_UP, "&Up", 0, 196, 126, 56, 14},
    {DialogControl::PushButton, IDC_TOOLBAR_DOWN, "&Down", 0, 196, 144, 56, 14},
};
const DialogTemplate kToolbarPage =
    MakeDialogTemplate("Configurable Toolbar", WS_CHILD, 259, 183, kToolbarPageItems);

// The list fills the left side, and OK and Cancel stack to its right at x 124.
const DialogItem kPopupMenuTypeItems[] = {
    {DialogControl::ListBox, IDC_TYPE_LIST, nullptr, WS_BORDER | WS_VSCROLL, 7, 7, 110, 50},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 124, 7, 50, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 124, 25, 50, 14},
};
const DialogTemplate kPopupMenuTypeDialog =
    MakeDialogTemplate("Popup Menu Type", 0, 181, 64, kPopupMenuTypeItems);

// The picker and the custom list view share the same place (13, 25, width 202) inside the tab,
// which ends at y 125. The items marked true are exactly the custom tab's list view, folder group,
// folder edit and Browse button. The custom list ends at y 83 so that the folder group (y 86 to
// 119) fits below it. The 40 x 40 preview and OK/Cancel share the column at x 228, and 228 + 50 +
// 7 gives the width of 285.
const DialogItem kButtonItems[] = {
    {DialogControl::Tab, IDC_BUTTON_TABS, nullptr, 0, 7, 7, 214, 118},
    {DialogControl::ListBox, IDC_BUTTON_PICKER, nullptr, LBS_OWNERDRAWFIXED | WS_VSCROLL | WS_BORDER, 13, 25,
     202, 94},
    {DialogControl::ListView, IDC_BUTTON_CUSTOM_LIST, nullptr,
     LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER, 13, 25, 202, 58, true},
    {DialogControl::GroupBox, IDC_BUTTON_FOLDER_GROUP, "Current Folder ", 0, 13, 86, 202, 33, true},
    {DialogControl::Edit, IDC_BUTTON_FOLDER, nullptr, ES_AUTOHSCROLL | ES_READONLY, 19, 99, 140, 13, true},
    {DialogControl::PushButton, IDC_BUTTON_BROWSE, "&Browse...", 0, 163, 98, 46, 14, true},
    {DialogControl::PushButton, IDC_BUTTON_PREVIEW, nullptr, BS_OWNERDRAW, 228, 25, 40, 40},
    {DialogControl::CheckBox, IDC_BUTTON_EMBED, "&Embed image in configuration file", 0, 7, 130, 214, 10},
    {DialogControl::Static, IDC_STATIC, "&Tool Tip :", 0, 7, 146, 50, 9},
    {DialogControl::Edit, IDC_BUTTON_TOOLTIP, nullptr, ES_AUTOHSCROLL, 60, 144, 161, 13},
    {DialogControl::Static, IDC_STATIC, "&Status Line :", 0, 7, 163, 50, 9},
    {DialogControl::Edit, IDC_BUTTON_STATUS, nullptr, ES_AUTOHSCROLL, 60, 161, 161, 13},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 228, 144, 50, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 228, 161, 50, 14},
};
const DialogTemplate kButtonDialog = MakeDialogTemplate("Button", 0, 285, 181, kButtonItems);

// Each dialog number is paired with its template; ToolbarTemplate and the resource registration
// both read this table.
const DialogTemplateEntry kTemplates[] = {
    {IDD_TOOLBAR_BUTTON, &kButtonDialog},     {IDD_POPUP_MENU_TYPE, &kPopupMenuTypeDialog},
    {IDD_RULES_EDITOR_BAR, &kRulesEditorBar}, {IDD_TOOLBAR_PAGE, &kToolbarPage},
    {IDD_CONFIG_TOOLBAR, &kConfigToolbarBar}, {IDD_CELL_PROPERTIES_BAR, &kCellPropertiesBar},
};

// The templates and strings join the program's resources, where the dialog gallery lists them.
const ModuleResources kResources{kStrings, std::size(kStrings), nullptr, 0,
                                 &DialogResourceEntries<kTemplates>};

} // namespace
// Registers kResources alongside the program's other resources.
QRT_MODULE_MORE_RESOURCES(kResources)

const DialogTemplate* ToolbarTemplate(UINT id) {
    // The lookup goes by dialog number in kTemplates; the table's order does not follow the
    // numbers.
    return DialogTemplateById(kTemplates, id);
}

// The lookup goes by number in kStrings.
CString ToolbarText(UINT id) {
    // The program's resource table belongs to its application: these texts are looked up here.
    return FindResourceText(kStrings, id);
}

// Only IDB_SEPARATOR gives the separator shape. Every other number, IDB_MISSING_IMAGE or, for
// example, 201, gives the missing-image shape. No resource is loaded; the pixels come from
// MakeButtonBits.
BOOL LoadProgramPicture(CBitmap& bitmap, UINT id) {
    const ButtonShape shape = id == IDB_SEPARATOR ? ButtonShape::Separator : ButtonShape::Missing;
    const std::vector<unsigned char> bits = MakeButtonBits(shape, 0);
    // The bitmap is 16 x 15 with one plane at 32 bits per pixel, so bits must hold at least 16 x
    // 15 x 4 = 960 bytes. CreateBitmap's nonzero result on success is what comes back.
    return bitmap.CreateBitmap(kButtonImageWidth, kButtonImageHeight, 1, 32, bits.data());
}

} // namespace qrt::term::toolbars
