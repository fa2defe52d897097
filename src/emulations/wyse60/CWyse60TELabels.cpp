// The Wyse 60 status line (row 0), the function-key label line (the last row), the host message, the
// field attributes of both lines and the reset of the programmable keys.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "emulations/wyse60/CWyse60TE.h"
#include "engine/CGenTePage.h"

namespace {

// Draws the two reserved lines of the current page: the status line in row 0 and the function-key
// label line in the last row. Both lines go through WriteCell while a PageStateKeeper saves and
// restores the cursor, attributes, colours and auto-wrap around the drawing. Host commands set
// each line's attribute words and its text: the label text in m_arrWyseCharacters, one line per
// shift state, and the message in m_HostMessage. Captured text arrives through StoreCapturedText.
// The clock comes from s_localTime, which SetLocalTimeSource can replace. Passing null restores
// the system clock.
bool SystemLocalTime(int* hour, int* minute) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // std::localtime returns shared static storage, which is copied at once. A null result reports
    // failure, and the outputs are left untouched.
    if (std::tm* t = std::localtime(&now)) {
        local = *t;
        *hour = local.tm_hour;
        *minute = local.tm_min;
        return true;
    }
    return false;
}

// First column of label field k for a page of the given width.
int LabelFieldStart(int k, int columns) {
    // In narrow pages fields sit 10 columns apart, with one extra column from field 4 on. For
    // example, field 3 starts at 30 and field 4 at 41.
    if (columns <= 131)
        return 10 * k + (10 * k > 38 ? 1 : 0);
    // Wide pages place fields 8 apart from column 1, with one extra column at each of three
    // points. For example, field 4 goes from 33 to 34, and field 12 from 97 to 100.
    int start = 8 * k + 1;
    if (start >= 33)
        ++start;
    if (start > 65)
        ++start;
    if (start >= 99)
        ++start;
    return start;
}

// Keeps the page's cursor, attribute word, appearance and colours while the emulator writes a reserved
// line, and the terminal data's auto-wrap.
class PageStateKeeper {
public:
    explicit PageStateKeeper(CTeData* data)
        : m_data(data), m_page(data->GetCurrentPage()), m_row(m_page->m_nCursorRow),
          m_column(m_page->m_nCursorCol), m_attr(m_page->m_dwInUseAttr),
          m_last(m_page->m_dwLastInvisibleReverse), m_appearance(m_page->m_pCurrentAppearance),
          m_fore(m_page->m_dwCurrentFore), m_back(m_page->m_dwCurrentBack), m_autoWrap(data->m_bAutoWrap) {
        // With auto-wrap off, writing the last column of a reserved line cannot move text onto the
        // next line.
        data->m_bAutoWrap = 0;
    }
    // The destructor puts every saved value back, so drawing a reserved line leaves the host's
    // cursor and attributes as they were.
    ~PageStateKeeper() {
        m_page->m_nCursorRow = m_row;
        m_page->m_nCursorCol = m_column;
        m_page->m_dwInUseAttr = m_attr;
        m_page->m_dwLastInvisibleReverse = m_last;
        m_page->m_pCurrentAppearance = m_appearance;
        m_page->m_dwCurrentFore = m_fore;
        m_page->m_dwCurrentBack = m_back;
        m_data->m_bAutoWrap = m_autoWrap;
    }
    // The class cannot be copied, so the saved state is restored exactly once.
    PageStateKeeper(const PageStateKeeper&) = delete;
    PageStateKeeper& operator=(const PageStateKeeper&) = delete;

private:
    CTeData* m_data;
    CGenTePage* m_page;
    int m_row, m_column;
    DWORD m_attr, m_last;
    CAttributeMap* m_appearance;
    DWORD m_fore, m_back;
    int m_autoWrap;
};

} // namespace

CWyse60TE::LocalTimeSource CWyse60TE::s_localTime = SystemLocalTime;

void CWyse60TE::SetLocalTimeSource(LocalTimeSource source) {
    s_localTime = source != nullptr ? source : SystemLocalTime;
}

void CWyse60TE::WriteCell(CTeData* data, int row, int column, WCHAR character) {
    CGenTePage* page = data->GetCurrentPage();
    // The shadow byte is the character itself for Latin-1. A wider character stores a space as its
    // byte.
    page->SetCharacterValues(row, column, character, static_cast<BYTE>(character < 0x100 ? character : ' '));
    DWORD fore = 0;
    DWORD back = 0;
    // The colours are computed from zero by the colour map for the attributes now in use, which
    // the callers set just before.
    data->ModifyUsingColourMapAndAttributes(&fore, &back);
    page->Set_Char_FColor(row, column, fore);
    page->Set_Char_BColor(row, column, back);
}

