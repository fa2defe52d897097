// Controls in a modeless dialog driven as a user would: the notifications their parent hears, the
// values the framework objects read back, and the edge behaviour of each control.
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include "platform/Resources.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "support/TestSupport.h"

// The shortcut step of Qt's key handling, as a key press from the window system takes it (QtTest's way in).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace {

// IDD_HOST and IDB_STRIP are looked up through kEntries. The control ids must stay unique and
// match kHostItems.
enum : int {
    IDD_HOST = 300,
    IDC_TRACK = 301,
    IDC_COLUMNS = 302,
    IDC_SPIN = 303,
    IDC_PROGRESS = 304,
    IDC_TREE = 305,
    IDC_LIST = 306,
    IDC_TABS = 307,
    IDC_CLIP = 308,
    IDC_PASSWORD = 309,
    IDC_NAMES = 310,
    IDC_EDITABLE = 311,
    IDC_CHOICES = 312,
    IDC_THREE = 313,
    IDC_MNEMONIC_BOX = 314,
    IDC_MNEMONIC_PUSH = 315,
    IDB_STRIP = 320,
};

// The last four numbers of each item are the control's x, y, width and height in the template.
// UDS_AUTOBUDDY takes the control just before the spin as its buddy, so IDC_COLUMNS must stay
// directly ahead of IDC_SPIN, as the spin test checks.
const DialogItem kHostItems[] = {
    {DialogControl::TrackBar, IDC_TRACK, nullptr, TBS_AUTOTICKS, 5, 5, 100, 15},
    {DialogControl::Edit, IDC_COLUMNS, nullptr, ES_AUTOHSCROLL, 5, 25, 40, 12},
    {DialogControl::Spin, IDC_SPIN, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
     45, 25, 10, 12},
    {DialogControl::Progress, IDC_PROGRESS, nullptr, 0, 5, 40, 100, 8},
    {DialogControl::TreeView, IDC_TREE, nullptr, TVS_HASBUTTONS | TVS_LINESATROOT, 5, 50, 100, 80},
    {DialogControl::ListView, IDC_LIST, nullptr, LVS_REPORT, 110, 50, 120, 80},
    {DialogControl::Tab, IDC_TABS, nullptr, 0, 110, 5, 120, 40},
    {DialogControl::Animation, IDC_CLIP, nullptr, 0, 240, 5, 40, 40},
    {DialogControl::Edit, IDC_PASSWORD, nullptr, ES_PASSWORD | ES_AUTOHSCROLL, 240, 50, 60, 12},
    {DialogControl::ListBox, IDC_NAMES, nullptr, LBS_SORT | LBS_NOTIFY | LBS_EXTENDEDSEL, 240, 65, 60, 40},
    {DialogControl::ComboBox, IDC_EDITABLE, nullptr, CBS_DROPDOWN, 240, 110, 60, 60},
    {DialogControl::ComboBox, IDC_CHOICES, nullptr, CBS_DROPDOWNLIST, 240, 125, 60, 60},
    {DialogControl::CheckBox, IDC_THREE, "Three", BS_AUTO3STATE, 240, 140, 60, 10},
    {DialogControl::CheckBox, IDC_MNEMONIC_BOX, "&Binary", 0, 110, 135, 60, 10},
    {DialogControl::PushButton, IDC_MNEMONIC_PUSH, "&Get", 0, 110, 147, 60, 12},
};
const DialogTemplate kHost = MakeDialogTemplate("Host", WS_POPUP | WS_CAPTION, 300, 160, kHostItems);

