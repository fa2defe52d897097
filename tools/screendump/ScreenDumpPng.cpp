// The PNG painter of qrtscreendump, loaded only when a picture is asked for: it brings the windowing
// layer (and with it the installed fonts) into the process. Paints the current page as the terminal view
// does, in the session's font (its height, or the default one).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ToolkitMessages.h"

namespace {

// The character height of a session font that gives none, in pixels.
constexpr LONG kDefaultFontHeight = 16;

// Standard error carries the tool's messages only.
[[maybe_unused]] const bool g_quiet = (qrt::ui::QuietToolkitMessages(), true);

// The terminal view's 28 colours in their groups of three (dark, normal, light): black, red, brown,
// green, cyan, blue, magenta and grey, then the session's foreground in three shades and its background.
// The view mixes them from the user's colour settings; these are the plain defaults.
void MakeTerminalPalette(CPalette& palette) {
    static const BYTE kEntries[28][3] = {
        {0, 0, 0},       {0, 0, 0},       {128, 128, 128}, {96, 0, 0},      {170, 0, 0},     {255, 85, 85},
        {96, 48, 0},     {170, 85, 0},    {255, 255, 85},  {0, 96, 0},      {0, 170, 0},     {85, 255, 85},
        {0, 96, 96},     {0, 170, 170},   {85, 255, 255},  {0, 0, 96},      {0, 0, 170},     {85, 85, 255},
        {96, 0, 96},     {170, 0, 170},   {255, 85, 255},  {128, 128, 128}, {192, 192, 192}, {255, 255, 255},
        {128, 128, 128}, {192, 192, 192}, {255, 255, 255}, {0, 0, 0},
    };
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 28 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 28;
    for (int i = 0; i < 28; ++i)
        logical->palPalEntry[i] = PALETTEENTRY{kEntries[i][0], kEntries[i][1], kEntries[i][2], 0};
    palette.CreatePalette(logical);
}

} // namespace

// 1 when the file was written.
extern "C" int QrtScreenDumpWritePng(CTeData* data, const char* path) {
    LOGFONTA font;
    static_assert(sizeof font <= TeFontDescription::kSize, "the description begins with the LOGFONT");
    std::memcpy(&font, data->m_TerminalFont.bytes.data(), sizeof font);
    if (font.lfHeight == 0)
        font.lfHeight = -kDefaultFontHeight;
    CFont screenFont;
    CDC dc;
    if (!screenFont.CreateFontIndirect(&font) || !dc.CreateCompatibleDC(nullptr))
        return 0;
    dc.SelectObject(&screenFont);
    TEXTMETRICA metrics;
    dc.GetTextMetrics(&metrics);
    const int cellWidth = std::max<int>(metrics.tmAveCharWidth, 1);
    const int cellHeight = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);
    CGenTePage* page = data->GetCurrentPage();
    const RECT client{0, 0, page->m_nColumns * cellWidth, page->m_nRows * cellHeight};
    CBitmap bitmap;
    if (!bitmap.CreateBitmap(client.right, client.bottom, 1, 32, nullptr))
        return 0;
    dc.SelectObject(&bitmap);
    CPalette palette;
    MakeTerminalPalette(palette);
    page->QuickColourPaint(&dc, RECT{0, 0, page->m_nColumns, page->m_nRows}, POINT{0, 0},
                           SIZE{cellWidth, cellHeight}, client, 0, 1, &palette);
    return SaveBitmapToPng(bitmap, path) != FALSE ? 1 : 0;
}
