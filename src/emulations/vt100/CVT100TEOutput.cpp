// The VT100 emulator's side of the output loop: the loop itself (with ZMODEM detection and the printer
// controller), escape recognition through the table, the control-sequence parser and the actions of
// parameterised control sequences.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "emulations/vt100/CVT100TE.h"
#include "engine/CGenTePage.h"

namespace {

bool IsIntermediate(BYTE b) {
    return b >= 0x20 && b <= 0x2F;
}

bool IsFinal(BYTE b) {
    return b >= 0x30 && b <= 0x7E;
}

int ParameterOrOne(const int* parameters) {
    return std::max(parameters[0], 1);
}

// Where the rows that begin with '[' and one or two given bytes lie in the table. Most of the table and
// most of the host's sequences begin with '['; starting the search in the right block spares the matcher
// its first narrowing steps. Data that begins with such bytes can match, or be the beginning of, only
// rows of that block, unless a row is the shorter beginning itself ("[" or "[1"); the index is used only
// where none is.
struct ControlSequenceBlocks {
    struct Block {
        short first = 0;
        short end = 0;
    };
    // By the byte after '['.
    std::array<Block, 256> second{};
    // By the two bytes after '[', for a parameter digit or '?' first (the common beginnings).
    static constexpr int kThirdFirsts = 11;
    std::array<std::array<Block, 256>, kThirdFirsts> third{};
    std::array<bool, kThirdFirsts> thirdUsable{};

    static int ThirdSlot(BYTE b) { return b >= '0' && b <= '9' ? b - '0' : b == '?' ? 10 : -1; }

    ControlSequenceBlocks() {
        thirdUsable.fill(true);
        for (int i = 0; i < CVT100TE::kEscapeTableRows; ++i) {
            const auto* row = reinterpret_cast<const BYTE*>(CVT100TE::kEscapeTable[i].sequence);
            if (row[0] != '[')
                continue;
            IndexNumbered(row);
            if (row[1] == 0)
                continue;
            Add(second[row[1]], i);
            const int slot = ThirdSlot(row[1]);
            if (slot < 0)
                continue;
            if (row[2] == 0)
                thirdUsable[static_cast<std::size_t>(slot)] = false;
            else
                Add(third[static_cast<std::size_t>(slot)][row[2]], i);
        }
        IndexShortNumbers();
    }
    static void Add(Block& block, int row) {
        if (block.end == 0)
            block.first = static_cast<short>(row);
        block.end = static_cast<short>(row + 1);
    }

    // The beginnings '[', parameter digits and the byte after them that rows start with (a cursor
    // position's "[12;" is none). Data that begins '[' and digits and goes on with a byte that makes no
    // such beginning matches no row, as long as no row is '[' and digits alone, which could end inside
    // the data: the matcher would find that only after narrowing byte by byte.
    static constexpr std::size_t kNumberedSlots = 512; // a power of two, several times the beginnings
    std::array<std::uint64_t, kNumberedSlots> numbered{};
    bool numberedUsable = true;

    // Strings without NUL of at most eight bytes, packed one-to-one.
    static std::uint64_t Pack(const BYTE* bytes, int length) {
        std::uint64_t key = 0;
        for (int i = 0; i < length; ++i)
            key |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        return key;
    }
    static std::size_t Slot(std::uint64_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (kNumberedSlots - 1);
    }
    void AddNumbered(std::uint64_t key) {
        std::size_t slot = Slot(key);
        while (numbered[slot] != 0 && numbered[slot] != key)
            slot = (slot + 1) & (kNumberedSlots - 1);
        numbered[slot] = key;
    }
    bool HasNumbered(std::uint64_t key) const {
        for (std::size_t slot = Slot(key);; slot = (slot + 1) & (kNumberedSlots - 1)) {
            if (numbered[slot] == key)
                return true;
            if (numbered[slot] == 0)
                return false;
        }
    }
    void IndexNumbered(const BYTE* row) {
        int k = 1;
        while (IsDigit(row[k]))
            ++k;
        if (row[k] == 0) {
            numberedUsable = false; // '[' and digits alone
            return;
        }
        if (k > 1 && k + 1 <= 8)
            AddNumbered(Pack(row, k + 1));
    }
    static bool IsDigit(BYTE b) { return static_cast<unsigned>(b - '0') <= 9; }

