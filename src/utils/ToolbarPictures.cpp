// Toolbar button pictures drawn in code, pixel by pixel: at 16 x 15 pixels hand-placed strokes stay
// sharp where scaled artwork would blur.
#include "utils/ToolbarPictures.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kWidth = kToolbarPictureWidth;
constexpr int kHeight = kToolbarPictureHeight;

constexpr COLORREF kDark = RGB(0, 0, 0);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
// Light grey parts; never the strip background itself.
constexpr COLORREF kSilver = RGB(216, 216, 216);
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kBlue = RGB(0, 64, 192);
constexpr COLORREF kRed = RGB(208, 0, 0);
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kGreen = RGB(0, 144, 0);
constexpr COLORREF kDarkGreen = RGB(0, 96, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kFolder = RGB(232, 184, 48);
constexpr COLORREF kFolderFront = RGB(255, 224, 112);
constexpr COLORREF kGold = RGB(224, 168, 0);
constexpr COLORREF kBrown = RGB(144, 88, 32);
constexpr COLORREF kSkin = RGB(248, 200, 152);

class Canvas {
public:
    explicit Canvas(COLORREF background) : m_background(background), m_pixels(kWidth * kHeight, background) {}

    COLORREF Background() const { return m_background; }
    void Set(int x, int y, COLORREF c) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            m_pixels[static_cast<std::size_t>(y * kWidth + x)] = c;
    }
    void Fill(int left, int top, int right, int bottom, COLORREF c) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Set(x, y, c);
    }
    void Frame(int left, int top, int right, int bottom, COLORREF c) {
        for (int x = left; x < right; ++x) {
            Set(x, top, c);
            Set(x, bottom - 1, c);
        }
        for (int y = top; y < bottom; ++y) {
            Set(left, y, c);
            Set(right - 1, y, c);
        }
    }
    void Box(int left, int top, int right, int bottom, COLORREF fill, COLORREF edge) {
        Fill(left, top, right, bottom, fill);
        Frame(left, top, right, bottom, edge);
    }
    void Line(int x0, int y0, int x1, int y1, COLORREF c) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            Set(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                return;
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }
    // A disc around a centre given in half pixels (so that it may sit between pixels), with a ring of
    // the edge colour about one pixel wide.
    void Disc(int centreX2, int centreY2, int radius2, COLORREF fill, COLORREF edge) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int dx = 2 * x + 1 - centreX2, dy = 2 * y + 1 - centreY2;
                const int d = dx * dx + dy * dy;
                if (d <= radius2 * radius2)
                    Set(x, y, d > (radius2 - 2) * (radius2 - 2) ? edge : fill);
            }
    }
    const std::vector<COLORREF>& Pixels() const { return m_pixels; }

private:
    COLORREF m_background;
    std::vector<COLORREF> m_pixels;
};

// A sheet of paper with its top right corner folded over.
void Page(Canvas& c, int left, int top, int right, int bottom) {
    c.Box(left, top, right, bottom, kLight, kDark);
    constexpr int kFold = 3;
    const int corner = right - 1 - kFold;
    for (int k = 0; k <= kFold; ++k) {
        for (int x = corner + k + 1; x < right; ++x)
            c.Set(x, top + k, c.Background());
        for (int x = corner + 1; x < corner + k; ++x)
            c.Set(x, top + k, kSilver);
        c.Set(corner + k, top + k, kDark);
        c.Set(corner, top + k, kDark);
    }
    c.Fill(corner, top + kFold, right - 1, top + kFold + 1, kDark);
}

// Lines of text on a page.
void TextLines(Canvas& c, int left, int top, int right, int bottom, COLORREF colour) {
    for (int y = top; y < bottom; y += 2)
        c.Fill(left, y, right - ((y / 2) % 2 ? 2 : 0), y + 1, colour);
}

// A filled arrow head pointing up or down with its tip at (x, tip) and a shaft below or above it.
void VerticalArrow(Canvas& c, int x, int tip, int height, bool up, COLORREF colour) {
    const int step = up ? 1 : -1;
    for (int k = 0; k < 4; ++k)
        c.Fill(x - k, tip + step * k, x + k + 1, tip + step * k + 1, colour);
    for (int k = 4; k < height; ++k)
        c.Fill(x - 1, tip + step * k, x + 2, tip + step * k + 1, colour);
}

