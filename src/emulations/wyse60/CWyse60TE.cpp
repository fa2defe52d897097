// The Wyse 60 emulator's binding, reset, modes, control characters, escape parsing and output loop.
#include "emulations/wyse60/CWyse60TE.h"

#include <algorithm>
#include <cstring>

#include "engine/CGenTePage.h"
#include "platform/ui/KeyCodes.h"

namespace {

// The output loop's arrays grow in these steps.
constexpr std::size_t kTextGrowth = 100;
constexpr std::size_t kRawGrowth = 1000;

constexpr BYTE kCR = 0x0D;
constexpr BYTE kCAN = 0x18;
constexpr BYTE kESC = 0x1B;
constexpr BYTE kSUB = 0x1A;

// What a control sequence may hold after its row byte and before its final byte: numbers, separators, the
// private marker, the quotes that start the parameters again, and controls other than CAN and SUB.
constexpr CGenTerminal::SequenceBytes kParameterBytes = CGenTerminal::ListSequenceBytes([](int b) {
    // CAN and SUB are left out because ProcessEscape ends a sequence at either of them and
    // consumes it, so a kept sequence must stop growing there as well.
    return (b >= '0' && b <= '9') || b == ';' || b == '?' || b == '"' || b == '\'' ||
           (b < 0x20 && b != kCAN && b != kSUB);
});

} // namespace

CWyse60TE::CWyse60TE() = default;

CWyse60TE::~CWyse60TE() = default;

void CWyse60TE::SetDefaultValues(CTeData* data) {
    // InitialiseTerminal calls this after the base initialisation, so these sizes replace the ones
    // the base set; being static, it touches only the session data it is given.
    SetStandardDimensions(data, 26, 1, 1);
}

