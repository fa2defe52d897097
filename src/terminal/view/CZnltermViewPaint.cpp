// The terminal view: the font that makes the page fit, painting the page, the cursor and blinking,
// the border, font steps and the fitting of the main window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/Clock.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemColors.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowDC.h"
#include "rules/CParsedURL.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

namespace {

// The session's two font-fitting options: keep the aspect ratio (fit the height only), and in the
// 132-column mode still fit the width.
bool HeightOnly(const CZnltermDoc* document) {
    // Option 0: keep the aspect ratio, fitting the height only.
    return document && document->m_Session.fontFitting[0] != 0;
}
bool WideFit(const CZnltermDoc* document) {
    // Option 1 only takes effect in FitFont when the terminal has 132 or more columns.
    return document && document->m_Session.fontFitting[1] != 0;
}

// The view's 28 colours in groups of three (dark, normal, light): black, red, brown, green, cyan,
// blue, magenta and grey, then the session's foreground in three shades and its background.
COLORREF Resolve(CPalette& palette, DWORD colour) {
    // A palette-range colour uses its low byte as the palette index, and a colour with the system
    // flag uses its low byte as the system colour index. The palette range is tested first.
    // Anything else is already an RGB value.
    if (colour >= TE_COLOUR_PALETTE && colour < TE_COLOUR_SYSTEM) {
        PALETTEENTRY entry{};
        palette.GetPaletteEntries(colour & 0xFF, 1, &entry);
        return RGB(entry.peRed, entry.peGreen, entry.peBlue);
    }
    if (colour & TE_COLOUR_SYSTEM)
        return GetSysColor(static_cast<int>(colour & 0xFF));
    return colour;
}

} // namespace

// Copies the session's stored font description byte for byte. An empty face name falls back to a
// fixed face so that a font can always be created.
LOGFONTA CZnltermView::SessionFont() const {
    LOGFONTA font{};
    if (CTeData* data = GetTeData())
        std::memcpy(&font, data->m_TerminalFont.bytes.data(), sizeof font);
    if (font.lfFaceName[0] == '\0')
        std::strcpy(font.lfFaceName, "Courier New");
    return font;
}

// Leaves both sizes at 0 when the font cannot be created, which callers treat as a failed
// measurement. The height includes external leading. The width is tmMaxCharWidth when the
// TMPF_FIXED_PITCH bit is set, and tmAveCharWidth otherwise.
void CZnltermView::MeasureFont(CDC* dc, const LOGFONTA& description, int& cellWidth, int& cellHeight) const {
    CFont font;
    cellWidth = cellHeight = 0;
    if (!font.CreateFontIndirect(&description))
        return;
    CFont* old = dc->SelectObject(&font);
    TEXTMETRICA metrics{};
    dc->GetTextMetrics(&metrics);
    dc->SelectObject(old);
    cellWidth =
        (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) ? metrics.tmMaxCharWidth : metrics.tmAveCharWidth;
    cellHeight = metrics.tmHeight + metrics.tmExternalLeading;
}

// ---------------------------------------------------------------- font fit

