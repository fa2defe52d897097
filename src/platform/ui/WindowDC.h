// Device contexts of windows. CPaintDC draws on a window while it handles WM_PAINT (the paint event's
// painter); CClientDC and GetDC give a context of the window's screen at other times, good for
// measuring (fonts, resolution, text extents). A window's picture is drawn only while it paints: drawing
// on a CClientDC outside WM_PAINT is not shown (call Invalidate and draw in OnPaint or OnDraw instead).
#pragma once

#include "platform/ui/CDC.h"

class CWnd;

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    RECT m_rcPaint; // the part of the client area to paint: the invalidated part's bounds
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;
};

using CWindowDC = CClientDC;

// A context of the window's screen (NULL window: the whole screen); release it with ReleaseDC.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
