// The rules list view: its columns and their saved widths, rules turned into rows and back, loading and
// storing the selected category, and drawing the rows.
#include "ruled/CRulesEditorView.h"

#include <algorithm>
#include <string>
#include <cstdio>

#include "platform/SystemColors.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/OleObjects.h"
#include "platform/ui/WindowDC.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorCntrItem.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorInPlace.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CSampleText.h"
#include "utils/LibraryStartup.h"
#include "utils/LibraryStrings.h"
#include "utils/RegistryHelpers.h"

// Shows the document's rules of the selected category as owner-drawn report rows of a list
// control, and converts between rules and rows in both directions. LoadRuleList derives a column
// layout from the selection, builds the columns with widths kept in the application profile, and
// inserts one row per matching rule. Each row carries a heap CActiveRule holding the fields that
// have no column of their own: appearance, sound, message box, cursor move and wizard id.
// StoreRuleList reads every row back through GetRuleFromRow into the document. DrawRow paints rows
// both on screen and on paper, where OnPrint feeds it DRAWITEMSTRUCTs it builds itself. A timer
// flips the blink phase and repaints only the blinking appearance cells, and document changes
// arrive as OnUpdate hints.
IMPLEMENT_DYNCREATE(CRulesEditorView, CView)

namespace {

// Id of the blink timer, which OnCreate starts and OnDestroy kills; OnTimer ignores every other
// id. One phase lasts one interval, so a full on-off blink takes two ticks.
constexpr UINT_PTR kBlinkTimer = 107;
constexpr UINT kBlinkInterval = 500;
// Child id of the list. OnDrawItem draws only for this id, and OnPrint puts the same id in the
// draw records it builds.
constexpr UINT kListId = 1;
// Library string shown in the action column of a page operation that has no action text;
// GetRuleFromRow turns that exact text back into an empty action.
constexpr UINT kNoneString = 20160;
// Profile section that holds the saved column widths, one entry per column key.
constexpr char kSettings[] = "Settings";
// The cells' pictures are 16 pixels square.
constexpr int kImageSize = 16;

// One column: header string id (0 gives an empty title), alignment, profile key of the saved
// width, and default width in pixels.
struct ColumnInfo {
    UINT header;
    int format;
    const char* key;
    int width;
};
// Indexed by column number, so the order must match the COLUMN_ constants that the code uses as
// indices. The format also decides DrawRow's text alignment and whether text steps right of a
// cell's picture. All three layouts share these keys, so they share saved widths.
const ColumnInfo kColumns[kRuleColumnCount] = {
    {0, LVCFMT_RIGHT, "Column Rule No", 30},
    {IDS_COLUMN_ACTIVE, LVCFMT_LEFT, "Column Active", 20},
    {IDS_COLUMN_CASE, LVCFMT_LEFT, "Column Case Sensitive", 20},
    {IDS_COLUMN_LINES, LVCFMT_CENTER, "Column Line No", 50},
    {IDS_COLUMN_COLUMNS, LVCFMT_CENTER, "Column Column No", 50},
    {IDS_COLUMN_FIND, LVCFMT_LEFT, "Column Find", 250},
    {IDS_COLUMN_ACTION_TYPE, LVCFMT_LEFT, "Column Action Type", 100},
    {IDS_COLUMN_ACTION, LVCFMT_LEFT, "Column Action", 150},
    {IDS_COLUMN_APPEARANCE, LVCFMT_CENTER, "Column Appearance", 100},
    {IDS_COLUMN_SOUND, LVCFMT_LEFT, "Column Sound Action", 20},
    {IDS_COLUMN_COMMENT, LVCFMT_LEFT, "Column Comment", 400},
};

// Action type, its name and its image, in the order of the action types.
struct ActionImage {
    int actionType;
    UINT name;
    int image;
};
// The three lookups below scan this table in order and return the first match; a value absent from
// the table falls back to the none entries.
const ActionImage kActionImages[] = {
    {OPERATION_NONE, IDS_NONE, IMAGE_ACTION_NONE},
    {OPERATION_APPLICATION, IDS_APPLICATION, IMAGE_ACTION_APPLICATION},
    {OPERATION_SEQUENCE, IDS_SEQUENCE, IMAGE_ACTION_SEQUENCE},
    {OPERATION_SWITCH_PAGE_PERMANENT, IDS_SWITCH_PERMANENT, IMAGE_ACTION_SWITCH_PERMANENT},
    {OPERATION_SWITCH_PAGE_TEMPORARY, IDS_SWITCH_TEMPORARY, IMAGE_ACTION_SWITCH_TEMPORARY},
    {OPERATION_ADD_PAGE_PERMANENT, IDS_ADD_PERMANENT, IMAGE_ACTION_ADD_PERMANENT},
    {OPERATION_ADD_PAGE_TEMPORARY, IDS_ADD_TEMPORARY, IMAGE_ACTION_ADD_TEMPORARY},
    {OPERATION_MESSAGE_BOX, IDS_MESSAGE_BOX, IMAGE_ACTION_MESSAGE_BOX},
    {OPERATION_PLAY_SCRIPT, IDS_PLAY_SCRIPT, IMAGE_ACTION_PLAY_SCRIPT},
    {OPERATION_POPUP_MENU, IDS_POPUP_MENU, IMAGE_ACTION_POPUP_MENU},
    {OPERATION_SMART_CURSOR, IDS_SMART_CURSOR, IMAGE_ACTION_SMART_CURSOR},
};

// The rules list's pictures, drawn rather than loaded: a check box for the switches, a lettered tile
// for each action type and a small mark for the sound actions.
void DrawRuleImage(CDC* dc, int image, int x, int y) {
    // A 13-pixel box inset one pixel inside the 16-pixel picture square at (x, y).
    const RECT box{x + 1, y + 1, x + 14, y + 14};
    // Filled tile with a light-over-dark 3D frame and a centred white letter; the caller's text
    // colour and background mode are put back afterwards.
    auto tile = [&](COLORREF colour, const char* letter) {
        dc->FillSolidRect(&box, colour);
        dc->Draw3dRect(&box, RGB(255, 255, 255), RGB(64, 64, 64));
        RECT text = box;
        const COLORREF old = dc->SetTextColor(RGB(255, 255, 255));
        const int mode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(letter, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        dc->SetTextColor(old);
        dc->SetBkMode(mode);
    };
    switch (image) {
    case IMAGE_OFF:
    case IMAGE_ON:
    case IMAGE_SYSTEM_OFF:
    case IMAGE_SYSTEM_ON: {
        // Relies on IMAGE_SYSTEM_OFF and IMAGE_SYSTEM_ON being numbered above IMAGE_OFF and
        // IMAGE_ON; system boxes get a grey fill.
        const bool system = image >= IMAGE_SYSTEM_OFF;
        dc->FillSolidRect(&box, system ? RGB(224, 224, 224) : RGB(255, 255, 255));
        dc->Draw3dRect(&box, RGB(128, 128, 128), RGB(128, 128, 128));
        if (image == IMAGE_ON || image == IMAGE_SYSTEM_ON) {
            // The tick is drawn with a two-pixel pen, grey for the system states and green
            // otherwise. The old pen is selected back before this one is destroyed.
            CPen pen(PS_SOLID, 2, system ? RGB(96, 96, 96) : RGB(0, 128, 0));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(x + 4, y + 7);
            dc->LineTo(x + 6, y + 10);
            dc->LineTo(x + 11, y + 4);
            dc->SelectObject(old);
        }
        break;
    }
    case IMAGE_SYSTEM_FILE:
        tile(RGB(128, 0, 128), "S");
        break;
    case IMAGE_ACTION_NONE:
        tile(RGB(128, 128, 128), "-");
        break;
    case IMAGE_ACTION_APPLICATION:
        tile(RGB(0, 96, 192), "A");
        break;
    case IMAGE_ACTION_SEQUENCE:
        tile(RGB(0, 128, 64), "K");
        break;
    case IMAGE_ACTION_MESSAGE_BOX:
        tile(RGB(192, 128, 0), "M");
        break;
    case IMAGE_ACTION_SWITCH_PERMANENT:
    case IMAGE_ACTION_SWITCH_TEMPORARY:
        tile(RGB(160, 32, 32), image == IMAGE_ACTION_SWITCH_PERMANENT ? "P" : "T");
        break;
    case IMAGE_ACTION_ADD_PERMANENT:
    case IMAGE_ACTION_ADD_TEMPORARY:
        tile(RGB(96, 32, 160), "+");
        break;
    case IMAGE_ACTION_PLAY_SCRIPT:
        tile(RGB(0, 128, 128), "S");
        break;
    case IMAGE_ACTION_POPUP_MENU:
        tile(RGB(64, 64, 160), "=");
        break;
    case IMAGE_ACTION_SMART_CURSOR:
        tile(RGB(160, 96, 0), ">");
        break;
    // No mark for a rule without sound, so the cell background shows. Images without a case, such
    // as IMAGE_CONFIGURE_MARKER, also draw nothing.
    case IMAGE_SOUND_NONE:
        break;
    case IMAGE_SOUND_WAVE:
        tile(RGB(0, 128, 192), "~");
        break;
    case IMAGE_SOUND_SPEECH:
        tile(RGB(0, 160, 96), "\"");
        break;
    default:
        break;
    }
}

} // namespace

// Gives the action type's picture; a type missing from the table shows IMAGE_ACTION_NONE.
int ActionImageOf(int actionType) {
    for (const ActionImage& entry : kActionImages)
        if (entry.actionType == actionType)
            return entry.image;
    return IMAGE_ACTION_NONE;
}

// Reverse of ActionImageOf, used by GetRuleFromRow to read the action type back from the cell's
// picture. Every listed type survives the round trip, while an unlisted type comes back as
// OPERATION_NONE.
int ActionTypeOfImage(int image) {
    for (const ActionImage& entry : kActionImages)
        if (entry.image == image)
            return entry.actionType;
    return OPERATION_NONE;
}

// The action's display-name string id for a picture, so the type column's text follows the picture
// that FillRow chose.
UINT ActionNameOfImage(int image) {
    for (const ActionImage& entry : kActionImages)
        if (entry.image == image)
            return entry.name;
    return IDS_NONE;
}

// Cut shares Copy's enable handler. Print goes to CView::OnFilePrint, which calls
// OnPreparePrinting, OnBeginPrinting, then OnPrepareDC and OnPrint for each page.
BEGIN_MESSAGE_MAP(CRulesEditorView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_DRAWITEM()
ON_WM_SETFOCUS()
ON_COMMAND(ID_VIEW_GRIDLINES, OnGridLines)
ON_UPDATE_COMMAND_UI(ID_VIEW_GRIDLINES, OnUpdateGridLines)
ON_COMMAND(ID_RULE_MOVE_UP, OnMoveUp)
ON_UPDATE_COMMAND_UI(ID_RULE_MOVE_UP, OnUpdateMoveUp)
ON_COMMAND(ID_RULE_MOVE_DOWN, OnMoveDown)
ON_UPDATE_COMMAND_UI(ID_RULE_MOVE_DOWN, OnUpdateMoveDown)
ON_COMMAND(ID_NEXT_FIELD, OnNextField)
ON_COMMAND(ID_PREV_FIELD, OnPrevField)
ON_COMMAND(ID_CELL_EDIT, OnCellEdit)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_COMMAND(ID_TOOLS_UPGRADE_SYSTEM_WIDE, OnUpgradeSystemWide)
ON_COMMAND(ID_OLE_INSERT_NEW, OnInsertObject)
ON_UPDATE_COMMAND_UI(ID_OLE_INSERT_NEW, OnUpdateInsertObject)
ON_COMMAND(ID_CANCEL_EDIT_CNTR, OnCancelEditContainer)
ON_COMMAND(ID_CANCEL_EDIT_SRVR, OnCancelEditServer)
ON_MESSAGE(WM_OPEN_TYPED_BOX, OnOpenTypedBox)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
END_MESSAGE_MAP()

CRulesEditorView::CRulesEditorView() = default;
CRulesEditorView::~CRulesEditorView() = default;

CRulesEditorDoc* CRulesEditorView::GetDocument() const {
    // Null when the view has no document or the document is not a CRulesEditorDoc, so every caller
    // checks the result.
    return dynamic_cast<CRulesEditorDoc*>(m_pDocument);
}

void CRulesEditorView::OnSetFocus(CWnd*) {
    // The keyboard belongs to the list (an object active in place keeps its own).
    CRulesEditorDoc* document = GetDocument();
    if (document && document->GetActiveItem())
        return;
    // The view can get focus before OnCreate has made the list, and then there is nothing to pass
    // the focus to.
    if (m_list.m_hWnd)
        m_list.SetFocus();
}

int CRulesEditorView::OnCreate(LPCREATESTRUCT cs) {
    // A failed base creation or a failed list creation returns -1, which aborts the window.
    if (CView::OnCreate(cs) == -1)
        return -1;
    // Report style with fixed owner draw: the list sends WM_DRAWITEM to this view, and OnDrawItem
    // hands it to DrawRow.
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                       RECT{0, 0, cs->cx, cs->cy}, this, kListId))
        return -1;
    // An empty list of 16 x 20 pictures makes the rows 20 pixels high.
    m_rowHeight.Create(16, 20, ILC_COLOR24 | ILC_MASK, 0, 4);
    {
        // One clear picture: rows that show it are as high as it.
        CBitmap clear;
        // A 16 x 20 bitmap filled with the mask colour and added with that same colour as mask, so
        // the picture is fully transparent. It is selected out of the DC before Add.
        clear.CreateBitmap(16, 20, 1, 32, nullptr);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&clear);
        dc.FillSolidRect(0, 0, 16, 20, RGB(255, 0, 255));
        dc.SelectObject(old);
        m_rowHeight.Add(&clear, RGB(255, 0, 255));
    }
    m_list.SetImageList(&m_rowHeight, LVSIL_SMALL);
    // Characters typed into the list are handed to OnListChar.
    m_list.m_onChar = [this](UINT ch) { return OnListChar(ch); };
    // Nine-point list font (90 tenths of a point), used for the titles, the numbers and all cell
    // text.
    m_listFont.CreatePointFont(90, "DejaVu Sans");
    // Layout 0 holds until LoadRuleList chooses the selection's layout.
    BuildRuleColumns(0);
    CreateSampleFont();
    if (CRulesEditorDoc* document = GetDocument()) {
        // First slot is the sample font and the rest are null; DrawRow passes these handles to
        // CSampleText. OnInitialUpdate sets them again.
        document->m_fontHandles = {static_cast<HFONT>(m_sampleFont), nullptr, nullptr, nullptr};
    }
    // Registers the view as a drop target; OnDestroy revokes it.
    m_dropTarget.Register(this);
    SetTimer(kBlinkTimer, kBlinkInterval);
    return 0;
}