BOOL CZnltermView::FitFont(CDC* dc, int width, int height, int rows, int columns) {
    // Finds the largest font whose cell fits width/columns by height/rows. It stores the font in
    // m_Font and back into the session, and sets the cell size and the centring origin. It returns
    // FALSE only on bad input or a failed first measurement.
    CTeData* data = GetTeData();
    if (!data || rows <= 0 || columns <= 0)
        return FALSE;
    const BOOL printing = dc->IsPrinting();
    // Integer division: an 805 by 600 area for 24 rows of 80 gives a target of 10 by 25 pixels.
    const int targetWidth = width / columns;
    const int targetHeight = height / rows;
    data->m_bNoFont = 0;
    bool heightOnly = HeightOnly(GetDocument());
    // A bitmap font forces height-only fitting and writes that choice into the session's options.
    if (data->IsQrtBitmapFont() && GetDocument()) {
        GetDocument()->m_Session.fontFitting[0] = 1;
        heightOnly = true;
    }
    const bool wideFit = WideFit(GetDocument()) && data->m_nColumns >= 132;

    LOGFONTA font = SessionFont();
    // A pending height, set by OnEndPrinting to restore the screen font, is used once and then
    // cleared.
    if (m_nPrintFontHeight != 0) {
        font.lfHeight = m_nPrintFontHeight;
        m_nPrintFontHeight = 0;
    } else {
        font.lfHeight = targetHeight;
    }
    // The width is taken from the pending value if there is one, else from the target on screen
    // when not height-only. Otherwise it is 0, which is the font's own width, unless 132-column
    // width fitting asks for the target.
    if (m_nPrintFontWidth != 0 || (!printing && !heightOnly)) {
        font.lfWidth = m_nPrintFontWidth != 0 ? m_nPrintFontWidth : targetWidth;
        m_nPrintFontWidth = 0;
    } else {
        font.lfWidth = wideFit ? targetWidth : 0;
    }
    font.lfCharSet = 0;
    font.lfPitchAndFamily = 0;
    if (data->IsQrtBitmapFont()) {
        if (printing) {
            std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
            std::strncpy(font.lfFaceName, m_strAltPrinterFont.c_str(), LF_FACESIZE - 1);
            font.lfWeight = 400;
        } else {
            // The face names the character set in its last two characters ("... 1F").
            const std::string face = font.lfFaceName;
            // The last two characters of the face name the character set. At 132 or more columns
            // the face becomes kBitmapFace followed by " N " and those two characters. A face
            // shorter than two characters gets "00".
            const std::string set = face.size() >= 2 ? face.substr(face.size() - 2) : std::string("00");
            const std::string family =
                std::string(CTeData::kBitmapFace) + (data->m_nColumns >= 132 ? " N" : "");
            std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s %s", family.c_str(), set.c_str());
            font.lfQuality = 2;
            font.lfCharSet = 255;
        }
    }

    int cellWidth = 0;
    int cellHeight = 0;
    MeasureFont(dc, font, cellWidth, cellHeight);
    if (cellWidth <= 0 || cellHeight <= 0)
        return FALSE;
    // Shrinks one step at a time until the cell fits both ways. When printing with a difference
    // over 20, the step is a third of it: a target of 40 against a cell of 100 shrinks by 20.
    while (cellWidth > targetWidth || cellHeight > targetHeight) {
        const int difference =
            std::max(std::abs(targetHeight - cellHeight), std::abs(targetWidth - cellWidth));
        const int shrink = printing && difference > 20 ? difference / 3 : 1;
        // The height is reduced while it is too tall, or always in height-only mode. Otherwise the
        // width is reduced.
        if (cellHeight > targetHeight || heightOnly) {
            font.lfHeight -= shrink;
        } else if (font.lfWidth > 0) {
            font.lfWidth -= printing ? shrink : 1;
        } else {
            // A font of its own width that is too wide gets a width to shrink.
            font.lfWidth = std::max(cellWidth - 1, 0);
        }
        // When no size fits, m_bNoFont is set and TRUE is returned without storing the font or the
        // cell size.
        if (font.lfHeight < 1 || (font.lfWidth < 1 && !(heightOnly || printing) && cellWidth > targetWidth)) {
            data->m_bNoFont = 1;
            return TRUE;
        }
        // Once the width fits in printing or height-only mode, the width goes back to 0, so the
        // font keeps its own proportions.
        if ((printing || heightOnly) && !wideFit && cellWidth <= targetWidth)
            font.lfWidth = 0;
        int w = 0;
        int h = 0;
        MeasureFont(dc, font, w, h);
        // A failed measurement keeps the previous sizes, so the loop steps the font further and
        // tries again.
        if (w > 0 && h > 0) {
            cellWidth = w;
            cellHeight = h;
        }
    }
    // The fitted font is also written back into the session, so SessionFont starts from it on the
    // next fit.
    m_ScreenFont = font;
    m_Font.DeleteObject();
    m_Font.CreateFontIndirect(&m_ScreenFont);
    std::memcpy(data->m_TerminalFont.bytes.data(), &m_ScreenFont, sizeof m_ScreenFont);
    m_nCellWidth = cellWidth;
    m_nCellHeight = cellHeight;
    // The text area is centred: an 805-pixel width with 80 cells of 10 gives an origin of 2. On
    // paper the margin is capped at 50.
    m_nOriginX = (width - columns * cellWidth) / 2;
    m_nOriginY = (height - rows * cellHeight) / 2;
    if (printing) {
        m_nOriginX = std::min(m_nOriginX, 50);
        m_nOriginY = std::min(m_nOriginY, 50);
    }
    if (data->IsQrtBitmapFont() && !printing)
        RebuildBitmapFonts(data, font);
    return TRUE;
}

// For each of the two families and all 256 character sets, the table entry is cleared first. A
// font is created only when its file exists in the fonts folder, so a missing set stays null. The
// face is kBitmapFace plus the set in two hex digits.
void CZnltermView::RebuildBitmapFonts(CTeData* data, const LOGFONTA& fitted) {
    // One font per character set whose font file is installed; the painter draws each high byte in its own.
    const CString folder = GetFontsFolder();
    struct Family {
        int table;
        const char* file;
        const char* face;
    };
    static const Family kFamilies[] = {{CTeData::BitmapFontsNormal, "QRTBF%02X.FON", "%s %02X"},
                                       {CTeData::BitmapFontsWide, "QRTBFN%02X.FON", "%s N %02X"}};
    for (const Family& family : kFamilies) {
        auto& table = data->m_BitmapFonts[static_cast<std::size_t>(family.table)];
        for (int set = 0; set < 256; ++set) {
            table[static_cast<std::size_t>(set)].reset();
            char file[32];
            std::snprintf(file, sizeof file, family.file, set);
            struct stat status;
            if (::stat((folder + "/" + file).c_str(), &status) != 0)
                continue;
            LOGFONTA font = fitted;
            std::snprintf(font.lfFaceName, sizeof font.lfFaceName, family.face, CTeData::kBitmapFace, set);
            auto created = std::make_unique<CFont>();
            if (created->CreateFontIndirect(&font))
                table[static_cast<std::size_t>(set)] = std::move(created);
        }
    }
}