    // True when data of that many bytes that begins '[' and a digit begins no row by its numbers: the
    // matcher answers that it matches none. Only bytes the matcher reads (kMaxMatch at most) decide.
    bool BeginsNoNumberedRow(const BYTE* bytes, int available) const {
        int end = 2;
        while (end < std::min(available, CVT100TE::kMaxMatch) && IsDigit(bytes[end]))
            ++end;
        return BeginsNoNumberedRow(bytes, available, end);
    }
    // The same for a sequence whose first number, of one or two digits, is followed by ';' or a final
    // byte (a cursor position, a rendition): answered from a table made once.
    static constexpr int kShortNumbers = 110; // one digit d at d, two digits dd at 10 + dd
    static constexpr BYTE kFirstAfter = ';';  // ';' and the final bytes 0x40-0x7E, with "<=>?" between
    static constexpr int kAfters = 0x7E - kFirstAfter + 1;
    bool ShortNumberBeginsNoRow(const BYTE* bytes, int available, int digitsEnd) const {
        const BYTE after = bytes[digitsEnd];
        if (digitsEnd > 3 || !numberedUsable || after < kFirstAfter || after > 0x7E)
            return BeginsNoNumberedRow(bytes, available, digitsEnd);
        const int number = digitsEnd == 2 ? bytes[1] - '0' : 10 + (bytes[1] - '0') * 10 + (bytes[2] - '0');
        return shortNoRow[static_cast<std::size_t>(number * kAfters + (after - kFirstAfter))];
    }
    // The same by the number's place above and the byte after it.
    bool ShortNumberBeginsNoRow(int number, BYTE after) const {
        return shortNoRow[static_cast<std::size_t>(number * kAfters + (after - kFirstAfter))];
    }
    std::array<bool, kShortNumbers * kAfters> shortNoRow{};
    void IndexShortNumbers() {
        for (int number = 0; number < kShortNumbers; ++number) {
            for (int after = kFirstAfter; after <= 0x7E; ++after) {
                BYTE key[8] = {'[', 0, 0, 0, 0, 0, 0, 0};
                int digitsEnd = 1;
                if (number < 10) {
                    key[digitsEnd++] = static_cast<BYTE>('0' + number);
                } else {
                    key[digitsEnd++] = static_cast<BYTE>('0' + (number - 10) / 10);
                    key[digitsEnd++] = static_cast<BYTE>('0' + (number - 10) % 10);
                }
                key[digitsEnd] = static_cast<BYTE>(after);
                shortNoRow[static_cast<std::size_t>(number * kAfters + (after - kFirstAfter))] =
                    BeginsNoNumberedRow(key, static_cast<int>(sizeof key), digitsEnd);
            }
        }
    }
    // The same, knowing where the digits after '[' end.
    bool BeginsNoNumberedRow(const BYTE* bytes, int available, int digitsEnd) const {
        if (!numberedUsable || digitsEnd >= std::min(available, CVT100TE::kMaxMatch))
            return false;
        std::uint64_t key = 0;
        if (available >= 8 && std::endian::native == std::endian::little) {
            // The packed form is the bytes' own order in memory: one load and a mask.
            std::memcpy(&key, bytes, sizeof key);
            key &= ~std::uint64_t{0} >> (8 * (7 - digitsEnd));
        } else {
            key = Pack(bytes, digitsEnd + 1);
        }
        return !HasNumbered(key);
    }
};

const ControlSequenceBlocks& Blocks() {
    static const ControlSequenceBlocks blocks;
    return blocks;
}

// Reads the commonest form of a control sequence, numbers and ';' straight to the final byte, from the
// '[' on as the full parser reads it: the offset of the final byte, or 0 for any other form or a sequence
// that does not end within the bytes.
// *digitsEnd becomes the offset of the first byte after the digits that follow '['.
int ReadNumbered(const BYTE* p, int available, int* parameters, int* index, int* digitsEnd) {
    int value = 0;
    int k = 1;
    *digitsEnd = 0;
    for (; k < available; ++k) {
        const BYTE b = p[k];
        if (static_cast<unsigned>(b - '0') <= 9) {
            value = value <= CVT100TE::kMaxParameterValue / 10 ? value * 10 + (b - '0')
                                                               : CVT100TE::kMaxParameterValue;
        } else if (b == ';') {
            if (*digitsEnd == 0)
                *digitsEnd = k;
            if (*index < CVT100TE::kMaxParameters)
                parameters[*index] = value;
            value = 0;
            *index = std::min(*index + 1, CVT100TE::kMaxParameters);
        } else {
            break;
        }
    }
    if (*digitsEnd == 0)
        *digitsEnd = k;
    if (k >= available || p[k] < 0x40 || p[k] > 0x7E)
        return 0;
    if (*index < CVT100TE::kMaxParameters)
        parameters[*index] = value;
    return k;
}

// The two forms full-screen programs send before nearly every cell they write, with numbers of one or two
// digits: ESC [ row ; column H (or f), and ESC [ number and a final byte (a rendition). Read whole from
// the ESC (p[2] is a digit): the length, or 0 for any other form.
struct ShortSequence {
    int first = 0;
    int second = 0; // the column of a cursor position
    bool position = false;
    // The first number's place in the table of short numbers (one digit d at d, two at 10 + dd) and the
    // byte after it.
    int number = 0;
    BYTE after = 0;
};
int ReadShortSequence(const BYTE* p, const BYTE* end, ShortSequence* s) {
    const BYTE* q = p + 2;
    int first = *q++ - '0';
    int number = first;
    if (q < end && ControlSequenceBlocks::IsDigit(*q)) {
        first = first * 10 + (*q++ - '0');
        number = 10 + first;
    }
    if (q >= end)
        return 0;
    s->first = first;
    s->number = number;
    s->after = *q;
    if (*q != ';') {
        if (*q < 0x40 || *q > 0x7E)
            return 0;
        return static_cast<int>(q - p) + 1;
    }
    if (++q >= end || !ControlSequenceBlocks::IsDigit(*q))
        return 0;
    int second = *q++ - '0';
    if (q < end && ControlSequenceBlocks::IsDigit(*q))
        second = second * 10 + (*q++ - '0');
    if (q >= end || (*q != 'H' && *q != 'f'))
        return 0;
    s->second = second;
    s->position = true;
    return static_cast<int>(q - p) + 1;
}

} // namespace