void CWyse60TE::InitialiseTerminal(CTeData* data) {
    // The base initialisation runs first so that everything below overrides its values rather than
    // being overwritten by them.
    CGenTerminal::InitialiseTerminal(data);
    SetDefaultValues(data);
    data->SetCommunicationMode(0);
    // The terminal starts on its first page, which the other pages are made from below: the page a
    // full-screen program left shown (ESC w 1) would otherwise keep the size of the emulation before.
    data->SwitchToPage(0, 0, 1);
    CGenTePage* page = data->GetCurrentPage();
    // One reserved row at the top and one at the bottom: the scrolling region below and
    // UnprotectNewCells both start from m_nReservedTop, which keeps row 0 out of both.
    page->m_nReservedTop = page->m_nReservedBottom = 1;
    // m_bKeepSettings is consumed here, so it spares the sizes, screen and cursor for this one
    // initialisation only; the next one resets them again.
    if (data->m_bKeepSettings) {
        data->m_bKeepSettings = 0;
    } else {
        data->SetLines(26);
        data->SetColumnMode(TE_COLUMNS_NORMAL);
        page = data->GetCurrentPage();
        // Only the screen: a line end to the host would run what the user had typed but not sent.
        if (data->GetConnection() != 0) {
            data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 1);
            data->ClearLine(page->m_nRows - 1, CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
        }
        // The region lies between the reserved rows: with 26 rows and one reserved row at each end
        // it runs from row 1 to row 24.
        page->SetScrollingRegion(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
        data->m_strNationalSet.clear();
        page->m_nCursorRow = page->m_nTopMargin;
        page->m_nCursorCol = 0;
    }
    data->SetTerminalType("wyse60");
    page = data->GetCurrentPage();
    // The page follows m_nLines in both branches, whether the lines were kept or just set to 26.
    if (page->m_nRows != data->m_nLines)
        page->SetRows(data->m_nLines);
    data->m_bEraseInCurrentAttributes = 0;
    data->m_bDeferredWrap = 0;
    page->m_bWriteProtectMode = 0;

    m_dwLabelAttr = m_dwShiftedLabelAttr = 0x80;
    m_dwStatusAttr = m_dwMessageAttr = m_dwSavedStatusAttr = m_dwSavedMessageAttr = 0xA4;
    m_nCapture = CaptureNone;
    m_dwDrawnStatusAttr = m_dwDrawnMessageAttr = 0;
    m_bLabelLineOutdated = 1;
    m_nLabelColumns = data->m_nColumns;
    m_bPrinting = 0;
    m_bShiftHeld = 0;
    m_nStatusLineKind = 1;
    page->m_bShiftedLabelLine = 1;
    // The low bit of GetKeyState is the toggle state, so this mirrors whether caps lock is on, not
    // whether the key is held.
    m_nCapsLock = (GetKeyState(VK_CAPITAL) & 1) ? 1 : 0;
    m_bGraphicsMode = m_bSingleGraphic = 0;

    // This runs after page 0 has its rows and columns, so the recreated pages 1 and 2 take that
    // size.
    RecreatePages(data);
    m_bThreePages = 0;
    m_bLabelByF = m_bUnshiftedLabelsProgrammed = m_bShiftedLabelsProgrammed = 0;
    m_bStatusLineOutdated = 1;
    m_bCANStartsPrinting = 0;
    m_bSkipNextCR = 0;
    m_DrawnStatus.clear();
    // Existing texts of the right size survive initialisation; only a text of another size is
    // replaced by zeros. ResetTerminal, by contrast, clears every text.
    for (auto& text : data->m_arrWyseCharacters) {
        if (text.size() != static_cast<std::size_t>(kMaxText + 1))
            text.assign(static_cast<std::size_t>(kMaxText + 1), 0);
    }
    // At once, with the clock of the moment: the host may send nothing for a long while, and the line
    // still shows what an earlier binding drew there.
    WriteStatusLine(data);
}

void CWyse60TE::ForgetUnfinishedOutput(CTeData* data) {
    // The base forgets its own partial sequence first; the state below is this emulation's share
    // of unfinished output.
    CGenTerminal::ForgetUnfinishedOutput(data);
    // A label or message still being taken, and the line end that closes it, were the last host's.
    m_nCapture = CaptureNone;
    m_bSkipNextCR = 0;
    // With the flag cleared, the next DC2 starts a new job instead of being treated as a byte
    // inside a running one.
    m_bPrinting = 0;
}

void CWyse60TE::ResetTerminal(CTeData* data, int hard) {
    data->SetCommunicationMode(0);
    // Only a hard reset drops unfinished output, turns attributes off through mode 1 and unlocks
    // the keyboard; both kinds reset the character sets, pages and labels below.
    if (hard) {
        ForgetUnfinishedOutput(data);
        static const int kAllOff[] = {1};
        SetAttributeMode(data, kAllOff, 1);
        static const int kUnlock[] = {ModeKeyboardLock};
        ResetMode(data, kUnlock, 1);
    }
    // Every page goes back to the same four banks, native and multinational alternating, with
    // native as primary (bank 0) and multinational as secondary (bank 1).
    for (int i = 0; i < data->NumberOfPages(); ++i) {
        CGenTePage* page = data->GetPage(i);
        CUnicodeMapping* native = page->m_CharSets[CGenTePage::SetNative].get();
        CUnicodeMapping* multinational = page->m_CharSets[CGenTePage::SetMultinational].get();
        page->m_pFontBank = {native, multinational, native, multinational};
        page->m_pPrimary = native;
        page->m_pSecondary = multinational;
        page->m_nPrimaryBank = 0;
        page->m_nSecondaryBank = 1;
        page->m_nCodePageSelector = Primary;
    }
    // A single 0 element is the empty message, the same value the member starts with.
    m_HostMessage.assign(1, 0);
    // A message capture cannot continue into the message that was just emptied; a label capture in
    // progress is left running.
    if (m_nCapture == CaptureMessage)
        m_nCapture = CaptureNone;
    m_bThreePages = 0;
    // Switching to page 0 before RecreatePages makes the new pages copy its size, as in
    // InitialiseTerminal.
    data->SwitchToPage(0, 1, 1);
    RecreatePages(data);
    m_bLabelLineOutdated = 1;
    m_bUnshiftedLabelsProgrammed = m_bShiftedLabelsProgrammed = 0;
    for (auto& text : data->m_arrWyseCharacters)
        text.assign(static_cast<std::size_t>(kMaxText + 1), 0);
    // Label attribute code '0' is applied to both shifted and unshifted labels (unshiftedOnly 0),
    // and the label line is then redrawn with it.
    AssignAttrToMessageField(data, '0', 1, 0);
    UpdateLabelLine(data);
    // Only a hard reset tells the host, with a CR LF.
    if (hard)
        data->WriteConnection("\r\n");
}

void CWyse60TE::RecreatePages(CTeData* data) {
    // Pages 1 and 2 always exist; with two pages the page switches never reach page 2.
    data->CreateAdditionalTEPages(2, 0, 1);
    // All three flags are set, even when only two pages are in use.
    std::fill(std::begin(m_bPageFresh), std::end(m_bPageFresh), 1);
    // The pages just created carry cells with no attribute; this turns them into unprotected
    // blanks.
    UnprotectNewCells(data);
}

void CWyse60TE::UnprotectNewCells(CTeData* data) {
    for (int i = 0; i < data->NumberOfPages(); ++i)
        UnprotectNewCells(data->GetPage(i));
}

void CWyse60TE::UnprotectNewCells(CGenTePage* page) {
    // Every cell this emulation writes or erases carries a visual bit or the unprotected bit (the
    // write-protect word is dim unless changed), so a word of 0 marks a cell the engine just made.
    for (int row = page->m_nReservedTop; row < page->m_nRows; ++row) {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        // Only cells the line already holds are visited; the loop never adds cells.
        for (int column = 0; column < line->GetCount(); ++column) {
            if (line->GetAttr(column) == 0)
                line->SetAttr(column, TE_ATTR_ERASABLE);
        }
    }
}

// ---- Modes ----

void CWyse60TE::SetMode(CTeData* data, const int* values, int count) {
    // Insert, origin, protect, write-protect and scroll modes change only the current page;
    // auto-wrap, new-line, column and keyboard-lock settings are per session.
    CGenTePage* page = data->GetCurrentPage();
    for (int i = 0; i < count; ++i) {
        switch (values[i]) {
        case ModeInsert:
            page->m_bInsertMode = 1;
            break;
        case ModeOrigin:
            page->m_bOriginMode = 1;
            // Both setting and resetting origin mode send the cursor to the top margin in column
            // 0.
            data->DoCursorMotion(page, page->m_nTopMargin, 0, 1);
            break;
        case ModeAutoWrap:
            data->m_bAutoWrap = 1;
            break;
        case ModeShowCursor:
            data->SetNoCursor(0);
            break;
        case ModeColumns:
            data->SetColumnMode(TE_COLUMNS_WIDE);
            // After the width changes on every page, the cells created by the wider or narrower
            // layout get the unprotected bit.
            data->UpdateAllPageSettings();
            UnprotectNewCells(data);
            break;
        case ModeKeyboardLock:
            // While passthrough printing runs, a lock request is ignored, so the keyboard stays
            // usable during the print job.
            if (!(m_bPrinting && data->m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH))
                data->m_nEmulatorFlag = 1;
            break;
        case ModeGraphics:
            m_bGraphicsMode = 1;
            break;
        case ModeSingleGraphic:
            m_bSingleGraphic = 1;
            break;
        case ModeProtect:
            page->m_bProtectMode = 1;
            break;
        case ModeWriteProtect:
            // The guard keeps a repeated request from converting the in-use attribute a second
            // time; clearing the erasable bit makes text written afterwards protected.
            if (!page->m_bWriteProtectMode) {
                page->m_bWriteProtectMode = 1;
                page->Set_InUse_To_WProtAttr(1);
                page->ChangedAttribs(1);
                page->m_dwInUseAttr &= ~static_cast<DWORD>(TE_ATTR_ERASABLE);
            }
            break;
        case ModeScroll:
            page->m_bScrollMode = 1;
            break;
        case ModeNewLine:
            data->m_bCRAddsLF = 1;
            break;
        default:
            break;
        }
    }
}

void CWyse60TE::ResetMode(CTeData* data, const int* values, int count) {
    CGenTePage* page = data->GetCurrentPage();
    for (int i = 0; i < count; ++i) {
        switch (values[i]) {
        case ModeInsert:
            page->m_bInsertMode = 0;
            break;
        case ModeOrigin:
            page->m_bOriginMode = 0;
            data->DoCursorMotion(page, page->m_nTopMargin, 0, 1);
            break;
        case ModeAutoWrap:
            data->m_bAutoWrap = 0;
            break;
        case ModeShowCursor:
            data->SetNoCursor(1);
            break;
        case ModeColumns:
            data->SetColumnMode(TE_COLUMNS_NORMAL);
            data->UpdateAllPageSettings();
            UnprotectNewCells(data);
            break;
        case ModeKeyboardLock:
            data->m_nEmulatorFlag = 0;
            break;
        case ModeGraphics:
            m_bGraphicsMode = 0;
            break;
        case ModeProtect:
            page->m_bProtectMode = 0;
            break;
        case ModeWriteProtect:
            // This mirrors setting the mode: the in-use attribute converts back and regains the
            // erasable bit, but only when the mode was actually on.
            if (page->m_bWriteProtectMode) {
                page->m_bWriteProtectMode = 0;
                page->Set_InUse_To_NonWProtAttr(1);
                page->ChangedAttribs(1);
                page->m_dwInUseAttr |= TE_ATTR_ERASABLE;
            }
            break;
        case ModeScroll:
            page->m_bScrollMode = 0;
            break;
        case ModeNewLine:
            data->m_bCRAddsLF = 0;
            break;
        default:
            break;
        }
    }
}

// Final bytes of VT-style sequences have no effect here; ProcessEscape still calls this virtual
// method with the parsed parameters.
void CWyse60TE::DecodeDelimiter(CTeData*, BYTE*, int*, int, int) {}

// ---- Printing ----

void CWyse60TE::StartPrinting(CTeData* data, TEPrintingMode mode) {
    data->m_Printer.StartPrintJob(mode);
    m_bPrinting = 1;
}

void CWyse60TE::StopPrinting(CTeData* data) {
    // The job is stopped only when one is running, but the flag is cleared in every case so the
    // emulation state agrees with the printer.
    if (data->m_Printer.GetTEPrintingMode() != TE_PRINTING_OFF)
        data->m_Printer.StopPrintJob();
    m_bPrinting = 0;
}

// ---- Control characters ----

void CWyse60TE::HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) {
    // The printing mode is read afresh on every use, because StartPrinting and StopPrinting can
    // change it within a single call.
    const auto mode = [data] { return data->m_Printer.GetTEPrintingMode(); };
    switch (character) {
    case 0x14: // DC4
        StopPrinting(data);
        return;
    // DC2 starts copy printing when nothing is printing; during passthrough it is printed only if
    // echoing; in copy mode it does nothing.
    case 0x12: // DC2
        if (!m_bPrinting)
            StartPrinting(data, TE_PRINTING_COPY);
        else if (mode() == TE_PRINTING_PASSTHROUGH && echoToPrinter)
            data->m_Printer.SendCharToPrinter(character);
        return;
    case kCAN:
        // Unless ESC ~ ! enabled it, CAN falls through to the screen handling below and reaches
        // the base handler.
        if (m_bCANStartsPrinting) {
            if (!m_bPrinting)
                StartPrinting(data, TE_PRINTING_PASSTHROUGH);
            else if (mode() == TE_PRINTING_PASSTHROUGH && echoToPrinter)
                data->m_Printer.SendCharToPrinter(character);
            return;
        }
        break;
    default:
        break;
    }
    // In passthrough every control that was not handled above goes only to the printer, and the
    // screen is left untouched.
    if (mode() == TE_PRINTING_PASSTHROUGH) {
        if (echoToPrinter)
            data->m_Printer.SendCharToPrinter(character);
        return;
    }
    const int lastColumn = page->m_nColumns - 1;
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    switch (character) {
    case 0x08: // BS
        // Backspace wraps: from column 0 it goes to the last column of the row above, and from the
        // top usable row it goes to the bottom margin, e.g. row 1, column 0 with one reserved top
        // row.
        if (column > 0)
            data->DoCursorMotion(page, row, column - 1, 1);
        else if (row > page->m_nReservedTop)
            data->DoCursorMotion(page, row - 1, lastColumn, 1);
        else
            data->DoCursorMotion(page, page->m_nBottomMargin, lastColumn, 1);
        break;
    case 0x09: // HT
        if (page->m_bProtectMode)
            NextUnprotectedField(data, row, column);
        else
            CGenTerminal::HandleControlChar(character, data, page, 0);
        break;
    case 0x0B: // VT
        // VT moves up one row in the same column, wrapping from the top usable row to the bottom
        // margin instead of scrolling.
        data->DoCursorMotion(page, row > page->m_nReservedTop ? row - 1 : page->m_nBottomMargin, column, 1);
        break;
    case 0x0C: // FF
        // FF moves the cursor right here; from the last column it starts a new line, which may
        // scroll.
        if (column < lastColumn) {
            data->DoCursorMotion(page, row, column + 1, 1);
        } else {
            data->DoLineFeed(page);
            data->DoCarriageReturn(page);
        }
        break;
    case 0x0E: { // SO
        static const int kUnlock[] = {ModeKeyboardLock};
        ResetMode(data, kUnlock, 1);
        break;
    }
    case 0x0F: { // SI
        static const int kLock[] = {ModeKeyboardLock};
        SetMode(data, kLock, 1);
        break;
    }
    case 0x16: // SYN
        // SYN moves down one row but stops at the bottom margin and never scrolls.
        if (row != page->m_nBottomMargin)
            data->DoCursorMotion(page, row + 1, column, 1);
        break;
    case 0x1A: // SUB
        data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 0);
        break;
    case 0x1E: // RS
        data->DoCursorMotion(page, 0, 0, 1);
        break;
    case 0x1F: // US
        // US goes to column 0 of the next row, scrolling through DoLineFeed when it is already on
        // the bottom margin.
        if (row == page->m_nBottomMargin) {
            data->DoLineFeed(page);
            data->DoCarriageReturn(page);
        } else {
            data->DoCursorMotion(page, row + 1, 0, 1);
        }
        break;
    default:
        CGenTerminal::HandleControlChar(character, data, page, 0);
        break;
    }
    if (mode() == TE_PRINTING_PASSTHROUGH && echoToPrinter)
        data->m_Printer.SendCharToPrinter(character);
}

