// Lays out a plain-text print file on pages: printable bytes are drawn in runs, the text that reaches
// the right edge continues on the next row, CR, LF and their pairs end one line each (a line feed right
// after an automatic wrap adds no empty row), tab moves about seven characters on, form feed starts a
// new page. Bytes 0x80-0xFF are drawn as the PC's code page (Windows-1252) has them; other control bytes
// are dropped. The
// layout keeps its state from one block to the next, so a file may be fed in blocks of any size.
#pragma once

#include <cstddef>

#include "platform/Types.h"

namespace qrt::lpd {

// Where the layout draws: a printer page in the server, a recorder in tests.
class ITextSurface {
public:
    virtual ~ITextSurface() = default;
    virtual int MeasureText(const WCHAR* text, int count) = 0;
    virtual void DrawText(int x, int y, const WCHAR* text, int count) = 0;
    // Ends the page and starts the next.
    virtual void NewPage() = 0;
};

class CTextLayout {
public:
    // pageWidth, linesPerPage and lineHeight in device units; charWidth is the average character width.
    CTextLayout(ITextSurface& surface, int pageWidth, int linesPerPage, int lineHeight, int charWidth);
    // Lays out one block; stops early (returning false) when cancelled() turns true between runs.
    template <typename Cancelled> bool Feed(const BYTE* data, size_t size, Cancelled cancelled) {
        for (size_t p = 0; p < size;) {
            if (cancelled())
                return false;
            p = Step(data, size, p);
        }
        return true;
    }

private:
    size_t Step(const BYTE* data, size_t size, size_t p);
    void DrawRun(const WCHAR* run, int count);
    void LineFeed();
    void NewLine();
    void Tab();

    ITextSurface& m_surface;
    int m_pageWidth;
    int m_linesPerPage;
    int m_lineHeight;
    int m_charWidth;
    int m_row = 0;
    int m_pen = 0;
    bool m_lineFeedPending = false;
    bool m_carriageReturnPending = false;
    bool m_wrapped = false;
};

} // namespace qrt::lpd