void RightArrow(Canvas& c, int tail, int tip, int y, COLORREF colour) {
    for (int k = 0; k < 4; ++k)
        c.Fill(tip - k, y - k, tip - k + 1, y + k + 1, colour);
    c.Fill(tail, y - 1, tip - 3, y + 2, colour);
}

void Cross(Canvas& c, int left, int top, int size, COLORREF colour) {
    for (int k = 0; k < size; ++k) {
        c.Fill(left + k, top + k, left + k + 2, top + k + 1, colour);
        c.Fill(left + size - k - 1, top + k, left + size - k + 1, top + k + 1, colour);
    }
}

void Plus(Canvas& c, int centreX, int centreY, int arm, COLORREF colour, COLORREF edge) {
    c.Fill(centreX - arm - 1, centreY - 2, centreX + arm + 2, centreY + 2, edge);
    c.Fill(centreX - 2, centreY - arm - 1, centreX + 2, centreY + arm + 2, edge);
    c.Fill(centreX - arm, centreY - 1, centreX + arm + 1, centreY + 1, colour);
    c.Fill(centreX - 1, centreY - arm, centreX + 1, centreY + arm + 1, colour);
}

// The capital A of the font pictures, 2 pixels thick, from (left, bottom) to a peak height tall.
void LetterA(Canvas& c, int left, int bottom, int height, COLORREF colour) {
    const int half = height / 2;
    const int peak = bottom - height;
    c.Line(left, bottom, left + half, peak, colour);
    c.Line(left + 1, bottom, left + half + 1, peak, colour);
    c.Line(left + half + 1, peak, left + 2 * half + 1, bottom, colour);
    c.Line(left + half + 2, peak, left + 2 * half + 2, bottom, colour);
    c.Fill(left + half / 2 + 1, bottom - height / 3, left + 2 * half + 1 - half / 2, bottom - height / 3 + 1,
           colour);
}

void Monitor(Canvas& c) {
    c.Box(0, 0, 16, 12, kSilver, kDark);
    c.Fill(2, 2, 14, 10, kDark);
    c.Fill(3, 3, 8, 4, RGB(0, 224, 0));
    c.Fill(3, 5, 11, 6, RGB(0, 224, 0));
    c.Fill(3, 7, 6, 8, RGB(0, 224, 0));
    c.Fill(6, 7, 7, 8, kLight);
    c.Fill(6, 12, 10, 13, kShadow);
    c.Box(3, 13, 13, 15, kSilver, kDark);
}

void ApplicationWindow(Canvas& c) {
    c.Box(0, 1, 16, 14, kLight, kDark);
    c.Fill(1, 2, 15, 4, kNavy);
    c.Fill(12, 2, 14, 3, kLight);
    c.Fill(2, 6, 7, 7, kShadow);
    c.Fill(2, 8, 10, 9, kShadow);
    c.Box(9, 9, 14, 12, kGreen, kDarkGreen);
}

void Palette(Canvas& c) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = 2 * x + 1 - 16, dy = 2 * y + 1 - 15;
            // An ellipse 16 wide and 13 high: (dx/16)^2 + (dy/13)^2 <= 1, scaled to integers.
            const int d = dx * dx * 169 + dy * dy * 256;
            if (d <= 169 * 256)
                c.Set(x, y, d > 130 * 256 ? kDark : RGB(240, 208, 152));
        }
    c.Box(3, 4, 6, 7, kRed, kDarkRed);
    c.Box(7, 2, 10, 5, kYellow, kGold);
    c.Box(11, 4, 14, 7, kBlue, kNavy);
    c.Box(9, 8, 12, 11, kGreen, kDarkGreen);
    c.Fill(4, 9, 6, 11, c.Background());
}