// A size of 0 by 0 means the current client size. Without a page or a window, the last fit result
// is returned unchanged. m_sizeFitted records the fitted size, so OnPaint refits only when the
// client size differs.
BOOL CZnltermView::FitToWindow(int width, int height) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!page || !m_hWnd)
        return m_bFontFits;
    if (width == 0 && height == 0) {
        RECT client;
        GetClientRect(&client);
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
    // The cursor's old cell is queued for repaint before the fit moves it.
    if (HasFocus())
        InvalidateCursorCell();
    CClientDC dc(this);
    m_sizeFitted = SIZE{width, height};
    // A zero-sized window never fits, and FitFont is not called for it.
    m_bFontFits = width > 0 && height > 0 && FitFont(&dc, width, height, page->m_nRows, page->m_nColumns);
    if (m_bFontFits)
        PlaceCaret(data, page, page->m_nCursorRow, page->m_nCursorCol);
    ComputeTextArea();
    QueueRepaintAll();
    UpdateNow();
    return m_bFontFits;
}

// ---------------------------------------------------------------- painting

void CZnltermView::OnPaint() {
    // A size change that came while the window was hidden brought no WM_SIZE.
    RECT client;
    GetClientRect(&client);
    // The client rectangle starts at 0,0, so its right and bottom edges are its size.
    if (client.right != m_sizeFitted.cx || client.bottom != m_sizeFitted.cy)
        FitToWindow(client.right, client.bottom);
    CPaintDC dc(this);
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (GetDocument() && !GetDocument()->m_Session.immediateUpdate)
        m_dwLastPaint = GetTickCount();
    if (data && page) {
        const RECT& update = dc.m_rcPaint;
        const int cw = std::max(m_nCellWidth, 1);
        const int ch = std::max(m_nCellHeight, 1);
        RECT& cells = data->m_rectPaint;
        // Pixels are converted to cells, with top and left inclusive and bottom and right
        // exclusive. With origin 2 and 25-pixel rows, an update from y 60 to 110 covers rows 2 to
        // 4 (bottom 5).
        cells.top = std::clamp((update.top - m_nOriginY) / ch, 0, std::max(page->m_nRows - 1, 0));
        cells.bottom = std::clamp((update.bottom - m_nOriginY) / ch + 1, 0, page->m_nRows);
        cells.left = std::clamp((update.left - m_nOriginX) / cw, 0, std::max(page->m_nColumns - 1, 0));
        cells.right = std::clamp((update.right - m_nOriginX) / cw + 1, 0, page->m_nColumns);
    }
    // The margins are filled here, before the cells, because OnEraseBkgnd paints nothing.
    PaintBorder(&dc);
    dc.SetWindowOrg(0, 0);
    OnDraw(&dc);
    ShowCellProperties(nullptr);
}

// Returning TRUE reports the background as erased, so the framework does not fill it first.
BOOL CZnltermView::OnEraseBkgnd() {
    // The border is drawn with the cells in OnPaint; the text area is never erased.
    return TRUE;
}

void CZnltermView::OnDraw(CDC* dc) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    // m_Font is selected only once it has been created, and the previous font is restored
    // afterwards.
    CFont* oldFont = m_Font.GetSafeHandle() ? dc->SelectObject(&m_Font) : nullptr;
    if (data && page && !IsMainWindowMinimised() && m_bFontFits && data->GetEmulator()) {
        const RECT& cells = data->m_rectPaint;
        PaintCells(dc, data, cells.top, cells.bottom, cells.left, cells.right);
        const bool steady = data->m_bSteadyCursor != 0;
        // A blink state of 0 is the cursor's on phase. OnKillFocus sets it to 1 so the cursor is
        // left off.
        if ((m_bTyping || steady || data->m_nCaretBlinkState[1] == 0) && IsConnected())
            DrawCursor(dc, TRUE);
    }
    if (oldFont)
        dc->SelectObject(oldFont);
}

BOOL CZnltermView::OnPreparePrinting(CPrintInfo* info) {
    // The whole screen always prints as a single page.
    info->SetMaxPage(1);
    return DoPreparePrinting(info);
}

void CZnltermView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CZnltermView::OnPrint(CDC* dc, CPrintInfo* info) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!data || !page)
        return;
    // Every cell is marked for painting, because the printed page has no update rectangle of its
    // own.
    data->m_rectPaint = RECT{0, 0, page->m_nColumns, page->m_nRows};
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    // The screen font's size is kept here, for OnEndPrinting to feed back into the next screen
    // fit.
    m_nKeptScreenFontHeight = m_ScreenFont.lfHeight;
    m_nKeptScreenFontWidth = m_ScreenFont.lfWidth;
    const RECT& area = info->m_rectDraw;
    // The fit runs against the printer's draw area. This moves m_Font and the cell size to printer
    // units until printing ends.
    m_bFontFits =
        FitFont(dc, area.right - area.left, area.bottom - area.top, page->m_nRows, page->m_nColumns);
    ComputeTextArea();
    CView::OnPrint(dc, info);
}

