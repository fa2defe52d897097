// The map bar, its item list and the mapping list dialog.
#include "kmap/CMapBar.h"

#include <algorithm>
#include <limits>

#include "kmap/CKeyMapDoc.h"
#include "kmap/CMainFrame.h"
#include "kmap/KeyMapIcons.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/SystemColors.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowDC.h"

BEGIN_MESSAGE_MAP(CMapDataCtrl, CListBox)
ON_WM_SIZE()
ON_WM_KEYUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

// The list keeps track of at most this many selected entries, as the bar's operations read them.
constexpr int kMaxSelected = 100;

// Null when the main window is not a CMainFrame or when it has no active key map; every caller
// below checks for that.
CKeyMapDoc* ActiveDocument() {
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return frame ? frame->GetKeyMapDocument() : nullptr;
}

// Room left after the widest text so that its last letter is not at the list's edge.
constexpr int kExtentMargin = 20;
// An entry line is an icon high; its text starts after the icon.
constexpr int kItemHeight = 16;
// The icon is drawn 16 pixels wide at the entry's left edge, so text at left + 18 leaves a 2-pixel
// gap after it.
constexpr int kTextIndent = 18;

// An entry's colours (the highlight while it is selected) over its whole rectangle.
void DrawEntryBackground(CDC* dc, const DRAWITEMSTRUCT* item) {
    // Fills the whole rectangle on every draw, so a redraw without ODS_SELECTED also wipes out an
    // old highlight. Transparent mode then keeps text output from painting its own background over
    // the fill.
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&item->rcItem, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->SetBkMode(TRANSPARENT);
}

void DrawEntryFocus(CDC* dc, const DRAWITEMSTRUCT* item) {
    // The focus rectangle is drawn only for the entry that has the focus, and only on a focus
    // change or a full draw.
    if ((item->itemState & ODS_FOCUS) &&
        (item->itemAction & (ODA_FOCUS | ODA_DRAWENTIRE)))
        dc->DrawFocusRect(&item->rcItem);
}

// The lists' font (the platform's small dialog font), made on first use.
CFont& ListFont(CFont& font) {
    // Created once per CFont and reused after that; CreatePointFont takes tenths of a point, so 80
    // is 8 points.
    if (!font.GetSafeHandle())
        font.CreatePointFont(80, "DejaVu Sans");
    return font;
}

// The lists remember the longest text by its letters: in UTF-8 a letter beyond ASCII takes several bytes.
int Letters(const CString& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "aé" is
    // three bytes but two letters.
    return static_cast<int>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

int TextWidth(CWnd* window, CFont& font, const CString& text) {
    // Without a window the width is 0, so the extent becomes just x plus the margin.
    if (!window->m_hWnd)
        return 0;
    CClientDC dc(window);
    // Measures with the same font DrawItem uses, so the extent matches the drawn text; the old
    // font goes back afterwards.
    CFont* old = dc.SelectObject(&ListFont(font));
    const int width = static_cast<int>(dc.GetTextExtent(text).cx);
    dc.SelectObject(old);
    return width;
}

void DrawItemIcon(CDC* dc, int x, int y, int type) {
    // A kind without an icon draws nothing, and its text still starts at the indent.
    if (HICON icon = ItemTypeIcon(type))
        DrawIconEx(dc->GetSafeHdc(), x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
}

} // namespace

CString CMapDataCtrl::ItemText(const CMapItem* item) {
    // Sequences show their readable form; every other kind shows its plain text.
    return item->GetType() == CMapItem::typeSequence ? item->GetReadableSequence() : item->GetText();
}

BOOL CMapDataCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Owner-draw-fixed and has-strings are added to whatever style the caller passes, so
    // MeasureItem and DrawItem always run.
    if (!CreateEx(WS_EX_CLIENTEDGE, "ListBox", nullptr, style | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, rect, parent,
                  id))
        return FALSE;
    // A tool tip that fails to create does not fail the list. Tool id 1 covers the client area as
    // it is at creation.
    if (m_toolTip.Create(this)) {
        RECT client;
        GetClientRect(&client);
        m_toolTip.AddTool(this, KeyMapProgramString(IDS_ITEM_TOOL_TIP).c_str(), &client, 1);
        m_toolTip.Activate(TRUE);
    }
    return TRUE;
}

void CMapDataCtrl::OnSize(UINT type, int cx, int cy) {
    CListBox::OnSize(type, cx, cy);
    // The tool covers the whole list as it is now.
    if (m_toolTip.m_hWnd) {
        const RECT client{0, 0, cx, cy};
        // Removes tool 1 and adds it again with the new size, so the tip area follows the list
        // when it is resized.
        m_toolTip.DelTool(this, 1);
        m_toolTip.AddTool(this, KeyMapProgramString(IDS_ITEM_TOOL_TIP).c_str(), &client, 1);
    }
}

