// The cursor blink sample.
#include "terminal/options/CBlinkArea.h"

namespace qrt::term::options {

// Blinks a sample cursor by flipping m_bVisible on a timer and repainting, and Draw paints the
// background and then, only while visible, a white block or line. The timer runs only while the
// window exists and the interval is positive; SetInterval restarts it and OnDestroy stops it.
BEGIN_MESSAGE_MAP(CBlinkArea, CStatic)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CBlinkArea::SetCursorStyle(int style) {
    m_nStyle = style;
    if (m_hWnd)
        Invalidate();
}

void CBlinkArea::SetInterval(int interval) {
    // An unchanged interval returns here, so the current blink phase is kept.
    if (interval == m_nInterval)
        return;
    if (m_hWnd && m_nInterval > 0)
        KillTimer(kTimer);
    m_nInterval = interval;
    if (m_hWnd && m_nInterval > 0)
        SetTimer(kTimer, static_cast<UINT>(m_nInterval), nullptr);
    // Starting visible means a steady (0) interval never leaves the cursor hidden.
    m_bVisible = TRUE;
    if (m_hWnd)
        Invalidate();
}

void CBlinkArea::OnTimer(UINT_PTR id) {
    if (id != kTimer) {
        CStatic::OnTimer(id);
        return;
    }
    m_bVisible = !m_bVisible;
    Invalidate();
}

void CBlinkArea::OnDestroy() {
    if (m_nInterval > 0)
        KillTimer(kTimer);
    CStatic::OnDestroy();
}

void CBlinkArea::Draw(CDC* dc, const RECT& client) const {
    dc->FillSolidRect(&client, m_background);
    if (!m_bVisible)
        return;
    const int width = client.right - client.left, height = client.bottom - client.top;
    // A 40x20 client gives left 15, right 25, top 5, bottom 15: a 10x10 block centred in the area.
    RECT cursor{client.left + width / 8 * 3, client.top + height / 4, client.right - width / 8 * 3,
                client.bottom - height / 4};
    if (m_nStyle == 1) {
        // For that block the line style moves top by 10*3/4 = 7, leaving the bottom three rows;
        // the check below keeps at least one row.
        cursor.top += (cursor.bottom - cursor.top) * 3 / 4;
        if (cursor.top >= cursor.bottom)
            cursor.top = cursor.bottom - 1;
    }
    dc->FillSolidRect(&cursor, m_cursor);
}

} // namespace qrt::term::options