void CZnltermView::OnEndPrinting(CDC* dc, CPrintInfo*) {
    // The screen's font is fitted again from the size it had before the page took its own.
    m_nPrintFontHeight = m_nKeptScreenFontHeight;
    m_nPrintFontWidth = m_nKeptScreenFontWidth;
    dc->SetMapMode(MM_TEXT);
    FitToWindow(0, 0);
    Invalidate(TRUE);
}

// With no attribute colours, the application style applies, which is the terminal's default
// background.
COLORREF CZnltermView::BlankedScreenColour(CTeData* data) {
    // The colour kind of the session's attribute colours: the terminal's background, the system's
    // highlight, the session's own colour, the system's window colour.
    const CAttributeMap* colours = data->GetAttributeColours();
    switch (colours ? colours->BackgroundStyle : COLOUR_STYLE_APPLICATION) {
    case COLOUR_STYLE_3D_OBJECTS:
        return GetSysColor(COLOR_HIGHLIGHT);
    case COLOUR_STYLE_CUSTOM:
        return colours->BackgroundColour;
    case COLOUR_STYLE_WINDOW:
        return GetSysColor(COLOR_WINDOW);
    default:
        return Resolve(m_Palette, data->m_dwDefaultBackground);
    }
}

// Paints rows top to bottom-1 and columns left to right-1. An empty range does nothing. The
// palette is built on first use.
void CZnltermView::PaintCells(CDC* dc, CTeData* data, int top, int bottom, int left, int right) {
    CGenTePage* page = GetCurrentPage(data);
    if (!page || bottom <= top || right <= left)
        return;
    if (!m_Palette.GetSafeHandle())
        RebuildPalette();
    const RECT pixels = CellRectToPixels(top, left, right - left, bottom - top);
    // While a script blanks, hides or minimises the screen it stays one colour, also in a window that a
    // client or the window manager shows again meanwhile: what the script hid (a log-in) stays hidden.
    if (data->GetDisplayMode() != 0) {
        dc->FillSolidRect(&pixels, BlankedScreenColour(data));
        return;
    }
    // The blink phase is passed as true when m_nCaretBlinkState[0] is non-zero. The vertical
    // offset subtracts the rows scrolled back: three rows back at 20 pixels with no pixel offset
    // gives -60.
    const int blinkOff = data->m_nCaretBlinkState[0] == 0 ? 1 : 0;
    page->QuickColourPaint(dc, RECT{left, top, right, bottom}, POINT{pixels.left, pixels.top},
                           SIZE{m_nCellWidth, m_nCellHeight}, m_rectTextArea,
                           m_nScrollPixelOffset - m_nLinesScrolledBack * m_nCellHeight, blinkOff == 0,
                           &m_Palette);
    // The greyed look is applied only on screen, only while disconnected, and only when
    // m_dwNoDitherWhenDisconnected is zero.
    if (!IsConnected() && !dc->IsPrinting() && !m_dwNoDitherWhenDisconnected)
        DitherRect(dc, pixels);
    m_TextColour = Resolve(m_Palette, page->m_dwDefaultFore);
    m_BackColour = Resolve(m_Palette, page->m_dwDefaultBack);
    // Embedded objects stand over the text they cover.
    if (!dc->IsPrinting())
        DrawEmbeddedItems(dc, pixels);
}

// An item is drawn only when its rectangle strictly overlaps the painted area. Edges that merely
// touch do not count.
void CZnltermView::DrawEmbeddedItems(CDC* dc, const RECT& area) {
    CZnltermDoc* document = GetDocument();
    if (!document || document->GetEmbeddedItems().empty())
        return;
    for (const auto& item : document->GetEmbeddedItems()) {
        const RECT place = item->OnGetItemPosition();
        if (area.right > place.left && area.left < place.right && area.bottom > place.top &&
            area.top < place.bottom)
            item->Draw(dc);
    }
}

// With show, the cursor's cells are painted in cursor mode: 1 for a block, 2 otherwise. The mode
// is then reset to 0 so later paints draw plain cells. Hiding a cursor that is not drawn does
// nothing. No cursor is drawn while a scroll-back cursor row is set.
void CZnltermView::DrawCursor(CDC* dc, BOOL show) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!page || data->GetNoCursor() || data->m_nScrollbackCursorRow >= 0)
        return;
    if (!show && !m_bCursorDrawn)
        return;
    // On a double-width line the cursor spans two columns, so at the last column it moves back
    // one. With 80 columns, column 79 becomes 78.
    int column = std::min(page->m_nCursorCol, page->m_nColumns - 1);
    const int row = page->m_nCursorRow;
    if (row < 0 || row >= page->m_nRows)
        return;
    int width = 1;
    if (page->Is_Dblwidthline(row)) {
        width = 2;
        if (column >= page->m_nColumns - 1)
            column = std::max(page->m_nColumns - 2, 0);
    }
    if (show) {
        m_rectPreviousCaret = m_rectCaret;
        data->m_rectCursor = m_rectCaret;
        data->SetDisplayCursorMode(data->GetBlockCursor() ? 1 : 2);
        PaintCells(dc, data, row, row + 1, column, std::min(column + width, page->m_nColumns));
        data->SetDisplayCursorMode(0);
        m_bCursorDrawn = TRUE;
    } else {
        data->SetDisplayCursorMode(0);
        PaintCells(dc, data, row, row + 1, column, std::min(column + width, page->m_nColumns));
        m_bCursorDrawn = FALSE;
    }
}

