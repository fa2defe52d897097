// The SCO console emulator's side of the output loop: the loop with its own conversion of printable
// runs (code page, high-bit font, control-display font), escape recognition through the table, the
// control-sequence parser with its "=" operations, and the actions of parameterised sequences.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "emulations/sco/CScoTE.h"
#include "engine/CGenTePage.h"

namespace {

// ANSI colour numbers in console colour order.
constexpr int kConsoleOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Treats an omitted or zero count as 1, so ESC [ 0 S and ESC [ S both scroll one line.
int AtLeastOne(int n) {
    return std::max(n, 1);
}

// What a control sequence may hold before its final byte: numbers, separators, markers and NUL padding.
constexpr CGenTerminal::SequenceBytes kParameterBytes = CGenTerminal::ListSequenceBytes(
    [](int b) { return (b >= '0' && b <= '9') || b == ';' || b == '=' || b == '?' || b == 0; });

} // namespace

// *count enters holding the bytes available (ProcessEscape passes *remaining) and leaves, on a
// match, as the bytes matched.
int CScoTE::ParseOutputTable(BYTE* data, int* count) {
    return MatchSequence(data, kEscapeTable, kEscapeTableRows, kMaxMatch, count);
}

// Runs with *position on the byte after the introducer. It tries the console's own table first,
// then the base class, and only then the console's '[' and 'Q' parsers. An 8-bit CSI arrives here
// already rewritten to '['.
int CScoTE::ProcessEscape(CTeData* data, BYTE** position, int* remaining) {
    if (*remaining <= 0)
        return TE_ESC_INCOMPLETE;
    int length = *remaining;
    const int result = ParseOutputTable(*position, &length);
    // An incomplete table match returns without moving the position, so CheckOutput keeps the
    // bytes and reads them again once more arrive.
    if (result == TE_ESC_INCOMPLETE)
        return result;
    // A table match consumes the matched bytes and returns the action code, which CheckOutput
    // hands to DecodeAction.
    if (result != TE_ESC_UNKNOWN) {
        *position += length;
        *remaining -= length;
        return result;
    }
    const int engine = CGenTerminal::ProcessEscape(data, position, remaining);
    if (engine != TE_ESC_UNKNOWN)
        return engine;
    switch (**position) {
    case '[':
        return ParseControlSequence(data, position, remaining);
    case 'Q':
        // DecodeFunctionKey returns 0 until the definition is complete, and that becomes
        // TE_ESC_INCOMPLETE so the bytes are kept.
        return DecodeFunctionKey(data, *position, *remaining) != 0 ? TE_ESC_HANDLED : TE_ESC_INCOMPLETE;
    default:
        return TE_ESC_UNKNOWN;
    }
}

// Digits build the current parameter, ';' moves to the next one, a '=' or '?' directly after '['
// marks the sequence, and NUL is skipped. The first other byte is the final byte. For "[2;5H" the
// scan stops at k = 4, consumes 5 bytes and gives parameters {2, 5} with lastIndex 1, so the
// cursor goes to row 1, column 4 (zero-based).
int CScoTE::ParseControlSequence(CTeData* data, BYTE** position, int* remaining) {
    BYTE* p = *position; // at '['
    const int available = *remaining;
    if (available < 2)
        return TE_ESC_INCOMPLETE;
    if (p[1] == 0x1B) {
        // A new sequence begins at once: the '[' is dropped and the ESC read next.
        ++*position;
        --*remaining;
        return TE_ESC_HANDLED;
    }
    // Zero-initialised, so an omitted parameter reads as 0: "[;5H" gives {0, 5}.
    int parameters[kMaxParameters] = {};
    int index = 0;
    bool equals = false;
    bool privateMarker = false;
    bool skipping = false; // after a second marker, up to the next ';' or final byte
    int k = 1;
    for (;; ++k) {
        if (k >= available) {
            // Read again whole once its final byte is in; until then further parameters are only kept.
            m_Pending.kind = PendingSequence::Listed;
            // kParameterBytes lists the bytes that can still belong to the sequence before its
            // final byte arrives.
            m_Pending.listed = &kParameterBytes;
            return TE_ESC_INCOMPLETE;
        }
        const BYTE b = p[k];
        if (b >= '0' && b <= '9') {
            if (!skipping && index < kMaxParameters) {
                int& value = parameters[index];
                // The value grows only while it is at most 999, so it never passes 9999. For
                // "12345" it goes 1, 12, 123, 1234 and then is pinned at 9999.
                value = value <= kMaxParameterValue / 10 ? value * 10 + (b - '0') : kMaxParameterValue;
            }
        } else if (b == ';') {
            skipping = false;
            // Capped, so parameters beyond the sixteenth fail the index test in the digit branch
            // and are dropped.
            index = std::min(index + 1, kMaxParameters);
        } else if (b == '=' || b == '?') {
            // A marker counts only at k == 1, right after '['; anywhere else it starts skipping.
            if (k == 1)
                (b == '=' ? equals : privateMarker) = true;
            else
                skipping = true;
        } else if (b == 0) {
            // NUL is padding: skipped, so that it never leaves the sequence waiting.
        } else {
            break;
        }
    }
    *position += k + 1;
    *remaining -= k + 1;
    // In pass-through printing the sequence goes to the printer unexecuted.
    if (data->m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH)
        return TE_ESC_HANDLED;
    // index counts separators and may reach kMaxParameters, so it is clamped to keep
    // parameters[lastIndex] inside the array. With no parameters, lastIndex is 0 and parameters[0]
    // is 0.
    const int lastIndex = std::min(index, kMaxParameters - 1);
    if (equals)
        DecodeEqualsOperation(data, p[k], parameters, lastIndex);
    else
        DecodeDelimiter(data, p + k, parameters, lastIndex, privateMarker ? 1 : 0);
    return TE_ESC_HANDLED;
}

// n is the first parameter, or 0 when none was given. Count operations receive n as it is; only S,
// T, H and f pass it through AtLeastOne.
void CScoTE::DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex, int privateMarker) {
    CGenTePage* page = data->GetCurrentPage();
    const int n = parameters[0];
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    switch (*final) {
    case '@':
        data->InsertChar(n, m_bEraseInCurrentColours, -1);
        break;
    case 'A':
        data->DoCursorMotion(page, row - n, column, 0);
        break;
    case 'B':
    case 'E':
    case 'e':
        data->DoCursorMotion(page, row + n, column, 0);
        break;
    case 'C':
    case 'a':
        data->DoCursorMotion(page, row, column + n, 0);
        break;
    case 'D':
        data->DoCursorMotion(page, row, column - n, 0);
        break;
    case 'F':
        data->DoCursorMotion(page, row - n, 0, 0);
        break;
    case 'G':
    case 0x60:
        // Converts the 1-based column to 0-based; 0 or an omitted value also gives column 0.
        MoveCursor(data, row, std::max(n - 1, 0));
        break;
    case 'H':
    case 'f': {
        // With a single parameter the column defaults to 1. ESC [ 5 H goes to row 4, column 0.
        const int m = lastIndex >= 1 ? parameters[1] : 1;
        MoveCursor(data, AtLeastOne(n) - 1, AtLeastOne(m) - 1);
        break;
    }
    case 'L':
        data->InsertLine(n, m_bEraseInCurrentColours);
        break;
    case 'M':
        data->DeleteLine(n, m_bEraseInCurrentColours);
        break;
    case 'P':
        data->DeleteChar(n, m_bEraseInCurrentColours, -1);
        break;
    case 'S':
        data->ScrollUp(AtLeastOne(n));
        break;
    case 'T':
        data->ScrollDown(AtLeastOne(n));
        break;
    case 'X':
        data->ClearChar(n, ' ', 0, 1, 0, m_bEraseInCurrentColours);
        break;
    case 'Z':
        data->BackTab(n);
        break;
    case 'd':
        MoveCursor(data, std::max(n - 1, 0), column);
        break;
    case 'g':
        // The meaning of 'g' depends on the ESC [ = 2/3 L setting. When it clears tabs, 0 clears
        // the stop at the cursor column (within TE_MAX_COLUMNS) and 3 clears them all. Otherwise n
        // is the character of the alternative font to show.
        if (m_bGClearsTabs) {
            if (n == 0 && column < TE_MAX_COLUMNS)
                page->m_TabStops[static_cast<std::size_t>(column)] = ' ';
            else if (n == 3)
                page->m_TabStops.fill(' ');
        } else if (n <= 0xFF) {
            OutputFirstAlternativeFont(data, static_cast<BYTE>(n));
        }
        break;
    case 'h':
    case 'l': {
        int values[kMaxParameters];
        for (int i = 0; i <= lastIndex; ++i) {
            const int v = parameters[i];
            int mode = 0;
            if (privateMarker) {
                // Private values map to mode numbers: ?1 to 2, ?3 to ModeColumns, ?5 to 4, ?6 to 5
                // and ?7 to ModeAutoWrap. Without '?', only 20 (ModeNewLine) is recognised.
                // Unrecognised values stay as 0 entries in the count passed on.
                mode = v == 1   ? 2
                       : v == 3 ? ModeColumns
                       : v == 5 ? 4
                       : v == 6 ? 5
                       : v == 7 ? ModeAutoWrap
                                : 0;
            } else if (v == 20) {
                mode = ModeNewLine;
            }
            values[i] = mode;
        }
        if (*final == 'h')
            SetMode(data, values, lastIndex + 1);
        else
            ResetMode(data, values, lastIndex + 1);
        break;
    }
    case 'm': {
        // Holds up to two entries per parameter, which is the most any parameter can produce.
        int values[kMaxParameters * 2];
        int count = 0;
        for (int i = 0; i <= lastIndex; ++i) {
            const int v = parameters[i];
            if (v == 0 || v == 1 || v == 4 || v == 5 || v == 7 || v == 8 || v == 21 || v == 24 || v == 25 ||
                v == 27) {
                values[count++] = v;
            } else if (v >= 10 && v <= 12) {
                values[count++] = RenditionNormalFont + (v - 10);
            } else if (v == 2) {
                // 2 f b: foreground and background by console colour number.
                if (i + 2 > lastIndex) {
                    // A "2" without both colours ends the translation; the remaining parameters
                    // are ignored.
                    i = lastIndex;
                    continue;
                }
                const int f = parameters[++i];
                const int b = parameters[++i];
                // Colours above 15 are ignored. "2;12;1" gives 50 + 4 = 54 for the foreground and
                // 41 for the background.
                if (f <= 15)
                    values[count++] = f < 8 ? 30 + f : 50 + (f - 8);
                if (b <= 15)
                    values[count++] = b < 8 ? 40 + b : 60 + (b - 8);
            } else if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47) || (v >= 50 && v <= 57) ||
                       (v >= 60 && v <= 67)) {
                // Keeps the tens digit and reorders the units through kConsoleOrder: 31 becomes
                // 34, 33 becomes 36, and 32 stays 32.
                values[count++] = v - v % 10 + kConsoleOrder[v % 10];
            }
        }
        // Called even when no parameter was recognised; count is then 0.
        SetAttributeMode(data, values, count);
        break;
    }
    default:
        break;
    }
}

