// The output loop, escape-table matching and the default behaviour of the emulator hooks.
#include "engine/CGenTerminal.h"

#include <algorithm>
#include <cstring>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/Beep.h"

namespace {

constexpr BYTE kCAN = 0x18;
constexpr BYTE kSUB = 0x1A;

// The mouse-programming packet keeps this many bytes of its data; the rest is dropped.
constexpr std::size_t kMouseDataBytes = 259;

// Output is handled run by run; the two arrays are reused across runs.
constexpr std::size_t kRunGrowth = 1000;

// The byte at position k of a row's sequence (its NUL at the end), as unsigned.
BYTE ByteAt(const _IOSEQUEUNCE& row, int k) {
    return static_cast<BYTE>(row.sequence[k]);
}

void SoundBell() {
    MessageBeep(0);
}

} // namespace

CGenTerminal::CGenTerminal() = default;

CGenTerminal::~CGenTerminal() = default;

void CGenTerminal::InitialiseTerminal(CTeData*) {
    m_bInitialised = 1;
}

namespace {

// Where the search for the end of a host text may start, and where it stopped when the text is cut off.
struct HostPacketScan {
    int resume = 0;      // bytes from the parser's start already known to hold no end of the text
    int resumeST = 0;    // the same for a text that ends at ST
    int terminator = -1; // out, on 999 after the header: the text's own terminator, -1 for ST
    int scanned = -1;    // out, on 999 after the header: where the search for the end stopped
};

// The private host sequence after its header (p[i] is the byte after CSI 0 ~, or the 'x' of the short
// form CSI x): reads, consumes and carries out the request or packet. Kept out of ProcessEscape, which
// every control sequence passes through, so that the common answer (not a host packet) stays a few
// instructions.
[[gnu::noinline]] int ProcessHostPacket(CTeData* data, BYTE** position, int* remaining, int i, bool shortForm,
                                        bool sevenBitOnly, HostPacketScan& scan) {
    const BYTE* p = *position;
    const int n = *remaining;
    bool openRequest = false;
    BYTE type = 0;
    if (shortForm || p[i] == 'p') {
        ++i;
        openRequest = true;
    } else if (p[i] == 'Z') {
        if (i + 1 >= n)
            return TE_ESC_INCOMPLETE;
        type = p[i + 1];
        i += 2;
        if (std::strchr("=aefilmw", type) == nullptr || type == 0)
            return TE_ESC_UNKNOWN;
    } else {
        return TE_ESC_UNKNOWN;
    }

    // The mouse-programming packet names a mapping and brings its own terminator (0: the data ends at
    // ST).
    char selector[2] = {0, 0};
    std::size_t selectorLength = 0;
    int terminator = -1;
    if (type == 'm') {
        if (i >= n)
            return TE_ESC_INCOMPLETE;
        if (std::strchr("LMR", p[i]) != nullptr && p[i] != 0) {
            if (n - i < 2)
                return TE_ESC_INCOMPLETE;
            selector[0] = static_cast<char>(p[i]);
            selectorLength = 1;
            terminator = p[i + 1];
            i += 2;
        } else if (std::strchr("lmr", p[i]) != nullptr && p[i] != 0) {
            if (n - i < 3)
                return TE_ESC_INCOMPLETE;
            selector[0] = static_cast<char>(p[i]);
            selector[1] = static_cast<char>(p[i + 1]);
            selectorLength = 2;
            terminator = p[i + 2];
            i += 3;
        } else {
            return TE_ESC_UNKNOWN;
        }
        if (terminator == 0)
            terminator = -1;
    }

    // The text up to the terminator; a text cut off by the end of the buffer waits for the next block.
    // CAN and SUB cancel it, unless one of them is the packet's own terminator.
    const int textStart = i;
    int textEnd = -1;
    int end = -1;
    bool cancelled = false;
    for (i = std::max({i, scan.resume, terminator < 0 ? scan.resumeST : 0}); i < n; ++i) {
        const BYTE b = p[i];
        if ((b == kCAN || b == kSUB) && b != terminator) {
            cancelled = true;
            end = i + 1;
            break;
        }
        if (terminator >= 0) {
            if (b == terminator) {
                if (b == 0x1B && i + 1 >= n)
                    break;
                textEnd = i;
                end = b == 0x1B ? i + 2 : i + 1;
                break;
            }
        } else if (b == 0x9C && !sevenBitOnly) {
            textEnd = i;
            end = i + 1;
            break;
        } else if (b == 0x1B) {
            if (i + 1 >= n)
                break;
            if (p[i + 1] == '\\') {
                textEnd = i;
                end = i + 2;
                break;
            }
        }
    }
    if (end < 0) {
        scan.terminator = terminator;
        scan.scanned = i;
        return TE_ESC_INCOMPLETE;
    }
    *position += end;
    *remaining -= end;
    if (cancelled)
        return TE_ESC_HANDLED;
    CString text;
    std::vector<BYTE> mouseData;
    if (type == 'm')
        mouseData.assign(p + textStart, p + std::min(textEnd, textStart + static_cast<int>(kMouseDataBytes)));
    else
        text.assign(reinterpret_cast<const char*>(p + textStart),
                    static_cast<std::size_t>(textEnd - textStart));

    if (openRequest) {
        data->OpenHostRequest(text);
        return TE_ESC_HANDLED;
    }
    switch (type) {
    case '=':
        data->ProcessConfigureSequence(text);
        break;
    case 'a':
        data->ProcessAttributeMappingPacket(text);
        break;
    case 'e':
        return data->ProcessVendrelLP(text);
    case 'f':
        data->ProcessAppearanceFontPacket(text);
        break;
    case 'i':
        data->ProcessIPAddressRequest(data, text);
        break;
    case 'l':
        data->ProcessAppearanceAlternativeLineDrawPacket(text);
        break;
    case 'm':
        data->ProgramMouse(CString(selector, selectorLength), mouseData.data(),
                           static_cast<unsigned>(mouseData.size()));
        break;
    case 'w':
        data->ProcessMouseMessagingPacket(text);
        break;
    default:
        break;
    }
    return TE_ESC_HANDLED;
}

} // namespace

