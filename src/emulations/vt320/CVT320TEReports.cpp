// The VT320's table actions: the status-line controls and the reports (device attributes, cursor
// information, tab stops and modes).
#include <cstdio>
#include <string>

#include "emulations/vt320/CVT320TE.h"
#include "engine/CGenTePage.h"
#include "platform/ui/KeyCodes.h"

namespace {

// DECRQM: the mode each table action asks about, as the reply names it ("?" for DEC private modes).
struct ModeRequest {
    // The table action number that DecodeAction receives, and the mode text that WriteModeReport
    // puts before ";state$y" in its reply.
    int action;
    const char* mode;
};

// DecodeAction answers any action listed here with a mode report. An action missing from this
// table would be reported with an empty mode name.
constexpr ModeRequest kModeRequests[] = {
    {121, "2"},   {122, "3"},   {123, "4"},   {124, "10"},  {125, "12"},  {126, "20"},  {127, "?1"},
    {128, "?2"},  {129, "?3"},  {130, "?4"},  {131, "?5"},  {132, "?6"},  {133, "?7"},  {134, "?8"},
    {135, "?18"}, {136, "?19"}, {137, "?25"}, {138, "?42"}, {139, "?66"}, {140, "?67"}, {141, "?68"},
};

// Mode states of the reply: set, reset, permanently set, permanently reset.
constexpr int kSet = 1;
constexpr int kReset = 2;
constexpr int kPermanentlySet = 3;
constexpr int kPermanentlyReset = 4;

// Maps true to 1 (set) and false to 2 (reset), the two states a mode the user can change can have.
int SetOrReset(bool on) {
    return on ? kSet : kReset;
}

} // namespace

// Keeps local copies of the cursor-key and print-extent modes for the mode report. A code anywhere
// in the list sets its flag, so repeated codes do no harm. The base class still gets every code.
void CVT320TE::SetMode(CTeData* data, const int* codes, int count) {
    for (int i = 0; i < count; ++i) {
        m_bCursorKeys = codes[i] == ModeCursorKeys ? 1 : m_bCursorKeys;
        m_bPrintExtent = codes[i] == ModePrintExtent ? 1 : m_bPrintExtent;
    }
    CVT220TE::SetMode(data, codes, count);
}

// Mirrors SetMode: a matching code clears the flag, and then the base class handles the whole
// list.
void CVT320TE::ResetMode(CTeData* data, const int* codes, int count) {
    for (int i = 0; i < count; ++i) {
        m_bCursorKeys = codes[i] == ModeCursorKeys ? 0 : m_bCursorKeys;
        m_bPrintExtent = codes[i] == ModePrintExtent ? 0 : m_bPrintExtent;
    }
    CVT220TE::ResetMode(data, codes, count);
}

// Runs the base class first; a nonzero result means the action is already handled. If the base
// leaves bytes counted in *count, nothing here runs and 0 is returned.
int CVT320TE::DecodeAction(CTeData* data, int action, BYTE* position, int* count) {
    if (const int done = CVT220TE::DecodeAction(data, action, position, count))
        return done;
    if (*count != 0)
        return 0;
    CGenTePage* page = data->GetCurrentPage();
    switch (action) {
    case 119:
        WriteCursorInformationReport(data);
        break;
    case 120:
        WriteTabStopReport(data);
        break;
    // Turns the status line off. It first leaves status writing so the main display's margins and
    // cursor come back, then sets mode 0 and column 0 and clears the line.
    case 150:
        if (m_bWritingToStatus) {
            m_bWritingToStatus = 0;
            ResetAttributes(data);
        }
        m_nStatusMode = 0;
        m_nStatusColumn = 0;
        ResetAttributes(data);
        ClearStatusLine(data);
        break;
    // Shows the indicator line. The line is first blanked across the page width, for example 80
    // spaces at 80 columns, so that no text from the host is left behind.
    case 151: {
        if (m_bWritingToStatus) {
            m_bWritingToStatus = 0;
            ResetAttributes(data);
        }
        m_nStatusColumn = 0;
        m_nStatusMode = 1;
        SetStatusLineText(data, 0, std::string(static_cast<std::size_t>(page->m_nColumns), ' ').c_str());
        SetIndicatorLine(data);
        ResetAttributes(data);
        break;
    }
    // Makes the status line writable by the host. It is cleared only when the previous mode was
    // different, so choosing mode 2 again keeps its text and column. If writing is on but
    // m_nSavedTopMargin is still negative, output is sent to the status line again.
    case 152:
        if (m_nStatusMode != 2) {
            ClearStatusLine(data);
            m_nStatusColumn = 0;
        }
        m_nStatusMode = 2;
        if (m_bWritingToStatus && m_nSavedTopMargin < 0)
            SetToStatusBar(data);
        break;
    // Starts writing to the status line, but only in mode 2 and only when not already writing. The
    // cursor goes to the page's last row at the remembered column, which is also stored as the
    // entry column.
    case 153:
        if (m_nStatusMode == 2 && !m_bWritingToStatus) {
            m_bWritingToStatus = 1;
            SetToStatusBar(data);
            page->m_nCursorCol = m_nStatusEntryColumn = m_nStatusColumn;
            page->m_nCursorRow = page->m_nRows - 1;
        }
        break;
    // Goes back to the main display and keeps the cursor column, so the next action 153 goes on
    // from there.
    case 158:
        if (m_bWritingToStatus) {
            m_bWritingToStatus = 0;
            m_nStatusColumn = page->m_nCursorCol;
            ResetAttributes(data);
        }
        break;
    // Returns 1 for a mode request listed in kModeRequests; any other action is left unhandled
    // with 0.
    default:
        for (const ModeRequest& request : kModeRequests) {
            if (request.action == action) {
                WriteModeReport(data, action);
                return 1;
            }
        }
        return 0;
    }
    return 1;
}