void CWyse60TE::UpdateLabelLine(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    // A page needs at least two rows, so that the label line stays separate from the rest.
    if (page == nullptr || page->m_nRows < 2)
        return;
    PageStateKeeper keep(data);
    const int row = page->m_nRows - 1;
    const int columns = page->m_nColumns;
    const std::vector<WORD>& text = data->m_arrWyseCharacters[m_bShiftHeld ? 1 : 0];
    const DWORD fieldAttr = m_bShiftHeld ? m_dwShiftedLabelAttr : m_dwLabelAttr;
    const bool programmed = ((m_bLabelByF || m_bUnshiftedLabelsProgrammed) && !m_bShiftHeld) ||
                            (m_bShiftedLabelsProgrammed && m_bShiftHeld);
    // Unprogrammed labels leave the gaps between fields erasable and invisible. Programmed ones
    // show the gaps in the label attribute.
    const DWORD gapAttr = programmed ? m_dwLabelAttr : (TE_ATTR_ERASABLE | TE_ATTR_INVISIBLE);
    // Returns the label text's character at a column, or a space at or past the first 0.
    auto characterAt = [&](int column) -> WCHAR {
        for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
            if (static_cast<int>(i) == column)
                return text[i];
        }
        return ' ';
    };
    auto draw = [&](int first, int last, DWORD attr) {
        last = std::min(last, columns - 1);
        if (last < first)
            return;
        data->SetPartLineAttributes(row, first, last, ATTRSET_WRITE, attr, 0, 1);
        page->SetCurrentAttribute(attr);
        page->ChangedAttribs(1);
        for (int c = first; c <= last; ++c)
            WriteCell(data, row, c, characterAt(c));
        data->InvalidateCharRect(row, first, last - first + 1, 1);
    };
    // Wide pages have 16 fields of 7 cells and narrow ones 8 fields of 9. For example, in a narrow
    // page field 3 covers 30 to 38, the gap 39 to 40, and field 4 41 to 49.
    const bool wide = columns > 131;
    const int fields = wide ? 16 : 8;
    const int width = wide ? 7 : 9;
    int next = 0;
    for (int k = 0; k < fields; ++k) {
        const int start = LabelFieldStart(k, columns);
        draw(next, start - 1, gapAttr);
        draw(start, start + width - 1, fieldAttr);
        next = start + width;
    }
    draw(next, columns - 1, gapAttr);
    m_bLabelLineOutdated = 0;
}