int CGenTerminal::ProcessEscape(CTeData* data, BYTE** position, int* remaining) {
    const BYTE* p = *position;
    const int n = *remaining;
    if (data == nullptr || n <= 0)
        return TE_ESC_UNKNOWN;
    const BYTE introducer = p[0];
    if ((introducer & 0x7F) != 0x5B && introducer != 0x9B)
        return TE_ESC_UNKNOWN;
    // With 8-bit controls off, a C1 byte (a UTF-8 continuation byte, say) starts nothing and ends nothing.
    const bool sevenBitOnly = data->m_bIgnore8BitCSI != 0;
    if (sevenBitOnly && (m_bEightBitIntroducer || introducer != 0x5B))
        return TE_ESC_UNKNOWN;
    // The header CSI 0 ~ cannot be a terminal's control sequence, whose final byte '~' would end it.
    // The short form CSI x opens a file or URL where the terminal's own table has no row for it; the VT
    // family's table answers it first as the request for its parameters.
    if (n < 2)
        return TE_ESC_INCOMPLETE;
    const bool shortForm = p[1] == 'x';
    int i = 1;
    if (!shortForm) {
        static constexpr BYTE kHeader[] = {'0', '~'};
        for (const BYTE expected : kHeader) {
            if (i >= n)
                return TE_ESC_INCOMPLETE;
            if (p[i] != expected)
                return TE_ESC_UNKNOWN;
            ++i;
        }
        if (i >= n)
            return TE_ESC_INCOMPLETE;
    }
    HostPacketScan scan;
    scan.resume = m_nResumeScan;
    if (m_pNoTerminatorBefore > p && (!m_bNoTerminatorSevenBitOnly || sevenBitOnly))
        scan.resumeST = static_cast<int>(std::min(m_pNoTerminatorBefore - p, static_cast<std::ptrdiff_t>(n)));
    const int result = ProcessHostPacket(data, position, remaining, i, shortForm, sevenBitOnly, scan);
    if (result == TE_ESC_INCOMPLETE && scan.scanned >= 0) {
        m_Pending.kind = PendingSequence::HostText;
        m_Pending.terminator = scan.terminator;
        m_Pending.sevenBitOnly = sevenBitOnly;
        m_Pending.scanned = scan.scanned;
    }
    return result;
}

