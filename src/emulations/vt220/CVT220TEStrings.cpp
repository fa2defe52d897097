// The VT220's device control strings: user-defined keys (DECUDK) and the downloadable soft font (DECDLD)
// with its bitmaps and their drawing. A string is carried out only once its terminator has arrived;
// until then the output loop keeps it. Strings the terminal does not know are skipped whole.
#include <algorithm>
#include <cstring>
#include <string>

#include "emulations/vt220/CVT220TE.h"
#include "engine/CGenTePage.h"
#include "platform/WindowingCalls.h"
#include "platform/ui/CDC.h"

IMPLEMENT_DYNCREATE(CSoftFontChar, CObject)

namespace {

bool IsDigit(BYTE b) {
    return b >= '0' && b <= '9';
}

int HexValue(BYTE b) {
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return -1;
}

struct UserKey {
    int number;
    const char* name;
};

// DEC key numbers of the keys a host may define and the key names of the key map.
constexpr UserKey kUserKeys[] = {
    {17, "F6"},  {18, "F7"},   {19, "F8"}, {20, "F9"},  {21, "F10"}, {23, "F11"}, {24, "F12"}, {25, "F13"},
    {26, "F14"}, {28, "HELP"}, {29, "DO"}, {31, "F17"}, {32, "F18"}, {33, "F19"}, {34, "F20"},
};

} // namespace

// ---- CSoftFontChar ----

CSoftFontChar::CSoftFontChar() = default;

CSoftFontChar::CSoftFontChar(unsigned code) : m_nCode(code) {}

CSoftFontChar::~CSoftFontChar() {
    FreeBitmap();
}

void CSoftFontChar::FreeBitmap() {
    // A bitmap was only made by the windowing layer, which stays in the process.
    if (m_hBitmap != nullptr)
        LoadedWindowing()->DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
}

void CSoftFontChar::Clear() {
    FreeBitmap();
    m_bLoaded = 0;
    m_Rows.fill(0);
    m_nWidth = 0;
}

void CSoftFontChar::SetRows(const std::array<WORD, kRows>& rows, int width) {
    FreeBitmap();
    m_Rows = rows;
    m_nWidth = width;
    m_bLoaded = 1;
}

HBITMAP CSoftFontChar::GetBitmap() const {
    if (m_hBitmap != nullptr || !m_bLoaded)
        return m_hBitmap;
    const WindowingCalls* windowing = Windowing();
    if (windowing == nullptr)
        return nullptr;
    // A monochrome bitmap: rows of 16 bits, high byte first; foreground pixels are 0 bits.
    BYTE bits[kRows * 2];
    for (int r = 0; r < kRows; ++r) {
        const WORD inverted = static_cast<WORD>(~m_Rows[static_cast<std::size_t>(r)]);
        bits[r * 2] = static_cast<BYTE>(inverted >> 8);
        bits[r * 2 + 1] = static_cast<BYTE>(inverted & 0xFF);
    }
    m_hBitmap = windowing->CreateBitmap(m_nWidth, kRows, 1, 1, bits);
    return m_hBitmap;
}

// ---- Device control strings ----

int CVT220TE::ProcessEscape(CTeData* data, BYTE** position, int* remaining) {
    if (*remaining <= 0)
        return CVT100TE::ProcessEscape(data, position, remaining);
    const BYTE first = (*position)[0];
    if (first == ']' || first == '^' || first == '_')
        return SkipControlString(position, remaining, first == ']');
    if (first != 'P')
        return CVT100TE::ProcessEscape(data, position, remaining);
    // Whole strings the table knows (requests answered or ignored) keep their rows.
    int length = *remaining;
    const int table = ParseOutputTable(*position, &length);
    if (table != TE_ESC_UNKNOWN && table != TE_ESC_INCOMPLETE && length > 0) {
        const BYTE last = (*position)[length - 1];
        if (last == 0x9C || last == '\\') {
            *position += length;
            *remaining -= length;
            return table;
        }
    }
    return ProcessDeviceControlString(data, position, remaining);
}