// A 32 x 15 bitmap of two 16-pixel images: the left one red with a magenta corner, the right one blue.
std::vector<BYTE> MakeStripBitmap() {
    // Two 16-pixel images side by side, 15 rows high, to match the 16×15 image lists made from
    // this bitmap.
    const int width = 32;
    const int height = 15;
    // Zero-initialised, so the compression and colour fields stay 0: uncompressed 24-bit data with
    // no colour table after the header.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // The bitmap data begins directly with the info header; there is no file header in front of
    // it.
    std::vector<BYTE> data(sizeof header);
    std::memcpy(data.data(), &header, sizeof header);
    // Rows round up to a multiple of 4 bytes. 32 × 3 = 96 is already a multiple of 4, so no
    // padding is added here.
    int stride = (width * 3 + 3) & ~3;
    // The row variable counts from the top. Appending row 14 first stores the bottom line first,
    // as a bottom-up bitmap requires, and rows 0–3 become the top-left magenta corner.
    for (int row = height - 1; row >= 0; --row) { // bottom-up rows
        std::vector<BYTE> line(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            bool corner = x < 4 && row < 4;
            BYTE r = x < 16 ? 255 : 0, g = 0, b = x < 16 ? 0 : 255;
            if (corner)
                r = 255, g = 0, b = 255;
            // Each pixel is stored blue, green, red.
            line[static_cast<std::size_t>(x * 3)] = b;
            line[static_cast<std::size_t>(x * 3 + 1)] = g;
            line[static_cast<std::size_t>(x * 3 + 2)] = r;
        }
        data.insert(data.end(), line.begin(), line.end());
    }
    return data;
}
// Defined before kEntries in this file, so its dynamic initialisation runs first and kEntries
// takes the pointer of a filled vector.
const std::vector<BYTE> kStrip = MakeStripBitmap();

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_HOST), &kHost, sizeof kHost},
    {RT_BITMAP, MAKEINTRESOURCE(IDB_STRIP), kStrip.data(), kStrip.size()},
};
} // namespace
QRT_TEST_RESOURCES(kEntries)
namespace {

// The code is the notification or scroll code, the id is the sending control's, and the detail is
// an extra value for the notices that carry one.
struct Notice {
    UINT message;
    UINT code;
    int id;
    LPARAM detail;
};

// The host records every notification its controls send.
class CHostDialog : public CDialog {
public:
    CHostDialog() : CDialog(IDD_HOST) {}
    std::vector<Notice> heard;
    bool refuseDelta = false;
    bool refuseTab = false;

    // Each notice is recorded before the dialog's normal handling, and that handling still runs
    // afterwards. For scroll messages, the low word of wParam is the code, the high word is the
    // position (kept as the detail), and the id comes from the control handle in lParam. For
    // WM_COMMAND, the high word is the notification and the low word is the id.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_HSCROLL || message == WM_VSCROLL)
            heard.push_back({message, LOWORD(static_cast<DWORD>(wParam)),
                             ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)),
                             HIWORD(static_cast<DWORD>(wParam))});
        if (message == WM_COMMAND)
            heard.push_back(
                {message, HIWORD(static_cast<DWORD>(wParam)), LOWORD(static_cast<DWORD>(wParam)), 0});
        if (message == WM_NOTIFY) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            LPARAM detail = 0;
            if (header->code == TVN_SELCHANGED)
                detail = reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew.lParam;
            if (header->code == LVN_ITEMCHANGED)
                detail = reinterpret_cast<NMLISTVIEW*>(lParam)->iItem * 16 +
                         reinterpret_cast<NMLISTVIEW*>(lParam)->uNewState;
            heard.push_back({message, header->code, static_cast<int>(header->idFrom), detail});
            // Returning TRUE from UDN_DELTAPOS or TCN_SELCHANGING refuses the change without
            // passing the message on.
            if (header->code == UDN_DELTAPOS && refuseDelta)
                return TRUE;
            if (header->code == TCN_SELCHANGING && refuseTab)
                return TRUE;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    // Matches any recorded notice, whatever its detail or position in the list.
    bool Heard(UINT message, UINT code, int id) const {
        return std::any_of(heard.begin(), heard.end(), [&](const Notice& h) {
            return h.message == message && h.code == code && h.id == id;
        });
    }
};

using qrt::ui::ModalKind;
using qrt::ui::ModalWindow;

