// The sample control (see CSampleText.h).
#include "rules/CSampleText.h"

#include <algorithm>
#include <vector>

#include "platform/SystemColors.h"
#include "platform/Variant.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Palette.h"
#include "utils/CDib.h"
#include "utils/LibraryStartup.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// A highlight that would vanish on white gets this grey instead.
constexpr COLORREF kLightHighlight = 0xE4E4E4;
constexpr std::size_t kLongestSubstitute = 29;
constexpr std::size_t kShortenedSubstitute = 27;

// The sample whose timer drives the blink phase, and whether its appearance blinks.
CSampleText* g_blinkOwner = nullptr;
bool g_blinkOwnerBlinks = false;

bool IsPaletteIndex(COLORREF colour) {
    return (colour & 0xFF000000u) == 0x01000000u;
}

// Brighter and dimmer move a palette colour within its group of three shades.
COLORREF Brighter(COLORREF colour) {
    if (!IsPaletteIndex(colour))
        return colour;
    DWORD index = colour & 0xFFFFFF;
    return (index + 1) / 3 == index / 3 ? PALETTEINDEX(static_cast<WORD>(index + 1)) : colour;
}
COLORREF Dimmer(COLORREF colour) {
    if (!IsPaletteIndex(colour))
        return colour;
    DWORD index = colour & 0xFFFFFF;
    return index > 0 && (index - 1) / 3 == index / 3 ? PALETTEINDEX(static_cast<WORD>(index - 1)) : colour;
}

COLORREF Channels(int red, int green, int blue) {
    auto fit = [](int value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); };
    return RGB(fit(red), fit(green), fit(blue));
}

struct Pens {
    COLORREF topLeft;
    COLORREF bottomRight;
    bool dotted = false;
    bool inner = false;
    COLORREF innerTopLeft = 0;
    COLORREF innerBottomRight = 0;
};

} // namespace

BEGIN_MESSAGE_MAP(CSampleText, CButton)
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSampleText::CSampleText() {
    m_appearance.AttributeKey = CAttributeMap::KeyRule;
    m_appearance.SetToDefault();
}

CSampleText::~CSampleText() {
    if (g_blinkOwner == this)
        g_blinkOwner = nullptr;
}

void CSampleText::SetFontHandles(const HFONT* fonts) {
    m_fonts = fonts;
}

void CSampleText::SetOptionalPalette(CPalette* palette) {
    m_palette = palette;
}

BOOL CSampleText::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style = (cs.style & ~static_cast<LONG>(BS_TYPEMASK)) | static_cast<LONG>(BS_OWNERDRAW);
    return CButton::PreCreateWindow(cs);
}

void CSampleText::DrawItem(LPDRAWITEMSTRUCT item) {
    // The windowing layer paints owner-drawn buttons without erasing their background first.
    NoteBlinking();
    if (CDC* dc = CDC::FromHandle(item->hDC))
        DrawItemHere(dc, item->rcItem);
}