void CGenTerminal::SaveBuffer(const BYTE* bytes, int length) {
    if (length > 0)
        m_Saved.insert(m_Saved.end(), bytes, bytes + length);
}

void CGenTerminal::RemoveSaveBuffer() {
    m_Saved.clear();
    m_Pending = PendingSequence();
}

bool CGenTerminal::KeepSequence(const BYTE* start, const BYTE* end, std::vector<BYTE>& joined) {
    const auto length = end - start;
    if (length > kMaxSavedSequence)
        return false;
    if (!joined.empty() && start == joined.data()) {
        // The kept sequence goes on unfinished: its bytes stay where they are.
        joined.resize(static_cast<std::size_t>(length));
        m_Saved = std::move(joined);
        joined.clear();
    } else {
        m_Saved.assign(start, end);
    }
    return true;
}

BYTE* CGenTerminal::DropIntroducer(BYTE* start) {
    if (m_Pending.kind == PendingSequence::HostText && m_Pending.terminator < 0) {
        // The search for its end stopped at the end of the buffer: no terminator up to there.
        const BYTE* parserStart = *start == 0x1B ? start + 1 : start;
        m_pNoTerminatorBefore = parserStart + m_Pending.scanned;
        m_bNoTerminatorSevenBitOnly = m_Pending.sevenBitOnly;
    }
    m_Pending = PendingSequence();
    return start + 1;
}

bool CGenTerminal::AbsorbIntoKeptSequence(const BYTE* block, int length) {
    if (m_Saved.empty() || m_Pending.kind == PendingSequence::None || length <= 0)
        return false;
    if (static_cast<int>(m_Saved.size()) + length > kMaxSavedSequence)
        return false; // read once more, and given up there
    const PendingSequence& pending = m_Pending;
    auto continues = [&pending](BYTE b) {
        switch (pending.kind) {
        case PendingSequence::ControlSequence:
            // Parameters, intermediates and the controls that act inside; a final byte, ESC, CAN, SUB or
            // a C1 control ends it.
            return (b < 0x40 && b != 0x1B && b != 0x18 && b != 0x1A) || b == 0x7F;
        case PendingSequence::Intermediates:
            return b >= 0x20 && b <= 0x2F;
        case PendingSequence::Listed:
            return pending.listed->continues[b];
        case PendingSequence::HostText:
            if (b == kCAN || b == kSUB)
                return false;
            if (pending.terminator >= 0)
                return b != pending.terminator;
            return b != 0x1B && (b != 0x9C || pending.sevenBitOnly) && (b != 0x07 || !pending.bellEnds);
        default:
            return false;
        }
    };
    // A text that stopped at an ESC waits for the byte after it.
    if (pending.kind == PendingSequence::HostText && m_Saved.back() == 0x1B)
        return false;
    for (int i = 0; i < length; ++i) {
        if (!continues(block[i]))
            return false;
    }
    SaveBuffer(block, length);
    if (m_Pending.kind == PendingSequence::HostText)
        m_Pending.scanned += length;
    return true;
}

void CGenTerminal::PrepareParse(const BYTE* start, const std::vector<BYTE>& joined) {
    const bool kept = !joined.empty() && start == joined.data();
    // The parser's start is the byte after ESC, or the rewritten 8-bit introducer itself.
    m_nResumeScan = kept && m_Pending.kind == PendingSequence::HostText ? m_Pending.scanned : 0;
    m_Pending = PendingSequence();
}

void CGenTerminal::SetStandardDimensions(CTeData* data, int lines, int reservedTop, int reservedBottom) {
    data->m_nColumns = data->m_nNormalColumns = 80;
    data->m_nWideColumns = 132;
    data->m_nLines = lines;
    data->m_bWideAtSave = 0;
    data->m_bWideColumnsInUse = 0;
    data->m_nTopReservedLines = reservedTop;
    data->m_nBottomReservedLines = reservedBottom;
}