void CZnltermView::HideCursor() {
    InvalidateCursorCell();
}

// Queues a repaint of every row that has blink fields, then paints at once. Nothing is done while
// navigation holds the display.
void CZnltermView::BlinkCells() {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!page || (GetDocument() && GetDocument()->IsDisplayHeldForNavigation()))
        return;
    for (int row = 0; row < page->m_nRows; ++row) {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        if (line && !line->m_arrBlinkFields.empty())
            QueueRepaint(CellRectToPixels(row, 0, page->m_nColumns, 1));
    }
    UpdateNow();
}

void CZnltermView::DitherRect(CDC* dc, const RECT& rect) {
    // A disconnected screen looks greyed: a checkerboard is ANDed in, so every other pixel turns black
    // and a black page stays black.
    RECT client;
    GetClientRect(&client);
    // The text area is the client rectangle less the origin on every side, clipped to the painted
    // rectangle.
    RECT area{client.left + m_nOriginX, client.top + m_nOriginY, client.right - m_nOriginX,
              client.bottom - m_nOriginY};
    area.left = std::max(area.left, rect.left);
    area.top = std::max(area.top, rect.top);
    area.right = std::min(area.right, rect.right);
    area.bottom = std::min(area.bottom, rect.bottom);
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    constexpr int kTileWidth = 16;
    constexpr int kTileHeight = 32;
    BYTE bits[kTileHeight * 2];
    for (int row = 0; row < kTileHeight; ++row)
        bits[2 * row] = bits[2 * row + 1] = (row & 1) ? 0xAA : 0x55;
    CBitmap pattern;
    if (!pattern.CreateBitmap(kTileWidth, kTileHeight, 1, 1, bits))
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    CBitmap* old = memory.SelectObject(&pattern);
    // A monochrome source takes the target's text colour for 0 bits and its background for 1 bits.
    const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBack = dc->SetBkColor(RGB(255, 255, 255));
    for (int y = area.top; y < area.bottom; y += kTileHeight) {
        for (int x = area.left; x < area.right; x += kTileWidth) {
            dc->BitBlt(x, y, std::min(kTileWidth, area.right - x), std::min(kTileHeight, area.bottom - y),
                       &memory, 0, 0, SRCAND);
        }
    }
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
    memory.SelectObject(old);
}

// Fills the four margins around the text area with the border colour. When a background picture is
// loaded and there is data, the picture is painted instead.
void CZnltermView::PaintBorder(CDC* dc) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!m_Palette.GetSafeHandle())
        RebuildPalette();
    RECT client;
    GetClientRect(&client);
    const COLORREF fill = Resolve(m_Palette, data ? data->m_dwBorderBackground : m_BackgroundFill);
    const int columns = page ? page->m_nColumns : 0;
    const int rows = page ? page->m_nRows : 0;
    // Without data, the text edges are taken from the client edges less the origin.
    const int textRight =
        data ? std::max(m_nOriginX + columns * m_nCellWidth, 0) : client.right - m_nOriginX - 1;
    const int textBottom =
        data ? std::max(m_nOriginY + rows * m_nCellHeight, 0) : client.bottom - m_nOriginY - 1;
    LoadPicture();
    if (m_pPicture && data) {
        PaintPicture(dc, client, RECT{m_nOriginX, m_nOriginY, textRight, textBottom});
        return;
    }
    // The top and bottom bands span the full width. The left and right strips fill the height of
    // the text area between them.
    const RECT margins[] = {
        {0, 0, client.right, m_nOriginY},
        {0, m_nOriginY, m_nOriginX, textBottom},
        {textRight, m_nOriginY, client.right, textBottom},
        {0, textBottom, client.right, client.bottom},
    };
    for (const RECT& margin : margins) {
        if (margin.right > margin.left && margin.bottom > margin.top)
            dc->FillSolidRect(&margin, fill);
    }
}

// ---------------------------------------------------------------- caret, scroll bar, timers

