// What a page says and how it is coloured: text of rows, rectangles and selections, the colours new
// characters take, the appearance an attribute selects, and the colours the painter derives for a run.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/CException.h"
#include "platform/GlobalMemory.h"
#include "platform/SystemColors.h"
#include "platform/WindowingCalls.h"
#include "rules/CAttributeMap.h"

namespace {

// The system's ANSI text is UTF-8 here; a UTF-16 unit needs at most three bytes of it.
constexpr std::size_t kMaxUtf8PerUnit = 3;

// Encodes UTF-16 units as UTF-8 with no terminator and returns the byte count. A high surrogate
// followed by a low one becomes a single four-byte character, and an unpaired surrogate becomes
// U+FFFD in three bytes, so no input needs more than three bytes per unit. For example, U+00E9
// gives C3 A9.
std::size_t Utf16ToUtf8(const WCHAR* text, std::size_t units, char* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written
            // as four bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80) {
            out[k++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[k++] = static_cast<char>(0xC0 | (c >> 6));
            out[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[k++] = static_cast<char>(0xE0 | (c >> 12));
            out[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[k++] = static_cast<char>(0xF0 | (c >> 18));
            out[k++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[k++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return k;
}

// The system test comes first: such a value takes the system colour whose index is its low byte. A
// palette value takes the run's palette entry at its low byte, or black when there is no palette
// or the index is past paletteSize. Any other value is already RGB.
void ColourBytes(DWORD colour, const CGenTePage::PaintRun& run, BYTE rgb[3]) {
    DWORD value = colour;
    if (colour >= TE_COLOUR_SYSTEM) {
        value = GetSysColor(static_cast<int>(colour & 0xFF));
    } else if (colour >= TE_COLOUR_PALETTE) {
        const int index = static_cast<int>(colour & 0xFF);
        value = (run.palette != nullptr && index < run.paletteSize) ? run.palette[index] : 0;
    }
    rgb[0] = GetRValue(value);
    rgb[1] = GetGValue(value);
    rgb[2] = GetBValue(value);
}

// Works channel by channel: the highlight is v+128 capped at 255, and the shadow is the smaller of
// v-64 and v/2, floored at 0. For example, v=200 gives 255 and 100, while v=40 gives 168 and 0.
void HighlightAndShadow(DWORD colour, const CGenTePage::PaintRun& run, DWORD* highlight, DWORD* shadow) {
    BYTE c[3];
    ColourBytes(colour, run, c);
    BYTE h[3];
    BYTE s[3];
    for (int i = 0; i < 3; ++i) {
        const int v = c[i];
        h[i] = static_cast<BYTE>(std::min(v + 128, 255));
        s[i] = static_cast<BYTE>(std::max(0, std::min(v - 64, v / 2)));
    }
    *highlight = RGB(h[0], h[1], h[2]);
    *shadow = RGB(s[0], s[1], s[2]);
}

} // namespace

// Copies the characters of columns first..last (inclusive) of a stored line, scrollback included,
// and returns how many it wrote, with no terminator. On line types 2, 5 and 6 each even column
// below m_nColumns-1 is stepped over, so first=0 and last=3 read columns 1 and 3 and return 2.
int CGenTePage::GetLineCharsIncScrollback(int storeIndex, int first, int last, WCHAR* out) {
    CLineInfo& line = StoreLine(storeIndex);
    const bool wide = line.m_nLineType == 2 || line.m_nLineType == 5 || line.m_nLineType == 6;
    int k = 0;
    for (int c = first; c <= last; ++c) {
        if (wide && c % 2 == 0 && c < m_nColumns - 1)
            ++c;
        out[k++] = static_cast<WCHAR>(line.GetChar(c));
    }
    return k;
}

// Reads the bytes of a stored line the same way GetLineCharsIncScrollback reads characters,
// including the odd-column reading on line types 2, 5 and 6.
int CGenTePage::GetLineBytesIncScrollback(int storeIndex, int first, int last, BYTE* out) {
    CLineInfo& line = StoreLine(storeIndex);
    const bool wide = line.m_nLineType == 2 || line.m_nLineType == 5 || line.m_nLineType == 6;
    int k = 0;
    for (int c = first; c <= last; ++c) {
        if (wide && c % 2 == 0 && c < m_nColumns - 1)
            ++c;
        out[k++] = line.GetByte(c);
    }
    return k;
}

// A row above m_nReservedTop is read straight from Line(row) when useStatus is set, with no
// double-width stepping. Any other row is taken as relative to the view and shifted by m_nViewTop
// into the store.
int CGenTePage::GetLineChars(int row, int first, int last, WCHAR* out, int useStatus) {
    if (useStatus && row < m_nReservedTop) {
        CLineInfo& line = Line(row);
        int k = 0;
        for (int c = first; c <= last; ++c)
            out[k++] = static_cast<WCHAR>(line.GetChar(c));
        return k;
    }
    return GetLineCharsIncScrollback(row + m_nViewTop, first, last, out);
}

int CGenTePage::GetLineBytes(int row, int first, int last, BYTE* out, int useStatus) {
    if (useStatus && row < m_nReservedTop) {
        CLineInfo& line = Line(row);
        int k = 0;
        for (int c = first; c <= last; ++c)
            out[k++] = line.GetByte(c);
        return k;
    }
    return GetLineBytesIncScrollback(row + m_nViewTop, first, last, out);
}

// Each store index is turned back into a row and read with useStatus 1. Every row is followed by a
// NUL, and out moves one unit past it, so rows "ab" and "cd" without crlf leave "ab\0cd\0" and
// return 4. The buffer needs the returned total plus one unit per row.
int CGenTePage::GetRectCharsIncScrollback(int firstIndex, int endIndex, int first, int last, WCHAR* out,
                                          int crlf) {
    int total = 0;
    for (int index = firstIndex; index < endIndex; ++index) {
        const int n = GetLineChars(index - m_nViewTop, first, last, out + total, 1);
        total += n;
        if (crlf) {
            out[total++] = '\r';
            out[total++] = '\n';
        }
        out[total] = 0;
        ++out;
    }
    return total;
}

// Follows the same layout as GetRectCharsIncScrollback: a NUL after each row that the returned
// total does not count.
int CGenTePage::GetRectBytesIncScrollback(int firstIndex, int endIndex, int first, int last, BYTE* out) {
    int total = 0;
    for (int index = firstIndex; index < endIndex; ++index) {
        total += GetLineBytes(index - m_nViewTop, first, last, out + total, 1);
        out[total] = 0;
        ++out;
    }
    return total;
}

// endRow is exclusive; both bounds move from view rows to store indices by adding m_nViewTop.
int CGenTePage::GetRectChars(int firstRow, int endRow, int first, int last, WCHAR* out, int crlf) {
    return GetRectCharsIncScrollback(firstRow + m_nViewTop, endRow + m_nViewTop, first, last, out, crlf);
}

int CGenTePage::GetRectBytes(int firstRow, int endRow, int first, int last, BYTE* out) {
    return GetRectBytesIncScrollback(firstRow + m_nViewTop, endRow + m_nViewTop, first, last, out);
}

// Returns 1 when a requested handle was produced. It returns 0 for an all-zero rectangle, for two
// null outputs or when allocation fails, and it throws on a range outside the page. Ownership of
// the returned handles passes to the caller.
int CGenTePage::GetText(HGLOBAL* unicodeOut, HGLOBAL* ansiOut, RECT cells, int block, int useStatus,
                        int trim) {
    if (cells.left == 0 && cells.top == 0 && cells.right == 0 && cells.bottom == 0)
        return 0;
    if (unicodeOut == nullptr && ansiOut == nullptr)
        return 0;
    // The block is sized for rows of the page; a range beyond them would overrun it. In line form the
    // range reads on from left to the end of its first row, so its last row may end left of that column
    // (a selection made backwards): only a block needs right at or beyond left.
    if (cells.left < 0 || cells.left > m_nColumns || cells.right < 0 || cells.right > m_nColumns ||
        (block && cells.right < cells.left) || cells.bottom < cells.top)
        AfxThrowInvalidArgException();
    // bottom is exclusive, so top == bottom reads no rows and yields empty text.
    const int lines = cells.bottom - cells.top;
    // Each row needs at most m_nColumns units plus CR, LF and NUL. With 80 columns and 3 rows that
    // is 83*3 = 249 units, and at least one row's worth is always allocated.
    const std::size_t units =
        static_cast<std::size_t>(m_nColumns + 3) * static_cast<std::size_t>(std::max(lines, 1));
    HGLOBAL unicode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(WCHAR));
    if (unicode == nullptr)
        return 0;
    auto* text = static_cast<WCHAR*>(GlobalLock(unicode));
    if (text == nullptr) {
        GlobalFree(unicode);
        return 0;
    }

    std::size_t length = 0;
    for (int i = 0; i < lines; ++i) {
        const int row = cells.top + i;
        // In line form the first row starts at left, the last row stops before right, and middle
        // rows span the whole width. For example, left=10, right=5 over 3 rows reads 10..79, 0..79
        // and 0..4.
        const int start = (block || i == 0) ? cells.left : 0;
        const int end = (block || i == lines - 1) ? cells.right : m_nColumns;
        const std::size_t lineStart = length;
        // A single-row line-form range with right at or before left reads nothing.
        if (end > start)
            length += static_cast<std::size_t>(GetLineChars(row, start, end - 1, text + length, useStatus));
        // Trailing spaces are dropped only when every column from end to the row's end is also
        // blank, so spaces inside the range that lead to text outside it are kept.
        if (trim) {
            CLineInfo& line = LineForStatus(row, useStatus);
            bool blankBeyond = true;
            for (int c = end; c < m_nColumns && blankBeyond; ++c)
                blankBeyond = line.GetChar(c) == ' ';
            if (blankBeyond) {
                while (length > lineStart && text[length - 1] == ' ')
                    --length;
            }
        }
        // CR LF goes between rows but not after the last one. The NUL after each row keeps the
        // text terminated, and the next row overwrites it.
        if (i < lines - 1) {
            text[length++] = '\r';
            text[length++] = '\n';
        }
        text[length] = 0;
    }

    if (ansiOut != nullptr) {
        *ansiOut = nullptr;
        // *ansiOut was cleared first, so any failure here leaves it null while the Unicode result
        // still goes out. The size allows three bytes per unit plus the terminator.
        HGLOBAL ansi = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length * kMaxUtf8PerUnit + 1);
        if (ansi != nullptr) {
            if (auto* bytes = static_cast<char*>(GlobalLock(ansi))) {
                bytes[Utf16ToUtf8(text, length, bytes)] = '\0';
                GlobalUnlock(ansi);
                *ansiOut = ansi;
            } else {
                GlobalFree(ansi);
            }
        }
    }
    // The lock is released before the handle is handed out or freed. With unicodeOut given, the
    // function returns 1 whatever happened to the ANSI copy.
    GlobalUnlock(unicode);
    if (unicodeOut != nullptr) {
        *unicodeOut = unicode;
        return 1;
    }
    GlobalFree(unicode);
    return (ansiOut != nullptr && *ansiOut != nullptr) ? 1 : 0;
}

// The graphics attribute wins over reversal, and reversal swaps the reverse colours. Any colour
// left at TE_COLOUR_NONE falls back to the page default. The appearance changes only when a
// mapping is found, so a URL attribute (which has no mapping) keeps the previous appearance.
void CGenTePage::SetCurColoursAndAttribs() {
    DWORD fore = TE_COLOUR_NONE;
    DWORD back = TE_COLOUR_NONE;
    if (m_dwInUseAttr & TE_ATTR_GRAPHICS) {
        // A graphics association is in force only once the host set its mode.
        const CAttributeMap& graphics = m_pTeData->m_LineGraphicsColours;
        if (graphics.ForegroundStyle == 2)
            fore = graphics.ForegroundColour;
        if (graphics.BackgroundStyle == 2)
            back = graphics.BackgroundColour;
    } else if (m_dwInUseAttr & TE_ATTR_REVERSED) {
        fore = m_dwReverseBack;
        back = m_dwReverseFore;
    }
    m_dwCurrentFore = fore != TE_COLOUR_NONE ? fore : m_dwDefaultFore;
    m_dwCurrentBack = back != TE_COLOUR_NONE ? back : m_dwDefaultBack;
    if (CAttributeMap* map = GetAttributeMapping(m_dwInUseAttr))
        m_pCurrentAppearance = map;
}

// Colours and appearance are recomputed only when changed is nonzero; zero just clears the flag.
void CGenTePage::ChangedAttribs(int changed) {
    m_bAttribsChanged = changed;
    if (changed)
        SetCurColoursAndAttribs();
}

// Compares map with a freshly defaulted map of the same AttributeKey; map must not be null. The
// defaulted maps live in an eight-slot, per-thread ring filled in turn, so a ninth distinct key
// replaces the one in slot 0.
bool CGenTePage::IsOnlyDefault(const CAttributeMap* map) const {
    // Asked at every line that scrolls in; a key's default never changes, so the few keys met lately
    // keep theirs.
    struct Default {
        int key = 0;
        std::unique_ptr<CAttributeMap> map;
    };
    thread_local std::array<Default, 8> defaults;
    thread_local std::size_t next = 0;
    const CAttributeMap* fresh = nullptr;
    for (const Default& d : defaults) {
        if (d.map != nullptr && d.key == map->AttributeKey) {
            fresh = d.map.get();
            break;
        }
    }
    if (fresh == nullptr) {
        Default& d = defaults[next];
        next = (next + 1) % defaults.size();
        d.key = map->AttributeKey;
        d.map = std::make_unique<CAttributeMap>();
        d.map->AttributeKey = map->AttributeKey;
        d.map->SetToDefault();
        fresh = d.map.get();
    }
    return fresh->IsEqualTo(map, 0) != 0;
}

// Finds the first map whose key equals the masked attribute, falling back to map 0. When the
// default foreground is a coded colour above 0xFFFFFF and the found map is unchanged from its
// defaults, a map keyed by that foreground with 0x4000 is tried. Only if that map exists but is
// also unchanged is a map keyed by a coded default background with 0x8000 tried.
CAttributeMap* CGenTePage::GetAttributeMapping(DWORD attr) {
    if (attr & TE_ATTR_URL)
        return nullptr;
    auto find = [this](DWORD key) -> CAttributeMap* {
        for (CAttributeMap& map : m_pTeData->m_AttributeMaps) {
            if (static_cast<DWORD>(map.AttributeKey) == key)
                return &map;
        }
        return nullptr;
    };
    CAttributeMap* entry = find(attr & TE_ATTR_MAPKEY_MASK);
    if (entry == nullptr)
        entry = m_pTeData->GetAttributeMap(0);
    if (m_dwDefaultFore > 0xFFFFFF && IsOnlyDefault(entry)) {
        if (CAttributeMap* byFore = find(m_dwDefaultFore | 0x4000)) {
            if (!IsOnlyDefault(byFore)) {
                entry = byFore;
            } else if (m_dwDefaultBack >= TE_COLOUR_PALETTE) {
                CAttributeMap* byBack = find(m_dwDefaultBack | 0x8000);
                if (byBack != nullptr && !IsOnlyDefault(byBack))
                    entry = byBack;
            }
        }
    }
    return entry;
}

// The chain step: BaseChangesOn 1 leads to the rules appearance, 2 to map 0, and anything else
// ends the chain with null.
CAttributeMap* CGenTePage::GetBasedOnAppear(CAttributeMap* a, CAttributeMap* rules) const {
    if (a->BaseChangesOn == 1)
        return rules;
    if (a->BaseChangesOn == 2)
        return m_pTeData->GetAttributeMap(0);
    return nullptr;
}

// With a thin client the colour stays coded as TE_COLOUR_SYSTEM plus the index, which ColourBytes
// resolves later. Otherwise it is resolved now.
DWORD CGenTePage::GetCodedSysColor(int index) const {
    if (m_pTeData->m_pThinClient != nullptr)
        return TE_COLOUR_SYSTEM | static_cast<DWORD>(index);
    return GetSysColor(index);
}

// Style 0 defers to the based-on map, 1 uses button system colours, 2 uses the map's own colour
// and 3 uses window system colours. The map's colour applies only if it is permanent or the host
// has not changed that colour. A printer run or a run with no appearance keeps its own colours and
// leaves the highlight and shadow entries untouched.
void CGenTePage::UpdateStoredColorsWithAttributeMappingRules(const PaintRun& run) {
    DWORD& storedFore = m_dwAppearanceColours[ColourFore];
    DWORD& storedBack = m_dwAppearanceColours[ColourBack];
    if (run.printer || run.appearance == nullptr) {
        storedFore = run.foreground;
        storedBack = run.background;
        return;
    }
    // Follow the based-on chain while the style says "as the application"; a loop ends at the start.
    auto source = [this, &run](bool foreground) {
        // Each call starts from the run's appearance. A chain that ends or revisits a map (A to B
        // to A, say) falls back to the run's appearance.
        CAttributeMap* a = run.appearance;
        std::vector<CAttributeMap*> seen;
        while (a != nullptr && (foreground ? a->ForegroundStyle : a->BackgroundStyle) == 0) {
            seen.push_back(a);
            CAttributeMap* next = GetBasedOnAppear(a, run.rulesAppearance);
            if (next == nullptr || std::find(seen.begin(), seen.end(), next) != seen.end())
                return run.appearance;
            a = next;
        }
        return a != nullptr ? a : run.appearance;
    };
    CAttributeMap* af = source(true);
    CAttributeMap* ab = source(false);
    const bool foreOwn = af->ForegroundPermanent || !m_pTeData->m_bForegroundChanged;
    const bool backOwn = ab->BackgroundPermanent || !m_pTeData->m_bBackgroundChanged;
    storedFore = (af->ForegroundStyle == 2 && foreOwn) ? af->ForegroundColour : run.foreground;
    storedBack = (ab->BackgroundStyle == 2 && backOwn) ? ab->BackgroundColour : run.background;
    // The swap comes before the system-colour substitutions, which pick highlight colours for a
    // reversed run themselves.
    if (run.reversed)
        std::swap(storedFore, storedBack);
    // The background highlight and shadow come from the background before the system colours
    // apply. Styles 1 and 3 then replace them with the button highlight and shadow.
    HighlightAndShadow(storedBack, run, &m_dwAppearanceColours[ColourBackHighlight],
                       &m_dwAppearanceColours[ColourBackShadow]);
    if ((ab->BackgroundStyle == 1 || ab->BackgroundStyle == 3) && backOwn) {
        storedBack = run.reversed ? GetCodedSysColor(COLOR_HIGHLIGHT)
                                  : GetCodedSysColor(ab->BackgroundStyle == 1 ? COLOR_BTNFACE : COLOR_WINDOW);
        m_dwAppearanceColours[ColourBackHighlight] = GetSysColor(COLOR_BTNHIGHLIGHT);
        m_dwAppearanceColours[ColourBackShadow] = GetSysColor(COLOR_BTNSHADOW);
    }
    if ((af->ForegroundStyle == 1 || af->ForegroundStyle == 3) && foreOwn) {
        storedFore = run.reversed
                         ? GetCodedSysColor(COLOR_HIGHLIGHTTEXT)
                         : GetCodedSysColor(af->ForegroundStyle == 1 ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    }
    if (m_pTeData->GetDisplayCursorMode() == 1)
        std::swap(storedFore, storedBack);
    if (storedFore >= TE_COLOUR_PALETTE && storedFore < TE_COLOUR_SYSTEM) {
        // The palette holds colours in groups of three: dim, normal, bright.
        const DWORD i = storedFore & 0xFF;
        // i/3 == (i+1)/3 holds unless i is the last of its group. For index 4 in group 3..5, bold
        // gives 5 and dim gives 3, while bold leaves 5 and dim leaves 3 unchanged.
        if (run.bold && i / 3 == (i + 1) / 3)
            storedFore = (storedFore & ~0xFFu) | (i + 1);
        else if (run.dim && i > 0 && i / 3 == (i - 1) / 3)
            storedFore = (storedFore & ~0xFFu) | (i - 1);
    }
    // The foreground highlight and shadow come last, from the foreground after cursor swap and
    // bold or dim.
    HighlightAndShadow(storedFore, run, &m_dwAppearanceColours[ColourForeHighlight],
                       &m_dwAppearanceColours[ColourForeShadow]);
}

// Returns 1 when either the foreground or the background differs between the two cells.
int CGenTePage::Is_DiffColour(int row1, int column1, int row2, int column2) {
    return (Get_Char_FColor(row1, column1) != Get_Char_FColor(row2, column2) ||
            Get_Char_BColor(row1, column1) != Get_Char_BColor(row2, column2))
               ? 1
               : 0;
}

CAttributeMap* CGenTePage::Get_Char_Mapping(int row, int column) {
    return Line(row).GetVisualMapping(column);
}

void CGenTePage::Set_Char_Mapping(int row, int column, CAttributeMap* map) {
    Line(row).SetMapping(column, map);
}

// The count argument is unnamed, so each call draws only the one character at column.
void CGenTePage::Send_TextOut(CDC* dc, int x, int y, int row, int column, int) {
    // Only the painter calls: the windowing layer is in the process.
    const WCHAR ch = static_cast<WCHAR>(Line(row).GetChar(column));
    LoadedWindowing()->TextOutW(dc, x, y, &ch, 1);
}

// Turns off the URL marking of every cell on the page, row by row.
void CGenTePage::ClearScreenOfAllRules() {
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nColumns; ++c)
            Set_URL_Off(r, c);
    }
}
