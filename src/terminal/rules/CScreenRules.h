// The screen rules of a session: the pass that face-lifts the current page one line at a time after
// received data and at idle time, the page selection at the start of each sweep, the rules applied to one
// line (found items claiming cells, the cells repainted), and cursor-move navigation towards a field that
// a "Smart Cursor" hot spot names.
//
// Usage rules:
// - One object per session document, on the user-interface thread. It holds no pointer to the terminal
//   data or the rules document between calls: it asks its IRulesSession each time.
// - Received data calls NoteReceived after the emulator ran and then RulesPass(FALSE) while no input
//   waits; idle time calls RulesPass(TRUE) while it returns TRUE.
// - Anything that changes the rules or the screen wholesale calls Restart.
#pragma once

#include <vector>

#include "platform/Types.h"

class CActiveRule;
class CActiveRulePage;
class CAttributeMap;
class CGenTePage;
class CLineInfo;
class CParseDetails;
class CParsedURL;
class CTeData;

namespace qrt::term {

class IRulesSession;

class CScreenRules {
public:
    explicit CScreenRules(IRulesSession& session) : m_session(session) {}
    CScreenRules(const CScreenRules&) = delete;
    CScreenRules& operator=(const CScreenRules&) = delete;

    // ---- The pass ----
    // One pass: page selection at the start of a sweep, then one line. TRUE when more passes are wanted.
    BOOL RulesPass(BOOL idle);
    // Whether the last pass finished a sweep of the whole screen (TRUE once per sweep).
    BOOL TakeSweepFinished() {
        const BOOL finished = m_bSweepFinished;
        m_bSweepFinished = FALSE;
        return finished;
    }
    // The screen changed under the rules (a received block): the next sweep runs the page selection.
    void NoteReceived();
    // The rules or the whole screen changed: the next sweep starts at the first line and face-lifts every
    // line.
    void Restart();
    BOOL IsScreenChanged() const { return m_bScreenChanged; }
    // A pass inside the received-data routine is held back while the rules face-lift immediately.
    void SetReceiving(BOOL receiving) { m_bReceiving = receiving; }
    // TRUE while navigating or when the rules face-lift immediately: received data then runs passes.
    BOOL RulesWanted();

    // ---- Rows held back from the screen ----
    // A change at the row. While the rules check actively and a sweep is due, the rows from the first
    // changed one wait for it, so that raw text never shows before its face-lift.
    void NoteChangedRow(int row);
    // The first row that waits for the rules, or -1 when none does.
    int HeldFromRow();

    // ---- One line ----
    BOOL ApplyRulesToLine(int row);
    // Copies the found item a cell shows; FALSE when there is none.
    BOOL GetCellParsedURL(int row, int column, CParsedURL& out);
    // The row-numbering flag: rule lines count from 0 rather than 1.
    BOOL IsLineZeroNumbering() const { return m_bLineZero; }

    // The index of the rule that painted the cell, or -1.
    int RuleIndexOfCell(int column, int row);
    // Whether the cell's rule can change places with its neighbour in the direction (-1 or +1): one must
    // exist and agree with it in page and both type fields.
    BOOL CanMoveRule(int column, int row, int direction);
    // Swaps the cell's rule with that neighbour; the whole screen is face-lifted again. FALSE when refused.
    BOOL MoveRule(int column, int row, int direction);

    // Rule mark-up: 0 none, 1 rules editor open, 2 mark-up mode; Switches shows the page-switching view.
    int GetMarkupState() const { return m_nMarkupState; }
    void SetMarkupState(int state) { m_nMarkupState = state; }
    BOOL GetSwitches() const { return m_bSwitches; }
    void SetSwitches(BOOL on) { m_bSwitches = on; }
    void SetMergeVerticalBorders(BOOL on) { m_bMergeVertical = on; }

    // ---- Cursor-move navigation ----
    struct Area {
        int left = -1, top = -1, right = -1, bottom = -1; // inclusive cells
        bool operator==(const Area&) const = default;
    };
    enum SmartCursorSteps { StepStart = 0, StepWait = 1, StepTimeOut = 2, StepFinish = 3 };
    // A hot spot with a cursor-move action was clicked at the cell.
    void StartSmartCursor(int column, int row);
    void SmartCursorStep(int step);
    // After every received block while navigating.
    void ContinueCursorMove();
    BOOL IsNavigating() const { return m_bNavigating; }
    // While a navigation runs, the display waits for its end unless the rules show its updates.
    BOOL HoldsDisplay() const { return m_bNavigating && m_bHoldDisplay; }
    // The screen changed and the active rules still have to sweep it.
    BOOL IsSweepPending();
    // The rule of the field the cursor is in (by the cursor or by its attributes), or null; column and
    // row give out the cell that was found.
    CActiveRule* FindCursorMoveTarget(BOOL start, BOOL* sameAsLast, BOOL* backAtStart, int* column = nullptr,
                                      int* row = nullptr);
    BOOL IsCursorInArea(const Area& area, const CActiveRule* rule);
    Area GetFieldExtent(int column, int row);

private:
    // TRUE when the page that became active showed its message box: the pass ends there.
    BOOL SelectPages(CTeData* data, CGenTePage* page, CParseDetails* rules);
    // The rule whose appearance is the cell's rules appearance, among the page-selected rules.
    CActiveRule* RuleOfCell(int column, int row);
    CGenTePage* Page();

    IRulesSession& m_session;
    int m_nLinePosition = 0;
    int m_nFirstChangedRow = -1;
    BOOL m_bScreenChanged = FALSE;
    BOOL m_bFromTop = FALSE;
    BOOL m_bEveryLine = FALSE;
    BOOL m_bSweepFinished = FALSE;
    // The line each row held when it was last face-lifted: a line that scrolled or was moved to another
    // row takes that row's rules (an area rule's face stays with its row, not with the text leaving it).
    std::vector<const CLineInfo*> m_liftedLines;
    BOOL m_bReceiving = FALSE;
    BOOL m_bApplying = FALSE;
    BOOL m_bLineZero = FALSE;
    int m_nMarkupState = 0;
    BOOL m_bSwitches = FALSE;
    BOOL m_bMergeVertical = FALSE;

    BOOL m_bNavigating = FALSE;
    BOOL m_bHoldDisplay = FALSE;
    DWORD m_dwGroup = 0;
    Area m_target;
    CString m_strFirstField;
    BOOL m_bFirstFieldSent = FALSE;
    int m_nTries = 0;
    Area m_lastField;
    Area m_startField;

    // Buffers of the line being face-lifted, kept from line to line so that a sweep allocates nothing.
    struct LineBuffers {
        std::vector<WCHAR> wide;
        std::vector<char> narrow;
        std::vector<CAttributeMap*> claim;
        std::vector<CParsedURL*> item;
        std::vector<int> claimPage;
        std::vector<BYTE> changed;
        std::vector<BYTE> clickable;
        std::vector<const CActiveRulePage*> pagesDone;
    };
    LineBuffers m_line;
};

} // namespace qrt::term
