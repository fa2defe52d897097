// Painting of a page: every cell is resolved to its look (colours, screen attributes, the appearance chain
// of the rules and the host, images, blinking, selection, soft characters, line drawing), a row is cut
// into runs of cells that look alike, and each run is drawn with one background fill, one text output
// per text-style drawing and one border. Double-size rows are composed in a memory bitmap of the run's
// size; without a device context the runs go cell by cell to an attached thin client.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CLineDrawingSampleTextArea.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "engine/PageImages.h"
#include "platform/SystemColors.h"
#include "platform/ui/CDC.h"

namespace {

// Creates the line-drawing renderer in the shared data on first request and hands back that same
// object on every later call, so its colour settings carry over between runs.
CLineDrawingSampleTextArea& LineDrawing(CTeData* data) {
    if (data->m_pLineDrawing == nullptr)
        data->m_pLineDrawing = std::make_unique<CLineDrawingSampleTextArea>();
    return static_cast<CLineDrawingSampleTextArea&>(*data->m_pLineDrawing);
}

bool IsDoubleWidthType(int type) {
    return type == TE_LINE_DOUBLE_WIDTH || type == TE_LINE_DOUBLE_BOTH_TOP ||
           type == TE_LINE_DOUBLE_BOTH_BOTTOM;
}

// Relies on the double-size line types being consecutive constants from TE_LINE_DOUBLE_WIDTH to
// TE_LINE_DOUBLE_BOTH_BOTTOM, so any type whose value lies in that range counts, including
// double-height types that IsDoubleWidthType leaves out.
bool IsDoubleSizeType(int type) {
    return type >= TE_LINE_DOUBLE_WIDTH && type <= TE_LINE_DOUBLE_BOTH_BOTTOM;
}

// The look of one cell as the painter resolves it; runs are cells whose looks compare equal.
struct CellLook {
    // The rules agent when the cell has one, otherwise the cell's own mapping; this is where the
    // appearance chain starts.
    CAttributeMap* appearance = nullptr;
    // Set only when a rules agent took the appearance slot: it holds the cell's mapping, which the
    // page uses when it walks the chain and colours the run.
    CAttributeMap* basedOn = nullptr;
    DWORD background = 0;
    DWORD foreground = 0;
    bool marked = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool invisible = false;
    bool bold = false;
    bool dim = false;
    CAttributeMap* imageMap = nullptr;
    bool soft = false;
    bool altLine = false;
    // Starts as the value stored in the cell; the chain walk sets it to TE_ATTR_INVISIBLE when a
    // mapping switches invisibility on, and DrawAdvanced then hides the text by colour.
    DWORD lastInvisibleReverse = 0;
    bool textVisible = true; // follows from blink and the phase; not compared

    // Leaves out textVisible because one paint uses one blink phase, so two cells with equal blink
    // flags always have equal visibility.
    bool SameRun(const CellLook& o) const {
        return appearance == o.appearance && basedOn == o.basedOn && background == o.background &&
               foreground == o.foreground && marked == o.marked && blink == o.blink && reverse == o.reverse &&
               underline == o.underline && invisible == o.invisible && bold == o.bold && dim == o.dim &&
               imageMap == o.imageMap && soft == o.soft && altLine == o.altLine &&
               lastInvisibleReverse == o.lastInvisibleReverse;
    }
};

// A mapping's setting for each screen attribute the chain decides, in the order of kChainBits.
constexpr DWORD kChainBits[] = {TE_ATTR_REVERSED,  TE_ATTR_BLINKING, TE_ATTR_UNDERLINED,
                                TE_ATTR_INVISIBLE, TE_ATTR_BOLD,     TE_ATTR_DIM};
// Index order matches kChainBits, and any index above 4 reads Dimmer; the chain treats 0 and 1 as
// a decision and defers to the next mapping on any other value.
int Setting(const CAttributeMap* map, int which) {
    switch (which) {
    case 0:
        return map->Reverse;
    case 1:
        return map->Blink;
    case 2:
        return map->Underline;
    case 3:
        return map->Invisible;
    case 4:
        return map->Brighter;
    default:
        return map->Dimmer;
    }
}

// Does a neighbour's appearance continue this appearance's border across their common edge?
bool ContinuesBorder(const CAttributeMap* a, const CAttributeMap* neighbour, bool horizontal) {
    // A missing appearance on either side never continues a border, so cells without a mapping
    // always show an edge toward it.
    if (a == nullptr || neighbour == nullptr)
        return false;
    // Two cells with the same mapping need only that mapping's Same flag; different mappings need
    // both Different flags and an equal border style.
    if (a == neighbour)
        return (horizontal ? a->MergeHorizontalSame : a->MergeVerticalSame) != 0;
    const bool both = horizontal ? (a->MergeHorizontalDifferent && neighbour->MergeHorizontalDifferent)
                                 : (a->MergeVerticalDifferent && neighbour->MergeVerticalDifferent);
    return both && a->BorderStyle == neighbour->BorderStyle;
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Takes the place of a white highlight for the inner lines of border styles 3 and 4, whose outer
// lines are already white.
constexpr COLORREF kLightGrey = 0xE4E4E4;

} // namespace

// The painter's working state for one QuickColourPaint.
class CPagePainter {
public:
    CPagePainter(CGenTePage& page, CDC* dc, SIZE cellSize, const RECT& client, int scrollOffset,
                 int blinkPhase, CPalette* palette);
    // cells gives columns in left/right and rows in top/bottom, with right and bottom exclusive;
    // origin is the pixel position of the top-left cell.
    void Paint(const RECT& cells, POINT origin);

private:
    void ResolveCell(int column, CellLook& look);
    void DrawRun();
    void DrawAdvanced();
    void DrawBorder(int style, COLORREF fore, COLORREF highlight, COLORREF shadow);
    void SendRunToThinClient(DWORD fore, DWORD back, bool hiddenByColour, int borderStyle, int borderBehind,
                             int textStyle);
    void DrawText(int x, int y, COLORREF colour);
    bool PaintImage(const CAttributeMap* map);
    CAttributeMap* CellAppearance(int row, int column);
    bool LeftEdge(int row, int column, CAttributeMap* map);
    bool RightEdge(int row, int column, CAttributeMap* map);
    bool TopEdge(int row, int column, CAttributeMap* map);
    bool BottomEdge(int row, int column, CAttributeMap* map);
    COLORREF Resolve(DWORD colour) const;