class ControlsTest : public UiTest {
protected:
    // The host is created modeless and shown, and the list is cleared so that notices sent during
    // creation do not count.
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(host.Create(IDD_HOST));
        host.ShowWindow(SW_SHOW);
        host.heard.clear();
    }
    void TearDown() override {
        host.DestroyWindow();
        UiTest::TearDown();
    }
    // A fresh driver over the host's handle for each use, acting on controls by id as a user
    // would.
    ModalWindow Window() { return ModalWindow(ModalKind::Dialog, host.m_hWnd, IDD_HOST); }
    CHostDialog host;
};

TEST_F(ControlsTest, TrackBarReportsUserMovesToItsParent) {
    auto* track = static_cast<CSliderCtrl*>(host.GetDlgItem(IDC_TRACK));
    track->SetRange(0, 16);
    track->SetPos(4);
    // A position set by the program sends no scroll notice.
    EXPECT_FALSE(host.Heard(WM_HSCROLL, SB_THUMBPOSITION, IDC_TRACK))
        << "the program's own settings are not reported";
    // A user's move reports the thumb position and ends with TB_ENDTRACK as the last notice.
    EXPECT_TRUE(Window().Select(IDC_TRACK, 12));
    EXPECT_EQ(track->GetPos(), 12);
    ASSERT_GE(host.heard.size(), 2u);
    EXPECT_TRUE(host.Heard(WM_HSCROLL, SB_THUMBPOSITION, IDC_TRACK));
    EXPECT_EQ(host.heard.back().code, TB_ENDTRACK);
    // 40 is above the 0–16 range and is clamped to 16.
    Window().Select(IDC_TRACK, 40);
    EXPECT_EQ(track->GetPos(), 16) << "the position stays within the range";
}

TEST_F(ControlsTest, SpinButtonDrivesItsBuddyWithinItsRange) {
    auto* spin = static_cast<CSpinButtonCtrl*>(host.GetDlgItem(IDC_SPIN));
    EXPECT_EQ(spin->GetBuddy()->m_hWnd, host.GetDlgItem(IDC_COLUMNS)->m_hWnd);
    spin->SetRange32(20, 200);
    spin->SetPos32(80);
    // UDS_SETBUDDYINT writes each position into the buddy as text.
    EXPECT_EQ(host.GetDlgItemTextString(IDC_COLUMNS), "80");
    // Three steps up from 80 give 83, and the parent hears UDN_DELTAPOS before the scroll message.
    EXPECT_TRUE(Window().Spin(IDC_SPIN, 3));
    EXPECT_EQ(host.GetDlgItemTextString(IDC_COLUMNS), "83");
    EXPECT_TRUE(host.Heard(WM_NOTIFY, UDN_DELTAPOS, IDC_SPIN));
    EXPECT_TRUE(host.Heard(WM_VSCROLL, SB_THUMBPOSITION, IDC_SPIN));
    // The typed text is the position.
    host.SetDlgItemText(IDC_COLUMNS, "199");
    Window().Spin(IDC_SPIN, 5);
    EXPECT_EQ(spin->GetPos32(), 200) << "no wrapping without UDS_WRAP";
    host.refuseDelta = true;
    // 200 − 1 would give 199, but refuseDelta makes the host return TRUE, so the position stays
    // put.
    Window().Spin(IDC_SPIN, -1);
    EXPECT_EQ(spin->GetPos32(), 200) << "the parent refused the change";
    BOOL error = FALSE;
    host.SetDlgItemText(IDC_COLUMNS, "abc");
    // Text that is not a number sets the error flag.
    spin->GetPos32(&error);
    EXPECT_TRUE(error);
}

TEST_F(ControlsTest, ProgressBarStepsAndStartsAgainPastTheEnd) {
    auto* bar = static_cast<CProgressCtrl*>(host.GetDlgItem(IDC_PROGRESS));
    bar->SetRange32(0, 100);
    bar->SetStep(40);
    // Steps of 40 in 0–100 go 40 and 80. The third step reaches 120, past the end, and the bar
    // restarts and shows 20.
    bar->StepIt();
    bar->StepIt();
    EXPECT_EQ(bar->GetPos(), 80);
    bar->StepIt();
    EXPECT_EQ(bar->GetPos(), 20);
    // Positions set beyond the range are clamped to its upper end.
    bar->SetPos(500);
    EXPECT_EQ(bar->GetPos(), 100);
}