void Draw(Canvas& c, ToolbarPicture picture, COLORREF colour) {
    switch (picture) {
    case ToolbarPicture::Separator:
        c.Fill(7, 1, 8, 14, kShadow);
        c.Fill(8, 1, 9, 14, kLight);
        break;
    case ToolbarPicture::Missing:
        c.Box(2, 1, 14, 14, kLight, kShadow);
        for (int i = 0; i < 8; ++i) {
            c.Set(4 + i, 3 + i, RGB(192, 0, 0));
            c.Set(11 - i, 3 + i, RGB(192, 0, 0));
        }
        break;
    case ToolbarPicture::Globe:
    case ToolbarPicture::Circle:
        c.Disc(16, 15, 13, colour, kDark);
        if (picture == ToolbarPicture::Globe) {
            c.Fill(7, 2, 8, 13, kLight);
            c.Fill(2, 7, 14, 8, kLight);
        }
        break;
    case ToolbarPicture::Keys:
        c.Box(0, 3, 16, 12, kSilver, kDark);
        for (int x = 2; x < 14; x += 3) {
            c.Fill(x, 5, x + 2, 7, colour);
            c.Fill(x, 8, x + 2, 10, colour);
        }
        break;
    case ToolbarPicture::Script:
        c.Box(3, 0, 13, 15, kLight, kDark);
        for (int y = 3; y < 13; y += 3)
            c.Fill(5, y, 11, y + 1, colour);
        break;
    case ToolbarPicture::Square:
        c.Box(2, 1, 14, 14, colour, kDark);
        break;
    case ToolbarPicture::Triangle:
        for (int y = 1; y < 14; ++y) {
            const int half = (y * 7) / 13;
            c.Fill(8 - half, y, 8 + half, y + 1, y == 13 ? kDark : colour);
        }
        break;
    case ToolbarPicture::Diamond:
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (std::abs(2 * x - 15) + std::abs(2 * y - 14) <= 14)
                    c.Set(x, y, colour);
        break;
    case ToolbarPicture::Bars:
        for (int i = 0; i < 4; ++i)
            c.Fill(1 + 4 * i, 13 - 3 * (i + 1), 4 + 4 * i, 14, colour);
        break;

    case ToolbarPicture::NewPage:
        Page(c, 3, 0, 13, 15);
        break;
    case ToolbarPicture::OpenFolder:
        c.Box(0, 2, 6, 5, kFolder, kDark);
        c.Box(0, 4, 12, 14, kFolder, kDark);
        for (int y = 7; y < 14; ++y) {
            const int shift = (13 - y) / 2;
            c.Fill(1 + shift, y, 14 + shift - 1, y + 1, y == 7 || y == 13 ? kDark : kFolderFront);
            c.Set(1 + shift, y, kDark);
            c.Set(14 + shift - 1, y, kDark);
        }
        c.Line(12, 1, 14, 3, kBlue);
        c.Line(14, 3, 14, 5, kBlue);
        c.Fill(12, 1, 14, 2, kBlue);
        break;
    case ToolbarPicture::Floppy:
        c.Box(1, 0, 15, 15, kNavy, kDark);
        c.Box(4, 0, 12, 5, kSilver, kDark);
        c.Fill(9, 1, 11, 4, kNavy);
        c.Box(3, 7, 13, 15, kLight, kDark);
        c.Fill(5, 9, 11, 10, kShadow);
        c.Fill(5, 11, 11, 12, kShadow);
        break;
    case ToolbarPicture::Scissors:
        c.Line(4, 0, 9, 8, kShadow);
        c.Line(5, 0, 10, 8, kDark);
        c.Line(11, 0, 6, 8, kShadow);
        c.Line(10, 0, 5, 8, kDark);
        c.Disc(8, 22, 8, c.Background(), kRed);
        c.Disc(24, 22, 8, c.Background(), kRed);
        break;
    case ToolbarPicture::CopyPages:
        Page(c, 0, 0, 9, 11);
        TextLines(c, 2, 4, 6, 10, kNavy);
        Page(c, 6, 4, 15, 15);
        TextLines(c, 8, 8, 13, 14, kNavy);
        break;
    case ToolbarPicture::Clipboard:
        c.Box(0, 1, 12, 15, kBrown, kDark);
        c.Box(3, 0, 9, 3, kSilver, kDark);
        Page(c, 6, 5, 16, 15);
        TextLines(c, 8, 9, 14, 14, kNavy);
        break;
    case ToolbarPicture::Terminal:
        Monitor(c);
        break;
    case ToolbarPicture::Application:
        ApplicationWindow(c);
        break;
    case ToolbarPicture::Palette:
        Palette(c);
        break;
    case ToolbarPicture::RulesTable:
        c.Box(0, 1, 16, 14, kLight, kDark);
        c.Fill(1, 2, 15, 4, kNavy);
        for (int y = 6; y < 13; y += 3)
            c.Fill(1, y, 15, y + 1, kShadow);
        c.Fill(6, 4, 7, 13, kShadow);
        c.Fill(1, 7, 15, 9, kYellow);
        c.Fill(6, 7, 7, 9, kShadow);
        break;
    case ToolbarPicture::FontLarger:
        LetterA(c, 0, 14, 12, kDark);
        VerticalArrow(c, 13, 0, 8, true, kGreen);
        break;
    case ToolbarPicture::FontSmaller:
        LetterA(c, 1, 14, 7, kDark);
        VerticalArrow(c, 13, 8, 8, false, kRed);
        break;
    case ToolbarPicture::PlugConnected:
        c.Fill(0, 6, 3, 9, kDark);
        c.Box(2, 3, 8, 12, kGreen, kDarkGreen);
        c.Box(8, 2, 14, 13, kGreen, kDarkGreen);
        c.Fill(7, 5, 9, 6, kDarkGreen);
        c.Fill(7, 9, 9, 10, kDarkGreen);
        c.Fill(13, 6, 16, 9, kDark);
        break;
    case ToolbarPicture::PlugDisconnected:
        c.Fill(0, 6, 1, 9, kDark);
        c.Box(0, 3, 5, 12, kRed, kDarkRed);
        c.Fill(5, 4, 8, 6, kShadow);
        c.Fill(5, 9, 8, 11, kShadow);
        c.Box(10, 2, 15, 13, kRed, kDarkRed);
        c.Fill(15, 6, 16, 9, kDark);
        c.Line(9, 0, 7, 3, kDark);
        c.Line(7, 12, 9, 14, kDark);
        break;
    case ToolbarPicture::StopScript:
        c.Box(1, 0, 11, 15, kLight, kDark);
        for (int y = 3; y < 13; y += 3)
            c.Fill(3, y, 9, y + 1, kGreen);
        c.Box(7, 6, 16, 15, kRed, kLight);
        c.Frame(8, 7, 15, 14, kDarkRed);
        break;
    case ToolbarPicture::User:
        c.Disc(16, 9, 9, kSkin, kDark);
        for (int y = 9; y < kHeight; ++y) {
            const int half = std::min(6, 3 + (y - 9));
            c.Fill(8 - half, y, 8 + half, y + 1, kBlue);
            c.Set(8 - half, y, kDark);
            c.Set(8 + half - 1, y, kDark);
        }
        c.Fill(2, 14, 14, 15, kDark);
        break;
    case ToolbarPicture::PasswordKey:
        c.Disc(9, 15, 9, kGold, kDark);
        c.Fill(3, 6, 6, 9, c.Background());
        c.Box(8, 6, 16, 9, kGold, kDark);
        c.Box(11, 8, 13, 12, kGold, kDark);
        c.Box(13, 8, 15, 11, kGold, kDark);
        break;
    case ToolbarPicture::SendTerminalType:
        Monitor(c);
        // A white halo keeps the arrow apart from the monitor behind it.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                RightArrow(c, 8 + dx, std::min(15, 14 + dx), 10 + dy, kLight);
        RightArrow(c, 8, 14, 10, kGreen);
        break;
    case ToolbarPicture::Lifebuoy:
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int dx = 2 * x + 1 - 16, dy = 2 * y + 1 - 15;
                const int d = dx * dx + dy * dy;
                if (d > 15 * 15 || d < 5 * 5)
                    continue;
                const bool edge = d > 13 * 13 || d < 7 * 7;
                const bool red = (dx > 0) == (dy > 0);
                c.Set(x, y, edge ? kDark : red ? kRed : kLight);
            }
        break;
    case ToolbarPicture::CommandPrompt:
        c.Box(0, 1, 16, 14, kDark, kShadow);
        c.Line(2, 4, 4, 6, kLight);
        c.Line(4, 6, 2, 8, kLight);
        c.Fill(6, 9, 11, 10, kLight);
        break;
    case ToolbarPicture::ReturnArrow:
        c.Fill(11, 1, 14, 10, kNavy);
        c.Fill(4, 7, 14, 10, kNavy);
        for (int k = 0; k < 5; ++k)
            c.Fill(1 + k, 8 - k, 2 + k, 9 + k, kNavy);
        break;
    case ToolbarPicture::StopSquare:
        c.Box(2, 1, 14, 13, kRed, kDarkRed);
        c.Fill(3, 2, 13, 3, RGB(255, 96, 96));
        break;
    case ToolbarPicture::RecordDot:
        c.Disc(16, 15, 12, kRed, kDarkRed);
        c.Fill(5, 4, 7, 6, RGB(255, 128, 128));
        break;
    case ToolbarPicture::PropertySheet:
        c.Box(2, 0, 14, 15, kLight, kDark);
        for (int y = 3; y < 13; y += 4) {
            c.Box(4, y - 1, 7, y + 2, kLight, kDark);
            c.Fill(8, y, 12, y + 1, kNavy);
        }
        c.Set(5, 2, kGreen);
        c.Set(5, 6, kGreen);
        break;
    case ToolbarPicture::ButtonRule:
        c.Fill(0, 3, 16, 13, kSilver);
        c.Fill(0, 3, 15, 4, kLight);
        c.Fill(0, 3, 1, 12, kLight);
        c.Fill(0, 12, 16, 13, kDark);
        c.Fill(15, 3, 16, 13, kDark);
        c.Fill(1, 11, 15, 12, kShadow);
        c.Fill(14, 4, 15, 12, kShadow);
        c.Fill(4, 7, 11, 8, kDark);
        break;
    case ToolbarPicture::EditField:
        c.Fill(0, 3, 16, 13, kLight);
        c.Fill(0, 3, 16, 4, kShadow);
        c.Fill(0, 3, 1, 13, kShadow);
        c.Fill(1, 4, 15, 5, kDark);
        c.Fill(1, 4, 2, 12, kDark);
        c.Fill(5, 6, 6, 11, kDark);
        c.Fill(4, 5, 7, 6, kDark);
        c.Fill(4, 11, 7, 12, kDark);
        break;
    case ToolbarPicture::Highlight:
        c.Fill(0, 1, 12, 2, kShadow);
        c.Fill(0, 4, 16, 11, kYellow);
        c.Fill(1, 7, 6, 9, kDark);
        c.Fill(8, 7, 14, 9, kDark);
        c.Fill(0, 13, 10, 14, kShadow);
        break;
    case ToolbarPicture::DeleteCross:
        Cross(c, 2, 2, 11, kRed);
        break;
    case ToolbarPicture::ArrowUp:
        VerticalArrow(c, 7, 1, 13, true, kNavy);
        break;
    case ToolbarPicture::ArrowDown:
        VerticalArrow(c, 7, 13, 13, false, kNavy);
        break;
    case ToolbarPicture::AddPage:
        Page(c, 1, 0, 11, 15);
        Plus(c, 11, 10, 3, kGreen, kLight);
        break;
    case ToolbarPicture::DeletePage:
        Page(c, 1, 0, 11, 15);
        c.Fill(7, 6, 16, 15, kLight);
        Cross(c, 8, 7, 7, kRed);
        break;
    case ToolbarPicture::AddPlus:
        Plus(c, 7, 7, 6, kGreen, kDarkGreen);
        break;
    case ToolbarPicture::Brush:
        c.Line(14, 0, 8, 6, kBrown);
        c.Line(15, 1, 9, 7, kBrown);
        c.Line(15, 0, 9, 6, kBrown);
        c.Box(6, 6, 10, 10, kSilver, kDark);
        for (int k = 0; k < 5; ++k)
            c.Fill(1 + k, 9 + k - 1, 7, 10 + k, kBlue);
        c.Line(1, 13, 6, 9, kNavy);
        break;
    case ToolbarPicture::ExitDoor:
        c.Box(1, 0, 10, 15, kBrown, kDark);
        c.Fill(3, 2, 8, 13, RGB(176, 120, 56));
        c.Set(7, 8, kGold);
        RightArrow(c, 6, 15, 7, kGreen);
        break;

    case ToolbarPicture::TextEditor:
        // A spiral-bound notepad with ruled lines.
        c.Box(2, 1, 14, 15, kLight, kDark);
        TextLines(c, 4, 5, 12, 14, kBlue);
        for (int x = 3; x < 14; x += 2)
            c.Fill(x, 0, x + 1, 3, kShadow);
        break;
    case ToolbarPicture::Calculator:
        c.Box(2, 0, 14, 15, kSilver, kDark);
        c.Box(4, 2, 12, 5, RGB(208, 232, 208), kDark);
        c.Fill(8, 3, 11, 4, kDark);
        for (int y = 7; y < 14; y += 2)
            for (int x = 4; x < 12; x += 2)
                c.Set(x, y, x == 10 ? kRed : kDark);
        break;
    case ToolbarPicture::RichText:
        // A page of text in several colours and weights.
        Page(c, 2, 0, 14, 15);
        c.Fill(4, 5, 11, 7, kRed);
        c.Fill(4, 8, 12, 9, kNavy);
        c.Fill(4, 10, 9, 11, kGreen);
        c.Fill(4, 12, 12, 13, kNavy);
        break;
    case ToolbarPicture::FolderListing:
        // A folder and its list of names.
        c.Box(0, 1, 5, 3, kFolder, kDark);
        c.Box(0, 2, 9, 8, kFolder, kDark);
        for (int y = 10; y < 15; y += 2) {
            c.Fill(1, y, 3, y + 1, kFolder);
            c.Fill(4, y, 15, y + 1, kDark);
        }
        c.Fill(11, 3, 15, 4, kDark);
        c.Fill(11, 5, 15, 6, kDark);
        break;
    case ToolbarPicture::Processes:
        // A monitor window with the bars of a load graph.
        c.Box(0, 1, 16, 14, kLight, kDark);
        c.Fill(1, 2, 15, 4, kNavy);
        for (int i = 0; i < 6; ++i) {
            const int height = 2 + (i * 5 + 3) % 7;
            c.Fill(2 + 2 * i, 13 - height, 3 + 2 * i, 13, i % 2 ? kGreen : kDarkGreen);
        }
        break;
    case ToolbarPicture::Users:
        // Two people, one behind the other.
        c.Disc(21, 7, 6, kSkin, kDark);
        for (int y = 7; y < 12; ++y) {
            const int half = std::min(4, 2 + (y - 7));
            c.Fill(10 - half, y, 11 + half, y + 1, kGreen);
        }
        c.Disc(11, 11, 7, kSkin, kDark);
        for (int y = 9; y < kHeight; ++y) {
            const int half = std::min(5, 2 + (y - 9));
            c.Fill(5 - half, y, 6 + half, y + 1, kBlue);
            c.Set(5 - half, y, kDark);
            c.Set(5 + half, y, kDark);
        }
        break;
    case ToolbarPicture::Printer:
        Page(c, 4, 0, 12, 6);
        c.Box(0, 5, 16, 12, kSilver, kDark);
        c.Fill(12, 7, 14, 8, kGreen);
        c.Box(3, 10, 13, 15, kLight, kDark);
        c.Fill(5, 12, 11, 13, kShadow);
        break;
    case ToolbarPicture::Envelope:
        c.Box(0, 3, 16, 13, kLight, kDark);
        c.Line(0, 3, 7, 9, kDark);
        c.Line(15, 3, 8, 9, kDark);
        c.Line(0, 12, 5, 8, kShadow);
        c.Line(15, 12, 10, 8, kShadow);
        break;
    case ToolbarPicture::WordProcessor:
        // A page under a blue band with a white W.
        Page(c, 3, 0, 15, 15);
        TextLines(c, 5, 9, 13, 14, kShadow);
        c.Fill(0, 2, 10, 8, kBlue);
        for (int k = 0; k < 2; ++k) {
            c.Line(1 + 4 * k, 3, 2 + 4 * k, 6, kLight);
            c.Line(2 + 4 * k, 6, 3 + 4 * k, 4, kLight);
            c.Line(3 + 4 * k, 4, 4 + 4 * k, 6, kLight);
            c.Line(4 + 4 * k, 6, 5 + 4 * k, 3, kLight);
        }
        break;
    case ToolbarPicture::Spreadsheet:
        c.Box(0, 1, 16, 14, kLight, kDark);
        c.Fill(1, 2, 15, 4, kGreen);
        for (int x = 5; x < 15; x += 4)
            c.Fill(x, 4, x + 1, 13, kShadow);
        for (int y = 6; y < 13; y += 2)
            c.Fill(1, y, 15, y + 1, kShadow);
        c.Fill(6, 7, 9, 8, kDarkGreen);
        break;
    case ToolbarPicture::Database:
        // A cylinder: three stacked discs seen from the side.
        for (int y = 2; y < 14; ++y)
            c.Fill(2, y, 14, y + 1, RGB(176, 96, 48));
        c.Fill(1, 2, 2, 14, kDark);
        c.Fill(14, 2, 15, 14, kDark);
        for (int band : {1, 5, 9, 13}) {
            c.Fill(3, band - 1, 13, band, kDark);
            c.Fill(2, band, 14, band + 1, band == 1 ? RGB(232, 160, 104) : kDark);
            c.Fill(3, band + 1, 13, band + 2, band == 13 ? kDark : RGB(232, 160, 104));
        }
        break;
    }
}