BOOL CMapDataCtrl::PreTranslateMessage(MSG* msg) {
    // Passes on mouse moves and button messages from WM_MOUSEMOVE to WM_RBUTTONDBLCLK so the tip
    // can show and hide.
    if (m_toolTip.m_hWnd && msg->message >= WM_MOUSEMOVE && msg->message <= WM_RBUTTONDBLCLK)
        m_toolTip.RelayEvent(msg);
    return CListBox::PreTranslateMessage(msg);
}

void CMapDataCtrl::MeasureItem(LPMEASUREITEMSTRUCT item) {
    // Every line is the fixed icon height, whatever its text.
    item->itemHeight = kItemHeight;
}

void CMapDataCtrl::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    const auto* mapItem = reinterpret_cast<const CMapItem*>(item->itemData);
    // A negative itemID (a focus draw on an empty list) draws nothing, not even the focus
    // rectangle.
    if (!dc || !mapItem || static_cast<int>(item->itemID) < 0)
        return;
    DrawEntryBackground(dc, item);
    CFont* old = dc->SelectObject(&ListFont(m_font));
    const CString text = ItemText(mapItem);
    // The extent also grows while drawing, so a text that got longer after it was inserted still
    // widens the scrolling.
    UpdateExtent(text, 0);
    dc->TextOut(item->rcItem.left + kTextIndent, item->rcItem.top + 2, text);
    DrawItemIcon(dc, item->rcItem.left, item->rcItem.top, mapItem->GetType());
    dc->SelectObject(old);
    DrawEntryFocus(dc, item);
}

void CMapDataCtrl::UpdateExtent(const CString& text, int x) {
    // Only a text with more letters than the longest so far changes anything. With a max of 10 and
    // a 12-letter text, the max becomes 12 and the extent becomes its pixel width + x + 20.
    if (Letters(text) <= m_nMaxTextLength)
        return;
    m_nMaxTextLength = Letters(text);
    SetHorizontalExtent(TextWidth(this, m_font, text) + x + kExtentMargin);
}

void CMapDataCtrl::AddItemAt(int index, CMapItem* item) {
    const CString text = ItemText(item);
    // The index InsertString returns is the one that gets the item pointer.
    const int entry = InsertString(index, text.c_str());
    SetItemDataPtr(entry, item);
    UpdateExtent(text, 0);
}

void CMapDataCtrl::DeleteSelectedItems() {
    CKeyMapDoc* document = ActiveDocument();
    int selected[kMaxSelected];
    // Reads at most kMaxSelected indices.
    const int count = GetSelItems(kMaxSelected, selected);
    // Goes from the last selected entry to the first, so each deletion leaves the lower indices
    // valid. With 2 and 5 selected, deleting 5 first keeps 2 in place.
    for (int i = count - 1; i >= 0; --i) {
        auto* item = static_cast<CMapItem*>(GetItemDataPtr(selected[i]));
        // Deleting an entry as long as the longest resets the max, which sends the loop below to
        // re-measure the entries left.
        if (Letters(ItemText(item)) >= m_nMaxTextLength)
            m_nMaxTextLength = 0;
        DeleteString(static_cast<UINT>(selected[i]));
        // The item pointer was read before its entry went; the document then drops the item it
        // owns.
        if (document)
            document->RemoveItem(item);
    }
    if (m_nMaxTextLength == 0) {
        // Starting from zero extent and max 0, each remaining text that is longer than the longest
        // before it widens the extent.
        SetHorizontalExtent(0);
        for (int i = 0; i < GetCount(); ++i)
            UpdateExtent(ItemText(static_cast<CMapItem*>(GetItemDataPtr(i))), 0);
    }
}

void CMapDataCtrl::OnKeyUp(UINT key, UINT, UINT) {
    // The Delete key, once released, deletes the selected entries.
    if (key == VK_DELETE)
        DeleteSelectedItems();
}

void CMapDataCtrl::OnLButtonDblClk(UINT, POINT) {
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->EditSelectedItem();
}