int CVT100TE::ParseOutputTable(BYTE* bytes, int* length) {
    if (*length >= 2 && bytes[0] == '[') {
        const ControlSequenceBlocks& blocks = Blocks();
        ControlSequenceBlocks::Block block = blocks.second[bytes[1]];
        const int slot = ControlSequenceBlocks::ThirdSlot(bytes[1]);
        if (*length >= 3 && slot >= 0 && blocks.thirdUsable[static_cast<std::size_t>(slot)])
            block = blocks.third[static_cast<std::size_t>(slot)][bytes[2]];
        if (block.end == block.first ||
            (ControlSequenceBlocks::IsDigit(bytes[1]) && blocks.BeginsNoNumberedRow(bytes, *length))) {
            *length = 0; // as the matcher answers for no rows
            return TE_ESC_UNKNOWN;
        }
        return MatchSequence(bytes, kEscapeTable + block.first, block.end - block.first, kMaxMatch, length);
    }
    return MatchSequence(bytes, kEscapeTable, kEscapeTableRows, kMaxMatch, length);
}

int CVT100TE::ProcessEscape(CTeData* data, BYTE** position, int* remaining) {
    if (*remaining <= 0)
        return TE_ESC_INCOMPLETE;
    // Most of what hosts send is a numbered control sequence that begins no table row ("[12;34H",
    // "[31m"). Read once, it skips the table search, whose answer is known, and the full parser, whose
    // reading it is.
    BYTE* const start = *position;
    int parameters[kMaxParameters] = {};
    int index = 0;
    int final = 0;
    if (*remaining >= 2 && start[0] == '[' && ControlSequenceBlocks::IsDigit(start[1])) {
        int digitsEnd = 0;
        final = ReadNumbered(start, *remaining, parameters, &index, &digitsEnd);
        if (final > 0 && !Blocks().BeginsNoNumberedRow(start, *remaining, digitsEnd))
            final = 0;
    }
    if (final == 0) {
        int length = *remaining;
        const int result = ParseOutputTable(*position, &length);
        if (result == TE_ESC_INCOMPLETE)
            return result;
        if (result != TE_ESC_UNKNOWN) {
            *position += length;
            *remaining -= length;
            return result;
        }
    }
    // The engine's own sequences begin "[0~"; no other numbered sequence read whole is one of them.
    if (final == 0 || (start[1] == '0' && start[2] == '~')) {
        const int engine = CGenTerminal::ProcessEscape(data, position, remaining);
        if (engine != TE_ESC_UNKNOWN)
            return engine;
    }
    if (final > 0 && *position == start) {
        *position += final + 1;
        *remaining -= final + 1;
        // In printer-controller mode the sequence goes to the printer unexecuted.
        if (data->m_Printer.GetTEPrintingMode() != TE_PRINTING_PASSTHROUGH)
            DecodeDelimiter(data, start + final, parameters, std::min(index, kMaxParameters - 1), 0);
        return TE_ESC_UNKNOWN;
    }

    BYTE* p = *position;
    const int available = *remaining;
    auto consume = [&](int count, int code) {
        *position += count;
        *remaining -= count;
        return code;
    };
    switch (p[0]) {
    case '(':
        return consume(1, 108);
    case ')':
    case '-':
        return consume(1, 109);
    case '*':
    case '.':
        return consume(1, 110);
    case '+':
    case '/':
        return consume(1, 111);
    case '[':
        return ParseControlSequence(data, position, remaining);
    default:
        break;
    }
    // Any other escape sequence is ignored whole, as the terminal does: intermediates, then a final byte.
    if (IsIntermediate(p[0])) {
        int k = 1;
        while (k < available && IsIntermediate(p[k]))
            ++k;
        if (k >= available) {
            m_Pending.kind = PendingSequence::Intermediates;
            return TE_ESC_INCOMPLETE;
        }
        return consume(IsFinal(p[k]) ? k + 1 : k, TE_ESC_HANDLED);
    }
    if (IsFinal(p[0]))
        return consume(1, TE_ESC_HANDLED);
    return TE_ESC_UNKNOWN;
}