// The shapes' colours in a toolbar strip, where no caller chooses one.
COLORREF StockColour(ToolbarPicture picture) {
    switch (picture) {
    case ToolbarPicture::Keys:
        return kNavy;
    case ToolbarPicture::Script:
        return kGreen;
    default:
        return RGB(0, 96, 192);
    }
}

void PutWord(std::vector<unsigned char>& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

} // namespace

std::vector<COLORREF> DrawToolbarPicture(ToolbarPicture picture, COLORREF colour, COLORREF background) {
    Canvas canvas(background);
    Draw(canvas, picture, colour);
    return canvas.Pixels();
}

std::vector<unsigned char> EncodeBitmapFile(const std::vector<COLORREF>& pixels, int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    const unsigned imageSize = static_cast<unsigned>(stride * height);
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    PutWord(out, 14 + 40 + imageSize, 4);
    PutWord(out, 0, 4);
    PutWord(out, 14 + 40, 4);
    PutWord(out, 40, 4);
    PutWord(out, static_cast<unsigned>(width), 4);
    PutWord(out, static_cast<unsigned>(height), 4);
    PutWord(out, 1, 2);
    PutWord(out, 24, 2);
    PutWord(out, 0, 4);
    PutWord(out, imageSize, 4);
    PutWord(out, 2835, 4);
    PutWord(out, 2835, 4);
    PutWord(out, 0, 4);
    PutWord(out, 0, 4);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixels[static_cast<std::size_t>(y * width + x)];
            out.push_back(GetBValue(c));
            out.push_back(GetGValue(c));
            out.push_back(GetRValue(c));
        }
        for (int pad = width * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

std::vector<unsigned char> MakeToolbarBitmap(std::initializer_list<ToolbarPicture> pictures) {
    const int width = kWidth * static_cast<int>(pictures.size());
    std::vector<COLORREF> strip(static_cast<std::size_t>(width * kHeight), kToolbarStripBackground);
    int left = 0;
    for (ToolbarPicture picture : pictures) {
        const std::vector<COLORREF> one =
            DrawToolbarPicture(picture, StockColour(picture), kToolbarStripBackground);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                strip[static_cast<std::size_t>(y * width + left + x)] =
                    one[static_cast<std::size_t>(y * kWidth + x)];
        left += kWidth;
    }
    return EncodeBitmapFile(strip, width, kHeight);
}