// The samples are drawn in the user's terminal font: its face and the style of it chosen in the terminal.
void CRulesEditorView::CreateSampleFont() {
    CString face;
    CString style;
    char value[LF_FACESIZE] = {};
    // A stored empty value counts as missing, so a default face and style are used instead.
    if (GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontName", REG_SZ, value, sizeof value, 1) &&
        *value)
        face = value;
    if (face.empty())
        face = "Courier New";
    char styleValue[LF_FACESIZE] = {};
    if (GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontStyle", REG_SZ, styleValue, sizeof styleValue,
                    1) &&
        *styleValue)
        style = styleValue;
    if (style.empty())
        style = "Regular";
    // The callback receives the wanted style through LPARAM and fills in the first matching
    // LOGFONT.
    struct Search {
        CString style;
        LOGFONTA font;
        bool found = false;
    } search{style, {}, false};
    CClientDC dc(this);
    EnumFontFamilies(
        dc.GetSafeHdc(), face.c_str(),
        [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
            auto* wanted = reinterpret_cast<Search*>(data);
            const auto* record = reinterpret_cast<const ENUMLOGFONTA*>(font);
            // Each face enumerated with a different style name returns 1, which continues the
            // enumeration. The first match is copied and returns 0, which stops it.
            if (reinterpret_cast<const char*>(record->elfStyle) != wanted->style)
                return 1;
            wanted->font = *font;
            wanted->found = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) {
        // Zero height and width let GDI pick its default size for the matched face and style.
        search.font.lfHeight = 0;
        search.font.lfWidth = 0;
        if (m_sampleFont.CreateFontIndirect(&search.font))
            return;
    }
    // Fallback when no style matched or the font could not be created: the face alone at nine
    // points.
    m_sampleFont.CreatePointFont(90, face.c_str());
}