void CMapDataCtrl::OnRButtonDown(UINT, POINT point) {
    CKeyMapDoc* document = ActiveDocument();
    // No menu without an active key map or with an empty list.
    if (!document || GetCount() == 0)
        return;
    CMenu menu;
    menu.CreatePopupMenu();
    // Deleting items is grayed while nothing is selected.
    menu.AppendMenu(MF_STRING | (GetSelCount() > 0 ? 0 : MF_GRAYED), ID_CONTEXT_DELETE_ITEM,
                    KeyMapProgramString(IDS_DELETE_SELECTED_ITEM).c_str());
    menu.AppendMenu(MF_STRING, ID_CONTEXT_DELETE_MAP, KeyMapProgramString(IDS_DELETE_MAP).c_str());
    menu.AppendMenu(MF_SEPARATOR);
    // Enabled only when the document's m_nMode is 1 and HasDefaultForHeldKeys holds.
    const bool canDefault = document->m_nMode == 1 && document->HasDefaultForHeldKeys();
    menu.AppendMenu(MF_STRING | (canDefault ? 0 : MF_GRAYED), ID_CONTEXT_DEFAULT_MAP,
                    KeyMapProgramString(ID_CONTEXT_DEFAULT_MAP).c_str());
    // The click point is in list coordinates, but the popup needs screen coordinates.
    ClientToScreen(&point);
    // With the list as owner, the chosen command arrives at OnCommand below.
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

BOOL CMapDataCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    CKeyMapDoc* document = ActiveDocument();
    switch (LOWORD(wParam)) {
    case ID_CONTEXT_DELETE_ITEM:
        DeleteSelectedItems();
        return TRUE;
    case ID_CONTEXT_DELETE_MAP:
        if (document)
            document->DeleteMapping();
        // The letter count starts over, so the next entry drawn sets the extent again.
        m_nMaxTextLength = 0;
        return TRUE;
    case ID_CONTEXT_DEFAULT_MAP:
        if (document)
            document->UseDefaultMapping();
        m_nMaxTextLength = 0;
        return TRUE;
    default:
        return CListBox::OnCommand(wParam, lParam);
    }
}

BEGIN_MESSAGE_MAP(CMapBar, CDialogBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

// In the bar's dialog units, as its template places the other controls: the list fills the bar
// between the key text at the left and the buttons, which keep to the right edge.
constexpr int kBarWidth = 306;
constexpr int kListLeft = 54;
constexpr int kListTop = 18;
// Gaps measured from the bar's right edge: 306 - 244 = 62 units for the list and 306 - 248 = 58
// for the buttons.
constexpr int kListRightGap = kBarWidth - 244;
constexpr int kListBottomGap = 4;
constexpr int kButtonsRightGap = kBarWidth - 248;

// MapDialogRect converts dialog units to pixels using the bar's own font.
int DialogUnitsX(HWND bar, int units) {
    RECT rect{0, 0, units, 0};
    MapDialogRect(bar, &rect);
    return static_cast<int>(rect.right);
}

int DialogUnitsY(HWND bar, int units) {
    RECT rect{0, 0, 0, units};
    MapDialogRect(bar, &rect);
    return static_cast<int>(rect.bottom);
}

} // namespace

BOOL CMapBar::Create(CWnd* parent) {
    if (!CDialogBar::Create(parent, IDD_MAP_BAR, WS_VISIBLE | CBRS_BOTTOM | CBRS_TOOLTIPS, IDW_MAP_BAR))
        return FALSE;
    // Created at a placeholder 40×20 rectangle; PlaceControls right after gives it its real place.
    if (!m_wndItemList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL |
                                  LBS_MULTIPLESEL | LBS_NOTIFY,
                              RECT{0, 0, 40, 20}, this, IDC_MAP_ITEMS))
        return FALSE;
    PlaceControls();
    return TRUE;
}

