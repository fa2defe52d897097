// The VT320 emulator: binding and reset, the status line and writing to it, ANSI colours, and the
// cursor information, tab stop and mode reports.
#include "emulations/vt320/CVT320TE.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "engine/CGenTePage.h"
#include "platform/ui/KeyCodes.h"

namespace {

// Foreground and background colour codes of the eight ANSI colours in the two shades, by internal
// colour number (red and blue, yellow and cyan exchanged from the SGR numbers).
constexpr int kNormalShades[8] = {1, 16, 10, 13, 4, 19, 7, 22};
// Used for SGR 50-57 (foreground) and 60-67 (background), with the same index as kNormalShades.
// Each entry is one more than its partner in kNormalShades.
constexpr int kSecondShades[8] = {2, 17, 11, 14, 5, 20, 8, 23};

// SGR colour parameters x0-x7 in the internal numbering.
constexpr int ExchangeColour(int parameter) {
    // The tens digit chooses the group and the units digit the colour. Units 1 and 4 are
    // exchanged, and so are 3 and 6. For example, 31 becomes 34, 46 becomes 43, and 32 stays 32.
    const int base = parameter / 10 * 10;
    switch (parameter - base) {
    case 1:
        return base + 4;
    case 4:
        return base + 1;
    case 3:
        return base + 6;
    case 6:
        return base + 3;
    default:
        return parameter;
    }
}

} // namespace

// These starting colours are placeholders. InitialiseTerminal sets the status colours again from
// the page and the main colours to the same coded values.
CVT320TE::CVT320TE()
    : m_dwStatusFore(CodedColour(25)), m_dwStatusBack(CodedColour(27)), m_dwMainFore(CodedColour(25)),
      m_dwMainBack(CodedColour(27)) {
    // Stores the address of the status flag rather than its value. Whatever reads
    // m_pOwnConversionWhile therefore sees each change made to m_bWritingToStatus.
    m_pOwnConversionWhile = &m_bWritingToStatus;
}

void CVT320TE::SetDefaultValues(CTeData* data) {
    // These are the same 25 lines that InitialiseTerminal asks for when it does not keep the
    // settings. The last of them is the reserved status row.
    SetStandardDimensions(data, 25, 0, 1);
}

// ---- Binding and reset ----

void CVT320TE::InitialiseTerminal(CTeData* data) {
    // The base is initialised first so that everything below overrides the generic settings. The
    // reserved bottom row is the status line, which every status method finds at m_nRows - 1.
    CGenTerminal::InitialiseTerminal(data);
    SetDefaultValues(data);
    CGenTePage* page = data->GetCurrentPage();
    page->m_nReservedTop = 0;
    page->m_nReservedBottom = 1;
    // The flag is consumed: only this initialisation keeps the user's settings, and the next one
    // resets lines, columns and modes.
    if (data->m_bKeepSettings) {
        data->m_bKeepSettings = 0;
    } else {
        data->SetLines(25);
        data->SetColumnMode(TE_COLUMNS_NORMAL);
        // The page pointer is taken again after the size and column changes, and the reserved row
        // is set on whichever page is now current.
        page = data->GetCurrentPage();
        page->m_nReservedBottom = 1;
        // Only the screen: a line end to the host would run what the user had typed but not sent.
        if (data->GetConnection() != 0) {
            data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 1);
            ClearStatusLine(data);
        }
        // The scrolling region leaves out the status row. With 25 rows, rows 0-23 scroll and row
        // 24 stays the status line.
        page->SetScrollingRegion(0, page->m_nRows - 2);
        // Mode 1 is multinational, with 8-bit on and DEC Supplemental Graphics as the preferred
        // set. A kept setting leaves all three as they were.
        m_nNationalMode = data->m_nNationalMode = 1;
        m_bEightBit = 1;
        data->m_strNationalSet = "DEC Supplemental Graphics";
    }
    data->SetTerminalType("vt320");
    data->m_bEraseInCurrentAttributes = 0;
    data->m_bDeferredWrap = 1;
    page = data->GetCurrentPage();
    // Runs whether or not settings were kept. After SetRows, the reserved bottom row is set again.
    if (page->m_nRows != data->m_nLines)
        page->SetRows(data->m_nLines);
    page->m_nReservedBottom = 1;
    // Status mode 0 has no status line. In mode 1, CheckOutput draws the cursor indicator. In mode
    // 2, the host writes to the line through OutputText, HandleControlChar and DecodeDelimiter.
    m_nStatusMode = 0;
    m_bWritingToStatus = 0;
    m_nStatusColumn = 0;
    m_dwStatusAttributes = m_dwMainAttributes = 0;
    // -1 marks that no main-display state is saved. ResetAttributes tests for this and returns at
    // once.
    m_nSavedTopMargin = m_nSavedBottomMargin = m_nSavedCursorRow = m_nSavedCursorColumn = -1;
    m_dwStatusFore = page->m_dwDefaultFore;
    m_dwStatusBack = page->m_dwDefaultBack;
    m_dwMainFore = CodedColour(25);
    m_dwMainBack = CodedColour(27);
    m_bUDKLock = 0;
    // Replies start in 8-bit form exactly when 8-bit mode is on, including a value kept from
    // earlier settings.
    m_bEightBitReplies = m_bEightBit;
}