void CZnltermView::PlaceCaret(CTeData* data, CGenTePage* page, int row, int column) {
    // The caret moves only while the view shows the bottom of the scroll-back, where the view top
    // equals the number of scroll-back lines.
    if (!data || !page || page->m_nViewTop != page->m_nScrollbackLines)
        return;
    // The old caret rectangle is queued before it is replaced, so both the old and the new cell
    // are repainted.
    QueueRepaint(m_rectCaret);
    int width = 1;
    if (row >= 0 && row < page->m_nRows && page->Is_Dblwidthline(row)) {
        width = 2;
        if (column >= page->m_nColumns - 1)
            column = std::max(column - 1, 0);
    }
    m_rectCaret = CellRectToPixels(row, column, width, 1);
    m_rectCursorCell = m_rectCaret;
    if (data->m_pThinClient)
        data->m_pThinClient->UpdateCursorPos(row, column);
    // A non-block caret keeps the bottom quarter of the cell, and at least one pixel. A cell from
    // y 40 to 60 gives a caret from 55 to 60.
    if (!data->GetBlockCursor()) {
        m_rectCaret.top += (m_rectCaret.bottom - m_rectCaret.top) * 3 / 4;
        if (m_rectCaret.top >= m_rectCaret.bottom)
            m_rectCaret.top = m_rectCaret.bottom - 1;
    }
    QueueRepaint(m_rectCursorCell);
}

void CZnltermView::InvalidateCursorCell() {
    QueueRepaint(m_rectCursorCell);
}