void CScoTE::DecodeEqualsOperation(CTeData* data, BYTE final, const int* parameters, int lastIndex) {
    CGenTePage* page = data->GetCurrentPage();
    const int n = parameters[0];
    // Colour operations act only for console colours 0–15; any other n leaves them without effect.
    const bool colour = n >= 0 && n <= 15;
    switch (final) {
    case 'A':
        if (colour) {
            data->m_dwBorderBackground = GetRGBValue(n);
            data->UpdateBorder();
        }
        break;
    case 'C':
        if (colour) {
            // Cursor shape from n and m: a block cursor when n is 0 and m is at least 15, no
            // cursor when m < n. "=0;15C" gives a visible block, while "=5;2C" hides the cursor.
            const int m = lastIndex >= 1 ? parameters[1] : 0;
            data->m_nEmulatorShape[0] = n;
            data->m_nEmulatorShape[1] = m;
            data->SetBlockCursor(n == 0 && m >= 15 ? 1 : 0);
            data->SetNoCursor(m < n ? 1 : 0);
        }
        break;
    case 'F':
        if (colour) {
            // The remembered colours are members, so every session using this object shares them.
            m_dwRememberedForeground = GetRGBValue(n);
            data->SetForegroundColour(m_dwRememberedForeground);
        }
        break;
    case 'G':
        if (colour) {
            m_dwRememberedBackground = GetRGBValue(n);
            data->SetBackgroundColour(m_dwRememberedBackground);
        }
        break;
    case 'H':
        if (colour) {
            data->SetReverseForegroundColour(GetRGBValue(n));
            page->ChangedAttribs(1);
        }
        break;
    case 'I':
        if (colour) {
            data->SetReverseBackgroundColour(GetRGBValue(n));
            page->ChangedAttribs(1);
        }
        break;
    case 'J':
        if (colour) {
            // The graphics colour and its associated colour are set to the same value.
            data->FgrdColor_Graphics_Set(GetRGBValue(n));
            data->Set_FgColAssoc_Graphics(GetRGBValue(n));
            page->ChangedAttribs(1);
        }
        break;
    case 'K':
        if (colour) {
            data->BgrdColor_Graphics_Set(GetRGBValue(n));
            data->Set_BgColAssoc_Graphics(GetRGBValue(n));
            page->ChangedAttribs(1);
        }
        break;
    case 'L':
        // 0 and 1 choose whether erasing uses the current colours. 2 and 3 choose the meaning of
        // 'g', unless that meaning is locked.
        if (n == 0 || n == 1)
            m_bEraseInCurrentColours = n == 0 ? 1 : 0;
        else if ((n == 2 || n == 3) && !m_bGMeaningLocked)
            m_bGClearsTabs = n == 3 ? 1 : 0;
        break;
    case 'M': {
        if (!m_bColourReportEnabled)
            break;
        // Reports the colour pair as "fore back\n": n = 1 reports reverse colours, n = 2 reports
        // graphics colours, and any other n reports the defaults. Two ints with their separators
        // fit easily in 32 bytes.
        DWORD fore = page->m_dwDefaultFore;
        DWORD back = page->m_dwDefaultBack;
        if (n == 1) {
            fore = page->m_dwReverseFore;
            back = page->m_dwReverseBack;
        } else if (n == 2) {
            fore = data->Get_FgColAssoc_Graphics();
            back = data->Get_BgColAssoc_Graphics();
        }
        char reply[32];
        std::snprintf(reply, sizeof reply, "%d %d\n", GetColourIndex(fore), GetColourIndex(back));
        data->WriteConnection(reply);
        break;
    }
    case 'g':
        if (n >= 0 && n <= 0xFF)
            OutputFirstAlternativeFont(data, static_cast<BYTE>(n));
        break;
    default:
        break;
    }
}