int CVT100TE::ControlSequenceDirectly(CTeData* data, BYTE* escape, int remaining) {
    // Numbers and ';' straight to the final byte, read as the parser's numbered path reads them (a value
    // stops growing at its limit); any other form, a sequence the escape table may claim, the engine's own
    // "[0~" and anything the printer takes go the long way.
    BYTE* const p = escape + 1; // at '['
    const BYTE* const end = escape + remaining;
    const BYTE* q = p + 1;
    auto readNumber = [&q, end] {
        int value = 0;
        while (q < end && ControlSequenceBlocks::IsDigit(*q)) {
            value = value <= kMaxParameterValue / 10 ? value * 10 + (*q - '0') : kMaxParameterValue;
            ++q;
        }
        return value;
    };
    // Nearly every sequence of a full-screen program has one or two numbers: read into two values.
    const int first = readNumber();
    const int digitsEnd = static_cast<int>(q - p);
    int second = 0;
    int index = 0;
    if (q < end && *q == ';') {
        ++q;
        second = readNumber();
        index = 1;
    }
    if (q >= end || data->m_Printer.GetTEPrintingMode() != TE_PRINTING_OFF)
        return 0;
    BYTE last = *q;
    // A cursor position goes to MoveCursorTo without the dispatch: such programs send one for nearly
    // every cell they change. The rest of the block, not only the sequence, is handed to the row tests:
    // they then read its bytes in one load.
    if (last == 'H' || last == 'f') {
        if (!Blocks().ShortNumberBeginsNoRow(p, remaining - 1, digitsEnd))
            return 0;
        m_Pending = PendingSequence(); // as after any sequence the parser reads
        m_nResumeScan = 0;
        MoveCursorTo(data, first - 1, index == 1 ? second - 1 : 0);
        return static_cast<int>(q - escape) + 1;
    }
    int parameters[kMaxParameters] = {first, second};
    if (last == ';') {
        // More numbers: the rest as the parser keeps them, those past the last place dropped.
        int value = 0;
        do {
            ++q;
            index = std::min(index + 1, kMaxParameters);
            value = readNumber();
            if (index < kMaxParameters)
                parameters[index] = value;
        } while (q < end && *q == ';');
        if (q >= end)
            return 0;
        last = *q;
    }
    if (last < 0x40 || last > 0x7E || !Blocks().ShortNumberBeginsNoRow(p, remaining - 1, digitsEnd) ||
        (p[1] == '0' && p[2] == '~'))
        return 0;
    m_Pending = PendingSequence();
    m_nResumeScan = 0;
    DecodeDelimiter(data, p + (q - p), parameters, std::min(index, kMaxParameters - 1), 0);
    return static_cast<int>(q - escape) + 1;
}

