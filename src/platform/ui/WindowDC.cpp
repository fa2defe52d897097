// Device contexts of windows over the paint event's painter, or over the screen for measuring.
#include "platform/ui/WindowDC.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

CPaintDC::CPaintDC(CWnd* window) : CDC(window ? CurrentPainter(window->m_hWnd) : nullptr) {
    m_rcPaint = RECT{};
    if (window)
        window->GetClientRect(&m_rcPaint);
    // While painting, only the part that was invalidated needs drawing.
    const QRect update = window ? CurrentPaintRect(window->m_hWnd) : QRect();
    if (!update.isEmpty())
        m_rcPaint = RECT{update.left(), update.top(), update.right() + 1, update.bottom() + 1};
    // Outside WM_PAINT there is nothing to draw on; the context still measures like the screen.
    if (!m_hDC)
        CreateIC("DISPLAY", nullptr, nullptr, nullptr);
}

CPaintDC::~CPaintDC() = default;

// While the window paints, its client context draws with the paint event's painter.
CClientDC::CClientDC(CWnd* window) : CDC(window ? CurrentPainter(window->m_hWnd) : nullptr) {
    if (!m_hDC)
        CreateIC("DISPLAY", nullptr, nullptr, nullptr);
}

HDC GetDC(HWND window) {
    QPainter* painter = window ? CurrentPainter(window) : nullptr;
    auto* dc = painter ? new CDC(painter) : new CDC;
    if (!painter)
        dc->CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    return dc->GetSafeHdc();
}

HDC GetWindowDC(HWND window) {
    return GetDC(window);
}

int ReleaseDC(HWND, HDC dc) {
    CDC* object = CDC::FromHandle(dc);
    if (!object)
        return 0;
    delete object;
    return 1;
}