CString CSampleText::DisplayText(const CAttributeMap& appearance, const CString& text) {
    if (!appearance.TextSubstitute)
        return text;
    const CString& substitute = appearance.SubstitutionText;
    // Characters are counted, and cut only where one begins (a UTF-8 continuation byte begins none).
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < substitute.size(); ++i) {
        if ((static_cast<unsigned char>(substitute[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    if (starts.size() <= kLongestSubstitute)
        return substitute;
    if (appearance.SubstitutionAlignment == 2)
        return "..." + substitute.substr(starts[starts.size() - kShortenedSubstitute]);
    return substitute.substr(0, starts[kShortenedSubstitute]) + "...";
}

void CSampleText::DrawItemHere(CDC* dc, const RECT& rect) {
    const CAttributeMap& look = m_appearance;
    CPalette* oldPalette = nullptr;
    if (m_palette) {
        oldPalette = dc->SelectPalette(m_palette, FALSE);
        dc->RealizePalette();
    }
    const std::u16string text = Utf8ToUtf16(DisplayText(look, m_hWnd ? GetWindowTextString() : m_sampleText));
    CFont* oldFont = nullptr;
    if (m_fonts && m_fonts[0])
        oldFont = dc->SelectObject(CFont::FromHandle(m_fonts[0]));
    TEXTMETRICA metrics{};
    dc->GetTextMetrics(&metrics);
    // The pitch bit is set for a variable-pitch font, whose cells take its widest character.
    const int cell = std::max<int>(1, (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) ? metrics.tmMaxCharWidth
                                                                                    : metrics.tmAveCharWidth);
    const int length = static_cast<int>(text.size());

    dc->FillSolidRect(&rect, kBlack);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int textWidth = length * cell;
    const int textHeight = metrics.tmHeight;
    RECT textRect{rect.left + (width - textWidth) / 2, rect.top + (height - textHeight) / 2, 0, 0};
    textRect.right = textRect.left + textWidth;
    textRect.bottom = textRect.top + textHeight;
    textRect.left = std::max(textRect.left, rect.left);
    textRect.right = std::min(textRect.right, rect.right);
    const int x = (rect.left + rect.right) / 2 - textWidth / 2;
    const int y = textRect.top;

    const bool reverse = look.Reverse == 1;
    COLORREF foreground =
        look.ForegroundStyle == COLOUR_STYLE_CUSTOM ? look.ForegroundColour : m_defaultForeground;
    COLORREF background =
        look.BackgroundStyle == COLOUR_STYLE_CUSTOM ? look.BackgroundColour : m_defaultBackground;
    if (reverse)
        std::swap(foreground, background);
    const COLORREF base = ResolveColorRef(dc->GetSafeHdc(), background);
    const int red = GetRValue(base), green = GetGValue(base), blue = GetBValue(base);
    m_highlight = Channels(red + 128, green + 128, blue + 128);
    m_shadow =
        Channels(std::min(red - 64, red / 2), std::min(green - 64, green / 2), std::min(blue - 64, blue / 2));
    auto systemBackground = [&](int colour) {
        background = GetSysColor(reverse ? COLOR_HIGHLIGHT : colour);
        m_highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
        m_shadow = GetSysColor(COLOR_BTNSHADOW);
    };
    if (look.BackgroundStyle == COLOUR_STYLE_3D_OBJECTS || m_defaultBackgroundKind == COLOUR_STYLE_3D_OBJECTS)
        systemBackground(COLOR_BTNFACE);
    else if (look.BackgroundStyle == COLOUR_STYLE_WINDOW || m_defaultBackgroundKind == COLOUR_STYLE_WINDOW)
        systemBackground(COLOR_WINDOW);
    if (look.ForegroundStyle == COLOUR_STYLE_3D_OBJECTS || m_defaultForegroundKind == COLOUR_STYLE_3D_OBJECTS)
        foreground = GetSysColor(reverse ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    else if (look.ForegroundStyle == COLOUR_STYLE_WINDOW || m_defaultForegroundKind == COLOUR_STYLE_WINDOW)
        foreground = GetSysColor(reverse ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    if (look.Brighter == 1)
        foreground = Brighter(foreground);
    else if (look.Dimmer == 1)
        foreground = Dimmer(foreground);
    const bool invisible = look.Invisible == 1;
    if (invisible)
        foreground = background;

    dc->FillSolidRect(&textRect, background);
    dc->SetBkMode(TRANSPARENT);

    bool imageInFront = false;
    CAttributeMap* imageOwner = look.ImageMode == 1   ? &m_appearance
                                : look.ImageMode == 2 ? &m_underlying
                                                      : nullptr;
    if (imageOwner && imageOwner->ImageMode == 1 && PaintImage(dc, *imageOwner, textRect, cell))
        imageInFront = imageOwner->ImagePlacement == 1;

    if (!imageInFront) {
        if (look.BorderBehindText)
            DrawBorder(dc, textRect, cell, foreground);
        const bool blinkedOff = look.Blink == 1 && l_bBlinkCurrentlyOff;
        if (!invisible && !blinkedOff && length > 0) {
            const std::vector<int> advances(text.size(), cell);
            COLORREF textColour = foreground;
            auto out = [&](int atX, int atY, COLORREF colour) {
                dc->SetTextColor(colour);
                dc->ExtTextOutW(atX, atY, ETO_CLIPPED, &textRect, reinterpret_cast<const WCHAR*>(text.data()),
                                static_cast<UINT>(text.size()), advances.data());
                textColour = colour;
            };
            switch (look.TextStyle) {
            case TEXT_STYLE_SHADOWED:
                out(x + 1, y + 1, m_shadow);
                out(x, y, foreground);
                break;
            case TEXT_STYLE_EMBOSSED_IN:
            case TEXT_STYLE_EMBOSSED_OUT: {
                const int t = look.TextStyle == TEXT_STYLE_EMBOSSED_IN ? 1 : -1;
                out(x + t, y + t, m_highlight);
                out(x, y + t, m_highlight);
                out(x, y, m_shadow);
                break;
            }
            case TEXT_STYLE_EMBOSSED_IN_COLOR:
            case TEXT_STYLE_EMBOSSED_OUT_COLOR: {
                const int t = look.TextStyle == TEXT_STYLE_EMBOSSED_IN_COLOR ? 1 : -1;
                out(x + t, y + t, m_highlight);
                out(x, y + t, m_highlight);
                out(x - t, y - t, m_shadow);
                out(x, y - t, m_shadow);
                out(x, y, foreground);
                break;
            }
            case TEXT_STYLE_BOLD:
                out(x, y, foreground);
                out(x + 1, y, foreground);
                break;
            default:
                out(x, y, foreground);
                break;
            }
            if (look.Underline == 1) {
                CPen pen(PS_SOLID, 1, textColour);
                CPen* oldPen = dc->SelectObject(&pen);
                dc->MoveTo(textRect.left, textRect.bottom - 2);
                dc->LineTo(textRect.right, textRect.bottom - 2);
                dc->SelectObject(oldPen);
            }
        }
    }
    if (!look.BorderBehindText)
        DrawBorder(dc, textRect, cell, foreground);

    if (oldFont)
        dc->SelectObject(oldFont);
    if (m_palette)
        dc->SelectPalette(oldPalette, FALSE);
}

BOOL CSampleText::PaintImage(CDC* dc, CAttributeMap& owner, const RECT& r, int cellWidth) {
    CDib* image = owner.GetImage();
    if (!image)
        return FALSE;
    switch (owner.ImageStyle) {
    case 0:
        image->PaintLoadedDIB(dc, TRUE, &r);
        break;
    case 2:
        for (int left = r.left; left < r.right; left += cellWidth) {
            const RECT cellRect{left, r.top, std::min<LONG>(left + cellWidth, r.right), r.bottom};
            image->PaintLoadedDIB(dc, TRUE, &cellRect);
        }
        break;
    default: {
        // Tiles at the picture's own size from the top left; the last ones are cut at the rectangle.
        const LONG width = image->GetWidth();
        const LONG height = image->GetHeight();
        if (width <= 0 || height <= 0)
            return FALSE;
        for (LONG top = r.top; top < r.bottom; top += height)
            for (LONG left = r.left; left < r.right; left += width) {
                const RECT source{0, 0, std::min(width, r.right - left), std::min(height, r.bottom - top)};
                const RECT destination{left, top, left + source.right, top + source.bottom};
                image->PaintLoadedDIB(dc, FALSE, &destination, &source);
            }
        break;
    }
    }
    return TRUE;
}

void CSampleText::DrawBorder(CDC* dc, const RECT& r, int cellWidth, COLORREF colour) {
    const COLORREF innerHighlight = m_highlight == kWhite ? kLightHighlight : m_highlight;
    Pens pens{};
    switch (m_appearance.BorderStyle) {
    case BORDER_RAISED:
        pens = {m_highlight, m_shadow};
        break;
    case BORDER_SUNKEN:
        pens = {m_shadow, m_highlight};
        break;
    case BORDER_WINDOWS_BUTTON:
        pens = {kWhite, kBlack, false, true, innerHighlight, m_shadow};
        break;
    case BORDER_WINDOWS_EDIT_FIELD:
        pens = {m_shadow, kWhite, false, true, kBlack, innerHighlight};
        break;
    case BORDER_SIMPLE:
        pens = {colour, colour};
        break;
    case BORDER_DASHED:
        pens = {colour, colour, true};
        break;
    case BORDER_ETCHED:
        pens = {m_shadow, m_highlight, false, true, m_highlight, m_shadow};
        break;
    default:
        return;
    }
    const int style = pens.dotted ? PS_DOT : PS_SOLID;
    CPen topLeft(style, 1, pens.topLeft);
    CPen bottomRight(style, 1, pens.bottomRight);
    CPen innerTopLeft(PS_SOLID, 1, pens.innerTopLeft);
    CPen innerBottomRight(PS_SOLID, 1, pens.innerBottomRight);
    CPen* oldPen = dc->SelectObject(&bottomRight);
    auto line = [&](CPen* pen, int x1, int y1, int x2, int y2) {
        dc->SelectObject(pen);
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
    };
    if (!m_appearance.MergeHorizontalSame && cellWidth > 0) {
        for (int g = r.left + cellWidth; g < r.right; g += cellWidth) {
            line(&bottomRight, g - 1, r.bottom - 1, g - 1, r.top);
            line(&topLeft, g, r.bottom - 1, g, r.top);
            if (pens.inner) {
                line(&innerBottomRight, g - 2, r.bottom - 2, g - 2, r.top + 1);
                line(&innerTopLeft, g + 1, r.bottom - 2, g + 1, r.top + 1);
            }
        }
    }
    auto outline = [&](CPen* tl, CPen* br, const RECT& box) {
        dc->SelectObject(br);
        dc->MoveTo(box.left, box.bottom - 1);
        dc->LineTo(box.right - 1, box.bottom - 1);
        dc->LineTo(box.right - 1, box.top - 1);
        dc->SelectObject(tl);
        dc->MoveTo(box.right - 1, box.top);
        dc->LineTo(box.left, box.top);
        dc->LineTo(box.left, box.bottom - 1);
    };
    outline(&topLeft, &bottomRight, r);
    if (pens.inner)
        outline(&innerTopLeft, &innerBottomRight, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    dc->SelectObject(oldPen);
}

BOOL CSampleText::OnEraseBkgnd() {
    NoteBlinking();
    return TRUE;
}

void CSampleText::NoteBlinking() {
    if (!m_hWnd)
        return;
    if (!g_blinkOwner) {
        g_blinkOwner = this;
        m_blinkTimer = SetTimer(kBlinkTimer, kBlinkInterval);
    }
    if (g_blinkOwner == this)
        g_blinkOwnerBlinks = m_appearance.Blink == 1;
}

void CSampleText::OnTimer(UINT_PTR id) {
    if (id != kBlinkTimer) {
        CButton::OnTimer(id);
        return;
    }
    l_bBlinkCurrentlyOff = !l_bBlinkCurrentlyOff;
    if (g_blinkOwner == this && g_blinkOwnerBlinks) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CSampleText::StopBlinkTimer() {
    if (m_blinkTimer) {
        KillTimer(kBlinkTimer);
        m_blinkTimer = 0;
    }
    if (g_blinkOwner == this)
        g_blinkOwner = nullptr;
}

void CSampleText::OnClose() {
    StopBlinkTimer();
    CButton::OnClose();
}

void CSampleText::OnDestroy() {
    StopBlinkTimer();
    CButton::OnDestroy();
}
