// The terminal view: mouse reports to a host that asked for them (host-integration packet "w"), as
// twelve characters: the three buttons, the action, column and row, Shift and Control.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/ui/WindowApi.h"
#include "terminal/view/CZnltermView.h"

namespace {

// Sentinel for an event that has no pointer position, such as the single click that the click
// timer raises later; such a cell is never inside the page.
constexpr int kNoPosition = -999;

// One rule per button, indexed like m_Buttons (0 left, 1 middle, 2 right). The four codes are the
// dispatcher's codes for that button: press -(3b+1), release -(3b+3), single click 3b and double
// click 3b+1. The right button is therefore -7, -9, 6 and 7.
struct ButtonRule {
    int mask;      // bit of the host's button mask
    UINT downFlag; // key-state flag of the button held
    char letter;   // report letter when concerned
    int press, release, click, doubleClick;
};

constexpr ButtonRule kRules[3] = {
    {1, MK_LBUTTON, 'L', -1, -3, 0, 1},
    {2, MK_MBUTTON, 'M', -4, -6, 3, 4},
    {4, MK_RBUTTON, 'R', -7, -9, 6, 7},
};

} // namespace

// TRUE only when the host's button mask has this button's bit. A missing data object or a button
// outside 0..2 gives FALSE.
BOOL CZnltermView::IsMouseReported(int button) const {
    CTeData* data = GetTeData();
    return data && button >= 0 && button < 3 &&
           (data->m_nMouseMessaging[CTeData::MouseButtons] & kRules[button].mask) != 0;
}

// Returns 1 when the event belongs to the host, whether a report was sent or the event was
// swallowed, and 0 when the view should handle it. Every release of a watched button returns 1. A
// press returns 1 only when press reporting is on.
int CZnltermView::ReportMouseEvent(int code, int x, int y, UINT flags) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!data || !page)
        return 0;
    const int mask = data->m_nMouseMessaging[CTeData::MouseButtons];
    if (mask == 0)
        return 0;
    // Motion reporting implies press and release reporting, so either flag makes downs and ups
    // visible to the host.
    const bool pressRelease = data->m_nMouseMessaging[CTeData::MouseReportButtons] != 0 ||
                              data->m_nMouseMessaging[CTeData::MouseReportMotion] != 0;
    const bool motion = data->m_nMouseMessaging[CTeData::MouseReportMotion] != 0;
    // A thin client's events come with their cell.
    const bool thinClient = data->m_pThinClient != nullptr;
    BOOL outside = FALSE;
    // A thin client already passes cell coordinates. A timer event keeps the sentinel cell, which
    // fails the page check below unless a pending click replaces it with the press cell.
    POINT cell = thinClient         ? POINT{x, y}
                 : x == kNoPosition ? POINT{kNoPosition, kNoPosition}
                                    : PointToCell(x, y, &outside);
    // A clamped point becomes (-1,-1). The range check then sends nothing, but the event still
    // counts as the host's.
    if (outside)
        cell = POINT{-1, -1}; // a clamped point is off the screen

    char buttons[3];
    char action = 0;
    bool consumed = false;
    for (int b = 0; b < 3; ++b) {
        const ButtonRule& rule = kRules[b];
        // '-' marks a button the host watches that is not part of this event. 'x' marks a button
        // the host does not watch.
        buttons[b] = (mask & rule.mask) ? '-' : 'x';
        if (!(mask & rule.mask))
            continue;
        if (code == rule.press) {
            if (pressRelease) {
                buttons[b] = rule.letter;
                action = 'd';
            }
            // The press cell is remembered so that a release on the same cell can start a
            // single-click wait.
            m_ptLastPressCell = cell;
        } else if (code == rule.release) {
            if (pressRelease) {
                buttons[b] = rule.letter;
                action = 'u';
            }
            consumed = true;
            // A release on its press cell starts the button's click timer. When it fires, OnTimer
            // calls back with the click code, which sends 'S' only while m_bReportClickPending is
            // set. A thin client does not start the wait.
            if (cell.x == m_ptLastPressCell.x && cell.y == m_ptLastPressCell.y && !m_Buttons[b].clickTimer &&
                !thinClient) {
                m_Buttons[b].clickTimer = TRUE;
                m_bReportClickPending[b] = TRUE;
                SetTimer(kLeftClickTimer + static_cast<UINT_PTR>(b), GetDoubleClickTime() + 50);
            }
        } else if (code == rule.click) {
            if (thinClient) {
                // The client tells its single clicks itself.
                buttons[b] = rule.letter;
                action = 'S';
            } else if (m_bReportClickPending[b]) {
                // The timer's event has no position, so the click is reported at the cell where
                // the button went down.
                cell = m_ptLastPressCell;
                buttons[b] = rule.letter;
                action = 'S';
                m_bReportClickPending[b] = FALSE;
            }
        } else if (code == rule.doubleClick) {
            buttons[b] = rule.letter;
            action = 'D';
            // A double click cancels the pending single click and its timer. It also forgets the
            // press cell, so the next release cannot start a click on the strength of this one.
            m_bReportClickPending[b] = FALSE;
            if (m_Buttons[b].clickTimer) {
                KillTimer(kLeftClickTimer + static_cast<UINT_PTR>(b));
                m_Buttons[b].clickTimer = FALSE;
            }
            m_ptLastPressCell = POINT{kNoPosition, kNoPosition};
        } else if (code == kMouseMove && motion && (flags & rule.downFlag)) {
            buttons[b] = rule.letter;
        }
    }
    if (code == kMouseMove && motion)
        action = 'm';
    char shift = 'x';
    char control = 'x';
    // Without key reporting both letters stay 'x'. With it, '-' means the key is up.
    if (data->m_nMouseMessaging[CTeData::MouseReportKeys]) {
        shift = (flags & MK_SHIFT) ? 's' : '-';
        control = (flags & MK_CONTROL) ? 'c' : '-';
    }
    // A press without press reporting is left to the view (0). A release is still swallowed (1).
    if (action == 0)
        return consumed ? 1 : 0;
    if (cell.x < 0 || cell.x >= page->m_nColumns || cell.y < 0 || cell.y >= page->m_nRows)
        return 1;
    char report[40];
    // Example: mask 7, key reporting on, left press at column 5, row 2, no keys held gives
    // "L--d005002--". That is twelve characters.
    std::snprintf(report, sizeof report, "%c%c%c%c%03d%03d%c%c", buttons[0], buttons[1], buttons[2], action,
                  static_cast<int>(cell.x), static_cast<int>(cell.y), shift, control);
    // Only identical consecutive motion reports are suppressed. Press, release and click reports
    // are always sent.
    if (action != 'm' || m_strLastReport != report) {
        data->SendServerInformationPacket('w', report);
        m_strLastReport = report;
    }
    return 1;
}