void CRulesEditorView::OnDestroy() {
    // Runs before the columns go, since an open cell editor depends on the list.
    EndAnyEdit(FALSE);
    // Saves the current layout's widths to the profile, deletes all columns and sets the layout to
    // -1, so DrawRow and OnPrint draw nothing afterwards.
    BuildRuleColumns(-1);
    KillTimer(kBlinkTimer);
    if (m_list.m_hWnd)
        m_list.DeleteAllItems();
    m_dropTarget.Revoke();
    CView::OnDestroy();
}

void CRulesEditorView::OnSize(UINT type, int cx, int cy) {
    // Any cell edit is closed with TRUE before the list moves under it.
    EndAnyEdit(TRUE);
    if (m_list.m_hWnd)
        m_list.MoveWindow(0, 0, cx, cy);
    // An object active in place is told the view changed size, so it can follow.
    if (CRulesEditorDoc* document = GetDocument())
        if (CRulesEditorCntrItem* item = document->GetActiveItem())
            item->OnViewSized();
    (void)type;
}

void CRulesEditorView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    if (CRulesEditorDoc* document = GetDocument())
        document->m_fontHandles = {static_cast<HFONT>(m_sampleFont), nullptr, nullptr, nullptr};
    // Loads the rows first, then claims and repaints the embedded items' pictures.
    LoadRuleList();
    ShowItemPictures();
}

// Adopts every item that has no view yet, then invalidates only the items whose view is this one.
void CRulesEditorView::ShowItemPictures() {
    if (CRulesEditorDoc* document = GetDocument())
        for (const auto& item : document->GetItems()) {
            if (!item->GetView())
                item->SetView(this);
            if (item->GetView() == this)
                item->InvalidateItem();
        }
}

void CRulesEditorView::OnInsertObject() {
    CRulesEditorDoc* document = GetDocument();
    if (!document)
        return;
    EndAnyEdit(TRUE);
    // A cancelled dialog inserts nothing; otherwise the chosen server's ProgID and name go to the
    // document.
    qrt::ui::COleInsertDialog dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    const qrt::ui::InsertableServer& server = dialog.GetSelection();
    document->InsertObject(server.progId, server.name, this);
}

void CRulesEditorView::OnUpdateInsertObject(CCmdUI* ui) {
    // A session's rules go back to the terminal as rules alone: an object there would be lost.
    CRulesEditorApp* app = RulesEditorApp();
    // Stays enabled when no CRulesEditorApp is found.
    ui->Enable(!(app && app->m_bSessionRules));
}

void CRulesEditorView::OnCancelEditContainer() {
    if (CRulesEditorDoc* document = GetDocument())
        if (CRulesEditorCntrItem* item = document->GetActiveItem())
            item->DeactivateUI();
}

void CRulesEditorView::OnCancelEditServer() {
    // Acts only while the server is active in place.
    if (CRulesEditorInPlace* inPlace = CRulesEditorInPlace::Current(); inPlace && inPlace->IsInPlace())
        inPlace->RequestDeactivate();
}

void CRulesEditorView::OnUpdate(CView*, LPARAM hint, CObject* hintObject) {
    switch (hint) {
    case HINT_RELOAD:
    case HINT_SELECTION_CHANGED:
        LoadRuleList();
        m_list.Invalidate();
        break;
    case HINT_STORE_RULES:
        StoreRuleList();
        break;
    case HINT_REMEMBER_LIST_SELECTION:
        // Every selected row, the first one included.
        m_rememberedSelection = SelectedRows();
        break;
    case HINT_RESTORE_LIST_SELECTION:
        // Clears selection and focus on every row first. Remembered rows still in range are
        // reselected, and the first remembered row gets the focus and is scrolled into view.
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int row : m_rememberedSelection)
            if (row < m_list.GetItemCount())
                m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        if (!m_rememberedSelection.empty() && m_rememberedSelection.front() < m_list.GetItemCount()) {
            m_list.SetItemState(m_rememberedSelection.front(), LVIS_FOCUSED, LVIS_FOCUSED);
            m_list.EnsureVisible(m_rememberedSelection.front(), FALSE);
        }
        break;
    case HINT_ADD_RULE:
        // AddRuleRow gets -1 for a plain rule, and the hint value itself for each typed kind of
        // rule.
        AddRuleRow(-1);
        break;
    case HINT_ADD_BUTTON_RULE:
    case HINT_ADD_EDIT_FIELD_RULE:
    case HINT_ADD_APPLICATION_RULE:
    case HINT_ADD_VISUAL_EFFECT_RULE:
        AddRuleRow(static_cast<int>(hint));
        break;
    case HINT_DELETE_RULES:
        DeleteSelectedRows();
        break;
    case HINT_UPDATE_DELETE_UI:
        // For this hint the CCmdUI of the delete command arrives as the hint object.
        if (auto* ui = reinterpret_cast<CCmdUI*>(hintObject))
            ui->Enable(CanDelete());
        break;
    // Hint 0 only refreshes the embedded items' pictures.
    case 0:
        ShowItemPictures();
        break;
    default:
        break;
    }
}

