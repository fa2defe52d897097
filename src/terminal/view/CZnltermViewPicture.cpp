// The terminal view: the border picture tiled around the screen, and its palette lent to the screen's.
#include <algorithm>

#include "engine/CTeData.h"
#include "platform/ui/AfxMessageBox.h"
#include "terminal/view/CZnltermView.h"

namespace {
// Stored as the picture name when no picture is set, so repeated calls with no name also return
// early.
constexpr const char* kNone = "(None)";
}

const CPalette* CZnltermView::GetPicturePalette() const {
    return m_pPicture ? m_pPicture->GetPalette() : nullptr;
}

BOOL CZnltermView::LoadPicturePalette() {
    if (!m_pPicture)
        return FALSE;
    // A picture with a negative size is dropped with a message; otherwise TRUE means its palette
    // has a live handle.
    if (m_pPicture->GetWidth() < 0 || m_pPicture->GetHeight() < 0) {
        m_pPicture.reset();
        AfxMessageBox("DIB too big");
        return FALSE;
    }
    const CPalette* palette = m_pPicture->GetPalette();
    return palette && palette->GetSafeHandle() ? TRUE : FALSE;
}

void CZnltermView::LoadPicture() {
    CTeData* data = GetTeData();
    const CString name =
        data && !data->m_strAltLineDrawingName.empty() ? data->m_strAltLineDrawingName : kNone;
    // An unchanged name skips the reload and the palette rebuild.
    if (name == m_strPictureName)
        return;
    m_strPictureName = name;
    // The old picture is released first, so a failed read leaves no picture at all.
    m_pPicture.reset();
    if (name != kNone) {
        auto picture = std::make_unique<CDib>();
        if (picture->ReadAndHoldDIBFilename(name.c_str()) && picture->GetWidth() != 0 &&
            picture->GetHeight() != 0)
            m_pPicture = std::move(picture);
        // The result is not used, but the call can still drop the picture.
        LoadPicturePalette();
    }
    // With no picture, the builder is given a null palette.
    m_HelperPalette.CreatePalette(GetPicturePalette());
    RebuildPalette();
}

void CZnltermView::PaintPicture(CDC* dc, const RECT& client, const RECT& text) {
    // Assumes m_pPicture is set and both sizes are positive, since a zero step would never advance
    // the loops.
    const int width = m_pPicture->GetWidth();
    const int height = m_pPicture->GetHeight();
    const auto inside = [&](int x, int y) {
        return x >= text.left && x < text.right && y >= text.top && y < text.bottom;
    };
    const int saved = dc->SaveDC();
    dc->ExcludeClipRect(&text);
    const RECT whole{0, 0, width, height};
    // Tiles start at the origin and step by the picture size, so the last ones may overhang: a
    // 100-wide picture in a 250-wide client is drawn at 0, 100 and 200.
    for (int y = 0; y < client.bottom; y += height) {
        for (int x = 0; x < client.right; x += width) {
            // A tile wholly under the text would be clipped away anyway.
            if (inside(x, y) && inside(x + width - 1, y) && inside(x, y + height - 1) &&
                inside(x + width - 1, y + height - 1))
                continue;
            const RECT tile{x, y, x + width, y + height};
            CDib::PaintDIB(dc, &tile, m_pPicture->GetHDIB(), &whole, m_pPicture->GetPalette(), FALSE);
        }
    }
    dc->RestoreDC(saved);
}