void CVT320TE::ResetTerminal(CTeData* data, int hard) {
    CVT220TE::ResetTerminal(data, hard);
    // A soft reset ends after the VT220 part. Only a hard reset touches the status line and the
    // colours.
    if (!hard)
        return;
    if (m_nStatusMode == 2)
        ClearStatusLine(data);
    // Writing stops where the cursor stands. ResetAttributes puts back the main display's margins,
    // cursor and attributes saved by SetToStatusBar.
    if (m_bWritingToStatus) {
        m_bWritingToStatus = 0;
        m_nStatusColumn = data->GetCurrentPage()->m_nCursorCol;
        ResetAttributes(data);
    }
    // These are the same colours and indices that SGR 0 sets when m_bResetColoursOnAttributeReset
    // is on.
    data->SetForegroundColour(CodedColour(22));
    data->SetBackgroundColour(CodedColour(1));
    m_nForegroundIndex = 7;
    m_nBackgroundIndex = 0;
    CGenTePage* page = data->GetCurrentPage();
    // The cursor goes home before the clear.
    data->DoCursorMotion(page, 0, 0, 1);
    data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 0, 1, 0);
}

void CVT320TE::ForgetUnfinishedOutput(CTeData* data) {
    CVT220TE::ForgetUnfinishedOutput(data);
    // Output the last host sent to the status line: what comes now belongs to the main display.
    if (data != nullptr && m_bWritingToStatus) {
        m_bWritingToStatus = 0;
        m_nStatusColumn = data->GetCurrentPage()->m_nCursorCol;
        ResetAttributes(data);
    }
}

// ---- The status line ----