bool CGenTerminal::ResetScreenUnlessKept(CTeData* data, int lines, int clearFlag) {
    if (data->m_bKeepSettings) {
        data->m_bKeepSettings = 0;
        return false;
    }
    data->SetLines(lines);
    data->SetColumnMode(TE_COLUMNS_NORMAL);
    CGenTePage* page = data->GetCurrentPage();
    // Only the screen: a line end to the host would run what the user had typed but not sent.
    if (data->GetConnection() != 0)
        data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, clearFlag);
    page->SetScrollingRegion(0, page->m_nRows - 1);
    return true;
}

void CGenTerminal::BeginOutput(CTeData* data, CGenTePage* page) {
    if (data->m_nScrollbackCursorRow >= 0)
        data->DoCursorMotion(page, data->m_nScrollbackCursorRow, page->m_nCursorCol, 0);
    else
        data->HideCaret();
    if (page->m_nViewTop != page->m_nScrollbackLines)
        data->ScrollToBottom();
}

BYTE* CGenTerminal::JoinSavedBytes(BYTE* block, int length, std::vector<BYTE>& joined, int& total) {
    total = length;
    m_pNoTerminatorBefore = nullptr;
    if (m_Saved.empty())
        return block;
    // The kept bytes stay in place and the block is added behind them: a long sequence that arrives a
    // little at a time is not copied again with every block.
    joined = std::move(m_Saved);
    m_Saved.clear();
    if (length > 0)
        joined.insert(joined.end(), block, block + length);
    total = static_cast<int>(joined.size());
    joined.push_back(0);
    return joined.data();
}

void CGenTerminal::CheckOutput(CTeData* data, BYTE* block, int length) {
    CGenTePage* page = data->GetCurrentPage();
    if (page == nullptr || block == nullptr || length < 0)
        return;
    if (AbsorbIntoKeptSequence(block, length))
        return;
    const int oldRow = page->m_nCursorRow;
    const int oldColumn = page->m_nCursorCol;
    std::vector<WORD> text;
    std::vector<BYTE> raw;
    text.reserve(kRunGrowth);
    raw.reserve(kRunGrowth);

    BeginOutput(data, page);
    std::vector<BYTE> joined;
    int total = 0;
    BYTE* buffer = JoinSavedBytes(block, length, joined, total);
    BYTE* const end = buffer + total;

    BYTE* position = buffer;
    int remaining = total;
    while (remaining > 0) {
        text.clear();
        raw.clear();
        const int before = remaining;
        const int count = CodePageConvert(&remaining, position, text, raw);
        position += before - remaining;
        // The page that is current now: an action may have switched (or removed) the one of the start.
        CGenTePage* current = data->GetCurrentPage();
        if (count > 0) {
            if (current->m_bInsertMode)
                data->InsertText(text.data(), raw.data());
            else
                data->TextAction(text.data(), raw.data());
        }
        if (remaining <= 0)
            break;

        const BYTE b = *position;
        if (b >= 0x20 && b <= 0x7F) {
            ++position;
            --remaining;
            continue;
        }
        if (b != 0x1B && b < 0x80) {
            HandleControlChar(b, data, current, 1);
            ++position;
            --remaining;
            continue;
        }

        BYTE* const start = position;
        const bool eightBit = b >= 0x80;
        if (eightBit) {
            *position = static_cast<BYTE>(b - 0x40); // the parser sees the bytes that follow a 7-bit ESC
        } else {
            ++position;
            --remaining;
        }
        PrepareParse(start, joined);
        m_bEightBitIntroducer = eightBit ? 1 : 0;
        const int result = ProcessEscape(data, &position, &remaining);
        m_bEightBitIntroducer = 0;
        m_nResumeScan = 0;
        bool keep = false;
        if (result == TE_ESC_INCOMPLETE) {
            keep = true;
        } else if (result != TE_ESC_DONE && result != TE_ESC_HANDLED && result != TE_ESC_UNKNOWN) {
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
        if (eightBit)
            *start = b;
        if (KeepSequence(start, end, joined))
            break;
        // Too long to ever complete: drop the introducer and show the rest as output.
        position = DropIntroducer(start);
        remaining = static_cast<int>(end - position);
    }

    EndOutput(data, oldRow, oldColumn);
}

void CGenTerminal::EndOutput(CTeData* data, int oldRow, int oldColumn) {
    m_pNoTerminatorBefore = nullptr; // it points into the buffer just parsed
    data->SetCaretRect();
    CGenTePage* current = data->GetCurrentPage();
    if (current->m_nCursorRow != oldRow || current->m_nCursorCol != oldColumn) {
        if (oldRow >= 0 && oldRow < current->m_nRows && oldColumn >= 0 && oldColumn < current->m_nColumns)
            data->InvalidateCharRect(oldRow, oldColumn, current->Is_Dblwidthline(oldRow) ? 2 : 1, 1);
    }
}

int CGenTerminal::CheckInput(CTeData*, const char* typed, int length, BYTE* out) {
    if (length <= 0)
        return 0;
    std::memcpy(out, typed, static_cast<std::size_t>(length));
    return length;
}

BYTE CGenTerminal::TypedCharacterKey(CTeData*, WCHAR) {
    return 0; // the bytes typed go as they are: no table tells the byte of any other character
}

void CGenTerminal::UpdateCharacterSetInfo(CTeData*) {}

int CGenTerminal::CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                                  std::vector<BYTE>& raw) {
    int count = 0;
    while (*remaining > 0) {
        const BYTE b = *position;
        if (b < 0x20 || (b >= 0x80 && b <= 0x9F))
            break;
        ++position;
        --*remaining;
        if (b == 0x7F)
            continue;
        raw.push_back(b);
        text.push_back(b);
        ++count;
    }
    text.push_back(0);
    raw.push_back(0);
    return count;
}