TEST_F(ControlsTest, TreeItemsSelectionHitTestAndDeletion) {
    auto* tree = static_cast<CTreeCtrl*>(host.GetDlgItem(IDC_TREE));
    // The item data values 0x00, 0x40, 0x50 and 0x01 identify the items in the notices that
    // follow.
    HTREEITEM root =
        tree->InsertItem(TVIF_TEXT | TVIF_PARAM, "Common Rules", 0, 0, 0, 0, 0x00, TVI_ROOT, TVI_LAST);
    HTREEITEM first =
        tree->InsertItem(TVIF_TEXT | TVIF_PARAM, "Before Page", 0, 0, 0, 0, 0x40, root, TVI_LAST);
    HTREEITEM second =
        tree->InsertItem(TVIF_TEXT | TVIF_PARAM, "After Page", 0, 0, 0, 0, 0x50, root, TVI_LAST);
    HTREEITEM page = tree->InsertItem(TVIF_TEXT | TVIF_PARAM, "Login", 0, 0, 0, 0, 0x01, TVI_ROOT, TVI_LAST);
    EXPECT_EQ(tree->GetCount(), 4u);
    EXPECT_EQ(tree->GetChildItem(root), first);
    EXPECT_EQ(tree->GetNextSiblingItem(first), second);
    EXPECT_EQ(tree->GetParentItem(second), root);
    EXPECT_EQ(tree->GetNextSiblingItem(root), page);
    EXPECT_EQ(tree->GetItemData(second), 0x50u);
    tree->Expand(root, TVE_EXPAND);
    EXPECT_FALSE(host.Heard(WM_NOTIFY, TVN_ITEMEXPANDED, IDC_TREE))
        << "the program's expanding is not reported";

    // The program's selection is reported with the new item.
    tree->SelectItem(first);
    ASSERT_TRUE(host.Heard(WM_NOTIFY, TVN_SELCHANGED, IDC_TREE));
    // The detail recorded for TVN_SELCHANGED is the new item's lParam.
    EXPECT_EQ(host.heard.back().detail, 0x40);

    // A click on the second item's text: the hit test finds it and the parent hears NM_CLICK.
    RECT rect;
    ASSERT_TRUE(tree->GetItemRect(second, &rect, TRUE));
    // The middle of the label rectangle, so the hit test reports TVHT_ONITEMLABEL.
    POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    UINT flags = 0;
    EXPECT_EQ(tree->HitTest(middle, &flags), second);
    EXPECT_TRUE(flags & TVHT_ONITEMLABEL);
    host.heard.clear();
    EXPECT_TRUE(Window().Click(IDC_TREE, middle));
    EXPECT_EQ(tree->GetSelectedItem(), second);
    EXPECT_TRUE(host.Heard(WM_NOTIFY, NM_CLICK, IDC_TREE));
    // The click also moves the pointer, so the cursor's client position hits the same item.
    POINT cursor;
    ::GetCursorPos(&cursor);
    ::ScreenToClient(tree->m_hWnd, &cursor);
    EXPECT_EQ(tree->HitTest(cursor), second) << "the pointer is where the click was";
    // A point far below every item hits nothing.
    EXPECT_EQ(tree->HitTest(POINT{middle.x, 10000}), nullptr);

    // Deleting the selected item tells of the deletion and moves the selection.
    host.heard.clear();
    // Deleting the selected item sends TVN_DELETEITEM and moves the selection elsewhere, which
    // reports TVN_SELCHANGED.
    EXPECT_TRUE(tree->DeleteItem(second));
    EXPECT_TRUE(host.Heard(WM_NOTIFY, TVN_DELETEITEM, IDC_TREE));
    EXPECT_TRUE(host.Heard(WM_NOTIFY, TVN_SELCHANGED, IDC_TREE));
    EXPECT_NE(tree->GetSelectedItem(), second);
    // The stale handle no longer names an item, so its text comes back empty.
    EXPECT_EQ(tree->GetItemText(second), "") << "a deleted item's handle is refused";
    EXPECT_EQ(tree->GetCount(), 3u);
}