// Operating-system commands (window titles and the like), privacy messages and application program
// commands mean nothing to this terminal: nothing of them is drawn. An operating-system command may also
// end with BEL, as hosts that set window titles send it.
int CVT220TE::SkipControlString(BYTE** position, int* remaining, bool bellEnds) {
    int terminator = 0;
    const int end = FindStringEnd(*position + 1, *remaining - 1, &terminator, bellEnds);
    if (end < 0) {
        m_Pending.kind = PendingSequence::HostText;
        m_Pending.terminator = -1;
        m_Pending.sevenBitOnly = false;
        m_Pending.bellEnds = bellEnds;
        m_Pending.scanned = std::max(*remaining - 2, 0);
        return TE_ESC_INCOMPLETE;
    }
    *position += end + 1;
    *remaining -= end + 1;
    return TE_ESC_HANDLED;
}

int CVT220TE::FindStringEnd(const BYTE* bytes, int count, int* terminatorLength, bool bellEnds) {
    for (int i = 0; i < count; ++i) {
        const BYTE b = bytes[i];
        if (b == 0x9C || (b == 0x07 && bellEnds)) {
            *terminatorLength = 1;
            return i + 1;
        }
        if (b == 0x18 || b == 0x1A) {
            *terminatorLength = -1; // cancelled
            return i + 1;
        }
        if (b == 0x1B) {
            if (i + 1 >= count)
                return -1;
            if (bytes[i + 1] == '\\') {
                *terminatorLength = 2;
                return i + 2;
            }
            *terminatorLength = 0; // a new sequence ends the string and is read next
            return i;
        }
    }
    return -1;
}

int CVT220TE::ProcessDeviceControlString(CTeData* data, BYTE** position, int* remaining) {
    BYTE* const p = *position; // at 'P'
    const int available = *remaining;
    int parameters[kMaxParameters];
    std::fill(std::begin(parameters), std::end(parameters), -1);
    int index = 0;
    int k = 1;
    for (; k < available; ++k) {
        const BYTE b = p[k];
        if (IsDigit(b)) {
            int& value = parameters[std::min(index, kMaxParameters - 1)];
            const int v = std::max(value, 0);
            if (index < kMaxParameters)
                value = v <= kMaxParameterValue / 10 ? v * 10 + (b - '0') : kMaxParameterValue;
        } else if (b == ';') {
            ++index;
        } else {
            break;
        }
    }
    // Intermediates, then the final byte.
    while (k < available && p[k] >= 0x20 && p[k] <= 0x2F)
        ++k;
    if (k >= available) {
        m_Pending.kind = PendingSequence::HostText;
        m_Pending.terminator = -1;
        m_Pending.sevenBitOnly = false;
        m_Pending.scanned = 0;
        return TE_ESC_INCOMPLETE;
    }
    const BYTE final = p[k];
    const BYTE intermediate = p[k - 1] >= 0x20 && p[k - 1] <= 0x2F ? p[k - 1] : 0;
    const int dataStart = k + 1;
    int terminator = 0;
    const int end = FindStringEnd(p + dataStart, available - dataStart, &terminator);
    if (end < 0) {
        m_Pending.kind = PendingSequence::HostText;
        m_Pending.terminator = -1;
        m_Pending.sevenBitOnly = false;
        m_Pending.scanned = std::max(available - 1, 0);
        return TE_ESC_INCOMPLETE;
    }
    const int dataLength = end - std::max(terminator, 0);
    if (terminator >= 0 && final >= 0x40 && final <= 0x7E) {
        int count = dataLength;
        HandleDeviceControlString(data, intermediate, final, parameters, p + dataStart, &count);
    }
    *position += dataStart + end;
    *remaining -= dataStart + end;
    return TE_ESC_HANDLED;
}

int CVT220TE::HandleDeviceControlString(CTeData* data, BYTE intermediate, BYTE final, int* parameters,
                                        BYTE* bytes, int* count) {
    if (intermediate != 0)
        return TE_ESC_UNKNOWN;
    if (final == '|')
        return ProcessFunctionKeys(data, bytes, count, parameters[0], parameters[1], 0);
    if (final == '{')
        return DecodeSoftChars(parameters, bytes, count);
    return TE_ESC_UNKNOWN;
}