    CGenTePage& m_page;
    CTeData* m_pData;
    CDC* m_pDC;
    // True only when there is a printing device context; then every run is black on white, with no
    // borders, images, underlines or selection inversion.
    bool m_bPrinter;
    int m_nCellWidth;
    int m_nCellHeight;
    RECT m_rectClient;
    int m_nScrollOffset;
    int m_nBlinkPhase;
    // Copied from the palette once at construction; Resolve looks palette colours up here, and an
    // empty table turns them all black.
    std::vector<DWORD> m_Palette; // RGB by palette entry
    // Every entry is one cell width, passed as per-character advances so each character takes
    // exactly one cell whatever the font's own widths.
    std::array<int, TE_MAX_COLUMNS> m_Advances{};

    // The row being painted.
    int m_nRow = 0;
    CLineInfo* m_pLine = nullptr;
    const WORD* m_pText = nullptr;
    // Filled in by GetTextW; when nonzero, line drawing is decided from the character code instead
    // of the cell's attribute bit.
    int m_bSubstituted = 0;

    // The run: its look, row, first column, cell count, first cell's position and pixel rectangle.
    CellLook m_Run;
    int m_nRunRow = 0;
    int m_nRunFirst = 0;
    // Zero means no run is open; Paint opens a run on the next cell and DrawAdvanced closes it by
    // setting this back to zero.
    int m_nRunCount = 0;
    int m_nRunX = 0;
    int m_nRunY = 0;
    RECT m_rectRun{};
    // The derived colours of the run (resolved to RGB).
    COLORREF m_Fore = 0;
    COLORREF m_Back = 0;
    COLORREF m_ForeHighlight = 0;
    COLORREF m_ForeShadow = 0;
    COLORREF m_BackHighlight = 0;
    COLORREF m_BackShadow = 0;
};

CPagePainter::CPagePainter(CGenTePage& page, CDC* dc, SIZE cellSize, const RECT& client, int scrollOffset,
                           int blinkPhase, CPalette* palette)
    : m_page(page), m_pData(page.GetTeData()), m_pDC(dc), m_bPrinter(dc != nullptr && dc->IsPrinting()),
      m_nCellWidth(cellSize.cx), m_nCellHeight(cellSize.cy), m_rectClient(client),
      m_nScrollOffset(scrollOffset), m_nBlinkPhase(blinkPhase) {
    // Without an explicit palette the device context's current one is used; with neither, palette
    // colours later resolve to black.
    if (palette == nullptr && dc != nullptr)
        palette = dc->GetCurrentPalette();
    if (palette != nullptr) {
        const int count = palette->GetEntryCount();
        // Clamping a negative entry count to zero leaves an empty table instead of a huge
        // allocation from the size_t conversion.
        std::vector<PALETTEENTRY> entries(static_cast<std::size_t>(std::max(count, 0)));
        if (count > 0)
            palette->GetPaletteEntries(0, static_cast<UINT>(count), entries.data());
        for (const PALETTEENTRY& e : entries)
            m_Palette.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
    }
    m_Advances.fill(m_nCellWidth);
}

// Three encodings: at or above TE_COLOUR_SYSTEM a system colour index with the flag cleared, at or
// above TE_COLOUR_PALETTE a palette index in the low 16 bits, otherwise plain RGB. For example,
// palette index 300 with a 256-entry table gives black.
COLORREF CPagePainter::Resolve(DWORD colour) const {
    if (colour >= TE_COLOUR_SYSTEM)
        return GetSysColor(static_cast<int>(colour & ~TE_COLOUR_SYSTEM));
    if (colour >= TE_COLOUR_PALETTE) {
        const std::size_t index = colour & 0xFFFF;
        return index < m_Palette.size() ? m_Palette[index] : kBlack;
    }
    return colour;
}

void CPagePainter::Paint(const RECT& cells, POINT origin) {
    CPen* oldPen = nullptr;
    CBrush* oldBrush = nullptr;
    if (m_pDC != nullptr) {
        oldPen = m_pDC->GetCurrentPen();
        oldBrush = m_pDC->GetCurrentBrush();
        // Printing sets fixed black-on-white colours; with no font the whole client area is filled
        // black and nothing else is drawn, before any pen or brush is changed.
        if (m_bPrinter) {
            m_pDC->SetTextColor(kBlack);
            m_pDC->SetBkColor(kWhite);
        } else if (m_pData->m_bNoFont) {
            m_pDC->FillSolidRect(&m_rectClient, kBlack);
            return;
        } else {
            m_pDC->SetBkMode(OPAQUE);
        }
    }
    // Columns are clamped to TE_MAX_COLUMNS so indexes stay inside the advance table; 214 also
    // clamps to the line's own cell count, so shorter lines leave the rest of the row undrawn.
    const int lastColumn = std::min<int>(cells.right, TE_MAX_COLUMNS);
    m_nRunCount = 0;
    int y = origin.y;
    for (int row = cells.top; row < cells.bottom; ++row, y += m_nCellHeight) {
        m_nRow = row;
        m_pLine = m_page.GetCurrentLineInfo(row);
        m_bSubstituted = 0;
        // The mode argument is 0 when printing and 1 otherwise; the same call reports through
        // m_bSubstituted whether ResolveCell must test character codes for line drawing.
        m_pText = m_pLine->GetTextW(m_bPrinter ? 0 : 1, &m_bSubstituted);
        const int end = std::min(lastColumn, m_pLine->GetCount());
        int x = origin.x;
        CellLook look;
        for (int column = cells.left; column < end; ++column, x += m_nCellWidth) {
            ResolveCell(column, look);
            // A cell that looks different closes the open run before the cell is taken in, so it
            // becomes the first cell of the next run.
            if (m_nRunCount > 0 && !look.SameRun(m_Run))
                DrawRun();
            const RECT cell{x, y, x + m_nCellWidth, y + m_nCellHeight};
            // The first cell of a run records the run's look, row, column and pixel position;
            // later cells only widen the rectangle.
            if (m_nRunCount == 0) {
                m_Run = look;
                m_nRunRow = row;
                m_nRunFirst = column;
                m_nRunX = x;
                m_nRunY = y;
                m_rectRun = cell;
            } else {
                m_rectRun.right = cell.right;
            }
            ++m_nRunCount;
        }
        // Runs never span rows: the open run is drawn at the end of each row. For cells A A B, the
        // two A cells are drawn when B resolves, then B alone here.
        if (m_nRunCount > 0)
            DrawRun();
    }
    if (m_pDC != nullptr) {
        if (oldPen != nullptr)
            m_pDC->SelectObject(oldPen);
        if (oldBrush != nullptr)
            m_pDC->SelectObject(oldBrush);
    }
}

void CPagePainter::ResolveCell(int column, CellLook& look) {
    const DWORD attr = m_pLine->GetAttr(column);
    const CCharInfoEx* info = std::as_const(*m_pLine).GetCharInfoEx(column);
    // Resetting the whole look keeps nothing from the previous cell, since the caller reuses one
    // CellLook across a row.
    look = CellLook{};
    look.soft = (attr & TE_ATTR_DOWNLOAD) != 0;
    look.lastInvisibleReverse = info->GetLastAttrInvisibleReverse();
    if (m_bSubstituted) {
        const WORD ch = m_pText[column];
        // Characters 0x2500 to 0x2570 count as line drawing only while the data enables
        // line-drawing alternatives.
        look.altLine = ch >= 0x2500 && ch <= 0x2570 && m_pData->m_bLineDrawingAlternatives;
    } else {
        look.altLine = (attr & TE_ATTR_ALTLINEDRAW) != 0;
    }
    // A printer cell keeps only its soft, line-drawing and last-invisible flags plus fixed
    // colours; the chain is skipped, so such cells merge into long runs.
    if (m_bPrinter) {
        look.foreground = kBlack;
        look.background = kWhite;
        return;
    }
    if (CAttributeMap* rules = info->GetAppearanceRulesAgent()) {
        look.appearance = rules;
        look.basedOn = m_pLine->GetMapping(column);
    } else {
        look.appearance = m_pLine->GetMapping(column);
    }
    look.foreground = m_pLine->GetForeColour(column);
    look.background = m_pLine->GetBackColour(column);
    look.marked = (attr & TE_ATTR_MARKED) != 0;

    // Walk the appearance chain: each attribute takes the first mapping's setting that is 0 or 1, the
    // screen attribute when the chain ends first. A chain that comes back to a mapping ends there.
    std::array<bool, 6> decided{};
    std::array<bool, 6> value{};
    bool imageDecided = false;
    // Records the mappings already visited, at most eight, so a chain that loops or runs long ends
    // instead of going round forever.
    std::array<CAttributeMap*, 8> seen{};
    std::size_t seenCount = 0;
    CAttributeMap* map = look.appearance;
    for (;;) {
        bool all = true;
        for (int i = 0; i < 6; ++i) {
            if (decided[static_cast<std::size_t>(i)])
                continue;
            if (map == nullptr) {
                value[static_cast<std::size_t>(i)] = (attr & kChainBits[i]) != 0;
                decided[static_cast<std::size_t>(i)] = true;
                continue;
            }
            const int setting = Setting(map, i);
            if (setting == 0 || setting == 1) {
                value[static_cast<std::size_t>(i)] = setting == 1;
                decided[static_cast<std::size_t>(i)] = true;
                const DWORD key = static_cast<DWORD>(map->AttributeKey);
                // A mapping that switches invisibility on marks the cell for hiding by colour when
                // its key is none, a URL, or any key without the invisible bit. For example, a
                // mapping keyed on TE_ATTR_BOLD with Invisible 1 sets TE_ATTR_INVISIBLE.
                if (i == 3 && setting == 1 &&
                    (map->AttributeKey == CAttributeMap::KeyNone || key == TE_ATTR_URL ||
                     !(key & TE_ATTR_INVISIBLE)))
                    look.lastInvisibleReverse = TE_ATTR_INVISIBLE;
            } else {
                all = false;
            }
        }
        // The first mapping whose ImageMode is not 2 supplies the image map; mode 2 passes the
        // question on, and reaching the chain's end leaves no image.
        if (!imageDecided) {
            if (map == nullptr) {
                imageDecided = true;
            } else if (map->ImageMode != 2) {
                look.imageMap = map;
                imageDecided = true;
            } else {
                all = false;
            }
        }
        // When map is null, the pass above has filled every open slot from the screen attributes,
        // so the walk always ends by that point.
        if (all || map == nullptr)
            break;
        if (seenCount < seen.size())
            seen[seenCount++] = map;
        CAttributeMap* next = m_page.GetBasedOnAppear(map, look.basedOn);
        // A next mapping already visited, or a full record, ends the chain, and the remaining
        // slots take the screen bits. For A based on B based on A, the second A is found and the
        // walk stops after B.
        if (std::find(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seenCount), next) !=
                seen.begin() + static_cast<std::ptrdiff_t>(seenCount) ||
            seenCount == seen.size())
            next = nullptr;
        map = next;
    }
    look.reverse = value[0];
    look.blink = value[1];
    look.underline = value[2];
    look.invisible = value[3];
    look.bold = value[4];
    look.dim = value[5];
    // Reports each painted cell's resolved blink state to the page, whether or not it blinks.
    m_page.BlinkModify(m_nRow, column, 1, look.blink ? 1 : 0);
    // Blinking text shows only while the blink phase is nonzero.
    look.textVisible = !look.blink || m_nBlinkPhase != 0;
}