void CWyse60TE::UpdateStatusLineText(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    if (page == nullptr || page->m_nReservedTop < 1)
        return;
    // The status text is built in full each time, and then compared with m_DrawnStatus to find the
    // cells that changed.
    std::vector<WCHAR> line(static_cast<std::size_t>(kMaxText), ' ');
    // A size mismatch resets the record of drawn cells, which happens the first time and after a
    // kMaxText change.
    if (m_DrawnStatus.size() != line.size())
        m_DrawnStatus = line;
    auto put = [&](int column, const char* text, int limit) {
        for (int i = 0; text[i] != 0 && i < limit && column + i < kMaxText; ++i)
            line[static_cast<std::size_t>(column + i)] = static_cast<WCHAR>(static_cast<BYTE>(text[i]));
    };
    if (data->m_nEmulatorFlag)
        put(0, "LOCK", 4);
    else if (m_nCapsLock)
        put(0, "CAPS", 4);
    if (data->m_nCurrentPage == 1 || data->m_nCurrentPage == 2)
        put(4, data->m_nCurrentPage == 1 ? "1" : "2", 1);
    put(7, data->GetCommunicationMode() == 1 ? "BLK" : "FDX", 3);
    if (m_bPrinting)
        put(12, ">AUX", 4);
    if (m_nStatusLineKind == 1) {
        int hour = -1;
        int minute = 0;
        if (!s_localTime(&hour, &minute))
            hour = -1, minute = 0;
        // The clock uses 12-hour time: hour 13 shows 1p, hour 12 shows 12p and hour 0 shows 0a.
        const char suffix = hour >= 12 ? 'p' : 'a';
        const int shown = hour > 12 ? hour - 12 : hour;
        char clock[32];
        std::snprintf(clock, sizeof clock, "%2d:%02d%c", shown, minute, suffix);
        put(17, clock, 6);
        // The column is shown one-based and halved on a double-width line. For example, cursor
        // column 9 shows 10, or 5 on a double-width line.
        int column = page->m_nCursorCol + 1;
        if (page->Is_Dblwidthline(page->m_nCursorRow))
            column = (column + 1) / 2;
        char position[32];
        std::snprintf(position, sizeof position, "%2d-%3d", page->m_nCursorRow, column);
        put(25, position, 6);
    }
    // The host message fills from column 32, cut at the end of the line.
    for (std::size_t i = 0; i < m_HostMessage.size() && m_HostMessage[i] != 0 && 32 + i < line.size(); ++i)
        line[32 + i] = m_HostMessage[i];

    PageStateKeeper keep(data);
    const int last = std::min(page->m_nColumns, kMaxText) - 1;
    auto part = [&](int first, int end, DWORD attr, DWORD& drawn) {
        end = std::min(end, last);
        if (end < first)
            return;
        // A new attribute or an outdated line repaints the whole part. Otherwise only cells whose
        // character changed are written and invalidated.
        const bool all = attr != drawn || m_bStatusLineOutdated;
        if (all) {
            data->SetPartLineAttributes(0, first, end, ATTRSET_WRITE, attr, 0, 1);
            drawn = attr;
        }
        page->SetCurrentAttribute(attr);
        page->ChangedAttribs(1);
        for (int c = first; c <= end; ++c) {
            const std::size_t i = static_cast<std::size_t>(c);
            if (all || line[i] != m_DrawnStatus[i]) {
                WriteCell(data, 0, c, line[i]);
                data->InvalidateCharRect(0, c, 1, 1);
            }
        }
    };
    part(0, 31, m_dwStatusAttr, m_dwDrawnStatusAttr);
    part(32, last, m_dwMessageAttr, m_dwDrawnMessageAttr);
    m_DrawnStatus = line;
    m_bStatusLineOutdated = 0;
}

// which is 0 for the screen background, 1 for the labels, 2 for the status part and 3 for the
// message part. A bad which or code returns 0 and changes nothing.
int CWyse60TE::AssignAttrToMessageField(CTeData* data, char code, int which, int unshiftedOnly) {
    std::vector<int> values;
    if (which < 0 || which > 3 || !AttributeValues(static_cast<BYTE>(code), which != 0, values))
        return 0;
    CGenTePage* page = data->GetCurrentPage();
    if (which == 0) {
        // Screen background: normal or reverse only.
        if (code == '0') {
            page->m_bReverseScreen = 0;
            static const int kReverseOff[] = {3};
            SetAttributeMode(data, kReverseOff, 1);
            data->SetPageAttributes(CLEAR_ALL, ATTRSET_REVERSE_OFF, 0, 0, 1);
        } else if (code == '4') {
            page->m_bReverseScreen = 1;
            static const int kReverseOn[] = {2};
            SetAttributeMode(data, kReverseOn, 1);
            data->SetPageAttributes(CLEAR_ALL, ATTRSET_REVERSE_ON, 0, 0, 1);
        }
        return 1;
    }
    // The word is computed through SetAttributeMode on the in-use word while the page paint is
    // suppressed and write-protect mode is off. Afterwards the in-use word, the marker and the
    // mode are put back, so only the computed word remains.
    m_bComputingFieldAttr = 1;
    const DWORD kept = page->m_dwInUseAttr;
    const DWORD keptLast = page->m_dwLastInvisibleReverse;
    const int writeProtect = page->m_bWriteProtectMode;
    page->m_bWriteProtectMode = 0;
    SetAttributeMode(data, values.data(), static_cast<int>(values.size()));
    const DWORD word = page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    page->m_bWriteProtectMode = writeProtect;
    page->m_dwInUseAttr = kept;
    page->m_dwLastInvisibleReverse = keptLast;
    m_bComputingFieldAttr = 0;
    if (which == 1) {
        m_dwLabelAttr = word;
        if (!unshiftedOnly)
            m_dwShiftedLabelAttr = word;
        // A new label attribute counts the labels as unprogrammed again, so the gaps between
        // fields turn invisible.
        m_bLabelByF = m_bUnshiftedLabelsProgrammed = m_bShiftedLabelsProgrammed = 0;
        UpdateLabelLine(data);
    } else {
        (which == 2 ? m_dwStatusAttr : m_dwMessageAttr) = word;
        UpdateStatusLineText(data);
    }
    return 1;
}