TEST_F(ControlsTest, TreeCheckBoxesAndImages) {
    auto* tree = static_cast<CTreeCtrl*>(host.GetDlgItem(IDC_TREE));
    // Check boxes are turned on after the tree is created; state image 2 is the checked box.
    tree->ModifyStyle(0, TVS_CHECKBOXES);
    HTREEITEM item = tree->InsertItem("Option");
    EXPECT_FALSE(tree->GetCheck(item));
    tree->SetCheck(item, TRUE);
    EXPECT_TRUE(tree->GetCheck(item));
    EXPECT_EQ(tree->GetItemState(item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));

    CImageList images;
    ASSERT_TRUE(images.Create(16, 15, ILC_COLOR24 | ILC_MASK, 0, 20));
    CBitmap strip;
    ASSERT_TRUE(strip.LoadBitmap(IDB_STRIP));
    // The 32-pixel-wide strip splits into two 16-pixel images, with magenta as the mask. Add
    // returns the index of the first image added, which is 0.
    EXPECT_EQ(images.Add(&strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    tree->SetImageList(&images, TVSIL_NORMAL);
    EXPECT_TRUE(tree->SetItemImage(item, 1, 1));
    int image = -1, selected = -1;
    tree->GetItemImage(item, image, selected);
    EXPECT_EQ(image, 1);
    // The image list is detached before the local list goes out of scope.
    tree->SetImageList(nullptr, TVSIL_NORMAL);
}

TEST_F(ControlsTest, ImageListDrawsWithTheMaskColourTransparent) {
    CImageList images;
    // Built from the strip resource with 16-pixel images, no room to grow, and magenta as the mask
    // colour.
    ASSERT_TRUE(images.Create(IDB_STRIP, 16, 0, RGB(255, 0, 255)));
    EXPECT_EQ(images.GetImageCount(), 2);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap canvas;
    canvas.CreateBitmap(16, 15, 1, 32, nullptr);
    memory.SelectObject(&canvas);
    memory.PatBlt(0, 0, 16, 15, WHITENESS);
    ASSERT_TRUE(images.Draw(&memory, 0, POINT{0, 0}, ILD_TRANSPARENT));
    // (1, 1) lies in the 4×4 magenta corner, so the white background shows through.
    EXPECT_EQ(memory.GetPixel(1, 1), RGB(255, 255, 255)) << "the magenta corner lets the background show";
    EXPECT_EQ(memory.GetPixel(10, 5), RGB(255, 0, 0));
    // Only images 0 and 1 exist, so index 7 draws nothing and fails.
    EXPECT_FALSE(images.Draw(&memory, 7, POINT{0, 0}, ILD_NORMAL));
    CBitmap missing;
    // No resource is registered under this id.
    EXPECT_FALSE(missing.LoadBitmap(4711));
}

TEST_F(ControlsTest, ListViewColumnsSelectionSortingAndSearch) {
    auto* list = static_cast<CListCtrl*>(host.GetDlgItem(IDC_LIST));
    list->InsertColumn(0, "Host", LVCFMT_LEFT, 80);
    list->InsertColumn(1, "User", LVCFMT_LEFT, 60);
    const char* hosts[] = {"gamma", "alpha", "beta"};
    for (int i = 0; i < 3; ++i) {
        // InsertItem returns the new row. The data values 1, 2 and 3 go to gamma, alpha and beta.
        int at = list->InsertItem(i, hosts[i]);
        list->SetItemText(at, 1, "root");
        list->SetItemData(at, static_cast<DWORD_PTR>(i + 1));
    }
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 1), "root");
    // The last column sized to its header fills the rest of the list, and keeps filling it as it grows.
    EXPECT_TRUE(list->SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER));
    std::vector<int> filled;
    for (int width : {260, 320}) {
        list->SetWindowPos(nullptr, 0, 0, width, 120, SWP_NOMOVE | SWP_NOZORDER);
        qrt::ui::ProcessPendingEvents();
        filled.push_back(list->GetColumnWidth(0) + list->GetColumnWidth(1));
        // With 8 pixels allowed for the frame, the two columns together span the list at both
        // widths.
        EXPECT_GT(filled.back(), width - 8) << width;
    }
    // Growing the list by 60 pixels grows the last column by the same 60.
    EXPECT_EQ(filled[1] - filled[0], 60);
    host.heard.clear();
    // Selecting beta (row 2) is a program change, but it is still reported as LVN_ITEMCHANGED.
    list->SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(host.Heard(WM_NOTIFY, LVN_ITEMCHANGED, IDC_LIST));
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list->GetSelectedCount(), 1u);
    POSITION position = list->GetFirstSelectedItemPosition();
    EXPECT_EQ(list->GetNextSelectedItem(position), 2);
    // The position becomes null after the last selected item.
    EXPECT_EQ(position, nullptr);

    // Sorting by item data keeps the selection with its item.
    list->SortItems([](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }, 0);
    EXPECT_EQ(list->GetItemText(0, 0), "beta");
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 0);
    LVFINDINFO find;
    find.flags = LVFI_PARAM;
    find.lParam = 2;
    // The data value 2 belongs to alpha, now at row 1.
    EXPECT_EQ(list->FindItem(&find), 1);
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    // A partial search ignores case, so "GAM" finds gamma at row 2.
    find.psz = "GAM";
    EXPECT_EQ(list->FindItem(&find), 2);

    // A user's click selects the row under the pointer.
    RECT rect;
    ASSERT_TRUE(list->GetItemRect(1, &rect, 0));
    host.heard.clear();
    // Five pixels into row 1 selects that row, and the parent hears NM_CLICK.
    Window().Click(IDC_LIST, POINT{rect.left + 5, (rect.top + rect.bottom) / 2});
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_TRUE(host.Heard(WM_NOTIFY, NM_CLICK, IDC_LIST));

    // Check boxes are added as an extended style after the rows exist.
    list->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list->SetCheck(0, TRUE);
    EXPECT_TRUE(list->GetCheck(0));
    EXPECT_FALSE(list->GetCheck(1));
    EXPECT_TRUE(list->DeleteAllItems());
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(ControlsTest, TabControlAsksBeforeChanging) {
    auto* tabs = static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TABS));
    tabs->InsertItem(0, "General");
    tabs->InsertItem(1, "Advanced");
    EXPECT_EQ(tabs->GetItemCount(), 2);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    // A user's choice is reported with TCN_SELCHANGE.
    EXPECT_TRUE(Window().Select(IDC_TABS, 1));
    EXPECT_TRUE(host.Heard(WM_NOTIFY, TCN_SELCHANGE, IDC_TABS));
    host.refuseTab = true;
    // refuseTab makes TCN_SELCHANGING return TRUE, so the tab stays at 1.
    Window().Select(IDC_TABS, 0);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    RECT area{0, 0, 200, 100};
    // With FALSE, the window rectangle shrinks to the display area, whose top lies below the tab
    // row.
    tabs->AdjustRect(FALSE, &area);
    EXPECT_GT(area.top, 0);
}