// Alternates between printable runs, which are converted here and passed to TextAction, and single
// control bytes or escape sequences. An escape sequence that does not complete within the data is
// kept for the next call. The cursor position from before the block is handed to EndOutput.
void CScoTE::CheckOutput(CTeData* data, BYTE* block, int length) {
    CGenTePage* page = data->GetCurrentPage();
    if (page == nullptr || block == nullptr || length < 0)
        return;
    if (AbsorbIntoKeptSequence(block, length))
        return;
    const int oldRow = page->m_nCursorRow;
    const int oldColumn = page->m_nCursorCol;
    std::vector<WORD> text;
    std::vector<BYTE> raw;
    text.reserve(1000);
    raw.reserve(1000);

    BeginOutput(data, page);
    std::vector<BYTE> joined;
    int total = 0;
    BYTE* buffer = JoinSavedBytes(block, length, joined, total);
    BYTE* const end = buffer + total;

    BYTE* position = buffer;
    while (position < end) {
        // A printable run, converted here: the fonts decide what a byte shows.
        text.clear();
        raw.clear();
        // 0x9B introduces a sequence unless the session ignores 8-bit CSI.
        const bool csi8 = data->m_bIgnore8BitCSI == 0;
        const WORD* codePage = m_pCodePage != nullptr ? m_pCodePage->GetTable() : nullptr;
        const WORD* cp437 = m_pCodePage437->GetTable();
        const WORD* alternative = m_pAlternativeFont->GetTable();
        while (position < end) {
            BYTE b = *position;
            // A run ends at an introducer, or at a control byte unless control-display mode shows
            // those bytes through the alternative font.
            if (b == 0x1B || (b == 0x9B && csi8) || (b < 0x20 && !m_bControlDisplayMode))
                break;
            WORD c = 0;
            if (b < 0x20) {
                c = alternative != nullptr ? alternative[b] : 0;
            } else if (m_bHighBitMode) {
                // In high-bit mode the byte is reduced by 0x80 and written back, so the buffer and
                // raw hold the reduced byte. For example, 0xC4 becomes 0x44 and is looked up in
                // code page 437.
                b = static_cast<BYTE>(b - 0x80);
                *position = b;
                c = cp437 != nullptr ? cp437[b] : 0;
            } else {
                c = codePage != nullptr ? codePage[b] : 0;
            }
            // A byte without a character in the table still takes its cell (a 0 would end the run).
            if (c == 0)
                c = b != 0 ? b : WORD(' ');
            text.push_back(c);
            raw.push_back(b);
            ++position;
        }
        if (!text.empty()) {
            // The terminating 0 ends the run for TextAction, which is why a table entry of 0 was
            // replaced above.
            text.push_back(0);
            raw.push_back(0);
            data->TextAction(text.data(), raw.data());
        }
        if (position >= end)
            break;

        const BYTE b = *position;
        if (b != 0x1B && b != 0x9B) {
            const int remaining = static_cast<int>(end - position);
            // A ZMODEM sender announces itself with ZDLE (CAN), 'B', "00".
            if (b == 0x18 && data->m_bZmodemDetection && !data->m_bZmodemPromptPending && remaining >= 4 &&
                position[2] == '0' && position[3] == '0') {
                // CAN and the next two bytes are skipped before the prompt is raised.
                position += 3;
                data->PromptZmodemSendFile();
                continue;
            }
            // The 1 lets the control byte reach the printer as well.
            HandleControlChar(b, data, data->GetCurrentPage(), 1);
            ++position;
            continue;
        }

        BYTE* const start = position;
        const bool eightBit = b == 0x9B;
        // Rewriting 0x9B to '[' lets ProcessEscape treat it like ESC [. Here the position stays on
        // the rewritten byte, whereas an ESC is stepped over.
        if (eightBit)
            *position = '[';
        else
            ++position;
        int remaining = static_cast<int>(end - position);
        PrepareParse(start, joined);
        m_bEightBitIntroducer = eightBit ? 1 : 0;
        const TEPrintingMode printingBefore = data->m_Printer.GetTEPrintingMode();
        const int result = ProcessEscape(data, &position, &remaining);
        // The introducer flag and resume scan apply only to this one ProcessEscape call.
        m_bEightBitIntroducer = 0;
        m_nResumeScan = 0;
        // While printing, a recognised sequence goes to the printer with its original introducer,
        // and always with at least one byte. In pass-through mode it is not carried out. If
        // nothing was consumed, the introducer is restored and stepped over, so the loop still
        // advances.
        if (printingBefore != TE_PRINTING_OFF && result != TE_ESC_DONE && result != TE_ESC_INCOMPLETE &&
            result != ActionStopPrinting) {
            // The printer takes the sequence as received; in pass-through mode it is not carried out.
            std::vector<BYTE> bytes(start, std::max(position, start + 1));
            if (eightBit)
                bytes[0] = b;
            data->m_Printer.SendDataToPrinter(bytes.data(), static_cast<int>(bytes.size()));
            if (printingBefore == TE_PRINTING_PASSTHROUGH) {
                if (position == start) {
                    *start = b;
                    ++position;
                }
                continue;
            }
        }
        bool keep = false;
        // Action codes go to DecodeAction with all remaining bytes offered. Its count advances the
        // position, clamped to what exists; a 0 return means more bytes are needed, so the
        // sequence is kept.
        if (result == TE_ESC_INCOMPLETE) {
            keep = true;
        } else if (result != TE_ESC_DONE && result != TE_ESC_HANDLED && result != TE_ESC_UNKNOWN) {
            int consumed = remaining;
            if (DecodeAction(data, result, position, &consumed) != 0)
                position += std::clamp(consumed, 0, remaining);
            else
                keep = true;
        }
        if (!keep)
            continue;
        // The kept bytes must begin with the introducer as received.
        if (eightBit)
            *start = b;
        if (KeepSequence(start, end, joined))
            break;
        // Too long to ever complete: the introducer is dropped and the rest shown as output.
        position = DropIntroducer(start);
    }

    // Uses the cursor position saved at entry, from before any text in this block.
    EndOutput(data, oldRow, oldColumn);
}