void CGenTerminal::UpdateOnKeyPress(CTeData*, unsigned, unsigned) {}

void CGenTerminal::TimerElapsed(CTeData*) {}

int CGenTerminal::IsKeyLocked(CTeData*, unsigned) {
    return 0;
}

int CGenTerminal::MatchSequence(const BYTE* data, const _IOSEQUEUNCE* table, int rows, int maxLength,
                                int* count) const {
    const int available = std::max(*count, 0);
    const int limit = std::min(maxLength, available);
    *count = 0;
    if (rows <= 0 || table == nullptr)
        return TE_ESC_UNKNOWN;

    // One pass over the data, narrowing the rows to those that begin with the bytes read so far. In the
    // sorted table these rows are consecutive and their next bytes ascend, a row that ends (its NUL)
    // coming first; so each byte costs two binary searches over an ever smaller range.
    const _IOSEQUEUNCE* lo = table;
    const _IOSEQUEUNCE* hi = table + rows;
    int best = TE_ESC_UNKNOWN;
    int bestLength = 0;
    int k = 0;
    for (; k < limit && lo != hi; ++k) {
        if (k > 0 && ByteAt(*lo, k) == 0) {
            best = lo->action;
            bestLength = k;
        }
        const BYTE b = data[k];
        if (b == 0) {
            lo = hi; // no row holds a NUL after its first byte
            break;
        }
        // Rows that share the byte already (a common beginning) keep the range; small ranges are walked.
        if (ByteAt(*lo, k) == b && ByteAt(*(hi - 1), k) == b)
            continue;
        if (hi - lo <= 8) {
            while (lo != hi && ByteAt(*lo, k) < b)
                ++lo;
            const _IOSEQUEUNCE* last = lo;
            while (last != hi && ByteAt(*last, k) == b)
                ++last;
            hi = last;
            continue;
        }
        lo = std::lower_bound(lo, hi, b, [k](const _IOSEQUEUNCE& row, BYTE v) { return ByteAt(row, k) < v; });
        hi = std::upper_bound(lo, hi, b, [k](BYTE v, const _IOSEQUEUNCE& row) { return v < ByteAt(row, k); });
    }
    if (lo != hi && k == limit) {
        const bool exact = k > 0 && ByteAt(*lo, k) == 0;
        // Data cut off by the end of the block that is the beginning of a longer row may still complete it.
        const bool longer = exact ? hi - lo > 1 : true;
        if (available < maxLength && longer)
            return TE_ESC_INCOMPLETE;
        if (exact) {
            *count = k;
            return lo->action;
        }
    }
    if (best != TE_ESC_UNKNOWN) {
        *count = bestLength;
        return best;
    }
    // An empty row stands for a single NUL after ESC.
    if (limit >= 1 && data[0] == 0 && table[0].sequence[0] == 0) {
        *count = 1;
        return table[0].action;
    }
    return TE_ESC_UNKNOWN;
}