int CVT100TE::ParseControlSequence(CTeData* data, BYTE** position, int* remaining) {
    BYTE* p = *position; // at '['
    const int available = *remaining;

    enum { Final, Interrupted, Cancelled } end = Final;
    int parameters[kMaxParameters] = {};
    int index = 0;
    int marker = 0;
    bool valid = true;
    bool intermediates = false;
    BYTE intermediate = 0;
    bool controls = false;
    int value = 0; // of the parameter being read
    auto store = [&] {
        if (index < kMaxParameters)
            parameters[index] = value;
        value = 0;
    };
    // Everything up to the final byte may arrive a little at a time; the output loop then adds bytes
    // that cannot end the sequence without reading it again.
    auto incomplete = [this] {
        m_Pending.kind = PendingSequence::ControlSequence;
        return TE_ESC_INCOMPLETE;
    };
    int k = 1;
    for (;; ++k) {
        if (k >= available)
            return incomplete();
        BYTE b = p[k];
        if (static_cast<unsigned>(b - '0') <= 9) {
            if (intermediates)
                valid = false;
            // A number is read in one go: it is most of what a control sequence holds.
            int v = value;
            do {
                v = v <= kMaxParameterValue / 10 ? v * 10 + (b - '0') : kMaxParameterValue;
                if (++k >= available)
                    return incomplete();
                b = p[k];
            } while (static_cast<unsigned>(b - '0') <= 9);
            value = v;
        }
        if (b == ';') {
            if (intermediates)
                valid = false;
            store();
            index = std::min(index + 1, kMaxParameters);
        } else if (b >= 0x40 && b <= 0x7E) {
            store();
            break;
        } else if (b >= 0x3C && b <= 0x3F) {
            if (k == 1)
                marker = b;
            else
                valid = false;
        } else if (b == ':') {
            valid = false;
        } else if (IsIntermediate(b)) {
            if (intermediates)
                valid = false; // the family's sequences have one intermediate at most
            intermediates = true;
            intermediate = b;
        } else if (b == 0x1B || b >= 0x80) {
            end = Interrupted; // a new sequence begins here and is read next
            break;
        } else if (b == 0x18 || b == 0x1A) {
            end = Cancelled;
            break;
        } else if (b != 0 && b != 0x7F) {
            controls = true; // NUL and DEL are padding
        }
    }

    // In printer-controller mode everything but the mode's end goes to the printer, unexecuted.
    const bool execute = data->m_Printer.GetTEPrintingMode() != TE_PRINTING_PASSTHROUGH;
    // Controls inside act as on the terminal, before the sequence. They run only once the sequence is
    // complete: a sequence cut off by the end of a block is read again with the next block.
    if (controls && execute) {
        for (int i = 1; i < k; ++i) {
            const BYTE b = p[i];
            if (b < 0x20 && b != 0)
                HandleControlChar(b, data, data->GetCurrentPage(), 0);
        }
    }

    const int consumed = end == Interrupted ? k : k + 1;
    *position += consumed;
    *remaining -= consumed;
    if (end != Final)
        return TE_ESC_HANDLED;
    if (valid && execute) {
        if (intermediates)
            DecodeIntermediateSequence(data, intermediate, p + k, parameters,
                                       std::min(index, kMaxParameters - 1), marker);
        else
            DecodeDelimiter(data, p + k, parameters, std::min(index, kMaxParameters - 1), marker);
    }
    return TE_ESC_UNKNOWN;
}

