// The windowed half of CDib: palettes of the held pictures, and painting.
#include "utils/CDib.h"

#include "utils/PackedDib.h"
#include "utils/ResourceBitmaps.h"

namespace {

// The measured layout of a block, or nothing.
std::optional<PackedDibLayout> MeasureBlock(HDIB dib, const BYTE** data) {
    if (!dib)
        return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(dib));
    if (!bytes)
        return std::nullopt;
    auto layout = MeasurePackedDib(bytes, GlobalSize(dib));
    if (!layout) {
        GlobalUnlock(dib);
        return std::nullopt;
    }
    *data = bytes;
    return layout;
}

} // namespace

CPalette* CDib::GetPalette() const {
    if (m_bPaletteDue) {
        m_pPalette = std::make_shared<CPalette>();
        CreateDIBPalette(m_hDIB, m_pPalette.get());
        m_bPaletteDue = FALSE;
    }
    return m_pPalette.get();
}

BOOL CDib::CreateDIBPalette(HDIB dib, CPalette* palette) {
    if (!palette)
        return FALSE;
    const BYTE* bytes = nullptr;
    auto layout = MeasureBlock(dib, &bytes);
    if (!layout)
        return FALSE;
    HPALETTE handle = CreatePaletteOfColours(DibColourTable(bytes, *layout));
    GlobalUnlock(dib);
    if (!handle)
        return FALSE;
    palette->DeleteObject();
    return palette->Attach(handle);
}

int CDib::PaintDIB(CDC* dc, LPCRECT destination, HDIB dib, LPCRECT source, CPalette* palette, BOOL stretch) {
    if (!dc || !destination || !source)
        return 0;
    const BYTE* bytes = nullptr;
    auto layout = MeasureBlock(dib, &bytes);
    if (!layout)
        return 0;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes);
    const BYTE* bits = bytes + layout->bitsOffset;
    const int height = layout->AbsHeight();

    CPalette* oldPalette = nullptr;
    if (palette && palette->GetSafeHandle())
        oldPalette = dc->SelectPalette(palette, TRUE);
    dc->SetStretchBltMode(COLORONCOLOR);

    const int destinationWidth = destination->right - destination->left;
    const int destinationHeight = destination->bottom - destination->top;
    const int sourceWidth = source->right - source->left;
    const int sourceHeight = source->bottom - source->top;
    int lines;
    if ((destinationWidth == sourceWidth && destinationHeight == sourceHeight) || !stretch) {
        // Rows count from the bottom of the picture.
        lines = dc->SetDIBitsToDevice(
            destination->left, destination->top, static_cast<DWORD>(destinationWidth),
            static_cast<DWORD>(destinationHeight), source->left, height - source->bottom, 0,
            static_cast<UINT>(height), bits, info, DIB_RGB_COLORS);
    } else {
        lines = dc->StretchDIBits(destination->left, destination->top, destinationWidth, destinationHeight,
                                  source->left, source->top, sourceWidth, sourceHeight, bits, info,
                                  DIB_RGB_COLORS, SRCCOPY);
    }
    if (oldPalette)
        dc->SelectPalette(oldPalette, TRUE);
    GlobalUnlock(dib);
    return lines;
}

int CDib::PaintLoadedDIB(CDC* dc, BOOL stretch, LPCRECT destination, LPCRECT source) {
    if (!m_hDIB)
        return 0;
    return PaintDIB(dc, destination, m_hDIB, source ? source : &m_rect, GetPalette(), stretch);
}