void CPagePainter::DrawRun() {
    const int lineType = m_pLine->m_nLineType;
    // Thin-client output and normal-size rows draw straight onto the target; only double-size rows
    // with a device context go through the bitmap.
    if (m_pDC == nullptr || !IsDoubleSizeType(lineType)) {
        DrawAdvanced();
        return;
    }
    // Compose the run at its normal size in a bitmap of exactly its size, turn it into its double-size
    // form there and copy it into place.
    const int width = m_nRunCount * m_nCellWidth;
    CDC memory;
    CBitmap bitmap;
    // If the bitmap cannot be made, the run is drawn in place instead, and the double-size step in
    // DrawAdvanced then works on the target directly.
    if (!memory.CreateCompatibleDC(m_pDC) || !bitmap.CreateCompatibleBitmap(m_pDC, width, m_nCellHeight)) {
        DrawAdvanced();
        return;
    }
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    CPalette* oldPalette = nullptr;
    // The target's palette and font are put into the bitmap so colours and text there match what
    // would be drawn on the target.
    if (CPalette* palette = m_pDC->GetCurrentPalette()) {
        oldPalette = memory.SelectPalette(palette, FALSE);
        memory.RealizePalette();
    }
    CFont* oldFont = nullptr;
    if (CFont* font = m_pDC->GetCurrentFont())
        oldFont = memory.SelectObject(font);
    CDC* const target = m_pDC;
    const int x = m_nRunX;
    const int y = m_nRunY;
    const RECT rect = m_rectRun;
    // DrawAdvanced and the double-size step it calls draw through m_pDC and the run position, so
    // these point at the bitmap at origin zero; the copy below then places the result at the run's
    // real position.
    m_pDC = &memory;
    m_nRunX = 0;
    m_nRunY = 0;
    m_rectRun = RECT{0, 0, width, m_nCellHeight};
    DrawAdvanced();
    target->BitBlt(x, y, width, m_nCellHeight, &memory, 0, 0, SRCCOPY);
    m_pDC = target;
    // m_nRunX and m_nRunY need no restore, because the next run sets them when it opens.
    m_rectRun = rect;
    if (oldFont != nullptr)
        memory.SelectObject(oldFont);
    if (oldPalette != nullptr)
        memory.SelectPalette(oldPalette, FALSE);
    memory.SelectObject(oldBitmap);
}