void CVT320TE::ClearStatusLine(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    // Only the last row is cleared, whatever the scrolling region is.
    data->ClearLine(page->m_nRows - 1, CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
}

// Saves the main display's margins, cursor, visual attributes and default colours, then gives the
// page the status line's values. ResetAttributes must come before the next call, or the saved main
// state would be overwritten with status state.
void CVT320TE::SetToStatusBar(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    m_nSavedTopMargin = page->m_nTopMargin;
    m_nSavedBottomMargin = page->m_nBottomMargin;
    m_nSavedCursorRow = page->m_nCursorRow;
    m_nSavedCursorColumn = page->m_nCursorCol;
    // The status line is a region of its own: nothing written there scrolls the main display.
    page->m_nTopMargin = page->m_nBottomMargin = page->m_nRows - 1;
    m_dwMainAttributes = page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    m_dwMainFore = page->m_dwDefaultFore;
    m_dwMainBack = page->m_dwDefaultBack;
    // A main colour that compares above CodedColour(23), the highest code in the shade tables, is
    // carried over to the status line. A colour at or below it leaves the status colour unchanged.
    if (m_dwMainFore > CodedColour(23))
        m_dwStatusFore = m_dwMainFore;
    if (m_dwMainBack > CodedColour(23))
        m_dwStatusBack = m_dwMainBack;
    page->m_dwInUseAttr = m_dwStatusAttributes | TE_ATTR_ERASABLE;
    page->m_dwDefaultFore = m_dwStatusFore;
    page->m_dwDefaultBack = m_dwStatusBack;
    // The page is told of the change once, after every field has been set.
    page->ChangedAttribs(1);
}

void CVT320TE::ResetAttributes(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    // When nothing is saved, for instance on a second call, the method returns without changing
    // anything.
    if (m_nSavedTopMargin < 0)
        return;
    page->m_nTopMargin = m_nSavedTopMargin;
    page->m_nBottomMargin = m_nSavedBottomMargin;
    page->m_nCursorRow = m_nSavedCursorRow;
    page->m_nCursorCol = m_nSavedCursorColumn;
    m_nSavedTopMargin = m_nSavedBottomMargin = m_nSavedCursorRow = m_nSavedCursorColumn = -1;
    // The status line's attributes and colours are kept here, so the next SetToStatusBar gives
    // them back.
    m_dwStatusAttributes = page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    m_dwStatusFore = page->m_dwDefaultFore;
    m_dwStatusBack = page->m_dwDefaultBack;
    page->m_dwInUseAttr = m_dwMainAttributes;
    page->m_dwDefaultFore = m_dwMainFore;
    page->m_dwDefaultBack = m_dwMainBack;
    page->ChangedAttribs(1);
    // The caret is only placed when a document is attached.
    if (data->GetDocument() != nullptr)
        data->SetCaretRect();
}

// Writes into the status row in reverse video without SetToStatusBar, leaving the margins alone.
// The cursor, colours, attributes and wrap mode are restored afterwards.
void CVT320TE::SetStatusLineText(CTeData* data, int column, const char* text) {
    CGenTePage* page = data->GetCurrentPage();
    const int row = page->m_nCursorRow;
    const int cursorColumn = page->m_nCursorCol;
    const DWORD fore = page->m_dwDefaultFore;
    const DWORD back = page->m_dwDefaultBack;
    const DWORD attributes = page->m_dwInUseAttr;
    const int wrap = data->m_bAutoWrap;
    std::vector<WORD> characters;
    std::vector<BYTE> raw;
    // Stops at the end of the string or at the last column. From column 1 on 80 columns, at most
    // 79 characters fit.
    for (const char* p = text; *p != 0 && column + static_cast<int>(characters.size()) < page->m_nColumns;
         ++p) {
        // Each byte is widened as an unsigned value, with no character-set translation, and also
        // copied as the raw byte.
        characters.push_back(static_cast<BYTE>(*p));
        raw.push_back(static_cast<BYTE>(*p));
    }
    // Both arrays end with a 0, because TextAction is given no length.
    characters.push_back(0);
    raw.push_back(0);
    page->m_nCursorRow = page->m_nRows - 1;
    page->m_nCursorCol = column;
    page->m_dwInUseAttr = TE_ATTR_REVERSED | TE_ATTR_ERASABLE;
    page->ChangedAttribs(1);
    // Auto-wrap is off only for this write and is put back straight after.
    data->m_bAutoWrap = 0;
    data->TextAction(characters.data(), raw.data());
    data->m_bAutoWrap = wrap;
    page->m_nCursorRow = row;
    page->m_nCursorCol = cursorColumn;
    page->m_dwDefaultFore = fore;
    page->m_dwDefaultBack = back;
    // Only the visual part of the earlier attributes is restored.
    page->m_dwInUseAttr = attributes & TE_ATTR_VISUAL_MASK;
    page->ChangedAttribs(1);
}

void CVT320TE::SetIndicatorLine(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    // The column is 1-based and halved on a double-width line, rounding up. Cursor column 9 gives
    // 10 and then 5, so row 0 shows "(01,005)".
    int column = page->m_nCursorCol + 1;
    if (page->Is_Dblwidthline(page->m_nCursorRow))
        column = (column + 1) / 2;
    char text[32];
    std::snprintf(text, sizeof text, "(%02d,%03d)", page->m_nCursorRow + 1, column);
    SetStatusLineText(data, 1, text);
}

void CVT320TE::OutputText(CTeData* data, CGenTePage* page, const WORD* text, const BYTE* raw) {
    // Only host text in status mode 2 goes to the status row. Any other text passes straight to
    // the VT220.
    if (!m_bWritingToStatus || m_nStatusMode != 2) {
        CVT220TE::OutputText(data, page, text, raw);
        return;
    }
    // The cursor is pinned to the last row and wrap is off, so status text never moves onto the
    // main display. m_nStatusColumn keeps the column where writing stopped.
    page->m_nCursorRow = page->m_nRows - 1;
    const int wrap = data->m_bAutoWrap;
    data->m_bAutoWrap = 0;
    CVT220TE::OutputText(data, page, text, raw);
    data->m_bAutoWrap = wrap;
    m_nStatusColumn = page->m_nCursorCol;
}

void CVT320TE::CheckOutput(CTeData* data, BYTE* block, int length) {
    CVT220TE::CheckOutput(data, block, length);
    // After each block of host output, mode 1 redraws the indicator with the cursor's new
    // position.
    if (m_nStatusMode == 1 && data->GetCurrentPage() != nullptr) {
        // The indicator is the terminal's own: it never goes to the printer.
        const TEPrintingMode printing = data->m_Printer.GetTEPrintingMode();
        data->m_Printer.SetTEPrintingMode(TE_PRINTING_OFF);
        SetIndicatorLine(data);
        data->m_Printer.SetTEPrintingMode(printing);
    }
}

int CVT320TE::CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                              std::vector<BYTE>& raw) {
    if (!m_bWritingToStatus)
        return CVT220TE::CodePageConvert(remaining, position, text, raw);
    // While writing to the status line, GL and GR are both pointed at the ASCII mapping, so the
    // designated G0-G3 sets do not apply. Both are restored before the return.
    CUnicodeMapping* const left = m_pGL;
    CUnicodeMapping* const right = m_pGR;
    m_pGL = m_pGR = m_pAscii.get();
    const int count = CVT220TE::CodePageConvert(remaining, position, text, raw);
    m_pGL = left;
    m_pGR = right;
    return count;
}

