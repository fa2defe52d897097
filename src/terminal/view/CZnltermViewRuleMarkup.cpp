// The terminal view: the rule mark-up commands, which turn the marked cells of the live screen into a
// non-conditional rule (an edit field, an application, a button, a visual effect), a rule page, or
// change, move and delete the rule that has them. They work while the session is in rule mark-up mode.
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/view/CZnltermView.h"

namespace {

constexpr int kMarkupActive = 2;

} // namespace

BOOL CZnltermView::GetMarkupSelection(RECT& cells) const {
    CGenTePage* page = GetCurrentPage();
    // Rules belong to the live screen, not to the scroll-back.
    if (!page || !HasSelection() || page->m_nViewTop != page->m_nScrollbackLines)
        return FALSE;
    cells = m_rectSelection;
    cells.top -= page->m_nViewTop;
    cells.bottom -= page->m_nViewTop;
    return cells.top >= 0 && cells.bottom <= page->m_nRows && cells.left < cells.right;
}

BOOL CZnltermView::MarkupSelectionFits(RECT& cells) const {
    if (!GetMarkupSelection(cells))
        return FALSE;
    const bool oneRow = cells.bottom - cells.top == 1;
    return (m_nFinishedSelection == 3 && oneRow) || m_nFinishedSelection == 4;
}

void CZnltermView::OnRuleMarkupCommand(UINT id) {
    CZnltermDoc* document = GetDocument();
    RECT cells{};
    if (!document || !GetMarkupSelection(cells))
        return;
    switch (id) {
    case kCommandCreatePage:
        document->CreateRulePage(cells, GetSelectionString().c_str());
        break;
    case kCommandDeleteRule:
        document->DeleteNonConditionalRule(cells);
        break;
    case kCommandRuleAppearance:
        document->EditCellRuleEffects(cells.left, cells.top);
        break;
    case kCommandMoveRuleUp:
    case kCommandMoveRuleDown:
        document->MoveRule(cells.left, cells.top, id == kCommandMoveRuleUp ? -1 : 1);
        break;
    default:
        document->AddNonConditionalRule(cells, id, GetSelectionString().c_str());
        break;
    }
}

void CZnltermView::OnUpdateRuleMarkupCommand(CCmdUI* ui) {
    CZnltermDoc* document = GetDocument();
    RECT cells{};
    BOOL enable = FALSE;
    if (document) {
        const bool markup = document->GetScreenRules().GetMarkupState() == kMarkupActive;
        int index = -1;
        switch (ui->m_nID) {
        case kCommandCreatePage:
            enable = markup && MarkupSelectionFits(cells) && cells.bottom - cells.top == 1;
            break;
        case kCommandDeleteRule:
        case kCommandRuleAppearance:
            enable = markup && GetMarkupSelection(cells) && document->FindNonConditionalRule(cells, &index);
            break;
        case kCommandMoveRuleUp:
        case kCommandMoveRuleDown:
            enable = GetMarkupSelection(cells) &&
                     document->CanMoveRule(cells.left, cells.top, ui->m_nID == kCommandMoveRuleUp ? -1 : 1);
            break;
        default:
            enable = markup && MarkupSelectionFits(cells) && !document->FindNonConditionalRule(cells, &index);
            break;
        }
    }
    ui->Enable(enable);
}