TEST_F(ControlsTest, StandardControlsFollowTheirStyles) {
    ModalWindow w = Window();
    // A password field types like any other and hands out its text to the program.
    w.SetText(IDC_PASSWORD, "secret");
    EXPECT_EQ(host.GetDlgItemTextString(IDC_PASSWORD), "secret");
    static_cast<CEdit*>(host.GetDlgItem(IDC_PASSWORD))->SetLimitText(4);
    w.SetText(IDC_PASSWORD, "longer");
    EXPECT_EQ(host.GetDlgItemTextString(IDC_PASSWORD), "long") << "typing stops at the limit";
    host.SetDlgItemText(IDC_PASSWORD, "longer");
    EXPECT_EQ(host.GetDlgItemTextString(IDC_PASSWORD), "longer") << "the program's text ignores the limit";

    auto* names = static_cast<CListBox*>(host.GetDlgItem(IDC_NAMES));
    // LBS_SORT orders the strings without regard to case: Alpha, charlie, delta.
    for (const char* name : {"delta", "Alpha", "charlie"})
        names->AddString(name);
    CString text;
    names->GetText(0, text);
    EXPECT_EQ(text, "Alpha") << "sorted without regard to case";
    // LBS_EXTENDEDSEL lets both rows 0 and 2 be selected at once.
    names->SetSel(0);
    names->SetSel(2);
    int selected[4] = {};
    EXPECT_EQ(names->GetSelItems(4, selected), 2);
    EXPECT_EQ(selected[1], 2);
    // The exact search ignores case, so it finds charlie at row 1.
    EXPECT_EQ(names->FindStringExact(-1, "CHARLIE"), 1);

    auto* editable = static_cast<CComboBox*>(host.GetDlgItem(IDC_EDITABLE));
    editable->AddString("vt100");
    // Typing into the field of an editable box sends CBN_EDITCHANGE.
    w.SetText(IDC_EDITABLE, "custom");
    EXPECT_EQ(host.GetDlgItemTextString(IDC_EDITABLE), "custom");
    EXPECT_TRUE(host.Heard(WM_COMMAND, CBN_EDITCHANGE, IDC_EDITABLE));
    auto* choices = static_cast<CComboBox*>(host.GetDlgItem(IDC_CHOICES));
    choices->AddString("one");
    // The list has no sort style, so "two" is appended at index 1, which is where its data is read
    // back.
    choices->SetItemData(choices->AddString("two"), 42);
    EXPECT_EQ(choices->GetCurSel(), CB_ERR);
    // "T" is a prefix of "two" only, so index 1 is chosen and its text shows in the box.
    EXPECT_EQ(choices->SelectString(-1, "T"), 1);
    EXPECT_EQ(choices->GetItemData(1), 42u);
    EXPECT_EQ(host.GetDlgItemTextString(IDC_CHOICES), "two");
    // A box whose list drops down is made and moved as tall as box and list together; the box keeps the
    // height of its text.
    CComboBox dropping;
    // The 1000-pixel height includes the list, so the box alone ends up much lower.
    ASSERT_TRUE(dropping.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 0, 80, 1000}, &host, 1999));
    RECT box{};
    dropping.GetWindowRect(&box);
    const LONG boxHeight = box.bottom - box.top;
    EXPECT_LT(boxHeight, 60);
    dropping.MoveWindow(0, 0, 80, 300);
    dropping.GetWindowRect(&box);
    // Moving the box with a new total height leaves the box's own height unchanged.
    EXPECT_EQ(box.bottom - box.top, boxHeight);
    dropping.DestroyWindow();

    // A three-state box cycles unchecked, checked, indeterminate.
    EXPECT_EQ(w.GetCheck(IDC_THREE), BST_UNCHECKED);
    w.Press(IDC_THREE);
    EXPECT_EQ(w.GetCheck(IDC_THREE), BST_CHECKED);
    w.Press(IDC_THREE);
    EXPECT_EQ(w.GetCheck(IDC_THREE), BST_INDETERMINATE);
}

