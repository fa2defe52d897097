// A window object kept between messages (a server's frame, a command's target, a timer's window) where
// the window may end first: it reads NULL once the window is destroyed or the object deleted, so that a
// late idle pass, message or timer finds no window rather than freed memory.
//
// Usage rules: on the user-interface thread; made from a window object that has its window (one not
// created yet reads NULL). Window handles are never given out twice, so the handle's record tells
// whether this object still has the window.
#pragma once

#include "platform/ui/CWnd.h"

template <class T> class CWndPtr {
public:
    CWndPtr() = default;
    CWndPtr(T* window) : m_pWindow(window), m_hWnd(window ? window->GetSafeHwnd() : nullptr) {}
    T* get() const {
        return m_hWnd && CWnd::FromHandlePermanent(m_hWnd) == static_cast<const CWnd*>(m_pWindow) ? m_pWindow
                                                                                                  : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_pWindow = nullptr;
    HWND m_hWnd = nullptr;
};
