// The rules pass and the rules applied to one screen line.
#include "terminal/rules/CScreenRules.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"
#include "rules/CParsedURL.h"
#include "terminal/rules/IRulesSession.h"

namespace qrt::term {

namespace {

// The action types that mark a claimed cell as clickable; page-switching actions and any others
// give 0.
bool IsClickable(int actionType) {
    switch (actionType) {
    case OPERATION_APPLICATION:
    case OPERATION_SEQUENCE:
    case OPERATION_MESSAGE_BOX:
    case OPERATION_PLAY_SCRIPT:
    case OPERATION_POPUP_MENU:
    case OPERATION_SMART_CURSOR:
        return true;
    default:
        return false;
    }
}

// One screen line as the matcher reads it, in buffers that outlive it.
struct LineText {
    WCHAR* wide = nullptr;
    char* narrow = nullptr;
    BOOL doubleWidth = FALSE;
    CLineInfo* line = nullptr;

    // The buffers only ever grow, to the line's count plus one for the terminating zero (80 cells
    // need 81). The pointers point into them, so a later LineText on the same buffers reuses the
    // memory, and only one is read at a time.
    LineText(CGenTePage* page, int row, std::vector<WCHAR>& wideBuffer, std::vector<char>& narrowBuffer) {
        line = page->GetCurrentLineInfo(row);
        const int count = line->GetCount();
        const WORD* chars = line->GetCharsPointer();
        const auto size = static_cast<std::size_t>(count) + 1;
        if (wideBuffer.size() < size)
            wideBuffer.resize(size);
        if (narrowBuffer.size() < size)
            narrowBuffer.resize(size);
        wide = wideBuffer.data();
        narrow = narrowBuffer.data();
        // The 8-bit form keeps one byte per cell so that columns agree; what the code page cannot show
        // becomes '?', which no rule text relies on.
        for (int i = 0; i < count; ++i) {
            wide[i] = chars[i];
            narrow[i] = chars[i] < 0x100 ? static_cast<char>(chars[i]) : '?';
        }
        wide[count] = 0;
        narrow[count] = 0;
        // Double-width rows make claimItems double its spans.
        doubleWidth = page->Is_Dblwidthline(row);
    }
};

} // namespace

// Null when the session has no terminal data or no current page.
CGenTePage* CScreenRules::Page() {
    CTeData* data = m_session.GetRulesTeData();
    return data ? data->GetCurrentPage() : nullptr;
}

// The line position is kept, but the next pass runs page selection again before going on.
void CScreenRules::NoteReceived() {
    m_bScreenChanged = TRUE;
    m_bFromTop = TRUE;
}

// m_bEveryLine makes the next sweep re-apply every row, whatever its own face-lifting flag says.
void CScreenRules::Restart() {
    m_nLinePosition = 0;
    m_bScreenChanged = TRUE;
    m_bFromTop = TRUE;
    m_bEveryLine = TRUE;
}

// Only the lowest changed row is kept, with negative rows counted as 0: rows 5 then 2 give 2, and
// -3 gives 0. Nothing is recorded while active checking is off.
void CScreenRules::NoteChangedRow(int row) {
    CParseDetails* rules = m_session.GetRulesDocument();
    if (!rules || !rules->GetIfActiveChecking())
        return;
    m_nFirstChangedRow =
        m_nFirstChangedRow < 0 ? std::max(row, 0) : std::min(m_nFirstChangedRow, std::max(row, 0));
    m_bScreenChanged = TRUE;
}

// Reads as -1 when checking is off or no change is pending, and is also reset, so a stale row is
// never reported.
int CScreenRules::HeldFromRow() {
    CParseDetails* rules = m_session.GetRulesDocument();
    if (!rules || !rules->GetIfActiveChecking() || !m_bScreenChanged)
        m_nFirstChangedRow = -1;
    return m_nFirstChangedRow;
}

BOOL CScreenRules::IsSweepPending() {
    CParseDetails* rules = m_session.GetRulesDocument();
    return m_bScreenChanged && rules && rules->GetIfActiveChecking() && Page();
}

// Navigation always wants rules; otherwise only immediate face-lifting does.
BOOL CScreenRules::RulesWanted() {
    if (m_bNavigating)
        return TRUE;
    CParseDetails* rules = m_session.GetRulesDocument();
    return rules && rules->GetFaceLiftImmediate();
}

// Each call does one step of a sweep: page selection at a sweep's start, then one row. TRUE means
// work was done; FALSE means there was nothing to do, or the pass is held back while data arrives
// with immediate face-lifting, or while idling during navigation.
BOOL CScreenRules::RulesPass(BOOL idle) {
    CParseDetails* rules = m_session.GetRulesDocument();
    if ((m_bReceiving && rules && rules->GetFaceLiftImmediate()) || (idle && m_bNavigating))
        return FALSE;
    CTeData* data = m_session.GetRulesTeData();
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    // When there is nothing to sweep, a pending every-line request is dropped as well.
    if (!page || !rules || !rules->GetIfActiveChecking() || !m_bScreenChanged) {
        m_bEveryLine = FALSE;
        return FALSE;
    }
    // The page may have fewer rows than when the position was set.
    if (m_nLinePosition >= page->m_nRows)
        m_nLinePosition = 0;
    // Rule lines count from 1 unless the rules say the top status line is line 0 and the page has one.
    m_bLineZero = rules->TopStatusLineIsLineZero && page->m_nReservedTop > 0;

    if (m_nLinePosition == 0 || m_bFromTop) {
        m_bFromTop = FALSE;
        // A page's message box ends the pass: the lines wait for the next one.
        if (SelectPages(data, page, rules))
            return TRUE;
    }

    const int row = m_nLinePosition;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    // A change in row count empties the cache, so each row is lifted again once.
    if (m_liftedLines.size() != static_cast<std::size_t>(page->m_nRows))
        m_liftedLines.assign(static_cast<std::size_t>(page->m_nRows), nullptr);
    const CLineInfo*& lifted = m_liftedLines[static_cast<std::size_t>(row)];
    // A row is lifted again when every line is forced, when the line is flagged, or when the row
    // now holds a different line object from the one last lifted.
    if (m_bEveryLine || line->GetLineNeedsFaceLifting() || lifted != line) {
        ApplyRulesToLine(row);
        line->ResetLineNeedsFaceLifting();
        lifted = line;
    }
    // At the end of a sweep the pending change, the forced re-lift and the held row are cleared
    // together.
    if (++m_nLinePosition >= page->m_nRows) {
        m_nLinePosition = 0;
        m_bScreenChanged = FALSE;
        m_bEveryLine = FALSE;
        m_nFirstChangedRow = -1;
        m_bSweepFinished = TRUE;
    }
    return TRUE;
}

// The first count rules are the page-selection rules. Each is matched against the rows from the
// top, and the first matching row decides. Statuses and the switched page are saved beforehand, so
// a change can be told afterwards. TRUE comes only from ApplyRulePage.
BOOL CScreenRules::SelectPages(CTeData*, CGenTePage* page, CParseDetails* rules) {
    const int count = rules->GetPageSelRulesCount();
    if (count == 0)
        return FALSE;
    std::vector<int> statusesBefore;
    for (const CActivatedPage& record : rules->ActivatedPages)
        statusesBefore.push_back(record.Status);
    CActiveRulePage* switchedBefore = rules->GetSwitchedPage();

    bool cleared = false;
    for (int index = 0; index < count && index < rules->GetNoRules(); ++index) {
        CActiveRule& rule = *rules->Rules[static_cast<std::size_t>(index)];
        bool matched = false;
        bool ends = false;
        // The rows are scanned only until this rule's first match.
        for (int row = 0; row < page->m_nRows && !matched; ++row) {
            LineText text(page, row, m_line.wide, m_line.narrow);
            const int lineNumber = m_bLineZero ? row : row + 1;
            CParsedURLPtr found = rules->SearchForURLs(
                lineNumber, text.narrow, text.wide, index, text.doubleWidth,
                text.line->GetArrayPointerAttrs(), text.line->GetArrayPointerForeground(),
                text.line->GetArrayPointerBackground(), FALSE, nullptr);
            if (!found || found->GetState() != 1)
                continue;
            matched = true;
            // The page a match names is the rule's target with the match's parameters in place.
            const CString name = found->GetFullURL(TRUE);
            switch (rule.ActionType) {
            case OPERATION_SWITCH_PAGE_PERMANENT:
            case OPERATION_SWITCH_PAGE_TEMPORARY: {
                const bool permanent = rule.ActionType == OPERATION_SWITCH_PAGE_PERMANENT;
                const int status =
                    permanent ? ACTIVE_STATUS_SWITCHED_PERMANENT : ACTIVE_STATUS_SWITCHED_TEMPORARY;
                rules->InactivatePages(name.empty() ? ACTIVE_STATUS_INACTIVE : status, index);
                rules->SetActivePageStatus(index, status);
                // A match naming no page switches to the page the rule itself names.
                CActiveRulePage* target = name.empty() ? nullptr : rules->FindPageData(name);
                if (!target)
                    target = rules->GetActivePagePagePointer(index);
                rules->SetSwitchedPage(target);
                // A switch ends the loop, so later page-selection rules are not tried in this
                // pass.
                ends = true;
                break;
            }
            case OPERATION_ADD_PAGE_PERMANENT:
            case OPERATION_ADD_PAGE_TEMPORARY: {
                const bool permanent = rule.ActionType == OPERATION_ADD_PAGE_PERMANENT;
                if (name.empty())
                    rules->InactivatePages(
                        permanent ? ACTIVE_STATUS_ADDED_PERMANENT : ACTIVE_STATUS_ADDED_TEMPORARY, index);
                rules->SetActivePageStatus(index, permanent ? ACTIVE_STATUS_ADDED_PERMANENT
                                                            : ACTIVE_STATUS_ADDED_TEMPORARY);
                break;
            }
            default:
                break;
            }
        }
        // Without a match, temporary statuses fall back to inactive; permanent ones stay.
        if (!matched) {
            const int status = rules->GetActivePageStatus(index);
            if (status == ACTIVE_STATUS_SWITCHED_TEMPORARY || status == ACTIVE_STATUS_ADDED_TEMPORARY) {
                rules->SetActivePageStatus(index, ACTIVE_STATUS_INACTIVE);
                cleared = true;
            }
        }
        if (ends)
            break;
    }
    // Once no page is active, no page stays switched to.
    if (cleared) {
        bool anyActive = false;
        for (const CActivatedPage& record : rules->ActivatedPages)
            anyActive = anyActive || record.Status != ACTIVE_STATUS_INACTIVE;
        if (!anyActive)
            rules->SetSwitchedPage(nullptr);
    }

    // The comparison only covers the records present both before and after.
    bool changed = rules->GetSwitchedPage() != switchedBefore;
    for (std::size_t i = 0; i < statusesBefore.size() && i < rules->ActivatedPages.size(); ++i)
        changed = changed || statusesBefore[i] != rules->ActivatedPages[i].Status;
    if (changed) {
        // Other pages draw differently: every line again, from the top.
        m_nLinePosition = 0;
        m_bEveryLine = TRUE;
        CActiveRulePage* active = rules->GetSwitchedPage();
        // With no switched page, the document's first page is applied.
        if (!active && !rules->Pages.empty())
            active = rules->Pages.front().get();
        if (active)
            return m_session.ApplyRulePage(active);
    }
    return FALSE;
}

// The line is matched list by list in priority order: global rules before pages, each active page
// once, then rules after pages. Within the claim rules, the first item to claim a cell keeps it.
// The claims are then written into the cells, and only the cells whose look changed are repainted.
BOOL CScreenRules::ApplyRulesToLine(int row) {
    CTeData* data = m_session.GetRulesTeData();
    CParseDetails* rules = m_session.GetRulesDocument();
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    if (!page || !rules)
        return FALSE;
    m_bApplying = TRUE;
    LineText text(page, row, m_line.wide, m_line.narrow);
    // Cells past the page's width are not faced.
    const int columns = std::min(text.line->GetCount(), page->m_nColumns);

    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    // A cell's item, page and clickable mark are read only once the cell is claimed.
    m_line.claim.assign(width, nullptr);
    m_line.item.resize(width);
    m_line.claimPage.resize(width);
    m_line.changed.assign(width + 1, 0);
    m_line.clickable.resize(width);
    CAttributeMap** const claim = m_line.claim.data();
    CParsedURL** const item = m_line.item.data();
    int* const claimPage = m_line.claimPage.data();
    BYTE* const changed = m_line.changed.data();
    BYTE* const clickable = m_line.clickable.data();
    // The line's cells lie side by side: found once, not checked cell by cell.
    CCharInfoEx* const infos = columns > 0 ? text.line->GetCharInfoEx(0) : nullptr;

    // Items stay alive through the lists until the cells hold them.
    std::vector<CParsedURLPtr> lists;
    // The item's start and inclusive width are doubled on double-width rows, so start 3 with a
    // rect 10..13 covers cells 6..13. Cells past the line are dropped. A non-area item is dropped
    // whole if any of its cells is taken; an area item fills only the free cells. Under an
    // overriding page, only cells this page already claimed count as taken, so the item may take
    // over cells from earlier lists.
    auto claimItems = [&](const CParsedURLPtr& head, int pageIndex, BOOL overrides) {
        for (CParsedURL* found = head.get(); found; found = found->GetNext().get()) {
            if (found->GetState() != 1)
                continue;
            const RECT* span = found->GetParsedRect();
            int start = found->GetStartPos();
            int width = span->right - span->left + 1;
            if (text.doubleWidth) {
                start *= 2;
                width *= 2;
            }
            const int end = std::min(start + width, columns);
            bool taken = false;
            for (int c = std::max(start, 0); c < end && !taken; ++c)
                taken = overrides ? claimPage[c] == pageIndex && claim[c] : claim[c] != nullptr;
            if (taken && !found->GetIsAreaItem())
                continue;
            const bool click = IsClickable(found->GetActionType());
            CAttributeMap* const appearance = found->GetAppearance();
            for (int c = std::max(start, 0); c < end; ++c) {
                if (taken && claim[c])
                    continue;
                claim[c] = appearance;
                item[c] = found;
                claimPage[c] = pageIndex;
                clickable[c] = click ? 1 : 0;
            }
        }
    };

    const int lineNumber = m_bLineZero ? row : row + 1;
    auto search = [&](int selector, BOOL markup, const CActiveRulePage* rulePage) {
        return rules->SearchForURLs(lineNumber, text.narrow, text.wide, selector, text.doubleWidth,
                                    text.line->GetArrayPointerAttrs(), text.line->GetArrayPointerForeground(),
                                    text.line->GetArrayPointerBackground(), markup, rulePage);
    };
    // In mark-up with switches on, only the global before-pages rules are searched, in their
    // mark-up form; page rules and after-page rules are left out.
    if (m_nMarkupState != 0 && m_bSwitches) {
        lists.push_back(search(RULES_BEFORE_PAGES, TRUE, nullptr));
        claimItems(lists.back(), -1, FALSE);
    } else {
        lists.push_back(search(RULES_BEFORE_PAGES, FALSE, nullptr));
        claimItems(lists.back(), -1, FALSE);
        std::vector<const CActiveRulePage*>& pagesDone = m_line.pagesDone;
        pagesDone.clear();
        // A page listed twice is searched once, under the index of its first record; that index is
        // what claimPage stores.
        for (std::size_t i = 0; i < rules->ActivatedPages.size(); ++i) {
            const CActivatedPage& record = rules->ActivatedPages[i];
            if (record.Status == ACTIVE_STATUS_INACTIVE || !record.Page ||
                std::find(pagesDone.begin(), pagesDone.end(), record.Page) != pagesDone.end())
                continue;
            pagesDone.push_back(record.Page);
            lists.push_back(search(RULES_OF_PAGE, FALSE, record.Page));
            claimItems(lists.back(), static_cast<int>(i), record.Page->GetOverrideFacelifting());
        }
        lists.push_back(search(RULES_AFTER_PAGES, FALSE, nullptr));
        claimItems(lists.back(), -1, FALSE);
    }

    // With single-pass face-lifting, the whole row is repainted and no per-cell changes are
    // tracked.
    const BOOL wholeLine = rules->SinglePassFaceLifting;
    CLineInfo& line = *text.line;
    line.m_bHasSubstitutions = FALSE;
    for (int c = 0; c < columns; ++c) {
        // The cell's own line at hand: what the page's cell setters do, without finding the line again.
        CCharInfoEx* const info = infos + c;
        // What the cell showed before this pass (no cell is touched before its turn).
        CAttributeMap* const before = info->GetAppearanceRulesAgent();
        // A claimed cell gets the rule's look; a cell that had a look but is no longer claimed
        // loses it; other cells are left as they are.
        if (claim[c]) {
            line.SetAttr(c, line.GetAttr(c) | TE_ATTR_URL);
            info->SetAppearanceRulesAgent(claim[c]);
            info->SetRulesAgentParsedURL(item[c]);
            info->SetAttributeClickableURL(clickable[c]);
            if (claim[c]->TextSubstitute)
                line.m_bHasSubstitutions = TRUE;
        } else if (before) {
            line.SetAttr(c, line.GetAttr(c) & ~static_cast<DWORD>(TE_ATTR_URL));
            info->SetAttributeClickableURL(0);
            info->SetAppearanceRulesAgent(nullptr);
            info->SetRulesAgentParsedURL(nullptr);
        }
        if (wholeLine)
            continue;
        // Cells with a text substitute are repainted even when unchanged. With vertical merging,
        // the cells directly above and below are also repainted, since their borders join this
        // one.
        if (claim[c] != before || (claim[c] && claim[c]->TextSubstitute)) {
            // A border or shadow reaches into the neighbours.
            changed[c] = 1;
            if (c > 0)
                changed[c - 1] = 1;
            if (c + 1 < columns)
                changed[c + 1] = 1;
            if (m_bMergeVertical) {
                if (row > 0)
                    m_session.RepaintRuleCells(c, row - 1, 1, 1);
                if (row + 1 < page->m_nRows)
                    m_session.RepaintRuleCells(c, row + 1, 1, 1);
            }
        }
    }
    if (wholeLine) {
        m_session.RepaintRuleLine(row);
    } else {
        // Runs of changed cells are repainted one span each: cells 4 and 9 changing mark 3..5 and
        // 8..10, giving repaints of 3 cells at 3 and 3 cells at 8.
        for (int c = 0; c < columns;) {
            const void* next = std::memchr(changed + c, 1, static_cast<std::size_t>(columns - c));
            if (!next)
                break;
            c = static_cast<int>(static_cast<const BYTE*>(next) - changed);
            int end = c;
            while (end < columns && changed[end])
                ++end;
            m_session.RepaintRuleCells(c, row, end - c, 1);
            c = end;
        }
    }
    m_bApplying = FALSE;
    return TRUE;
}

// Only the cell's own item is copied into out. FALSE when the cell is off the page, past the
// line's cells, or held by no rule.
BOOL CScreenRules::GetCellParsedURL(int row, int column, CParsedURL& out) {
    CGenTePage* page = Page();
    if (!page || row < 0 || row >= page->m_nRows || column < 0 || column >= page->m_nColumns)
        return FALSE;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    if (column >= line->GetCount())
        return FALSE;
    CParsedURL* found = line->GetCharInfoEx(column)->GetRulesAgentParsedURL();
    if (!found)
        return FALSE;
    out.CopySingle(*found);
    return TRUE;
}

} // namespace qrt::term
