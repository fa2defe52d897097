// The actions of the Wyse 60 escape table: cursor addressing, editing, erasing, modes and the dispatch
// to the attribute, label, field and key operations.
#include <algorithm>
#include <cstdio>

#include "emulations/wyse60/CWyse60TE.h"
#include "emulations/wyse60/Wyse60Actions.h"
#include "engine/CGenTePage.h"

namespace {

// Turns the actions of the Wyse 60 escape table into operations on the current page, the
// connection, the modes and this emulation's label, status and key state. DecodeAction gets an
// action, a pointer to the bytes after the matched byte and how many of them are at hand. It
// reports through *count how many of those bytes it used, and returns 0 to wait for more or 1 when
// the action is done. MoveToRowColumn, InsertOrDeleteCharacter and ProgramKeySequence carry out
// cursor addressing, character shifting and key programming for it. Strings that end at a CR check
// first whether a CAN or SUB cancels them, and otherwise they are left unconsumed for the capture
// chosen through m_nCapture.
constexpr BYTE kDEL = 0x7F;
constexpr BYTE kEM = 0x19;

// CAN or SUB, which cancel a sequence in progress.
bool Cancels(BYTE b) {
    return b == 0x18 || b == 0x1A;
}

// The bytes through a CAN or SUB that cancels a string ending at its CR, when one comes before the CR;
// otherwise 0.
int CancelledBeforeCR(const BYTE* position, int available, int from) {
    // The scan stops at the first CR, so a CAN or SUB after the CR does not count. The result
    // includes the cancelling byte itself, so the caller consumes it: with from 1 and the bytes
    // "(AB" followed by CAN, the CAN is at index 3 and 4 is returned.
    for (int i = from; i < available && position[i] != '\r'; ++i)
        if (Cancels(position[i]))
            return i + 1;
    return 0;
}

} // namespace

void CWyse60TE::MoveToRowColumn(CTeData* data, BYTE rowByte, BYTE columnByte) {
    CGenTePage* page = data->GetCurrentPage();
    const int last = page->m_nColumns - 1;
    // Column bytes are offset by 32 and row bytes by 31, so a space gives column 0 but row 1. A
    // column byte below 31, or one past the right edge, lands on the last column: with 80 columns,
    // 0x7F gives 95 and becomes 79. A column byte of 31 gives -1, which the next clamp raises to
    // 0.
    int column = columnByte - 32;
    if (columnByte < 31 || column > last)
        column = last;
    column = std::max(column, 0);
    int row = rowByte - 31;
    // A row byte outside 0 to the bottom margin does not reject the sequence: the cursor stays on
    // its row and only the column changes.
    if (row < 0 || row > page->m_nBottomMargin)
        row = page->m_nCursorRow;
    data->DoCursorMotion(page, row, column, 1);
}

// Shifts the cells of the cursor row one place right (insert) or left (delete), from the cursor up
// to the first cell that must not move. The cell shifted out at that end is lost, and the opened
// cell gets a space that is erasable and not null.
void CWyse60TE::InsertOrDeleteCharacter(CTeData* data, bool insert) {
    CGenTePage* page = data->GetCurrentPage();
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    int stop = page->m_nColumns; // the first cell that does not move
    // In protect mode the shift stops at the first non-erasable cell at or right of the cursor. If
    // the cursor itself is on such a cell, stop equals column and nothing changes. Example: cursor
    // at 10 and a protected cell at 20, so insert moves cells 10..18 to 11..19, drops the old cell
    // 19 and leaves 20 as it is.
    if (page->m_bProtectMode) {
        for (int c = column; c < page->m_nColumns; ++c) {
            if (!page->Is_Erasable(row, c)) {
                stop = c;
                break;
            }
        }
    }
    if (stop <= column)
        return;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    if (insert) {
        // The copy runs from the right end down, so each cell is read before it is overwritten.
        // The delete loop below runs left to right for the same reason.
        for (int c = stop - 1; c > column; --c) {
            line->SetCharacterValues(c, line->GetChar(c - 1), line->GetByte(c - 1));
            line->SetCharacterVisuals(c, line->GetForeColour(c - 1), line->GetBackColour(c - 1),
                                      line->GetAttr(c - 1));
        }
        line->SetCharacterValues(column, ' ', data->Uni2Key(' '));
        line->SetAttr(column, (line->GetAttr(column) | TE_ATTR_ERASABLE) & ~static_cast<DWORD>(TE_ATTR_NULL));
    } else {
        for (int c = column; c < stop - 1; ++c) {
            line->SetCharacterValues(c, line->GetChar(c + 1), line->GetByte(c + 1));
            line->SetCharacterVisuals(c, line->GetForeColour(c + 1), line->GetBackColour(c + 1),
                                      line->GetAttr(c + 1));
        }
        line->SetCharacterValues(stop - 1, ' ', data->Uni2Key(' '));
        line->SetAttr(stop - 1,
                      (line->GetAttr(stop - 1) | TE_ATTR_ERASABLE) & ~static_cast<DWORD>(TE_ATTR_NULL));
    }
    // Only the cells from the cursor to the stop are redrawn.
    data->InvalidateCharRect(row, column, stop - column, 1);
}