void CVT100TE::DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                               int privateMarker) {
    if (privateMarker != 0 && privateMarker != '?')
        return;
    const bool priv = privateMarker == '?';
    CGenTePage* page = data->GetCurrentPage();
    const int n = parameters[0];
    auto action = [&](int code) {
        int count = 0;
        DecodeAction(data, code, final + 1, &count);
    };
    if (priv && *final != 'h' && *final != 'l')
        return;
    switch (*final) {
    case '@':
        data->InsertChar(ParameterOrOne(parameters), 0, -1);
        break;
    case 'L':
    case 'M':
        // Lines move only inside the scrolling region.
        if (page->m_nCursorRow < page->m_nTopMargin || page->m_nCursorRow > page->m_nBottomMargin)
            break;
        if (*final == 'L')
            data->InsertLine(ParameterOrOne(parameters), 0);
        else
            data->DeleteLine(ParameterOrOne(parameters), 0);
        break;
    case 'P':
        data->DeleteChar(ParameterOrOne(parameters), 0, -1);
        break;
    case 'X':
        data->ClearChar(ParameterOrOne(parameters), ' ', 0, 1, 0, 0);
        break;
    case 'A':
    case 'F':
        MoveCursorRows(data, -ParameterOrOne(parameters));
        break;
    case 'B':
    case 'E':
        MoveCursorRows(data, ParameterOrOne(parameters));
        break;
    case 'C':
        MoveCursorColumns(data, ParameterOrOne(parameters));
        break;
    case 'D':
        MoveCursorColumns(data, -ParameterOrOne(parameters));
        break;
    case 'H':
    case 'f':
        MoveCursorTo(data, parameters[0] - 1, lastIndex >= 1 ? parameters[1] - 1 : 0);
        break;
    case 'J':
        if (n <= 2)
            action(2 + n);
        break;
    case 'K':
        if (n <= 2)
            action(5 + n);
        break;
    case 'c':
        if (n == 0)
            action(8);
        break;
    case 'n':
        if (n == 5 || n == 6)
            action(n == 5 ? 21 : 22);
        break;
    case 'g':
        if (n == 0 || n == 3)
            action(n == 0 ? 90 : 89);
        break;
    case 'h':
    case 'l': {
        int codes[kMaxParameters];
        for (int i = 0; i <= lastIndex; ++i) {
            const int v = parameters[i];
            int code = 0;
            if (!priv)
                code = v == 4 ? ModeInsert : v == 20 ? ModeNewLine : 0;
            else
                code = v == 1    ? ModeCursorKeys
                       : v == 3  ? ModeColumns
                       : v == 5  ? ModeReverseScreen
                       : v == 6  ? ModeOrigin
                       : v == 7  ? ModeAutoWrap
                       : v == 19 ? ModePrintExtent
                       : v == 25 ? ModeShowCursor
                                 : 0;
            codes[i] = code;
        }
        if (*final == 'h')
            SetMode(data, codes, lastIndex + 1);
        else
            ResetMode(data, codes, lastIndex + 1);
        break;
    }
    case 'm': {
        int codes[kMaxParameters];
        int count = 0;
        for (int i = 0; i <= lastIndex; ++i) {
            switch (parameters[i]) {
            case 0:
                codes[count++] = 1;
                break;
            case 1:
                codes[count++] = 6;
                break;
            case 4:
                codes[count++] = 7;
                break;
            case 5:
                codes[count++] = 4;
                break;
            case 7:
                codes[count++] = 2;
                break;
            case 21:
            case 22:
                codes[count++] = 16;
                break;
            case 24:
                codes[count++] = 8;
                break;
            case 25:
                codes[count++] = 5;
                break;
            case 27:
                codes[count++] = 3;
                break;
            default:
                break;
            }
        }
        SetAttributeMode(data, codes, count);
        break;
    }
    case 'x':
        // DECREQTPARM: no parity, 8 bits, 19200 baud both ways, clock multiplier 1, no option flags;
        // unsolicited reports allowed (2) or only on request (3).
        if (n == 0 || n == 1) {
            char reply[32];
            std::snprintf(reply, sizeof reply, "\033[%d;1;1;120;120;1;0x", n + 2);
            data->WriteConnection(reply);
        }
        break;
    case 'r': {
        if (data->GetDocument() != nullptr)
            data->UpdateWindow();
        // An omitted or zero margin is the screen's edge.
        const int top = parameters[0] > 0 ? parameters[0] - 1 : 0;
        const int last = page->m_nRows - page->m_nReservedBottom - 1;
        const int bottom = lastIndex >= 1 && parameters[1] > 0 ? parameters[1] - 1 : last;
        if (bottom > last)
            break; // refused, as a region beyond the screen is
        SetScrollingRegion(data, top, bottom);
        break;
    }
    default:
        break;
    }
}