int CWyse60TE::UpdateFunctionKeyLabels(CTeData* data, const BYTE* text, int length) {
    if (length < 1)
        return 0;
    const BYTE key = text[0];
    int label = -1;
    bool shifted = false;
    // '0' through '?' name unshifted labels 0 to 15. 'P' through '^' name shifted labels 0 to 14,
    // and '-' names shifted label 15. Any other key returns 0.
    if (key >= '0' && key <= '?') {
        label = key - '0';
    } else if (key >= 'P' && key <= '^') {
        label = key - 'P';
        shifted = true;
    } else if (key == '-') {
        label = 15;
        shifted = true;
    }
    if (label < 0)
        return 0;
    // The label text: the bytes after the key up to the CR, through the ASCII set.
    std::vector<WORD> characters;
    CGenTePage* page = data->GetCurrentPage();
    const WORD* ascii = page->m_CharSets[CGenTePage::SetASCII]->GetTable();
    for (int i = 1; i < length && text[i] != '\r'; ++i) {
        const BYTE low = text[i] & 0x7F;
        characters.push_back(ascii != nullptr && ascii[low] != 0 ? ascii[low] : low);
    }
    const bool wide = page->m_nColumns > 131;
    // The narrow start repeats LabelFieldStart's narrow rule. For example, key '3' gives start 30,
    // and cells 30 through 38 take the text.
    const int start =
        wide ? LabelFieldStart(label, page->m_nColumns) : 10 * label + (10 * label > 38 ? 1 : 0);
    const int end = start + (wide ? 6 : 8);
    std::vector<WORD>& line = data->m_arrWyseCharacters[shifted ? 1 : 0];
    // The line is padded with zeros to kMaxText cells plus a terminator, and every cell from the
    // first 0 on becomes a space.
    line.resize(static_cast<std::size_t>(kMaxText + 1), 0);
    bool ended = false;
    std::size_t next = 0;
    for (int i = 0; i < kMaxText; ++i) {
        WORD& cell = line[static_cast<std::size_t>(i)];
        if (cell == 0)
            ended = true;
        // The field is filled with as much text as it holds and then padded with spaces. Text
        // beyond the field is dropped.
        if (i >= start && i <= end)
            cell = next < characters.size() ? characters[next++] : ' ';
        else if (cell == 0 || ended)
            cell = ' ';
    }
    line[static_cast<std::size_t>(kMaxText)] = 0;
    // A shifted label only marks the shifted line. The unshifted line is redrawn at once.
    if (shifted)
        page->m_bShiftedLabelLine = 1;
    else
        UpdateLabelLine(data);
    return 1;
}

// Stores up to kMaxText characters of the text. A label line is zero-filled and keeps its
// terminator, and the message gets an extra 0 after it. Capture ends in every case.
void CWyse60TE::StoreCapturedText(CTeData* data, const std::vector<WORD>& text) {
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(kMaxText));
    switch (m_nCapture) {
    case CaptureUnshifted:
    case CaptureShifted: {
        std::vector<WORD>& line = data->m_arrWyseCharacters[m_nCapture == CaptureShifted ? 1 : 0];
        line.assign(static_cast<std::size_t>(kMaxText + 1), 0);
        std::copy_n(text.begin(), length, line.begin());
        if (m_nCapture == CaptureUnshifted)
            m_bLabelLineOutdated = 1;
        break;
    }
    case CaptureMessage:
        m_HostMessage.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        m_HostMessage.push_back(0);
        break;
    default:
        break;
    }
    m_nCapture = CaptureNone;
    // The label line is redrawn whenever it is outdated, including when that was marked before
    // this capture.
    if (m_bLabelLineOutdated)
        UpdateLabelLine(data);
}

void CWyse60TE::ResetProgramKeys(CTeData* data) {
    static const char kDesignators[] = "@ABCDEFGHIJKLMNO`abcdefghijklmno %!&\"'#($)*/+0,1-2.3s4qprw56\\]:;}z";
    // Each designator character is passed alone, with length 1, to ProgramKey.
    for (const char* d = kDesignators; *d != 0; ++d) {
        const char text[2] = {*d, 0};
        data->ProgramKey(text, 1);
    }
}