void CVT320TE::HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) {
    const bool status = m_bWritingToStatus && m_nStatusMode == 2;
    // Handled here only for LF, VT, FF and CR (0x0A-0x0D) in status mode 2 when the printer is not
    // in passthrough. Every other case goes to the VT220.
    if (!status || character < 0x0A || character > 0x0D ||
        data->m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH) {
        CVT220TE::HandleControlChar(character, data, page, echoToPrinter);
        return;
    }
    // The status line is one line: a new line starts it again instead of scrolling.
    if (character == 0x0D) {
        // CR goes to column 0 of the status row.
        page->m_nCursorRow = page->m_nRows - 1;
        page->m_nCursorCol = 0;
    } else {
        // LF, VT and FF clear the status row and keep the column, except in LF-is-CRLF mode, where
        // the column becomes 0.
        ClearStatusLine(data);
        page->m_nCursorRow = page->m_nRows - 1;
        if (data->m_nReceiveNewLineMode == TE_NEWLINE_LF_IS_CRLF)
            page->m_nCursorCol = 0;
    }
    m_nStatusColumn = page->m_nCursorCol;
}

// ---- Attributes and colours ----

namespace {

// Turns an SGR parameter into the internal code that SetAttributeMode reads: 0 becomes 1, 4
// becomes 7, and colours are exchanged, so 31 becomes 34. An unknown parameter, such as 9, gives
// -1.
constexpr int MapSgrParameterOnce(int parameter) {
    switch (parameter) {
    case 0:
        return 1;
    case 1:
        return 6;
    case 4:
        return 7;
    case 5:
        return 4;
    case 7:
        return 2;
    // SGR 8 makes characters invisible and 28 visible again; 24 ends underlining.
    case 8:
        return CVT320TE::kInvisibleOn;
    case 28:
        return CVT320TE::kInvisibleOff;
    case 24:
        return 8;
    case 10:
        return 13;
    case 11:
        return 14;
    case 12:
        return 15;
    case 21:
    case 22:
        return 16;
    case 25:
        return 5;
    case 27:
        return 3;
    default:
        break;
    }
    if ((parameter >= 30 && parameter <= 37) || (parameter >= 40 && parameter <= 47) ||
        (parameter >= 50 && parameter <= 57) || (parameter >= 60 && parameter <= 67))
        return ExchangeColour(parameter);
    return -1;
}

// A rendition comes with nearly every character a host colours: its codes are looked up.
constexpr int kSgrTableSize = 68;
// Computed at compile time for 0-67, and 67 is the highest parameter that maps to anything.
constexpr auto kSgrCodes = [] {
    std::array<signed char, kSgrTableSize> codes{};
    for (int i = 0; i < kSgrTableSize; ++i)
        codes[static_cast<std::size_t>(i)] = static_cast<signed char>(MapSgrParameterOnce(i));
    return codes;
}();

} // namespace