// A box narrower than an item (a box with a field of its own grows only for what it can show whole)
// opens a list that shows the item whole.
TEST_F(ControlsTest, TheOpenListShowsAnItemWiderThanItsBox) {
    auto* editable = static_cast<CComboBox*>(host.GetDlgItem(IDC_EDITABLE));
    const CString item = "a-host-name-much-longer-than-its-box.example.com";
    editable->AddString(item.c_str());
    auto* box = qobject_cast<QComboBox*>(qrt::ui::WidgetOf(editable->m_hWnd));
    ASSERT_NE(box, nullptr);
    const int itemWidth = box->fontMetrics().horizontalAdvance(QString::fromStdString(item));
    // This is the precondition: the item must be wider than the box, or the check below proves
    // nothing.
    ASSERT_LT(box->width(), itemWidth);
    editable->ShowDropDown(TRUE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(box->view()->isVisible());
    // The open list grows wider than the item even though the box does not.
    EXPECT_GT(box->view()->width(), itemWidth);
    editable->ShowDropDown(FALSE);
}

// Alt and a button's letter click it before the next key is read: Enter typed right behind Alt+B must
// find the box checked.
TEST_F(ControlsTest, AButtonsMnemonicClicksItAtOnce) {
    QWidget* window = qrt::ui::WidgetOf(host.m_hWnd);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    // Activation arrives through queued events, so they are processed until the window is active
    // or 10 seconds pass.
    const auto deadline = qrt::test::Deadline(10000);
    while (QApplication::activeWindow() != window && std::chrono::steady_clock::now() < deadline)
        qrt::ui::ProcessPendingEvents();
    ASSERT_EQ(QApplication::activeWindow(), window) << "a mnemonic works in the active window only";
    for (const auto& [id, key] : {std::pair{IDC_MNEMONIC_BOX, Qt::Key_B}, std::pair{IDC_MNEMONIC_PUSH, Qt::Key_G}}) {
        SCOPED_TRACE(id);
        host.heard.clear();
        // The Alt+letter shortcut goes straight through Qt's shortcut step, and with no event
        // processing in between the click must already have been heard when the call returns.
        EXPECT_TRUE(qt_sendShortcutOverrideEvent(window, 0, key, Qt::AltModifier));
        EXPECT_TRUE(host.Heard(WM_COMMAND, BN_CLICKED, id));
    }
    // Alt+B toggled the box's check.
    EXPECT_EQ(Window().GetCheck(IDC_MNEMONIC_BOX), BST_CHECKED);
}

TEST_F(ControlsTest, ToolTipsAskTheirWindowForCallbackText) {
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&host));
    CWnd* track = host.GetDlgItem(IDC_TRACK);
    CWnd* list = host.GetDlgItem(IDC_LIST);
    tips.AddTool(track, "Blink rate");
    // A tool added without text gets its text by a callback: asking for it sends TTN_NEEDTEXT,
    // whose id field holds the tool window's handle.
    tips.AddTool(list);
    EXPECT_EQ(tips.GetToolText(track), "Blink rate");
    EXPECT_EQ(tips.GetToolText(list), "");
    EXPECT_TRUE(
        host.Heard(WM_NOTIFY, TTN_NEEDTEXT, static_cast<int>(reinterpret_cast<UINT_PTR>(list->m_hWnd))));
    // A deactivated tooltip reports no text for any tool.
    tips.Activate(FALSE);
    EXPECT_EQ(tips.GetToolText(track), "");
}

TEST_F(ControlsTest, AnimationOpensOnlyClipFiles) {
    auto* clip = static_cast<CAnimateCtrl*>(host.GetDlgItem(IDC_CLIP));
    CString path = qrt::test::TestHome() + "/About.avi";
    // The file does not exist yet, so opening it fails.
    EXPECT_FALSE(clip->Open(path.c_str()));
    // The length is given explicitly because the content has embedded zero bytes that would cut a
    // plain C string short.
    qrt::test::WriteFile(path, std::string("RIFF\x10\0\0\0AVI LIST", 16));
    EXPECT_TRUE(clip->Open(path.c_str()));
    EXPECT_FALSE(clip->IsPlaying());
    // A successful Play makes IsPlaying true until Stop.
    EXPECT_TRUE(clip->Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1)));
    EXPECT_TRUE(clip->IsPlaying());
    clip->Stop();
    EXPECT_FALSE(clip->IsPlaying());
    qrt::test::WriteFile(path, "not a clip at all");
    // Text without the header bytes written above is refused.
    EXPECT_FALSE(clip->Open(path.c_str()));
}

} // namespace