// ---- Keyboard ----

int CWyse60TE::IsKeyLocked(CTeData*, unsigned key) {
    // 0 lets the key through while the keyboard is locked; caps lock and the listed codes pass,
    // and every other key is held.
    if (key == VK_CAPITAL || (key >= 112 && key <= 135) || key == 145 || key == 160 || key == 161)
        return 0;
    return 1;
}

void CWyse60TE::UpdateOnKeyPress(CTeData* data, unsigned key, unsigned message) {
    constexpr unsigned kShift = 16, kKeyDown = 256, kKeyUp = 257;
    CGenTePage* page = data->GetCurrentPage();
    // Repeated key-downs while shift is held are ignored; a press redraws the labels only when the
    // page shows shifted labels, while a release always redraws them.
    if (key == kShift && message == kKeyDown && !m_bShiftHeld) {
        m_bShiftHeld = 1;
        if (page->m_bShiftedLabelLine)
            UpdateLabelLine(data);
    } else if (key == kShift && message == kKeyUp && m_bShiftHeld) {
        m_bShiftHeld = 0;
        UpdateLabelLine(data);
    } else if (key == VK_CAPITAL) {
        m_nCapsLock = (GetKeyState(VK_CAPITAL) & 1) ? 1 : 0;
        if (m_nStatusLineKind != 0)
            WriteStatusLine(data);
    }
}