void CPagePainter::DrawText(int x, int y, COLORREF colour) {
    m_pDC->SetTextColor(colour);
    // Soft characters of the whole run are drawn by the emulator; without an emulator they fall
    // back to normal text output.
    if (m_Run.soft) {
        if (CGenTerminal* emulator = m_pData->GetEmulator()) {
            emulator->DrawCharacters(m_pDC, x, y, m_nCellWidth, m_nCellHeight, m_nRunRow, m_nRunFirst,
                                     m_nRunCount, &m_page);
            return;
        }
    }
    // Clipping to the run rectangle keeps offset drawings of the text styles inside the run's
    // cells.
    m_page.QRTExtTextOutW(m_pDC->GetSafeHdc(), x, y, ETO_CLIPPED, &m_rectRun,
                          reinterpret_cast<const WCHAR*>(m_pText + m_nRunFirst),
                          static_cast<UINT>(m_nRunCount), m_Advances.data());
}

void CPagePainter::DrawAdvanced() {
    // The run count is held in a local and zeroed while the colours are worked out, then set back
    // at 446 before anything is drawn.
    const int count = m_nRunCount;
    m_nRunCount = 0;
    bool hidden = !m_Run.textVisible;
    bool hiddenByColour = false;
    // Invisible text is hidden outright when there is no initialised emulator; otherwise it is
    // hidden by colour only when the chain marked it, and in any other case invisibility has no
    // effect here.
    if (m_Run.invisible) {
        CGenTerminal* emulator = m_pData->GetEmulator();
        if (emulator == nullptr || !emulator->IsInitialised())
            hidden = true;
        else if (m_Run.lastInvisibleReverse == TE_ATTR_INVISIBLE)
            hiddenByColour = true;
    }

    int textStyle = 0;
    int borderStyle = 0;
    int borderBehind = 0;
    DWORD fore = m_Run.foreground;
    DWORD back = m_Run.background;
    DWORD foreHighlight = 0;
    DWORD foreShadow = 0;
    DWORD backHighlight = 0;
    DWORD backShadow = 0;
    CAttributeMap* appearance = m_Run.appearance;
    if (!m_bPrinter) {
        CGenTePage::PaintRun run;
        run.appearance = appearance;
        run.rulesAppearance = m_Run.basedOn;
        run.foreground = m_Run.foreground;
        run.background = m_Run.background;
        run.reversed = m_Run.reverse;
        run.bold = m_Run.bold;
        run.dim = m_Run.dim;
        run.palette = m_Palette.empty() ? nullptr : m_Palette.data();
        run.paletteSize = static_cast<int>(m_Palette.size());
        // The page works out the run's six colours from the mapping rules and leaves them in
        // m_dwAppearanceColours, so they are read only after this call.
        m_page.UpdateStoredColorsWithAttributeMappingRules(run);
        const auto& colours = m_page.m_dwAppearanceColours;
        fore = colours[CGenTePage::ColourFore];
        back = colours[CGenTePage::ColourBack];
        foreHighlight = colours[CGenTePage::ColourForeHighlight];
        foreShadow = colours[CGenTePage::ColourForeShadow];
        backHighlight = colours[CGenTePage::ColourBackHighlight];
        backShadow = colours[CGenTePage::ColourBackShadow];
        if (appearance != nullptr) {
            textStyle = appearance->TextStyle;
            borderStyle = appearance->BorderStyle;
            borderBehind = appearance->BorderBehindText;
        }
        // Hiding by colour gives text and background one colour: a reversed run takes the
        // foreground for its background, any other run takes the background for its text.
        if (hiddenByColour) {
            if (m_Run.reverse)
                back = fore;
            else
                fore = back;
        }
    }

    m_nRunCount = count;
    // Without a device context the raw colour values go to the thin client cell by cell and
    // nothing is drawn here.
    if (m_pDC == nullptr) {
        if (m_pData->m_pThinClient != nullptr)
            SendRunToThinClient(fore, back, hiddenByColour, borderStyle, borderBehind, textStyle);
        m_nRunCount = 0;
        return;
    }
    m_Fore = Resolve(fore);
    m_Back = Resolve(back);
    m_ForeHighlight = Resolve(foreHighlight);
    m_ForeShadow = Resolve(foreShadow);
    m_BackHighlight = Resolve(backHighlight);
    m_BackShadow = Resolve(backShadow);
    if (m_bPrinter) {
        m_Fore = kBlack;
        m_Back = kWhite;
    }

    m_pDC->SetBkColor(m_Back);
    // Transparent text lets the fill or image show through, and lets the several offset drawings
    // of a text style sit on top of each other.
    m_pDC->SetBkMode(TRANSPARENT);
    // The image map's switches: ImageStyle is the placement, ImagePlacement keeps text off the image.
    const CAttributeMap* imageMap = m_Run.imageMap;
    bool textOffImage = false;
    // An image is drawn only for ImageMode 1 while the cursor display mode is 0; a failed image
    // falls back to the plain fill.
    if (!m_bPrinter && imageMap != nullptr && imageMap->ImageMode == 1 &&
        m_pData->GetDisplayCursorMode() == 0) {
        if (!PaintImage(imageMap))
            m_pDC->FillSolidRect(&m_rectRun, m_Back);
        // With ImagePlacement 1 the run shows only the image: its text, underline and border drawn
        // behind text are skipped, though a border drawn in front still appears.
        textOffImage = appearance != nullptr && appearance->ImagePlacement == 1;
    } else {
        m_pDC->FillSolidRect(&m_rectRun, m_Back);
    }

    if (!textOffImage) {
        if (!m_bPrinter && borderBehind)
            DrawBorder(borderStyle, m_Fore, m_BackHighlight, m_BackShadow);
        // Text hidden by colour is skipped only when the resolved colours really match; if
        // resolving made them differ, it is drawn.
        if (!hidden && !(hiddenByColour && m_Fore == m_Back)) {
            COLORREF underlineColour = m_Fore;
            if (m_Run.altLine) {
                CLineDrawingSampleTextArea& renderer = LineDrawing(m_pData);
                renderer.SetForegroundColours(m_Fore, m_ForeShadow, m_ForeHighlight);
                renderer.SetBackgroundColours(m_BackShadow, m_BackHighlight);
                const WORD* text = m_pText + m_nRunFirst;
                // Repeated 0x2500 or 0x2550 characters merge into one stretch drawn in one call;
                // others take one cell each. For ─ ─ ─ ┼ with 8-pixel cells, one 24-pixel piece is
                // drawn, then one of 8.
                for (int i = 0; i < m_nRunCount;) {
                    int stretch = 1;
                    if (text[i] == 0x2500 || text[i] == 0x2550) {
                        while (i + stretch < m_nRunCount && text[i + stretch] == text[i])
                            ++stretch;
                    }
                    renderer.DrawTEAlternativeLineDrawChar(
                        m_pDC, m_pData->m_nLineDrawingStyle, m_pData->m_nLineDrawingSize,
                        m_nRunX + i * m_nCellWidth, m_nRunY, stretch * m_nCellWidth, m_nCellHeight, text[i]);
                    i += stretch;
                }
            } else {
                const int x = m_nRunX;
                const int y = m_nRunY;
                const int style = m_bPrinter ? 0 : textStyle;
                // Style 1 puts a shadow copy one pixel down-right under the text; 2 and 3 draw
                // only in background shades, offset by +1 or -1, and underline in the shadow
                // colour; 4 and 5 put highlight and shadow copies on opposite sides; 6 draws the
                // text twice, one pixel apart.
                switch (style) {
                case 1:
                    DrawText(x + 1, y + 1, m_BackShadow);
                    DrawText(x, y, m_Fore);
                    break;
                case 2:
                case 3: {
                    const int d = style == 2 ? 1 : -1;
                    DrawText(x + d, y + d, m_BackHighlight);
                    DrawText(x, y + d, m_BackHighlight);
                    DrawText(x, y, m_BackShadow);
                    underlineColour = m_BackShadow;
                    break;
                }
                case 4:
                case 5: {
                    const int d = style == 4 ? 1 : -1;
                    DrawText(x + d, y + d, m_BackHighlight);
                    DrawText(x, y + d, m_BackHighlight);
                    DrawText(x - d, y - d, m_BackShadow);
                    DrawText(x, y - d, m_BackShadow);
                    DrawText(x, y, m_Fore);
                    break;
                }
                case 6:
                    DrawText(x, y, m_Fore);
                    DrawText(x + 1, y, m_Fore);
                    break;
                default:
                    DrawText(x, y, m_Fore);
                    break;
                }
            }
            // The underline is one pixel thick, two pixels above the run's bottom, and spans the
            // whole run.
            if (m_Run.underline && !m_bPrinter) {
                CPen pen(PS_SOLID, 1, underlineColour);
                CPen* old = m_pDC->SelectObject(&pen);
                m_pDC->MoveTo(m_rectRun.left, m_rectRun.bottom - 2);
                m_pDC->LineTo(m_rectRun.right, m_rectRun.bottom - 2);
                m_pDC->SelectObject(old);
            }
            if (m_pData->GetDisplayCursorMode() == 2)
                m_pDC->FillSolidRect(&m_pData->m_rectCursor, m_Fore);
        }
    }
    if (!m_bPrinter && !borderBehind)
        DrawBorder(borderStyle, m_Fore, m_BackHighlight, m_BackShadow);
    // Selection is inverted last, so text, image and border inside the run are all inverted.
    if (m_Run.marked && !m_bPrinter)
        m_pDC->InvertRect(&m_rectRun);
    // Runs the double-size step on whatever m_pDC now is; from DrawRun that is the run-sized
    // bitmap at origin zero.
    if (IsDoubleSizeType(m_pLine->m_nLineType)) {
        m_page.DrawDoubleHeightDoubleWidth(m_pDC, m_nRunX, m_nRunY, m_nRunRow, m_nRunFirst, m_nRunCount,
                                           SIZE{m_nCellWidth, m_nCellHeight});
    }
    m_nRunCount = 0;
}

