// The Display page's cursor sample: a small black area in which a white block or line cursor blinks at
// the chosen rate, so the user sees the cursor before applying it. An owner-drawn static; the page hands
// its drawing to Draw.
#pragma once

#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"

namespace qrt::term::options {

class CBlinkArea : public CStatic {
public:
    static constexpr UINT_PTR kTimer = 2;

    // 0 block, 1 line.
    void SetCursorStyle(int style);
    // Milliseconds; 0 steady.
    void SetInterval(int interval);
    int GetInterval() const { return m_nInterval; }
    BOOL IsCursorVisible() const { return m_bVisible; }
    void Draw(CDC* dc, const RECT& client) const;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bVisible = TRUE;
    int m_nStyle = 0;
    int m_nInterval = 0;
    COLORREF m_cursor = RGB(255, 255, 255);
    COLORREF m_background = RGB(0, 0, 0);
};

} // namespace qrt::term::options