// Builds the DECRQM reply. For example, action 129 on a 132-column page gives "?3;1$y". An action
// that none of the cases name gets state 0.
void CVT320TE::WriteModeReport(CTeData* data, int action) {
    CGenTePage* page = data->GetCurrentPage();
    int state = 0;
    switch (action) {
    case 121:
        state = SetOrReset(data->m_nEmulatorFlag != 0);
        break;
    case 122:
    case 124:
        state = kPermanentlyReset;
        break;
    case 123:
        state = SetOrReset(page->m_bInsertMode != 0);
        break;
    case 125:
        state = kPermanentlySet; // no local echo
        break;
    case 126:
        state = SetOrReset(data->m_nReceiveNewLineMode == TE_NEWLINE_LF_IS_CRLF);
        break;
    case 127:
        state = SetOrReset(m_bCursorKeys != 0);
        break;
    case 128:
        state = kSet; // ANSI mode
        break;
    case 129:
        state = SetOrReset(page->m_nColumns > 80);
        break;
    case 130:
        state = kPermanentlyReset; // jump scrolling
        break;
    case 131:
        state = SetOrReset(m_bReverseScreen != 0);
        break;
    case 132:
        state = SetOrReset(page->m_bOriginMode != 0);
        break;
    case 133:
        state = SetOrReset(data->m_bAutoWrap != 0);
        break;
    case 134:
        state = kPermanentlySet; // keys repeat
        break;
    case 135:
        state = kPermanentlyReset;
        break;
    case 136:
        state = SetOrReset(m_bPrintExtent != 0);
        break;
    case 137:
        state = SetOrReset(data->GetNoCursor() == 0);
        break;
    case 138:
        state = SetOrReset(m_nNationalMode == 2);
        break;
    case 139:
        // The keypad follows Num Lock on a PC keyboard.
        state = (GetKeyState(VK_NUMLOCK) & 1) ? kPermanentlyReset : kPermanentlySet;
        break;
    case 140:
        state = kPermanentlySet; // the backspace key sends BS
        break;
    case 141:
        state = kPermanentlyReset;
        break;
    default:
        break;
    }
    const char* mode = "";
    for (const ModeRequest& request : kModeRequests) {
        if (request.action == action)
            mode = request.mode;
    }
    char body[32];
    std::snprintf(body, sizeof body, "%s;%d$y", mode, state);
    WriteCsiReport(data, body);
}

// A column holds a stop when its entry is 'T'. Stops are reported 1-based and joined by '/', so
// stops at indexes 8 and 16 give "9/17". The loop stops at TE_MAX_COLUMNS as well as at the page
// width.
void CVT320TE::WriteTabStopReport(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    std::string stops;
    // The first column is where every line starts, not a stop a tab can reach.
    for (int column = 1; column < page->m_nColumns && column < TE_MAX_COLUMNS; ++column) {
        if (page->m_TabStops[static_cast<std::size_t>(column)] != 'T')
            continue;
        if (!stops.empty())
            stops += '/';
        stops += std::to_string(column + 1);
    }
    const std::string reply = DcsIntroducer() + "2$u" + stops + StringTerminator();
    unsigned long written = 0;
    data->WriteConnection(reply.data(), static_cast<unsigned long>(reply.size()), &written);
}