void CWyse60TE::SendText(CTeData* data, const CString& text) {
    data->WriteConnection(text.c_str());
}

// position[0] is the first byte after the matched one, and position[-1] is the matched byte. On
// entry *count holds the bytes available, and it is reset at once so that every early return of 0
// reports nothing used. Bytes not counted are left to the caller, so an action that consumes
// nothing leaves a string for the capture it selects.
int CWyse60TE::DecodeAction(CTeData* data, int action, BYTE* position, int* count) {
    const int available = *count;
    *count = 0;
    CGenTePage* page = data->GetCurrentPage();
    // The final byte of the sequence chooses among variants sharing one action: the row count, the
    // line size, the embedded attribute and the message field.
    const BYTE matched = position[-1];
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    // SetMode and ResetMode take an array and a count, so these pass one mode by address.
    auto set = [&](int mode) { SetMode(data, &mode, 1); };
    auto reset = [&](int mode) { ResetMode(data, &mode, 1); };
    auto clearModes = [&] {
        reset(ModeProtect);
        reset(ModeWriteProtect);
        reset(ModeInsert);
    };

    switch (action) {
    // ---- Cursor and editing ----
    case ActCursorAddress:
        // Both the row and the column byte must be present before the cursor moves.
        if (available < 2)
            return 0;
        MoveToRowColumn(data, position[0], position[1]);
        *count = 2;
        break;
    case ActPageCursorAddress:
    case ActCursorAddressSkip:
        if (available < 3)
            return 0;
        // The page is switched before the move, so the address applies to the new page. The skip
        // variant reads the same three bytes and ignores the first.
        if (action == ActPageCursorAddress)
            SwitchPage(data, position[0] - '0');
        MoveToRowColumn(data, position[1], position[2]);
        *count = 3;
        break;
    case ActDecimalAddress: {
        // Up to three digits of the row, "R", up to three of the column, "C".
        int i = 0;
        // Reads at most three digits. It returns false only when no digit was read and the input
        // ran out, which means wait. A non-digit byte with no digits gives a value of 0 and lets
        // the caller check for the letter.
        auto number = [&](int* value) {
            int digits = 0;
            *value = 0;
            while (i < available && digits < 3 && position[i] >= '0' && position[i] <= '9') {
                *value = *value * 10 + (position[i++] - '0');
                ++digits;
            }
            return digits > 0 || i < available;
        };
        int r = 0;
        int c = 0;
        // Example "012R005C": r is 12, c is 5, *count is 8, and the cursor goes to row 12, column
        // 4. The row is used as it is, but the column is counted from 1. With "1234R", three
        // digits are read and the '4' is not 'R', so 3 bytes are consumed and the cursor does not
        // move.
        if (!number(&r) || i >= available)
            return 0;
        if (position[i] != 'R') {
            *count = i;
            break;
        }
        ++i;
        if (!number(&c) || i >= available)
            return 0;
        if (position[i] != 'C') {
            *count = i;
            break;
        }
        *count = ++i;
        // A right margin of 0 counts as unset and the full width is used. Out-of-range addresses
        // are consumed without moving the cursor.
        const int right = page->m_nRightMargin > 0 ? page->m_nRightMargin : page->m_nColumns;
        if (r <= page->m_nBottomMargin && c <= right && c >= 1)
            data->DoCursorMotion(page, r, c - 1, 1);
        break;
    }
    case ActHome:
        data->DoCursorMotion(page, 0, 0, 1);
        break;
    case ActReverseLineFeed:
        // At the top margin the reverse line feed inserts a line at the cursor instead of moving
        // above the region.
        if (row == page->m_nTopMargin)
            data->InsertLine(1, 1);
        else
            data->DoCursorMotion(page, row - 1, column, 1);
        break;
    case ActBackTab:
        // In protect mode both tab directions go to the neighbouring unprotected field instead of
        // the tab stops.
        if (page->m_bProtectMode)
            PreviousUnprotectedField(data, row, column);
        else
            data->BackTab(1);
        break;
    case ActTab:
        if (page->m_bProtectMode)
            NextUnprotectedField(data, row, column);
        else
            data->ForwardTab(1);
        break;
    case ActSetTab:
        // Tab stops are kept as one character per column: 'T' marks a stop and a space clears it.
        page->m_TabStops[static_cast<std::size_t>(column)] = 'T';
        break;
    case ActClearTab:
        page->m_TabStops[static_cast<std::size_t>(column)] = ' ';
        break;
    case ActClearAllTabs:
        page->m_TabStops.fill(' ');
        break;
    case ActInsertLine:
        // Line insertion and deletion are ignored while protect mode is on.
        if (!page->m_bProtectMode)
            data->InsertLine(1, 1);
        break;
    case ActDeleteLine:
        if (!page->m_bProtectMode)
            data->DeleteLine(1, 1);
        break;
    case ActInsertChar:
    case ActDeleteChar:
        InsertOrDeleteCharacter(data, action == ActInsertChar);
        break;
    case ActWriteSpace:
        // At the last column no space is written: a line feed and a carriage return move the
        // cursor to the start of the next line. Elsewhere a one-character, NUL-ended string is
        // written as ordinary text.
        if (column >= page->m_nColumns - 1) {
            data->DoLineFeed(page);
            data->DoCarriageReturn(page);
        } else {
            const WORD space[2] = {' ', 0};
            const BYTE spaceByte[2] = {' ', 0};
            data->TextAction(space, spaceByte);
        }
        break;
    case ActInsertOn:
        set(ModeInsert);
        break;
    case ActInsertOff:
        reset(ModeInsert);
        break;

    // ---- Erasing ----
    case ActClearAllNulls: {
        // Protect, write protect, insert and graphics modes are all turned off, and a single
        // attribute value of 1 is applied before the whole screen is cleared with nulls.
        clearModes();
        reset(ModeGraphics);
        static const int kAllOff[] = {1};
        SetAttributeMode(data, kAllOff, 1);
        data->ClearScreen(CLEAR_ALL, 0, 1, 0, 0, 0, 0);
        break;
    }
    case ActClearAllSpaces:
        clearModes();
        data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 0, 0, 0);
        break;
    // The three full-screen space clears differ only in which modes are turned off first and in
    // the flags passed to ClearScreen.
    case ActClearAllProtect:
        clearModes();
        data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 1, 0, 0);
        break;
    case ActClearAllIncludingProtected:
        data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 0, 0, 0);
        break;
    case ActClearToEndNulls:
        data->ClearScreen(CLEAR_CURSOR_TO_END, 0, 0, 1, 0, 0, 0);
        break;
    case ActClearUnprotectedNulls:
        data->ClearScreen(CLEAR_ALL, 0, 1, 1, 0, 0, 0);
        break;
    case ActClearToEndSpaces:
        data->ClearScreen(CLEAR_CURSOR_TO_END, ' ', 0, 1, 0, 0, 0);
        break;
    case ActClearUnprotectedSpaces:
        data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 0);
        break;
    case ActFillScreen:
        if (available < 1)
            return 0;
        // Only a printable byte, 0x20 through 0x7E, fills the screen. Any other byte is left
        // unconsumed, so it is read again as ordinary input.
        if (position[0] >= 0x20 && position[0] <= 0x7E) {
            data->ClearScreen(CLEAR_ALL, position[0], 1, 1, 0, 0, 0);
            *count = 1;
        }
        break;
    case ActClearLineNulls:
        data->ClearCurrentLine(CLEAR_CURSOR_TO_END, 0, 1, 0, 0, 0, 0);
        break;
    case ActClearLineSpaces:
        data->ClearCurrentLine(CLEAR_CURSOR_TO_END, ' ', 1, 0, 0, 0, 0);
        break;
    case ActClearLineSkipProtected:
        data->ClearCurrentLine(CLEAR_CURSOR_TO_END, 0, 1, 1, 0, 0, 0);
        break;
    case ActClearColumnSpaces:
        // The column is cleared from the cursor row down to the last row above the reserved bottom
        // rows. With 26 rows and one reserved bottom row, that is row 24.
        data->ClearColumn(row, page->m_nRows - page->m_nReservedBottom - 1, column, ' ', 0, 1, 0, 0, 0);
        break;
    case ActClearColumnNulls:
    case ActFillColumn: {
        BYTE fill = 0;
        if (action == ActFillColumn) {
            if (available < 1)
                return 0;
            // A non-printable fill byte is left unconsumed and nothing is cleared. The null and
            // fill variants clear the whole column from the reserved top row down.
            if (position[0] < 0x20 || position[0] > 0x7E)
                break;
            fill = position[0];
            *count = 1;
        }
        data->ClearColumn(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1, column, fill, 0,
                          1, 0, 0, 0);
        break;
    }

    // ---- Modes ----
    case ActProtectOn:
        set(ModeProtect);
        break;
    case ActProtectOff:
        reset(ModeProtect);
        break;
    case ActWriteProtectOn:
        set(ModeWriteProtect);
        break;
    case ActWriteProtectOff:
        reset(ModeWriteProtect);
        break;
    case ActLockKeyboard:
        set(ModeKeyboardLock);
        break;
    case ActUnlockKeyboard:
        reset(ModeKeyboardLock);
        break;
    case ActGraphics:
        if (available < 1)
            return 0;
        // STX turns graphics on and ETX turns it off, and both bytes are consumed.
        if (position[0] == 0x02) {
            set(ModeGraphics);
            *count = 1;
        } else if (position[0] == 0x03) {
            reset(ModeGraphics);
            *count = 1;
        } else {
            set(ModeSingleGraphic); // the byte itself is the graphic shown
        }
        break;
    case ActColumns132:
        set(ModeColumns);
        // Only the switch to 132 columns marks the status line for redrawing.
        m_bStatusLineOutdated = 1;
        break;
    case ActColumns80:
        reset(ModeColumns);
        break;
    case ActCursorOff:
        reset(ModeShowCursor);
        break;
    case ActCursorOn:
        set(ModeShowCursor);
        break;
    case ActBlockSteady:
    case ActBlockBlinking:
    case ActUnderlineSteady:
    case ActUnderlineBlinking:
        set(ModeShowCursor);
        // The action gives both the shape, block or underline, and whether the cursor is steady.
        // All four variants also make the cursor visible.
        data->SetBlockCursor(action == ActBlockSteady || action == ActBlockBlinking ? 1 : 0);
        data->m_bSteadyCursor = action == ActBlockSteady || action == ActUnderlineSteady ? 1 : 0;
        break;
    // Both mode-13 actions are accepted and have no effect.
    case ActMode13Set:
    case ActMode13Reset:
        break;
    case ActAutoWrapOn:
        set(ModeAutoWrap);
        break;
    case ActAutoWrapOff:
        reset(ModeAutoWrap);
        break;
    case ActScrollOn:
        set(ModeScroll);
        break;
    case ActScrollOff:
        reset(ModeScroll);
        break;
    case ActNewLineOn:
        set(ModeNewLine);
        break;
    case ActNewLineOff:
        reset(ModeNewLine);
        break;
    case ActCharAttrOff:
        page->m_bCharAttrFlag = 0;
        break;
    case ActCharAttrOn:
        page->m_bCharAttrFlag = 1;
        break;
    case ActExtentPage:
        page->m_nAttrExtent = 1;
        break;
    case ActExtentLine:
        page->m_nAttrExtent = 0;
        break;
    case ActRows24:
    case ActRows25:
    case ActRows42:
    case ActRows43: {
        // The table is indexed by the final byte minus '(': '(' gives 24, ')' gives 25, '*' gives
        // 42 and '+' gives 43.
        static constexpr int kRows[] = {24, 25, 42, 43};
        const int rows = kRows[matched - '('];
        // The communication mode is saved before ResetTerminal and put back only for 25 rows. The
        // line count set includes the reserved top and bottom rows, and the scrolling region
        // covers the rows between them.
        const int mode = data->GetCommunicationMode();
        data->SetLines(rows + page->m_nReservedTop + page->m_nReservedBottom);
        data->UpdateAllPageSettings();
        UnprotectNewCells(data);
        page = data->GetCurrentPage();
        page->SetScrollingRegion(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
        ResetTerminal(data, 0);
        if (action == ActRows25)
            data->SetCommunicationMode(mode);
        m_bLabelLineOutdated = 1;
        break;
    }
    case ActCapsLockOn:
    case ActCapsLockOff:
        m_nCapsLock = action == ActCapsLockOn ? 1 : 0;
        // The status line is rewritten only while one is shown, that is, while its kind is not 0.
        if (m_nStatusLineKind != 0)
            WriteStatusLine(data);
        break;
    case ActBlockMode:
    case ActConversationMode:
        data->SetCommunicationMode(action == ActBlockMode ? 1 : 0);
        UpdateStatusLineText(data);
        break;
    case ActLineSize:
        // The final byte selects the line size counted from 1: '@' gives 1 and 'A' gives 2.
        page->UpdateLineForDoubleWidthHeight(row, matched - '@' + 1);
        break;

    // ---- Attributes and character sets ----
    case ActEmbeddedAttribute: {
        std::vector<int> values;
        // The attribute is applied only when AttributeValues accepts the matched byte.
        if (AttributeValues(matched, false, values))
            SetAttributeMode(data, values.data(), static_cast<int>(values.size()));
        break;
    }
    case ActScreenBackground:
    case ActLabelAttribute:
    case ActStatusAttribute:
    case ActMessageAttribute:
        if (available < 1)
            return 0;
        *count = 1;
        // The parameter byte is the attribute, and the final byte minus '0' picks the field, so
        // '2' gives field 2. These are the same indices that the status-off action sets for fields
        // 2 and 3.
        AssignAttrToMessageField(data, static_cast<char>(position[0]), matched - '0', 0);
        break;
    case ActBackground0:
    case ActBackground1: {
        const bool reverse = action == ActBackground1;
        // Fields 0 and 1 get '0' for background 0 and '4' for background 1. While labels come from
        // the F sequence, field 1 then gets the opposite value with the last argument set only for
        // background 1.
        AssignAttrToMessageField(data, reverse ? '4' : '0', 0, 0);
        const bool byF = m_bLabelByF != 0;
        AssignAttrToMessageField(data, reverse ? '4' : '0', 1, 0);
        if (byF) {
            AssignAttrToMessageField(data, reverse ? '0' : '4', 1, reverse ? 1 : 0);
        }
        break;
    }
    case ActLoadBank: {
        if (available < 2)
            return 0;
        *count = 2;
        // Both bytes are consumed even when the bank is not 0..3 or the set code is unknown. A
        // known code is loaded into that bank slot of every page before the primary and secondary
        // sets are reloaded.
        const int bank = position[0] - '0';
        if (bank < 0 || bank > 3)
            break;
        static constexpr struct {
            BYTE code;
            int selector;
        } kSets[] = {{'@', SelectNative},        {'`', SelectNative},       {'A', SelectMultinational},
                     {'a', SelectMultinational}, {'B', SelectASCII},        {'C', SelectGraphics1},
                     {'D', SelectPCEquivalent},  {'b', SelectPCEquivalent}, {'E', SelectGraphics2},
                     {'F', SelectGraphics3}};
        for (const auto& entry : kSets) {
            if (entry.code == position[1]) {
                for (int i = 0; i < data->NumberOfPages(); ++i) {
                    CGenTePage* p = data->GetPage(i);
                    p->m_pFontBank[static_cast<std::size_t>(bank)] = SetBySelector(p, entry.selector);
                }
                ReloadPrimarySecondary(data, bank);
                break;
            }
        }
        break;
    }
    case ActPrimarySet:
    case ActSecondarySet: {
        if (available < 1)
            return 0;
        *count = 1;
        // The digits '0' to '3' pass a bank number as the selector, while the letters pass a
        // character set directly. An unknown byte is still consumed.
        static constexpr struct {
            BYTE code;
            int selector;
        } kSelectors[] = {{'0', 0},
                          {'1', 1},
                          {'2', 2},
                          {'3', 3},
                          {'@', SelectNative},
                          {'`', SelectNative},
                          {'A', SelectMultinational},
                          {'a', SelectMultinational},
                          {'B', SelectASCII},
                          {'C', SelectGraphics1},
                          {'D', SelectPCEquivalent},
                          {'b', SelectPCEquivalent},
                          {'E', SelectGraphics2},
                          {'F', SelectGraphics3}};
        for (const auto& entry : kSelectors) {
            if (entry.code == position[0]) {
                DefinePrimarySecondary(data, action == ActPrimarySet ? Primary : Secondary, entry.selector);
                break;
            }
        }
        break;
    }
    case ActActivePrimary:
    case ActActiveSecondary:
        // The active set changes on every page, not only the current one.
        for (int i = 0; i < data->NumberOfPages(); ++i)
            data->GetPage(i)->m_nCodePageSelector = action == ActActivePrimary ? Primary : Secondary;
        break;

    // ---- Labels, status line and function keys ----
    case ActLabelOrKey: {
        if (available < 1)
            return 0;
        const BYTE k = position[0];
        // DEL consumes one byte and hides the shifted label line.
        if (k == kDEL) {
            page->m_bShiftedLabelLine = 0;
            *count = 1;
            break;
        }
        // The label text is not consumed. Only the '(' or ')' is taken once a CR is at hand, and
        // the rest is left for the capture that m_nCapture now selects. Without a CR, the action
        // waits for more bytes.
        if (k == '(' || k == ')') {
            if (const int cancelled = CancelledBeforeCR(position, available, 1)) {
                *count = cancelled;
                break;
            }
            int i = 1;
            while (i < available && position[i] != '\r')
                ++i;
            if (i >= available)
                return 0;
            m_nCapture = k == '(' ? CaptureUnshifted : CaptureShifted;
            if (k == '(')
                m_bUnshiftedLabelsProgrammed = 1;
            else {
                m_bShiftedLabelsProgrammed = 1;
                page->m_bShiftedLabelLine = 1;
            }
            *count = 1;
            break;
        }
        // Any other key byte is programmed, and the bytes are allowed to form a label.
        return ProgramKeySequence(data, position, count, available, 1, true);
    }
    case ActLabelByF: {
        // As "z(" and "F", it waits for its CR: the label is then the same however its text is cut into
        // reads.
        if (const int cancelled = CancelledBeforeCR(position, available, 0)) {
            *count = cancelled;
            break;
        }
        int i = 0;
        while (i < available && position[i] != '\r')
            ++i;
        if (i >= available)
            return 0;
        // Nothing is consumed, so the whole text up to the CR is left for the unshifted label
        // capture.
        AssignAttrToMessageField(data, '4', 1, 1);
        m_nCapture = CaptureUnshifted;
        m_bUnshiftedLabelsProgrammed = 1;
        m_bLabelByF = 1;
        break;
    }
    case ActHostMessage: {
        if (const int cancelled = CancelledBeforeCR(position, available, 0)) {
            *count = cancelled;
            break;
        }
        int i = 0;
        while (i < available && position[i] != '\r')
            ++i;
        if (i >= available)
            return 0;
        // As with labels, the message text stays in the input for the message capture.
        m_nCapture = CaptureMessage;
        break;
    }
    case ActStatusOff:
        data->ClearLine(0, CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
        m_dwSavedStatusAttr = m_dwStatusAttr;
        m_dwSavedMessageAttr = m_dwMessageAttr;
        AssignAttrToMessageField(data, '1', 2, 0);
        AssignAttrToMessageField(data, '1', 3, 0);
        m_nStatusLineKind = 0;
        break;
    case ActStatusStandard:
    case ActStatusNoClock:
        m_nStatusLineKind = action == ActStatusStandard ? 1 : 2;
        m_dwStatusAttr = m_dwSavedStatusAttr;
        m_dwMessageAttr = m_dwSavedMessageAttr;
        m_bStatusLineOutdated = 1;
        break;
    case ActProgramKey:
    case ActProgramKeyZ2:
        return ProgramKeySequence(data, position, count, available, action == ActProgramKeyZ2 ? 2 : 1, false);
    case ActResetKeys:
        ResetProgramKeys(data);
        break;

    // ---- Protected fields, transmission, reports, pages and printing ----
    case ActSendLine:
        SendLine(data, 1);
        break;
    case ActSendPageProtected:
    case ActSendPage:
        SendPage(data, action == ActSendPageProtected ? 1 : 0);
        break;
    case ActSendBlockProtected:
    case ActSendBlock: {
        const int withProtected = action == ActSendBlockProtected ? 1 : 0;
        bool sent = false;
        // FindSTX and FindETX leave the cursor on the mark they find, which is why the cursor is
        // read after each call. If either mark is missing, the whole page is sent instead.
        if (FindSTX(data, row, column)) {
            const int stxRow = page->m_nCursorRow;
            const int stxColumn = page->m_nCursorCol;
            if (FindETX(data, stxRow, stxColumn)) {
                SendBlock(data, stxRow, stxColumn, page->m_nCursorRow, page->m_nCursorCol, withProtected);
                sent = true;
            }
        }
        if (!sent)
            SendPage(data, withProtected);
        break;
    }
    case ActMarkSTX:
    case ActMarkETX: {
        const WORD space[2] = {' ', 0};
        const BYTE spaceByte[2] = {' ', 0};
        // A space is written first, and the mark goes on the cell where the cursor was before that
        // write.
        data->TextAction(space, spaceByte);
        if (action == ActMarkSTX)
            page->SetSTX(row, column, 1);
        else
            page->SetETX(row, column, 1);
        break;
    }
    case ActSendCharacter: {
        const BYTE byte = CellByte(page, row, column);
        unsigned long written = 0;
        data->WriteConnection(&byte, 1, &written);
        break;
    }
    case ActReportCursor: {
        // The reply uses the same offsets as cursor addressing: row 0, column 0 is sent as 31, a
        // space and CR. Neither value can be 0, so SendText does not cut the reply short.
        const char reply[4] = {static_cast<char>(row + 31), static_cast<char>(column + 32), '\r', 0};
        SendText(data, reply);
        break;
    }
    case ActReportPageCursor: {
        const char reply[5] = {static_cast<char>('0' + data->m_nCurrentPage), static_cast<char>(row + 31),
                               static_cast<char>(column + 32), '\r', 0};
        SendText(data, reply);
        break;
    }
    case ActReportDecimal: {
        char reply[32];
        // The reply has the form that decimal addressing reads back: row 5, column 9 gives
        // "005R010C".
        std::snprintf(reply, sizeof reply, "%03dR%03dC", row, column + 1);
        SendText(data, reply);
        break;
    }
    case ActIdentify:
        SendText(data, "60\n");
        break;
    case ActSwitchPage: {
        if (available < 1)
            return 0;
        *count = 1;
        const BYTE p = position[0];
        if (p >= '0' && p <= '9')
            SwitchPage(data, (p - '0') % (m_bThreePages ? 3 : 2));
        break;
    }
    case ActPreviousPage: {
        const int last = m_bThreePages ? 2 : 1;
        // Paging wraps around: before page 0 comes the last page, and after the last page comes
        // page 0.
        SwitchPage(data, data->m_nCurrentPage == 0 ? last : data->m_nCurrentPage - 1);
        break;
    }
    case ActNextPage: {
        const int last = m_bThreePages ? 2 : 1;
        SwitchPage(data, data->m_nCurrentPage >= last ? 0 : data->m_nCurrentPage + 1);
        break;
    }
    case ActResetPages:
        data->SwitchToPage(0, 1, 1);
        RecreatePages(data);
        m_bStatusLineOutdated = 1;
        break;
    case ActTwoPages:
    case ActThreePages:
        reset(ModeColumns);
        m_bThreePages = action == ActThreePages ? 1 : 0;
        data->SwitchToPage(0, 1, 1);
        UpdateLabelLine(data);
        RecreatePages(data);
        break;
    case ActPassThrough:
        // Pass-through printing is started only when no printing is in progress.
        if (!m_bPrinting)
            StartPrinting(data, TE_PRINTING_PASSTHROUGH);
        break;
    case ActSkipToEM: {
        // Everything through the next EM; an EM that is the last byte waits for what follows. CAN and SUB
        // cancel the string.
        int i = 0;
        while (i < available && position[i] != kEM && !Cancels(position[i]))
            ++i;
        // The loop stopped on a CAN or SUB, so the string is cancelled through that byte.
        if (i < available && position[i] != kEM) {
            *count = i + 1;
            break;
        }
        // Waits when no EM has come yet, or when the EM is the last byte at hand. Example: "AB",
        // EM, "X" stops at index 2, consumes 3 bytes and leaves "X".
        if (i + 1 >= available)
            return 0;
        *count = i + 1;
        m_bCANStartsPrinting = 0;
        break;
    }
    case ActCANOff:
        m_bCANStartsPrinting = 0;
        break;
    case ActCANOn:
        m_bCANStartsPrinting = 1;
        break;
    case ActNoEffect: {
        int i = 0;
        // Bytes from '0' to '>' are swallowed. The action waits while every byte at hand is in
        // that range, so the first byte outside it must arrive before any are consumed.
        while (i < available && position[i] >= '0' && position[i] <= '>')
            ++i;
        if (i >= available)
            return 0;
        *count = i;
        break;
    }
    default:
        break;
    }
    return 1;
}