void CZnltermView::SetUpScrollBar(CTeData*, CGenTePage* page) {
    if (!m_hWnd || !page)
        return;
    // Called for every scrolled line of a flood: the bar is touched only when what it shows changes.
    const int room = page->m_nScrollbackLines + page->m_nScrollbackFree;
    const int shown[4] = {page->m_nScrollbackLines, page->m_nViewTop, page->m_nRows, room};
    if (std::equal(std::begin(shown), std::end(shown), std::begin(m_nScrollBarShown)))
        return;
    std::copy(std::begin(shown), std::end(shown), std::begin(m_nScrollBarShown));
    if (room <= 0) {
        ShowScrollBar(m_hWnd, SB_VERT, FALSE);
        return;
    }
    // A scroll-back with nothing in it yet still shows its bar, disabled: the screen then keeps its
    // width (and its font) when the first line scrolls off.
    ShowScrollBar(m_hWnd, SB_VERT, TRUE);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // Example: with 100 scroll-back lines and 24 rows, the range is 0 to 123, the page is 24, and
    // position 100 is the bottom.
    info.nMax = page->m_nScrollbackLines + page->m_nRows - 1;
    info.nPage = static_cast<UINT>(page->m_nRows);
    info.nPos = page->m_nViewTop;
    SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

// Restarts both blink timers from scratch, with intervals of at least 50 ms. Without the focus
// nothing changes. While disconnected, the timers stay stopped.
void CZnltermView::StartCursorTimers() {
    CTeData* data = GetTeData();
    if (!data || !HasFocus())
        return;
    KillTimer(kBlinkTimer);
    KillTimer(kCursorBlinkTimer);
    m_bBlinkTimer = m_bCursorBlinkTimer = FALSE;
    if (!IsConnected())
        return;
    SetTimer(kBlinkTimer, static_cast<UINT>(std::max(data->m_nBlinkInterval, 50)));
    m_bBlinkTimer = TRUE;
    if (!data->m_bSteadyCursor) {
        SetTimer(kCursorBlinkTimer, static_cast<UINT>(std::max(data->m_nCursorBlinkInterval, 50)));
        m_bCursorBlinkTimer = TRUE;
    }
}

// The point is in client coordinates. Without one, the pointer's screen position is converted. The
// flags are left unchanged while the context menu shows. A clickable URL is a hot spot whose
// action type is non-zero.
void CZnltermView::UpdateHotSpotCursor(const POINT* point) {
    if (m_bContextMenuShowing)
        return;
    POINT at{0, 0};
    if (point) {
        at = *point;
    } else if (!m_hWnd || !GetCursorPos(&at)) {
        m_bOverHotSpot = FALSE;
        m_bOverClickableURL = FALSE;
        return;
    } else {
        ScreenToClient(&at);
    }
    BOOL outside = FALSE;
    const POINT cell = PointToCell(at.x, at.y, &outside);
    CZnltermDoc* document = GetDocument();
    CParsedURL item;
    m_bOverHotSpot = !outside && document && document->GetCellParsedURL(cell.y, cell.x, item);
    m_bOverClickableURL = m_bOverHotSpot && item.GetActionType() != 0;
    // The hot spot's tip follows the pointer: each tip is a tool of its own.
    CString tip;
    RECT area{};
    const bool showTip = OnToolHitTest(at, tip, area) == 1 && !tip.empty();
    if (m_ToolTip.m_hWnd && (!showTip || tip != GetShownToolTip())) {
        // The counter is shared by every view, so each new tip gets a fresh tool id and the old
        // tool is removed first.
        static UINT_PTR s_nextToolId = 0;
        if (m_nToolTipId)
            m_ToolTip.DelTool(this, m_nToolTipId);
        m_nToolTipId = 0;
        if (showTip && m_ToolTip.AddTool(this, tip.c_str(), &area, ++s_nextToolId))
            m_nToolTipId = s_nextToolId;
    }
}

// Hot spots respond to a click only when the left single-click mapping is the active-rule action.
BOOL CZnltermView::ClickActivatesHotSpots() const {
    CTeData* data = GetTeData();
    if (!data)
        return FALSE;
    const CMouseMappingInfo& click = data->m_MouseMappings[0];
    return click.m_nMappingKind == 1 && click.m_nAction == static_cast<int>(kActionActiveRule);
}

// The hand is shown over a clickable URL when a click activates it. Otherwise nullptr is returned
// unless the host reports the mouse. In that case the host's pointer code picks the shape, and an
// unknown code gives the arrow.
HCURSOR CZnltermView::ChoosePointer() const {
    if (m_bOverClickableURL && ClickActivatesHotSpots())
        return LoadCursor(nullptr, IDC_HAND);
    CTeData* data = GetTeData();
    if (!data || data->m_nMouseMessaging[CTeData::MouseButtons] == 0)
        return nullptr; // the class's I-beam
    // The shape the host asked for while it reports the mouse.
    switch (data->m_nMouseMessaging[CTeData::MousePointer]) {
    case 1:
        return LoadCursor(nullptr, IDC_ARROW);
    case 2:
        return LoadCursor(nullptr, IDC_IBEAM);
    case 3:
        return LoadCursor(nullptr, IDC_WAIT);
    case 4:
        return LoadCursor(nullptr, IDC_CROSS);
    case 5:
        return LoadCursor(nullptr, IDC_UPARROW);
    default:
        return LoadCursor(nullptr, IDC_ARROW);
    }
}

// During a cursor-key drag the pointer is hidden. Only the client area is handled here. When
// ChoosePointer gives no shape, FALSE is returned without setting one.
LRESULT CZnltermView::OnSetCursorMessage(WPARAM, LPARAM lParam) {
    if (m_bPointerHidden) {
        ::SetCursor(nullptr);
        return TRUE;
    }
    if (LOWORD(lParam) != HTCLIENT || m_bContextMenuShowing)
        return Default();
    UpdateHotSpotCursor();
    if (HCURSOR pointer = ChoosePointer()) {
        ::SetCursor(pointer);
        return TRUE;
    }
    return FALSE;
}

void CZnltermView::RefreshPointer() {
    // The window is asked for its shape again where the pointer is, as a move there would.
    POINT at;
    // Nothing happens when the pointer is outside the client area.
    if (!m_hWnd || !GetCursorPos(&at))
        return;
    ScreenToClient(&at);
    RECT client;
    GetClientRect(&client);
    if (at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom)
        qrt::ui::AskWindowForCursor(m_hWnd);
}

// ---------------------------------------------------------------- font steps and window fitting

void CZnltermView::StepFont(int step) {
    // Steps the font by step (+1 or -1) until the text reaches the window's edge. Then it either
    // refits inside the window or grows or shrinks the main window by the remaining excess.
    // Enlargement stops in a dimension that would exceed the maximized size.
    CWnd* main = AfxGetMainWnd();
    CGenTePage* page = GetCurrentPage();
    if (!main || !page || !m_hWnd)
        return;
    const bool preserveAspect = HeightOnly(GetDocument());
    LOGFONTA font = m_ScreenFont;
    bool stepHeight = true;
    bool stepWidth = !preserveAspect;
    RECT client;
    GetClientRect(&client);
    CClientDC dc(this);
    // A negative height is a character height, a positive one a cell height: +1 always enlarges.
    const auto stepHeightBy = [&](LONG& height) {
        const bool characterHeight = height < 0;
        height += characterHeight ? -step : step;
        return characterHeight ? height < 0 : height > 0;
    };
    // A width of 0 is the font's own width for its height: it follows the height and is not stepped.
    const auto stepWidthBy = [&](LONG& width) {
        if (width == 0)
            return true;
        width += step;
        return width > 0;
    };
    POINT previousExcess{0, 0};
    bool measureAgain = false; // the text does not fill the window yet: grow (or shrink) on
    // The loop is bounded at 400 measurements. Running out of attempts leaves everything
    // unchanged.
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (!measureAgain) {
            if (!stepHeight && !stepWidth)
                return;
            if (stepHeight && !stepHeightBy(font.lfHeight))
                return;
            if (stepWidth && !stepWidthBy(font.lfWidth))
                return;
        }
        measureAgain = false;
        int cellWidth = 0;
        int cellHeight = 0;
        MeasureFont(&dc, font, cellWidth, cellHeight);
        const int wantedWidth = cellWidth * page->m_nColumns;
        const int wantedHeight = cellHeight * page->m_nRows;
        if (wantedWidth < 1 || wantedHeight < 1)
            continue;
        // A positive excess means the text is larger than the client area.
        int excessWidth = wantedWidth - (client.right - client.left);
        int excessHeight = wantedHeight - (client.bottom - client.top);
        // In a window larger than the text (enlarging) or smaller (shrinking) the font steps on until the
        // text reaches the window's edge; the same excess twice means the font no longer changes it.
        if (excessWidth != previousExcess.x || excessHeight != previousExcess.y) {
            previousExcess = POINT{excessWidth, excessHeight};
            // While enlarging and still smaller than the window, or shrinking and still larger,
            // the font steps again and is measured without a new outer step.
            if ((step > 0 && excessHeight < 0) || (step < 0 && excessHeight > 0)) {
                if (!stepHeightBy(font.lfHeight))
                    return;
                measureAgain = true;
            }
            if (font.lfWidth != 0 && ((step > 0 && excessWidth < 0) || (step < 0 && excessWidth > 0))) {
                if (!stepWidthBy(font.lfWidth))
                    return;
                measureAgain = true;
            }
            if (measureAgain)
                continue;
        }
        // Enlarging never shrinks the window, shrinking never enlarges it.
        excessWidth = step > 0 ? std::max(excessWidth, 0) : std::min(excessWidth, 0);
        excessHeight = step > 0 ? std::max(excessHeight, 0) : std::min(excessHeight, 0);
        // When the text fills the window exactly with a changed font, that font is recorded and
        // refitted in place. A non-zero remaining excess means the window has to move instead.
        if ((excessWidth == 0 || !stepWidth) && (excessHeight == 0 || !stepHeight)) {
            // The text fills the window as it is: the font grew (or shrank) inside it.
            if (std::tie(font.lfWidth, font.lfHeight) !=
                    std::tie(m_ScreenFont.lfWidth, m_ScreenFont.lfHeight) &&
                excessWidth == 0 && excessHeight == 0) {
                m_nFittedFontWidth = font.lfWidth;
                m_nFittedFontHeight = font.lfHeight;
                FitToWindow(0, 0);
                return;
            }
            continue;
        }
        RECT frame;
        main->GetWindowRect(&frame);
        frame.right += excessWidth;
        frame.bottom += excessHeight;
        const int maxWidth = GetSystemMetrics(SM_CXMAXIMIZED);
        const int maxHeight = GetSystemMetrics(SM_CYMAXIMIZED);
        // When the grown window would exceed the maximized width, width stepping stops. The search
        // then restarts from the current screen font.
        if (frame.right - frame.left > maxWidth) {
            if (!stepWidth)
                continue;
            stepWidth = false;
            font = m_ScreenFont;
            continue;
        }
        if (frame.bottom - frame.top > maxHeight) {
            if (!stepHeight)
                continue;
            stepHeight = false;
            font = m_ScreenFont;
            continue;
        }
        // The window is shifted left or up so that its right and bottom edges stay within the
        // maximized size.
        const int dx = std::max<LONG>(frame.right - maxWidth, 0);
        const int dy = std::max<LONG>(frame.bottom - maxHeight, 0);
        m_nFittedFontWidth = font.lfWidth;
        m_nFittedFontHeight = font.lfHeight;
        main->MoveWindow(frame.left - dx, frame.top - dy, frame.right - frame.left, frame.bottom - frame.top,
                         TRUE);
        return;
    }
}