int CGenTerminal::DrawCharacters(CDC* dc, int x, int y, int, int, int row, int column, int count,
                                 CGenTePage* page) {
    page->Send_TextOut(dc, x, y, row, column, count);
    return 1;
}

CString CGenTerminal::GetDefaultTermType() {
    return CString();
}

void CGenTerminal::ResetTerminal(CTeData* data, int hard) {
    if (hard)
        ForgetUnfinishedOutput(data);
}

void CGenTerminal::ForgetUnfinishedOutput(CTeData* data) {
    RemoveSaveBuffer();
    m_nResumeScan = 0;
    m_pNoTerminatorBefore = nullptr;
    if (data == nullptr)
        return;
    // The host's printing ends as the host's own end of it would end it; the job closes at once when the
    // host had kept it open.
    if (data->m_Printer.GetTEPrintingMode() != TE_PRINTING_OFF)
        data->m_Printer.StopPrintJob();
    data->m_Printer.OverrideTimeoutDisabled(0);
}

void CGenTerminal::HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) {
    const TEPrintingMode mode = data->m_Printer.GetTEPrintingMode();
    if (mode != TE_PRINTING_PASSTHROUGH) {
        switch (character) {
        case 5: // ENQ
            data->WriteConnection(data->m_strAnswerBack.c_str());
            break;
        case 7: // BEL
            if (data->m_pThinClient != nullptr)
                data->m_pThinClient->ClientAction(CLIENTACTION_BELL);
            else
                SoundBell();
            break;
        case 8: { // BS
            const int leftColumn = std::max(page->m_nLeftMargin - 1, 0);
            if (page->m_bLeftRightMarginMode && page->m_nCursorCol == leftColumn)
                break;
            data->DoCursorMotion(page, page->m_nCursorRow, page->m_nCursorCol - 1, 0);
            break;
        }
        case 9: { // HT
            // Tab stops count character positions; on a double-width row position k is column 2k.
            const bool wide = page->Is_Dblwidthline(page->m_nCursorRow) != 0;
            const int width = wide ? page->m_nColumns / 2 : page->m_nColumns;
            const int position = wide ? page->m_nCursorCol / 2 : page->m_nCursorCol;
            if (position >= width - 1)
                break;
            int target = position + 1;
            while (target < width && page->m_TabStops[static_cast<std::size_t>(target)] != 'T')
                ++target;
            // With left and right margins set, a tab from left of the right margin stops at it.
            if (page->m_bLeftRightMarginMode && !wide) {
                const int right = std::clamp(page->m_nRightMargin, 1, page->m_nColumns) - 1;
                if (position == right)
                    break;
                if (position < right)
                    target = std::min(target, right);
            }
            data->DoCursorMotion(page, page->m_nCursorRow, page->m_nCursorCol + target - position, 0);
            break;
        }
        case 10:
        case 11:
        case 12:
            data->DoLineFeed(page);
            if (data->m_nReceiveNewLineMode == TE_NEWLINE_LF_IS_CRLF)
                data->DoCarriageReturn(page);
            break;
        case 13:
            if (data->m_nReceiveNewLineMode == TE_NEWLINE_CR_IS_CRLF)
                data->DoLineFeed(page);
            data->DoCarriageReturn(page);
            break;
        default:
            break;
        }
    }
    if (mode != TE_PRINTING_OFF && echoToPrinter)
        data->m_Printer.SendCharToPrinter(character);
}

BYTE CGenTerminal::Uni2Key(unsigned short, CGenTePage*) {
    return 0;
}
