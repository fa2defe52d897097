// The terminal view: hot spots, the items the screen rules found on the page. A click on one carries out
// its rule's action (open a URL or file, send keys to the host, show a message box, play a script, show
// a popup menu, move the host's cursor into the clicked field); the thin-client module asks for the same
// with its rule-click message.
//
// The text of a hot spot comes from the host. It is opened only through the URL routine, as one argument
// and never through a shell, and a program it names runs only after the user agreed to that program.
#include "engine/CTeData.h"
#include "platform/CException.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CFrameWnd.h"
#include "rules/CMessageBoxAction.h"
#include "rules/CParsedURL.h"
#include "rules/CSoundAction.h"
#include "rules/RuleTokens.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"
#include "utils/TextTokens.h"
#include "utils/URLLaunch.h"

namespace {

// The action types of a found item.
enum : int {
    kItemLaunch = 1,
    kItemSendSequence = 2,
    kItemMessageBox = 7,
    kItemPlayScript = 8,
    kItemPopupMenu = 9,
    kItemSmartCursor = 10,
};

CString UnEscaped(const CString& text) {
    CString out;
    UnEscape(text.c_str(), out);
    return out;
}

} // namespace

BOOL CZnltermView::GetHotSpotAt(int x, int y, CParsedURL& item, POINT* cell) const {
    CZnltermDoc* document = GetDocument();
    BOOL outside = FALSE;
    const POINT at = PointToCell(x, y, &outside);
    if (cell)
        *cell = at;
    return document && !outside && document->GetCellParsedURL(at.y, at.x, item) && item.GetActionType() != 0;
}

void CZnltermView::ActivateHotSpot(int x, int y) {
    const POINT point{x, y};
    UpdateHotSpotCursor(&point);
    CParsedURL item;
    if (GetHotSpotAt(x, y, item))
        PerformURLAction(&item, &point);
}

BOOL CZnltermView::LaunchText(const CString& text) {
    if (text.empty())
        return FALSE;
    // A thin client's user sits at the client: the URL opens there.
    if (OpenURL(text.c_str(), GetSafeHwnd(), 0))
        return TRUE;
    // The user chose not to run the program, or no program to open the document with: nothing failed.
    if (GetLastError() == ERROR_CANCELLED)
        return FALSE;
    const CString format = "Error executing '%1'";
    const auto at = format.find("%1");
    AfxMessageBox(format.substr(0, at) + text + format.substr(at + 2), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

void CZnltermView::PerformURLAction(CParsedURL* url, const POINT* point) {
    CZnltermDoc* document = GetDocument();
    if (!url || !document)
        return;
    const CString text = url->GetFullURL(FALSE);
    // A thin client's user sits elsewhere: the sound would play at the server.
    CTeData* data = GetTeData();
    if (!data || !data->m_pThinClient)
        PlaySoundAction(url->GetSoundEvent());
    switch (url->GetActionType()) {
    case kItemLaunch:
        ClearSelection();
        m_bMouseCaptured = FALSE;
        LaunchText(UnEscaped(text));
        break;
    case kItemSendSequence:
        ClearSelection();
        m_bMouseCaptured = FALSE;
        if (IsConnected())
            document->SendReadableSequence(SubstituteMouseTokens(url->GetFullURLParts()));
        break;
    case kItemMessageBox:
        document->ShowRuleMessageBox(*url->GetMessageBoxEvent());
        break;
    case kItemPlayScript:
        document->PlayScriptByName(UnEscaped(text).c_str());
        break;
    case kItemPopupMenu: {
        // The hot spot's own menu stands in for the current one while it is shown, whether that is the
        // session's or one a rule page gave the screen (or none); its entries take the hot spot's
        // parameters.
        CMenuCustomData hotSpotMenu(document->GetPopupMenu());
        hotSpotMenu.SetFileName(UnEscaped(text).c_str());
        hotSpotMenu.SetIfFileEmbedded(FALSE);
        BOOL read = FALSE;
        try {
            read = point && hotSpotMenu.ReadFromFile();
        } catch (const CException&) {
            read = FALSE; // a damaged menu file shows no menu
        }
        if (!read)
            break;
        struct StandIn {
            CZnltermDoc& document;
            CStringArray& parameters;
            ~StandIn() {
                document.SetPopupMenuStandIn(nullptr);
                parameters.clear();
            }
        } standIn{*document, m_HotSpotParameters};
        document->SetPopupMenuStandIn(&hotSpotMenu);
        m_HotSpotParameters = url->GetParameters();
        ShowContextMenu(point->x, point->y, TRUE);
        break;
    }
    case kItemSmartCursor: {
        BOOL outside = TRUE;
        const POINT cell = point ? PointToCell(point->x, point->y, &outside) : POINT{0, 0};
        if (!outside)
            document->StartSmartCursor(cell.x, cell.y);
        break;
    }
    default:
        break;
    }
}

FilledText CZnltermView::WithHotSpotParameters(const CString& text) const {
    FilledText result;
    ReplaceParameterTokens(text.c_str(), result, m_HotSpotParameters.data(),
                           static_cast<int>(m_HotSpotParameters.size()));
    return result;
}

LRESULT CZnltermView::OnRuleClick(WPARAM, LPARAM lParam) {
    const int column = HIWORD(lParam);
    const int row = LOWORD(lParam);
    BOOL outside = FALSE;
    const POINT point = CellToPoint(column, row, &outside);
    if (outside) {
        AfxMessageBox("Out of bounds", MB_OK);
        return 0;
    }
    m_ptRuleClickCell = POINT{column, row};
    ActivateHotSpot(point.x, point.y);
    return 0;
}

int CZnltermView::OnToolHitTest(POINT point, CString& text, RECT& rect) const {
    text.clear();
    CParsedURL item;
    POINT cell{0, 0};
    if (!GetHotSpotAt(point.x, point.y, item, &cell))
        return -1;
    const CString& tip = item.GetToolTip();
    if (tip.empty())
        return 1;
    text = tip;
    // The tip covers the found text on its row.
    const RECT* found = item.GetParsedRect();
    const int columns = found->right - found->left + 1;
    rect.left = item.GetStartPos() * m_nCellWidth + m_nOriginX;
    rect.right = rect.left + columns * m_nCellWidth;
    rect.top = cell.y * m_nCellHeight + m_nOriginY;
    rect.bottom = rect.top + m_nCellHeight - 1;
    return 1;
}

CString CZnltermView::GetShownToolTip() const {
    return m_nToolTipId && m_ToolTip.m_hWnd
               ? m_ToolTip.GetToolText(const_cast<CZnltermView*>(this), m_nToolTipId)
               : CString();
}