void CMapBar::PlaceControls() {
    // OnSize can come before the list exists, for example during CDialogBar::Create.
    if (!m_wndItemList.m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    const int left = DialogUnitsX(m_hWnd, kListLeft);
    const int top = DialogUnitsY(m_hWnd, kListTop);
    // The list stays at least 40 pixels wide and 20 high, however small the bar gets.
    const int right = std::max(left + 40, static_cast<int>(client.right) - DialogUnitsX(m_hWnd, kListRightGap));
    const int bottom =
        std::max(top + 20, static_cast<int>(client.bottom) - DialogUnitsY(m_hWnd, kListBottomGap));
    m_wndItemList.MoveWindow(left, top, right - left, bottom - top);
    // The buttons only move sideways; their height and vertical position stay as the template sets
    // them.
    const int buttonsLeft = static_cast<int>(client.right) - DialogUnitsX(m_hWnd, kButtonsRightGap);
    for (UINT id : {ID_MAP_SCRIPT, ID_MAP_SEQUENCE, ID_MAP_APPLICATION}) {
        CWnd* button = GetDlgItem(id);
        if (!button)
            continue;
        RECT place;
        button->GetWindowRect(&place);
        ScreenToClient(&place);
        button->MoveWindow(buttonsLeft, place.top, place.right - place.left, place.bottom - place.top);
    }
}

SIZE CMapBar::CalcFixedLayout(BOOL stretch, BOOL horizontal) {
    SIZE size = CDialogBar::CalcFixedLayout(stretch, horizontal);
    // The width becomes 32767, the largest short, while the height stays the one CDialogBar
    // computes.
    size.cx = std::numeric_limits<short>::max();
    return size;
}

void CMapBar::OnSize(UINT type, int cx, int cy) {
    CDialogBar::OnSize(type, cx, cy);
    PlaceControls();
}

void CMapBar::ClearList() {
    // The list, its scroll extent and the letter count are reset together, so the next texts
    // measure from zero.
    m_wndItemList.ResetContent();
    m_wndItemList.SetHorizontalExtent(0);
    m_wndItemList.m_nMaxTextLength = 0;
}

BOOL CMapBar::ConfirmClear(BOOL noQuestion) {
    if (m_wndItemList.GetCount() == 0)
        return TRUE;
    // When noQuestion is TRUE, the list is cleared without asking.
    if (!noQuestion && AfxMessageBox(KeyMapProgramString(IDS_CONFIRM_CLEAR), MB_YESNO) != IDYES)
        return FALSE;
    ClearList();
    return TRUE;
}

int CMapBar::GetFirstSelected() const {
    int selected[kMaxSelected];
    // The lowest selected index, or -1 when nothing is selected.
    return m_wndItemList.GetSelItems(kMaxSelected, selected) > 0 ? selected[0] : -1;
}

void CMapBar::ShowCloseButton(BOOL handOff) {
    if (CWnd* button = GetDlgItem(ID_MAP_CLOSE))
        button->ShowWindow(handOff ? SW_SHOW : SW_HIDE);
}

void CMapBar::SetKeyText(const CString& text) {
    SetDlgItemText(IDC_KEY_TEXT, text);
}

void CMapBar::InsertItem(int index, CMapItem* item) {
    m_wndItemList.AddItemAt(index, item);
}

void CMapBar::RedrawList() {
    // Each entry is removed and added again at the same index, so its text and extent are rebuilt
    // from its item. Its selection is set again afterwards, and the count stays the same
    // throughout.
    for (int i = 0; i < m_wndItemList.GetCount(); ++i) {
        auto* item = static_cast<CMapItem*>(m_wndItemList.GetItemDataPtr(i));
        const BOOL selected = m_wndItemList.GetSel(i) > 0;
        m_wndItemList.DeleteString(static_cast<UINT>(i));
        m_wndItemList.AddItemAt(i, item);
        if (selected)
            m_wndItemList.SetSel(i, TRUE);
    }
}

BOOL CMapBar::ListHasFocus() const {
    const CWnd* focus = CWnd::GetFocus();
    // TRUE only when the window with the focus is the list itself.
    return m_wndItemList.m_hWnd && focus && focus->m_hWnd == m_wndItemList.m_hWnd;
}

BEGIN_MESSAGE_MAP(CMappingDlg, CHelpDialog)
ON_MESSAGE(WM_HELP, OnListHelp)
END_MESSAGE_MAP()

LRESULT CMappingDlg::OnListHelp(WPARAM wParam, LPARAM lParam) {
    // lParam carries the HELPINFO of the help request; a request without one goes the usual way.
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (!info || info->iCtrlId != IDC_MAPPING_LIST)
        return OnHelp(wParam, lParam);
    AfxGetApp()->WinHelp(IDC_MAPPING_LIST, HELP_CONTEXTPOPUP);
    return TRUE;
}

CMappingDlg::CMappingDlg(CKeyMapDoc* document)
    : CHelpDialog(IDD_MAPPING_LIST, nullptr), m_pDocument(document) {}

CString CMapList::GetPCKeyLegend(const CKeyMapDoc& document, DWORD scanCode) {
    // The keypad flag is passed along so keypad keys get their own legend.
    return CKeyMapDoc::SelectKeyLegend(document.GetPCKeyText(scanCode, document.IsPCKeypadKey(scanCode)));
}

CString CMapList::GetMapKeyText(const CKeyMapDoc& document, const CMapData& map) {
    BOOL shift = FALSE, ctrl = FALSE, alt = FALSE, altGr = FALSE;
    CString main;
    // Modifier keys only set flags; for any other key the legend is taken, and the last such key
    // in the array wins.
    for (int i = 0; i < map.GetPCHotSpotArraySize(); ++i) {
        const CHotSpot* spot = map.GetPCHotSpot(i);
        switch (spot->GetKeyCode()) {
        case kKeyShift:
            shift = TRUE;
            break;
        case kKeyCtrl:
            ctrl = TRUE;
            break;
        case kKeyAlt:
            alt = TRUE;
            break;
        case kKeyAltGr:
            altGr = TRUE;
            break;
        default:
            main = GetPCKeyLegend(document, spot->GetScanCode());
        }
    }
    CString text;
    // Modifiers always come out in this order, whatever order the hot spots are in. Hot spots
    // Shift, Ctrl and A give "Ctrl-Shift-A", legends as the document names them.
    const std::pair<BOOL, DWORD> held[] = {
        {ctrl, kKeyCtrl}, {alt, kKeyAlt}, {shift, kKeyShift}, {altGr, kKeyAltGr}};
    for (const auto& [on, code] : held) {
        if (!on)
            continue;
        if (!text.empty())
            text += "-";
        text += GetPCKeyLegend(document, document.ModifierScanCode(code));
    }
    // An entry with modifiers but no other key ends in "-", for example "Ctrl-".
    if (!text.empty())
        text += "-";
    return text + main;
}

void CMapList::UpdateExtent(const CString& text, int x) {
    if (Letters(text) <= m_nMaxTextLength)
        return;
    m_nMaxTextLength = Letters(text);
    SetHorizontalExtent(TextWidth(this, m_font, text) + x + kExtentMargin);
}

void CMapList::AddMap(const CKeyMapDoc& document, CMapData* map) {
    // The entry's CMapData is kept as item data at the index AddString returns.
    const int entry = AddString(GetMapKeyText(document, *map).c_str());
    SetItemDataPtr(entry, map);
}

void CMapList::MeasureItem(LPMEASUREITEMSTRUCT item) {
    // One line per item of the entry, at least one.
    const auto* map = reinterpret_cast<const CMapData*>(item->itemData);
    const int items = map ? map->GetMapItemArraySize() : 0;
    // One 16-pixel line per item plus one pixel: 3 items give 49 pixels, and no items give 16.
    item->itemHeight = static_cast<UINT>(items > 0 ? kItemHeight * items + 1 : kItemHeight);
}

void CMapList::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    const auto* map = reinterpret_cast<const CMapData*>(item->itemData);
    // Nothing is drawn until m_pDocument is set, which OnInitDialog does before adding the maps.
    if (!dc || !map || !m_pDocument || static_cast<int>(item->itemID) < 0)
        return;
    DrawEntryBackground(dc, item);
    CFont* old = dc->SelectObject(&ListFont(m_font));
    dc->TextOut(item->rcItem.left + 2, item->rcItem.top + 2, GetMapKeyText(*m_pDocument, *map));
    RECT client;
    GetClientRect(&client);
    // The items' column starts halfway across the list's client width.
    const int column = static_cast<int>(item->rcItem.left) + static_cast<int>(client.right - client.left) / 2;
    for (int i = 0; i < map->GetMapItemArraySize(); ++i) {
        const CMapItem* mapItem = map->GetMapItem(i);
        // Each item sits one 16-pixel line below the one before it.
        const int top = static_cast<int>(item->rcItem.top) + kItemHeight * i;
        DrawItemIcon(dc, column, top, mapItem->GetType());
        const CString text = CMapDataCtrl::ItemText(mapItem);
        // Half the client width is added so the extent covers the item column's offset as well as
        // the text.
        UpdateExtent(text, static_cast<int>(client.right - client.left) / 2);
        dc->TextOut(column + kTextIndent, top + 2, text);
    }
    dc->SelectObject(old);
    DrawEntryFocus(dc, item);
}

BOOL CMappingDlg::OnInitDialog() {
    CenterWindow();
    CHelpDialog::OnInitDialog();
    // Without a document, or when subclassing fails, the dialog opens with its list left as the
    // template made it.
    if (!m_pDocument || !m_wndMapList.SubclassDlgItem(IDC_MAPPING_LIST, this))
        return TRUE;
    // The document is set before any entry is added, so DrawItem can compute the key texts.
    m_wndMapList.m_pDocument = m_pDocument;
    // The list holds only raw pointers to the maps; the document's m_pMaps still owns them.
    for (const auto& map : m_pDocument->m_pMaps)
        m_wndMapList.AddMap(*m_pDocument, map.get());
    return TRUE;
}
