// The text layout of print files; see CTextLayout.h.
#include "lpd/CTextLayout.h"

#include <algorithm>
#include <vector>

namespace qrt::lpd {
namespace {

// Bytes 0x80-0x9F as the PC's code page (Windows-1252) has them; 0 where it has no character.
constexpr WCHAR kHighControls[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

} // namespace

// Width, lines per page and character width are kept at least 1, so the layout still wraps and
// pages on zero or negative sizes; line height is taken as given.
CTextLayout::CTextLayout(ITextSurface& surface, int pageWidth, int linesPerPage, int lineHeight,
                         int charWidth)
    : m_surface(surface), m_pageWidth(std::max(pageWidth, 1)), m_linesPerPage(std::max(linesPerPage, 1)),
      m_lineHeight(lineHeight), m_charWidth(std::max(charWidth, 1)) {}

void CTextLayout::LineFeed() {
    // After an automatic wrap the row has already moved down, so a line feed then only clears the
    // mark and adds no empty row.
    if (!m_wrapped) {
        ++m_row;
        if (m_row >= m_linesPerPage) {
            m_surface.NewPage();
            m_row = 0;
            m_pen = 0;
        }
    }
    m_wrapped = false;
}

void CTextLayout::NewLine() {
    LineFeed();
    m_pen = 0;
}

void CTextLayout::Tab() {
    // Adds seven character widths and rounds down to a multiple of 8 units: with charWidth 10, pen
    // 0 goes to 64 and pen 25 to 88.
    m_pen = 8 * ((m_pen + 7 * m_charWidth) / 8);
    m_wrapped = false;
    if (m_pen >= m_pageWidth) {
        NewLine();
        m_wrapped = true;
    }
}

void CTextLayout::DrawRun(const WCHAR* run, int count) {
    while (count > 0) {
        // The longest head of the run that fits from the pen (widths grow with the count).
        int width = m_surface.MeasureText(run, count);
        int fit = count;
        if (m_pen + width > m_pageWidth) {
            // The whole run does not fit, so heads of 0 to count-1 characters are searched; mid
            // rounds up so the loop always narrows.
            int low = 0, high = count - 1;
            int lowWidth = 0;
            while (low < high) {
                int mid = (low + high + 1) / 2;
                int w = m_surface.MeasureText(run, mid);
                if (m_pen + w > m_pageWidth)
                    high = mid - 1;
                else
                    low = mid, lowWidth = w;
            }
            fit = low;
            width = fit == low && low > 0 ? lowWidth : 0;
        }
        if (fit == 0) {
            // Nothing fits after text on the row: the row ends and the run is retried from the
            // left edge; clearing the mark first makes even a second wrap in a row move down.
            if (m_pen > 0) {
                m_wrapped = false;
                NewLine();
                m_wrapped = true;
                continue;
            }
            // A character wider than the whole page: draw it alone, clipped, so the layout moves on.
            fit = 1;
            width = m_pageWidth;
        }
        m_surface.DrawText(m_pen, m_row * m_lineHeight, run, fit);
        // Reaching the edge exactly also wraps, marked so that a following line feed adds no row.
        if (m_pen + width >= m_pageWidth) {
            // Every automatic wrap moves down, also right after another one.
            m_wrapped = false;
            NewLine();
            m_wrapped = true;
        } else {
            m_pen += width;
            m_wrapped = false;
        }
        run += fit;
        count -= fit;
    }
}

size_t CTextLayout::Step(const BYTE* data, size_t size, size_t p) {
    // A line end is settled at the next byte, which may come in the next block: an LF not followed
    // by CR now returns to the left edge, a CR not followed by LF now moves down, so CR LF and LF
    // CR end one line each.
    if (m_lineFeedPending && data[p] != '\r') {
        m_pen = 0;
        m_lineFeedPending = false;
    } else if (m_carriageReturnPending && data[p] != '\n') {
        LineFeed();
        m_carriageReturnPending = false;
    }
    std::vector<WCHAR> run;
    BYTE control = 0;
    while (p < size) {
        BYTE b = data[p++];
        if (b == '\t' || b == '\n' || b == '\f' || b == '\r') {
            control = b;
            break;
        }
        // Bytes 0xA0-0xFF have the same code points in Windows-1252 and Unicode; other control
        // bytes, 0x7F and the table's gaps are dropped.
        if ((b >= 0x20 && b <= 0x7E) || b >= 0xA0)
            run.push_back(static_cast<WCHAR>(b));
        else if (b >= 0x80 && kHighControls[b - 0x80] != 0)
            run.push_back(kHighControls[b - 0x80]);
    }
    if (!run.empty())
        DrawRun(run.data(), static_cast<int>(run.size()));
    switch (control) {
    case '\t':
        Tab();
        break;
    case '\n':
        LineFeed();
        if (!m_carriageReturnPending && m_pen != 0)
            m_lineFeedPending = true;
        m_carriageReturnPending = false;
        break;
    case '\f':
        m_surface.NewPage();
        m_row = 0;
        m_pen = 0;
        m_wrapped = false;
        break;
    case '\r':
        m_pen = 0;
        if (!m_lineFeedPending)
            m_carriageReturnPending = true;
        m_wrapped = false;
        break;
    default:
        break;
    }
    // Returns the place after the control byte, so Feed checks for cancellation between runs.
    return p;
}

} // namespace qrt::lpd