void CWyse60TE::TimerElapsed(CTeData* data) {
    // With a status line kind of 0 nothing is drawn, so the clock is not refreshed either.
    if (m_nStatusLineKind != 0)
        WriteStatusLine(data);
}

void CWyse60TE::WriteStatusLine(CTeData* data) {
    const int autoWrap = data->m_bAutoWrap;
    // Wrapping is turned off while the status text is written so that a full-width line does not
    // spill into the next row; the session's setting is restored afterwards.
    data->m_bAutoWrap = 0;
    UpdateStatusLineText(data);
    data->m_bAutoWrap = autoWrap;
}

// ---- Escape parsing ----

int CWyse60TE::ParseOutputTable(BYTE* bytes, int* count) {
    return MatchSequence(bytes, kEscapeTable, kEscapeTableRows, kMaxMatch, count);
}

// *position points just past the ESC. The emulation's own table is tried first, then the base
// sequences, then the VT-style form parsed below.
int CWyse60TE::ProcessEscape(CTeData* data, BYTE** position, int* remaining) {
    int length = *remaining;
    const int result = ParseOutputTable(*position, &length);
    // An incomplete match leaves the position and count untouched, so the caller can keep the
    // bytes from the ESC onwards.
    if (result == TE_ESC_INCOMPLETE)
        return result;
    if (result != TE_ESC_UNKNOWN) {
        *position += length;
        *remaining -= length;
        return result;
    }
    const int base = CGenTerminal::ProcessEscape(data, position, remaining);
    if (base != TE_ESC_UNKNOWN)
        return base;

    BYTE* p = *position;
    const int n = *remaining;
    if (n <= 0 || (p[0] != '[' && p[0] != 0x9B))
        return TE_ESC_UNKNOWN;
    int i = 1;
    int rowByte = -1;
    // A printable byte straight after the introducer is a row byte. It needs at least one more
    // byte after it, e.g. introducer and row byte alone with n == 2 give TE_ESC_INCOMPLETE.
    if (i < n && p[i] >= 0x20 && p[i] < 0x80) {
        if (i + 1 >= n)
            return TE_ESC_INCOMPLETE;
        rowByte = p[i++];
    }
    // The row move and the controls among the parameters act once the sequence has ended: a sequence cut
    // by the end of a read is read again whole, and must act once, as when it arrives whole.
    const int first = i;
    auto act = [&](int end) {
        if (rowByte >= 0) {
            // A row byte: the row, unless it lies outside the screen rows.
            CGenTePage* page = data->GetCurrentPage();
            // The row is the byte minus 31, e.g. '%' (37) gives row 6. A row past the bottom
            // margin keeps the current row, and the column is always kept.
            int row = rowByte - 31;
            if (rowByte <= 30 || row > page->m_nBottomMargin)
                row = page->m_nCursorRow;
            data->DoCursorMotion(page, row, page->m_nCursorCol, 1);
        }
        // The controls found among the parameters run in their order of arrival, after the row
        // move.
        for (int k = first; k < end; ++k) {
            if (p[k] < 0x20)
                HandleControlChar(p[k], data, data->GetCurrentPage(), 0);
        }
    };
    // An ESC here ends the sequence without a final byte: the position is left on that ESC, so the
    // output loop starts a new sequence from it.
    if (i < n && p[i] == kESC) {
        act(i);
        *position += i;
        *remaining -= i;
        return TE_ESC_UNKNOWN;
    }
    // Parameters as in the VT family; the final byte means nothing to this terminal.
    int parameters[16] = {};
    int parameterCount = 0;
    int privateMarker = 0;
    bool skipping = false;
    for (; i < n; ++i) {
        const BYTE b = p[i];
        if (b >= '0' && b <= '9') {
            // Digits build up the current parameter, capped at 9999, e.g. "12;345" gives 12 and
            // 345; after the sixteenth parameter further digits are ignored.
            if (!skipping && parameterCount < 16)
                parameters[parameterCount] = std::min(parameters[parameterCount] * 10 + (b - '0'), 9999);
        } else if (b == ';') {
            if (!skipping && parameterCount < 15)
                ++parameterCount;
        } else if (b == '?') {
            // A later '?' stops collecting parameters, but the bytes are still scanned until the
            // final byte.
            if (i == 1)
                privateMarker = '?';
            else
                skipping = true;
        } else if (b == kCAN || b == kSUB) {
            // CAN or SUB cancels the sequence: the controls seen before it still act, and the
            // cancelling byte is consumed with the rest.
            act(i);
            *position += i + 1;
            *remaining -= i + 1;
            return TE_ESC_UNKNOWN;
        } else if (b == '"' || b == '\'') {
            parameterCount = 0;
            std::fill(std::begin(parameters), std::end(parameters), 0);
        } else if (b >= 0x20) {
            act(i);
            DecodeDelimiter(data, p + i, parameters, parameterCount, privateMarker);
            *position += i + 1;
            *remaining -= i + 1;
            return TE_ESC_HANDLED;
        }
    }
    // The kept state is set only when at least one byte follows the introducer or row byte.
    if (n > first) {
        // Read again whole once its final byte is in; until then further parameters are only kept.
        m_Pending.kind = PendingSequence::Listed;
        m_Pending.listed = &kParameterBytes;
    }
    return TE_ESC_INCOMPLETE;
}