int CVT320TE::MapSgrParameter(int parameter) {
    // A negative parameter, or one of 68 or more, gives -1. For example, 100 gives -1.
    return parameter >= 0 && parameter < kSgrTableSize ? kSgrCodes[static_cast<std::size_t>(parameter)] : -1;
}

// Each parameter yields at most one code, and "2;f;b" yields at most two from three parameters.
// The count never exceeds lastIndex + 1. Unknown parameters still add a -1.
int CVT320TE::MapSgr(const int* parameters, int lastIndex, int* codes) {
    int count = 0;
    for (int i = 0; i <= lastIndex; ++i) {
        // The colour numbers after 2 are taken as internal numbers, with no exchange. 2;1;4 gives
        // 31 and 44. A value outside 0-7 is dropped but still consumed.
        if (parameters[i] == 2) {
            // 2 ; f ; b: a colour pair in the internal numbering.
            if (i + 1 <= lastIndex && parameters[i + 1] >= 0 && parameters[i + 1] <= 7)
                codes[count++] = 30 + parameters[i + 1];
            if (i + 2 <= lastIndex && parameters[i + 2] >= 0 && parameters[i + 2] <= 7)
                codes[count++] = 40 + parameters[i + 2];
            i += 2;
            continue;
        }
        codes[count++] = MapSgrParameter(parameters[i]);
    }
    return count;
}

void CVT320TE::SetColour(CTeData* data, DWORD colour, bool foreground) {
    CGenTePage* page = data->GetCurrentPage();
    int& changed = foreground ? data->m_bForegroundChanged : data->m_bBackgroundChanged;
    // Hosts set a colour before nearly every character they colour. While neither reverse nor graphics
    // colours are in use the new colour is all that changes, and the page's appearance stays; the
    // terminal data's full update (which also tells the views once) is needed otherwise.
    if ((page->m_dwInUseAttr & (TE_ATTR_REVERSED | TE_ATTR_GRAPHICS)) != 0 ||
        (data->m_dwConnection != 0 && !changed)) {
        if (foreground)
            data->SetForegroundColour(colour);
        else
            data->SetBackgroundColour(colour);
        return;
    }
    // The quick path writes the colour into the data's default and into the page's default and
    // current colours at once, with no further notice.
    if (foreground) {
        data->m_dwDefaultForeground = page->m_dwDefaultFore = page->m_dwCurrentFore = colour;
    } else {
        data->m_dwDefaultBackground = page->m_dwDefaultBack = page->m_dwCurrentBack = colour;
    }
}