bool CPagePainter::PaintImage(const CAttributeMap* map) {
    PageImageRequest request;
    // The expanded file name wins when it is not empty.
    request.fileName = map->ImageFilenameExpanded.empty() ? map->ImageFilename : map->ImageFilenameExpanded;
    request.placement = map->ImageStyle;
    request.run = m_rectRun;
    request.client = m_rectClient;
    request.scrollOffset = m_nScrollOffset;
    request.cellSize = SIZE{m_nCellWidth, m_nCellHeight};
    // A stretched image over named cells: columns and rows of the page from its first row number.
    if (map->ImageStyle == 0 && map->Area.left != -1) {
        const int lastColumn = map->Area.right == -1 ? m_page.m_nColumns - 1 : map->Area.right;
        const int lastRow = map->Area.bottom == -1 ? m_page.m_nRows - 1 : map->Area.bottom;
        request.area = RECT{m_rectClient.left + map->Area.left * m_nCellWidth,
                            m_rectClient.top + map->Area.top * m_nCellHeight,
                            m_rectClient.left + (lastColumn + 1) * m_nCellWidth,
                            m_rectClient.top + (lastRow + 1) * m_nCellHeight};
        request.hasArea = true;
    }
    return PaintPageImage(m_pDC, request);
}

// Uses the visual mapping of the neighbour; columns outside the line give null, which
// ContinuesBorder always treats as an edge. Rows are not checked here, so callers test row bounds
// first.
CAttributeMap* CPagePainter::CellAppearance(int row, int column) {
    CLineInfo* line = m_page.GetCurrentLineInfo(row);
    if (column < 0 || column >= line->GetCount())
        return nullptr;
    return line->GetVisualMapping(column);
}