// ---- The output loop ----

void CWyse60TE::CheckOutput(CTeData* data, BYTE* block, int length) {
    CGenTePage* page = data->GetCurrentPage();
    // Nothing is parsed or drawn for a missing page or block, or for a negative length.
    if (page == nullptr || block == nullptr || length < 0)
        return;
    // When this returns nonzero, the block needs no further processing and the loop below does not
    // run.
    if (AbsorbIntoKeptSequence(block, length))
        return;
    // The cursor position before the block is saved for EndOutput.
    const int oldRow = page->m_nCursorRow;
    const int oldColumn = page->m_nCursorCol;
    std::vector<WORD> text;
    std::vector<BYTE> raw;
    text.reserve(kTextGrowth);
    raw.reserve(kRawGrowth);

    BeginOutput(data, page);
    std::vector<BYTE> joined;
    int total = 0;
    // joined holds saved bytes followed by the block whenever there are saved bytes; buffer points
    // to whichever holds the full input, and end marks its end for KeepSequence.
    BYTE* buffer = JoinSavedBytes(block, length, joined, total);
    BYTE* const end = buffer + total;
    BYTE* position = buffer;
    int remaining = total;

    // Drops the bytes up to the next CR; that CR is dropped when the loop reaches it.
    auto skipToCR = [&] {
        while (remaining > 0 && *position != kCR) {
            ++position;
            --remaining;
        }
        if (remaining > 0)
            m_bSkipNextCR = 1;
    };

    // Each pass converts one printable run, then handles a single control byte or one escape
    // sequence.
    while (remaining > 0) {
        text.clear();
        raw.clear();
        const int before = remaining;
        const int count = CodePageConvert(data, &remaining, position, text, raw);
        position += before - remaining;
        CGenTePage* current = data->GetCurrentPage();
        if (m_nCapture != CaptureNone) {
            // During a capture the converted run, minus its last element, becomes label or message
            // text, and the bytes up to the next CR are dropped.
            text.pop_back();
            skipToCR();
            StoreCapturedText(data, text);
        } else if (count > 0) {
            // In insert mode each character opens its own cell: one that wraps opens it on the next line.
            if (current->m_bInsertMode)
                data->InsertText(text.data(), raw.data());
            else
                data->TextAction(text.data(), raw.data());
        }
        if (remaining <= 0)
            break;
        current = data->GetCurrentPage();

        const BYTE b = *position;
        // The CR that closes a capture is swallowed exactly once.
        if (b == kCR && m_bSkipNextCR) {
            m_bSkipNextCR = 0;
            ++position;
            --remaining;
            continue;
        }
        // Three bytes are skipped so the prompt is not raised again for the same CAN: with CAN, x,
        // '0', '0' the loop resumes at the second '0'.
        if (b == kCAN && remaining >= 4 && position[2] == '0' && position[3] == '0' &&
            data->m_bZmodemDetection && !data->m_bZmodemPromptPending) {
            data->PromptZmodemSendFile();
            position += 3;
            remaining -= 3;
            continue;
        }
        // Each other non-ESC byte is handled as a control with printer echo on.
        if (b != kESC) {
            HandleControlChar(b, data, current, 1);
            ++position;
            --remaining;
            continue;
        }

        // start stays on the ESC, so the whole sequence can be printed or kept.
        BYTE* const start = position;
        ++position;
        --remaining;
        PrepareParse(start, joined);
        const int result = ProcessEscape(data, &position, &remaining);
        m_nResumeScan = 0;
        const TEPrintingMode printing = data->m_Printer.GetTEPrintingMode();
        // In copy mode a cut sequence is kept and printed once it is whole.
        const bool kept = result == TE_ESC_INCOMPLETE && printing == TE_PRINTING_COPY;
        // While printing, the sequence bytes from the ESC onwards are sent to the printer unless
        // they are finished or kept; passthrough then moves on without acting on them.
        if (result != TE_ESC_DONE && printing != TE_PRINTING_OFF && !kept) {
            data->m_Printer.SendDataToPrinter(start, static_cast<int>(position - start));
            if (printing == TE_PRINTING_PASSTHROUGH)
                continue; // an incomplete sequence is not kept: what follows is printed as it comes
        }
        bool keep = result == TE_ESC_INCOMPLETE;
        // A value that is none of the four statuses is an action from the table. DecodeAction is
        // given every remaining byte; nonzero means it finished and its byte count is clamped,
        // while zero means it needs more bytes.
        if (!keep && result != TE_ESC_DONE && result != TE_ESC_HANDLED && result != TE_ESC_UNKNOWN) {
            int consumed = remaining;
            if (DecodeAction(data, result, position, &consumed) != 0) {
                consumed = std::clamp(consumed, 0, remaining);
                position += consumed;
                remaining -= consumed;
            } else {
                keep = true;
            }
        }
        if (!keep)
            continue;
        // When the sequence is saved, it is completed by the next block and this one ends here.
        if (KeepSequence(start, end, joined))
            break;
        // Too long to ever complete: drop the ESC and show the rest as output.
        position = DropIntroducer(start);
        remaining = static_cast<int>(end - position);
    }

    // The status line is refreshed after every block; the label line is redrawn only when it is
    // outdated or the width has changed since it was last drawn.
    if (m_nStatusLineKind != 0)
        WriteStatusLine(data);
    if (m_bLabelLineOutdated || data->m_nColumns != m_nLabelColumns) {
        UpdateLabelLine(data);
        m_nLabelColumns = data->m_nColumns;
    }
    EndOutput(data, oldRow, oldColumn);
}