void CVT320TE::SetAttributeMode(CTeData* data, const int* codes, int count) {
    // The VT220 handles the renditions first. This pass adds the colours and the invisible
    // attribute.
    CVT220TE::SetAttributeMode(data, codes, count);
    CGenTePage* page = data->GetCurrentPage();
    // Setting a colour already tells the page; the rest is told once at the end.
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const int code = codes[i];
        // Only reset and invisible codes cause the single ChangedAttribs call at the end. Colour
        // codes go through SetColour.
        changed = changed || code == 1 || code == kInvisibleOn || code == kInvisibleOff;
        if (code == 1) {
            page->Set_InUse_Invisible_Off();
            if (data->m_bResetColoursOnAttributeReset) {
                data->SetForegroundColour(CodedColour(22));
                data->SetBackgroundColour(CodedColour(1));
                m_nForegroundIndex = 7;
                m_nBackgroundIndex = 0;
            }
        } else if (code >= 30 && code <= 37) {
            // Only the normal shades record the colour index. SGR 31 becomes code 34, so the index
            // is 4 and the colour is CodedColour(kNormalShades[4]).
            m_nForegroundIndex = code - 30;
            SetColour(data, CodedColour(kNormalShades[code - 30]), true);
        } else if (code >= 40 && code <= 47) {
            m_nBackgroundIndex = code - 40;
            SetColour(data, CodedColour(kNormalShades[code - 40]), false);
        } else if (code >= 50 && code <= 57) {
            SetColour(data, CodedColour(kSecondShades[code - 50]), true);
        } else if (code >= 60 && code <= 67) {
            SetColour(data, CodedColour(kSecondShades[code - 60]), false);
        } else if (code == kInvisibleOn) {
            page->Set_InUse_Invisible_On();
            page->m_dwLastInvisibleReverse = TE_ATTR_INVISIBLE;
        } else if (code == kInvisibleOff) {
            page->Set_InUse_Invisible_Off();
        }
    }
    if (changed)
        page->ChangedAttribs(1);
}

void CVT320TE::DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                               int privateMarker) {
    // SGR without a private marker is handled entirely here and never reaches the VT220. The codes
    // array has room for twice the parameters.
    if (*final == 'm' && privateMarker == 0) {
        int codes[kMaxParameters * 2];
        const int count = MapSgr(parameters, lastIndex, codes);
        SetAttributeMode(data, codes, count);
        return;
    }
    // Setting margins is ignored while the host writes to the status line in mode 2, so the status
    // line keeps its one-row region.
    if (*final == 'r' && m_bWritingToStatus && m_nStatusMode == 2)
        return;
    CVT220TE::DecodeDelimiter(data, final, parameters, lastIndex, privateMarker);
}

void CVT320TE::ScrollRegion(CTeData* data, int lines, bool up) {
    CGenTePage* page = data->GetCurrentPage();
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    // Clamped to the region's height. With a region of rows 0-23, 0 lines gives 1 and 100 gives
    // 24.
    const int count = std::clamp(lines, 1, page->m_nBottomMargin - page->m_nTopMargin + 1);
    // Deleting or inserting lines at the top margin scrolls the region up or down. The cursor is
    // then put back where it was.
    page->m_nCursorRow = page->m_nTopMargin;
    if (up)
        data->DeleteLine(count, 0);
    else
        data->InsertLine(count, 0);
    data->DoCursorMotion(page, row, column, 1);
}