// Each edge test is true at the page's border or where the neighbouring cell does not continue
// this border; the bounds check comes first so no row or column outside the page is read.
bool CPagePainter::LeftEdge(int row, int column, CAttributeMap* map) {
    return column == 0 || !ContinuesBorder(map, CellAppearance(row, column - 1), true);
}

bool CPagePainter::RightEdge(int row, int column, CAttributeMap* map) {
    return column >= m_page.m_nColumns - 1 || !ContinuesBorder(map, CellAppearance(row, column + 1), true);
}

bool CPagePainter::TopEdge(int row, int column, CAttributeMap* map) {
    return row == 0 || !ContinuesBorder(map, CellAppearance(row - 1, column), false);
}

bool CPagePainter::BottomEdge(int row, int column, CAttributeMap* map) {
    return row >= m_page.m_nRows - 1 || !ContinuesBorder(map, CellAppearance(row + 1, column), false);
}

// Sends one update per cell; the four edge flags are worked out only when the run has a border
// style, and the double-height and double-width flags come from the line type.
void CPagePainter::SendRunToThinClient(DWORD fore, DWORD back, bool hiddenByColour, int borderStyle,
                                       int borderBehind, int textStyle) {
    IThinClientSession* client = m_pData->m_pThinClient;
    const int type = m_pLine->m_nLineType;
    for (int i = 0; i < m_nRunCount; ++i) {
        const int column = m_nRunFirst + i;
        CAttributeMap* map = CellAppearance(m_nRunRow, column);
        const bool border = borderStyle != 0;
        client->UpdateCell(
            m_nRunRow, column, static_cast<SHORT>(m_pText[column]), static_cast<LONG>(fore),
            static_cast<LONG>(back), hiddenByColour, m_Run.underline, m_Run.blink,
            m_page.GetURLClickable(m_nRunRow, column),
            type == TE_LINE_DOUBLE_HEIGHT_TOP || type == TE_LINE_DOUBLE_BOTH_TOP,
            type == TE_LINE_DOUBLE_HEIGHT_BOTTOM || type == TE_LINE_DOUBLE_BOTH_BOTTOM,
            IsDoubleWidthType(type), borderStyle, borderBehind, border && TopEdge(m_nRunRow, column, map),
            border && BottomEdge(m_nRunRow, column, map), border && LeftEdge(m_nRunRow, column, map),
            border && RightEdge(m_nRunRow, column, map), textStyle);
    }
}