// Saves the live widths of the current layout (0 to 2) before rebuilding. Layout 2's zeroed Case
// and Find columns are skipped, so their saved widths survive. A layout outside 0..2 leaves the
// list with no columns.
void CRulesEditorView::BuildRuleColumns(int layout) {
    CWinApp* app = AfxGetApp();
    if (m_nListMode >= 0 && m_nListMode <= 2 && m_list.m_hWnd && app) {
        for (int column = 0; column < kRuleColumnCount && column < m_list.GetColumnCount(); ++column) {
            if (m_nListMode == 2 && (column == COLUMN_CASE || column == COLUMN_FIND))
                continue;
            app->WriteProfileInt(kSettings, kColumns[column].key, m_list.GetColumnWidth(column));
        }
    }
    // Recorded before the handle check, so a call made before the list exists still sets the
    // layout.
    m_nListMode = layout;
    if (!m_list.m_hWnd)
        return;
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    if (layout < 0 || layout > 2)
        return;
    // Never cleared again; StoreRuleList refuses to store until the first build.
    m_bColumnsBuilt = TRUE;
    for (int column = 0; column < kRuleColumnCount; ++column) {
        UINT header = kColumns[column].header;
        // Layout 1 retitles the action column as the rule's page.
        if (layout == 1 && column == COLUMN_ACTION)
            header = IDS_COLUMN_RULE_PAGE;
        const CString text = header ? RulesEditorString(header) : CString();
        // The default width widens to fit the title, and a saved profile width then overrides
        // both. For example, Find starts at 250 unless its title measures wider, and a saved 180
        // wins over either.
        int width = std::max(kColumns[column].width, HeaderWidth(text));
        if (layout == 2 && (column == COLUMN_CASE || column == COLUMN_FIND))
            width = 0;
        else if (app)
            width = static_cast<int>(app->GetProfileInt(kSettings, kColumns[column].key, width));
        // The column number is also the subitem index the cell calls use.
        m_list.InsertColumn(column, text.c_str(), kColumns[column].format, width, column);
    }
}

// Measures the title in the list font in a memory DC and adds 16. Returns 0 for an empty title or
// before the font exists.
int CRulesEditorView::HeaderWidth(const CString& title) const {
    if (title.empty() || !m_listFont.GetSafeHandle())
        return 0;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(const_cast<CFont*>(&m_listFont));
    const int width = dc.GetTextExtent(title).cx;
    dc.SelectObject(old);
    // The header's own margins on both sides of its title.
    return width + 16;
}

// Decides whether a rule belongs to the category in the document's m_nSelection, matching on rule
// type and the conditional subtype.
BOOL CRulesEditorView::BelongsToSelection(const CActiveRule& rule) const {
    const CRulesEditorDoc* document = GetDocument();
    if (!document)
        return FALSE;
    const bool conditional = rule.RuleSubType == RULE_SUBTYPE_CONDITIONAL;
    switch (document->m_nSelection) {
    case CATEGORY_PAGE_SWITCHING:
        return rule.RuleType == RULE_TYPE_PAGE_SWITCHING && conditional;
    case CATEGORY_CONDITIONAL_BEFORE:
        return rule.RuleType == RULE_TYPE_BEFORE_PAGES && conditional;
    case CATEGORY_CONDITIONAL_AFTER:
        return rule.RuleType == RULE_TYPE_AFTER_PAGES && conditional;
    case CATEGORY_NON_CONDITIONAL_BEFORE:
        return rule.RuleType == RULE_TYPE_BEFORE_PAGES && !conditional;
    case CATEGORY_NON_CONDITIONAL_AFTER:
        return rule.RuleType == RULE_TYPE_AFTER_PAGES && !conditional;
    case CATEGORY_PAGE_CONDITIONAL:
    case CATEGORY_PAGE_NON_CONDITIONAL:
        // On-page categories also need the selected page name, an action that is not a page
        // operation, and an action type in 0..kOperationTypeCount-1. The two categories differ
        // only in the subtype.
        return rule.RuleType == RULE_TYPE_ON_PAGE && rule.PageName == document->m_strSelectedPage &&
               !IsPageOperation(rule.ActionType) && rule.ActionType >= 0 &&
               rule.ActionType < kOperationTypeCount &&
               conditional == (document->m_nSelection == CATEGORY_PAGE_CONDITIONAL);
    // Any other selection matches no rule.
    default:
        return FALSE;
    }
}

void CRulesEditorView::LoadRuleList() {
    EndAnyEdit(FALSE);
    m_list.DeleteAllItems();
    CRulesEditorDoc* document = GetDocument();
    // A selection whose high nibble is 0 is no rule category: the list stays empty and the columns
    // keep the layout they had.
    if (!document || (document->m_nSelection & 0xF0) == 0)
        return;
    int layout = 0;
    // The high nibble picks the layout: 0x10 gives 1, 0x40 and 0x50 give 2, anything else gives 0.
    // For example, 0x42 gives layout 2.
    switch (document->m_nSelection & 0xF0) {
    case 0x10:
        layout = 1;
        break;
    case 0x40:
    case 0x50:
        layout = 2;
        break;
    default:
        layout = 0;
        break;
    }
    BuildRuleColumns(layout);
    // Rules are inserted in document order; InsertRuleRow may still skip a system reference.
    for (const auto& rule : document->m_rules.Rules)
        if (BelongsToSelection(*rule))
            InsertRuleRow(-1, *rule);
    // InsertRuleRow repaints after each row; this call also covers a category with no rows.
    RepaintRuleNumbers();
    // The first row of the category is current after a load.
    SelectRuleRow(m_list.GetItemCount() > 0 ? 0 : -1);
}

// The document's rules of this category are cleared, then every row is appended in list order.
// Moving rows in the list therefore changes their order in the document.
void CRulesEditorView::StoreRuleList() {
    EndAnyEdit(TRUE);
    CRulesEditorDoc* document = GetDocument();
    if (!document || (document->m_nSelection & 0xF0) == 0 || !m_bColumnsBuilt)
        return;
    document->ClearSelectedRules();
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        document->m_rules.Rules.push_back(GetRuleFromRow(row));
}

