// The keyboard mapping program's icons (KeyMapIcons.h).
#include "kmap/KeyMapIcons.h"

#include <map>

#include "kmap/KeyMapProgramResources.h"
#include "platform/ui/CDC.h"
#include "platform/ui/GdiObjects.h"
#include "utils/CMapItem.h"

namespace {

// The width and height, in pixels, of both the colour bitmap and the mask bitmap. Every coordinate
// that Paint passes lies within 0 to 16.
constexpr int kSide = 16;

// Draws one picture: in colour, or (mask) every painted pixel black on the white of the transparent rest.
class IconPainter {
public:
    // Keeps a reference to the device context, so a painter must not be used after that context is
    // gone. MakeIcon makes one painter per bitmap: mask false for the colour picture and mask true
    // for the shape.
    IconPainter(CDC& dc, bool mask) : m_dc(dc), m_mask(mask) {}
    void Fill(int left, int top, int right, int bottom, COLORREF colour) {
        // FillSolidRect takes a width and a height, so right and bottom are exclusive. For
        // example, Fill(2, 3, 14, 4) paints only row 3, columns 2 to 13. In mask mode the colour
        // argument is ignored and every fill is black.
        m_dc.FillSolidRect(left, top, right - left, bottom - top, m_mask ? RGB(0, 0, 0) : colour);
    }
    // A one-pixel frame round the rectangle's inside.
    void Frame(int left, int top, int right, int bottom, COLORREF colour) {
        // Four one-pixel strips along the inner edges. For example, Frame(3, 1, 13, 15) paints
        // rows 1 and 14 and columns 3 and 12.
        Fill(left, top, right, top + 1, colour);
        Fill(left, bottom - 1, right, bottom, colour);
        Fill(left, top, left + 1, bottom, colour);
        Fill(right - 1, top, right, bottom, colour);
    }

private:
    CDC& m_dc;
    bool m_mask;
};

// A key cap of the colour given, lit along its top edge.
void KeyCap(IconPainter& p, COLORREF face, COLORREF edge) {
    // Order matters because later fills cover earlier ones. The edge block goes first, and the
    // face on top of it leaves one edge pixel at the left, top and right and rows 12 and 13 at the
    // bottom. Row 3 is then painted white.
    p.Fill(1, 2, 15, 14, edge);
    p.Fill(2, 3, 14, 12, face);
    p.Fill(2, 3, 14, 4, RGB(255, 255, 255));
}

// The same calls run once for the colour painter and once for the mask painter, so the shape of
// the mask matches the picture pixel for pixel. An unknown id paints nothing.
void Paint(UINT id, IconPainter& p) {
    switch (id) {
    case IDI_ITEM_TERMINAL_KEY:
        KeyCap(p, RGB(208, 208, 208), RGB(64, 64, 64));
        p.Fill(6, 6, 10, 9, RGB(64, 64, 64));
        break;
    case IDI_ITEM_SCRIPT: // a written page
        p.Fill(3, 1, 13, 15, RGB(255, 255, 255));
        p.Frame(3, 1, 13, 15, RGB(0, 0, 0));
        for (int y : {4, 7, 10})
            p.Fill(5, y, 11, y + 1, RGB(0, 0, 160));
        break;
    case IDI_ITEM_SEQUENCE: // characters going out
        p.Fill(1, 3, 15, 13, RGB(255, 224, 96));
        p.Frame(1, 3, 15, 13, RGB(96, 64, 0));
        // An arrow pointing right. The shaft covers rows 7 and 8 from column 4 to 10, the head
        // covers column 10 for rows 6 to 9, and the tip is column 11 for rows 7 and 8.
        p.Fill(4, 7, 11, 9, RGB(0, 0, 0));
        p.Fill(10, 6, 11, 10, RGB(0, 0, 0));
        p.Fill(11, 7, 12, 9, RGB(0, 0, 0));
        break;
    case IDI_ITEM_APPLICATION: // a program's window
        p.Fill(1, 2, 15, 14, RGB(255, 255, 255));
        p.Frame(1, 2, 15, 14, RGB(0, 0, 0));
        p.Fill(2, 3, 14, 6, RGB(0, 0, 128));
        break;
    case IDI_MAPPING_MODE: // the key being mapped
        KeyCap(p, RGB(255, 208, 208), RGB(208, 0, 0));
        p.Fill(6, 6, 10, 9, RGB(208, 0, 0));
        break;
    case IDI_STICKY_OFF:
        KeyCap(p, RGB(208, 208, 208), RGB(96, 96, 96));
        break;
    case IDI_STICKY_ON: // a held key
        KeyCap(p, RGB(128, 224, 128), RGB(0, 112, 0));
        // Covers KeyCap's white top row in the dark edge colour, so the held key loses its lit
        // edge.
        p.Fill(2, 3, 14, 4, RGB(0, 112, 0));
        break;
    default:
        break;
    }
}

// Must list the same ids that Paint draws. KeyMapIcon checks this before it touches its cache, so
// an unknown id never gets a cache entry.
bool Known(UINT id) {
    switch (id) {
    case IDI_ITEM_TERMINAL_KEY:
    case IDI_ITEM_SCRIPT:
    case IDI_ITEM_SEQUENCE:
    case IDI_ITEM_APPLICATION:
    case IDI_MAPPING_MODE:
    case IDI_STICKY_OFF:
    case IDI_STICKY_ON:
        return true;
    default:
        return false;
    }
}

// The colour bitmap starts black and the mask starts white. Mask painting turns the shape black,
// so only the untouched pixels stay white and count as transparent.
HICON MakeIcon(UINT id) {
    CBitmap colour;
    CBitmap mask;
    CDC dc;
    // If any of the three objects can't be made, the result is null. KeyMapIcon then keeps null in
    // its cache and tries again on the next call.
    if (!colour.CreateBitmap(kSide, kSide, 1, 32, nullptr) || !mask.CreateBitmap(kSide, kSide, 1, 32, nullptr) ||
        !dc.CreateCompatibleDC(nullptr))
        return nullptr;
    CBitmap* old = dc.SelectObject(&colour);
    dc.FillSolidRect(0, 0, kSide, kSide, RGB(0, 0, 0));
    IconPainter picture(dc, false);
    Paint(id, picture);
    // Selecting the mask bitmap replaces the colour bitmap in the same context, and the colour
    // picture stays as it was painted.
    dc.SelectObject(&mask);
    dc.FillSolidRect(0, 0, kSide, kSide, RGB(255, 255, 255));
    IconPainter shape(dc, true);
    Paint(id, shape);
    // Puts the context's original bitmap back, so neither of the two bitmaps is left selected in
    // it.
    dc.SelectObject(old);
    ICONINFO info;
    info.hbmColor = colour;
    info.hbmMask = mask;
    return CreateIconIndirect(&info);
}

} // namespace

HICON KeyMapIcon(UINT id) {
    static std::map<UINT, HICON> made; // the user-interface thread's
    if (!Known(id))
        return nullptr;
    // operator[] adds a null entry on the first lookup, and the reference lets MakeIcon's result
    // fill that entry in place.
    HICON& icon = made[id];
    if (!icon)
        icon = MakeIcon(id);
    return icon;
}

// Item types map to IDI numbers. typeFile is shown with the application icon, and any other type
// gives null without going through KeyMapIcon.
HICON ItemTypeIcon(int type) {
    switch (type) {
    case CMapItem::typeTerminalKey:
        return KeyMapIcon(IDI_ITEM_TERMINAL_KEY);
    case CMapItem::typeScript:
        return KeyMapIcon(IDI_ITEM_SCRIPT);
    case CMapItem::typeSequence:
        return KeyMapIcon(IDI_ITEM_SEQUENCE);
    case CMapItem::typeFile:
        return KeyMapIcon(IDI_ITEM_APPLICATION);
    default:
        return nullptr;
    }
}