void CPagePainter::DrawBorder(int style, COLORREF fore, COLORREF highlight, COLORREF shadow) {
    // Only styles 1 to 7 draw anything, so the default case below stands for style 7 alone.
    if (style <= 0 || style > 7 || m_pDC == nullptr)
        return;
    // Outer pens draw the run's outermost pixels and inner pens the pixels just inside; inner is
    // false for single-line styles.
    struct Pens {
        COLORREF outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
        bool inner;
    };
    const COLORREF light = highlight == kWhite ? kLightGrey : highlight;
    Pens pens{};
    switch (style) {
    case 1:
        pens = {highlight, shadow, 0, 0, false};
        break;
    case 2:
        pens = {shadow, highlight, 0, 0, false};
        break;
    case 3:
        pens = {kWhite, kBlack, light, shadow, true};
        break;
    case 4:
        pens = {shadow, kWhite, kBlack, light, true};
        break;
    case 5:
    case 6:
        pens = {fore, fore, 0, 0, false};
        break;
    default:
        pens = {shadow, highlight, highlight, shadow, true};
        break;
    }
    // Only the outer lines of style 6 are dotted; inner pens are always solid.
    const int penStyle = style == 6 ? PS_DOT : PS_SOLID;
    CPen outerTopLeft(penStyle, 1, pens.outerTopLeft);
    CPen outerBottomRight(penStyle, 1, pens.outerBottomRight);
    CPen innerTopLeft(PS_SOLID, 1, pens.innerTopLeft);
    CPen innerBottomRight(PS_SOLID, 1, pens.innerBottomRight);
    CPen* old = m_pDC->GetCurrentPen();
    auto line = [this](CPen& pen, int x1, int y1, int x2, int y2) {
        m_pDC->SelectObject(&pen);
        m_pDC->MoveTo(x1, y1);
        m_pDC->LineTo(x2, y2);
    };

    const RECT r = m_rectRun;
    const int w = m_nCellWidth;
    CAttributeMap* map = m_Run.appearance;
    const int row = m_nRunRow;
    const int first = m_nRunFirst;
    const int last = m_nRunFirst + m_nRunCount - 1;
    // Dividers between the run's cells are drawn unless the mapping merges equal neighbours
    // horizontally. With three 8-pixel cells from x 0, dividers fall at 8 and 16: bottom-right
    // lines at 7 and 15, top-left lines at 8 and 16.
    if (m_nRunCount > 1 && (map == nullptr || !map->MergeHorizontalSame)) {
        for (int k = 1; k < m_nRunCount; ++k) {
            const int x = r.left + k * w;
            if (pens.inner) {
                line(innerBottomRight, x - 2, r.top, x - 2, r.bottom);
                line(innerTopLeft, x + 1, r.top, x + 1, r.bottom);
            }
            line(outerBottomRight, x - 1, r.top, x - 1, r.bottom);
            line(outerTopLeft, x, r.top, x, r.bottom);
        }
    }
    // Side edges test only the run's first and last cells, since cells inside the run share its
    // mapping.
    const bool leftEdge = LeftEdge(row, first, map);
    const bool rightEdge = RightEdge(row, last, map);
    if (leftEdge) {
        if (pens.inner)
            line(innerTopLeft, r.left + 1, r.top, r.left + 1, r.bottom);
        line(outerTopLeft, r.left, r.top, r.left, r.bottom);
    }
    if (rightEdge) {
        if (pens.inner)
            line(innerBottomRight, r.right - 2, r.top, r.right - 2, r.bottom);
        line(outerBottomRight, r.right - 1, r.top, r.right - 1, r.bottom);
    }
    const bool mergesVertically = map != nullptr && (map->MergeVerticalSame || map->MergeVerticalDifferent);
    // Top and bottom edges: cell by cell where a neighbouring row may continue the border.
    auto horizontalEdge = [&](bool top) {
        CPen& outer = top ? outerTopLeft : outerBottomRight;
        CPen& inner = top ? innerTopLeft : innerBottomRight;
        const int outerY = top ? r.top : r.bottom - 1;
        const int innerY = top ? r.top + 1 : r.bottom - 2;
        const bool atEdgeRow = top ? row == 0 : row >= m_page.m_nRows - 1;
        if (!atEdgeRow && mergesVertically) {
            for (int k = 0; k < m_nRunCount; ++k) {
                const int column = first + k;
                if (!(top ? TopEdge(row, column, map) : BottomEdge(row, column, map)))
                    continue;
                const int x = r.left + k * w;
                if (pens.inner) {
                    const int from = x + (k == 0 && leftEdge ? 1 : 0);
                    const int to = x + w - (k == m_nRunCount - 1 && rightEdge ? 1 : 0);
                    line(inner, from, innerY, to, innerY);
                }
                line(outer, x, outerY, x + w, outerY);
            }
            return;
        }
        if (pens.inner)
            line(inner, r.left + (leftEdge ? 1 : 0), innerY, r.right - (rightEdge ? 1 : 0), innerY);
        line(outer, r.left, outerY, r.right, outerY);
    };
    horizontalEdge(true);
    horizontalEdge(false);
    m_pDC->SelectObject(old);
}

// ---- Members of the page ----