// Resizes the main window so its client area holds the page at the session font's cell size. A
// zero font height is measured as -16. A size larger than maximized leaves the window unchanged.
void CZnltermView::FitFrameToPage() {
    CWnd* main = AfxGetMainWnd();
    CGenTePage* page = GetCurrentPage();
    // A container or an automation client owns the window's size.
    if (!main || !page || !m_hWnd || IsMainWindowMaximised() || CZnltermDoc::IsProgramEmbedded())
        return;
    CClientDC dc(this);
    int cellWidth = 0;
    int cellHeight = 0;
    LOGFONTA font = SessionFont();
    if (font.lfHeight == 0)
        font.lfHeight = -16;
    MeasureFont(&dc, font, cellWidth, cellHeight);
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    RECT client;
    GetClientRect(&client);
    RECT frame;
    main->GetWindowRect(&frame);
    // The frame grows by the difference between the wanted and the current client size: a
    // 1000-pixel frame with a 980-pixel client and 800 pixels wanted becomes 820.
    const int width = frame.right - frame.left + cellWidth * page->m_nColumns - (client.right - client.left);
    const int height = frame.bottom - frame.top + cellHeight * page->m_nRows - (client.bottom - client.top);
    const int maxWidth = GetSystemMetrics(SM_CXMAXIMIZED);
    const int maxHeight = GetSystemMetrics(SM_CYMAXIMIZED);
    if (width > maxWidth || height > maxHeight)
        return;
    // The frame keeps its position when it fits. Otherwise it moves so the far edge meets the
    // maximized size, never past 0.
    const int left = std::max<int>(std::min<int>(frame.left, maxWidth - width), 0);
    const int top = std::max<int>(std::min<int>(frame.top, maxHeight - height), 0);
    main->MoveWindow(left, top, width, height, TRUE);
}

void CZnltermView::OnIncreaseFont() {
    StepFont(+1);
}

void CZnltermView::OnDecreaseFont() {
    StepFont(-1);
}

void CZnltermView::OnUpdateFontStep(CCmdUI* ui) {
    // The font cannot be stepped while the main window is maximized, because StepFont resizes the
    // window.
    ui->Enable(!IsMainWindowMaximised());
}

CPalette* CZnltermView::GetTerminalPalette() {
    // The palette is built on first use, so callers always receive a created palette.
    if (!m_Palette.GetSafeHandle())
        RebuildPalette();
    return &m_Palette;
}