// Starts the rendition at 0x40 and adds each attribute's bit, so bold and reversed give 0x49
// ('I'). The row and column are sent 1-based, and page 1 is always reported. Designators with no
// case here add nothing to the string.
std::string CVT320TE::CursorInformation(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    const DWORD attributes = page->m_dwInUseAttr;
    // The renditions add up, as DEC's report has them.
    int rendition = 0x40;
    rendition += (attributes & TE_ATTR_BOLD) ? 1 : 0;
    rendition += (attributes & TE_ATTR_UNDERLINED) ? 2 : 0;
    rendition += (attributes & TE_ATTR_BLINKING) ? 4 : 0;
    rendition += (attributes & TE_ATTR_REVERSED) ? 8 : 0;
    // Selective-erase protection (DECSCA): a protected character is one whose Erasable bit is clear.
    const int protection = (attributes & TE_ATTR_ERASABLE) ? 0x40 : 0x41;
    // Sets the origin-mode flag as bit 0 on top of 0x40.
    const int flags = page->m_bOriginMode ? 0x41 : 0x40;
    std::string designations;
    for (int set = 0; set < 4; ++set) {
        switch (GetDesignator(set)) {
        case 'B':
            designations += "B";
            break;
        case '<':
            designations += "%5";
            break;
        case '0':
            designations += "0";
            break;
        case 'd':
            designations += m_strSoftFontName;
            break;
        default:
            break;
        }
    }
    const int row = page->m_nCursorRow;
    char body[96];
    std::snprintf(body, sizeof body, "%d;%d;1;%c%c%c%d%d%c%s", row + 1, page->m_nCursorCol + 1, rendition,
                  protection, flags, m_nGLSet, m_nGRSet, 0x40, designations.c_str());
    return body;
}

void CVT320TE::WriteCursorInformationReport(CTeData* data) {
    const std::string reply = DcsIntroducer() + "1$u" + CursorInformation(data) + StringTerminator();
    unsigned long written = 0;
    data->WriteConnection(reply.data(), static_cast<unsigned long>(reply.size()), &written);
}

// Sends a fixed primary attribute report that does not depend on the session's state.
void CVT320TE::WriteDeviceAttributeReport(CTeData* data) {
    WriteCsiReport(data, "?63;1;2;6;7;8;9c");
}

void CVT320TE::WriteSecondaryDeviceAttributeReport(CTeData* data) {
    WriteCsiReport(data, ">24;12;0c");
}

// Handles only DECRQSS ('$' then 'q'); any other string goes to the base class. Setting *count to
// 0 marks the string's bytes as used.
int CVT320TE::HandleDeviceControlString(CTeData* data, BYTE intermediate, BYTE final, int* parameters,
                                        BYTE* bytes, int* count) {
    if (intermediate != '$' || final != 'q')
        return CVT220TE::HandleDeviceControlString(data, intermediate, final, parameters, bytes, count);
    // The reply is built from the terminal's own state; the request's bytes never go back to the host.
    const std::string request(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(*count));
    const std::string setting = ReportSetting(data, request);
    const std::string reply =
        DcsIntroducer() + (setting.empty() ? std::string("0$r") : "1$r" + setting) + StringTerminator();
    unsigned long written = 0;
    data->WriteConnection(reply.data(), static_cast<unsigned long>(reply.size()), &written);
    *count = 0;
    return 1;
}

// Each request that is recognised returns the control that would set the current value. For
// example, margins 0 and 23 give "1;24r". For "\"p" the second value is 0 when replies are
// eight-bit and 1 otherwise. For "\"q", 1 means new characters are protected.
std::string CVT320TE::ReportSetting(CTeData* data, const std::string& request) {
    CGenTePage* page = data->GetCurrentPage();
    char text[48];
    if (request == "m") {
        std::string sgr = "0";
        const DWORD attributes = page->m_dwInUseAttr;
        sgr += (attributes & TE_ATTR_BOLD) ? ";1" : "";
        sgr += (attributes & TE_ATTR_UNDERLINED) ? ";4" : "";
        sgr += (attributes & TE_ATTR_BLINKING) ? ";5" : "";
        sgr += (attributes & TE_ATTR_REVERSED) ? ";7" : "";
        sgr += (attributes & TE_ATTR_INVISIBLE) ? ";8" : "";
        return sgr + "m";
    }
    if (request == "r") {
        std::snprintf(text, sizeof text, "%d;%dr", page->m_nTopMargin + 1, page->m_nBottomMargin + 1);
        return text;
    }
    if (request == "\"p") {
        std::snprintf(text, sizeof text, "63;%d\"p", m_bEightBitReplies ? 0 : 1);
        return text;
    }
    if (request == "\"q")
        return (page->m_dwInUseAttr & TE_ATTR_ERASABLE) ? "0\"q" : "1\"q";
    if (request == "$}")
        return m_bWritingToStatus ? "1$}" : "0$}";
    // Reports the status mode as 0 (off), 1 (indicator) or 2 (host-writable).
    if (request == "$~") {
        std::snprintf(text, sizeof text, "%d$~", m_nStatusMode);
        return text;
    }
    // An empty string makes HandleDeviceControlString reply "0$r", which marks the request as not
    // valid.
    return std::string();
}
