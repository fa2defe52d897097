// Button pictures drawn in code.
#include "terminal/toolbars/ButtonPictures.h"

#include <cstdlib>

namespace qrt::term::toolbars {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;
constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr COLORREF kDark = RGB(0, 0, 0);
constexpr COLORREF kLight = RGB(255, 255, 255);

struct Canvas {
    COLORREF pixel[kHeight][kWidth];
    Canvas() {
        for (auto& row : pixel)
            for (auto& p : row)
                p = kMask;
    }
    void Set(int x, int y, COLORREF c) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            pixel[y][x] = c;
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
};

void PutWord(std::vector<unsigned char>& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> Encode(const Canvas& canvas) {
    const int stride = (kWidth * 3 + 3) & ~3;
    const unsigned imageSize = static_cast<unsigned>(stride * kHeight);
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    PutWord(out, 14 + 40 + imageSize, 4);
    PutWord(out, 0, 4);
    PutWord(out, 14 + 40, 4);
    PutWord(out, 40, 4);
    PutWord(out, kWidth, 4);
    PutWord(out, kHeight, 4);
    PutWord(out, 1, 2);
    PutWord(out, 24, 2);
    PutWord(out, 0, 4);
    PutWord(out, imageSize, 4);
    PutWord(out, 2835, 4);
    PutWord(out, 2835, 4);
    PutWord(out, 0, 4);
    PutWord(out, 0, 4);
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF c = canvas.pixel[y][x];
            out.push_back(GetBValue(c));
            out.push_back(GetGValue(c));
            out.push_back(GetRValue(c));
        }
        for (int pad = kWidth * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

} // namespace

namespace {

Canvas Draw(ButtonShape shape, COLORREF colour) {
    Canvas c;
    switch (shape) {
    case ButtonShape::Separator:
        c.Fill(7, 1, 8, 14, RGB(128, 128, 128));
        c.Fill(8, 1, 9, 14, kLight);
        break;
    case ButtonShape::Missing:
        c.Fill(2, 1, 14, 14, kLight);
        c.Frame(2, 1, 14, 14, RGB(128, 128, 128));
        for (int i = 0; i < 8; ++i) {
            c.Set(4 + i, 3 + i, RGB(192, 0, 0));
            c.Set(11 - i, 3 + i, RGB(192, 0, 0));
        }
        break;
    case ButtonShape::Globe:
    case ButtonShape::Circle:
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int dx = 2 * x - 15, dy = 2 * y - 14;
                const int d = dx * dx + dy * dy;
                if (d <= 13 * 13)
                    c.Set(x, y, d >= 11 * 11 ? kDark : colour);
            }
        if (shape == ButtonShape::Globe) {
            for (int y = 2; y < 13; ++y)
                c.Set(7, y, kLight);
            for (int x = 2; x < 14; ++x)
                c.Set(x, 7, kLight);
        }
        break;
    case ButtonShape::Keys:
        c.Fill(0, 3, 16, 12, RGB(192, 192, 192));
        c.Frame(0, 3, 16, 12, kDark);
        for (int x = 2; x < 14; x += 3) {
            c.Fill(x, 5, x + 2, 7, colour);
            c.Fill(x, 8, x + 2, 10, colour);
        }
        break;
    case ButtonShape::Script:
        c.Fill(3, 0, 13, 15, kLight);
        c.Frame(3, 0, 13, 15, kDark);
        for (int y = 3; y < 13; y += 3)
            c.Fill(5, y, 11, y + 1, colour);
        break;
    case ButtonShape::Square:
        c.Fill(2, 1, 14, 14, colour);
        c.Frame(2, 1, 14, 14, kDark);
        break;
    case ButtonShape::Triangle:
        for (int y = 1; y < 14; ++y) {
            const int half = (y * 7) / 13;
            for (int x = 8 - half; x <= 7 + half; ++x)
                c.Set(x, y, y == 13 ? kDark : colour);
        }
        break;
    case ButtonShape::Diamond:
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (std::abs(2 * x - 15) + std::abs(2 * y - 14) <= 14)
                    c.Set(x, y, colour);
        break;
    case ButtonShape::Bars:
        for (int i = 0; i < 4; ++i)
            c.Fill(1 + 4 * i, 13 - 3 * (i + 1), 4 + 4 * i, 14, colour);
        break;
    }
    return c;
}

} // namespace

std::vector<unsigned char> MakeButtonPicture(ButtonShape shape, COLORREF colour) {
    return Encode(Draw(shape, colour));
}

std::vector<unsigned char> MakeButtonBits(ButtonShape shape, COLORREF colour) {
    const Canvas c = Draw(shape, colour);
    std::vector<unsigned char> bits;
    for (const auto& row : c.pixel)
        for (COLORREF p : row) {
            bits.push_back(GetBValue(p));
            bits.push_back(GetGValue(p));
            bits.push_back(GetRValue(p));
            bits.push_back(0);
        }
    return bits;
}

} // namespace qrt::term::toolbars