void CGenTePage::QuickColourPaint(CDC* dc, const RECT& cells, POINT origin, SIZE cellSize, const RECT& client,
                                  int scrollOffset, int blinkPhase, CPalette* palette) {
    // Painting needs either a device context or an attached thin client; with neither, nothing is
    // done.
    if (dc == nullptr && m_pTeData->m_pThinClient == nullptr)
        return;
    CPagePainter painter(*this, dc, cellSize, client, scrollOffset, blinkPhase, palette);
    painter.Paint(cells, origin);
}

BOOL CGenTePage::QRTExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* clip, const WCHAR* text,
                                UINT count, const int* advances) {
    CDC* context = CDC::FromHandle(dc);
    if (context == nullptr)
        return TRUE;
    CTeData* data = m_pTeData;
    // Plain text output is used unless the bitmap font is in use and initialised and the output is
    // not for a printer.
    if (!data->IsQrtBitmapFont() || !data->IsQRTBitmapFontInitialized() || context->IsPrinting()) {
        ::ExtTextOutW(dc, x, y, options, clip, text, count, advances);
        return TRUE;
    }
    auto& fonts = data->CurrentBitmapFonts();
    CFont* previous = context->GetCurrentFont();
    if (fonts[0] != nullptr)
        context->SelectObject(fonts[0].get());
    // Without a clip rectangle the clip is empty at the start point, so the hollow boxes below get
    // zero height.
    RECT pieceClip = clip != nullptr ? *clip : RECT{x, y, x, y};
    const int height = pieceClip.bottom - pieceClip.top;
    std::vector<WCHAR> glyphs;
    UINT start = 0;
    // Splits the text into pieces whose characters share the same high byte, and each high byte
    // picks its own font. For example, 0x0041 0x0042 0x0141 gives two pieces, drawn with fonts 0
    // and 1.
    while (start < count) {
        const WCHAR high = static_cast<WCHAR>(text[start] >> 8);
        UINT end = start + 1;
        while (end < count && static_cast<WCHAR>(text[end] >> 8) == high)
            ++end;
        const UINT n = end - start;
        int width = 0;
        for (UINT i = start; i < end; ++i)
            width += advances != nullptr ? advances[i] : 0;
        CFont* font = fonts[high].get();
        if (font != nullptr && context->SelectObject(font) != nullptr) {
            LOGFONTA face{};
            font->GetLogFont(&face);
            // When MapFontFace gives back the font's own face name, the low byte of each character
            // is drawn as a glyph index in that font.
            if (MapFontFace(face.lfFaceName, face.lfPitchAndFamily) == face.lfFaceName) {
                glyphs.assign(text + start, text + end);
                for (WCHAR& g : glyphs)
                    g = static_cast<WCHAR>(g & 0xFF);
                ::ExtTextOutW(dc, x, y, options | ETO_GLYPH_INDEX, &pieceClip, glyphs.data(), n,
                              advances != nullptr ? advances + start : nullptr);
            } else {
                // A stand-in face of an installed family draws the characters themselves.
                ::ExtTextOutW(dc, x, y, options, &pieceClip, text + start, n,
                              advances != nullptr ? advances + start : nullptr);
            }
        } else {
            // A piece whose font is missing or cannot be selected is drawn as one hollow box per
            // cell, in the current text and background colours.
            const COLORREF fore = context->GetTextColor();
            const COLORREF back = context->GetBkColor();
            int cellX = x;
            for (UINT i = start; i < end; ++i) {
                const int cellWidth = advances != nullptr ? advances[i] : 0;
                LineDrawing(data).DrawHollowBox(context, cellX, pieceClip.top, cellWidth, height, fore, back);
                cellX += cellWidth;
            }
        }
        x += width;
        pieceClip.left += width;
        start = end;
    }
    if (previous != nullptr)
        context->SelectObject(previous);
    return TRUE;
}

// Copies each already drawn normal-size cell, stretches it by the line's width and height factors
// in a memory bitmap, then writes back the part that belongs to this cell and row half.
void CGenTePage::DrawDoubleHeightDoubleWidth(CDC* dc, int x, int y, int row, int first, int count,
                                             SIZE cellSize) {
    const int type = Line(row).m_nLineType;
    if (dc == nullptr || !IsDoubleSizeType(type))
        return;
    const int cw = cellSize.cx;
    const int ch = cellSize.cy;
    const int wide = IsDoubleWidthType(type) ? 2 : 1;
    const int high = type == TE_LINE_DOUBLE_WIDTH ? 1 : 2;
    const bool lowerHalf = type == TE_LINE_DOUBLE_HEIGHT_BOTTOM || type == TE_LINE_DOUBLE_BOTH_BOTTOM;
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(dc) || !bitmap.CreateCompatibleBitmap(dc, cw * wide, ch * high))
        return;
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.SetStretchBltMode(COLORONCOLOR);
    // Columns past the page's last column are skipped even if count reaches beyond it.
    const int lastColumn = std::min(first + count, m_nColumns);
    for (int column = first; column < lastColumn; ++column) {
        const int cellX = x + (column - first) * cw;
        memory.StretchBlt(0, 0, cw * wide, ch * high, dc, cellX, y, cw, ch, SRCCOPY);
        // With double width, odd columns take the right half of their stretched copy and even
        // columns the left; lower-half rows take the bottom half. With 8x16 cells on a
        // double-both-top line, column 5 is stretched to 16x32 and the part at (8,0) is copied
        // back.
        const int partX = wide == 2 && (column % 2) == 1 ? cw : 0;
        const int partY = lowerHalf ? ch : 0;
        dc->BitBlt(cellX, y, cw, ch, &memory, partX, partY, SRCCOPY);
    }
    memory.SelectObject(old);
}
