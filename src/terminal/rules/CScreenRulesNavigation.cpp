// Cursor-move navigation: a "Smart Cursor" hot spot moves the host's cursor into its field by sending
// the host application's own next-field keys until the cursor arrives, then its command.
#include <algorithm>
#include <utility>

#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/rules/IRulesSession.h"

namespace qrt::term {

namespace {

// Each next-field key the host answers earns this many more received blocks to arrive.
constexpr int kNavigationTries = 20;

// The page's attribute bits that a rule may detect a field by.
DWORD DetectionBits(const CMoveCursor& move) {
    // Each detection flag the rule sets adds one bit to the mask. A rule with none of these flags
    // gets 0, so IsCursorInArea never finds the cursor in its field and FindCursorMoveTarget's
    // scan never matches it.
    DWORD bits = 0;
    if (move.IsDetectAttrReverse())
        bits |= 0x01;
    if (move.IsDetectAttrBlink())
        bits |= 0x02;
    if (move.IsDetectAttrUnderline())
        bits |= 0x04;
    if (move.IsDetectAttrBold())
        bits |= 0x10;
    return bits;
}

} // namespace

// The index counts every rule in the rules document from 0, page-selection rules included.
// CanMoveRule and MoveRule index Rules with it directly.
int CScreenRules::RuleIndexOfCell(int column, int row) {
    CParseDetails* rules = m_session.GetRulesDocument();
    const CActiveRule* rule = RuleOfCell(column, row);
    if (!rules || !rule)
        return -1;
    for (std::size_t i = 0; i < rules->Rules.size(); ++i)
        if (rules->Rules[i].get() == rule)
            return static_cast<int>(i);
    return -1;
}

BOOL CScreenRules::CanMoveRule(int column, int row, int direction) {
    CParseDetails* rules = m_session.GetRulesDocument();
    const int index = RuleIndexOfCell(column, row);
    // Only the sign of direction matters: any negative value means the previous rule, and zero or
    // positive means the next one.
    const int other = index + (direction < 0 ? -1 : 1);
    // Refuses a cell that no rule painted, and a first or last rule moving past the end. For
    // example, index 0 with direction -1 gives other -1.
    if (!rules || index < 0 || other < 0 || other >= rules->GetNoRules())
        return FALSE;
    const CActiveRule& a = *rules->Rules[static_cast<std::size_t>(index)];
    const CActiveRule& b = *rules->Rules[static_cast<std::size_t>(other)];
    // Rules on different pages, or of a different type or subtype, never swap, so a move cannot
    // carry a rule out of its section.
    return a.PageName == b.PageName && a.RuleType == b.RuleType && a.RuleSubType == b.RuleSubType;
}

BOOL CScreenRules::MoveRule(int column, int row, int direction) {
    if (!CanMoveRule(column, row, direction))
        return FALSE;
    CParseDetails* rules = m_session.GetRulesDocument();
    const int index = RuleIndexOfCell(column, row);
    std::swap(rules->Rules[static_cast<std::size_t>(index)],
              rules->Rules[static_cast<std::size_t>(index + (direction < 0 ? -1 : 1))]);
    // The page data is rebuilt for the new order before Restart makes every line be face-lifted
    // again with it.
    rules->OptimizePages();
    Restart();
    return TRUE;
}

CActiveRule* CScreenRules::RuleOfCell(int column, int row) {
    CParseDetails* rules = m_session.GetRulesDocument();
    CGenTePage* page = Page();
    if (!rules || !page || row < 0 || row >= page->m_nRows || column < 0 || column >= page->m_nColumns)
        return nullptr;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    if (column >= line->GetCount())
        return nullptr;
    // A painted cell points at the Appearance object of its rule, so the owner is found by
    // comparing addresses.
    const CAttributeMap* appearance = line->GetCharInfoEx(column)->GetAppearanceRulesAgent();
    if (!appearance)
        return nullptr;
    // Page-switching rules draw nothing: only the rules after them can own a cell.
    for (std::size_t i = static_cast<std::size_t>(std::max(rules->GetPageSelRulesCount(), 0));
         i < rules->Rules.size(); ++i) {
        if (&rules->Rules[i]->Appearance == appearance)
            return rules->Rules[i].get();
    }
    return nullptr;
}

CScreenRules::Area CScreenRules::GetFieldExtent(int column, int row) {
    // A field is the run of cells on one row that share the given cell's visual mapping pointer,
    // so top always equals bottom. For example, if columns 29 to 32 share one mapping and 28 and
    // 33 differ, column 31 gives {29, row, 32, row}. Outside the page or past the line's cells,
    // every bound stays -1.
    Area area;
    CGenTePage* page = Page();
    if (!page || row < 0 || row >= page->m_nRows || column < 0 || column >= page->m_nColumns)
        return area;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    const int columns = std::min(line->GetCount(), page->m_nColumns);
    if (column >= columns)
        return area;
    auto mapping = [&](int c) { return line->GetVisualMapping(c); };
    const CAttributeMap* own = mapping(column);
    int left = column;
    while (left > 0 && mapping(left - 1) == own)
        --left;
    int right = column;
    while (right + 1 < columns && mapping(right + 1) == own)
        ++right;
    return Area{left, row, right, row};
}

BOOL CScreenRules::IsCursorInArea(const Area& area, const CActiveRule* rule) {
    CGenTePage* page = Page();
    // A left bound of -1 marks the empty Area that GetFieldExtent returns when there is no field.
    if (!page || !rule || area.left < 0)
        return FALSE;
    if (rule->MoveCursor.IsDetectCursor())
        return page->m_nCursorCol >= area.left && page->m_nCursorCol <= area.right &&
               page->m_nCursorRow >= area.top && page->m_nCursorRow <= area.bottom;
    // Without cursor detection, the field counts as entered when any of its cells carries one of
    // the rule's detection bits.
    const DWORD bits = DetectionBits(rule->MoveCursor);
    if (bits == 0)
        return FALSE;
    // Rows are clipped to the page and columns to each line's length, so no cell past a short line
    // is read.
    for (int row = std::max(area.top, 0); row <= area.bottom && row < page->m_nRows; ++row) {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        for (int c = std::max(area.left, 0); c <= area.right && c < line->GetCount(); ++c)
            if (line->GetAttr(c) & bits)
                return TRUE;
    }
    return FALSE;
}

CActiveRule* CScreenRules::FindCursorMoveTarget(BOOL start, BOOL* sameAsLast, BOOL* backAtStart, int* column,
                                                int* row) {
    // Both flags are cleared first, so a caller sees FALSE when no target is found.
    if (sameAsLast)
        *sameAsLast = FALSE;
    if (backAtStart)
        *backAtStart = FALSE;
    CGenTePage* page = Page();
    if (!page)
        return nullptr;
    // Only smart-cursor rules of the group that StartSmartCursor stored count here, so m_dwGroup
    // must be set before any call.
    auto inGroup = [&](const CActiveRule* rule) {
        return rule && rule->ActionType == OPERATION_SMART_CURSOR &&
               rule->MoveCursor.GetGroupID() == m_dwGroup;
    };
    CActiveRule* found = nullptr;
    int foundColumn = page->m_nCursorCol;
    int foundRow = page->m_nCursorRow;
    // The cursor's own cell comes first: if it is editable and painted by a cursor-detecting rule
    // of the group, it wins.
    if (page->GetURLEditable(foundRow, foundColumn)) {
        CActiveRule* rule = RuleOfCell(foundColumn, foundRow);
        if (inGroup(rule) && rule->MoveCursor.IsDetectCursor())
            found = rule;
    }
    // Otherwise the page is scanned row by row, left to right, and the first editable cell whose
    // attributes carry its rule's detection bits is taken.
    for (int r = 0; !found && r < page->m_nRows; ++r) {
        CLineInfo* line = page->GetCurrentLineInfo(r);
        for (int c = 0; !found && c < std::min(line->GetCount(), page->m_nColumns); ++c) {
            if (!page->GetURLEditable(r, c))
                continue;
            CActiveRule* rule = RuleOfCell(c, r);
            if (inGroup(rule) && (line->GetAttr(c) & DetectionBits(rule->MoveCursor))) {
                found = rule;
                foundColumn = c;
                foundRow = r;
            }
        }
    }
    if (!found)
        return nullptr;
    const Area field = GetFieldExtent(foundColumn, foundRow);
    // Fields are compared by left and top only; since an extent is one row, its start cell
    // identifies it.
    const bool same = field.left == m_lastField.left && field.top == m_lastField.top;
    if (sameAsLast)
        *sameAsLast = same;
    // Kept for the next call, so sameAsLast tells whether the cursor changed field since the
    // previous block. A start call also records the starting field, and later calls report a
    // return to it.
    m_lastField = field;
    if (start)
        m_startField = field;
    else if (backAtStart)
        *backAtStart = field.left == m_startField.left && field.top == m_startField.top;
    if (column)
        *column = foundColumn;
    if (row)
        *row = foundRow;
    return found;
}

void CScreenRules::StartSmartCursor(int column, int row) {
    CActiveRule* clicked = RuleOfCell(column, row);
    if (!clicked || clicked->ActionType != OPERATION_SMART_CURSOR)
        return;
    m_dwGroup = clicked->MoveCursor.GetGroupID();
    // Clearing the last field means the start call cannot report the same field as a previous
    // navigation.
    m_lastField = Area{};
    CActiveRule* current = FindCursorMoveTarget(TRUE, nullptr, nullptr);
    // Without a current field of the group, nothing is sent and no navigation starts.
    if (!current)
        return;
    const Area target = GetFieldExtent(column, row);
    // If the cursor is already in the clicked field, only the command goes out and no navigation
    // state is set.
    if (current == clicked && IsCursorInArea(target, clicked)) {
        m_session.SendRuleSequence(clicked->MoveCursor.GetSequenceCommand());
        return;
    }
    m_target = target;
    m_strFirstField = clicked->MoveCursor.GetSequenceFirstField();
    m_nTries = kNavigationTries;
    // The first next-field key goes out here, before StepStart arms the timer. Every later key is
    // sent from ContinueCursorMove.
    m_session.SendRuleSequence(clicked->MoveCursor.GetSequenceNextField());
    SmartCursorStep(StepStart);
}

void CScreenRules::SmartCursorStep(int step) {
    // Every step stops the timer first, and only the waiting steps start it again, so finishing
    // leaves it off.
    m_session.SetNavigationTimer(FALSE);
    switch (step) {
    case StepStart: {
        m_bNavigating = TRUE;
        m_bFirstFieldSent = FALSE;
        const CParseDetails* rules = m_session.GetRulesDocument();
        // The display is held unless the rules document asks to show the updates; with no rules
        // document it is held.
        m_bHoldDisplay = !(rules && rules->ShowSmartCursorUpdates);
        m_session.EnableRulesView(FALSE);
        m_session.SetNavigationTimer(TRUE);
        break;
    }
    case StepWait:
        m_session.SetNavigationTimer(TRUE);
        break;
    case StepTimeOut:
        // The first time-out sends the first-field keys once and waits again. A second time-out,
        // or an empty first-field sequence, finishes.
        if (!m_bFirstFieldSent) {
            // A host that did not move: one try from the first field before giving up.
            m_bFirstFieldSent = TRUE;
            if (!m_strFirstField.empty()) {
                m_session.SendRuleSequence(m_strFirstField);
                m_session.SetNavigationTimer(TRUE);
                break;
            }
        }
        SmartCursorStep(StepFinish);
        break;
    // StepFinish and any unknown step end the navigation and give the display and view back.
    default:
        m_bNavigating = FALSE;
        m_bHoldDisplay = FALSE;
        m_session.NavigationFinished();
        m_session.EnableRulesView(TRUE);
        break;
    }
}

void CScreenRules::ContinueCursorMove() {
    if (!m_bNavigating)
        return;
    // The timer restarts for every block, so a block that changes nothing keeps the wait alive.
    SmartCursorStep(StepWait);
    BOOL same = FALSE;
    BOOL backAtStart = FALSE;
    CActiveRule* rule = FindCursorMoveTarget(FALSE, &same, &backAtStart);
    // The count drops on every block. Starting from 20, the 20th block since the last refill
    // finishes.
    if (m_nTries-- <= 1) {
        SmartCursorStep(StepFinish);
        return;
    }
    // A return to the starting field in a new position means the host went round every field
    // without reaching the target, so the navigation ends. The same field as before means the
    // cursor has not moved yet, so the code waits.
    if (backAtStart) {
        if (!same)
            SmartCursorStep(StepFinish);
        return;
    }
    if (same || !rule)
        return;
    // The cursor moved to another field that is not the target. The tries are refilled, and that
    // field's own sequences are used from here on.
    if (!IsCursorInArea(m_target, rule)) {
        m_nTries = kNavigationTries;
        m_strFirstField = rule->MoveCursor.GetSequenceFirstField();
        m_session.SendRuleSequence(rule->MoveCursor.GetSequenceNextField());
        return;
    }
    m_session.SendRuleSequence(rule->MoveCursor.GetSequenceCommand());
    SmartCursorStep(StepFinish);
}

} // namespace qrt::term