// Replaces tokens such as "<MX>" with the cell's 1-based value, and the "0" forms with the 0-based
// value. A digit before the name pads to that width: "<3MX>" at column 4 gives "005". Each pass
// replaces the first token found, in kTokens order, then rescans until none are left. The search
// starts at index 1, so a name at index 0 is not matched.
CString CZnltermView::ReplaceMouseTokens(const CString& text, POINT cell, BOOL onScreen, int runStart) {
    static const struct {
        const char* name;
        int which; // 0 row, 1 run start, 2 column
        int base;
    } kTokens[] = {{"MY>", 0, 1},   {"MY0>", 0, 0}, {"MXB>", 1, 1},
                   {"MXB0>", 1, 0}, {"MX>", 2, 1},  {"MX0>", 2, 0}};
    CString result = text;
    for (bool replaced = true; replaced;) {
        replaced = false;
        for (const auto& token : kTokens) {
            const std::size_t at = result.find(token.name, 1);
            if (at == CString::npos)
                continue;
            const int value = (token.which == 0   ? static_cast<int>(cell.y)
                               : token.which == 1 ? runStart
                                                  : static_cast<int>(cell.x)) +
                              token.base;
            // With '<' directly before the name, only "<" through the name is replaced. With any
            // other character, the replacement starts at the nearest '<' before it, or at index 0
            // if there is none. A character that is not a digit yields an empty number.
            const char before = result[at - 1];
            std::size_t start = at - 1;
            CString number;
            if (before == '<') {
                number = std::to_string(value);
            } else {
                if (before >= '1' && before <= '9') {
                    char format[8];
                    std::snprintf(format, sizeof format, "%%0%dd", before - '0');
                    char digits[24];
                    std::snprintf(digits, sizeof digits, format, value);
                    number = digits;
                }
                const std::size_t open = result.rfind('<', at - 1);
                start = open == CString::npos ? 0 : open;
            }
            // When the pointer is not over the page, every token collapses to an empty string
            // instead of a number.
            result.replace(start, at + std::strlen(token.name) - start, onScreen ? number : CString());
            replaced = true;
            break;
        }
    }
    return result;
}

CString CZnltermView::SubstituteMouseTokens(const CString& text) {
    // Plain text is wrapped as a single non-parameter part, so the same substitution applies to
    // it.
    return JoinedText(SubstituteMouseTokens(FilledText{FilledTextPart{text, false}}));
}

// Works out the pointer's cell once, then substitutes tokens in every non-parameter part.
// Parameter parts are left exactly as given.
FilledText CZnltermView::SubstituteMouseTokens(FilledText parts) {
    CGenTePage* page = GetCurrentPage();
    BOOL outside = FALSE;
    POINT cell{0, 0};
    CTeData* data = GetTeData();
    if (data && data->m_pThinClient) {
        // The client's pointer is elsewhere: the cell of its last rule click stands for it, once.
        cell = m_ptRuleClickCell;
        m_ptRuleClickCell = POINT{-1, -1};
        outside = !page || cell.x < 0 || cell.y < 0 || cell.x >= page->m_nColumns || cell.y >= page->m_nRows;
    } else {
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        cell = PointToCell(cursor.x, cursor.y, &outside);
    }
    // runStart walks left while neighbouring cells share the same attribute mapping pointer.
    // Example: the pointer is at column 10 and columns 7..10 share a mapping, so runStart is 7 and
    // "<MXB>" gives 8.
    int runStart = static_cast<int>(cell.x);
    if (page && !outside) {
        CAttributeMap* mapping = page->Get_Char_Mapping(cell.y, cell.x);
        while (runStart > 0 && page->Get_Char_Mapping(cell.y, runStart - 1) == mapping)
            --runStart;
    }
    for (FilledTextPart& part : parts)
        if (!part.parameter)
            part.text = ReplaceMouseTokens(part.text, cell, page && !outside, runStart);
    return parts;
}
