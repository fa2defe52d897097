// The terminal view: the palette the screen is painted with, built by the view's palette builder from the
// user's brightness and contrast.
#include <vector>

#include "engine/CTeData.h"
#include "rules/CAttributeMap.h"
#include "terminal/view/CZnltermView.h"

void CZnltermView::RebuildPalette() {
    const CPalette* built = m_HelperPalette.GetPalette();
    // The count is zero when the builder has no palette or its palette has no handle, and then
    // m_Palette is left as it was.
    const int count = built && built->GetSafeHandle() ? built->GetEntryCount() : 0;
    if (count <= 0)
        return;
    // LOGPALETTE already holds one PALETTEENTRY, so the block adds room for only count - 1 more;
    // for example, 256 entries take the header plus 255 extra entries.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + static_cast<std::size_t>(count - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    built->GetPaletteEntries(0, static_cast<UINT>(count), logical->palPalEntry);
    // The old handle is released first so the same CPalette object can take the newly created one.
    m_Palette.DeleteObject();
    m_Palette.CreatePalette(logical);
}

void CZnltermView::SetColourIntensity(double brightness, double contrast, const BOOL* restricted) {
    m_HelperPalette.SetIntensity(brightness, contrast, restricted);
    // Setting the intensity alone changes nothing on screen: the builder must rebuild from the
    // picture's palette, then RebuildPalette copies the result into m_Palette.
    m_HelperPalette.CreatePalette(GetPicturePalette());
    RebuildPalette();
    if (m_hWnd)
        QueueRepaintAll();
}

void CZnltermView::TakeSessionColours() {
    CTeData* data = GetTeData();
    const CAttributeMap* appearance = data ? data->GetAttributeColours() : nullptr;
    // The builder's own defaults.
    m_HelperPalette.m_crForeground =
        appearance && appearance->ForegroundStyle == 2 ? appearance->ForegroundColour : RGB(192, 192, 192);
    m_HelperPalette.m_crBackground =
        appearance && appearance->BackgroundStyle == 2 ? appearance->BackgroundColour : RGB(0, 0, 0);
    m_HelperPalette.CreatePalette(GetPicturePalette());
    RebuildPalette();
    if (m_hWnd)
        QueueRepaintAll();
}