// DECUDK. Definitions are applied one by one; an error refuses the rest of the string. Only an explicit
// clear parameter of 0 empties the keys, and it lifts the lock too; while the keys are locked the
// definitions are refused. Only an explicit lock parameter of 0 locks them after the string.
int CVT220TE::ProcessFunctionKeys(CTeData* data, BYTE* bytes, int* count, int clear, int lock, int) {
    if (clear == 0) {
        for (const UserKey& key : kUserKeys)
            ProgramKey(data, key.name, "");
        m_bUDKLock = 0;
    }
    if (m_bUDKLock)
        return TE_ESC_UNKNOWN;
    const int length = *count;
    int k = 0;
    int result = 1;
    while (k < length) {
        int number = 0;
        int digits = 0;
        while (k < length && IsDigit(bytes[k]) && digits < 4) {
            number = number * 10 + (bytes[k] - '0');
            ++k;
            ++digits;
        }
        const UserKey* key = nullptr;
        for (const UserKey& candidate : kUserKeys) {
            if (candidate.number == number)
                key = &candidate;
        }
        if (digits == 0 || key == nullptr || k >= length || bytes[k] != '/') {
            result = TE_ESC_UNKNOWN;
            break;
        }
        ++k;
        std::string value;
        bool bad = false;
        while (k < length && bytes[k] != ';') {
            if (bytes[k] == ' ') {
                ++k; // a blank between pairs
                continue;
            }
            const int high = HexValue(bytes[k]);
            const int low = k + 1 < length ? HexValue(bytes[k + 1]) : -1;
            if (high < 0 || low < 0 || static_cast<int>(value.size()) >= kMaxKeyBytes) {
                bad = true;
                break;
            }
            value += static_cast<char>(high * 16 + low);
            k += 2;
        }
        if (bad) {
            result = TE_ESC_UNKNOWN;
            break;
        }
        // The key map's text form ends at a NUL, so a value holding one is cut there.
        ProgramKey(data, key->name, value.c_str());
        if (k < length)
            ++k; // ';'
    }
    if (lock == 0)
        m_bUDKLock = 1;
    *count = length - k;
    return result;
}

int CVT220TE::DecodeSetName(int* count, BYTE* bytes) {
    int k = 0;
    std::string name;
    while (k < *count && bytes[k] >= 0x20 && bytes[k] <= 0x2F) {
        if (name.size() >= 2)
            return TE_ESC_UNKNOWN;
        name += static_cast<char>(bytes[k++]);
    }
    if (k >= *count)
        return TE_ESC_INCOMPLETE;
    if (bytes[k] < 0x30 || bytes[k] > 0x7E)
        return TE_ESC_UNKNOWN;
    name += static_cast<char>(bytes[k++]);
    m_strSoftFontName = name;
    *count -= k;
    return 1;
}

int CVT220TE::BuildFontData(BYTE* bytes, int* count, int width) {
    const int length = *count;
    int k = 0;
    int characters = 0;
    while (k < length && characters < kMaxFontCharacters) {
        FontCharacter& character = m_FontData[static_cast<std::size_t>(characters)];
        character = FontCharacter();
        int column = 0;
        bool lower = false;
        while (k < length && bytes[k] != ';') {
            const BYTE b = bytes[k++];
            if (b == '/') {
                lower = true;
                column = 0;
                continue;
            }
            if (b < 0x3F || b > 0x7E)
                continue; // not sixel data: ignored
            if (column < width)
                (lower ? character.lower : character.upper)[static_cast<std::size_t>(column++)] =
                    static_cast<BYTE>(b - 0x3F);
        }
        ++characters;
        if (k < length)
            ++k; // ';'
    }
    *count = length - k;
    return characters;
}