namespace {

// The key bytes of function-key labels: "0" to "?" unshifted, "P" to "^" and "-" shifted.
bool IsLabelKey(BYTE key) {
    return (key >= '0' && key <= '?') || (key >= 'P' && key <= '^') || key == '-';
}

} // namespace

// position[0] designates the key and the text runs to a DEL. A CR followed by an ESC, with no DEL
// in between, ends it as a label instead. The result is 1 when a DEL, a label CR or a CAN or SUB
// ends it, with *count through that byte. It is 0 when none is at hand, so the bytes are offered
// again later.
int CWyse60TE::ProgramKeySequence(CTeData* data, BYTE* position, int* count, int available, int mode,
                                  bool labelAllowed) {
    // The designator and the bytes up to DEL; a CR that an ESC follows before any DEL ends a label. A
    // kept sequence is read again with every block, so the look-ahead is one backward pass, not one
    // scan per CR.
    std::vector<BYTE> nextStop(static_cast<std::size_t>(available) + 1, 0);
    // nextStop[i] holds the first DEL or ESC at or after i, or 0 if neither follows. The extra
    // last entry is 0.
    for (int i = available - 1; i >= 0; --i) {
        const BYTE b = position[i];
        nextStop[static_cast<std::size_t>(i)] =
            b == kDEL || b == 0x1B ? b : nextStop[static_cast<std::size_t>(i) + 1];
    }
    for (int i = 0; i < available; ++i) {
        const BYTE b = position[i];
        // CAN and SUB cancel the sequence; nothing is programmed.
        if (Cancels(b)) {
            *count = i + 1;
            return 1;
        }
        // The designator itself is never taken as a DEL or CR, but a CAN or SUB in its place still
        // cancels.
        if (i == 0)
            continue;
        if (b == kDEL) {
            // The programmed text is the designator and the following bytes, cut to kMaxKeyText -
            // 1 bytes, plus the DEL. Example: "1ABC" followed by DEL gives i of 4 and a text of
            // "1ABC" plus DEL, provided kMaxKeyText is at least 5.
            const int length = std::min(i + 1, kMaxKeyText);
            CString text(reinterpret_cast<const char*>(position), static_cast<std::size_t>(length - 1));
            text.push_back(static_cast<char>(kDEL));
            data->ProgramKey(text.c_str(), static_cast<unsigned long>(mode));
            *count = i + 1;
            return 1;
        }
        if (b == '\r') {
            BYTE stop = nextStop[static_cast<std::size_t>(i) + 1];
            // The look-ahead ends with the received block: a host that labels a key sends what follows
            // the CR (its prompt, an echo) without an ESC, and waiting for one would hide it. A key
            // that can take a label takes it here; any other waits for its DEL.
            if (stop == 0 && labelAllowed && IsLabelKey(position[0]))
                stop = 0x1B;
            // When a DEL comes before the next ESC, the CR is part of the key text, and the scan
            // goes on to that DEL.
            if (stop == 0)
                continue; // only a CAN or SUB may end it before more comes
            if (stop == 0x1B) {
                // If labels are not allowed, a CR followed by an ESC still ends the sequence and
                // consumes it, but nothing is programmed.
                if (labelAllowed)
                    UpdateFunctionKeyLabels(data, position, i + 1);
                *count = i + 1;
                return 1;
            }
        }
    }
    // No DEL or label CR is at hand, so *count stays 0 and the sequence is read again with the
    // next block.
    return 0;
}
