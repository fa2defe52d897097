// Drawing of the DEC special-graphics characters that ordinary fonts lack: the control pictures (two
// small letters in a cell) and the scan lines 1, 3, 7 and 9. The page painter hands the emulator every
// run of cells that holds such private-use characters.
#include <vector>

#include "emulations/vt100/CVT100TE.h"
#include "engine/CGenTePage.h"
#include "platform/WindowingCalls.h"
#include "platform/ui/CDC.h"

namespace {

constexpr WCHAR kFirstPrivate = 0xF000;

// Where the product's own terminal font has glyphs for the private codes F000-F00C; 0 keeps the code.
constexpr WCHAR kProductFontGlyphs[13] = {0x061F, 0x2409, 0x240C, 0x240D, 0x240A, 0x2424, 0x240B,
                                          0,      0,      0,      0,      0,      0x0133};

struct ControlPicture {
    WCHAR code;
    WCHAR first;
    WCHAR second;
};

constexpr ControlPicture kControlPictures[] = {
    {0xF001, 'H', 'T'}, {0xF002, 'F', 'F'}, {0xF003, 'C', 'R'},
    {0xF004, 'L', 'F'}, {0xF005, 'N', 'L'}, {0xF006, 'V', 'T'},
};

} // namespace

int CVT100TE::DrawCharacters(CDC* dc, int x, int y, int cellWidth, int cellHeight, int row, int column,
                             int count, CGenTePage* page) {
    if (count <= 0)
        return 1;
    std::vector<WCHAR> characters(static_cast<std::size_t>(count) + 1);
    int read = 0;
    if (page->Is_Dblwidthline(row)) {
        // Both cells of a double-width character hold it: each is drawn whole at the normal size and the
        // painter stretches the pair into one character (reading one character per pair would leave
        // every second cell empty and the pictures cut in half).
        CLineInfo* line = page->GetCurrentLineInfo(row);
        for (int c = column; c < column + count && c < line->GetCount(); ++c)
            characters[static_cast<std::size_t>(read++)] = static_cast<WCHAR>(line->GetChar(c));
    } else {
        read = page->GetLineChars(row, column, column + count - 1, characters.data(), 1);
    }

    // Only the painter calls: the windowing layer is in the process.
    const WindowingCalls& gdi = *LoadedWindowing();
    const HBRUSH background = gdi.CreateSolidBrush(gdi.GetBkColor(dc));
    const HPEN pen = gdi.CreatePen(PS_SOLID, 1, gdi.GetTextColor(dc));
    const HGDIOBJ oldPen = gdi.SelectObject(dc, pen);

    TEXTMETRICA metrics;
    gdi.GetTextMetrics(dc, &metrics);
    LOGFONTA description;
    if (const HFONT font = gdi.GetCurrentFont(dc))
        gdi.GetLogFont(font, &description);
    description.lfHeight = static_cast<LONG>(cellHeight / 1.5);
    description.lfWidth = cellWidth / 2;
    const HFONT smallFont = gdi.CreateFontIndirect(&description);

    m_bProductFont = page->GetTeData()->IsQrtFont() ? 1 : 0;
    const int result = OutputCustomCharacters(characters.data(), read, dc, x, y, row, column, cellWidth,
                                              cellHeight, background, smallFont, &metrics);
    gdi.SelectObject(dc, oldPen);
    for (const HGDIOBJ object :
         {static_cast<HGDIOBJ>(smallFont), static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(background)}) {
        if (object != nullptr)
            gdi.DeleteObject(object);
    }
    return result;
}

int CVT100TE::OutputCustomCharacters(const WCHAR* characters, int count, CDC* dc, int x, int y, int, int,
                                     int cellWidth, int cellHeight, HBRUSH background, HFONT smallFont,
                                     TEXTMETRICA* metrics) {
    const WindowingCalls& gdi = *LoadedWindowing();
    const int x0 = x;
    int result = 1;
    for (int i = 0; i < count; ++i, x += cellWidth) {
        const int xMiddle = x + cellWidth / 2 - 1;
        if (gdi.GetBkMode(dc) == OPAQUE) {
            const RECT cell{x, y, x + cellWidth, y + cellHeight};
            gdi.FillRect(dc, &cell, background);
        }
        WCHAR c = characters[i];
        if (c < kFirstPrivate) {
            gdi.TextOutW(dc, x, y, &c, 1);
            continue;
        }
        WCHAR shown = c;
        if (m_bProductFont == 1 && (c & 0xFF) < 13 && c < kFirstPrivate + 13 &&
            kProductFontGlyphs[c - kFirstPrivate] != 0)
            shown = kProductFontGlyphs[c - kFirstPrivate];
        if (shown >= kFirstPrivate)
            result = DrawCustomCharacter(c, dc, smallFont, x0, y, x, xMiddle, y + cellHeight / 2, metrics,
                                         cellWidth, cellHeight);
        else
            gdi.TextOutW(dc, x, y, &shown, 1);
    }
    return result;
}

int CVT100TE::DrawCustomCharacter(WCHAR character, CDC* dc, HFONT smallFont, int, int y, int x, int xMiddle,
                                  int yMiddle, TEXTMETRICA* metrics, int cellWidth, int cellHeight) {
    const WindowingCalls& gdi = *LoadedWindowing();
    for (const ControlPicture& picture : kControlPictures) {
        if (picture.code != character)
            continue;
        const HGDIOBJ oldFont = gdi.SelectObject(dc, smallFont);
        gdi.TextOutW(dc, x, y, &picture.first, 1);
        gdi.TextOutW(dc, xMiddle, yMiddle, &picture.second, 1);
        gdi.SelectObject(dc, oldFont);
        return 1;
    }
    int line = -1;
    switch (character) {
    case 0xF007: // scan line 1
        line = y + metrics->tmInternalLeading;
        break;
    case 0xF008: // scan line 3
        line = y + cellHeight / 3;
        break;
    case 0xF00A: // scan line 7
        line = y + cellHeight - cellHeight / 3;
        break;
    case 0xF00B: // scan line 9
        line = y + cellHeight - 1;
        break;
    default:
        return 0;
    }
    gdi.MoveTo(dc, x, line);
    gdi.LineTo(dc, x + cellWidth, line);
    return 1;
}