// A negative RuleID refers to the system rule whose id is its negation, for example -12 refers to
// 12. It resolves only when the document adds system rules and has them loaded. The loop does not
// stop early, so the last match wins.
const CActiveRule* CRulesEditorView::ReferencedSystemRule(const CActiveRule& reference) const {
    const CRulesEditorDoc* document = GetDocument();
    if (reference.RuleID >= 0 || !document || !document->m_rules.GetIfAddSystemAdvanced() ||
        !document->m_pSystemRules)
        return nullptr;
    const CActiveRule* system = nullptr;
    for (const auto& candidate : document->m_pSystemRules->Rules)
        if (candidate->RuleID == -reference.RuleID)
            system = candidate.get();
    return system;
}

// Gives the same title BuildRuleColumns shows, including layout 1's retitled action column;
// out-of-range columns get an empty string.
CString CRulesEditorView::ColumnTitle(int column) const {
    if (column < 0 || column >= kRuleColumnCount)
        return {};
    const UINT header =
        m_nListMode == 1 && column == COLUMN_ACTION ? IDS_COLUMN_RULE_PAGE : kColumns[column].header;
    return header ? RulesEditorString(header) : CString();
}

// Works on a copy of the rule. A system reference keeps its own id and switch, and takes the
// referenced rule's other fields.
int CRulesEditorView::InsertRuleRow(int position, const CActiveRule& given, BOOL withAppearance) {
    CRulesEditorDoc* document = GetDocument();
    if (!document)
        return -1;
    CActiveRule rule(given);
    if (rule.RuleID < 0) {
        // A reference to a system-wide rule shows that rule's fields with this document's switch.
        const CActiveRule* system = ReferencedSystemRule(rule);
        // With no referenced rule, or one outside the current category while m_bPasteInsert is not
        // set, no row is made and -1 is returned.
        if (!system || (!m_bPasteInsert && !BelongsToSelection(*system)))
            return -1;
        rule.SystemActiveState = system->ActiveState;
        rule.FirstLine = system->FirstLine;
        rule.LastLine = system->LastLine;
        rule.FirstColumn = system->FirstColumn;
        rule.LastColumn = system->LastColumn;
        rule.FindText = system->FindText;
        rule.ActionType = system->ActionType;
        rule.ActionText = system->ActionText;
        rule.Appearance = system->Appearance;
        rule.Comment = system->Comment;
    }
    // The attached rule carries the fields that have no column. The list takes it only once the
    // row exists; on failure the unique_ptr frees it.
    auto attached = std::make_unique<CActiveRule>();
    if (withAppearance) {
        attached->Appearance = rule.Appearance;
    } else {
        // Without a given appearance the rule-keyed default is used, and the two page-switch
        // actions also get non-bold, fixed foreground and background colours.
        attached->Appearance.AttributeKey = CAttributeMap::KeyRule;
        attached->Appearance.SetToDefault();
        if (rule.ActionType == OPERATION_SWITCH_PAGE_PERMANENT ||
            rule.ActionType == OPERATION_SWITCH_PAGE_TEMPORARY) {
            attached->Appearance.Bold = 0;
            attached->Appearance.ForegroundColour = 0xFFFF00;
            attached->Appearance.BackgroundColour = 0xFF00FF;
        }
    }
    attached->SoundAction = rule.SoundAction;
    attached->MessageBoxAction = rule.MessageBoxAction;
    attached->MoveCursor = rule.MoveCursor;
    attached->SetFLWizID(rule.GetFLWizID());
    attached->SystemActiveState = rule.SystemActiveState;
    long id = rule.RuleID;
    // A new rule (id 0) in the system-wide file gets the next free id; elsewhere it keeps 0.
    if (id == 0 && document->IsSystemWide())
        id = document->m_rules.GetNextRuleID();
    char idText[32];
    std::snprintf(idText, sizeof idText, "%ld", id);
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = position < 0 ? m_list.GetItemCount() : position;
    item.pszText = idText;
    item.iImage = document->IsSystemWide() ? IMAGE_SYSTEM_FILE : IMAGE_OFF;
    item.lParam = reinterpret_cast<LPARAM>(attached.get());
    const int row = m_list.InsertItemWithBlock(&item);
    if (row < 0)
        return -1;
    attached.release();
    // Rule-number cells show the system-wide file's mark in that file and no picture elsewhere.
    m_list.SetCellImage(row, COLUMN_RULE_NO, document->IsSystemWide() ? IMAGE_SYSTEM_FILE : IMAGE_NONE);
    FillRow(row, rule);
    RepaintRuleNumbers();
    return row;
}

void CRulesEditorView::FillRow(int row, const CActiveRule& rule) {
    // State 0 shows off and 1 shows on; any other state shows the system switch, on or off by
    // SystemActiveState.
    int activeImage = rule.ActiveState == 0    ? IMAGE_OFF
                      : rule.ActiveState == 1  ? IMAGE_ON
                      : rule.SystemActiveState ? IMAGE_SYSTEM_ON
                                               : IMAGE_SYSTEM_OFF;
    m_list.SetCellImage(row, COLUMN_ACTIVE, activeImage);
    // Only system references carry text in the Active column, telling whether the rule is on in
    // the system file.
    m_list.SetItemText(
        row, COLUMN_ACTIVE,
        rule.RuleID < 0
            ? RulesEditorString(rule.SystemActiveState ? IDS_ON_IN_SYSTEM : IDS_OFF_IN_SYSTEM).c_str()
            : "");
    m_list.SetCellImage(row, COLUMN_CASE, rule.CaseSensitive ? IMAGE_ON : IMAGE_OFF);
    CString text;
    // Lines are formatted with TRUE and columns with FALSE, and GetRuleFromRow parses each back
    // with the same flag.
    CRulesEditorDoc::FormatRangeText(text, rule.FirstLine, rule.LastLine, TRUE);
    m_list.SetItemText(row, COLUMN_LINES, text.c_str());
    CRulesEditorDoc::FormatRangeText(text, rule.FirstColumn, rule.LastColumn, FALSE);
    m_list.SetItemText(row, COLUMN_COLUMNS, text.c_str());
    m_list.SetItemText(row, COLUMN_FIND, rule.FindText.c_str());
    const int actionImage = ActionImageOf(rule.ActionType);
    m_list.SetCellImage(row, COLUMN_ACTION_TYPE, actionImage);
    m_list.SetItemText(row, COLUMN_ACTION_TYPE, RulesEditorString(ActionNameOfImage(actionImage)).c_str());
    // Message-box and smart-cursor actions show a configure label and marker instead of text;
    // GetRuleFromRow drops the text again when it sees the marker.
    if (actionImage == IMAGE_ACTION_MESSAGE_BOX || actionImage == IMAGE_ACTION_SMART_CURSOR) {
        m_list.SetItemText(row, COLUMN_ACTION, RulesEditorString(IDS_CONFIGURE).c_str());
        m_list.SetCellImage(row, COLUMN_ACTION, IMAGE_CONFIGURE_MARKER);
    } else if (IsPageOperation(rule.ActionType) && rule.ActionText.empty()) {
        m_list.SetItemText(row, COLUMN_ACTION, LoadLibraryString(kNoneString).c_str());
        m_list.SetCellImage(row, COLUMN_ACTION, IMAGE_NONE);
    } else {
        m_list.SetItemText(row, COLUMN_ACTION, rule.ActionText.c_str());
        m_list.SetCellImage(row, COLUMN_ACTION, IMAGE_NONE);
    }
    // This text is never drawn: DrawRow draws the appearance cell from the attached rule's
    // appearance instead.
    m_list.SetItemText(row, COLUMN_APPEARANCE, "SSaammppllee");
    // Sound action 1 shows the wave mark, 2 shows speech, and anything else shows no mark.
    const int sound = rule.SoundAction.GetSoundAction();
    m_list.SetCellImage(row, COLUMN_SOUND,
                        sound == 1   ? IMAGE_SOUND_WAVE
                        : sound == 2 ? IMAGE_SOUND_SPEECH
                                     : IMAGE_SOUND_NONE);
    m_list.SetItemText(row, COLUMN_COMMENT, rule.Comment.c_str());
}