void CVT100TE::CheckOutput(CTeData* data, BYTE* block, int length) {
    CGenTePage* page = data->GetCurrentPage();
    if (page == nullptr || block == nullptr || length < 0)
        return;
    if (AbsorbIntoKeptSequence(block, length))
        return;
    const int oldRow = page->m_nCursorRow;
    const int oldColumn = page->m_nCursorCol;
    std::vector<WORD> text;
    std::vector<BYTE> raw;
    std::unique_ptr<WORD[]> runText;
    std::unique_ptr<BYTE[]> runRaw;

    BeginOutput(data, page);
    const ControlSequenceBlocks& blocks = Blocks();
    std::vector<BYTE> joined;
    int total = 0;
    BYTE* buffer = JoinSavedBytes(block, length, joined, total);
    BYTE* const end = buffer + total;

    BYTE* position = buffer;
    int remaining = total;
    while (remaining > 0) {
        int count = 0;
        if (m_bRunConversion && m_RunRules != RunRules::Own &&
            (m_pOwnConversionWhile == nullptr || *m_pOwnConversionWhile == 0)) {
            // Runs never outgrow the block: room for it all once, left uninitialised.
            if (!runText) {
                runText = std::make_unique_for_overwrite<WORD[]>(static_cast<std::size_t>(total) + 1);
                runRaw = std::make_unique_for_overwrite<BYTE[]>(static_cast<std::size_t>(total) + 1);
            }
            const BYTE* stop = position;
            count =
                ConvertRun(m_RunRules, position, position + remaining, runText.get(), runRaw.get(), &stop);
            remaining -= static_cast<int>(stop - position);
            position += stop - position;
            if (count > 0)
                OutputText(data, data->GetCurrentPage(), runText.get(), runRaw.get());
        } else {
            if (text.capacity() == 0) {
                text.reserve(1000);
                raw.reserve(1000);
            }
            text.clear();
            raw.clear();
            const int before = remaining;
            count = CodePageConvert(&remaining, position, text, raw);
            position += before - remaining;
            if (count > 0)
                OutputText(data, data->GetCurrentPage(), text.data(), raw.data());
        }
        CGenTePage* current = data->GetCurrentPage();
        if (remaining <= 0)
            break;

        const BYTE b = *position;
        if (b >= 0x20 && b <= 0x7F) {
            ++position;
            --remaining;
            continue;
        }
        if (b != 0x1B && b < 0x80) {
            // A ZMODEM sender announces itself with ZDLE (CAN), 'B', "00". Cut off by the end of the
            // block, the announcement waits for the rest, so that a byte per read still finds it.
            if (b == 0x18 && data->m_bZmodemDetection && !data->m_bZmodemPromptPending) {
                if (remaining >= 4 && position[2] == '0' && position[3] == '0') {
                    position += 3;
                    remaining -= 3;
                    data->PromptZmodemSendFile();
                    continue;
                }
                const bool mayFollow = remaining < 4 && (remaining < 3 || position[2] == '0');
                if (mayFollow && KeepSequence(position, end, joined))
                    break;
            }
            HandleControlChar(b, data, current, 1);
            ++position;
            --remaining;
            continue;
        }

        if (b == 0x1B && m_bDirectCursorPosition && remaining >= 4 && position[1] == '[' &&
            ControlSequenceBlocks::IsDigit(position[2])) {
            ShortSequence sequence;
            int length = ReadShortSequence(position, position + remaining, &sequence);
            // The engine's own sequences begin "[0~".
            if (length > 0 && data->m_Printer.GetTEPrintingMode() == TE_PRINTING_OFF &&
                blocks.ShortNumberBeginsNoRow(sequence.number, sequence.after) &&
                (sequence.number != 0 || sequence.after != '~')) {
                m_Pending = PendingSequence(); // as after any sequence the parser reads
                m_nResumeScan = 0;
                if (sequence.position) {
                    MoveCursorTo(data, sequence.first - 1, sequence.second - 1);
                } else {
                    int parameters[kMaxParameters] = {sequence.first};
                    DecodeDelimiter(data, position + length - 1, parameters, 0, 0);
                }
            } else {
                length = ControlSequenceDirectly(data, position, remaining);
            }
            if (length > 0) {
                position += length;
                remaining -= length;
                continue;
            }
        }
        BYTE* const start = position;
        const bool eightBit = b >= 0x80;
        if (eightBit) {
            *position = static_cast<BYTE>(b - 0x40);
        } else {
            ++position;
            --remaining;
        }
        PrepareParse(start, joined);
        m_bEightBitIntroducer = eightBit ? 1 : 0; // the engine's private sequences look at it
        const int result = ProcessEscape(data, &position, &remaining);
        m_bEightBitIntroducer = 0;
        m_nResumeScan = 0;
        const TEPrintingMode printing = data->m_Printer.GetTEPrintingMode();
        if (printing != TE_PRINTING_OFF && result != TE_ESC_DONE && result != 69 &&
            result != TE_ESC_INCOMPLETE) {
            // The printer takes the sequence as received.
            std::vector<BYTE> bytes(start, std::max(position, start + 1));
            if (eightBit)
                bytes[0] = b;
            data->m_Printer.SendDataToPrinter(bytes.data(), static_cast<int>(bytes.size()));
            if (printing == TE_PRINTING_PASSTHROUGH) {
                // An unrecognised 8-bit control has consumed nothing: it went to the printer with the rest.
                if (position == start) {
                    *start = b;
                    ++position;
                    --remaining;
                }
                continue;
            }
        }
        bool keep = false;
        if (result == TE_ESC_INCOMPLETE) {
            keep = true;
        } else if (result != TE_ESC_DONE && result != TE_ESC_HANDLED && result != TE_ESC_UNKNOWN) {
            int consumed = remaining;
            if (DecodeAction(data, result, position, &consumed) != 0) {
                consumed = std::clamp(consumed, 0, remaining);
                position += consumed;
                remaining -= consumed;
            } else if (consumed != 0) {
                keep = true;
            }
        }
        if (!keep)
            continue;
        if (eightBit)
            *start = b;
        if (KeepSequence(start, end, joined))
            break;
        // Too long to ever complete: the introducer is dropped and the rest shown as output.
        position = DropIntroducer(start);
        remaining = static_cast<int>(end - position);
    }

    EndOutput(data, oldRow, oldColumn);
}