void CVT220TE::BuildSoftCharBitmaps(int first, int characters, int width, int height) {
    for (int i = 0; i < characters; ++i) {
        const int target = first + i;
        if (target < 0 || target >= kSoftChars)
            break;
        const FontCharacter& character = m_FontData[static_cast<std::size_t>(i)];
        std::array<WORD, CSoftFontChar::kRows> rows{};
        for (int r = 0; r < std::min(height, CSoftFontChar::kRows); ++r) {
            WORD bits = 0;
            for (int c = 0; c < width; ++c) {
                const BYTE sixel = r < 6 ? character.upper[static_cast<std::size_t>(c)]
                                         : character.lower[static_cast<std::size_t>(c)];
                if ((sixel >> (r < 6 ? r : r - 6)) & 1)
                    bits |= static_cast<WORD>(0x8000u >> c);
            }
            rows[static_cast<std::size_t>(r)] = bits;
        }
        m_SoftChars[static_cast<std::size_t>(target)]->SetRows(rows, width);
    }
}

// DECDLD: Pfn; Pcn; Pe; Pcmw ... { Dscs sixels ST.
int CVT220TE::DecodeSoftChars(int* parameters, BYTE* bytes, int* count) {
    const int erase = parameters[2];
    const int matrix = parameters[3];
    if (matrix == 1)
        return TE_ESC_UNKNOWN;
    if (erase == 0 || erase == 2 || erase == -1) {
        for (int k = 0; k < kMaxFontCharacters; ++k)
            m_SoftChars[static_cast<std::size_t>(k)]->Clear();
    }
    const int width = matrix == 2 ? 5 : matrix == 3 ? 6 : 7;
    int left = *count;
    const int named = DecodeSetName(&left, bytes);
    if (named != 1)
        return named;
    BYTE* sixels = bytes + (*count - left);
    // An absent first position is the first one DEC allows (1).
    const int first = parameters[1] < 0 ? 1 : parameters[1];
    const int characters = BuildFontData(sixels, &left, width);
    BuildSoftCharBitmaps(first, characters, width, CSoftFontChar::kRows);
    *count = left;
    return 1;
}

// ---- Drawing ----

int CVT220TE::DrawCustomCharacter(WCHAR character, CDC* dc, HFONT smallFont, int x0, int y, int x,
                                  int xMiddle, int yMiddle, TEXTMETRICA* metrics, int cellWidth,
                                  int cellHeight) {
    if (CVT100TE::DrawCustomCharacter(character, dc, smallFont, x0, y, x, xMiddle, yMiddle, metrics,
                                      cellWidth, cellHeight))
        return 1;
    // Only the painter calls: the windowing layer is in the process.
    const WindowingCalls& gdi = *LoadedWindowing();
    if (character == 0xF00C) {
        const HGDIOBJ oldFont = gdi.SelectObject(dc, smallFont);
        const WCHAR i = 'i';
        const WCHAR j = 'j';
        gdi.TextOutW(dc, x, y + cellHeight / 5, &i, 1);
        gdi.TextOutW(dc, xMiddle, y + cellHeight / 5, &j, 1);
        gdi.SelectObject(dc, oldFont);
        return 1;
    }
    const int index = static_cast<int>(character) - kFirstSoftChar;
    if (index < 0 || index >= kSoftChars)
        return 0;
    CSoftFontChar* soft = m_SoftChars[static_cast<std::size_t>(index)].get();
    const HBITMAP bitmap = soft->GetBitmap();
    if (bitmap == nullptr)
        return 0;
    CDC* memory = gdi.NewDC();
    gdi.CreateCompatibleDC(memory, dc);
    const HGDIOBJ old = gdi.SelectObject(memory, bitmap);
    const int top = y + metrics->tmInternalLeading;
    gdi.StretchBlt(dc, x, top, cellWidth, cellHeight - metrics->tmInternalLeading, memory, 0, 0,
                   soft->GetWidth(), CSoftFontChar::kRows, SRCCOPY);
    gdi.SelectObject(memory, old);
    gdi.FreeDC(memory);
    return 1;
}