// Rebuilds a rule from a row by reversing FillRow: cell pictures become switches and types, cell
// texts become fields, and the attached rule supplies the rest.
std::unique_ptr<CActiveRule> CRulesEditorView::GetRuleFromRow(int row) const {
    auto rule = std::make_unique<CActiveRule>();
    const CRulesEditorDoc* document = GetDocument();
    auto& list = const_cast<CListCtrl4&>(m_list);
    // The rule-number cell's text keeps the rule id, even though DrawRow shows the row's position
    // there instead.
    rule->RuleID = std::atoi(list.GetItemText(row, COLUMN_RULE_NO).c_str());
    const int active = list.GetCellImage(row, COLUMN_ACTIVE);
    // Both system states read back as 2, the value FillRow turns into a system picture again.
    rule->ActiveState = active == IMAGE_OFF ? 0 : active == IMAGE_ON ? 1 : 2;
    rule->CaseSensitive = list.GetCellImage(row, COLUMN_CASE) == IMAGE_ON ? 1 : 0;
    CString text = list.GetItemText(row, COLUMN_LINES);
    CRulesEditorDoc::ParseRangeText(text, rule->FirstLine, rule->LastLine, TRUE);
    text = list.GetItemText(row, COLUMN_COLUMNS);
    CRulesEditorDoc::ParseRangeText(text, rule->FirstColumn, rule->LastColumn, FALSE);
    rule->FindText = list.GetItemText(row, COLUMN_FIND);
    rule->ActionType = ActionTypeOfImage(list.GetCellImage(row, COLUMN_ACTION_TYPE));
    rule->ActionText = list.GetItemText(row, COLUMN_ACTION);
    if (list.GetCellImage(row, COLUMN_ACTION) == IMAGE_CONFIGURE_MARKER)
        rule->ActionText.clear();
    if (IsPageOperation(rule->ActionType) && rule->ActionText == LoadLibraryString(kNoneString))
        rule->ActionText.clear();
    // The fields that have no column come from the attached rule, when the row has one.
    if (const auto* attached = reinterpret_cast<const CActiveRule*>(list.GetRowData(row))) {
        rule->Appearance = attached->Appearance;
        rule->SoundAction = attached->SoundAction;
        rule->MessageBoxAction = attached->MessageBoxAction;
        rule->MoveCursor = attached->MoveCursor;
        rule->SetFLWizID(attached->GetFLWizID());
        rule->SystemActiveState = attached->SystemActiveState;
    }
    rule->Comment = list.GetItemText(row, COLUMN_COMMENT);
    // Type and subtype follow the current selection rather than the stored rule.
    // CATEGORY_CONDITIONAL_BEFORE and any unknown selection fall to the default: before pages,
    // conditional.
    const int selection = document ? document->m_nSelection : 0;
    rule->RuleSubType = RULE_SUBTYPE_CONDITIONAL;
    switch (selection) {
    case CATEGORY_PAGE_CONDITIONAL:
    case CATEGORY_PAGE_NON_CONDITIONAL:
        rule->RuleType = RULE_TYPE_ON_PAGE;
        rule->PageName = document->m_strSelectedPage;
        if (selection == CATEGORY_PAGE_NON_CONDITIONAL)
            rule->RuleSubType = RULE_SUBTYPE_NON_CONDITIONAL;
        break;
    case CATEGORY_CONDITIONAL_AFTER:
        rule->RuleType = RULE_TYPE_AFTER_PAGES;
        break;
    case CATEGORY_NON_CONDITIONAL_BEFORE:
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->RuleSubType = RULE_SUBTYPE_NON_CONDITIONAL;
        break;
    case CATEGORY_NON_CONDITIONAL_AFTER:
        rule->RuleType = RULE_TYPE_AFTER_PAGES;
        rule->RuleSubType = RULE_SUBTYPE_NON_CONDITIONAL;
        break;
    case CATEGORY_PAGE_SWITCHING:
        rule->RuleType = RULE_TYPE_PAGE_SWITCHING;
        break;
    default:
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        break;
    }
    return rule;
}

// Clears every row's selection and focus; an out-of-range row, -1 included, leaves nothing
// selected.
void CRulesEditorView::SelectRuleRow(int row) {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(row, FALSE);
    // The current cell is also scrolled sideways into view, unless the current column is the rule
    // number.
    if (m_nCurColumn != COLUMN_RULE_NO)
        ScrollCellIntoView(row, m_nCurColumn);
}

// Scrolls the list sideways by the least amount that shows the cell, aligning its left edge when
// it is wider than the client area.
void CRulesEditorView::ScrollCellIntoView(int row, int column) {
    RECT cell;
    RECT client;
    m_list.GetCellRect(row, column, 0, &cell);
    m_list.GetClientRect(&client);
    int shift = 0;
    // For example, with a client area of 0..500: a cell at -30 scrolls -30. A cell at 450..700
    // scrolls min(200, 450) = 200. A cell at 450..1100 scrolls min(600, 450) = 450, which puts its
    // left edge at 0.
    if (cell.left < client.left)
        shift = cell.left - client.left;
    else if (cell.right > client.right)
        shift = std::min(cell.right - client.right, cell.left - client.left);
    if (shift != 0)
        m_list.Scroll(SIZE{shift, 0});
}

void CRulesEditorView::RepaintRuleNumbers() {
    if (!m_list.m_hWnd)
        return;
    // The numbers stand right of the column's picture (the system-wide file's mark): the column grows to
    // show the largest one beside it.
    if (m_bColumnsBuilt && m_listFont.GetSafeHandle()) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont* old = dc.SelectObject(&m_listFont);
        // Measures the largest row number, at least "1", so an empty list still fits one digit.
        const int digits = dc.GetTextExtent(std::to_string(std::max(m_list.GetItemCount(), 1))).cx;
        dc.SelectObject(old);
        const CRulesEditorDoc* document = GetDocument();
        // 21 pixels (1 + 16 + 4) for the picture in the system-wide file, otherwise 4. For
        // example, if "120" measures 18 pixels there, 21 + 18 + 3 = 42 are needed. The column only
        // grows, never shrinks.
        const int picture = document && document->IsSystemWide() ? 1 + kImageSize + 4 : 4;
        const int needed = picture + digits + 3;
        if (m_list.GetColumnWidth(COLUMN_RULE_NO) < needed)
            m_list.SetColumnWidth(COLUMN_RULE_NO, needed);
    }
    // Repaints all rows, since DrawRow shows each row's position, which shifts when rows are added
    // or removed.
    m_list.Invalidate(FALSE);
}

