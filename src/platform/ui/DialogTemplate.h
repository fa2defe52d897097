// Dialog templates: a dialog is data in its module's resources, a RT_DIALOG entry whose data points to a
// DialogTemplate. Each item names a control kind, its identifier, its text and styles, and either a
// rectangle in dialog units (when the template has a size, every item is placed exactly) or nothing
// (when the template's size is 0, the layer lays the items out as a person would design the dialog):
//  - a row holds a field's label (a text Static before it), the field (edit, combo box, track bar ...),
//    its Spin, its units (a short text Static after it that no field follows) and the push buttons
//    right after it (Browse..., Default); labels share one column, fields the next, buttons the last
//    (a number field, ES_NUMBER or with a Spin, is short and keeps its units and buttons beside it);
//  - a list, tree or multi-line edit is a tall field: a text Static before it is its title above it,
//    and push buttons right after it stand in a column at its right;
//  - an icon Static (SS_ICON, SS_BITMAP) stands at the left of the text Static after it; a label
//    followed by icon Statics (alternatives at one place) and a text Static makes a field row whose
//    field is the icons, that text and the line field after it, if any;
//  - a check box or radio button takes a row, with the push buttons right after it at the row's end;
//    other statics and lone fields take a whole row, a run of other push buttons a row of its own;
//  - a GroupBox starts a framed group that holds the following items up to a GroupEnd item, the next
//    GroupBox or the command row;
//  - the push buttons at the end of the list are the dialog's commands in a row at the bottom: OK,
//    Cancel, Yes, No, Help ... at the right, the dialog's own (Use Defaults, Finish) at the left. In a
//    property page (WS_CHILD) there is no command row: the sheet has the commands.
// Where that reading is not what the dialog needs, an item's `place` says where it goes (DialogPlace).
// The window is sized once its controls are filled (after WM_INITDIALOG) and grows whenever a text or
// a list needs more room; fields, buttons and wrapped texts keep comfortable minimum widths.
// Radio buttons make one group (WS_GROUP on the first) up to the first item after them that is neither
// a radio button nor a Static, or a GroupEnd: texts between the buttons belong to their choice, and so do
// the other controls that stand between two of its buttons with no text among them (a button's own list,
// field or check box). That item starts the next group; explicit WS_GROUP styles are kept. Items are
// visible and enabled unless `hidden` or WS_DISABLED say otherwise.
//
//     const DialogItem kLoginItems[] = {
//         {DialogControl::Static, 20110, "&Login Name:"},
//         {DialogControl::Edit, 20108, nullptr, ES_AUTOHSCROLL},
//         {DialogControl::Static, 20107, "&Password:"},
//         {DialogControl::Edit, 20109, nullptr, ES_PASSWORD | ES_AUTOHSCROLL},
//         {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
//         {DialogControl::PushButton, IDCANCEL, "Cancel"},
//     };
//     const DialogTemplate kLoginDialog = MakeDialogTemplate(nullptr, 0, 0, 0, kLoginItems);
//     ... {RT_DIALOG, MAKEINTRESOURCE(20106), &kLoginDialog, sizeof kLoginDialog} in the module's table.
#pragma once

#include <cstddef>

#include "platform/ui/WindowTypes.h"

enum class DialogControl : BYTE {
    Static,      // "Static": text (SS_LEFT ...), icon/bitmap (SS_ICON, SS_BITMAP; text "#id"), frames
    GroupBox,    // "Button" with BS_GROUPBOX
    GroupEnd,    // ends the current automatic group (no control)
    Edit,        // "Edit"
    PushButton,  // "Button" (BS_DEFPUSHBUTTON, BS_OWNERDRAW in the style)
    CheckBox,    // "Button", BS_AUTOCHECKBOX unless the style names another check-box type
    RadioButton, // "Button", BS_AUTORADIOBUTTON unless the style says BS_RADIOBUTTON
    ComboBox,    // "ComboBox", CBS_DROPDOWNLIST unless the style names another type
    ListBox,     // "ListBox", with LBS_NOTIFY
    ListView,    // "SysListView32"
    TreeView,    // "SysTreeView32"
    TrackBar,    // "msctls_trackbar32"
    Spin,        // "msctls_updown32" (UDS_AUTOBUDDY: the item before it is its buddy)
    Progress,    // "msctls_progress32"
    Tab,         // "SysTabControl32"
    Animation,   // "SysAnimate32"
    Custom,      // a registered window class named by `className`
};

// Where an item of an automatic layout goes when the rules above would place it otherwise.
enum class DialogPlace : BYTE {
    Auto,    // as the rules say
    Side,    // a push button in the column at the right of the tall field above it in its group
    Command, // a push button in the bottom row of commands, wherever it stands in the list
    Row,     // starts a row of its own: a Static after a field is then no unit of that field
};

// Items with a `place` are written with designated initializers:
//     {.kind = DialogControl::PushButton, .id = 22402, .text = "&Remove", .place = DialogPlace::Side}
struct DialogItem {
    DialogControl kind;
    int id;
    const char* text = nullptr;
    DWORD style = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    bool hidden = false;
    const char* className = nullptr;
    DialogPlace place = DialogPlace::Auto;
};

struct DialogTemplate {
    const char* caption;
    DWORD style; // 0: a modal dialog frame with caption and system menu; WS_CHILD for property pages
    short cx;    // size in dialog units; 0 and 0: automatic layout
    short cy;
    const DialogItem* items;
    std::size_t itemCount;
    const char* fontName = nullptr; // NULL: the application's font family
    WORD pointSize = 8;
};

template <std::size_t N>
constexpr DialogTemplate MakeDialogTemplate(const char* caption, DWORD style, short cx, short cy,
                                            const DialogItem (&items)[N]) {
    return DialogTemplate{caption, style, cx, cy, items, N};
}

// The template of a dialog resource: searches `module` (NULL: the framework's resource handle, then the
// whole resource chain). NULL when there is none.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCSTR name);

// Problems of a template (repeated identifiers, a Spin without a field before it, items of an automatic
// layout with rectangles, a radio button alone in its group ...), one text per problem; empty when the
// template is sound.
CStringArray CheckDialogTemplate(const DialogTemplate& dialog);

// Style of a dialog created from a template.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_3DLOOK = 0x04;
inline constexpr DWORD DS_CONTROL = 0x0400;