// Indices of the selected rows in ascending order; an empty vector when none are selected.
std::vector<int> CRulesEditorView::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            rows.push_back(row);
    return rows;
}

void CRulesEditorView::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id == static_cast<int>(kListId) && item)
        DrawRow(item);
}

// Paints one row cell by cell across every rule column, then the drop line and the focus frame. A
// layout outside 0..2 draws nothing.
void CRulesEditorView::DrawRow(LPDRAWITEMSTRUCT item) {
    if (m_nListMode < 0 || m_nListMode > 2)
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    const int row = static_cast<int>(item->itemID);
    // With several rows selected, the current column goes back to 0, which means whole-row
    // highlighting.
    if (SelectedRows().size() > 1)
        m_nCurColumn = 0;
    const long id = std::atol(m_list.GetItemText(row, COLUMN_RULE_NO).c_str());
    // Paper shows the rules, not where the selection and the keyboard are.
    const bool onPaper = dc->IsPrinting();
    const bool selected = !onPaper && (m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    // Focus on either the list or the view counts as focused.
    const bool focused = GetFocus() == &m_list || CWnd::GetFocus() == this;
    // System references (negative ids) sit on the button face; other rows use the window colours.
    COLORREF background = id < 0 ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
    COLORREF foreground = id < 0 ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    // The whole row is highlighted only when the current column is 0; otherwise only the current
    // cell's frame marks the selection.
    const bool highlighted = selected && m_nCurColumn == 0;
    if (highlighted && focused) {
        background = GetSysColor(COLOR_HIGHLIGHT);
        foreground = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (highlighted || (selected && id < 0)) {
        // A system-wide rule's row is on the button face already: its selection takes the shadow, also
        // while only its current cell's frame would mark it.
        background = GetSysColor(id < 0 ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        foreground = GetSysColor(id < 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNTEXT);
    }
    const auto* attached = reinterpret_cast<const CActiveRule*>(m_list.GetRowData(row));
    CFont* oldFont = dc->SelectObject(&m_listFont);
    int left = item->rcItem.left;
    for (int column = 0; column < kRuleColumnCount; ++column) {
        const int width = m_list.GetColumnWidth(column);
        RECT cell{left, item->rcItem.top, left + width, item->rcItem.bottom};
        left += width;
        // The list repaints cell by cell: only the cells the paint is for are drawn.
        if (width <= 0 || !dc->RectVisible(&cell))
            continue;
        COLORREF cellBack = background;
        COLORREF cellText = foreground;
        // The rule-number column always looks like a raised button, whatever the selection.
        if (column == COLUMN_RULE_NO) {
            cellBack = GetSysColor(COLOR_BTNFACE);
            cellText = GetSysColor(COLOR_BTNTEXT);
        } else if (column == COLUMN_ACTIVE && id < 0 && !highlighted) {
            cellBack = GetSysColor(COLOR_WINDOW);
            cellText = GetSysColor(COLOR_WINDOWTEXT);
        } else if (m_nListMode == 2 && (column == COLUMN_CASE || column == COLUMN_FIND)) {
            cellBack = GetSysColor(COLOR_BTNFACE);
        }
        dc->FillSolidRect(&cell, cellBack);
        if (column == COLUMN_RULE_NO)
            dc->Draw3dRect(&cell, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        if (column == COLUMN_APPEARANCE && attached) {
            // The sample's blink state is set from the view's phase before it draws.
            l_bBlinkCurrentlyOff = m_bBlinkOff;
            CSampleText sample;
            sample.m_appearance = attached->Appearance;
            sample.SetFontHandles(GetDocument() ? GetDocument()->m_fontHandles.data() : nullptr);
            sample.SetSampleText("Sample");
            RECT inner{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
            sample.DrawItemHere(dc, inner);
            // Reselects the list font, since the sample may leave its own font selected.
            dc->SelectObject(&m_listFont);
        } else {
            const int image = m_list.GetCellImage(row, column);
            const int format = kColumns[column].format;
            RECT textRect = cell;
            // A negative cell image draws no picture. Otherwise the picture sits at the cell's
            // left, and text in columns that are not right-aligned starts 20 pixels further in.
            if (image >= 0) {
                DrawRuleImage(dc, image, cell.left + 1, cell.top + 2);
                if (format != LVCFMT_RIGHT)
                    textRect.left += 20;
            }
            // The Case cell shows only its picture, and the number cell shows the row's 1-based
            // position rather than the stored id.
            CString text = column == COLUMN_CASE ? CString() : m_list.GetItemText(row, column);
            if (column == COLUMN_RULE_NO) {
                char number[32];
                std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(row + 1));
                text = number;
            }
            dc->SetTextColor(cellText);
            dc->SetBkMode(TRANSPARENT);
            UINT align = DT_LEFT;
            if (format == LVCFMT_RIGHT) {
                align = DT_RIGHT;
                textRect.right -= 3;
            } else if (format == LVCFMT_CENTER) {
                align = DT_CENTER;
            } else {
                // Clear of the current cell's frame, which would cover the first letter.
                textRect.left += 3;
            }
            dc->DrawText(text, &textRect, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // Grid lines run along each cell's bottom and right edges in the button face colour, but
        // not in the number column.
        if (m_bGridLines && column != COLUMN_RULE_NO) {
            CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(cell.left, cell.bottom - 1);
            dc->LineTo(cell.right - 1, cell.bottom - 1);
            dc->LineTo(cell.right - 1, cell.top - 1);
            dc->SelectObject(old);
        }
        // The current cell's frame is drawn with XOR, so drawing it twice erases it. Over the
        // window colour W, the pen H ^ W gives W ^ H ^ W = H, the highlight colour.
        if (selected && column == m_nCurColumn && m_nCurColumn != 0) {
            CPen pen(PS_SOLID, 2, GetSysColor(COLOR_HIGHLIGHT) ^ GetSysColor(COLOR_WINDOW));
            CPen* old = dc->SelectObject(&pen);
            const int mode = dc->SetROP2(R2_XORPEN);
            dc->MoveTo(cell.left + 1, cell.top + 1);
            dc->LineTo(cell.right - 2, cell.top + 1);
            dc->LineTo(cell.right - 2, cell.bottom - 2);
            dc->LineTo(cell.left + 1, cell.bottom - 2);
            dc->LineTo(cell.left + 1, cell.top + 1);
            dc->SetROP2(mode);
            dc->SelectObject(old);
        }
    }
    // A two-pixel line above the row at m_nDropFeedbackRow, or below the last row when that index
    // is at or past the row count; it is never printed.
    if (m_nDropFeedbackRow >= 0 && !onPaper) {
        const int count = m_list.GetItemCount();
        const bool above = row == m_nDropFeedbackRow;
        const bool below = m_nDropFeedbackRow >= count && row == count - 1;
        if (above || below) {
            const int y = above ? item->rcItem.top : item->rcItem.bottom - 2;
            dc->FillSolidRect(item->rcItem.left, y, item->rcItem.right - item->rcItem.left, 2,
                              GetSysColor(COLOR_HIGHLIGHT));
        }
    }
    // The focus frame ends one pixel above the row's bottom, and it is never printed.
    if ((item->itemState & ODS_FOCUS) && !onPaper) {
        RECT focus = item->rcItem;
        focus.bottom -= 1;
        dc->DrawFocusRect(&focus);
    }
    dc->SelectObject(oldFont);
}

// An empty list neither flips the phase nor repaints anything. UpdateWindow paints the invalidated
// cells at once, so the blink keeps time.
void CRulesEditorView::OnTimer(UINT_PTR id) {
    if (id != kBlinkTimer || m_list.GetItemCount() == 0)
        return;
    m_bBlinkOff = !m_bBlinkOff;
    const std::vector<RECT> cells = BlinkingCells();
    for (const RECT& cell : cells)
        m_list.InvalidateRect(&cell, FALSE);
    if (!cells.empty())
        m_list.UpdateWindow();
}

// Appearance cells of the visible rows whose attached appearance blinks; the extra row covers one
// that is only partly shown.
std::vector<RECT> CRulesEditorView::BlinkingCells() const {
    std::vector<RECT> cells;
    const int top = m_list.GetTopIndex();
    const int end = std::min(m_list.GetItemCount(), top + m_list.GetCountPerPage() + 1);
    for (int row = top; row < end; ++row) {
        const auto* rule = reinterpret_cast<const CActiveRule*>(m_list.GetRowData(row));
        if (!rule || !rule->Appearance.Blink)
            continue;
        RECT cell;
        m_list.GetCellRect(row, COLUMN_APPEARANCE, 0, &cell);
        cells.push_back(cell);
    }
    return cells;
}

// The document's own rules when it is the system-wide file or overrides the default appearance,
// otherwise the system rules, which may be null.
CParseDetails* CRulesEditorView::DefaultAppearanceSource() const {
    CRulesEditorDoc* document = GetDocument();
    if (!document)
        return nullptr;
    if (document->IsSystemWide() || document->m_rules.GetOverrideDefaultAppearance())
        return &document->m_rules;
    return document->m_pSystemRules.get();
}

// Toggles the grid lines and repaints the whole list, since DrawRow reads m_bGridLines for every
// cell.
void CRulesEditorView::OnGridLines() {
    m_bGridLines = !m_bGridLines;
    m_list.Invalidate();
}

void CRulesEditorView::OnUpdateGridLines(CCmdUI* ui) {
    ui->SetCheck(m_bGridLines ? 1 : 0);
}

// ---- Printing ----

namespace {
// Printed rows and the title row keep the screen row height, in logical units.
constexpr int kPrintRowHeight = 20; // as on the screen
} // namespace

BOOL CRulesEditorView::OnPreparePrinting(CPrintInfo* info) {
    // A cell being edited is part of what is printed.
    EndAnyEdit(TRUE);
    // Returns whatever DoPreparePrinting returns; a cancelled print dialog stops the print job
    // there.
    return DoPreparePrinting(info);
}

// Sizes the printed page in screen pixels from the total column width. For example, width 1240 on
// a 4800 x 6600 page gives a height of 1240 * 6600 / 4800 = 1705, so 1705 / 20 - 1 = 84 rows per
// page, leaving one row for the titles.
void CRulesEditorView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
    int width = 0;
    for (int column = 0; column < m_list.GetColumnCount(); ++column)
        width += std::max(0, m_list.GetColumnWidth(column));
    m_nPrintWidth = std::max(1, width);
    const int pageWidth = std::max(1, dc->GetDeviceCaps(HORZRES));
    const int pageHeight = std::max(1, dc->GetDeviceCaps(VERTRES));
    // The list fills the page's width; the page's height in the same screen pixels.
    m_nPrintHeight = static_cast<int>(static_cast<long long>(m_nPrintWidth) * pageHeight / pageWidth);
    m_nRowsPerPage = std::max(1, m_nPrintHeight / kPrintRowHeight - 1);
    const int rows = m_list.GetItemCount();
    // The page count rounds up and is at least 1, so an empty list still prints its titles. For
    // example, 100 rows at 84 per page gives 2 pages.
    info->SetMaxPage(static_cast<UINT>(std::max(1, (rows + m_nRowsPerPage - 1) / m_nRowsPerPage)));
}

void CRulesEditorView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    CView::OnPrepareDC(dc, info);
    if (!info || !dc->IsPrinting())
        return;
    // Isotropic mapping scales DrawRow's screen-pixel coordinates onto the page. It needs the
    // sizes that OnBeginPrinting set first.
    dc->SetMapMode(MM_ISOTROPIC);
    dc->SetWindowExt(m_nPrintWidth, m_nPrintHeight);
    dc->SetViewportExt(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
}

void CRulesEditorView::OnPrint(CDC* dc, CPrintInfo* info) {
    if (m_nListMode < 0 || m_nListMode > 2)
        return;
    // The column titles, as the list's header shows them.
    CFont* oldFont = dc->SelectObject(&m_listFont);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    int left = 0;
    // Zero-width columns are skipped, as DrawRow skips them, so titles and cells line up.
    for (int column = 0; column < m_list.GetColumnCount(); ++column) {
        const int width = m_list.GetColumnWidth(column);
        if (width <= 0)
            continue;
        RECT cell{left, 0, left + width, kPrintRowHeight};
        left += width;
        dc->FillSolidRect(&cell, GetSysColor(COLOR_BTNFACE));
        dc->Draw3dRect(&cell, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        RECT text = cell;
        text.left += 4;
        UINT header = column < kRuleColumnCount ? kColumns[column].header : 0;
        if (m_nListMode == 1 && column == COLUMN_ACTION)
            header = IDS_COLUMN_RULE_PAGE;
        if (header)
            dc->DrawText(RulesEditorString(header), &text,
                         DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc->SelectObject(oldFont);
    // Page n prints rows (n-1) * m_nRowsPerPage onwards. For example, page 2 at 84 rows per page
    // starts at row 84, drawn at y 20 just under the titles.
    const int first = static_cast<int>(info->m_nCurPage - 1) * m_nRowsPerPage;
    const int end = std::min(m_list.GetItemCount(), first + m_nRowsPerPage);
    for (int row = first; row < end; ++row) {
        // The state is left zero, so no focus frame is drawn; IsPrinting also suppresses the
        // selection and the drop line.
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTVIEW;
        item.CtlID = kListId;
        item.itemID = static_cast<UINT>(row);
        item.itemAction = ODA_DRAWENTIRE;
        item.hDC = dc->GetSafeHdc();
        const int top = (row - first + 1) * kPrintRowHeight;
        item.rcItem = RECT{0, top, m_nPrintWidth, top + kPrintRowHeight};
        DrawRow(&item);
    }
}
