// The picture of the run dialog's clip.
#include "ping/CClipView.h"

#include <algorithm>

#include "platform/ui/CDC.h"
#include "platform/ui/WindowDC.h"

BEGIN_MESSAGE_MAP(CClipView, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CClipView::Create(CWnd* control) {
    RECT rect;
    control->GetClientRect(&rect);
    // The view takes the control's client rectangle at creation and covers it. Its size does not
    // follow later changes.
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, control, 0);
}

void CClipView::Show(const CClipFrames* clip, int frame) {
    m_clip = clip;
    m_frame = frame;
    // Before the window exists, Show only stores the clip and frame. The next paint uses them.
    if (m_hWnd)
        Invalidate(FALSE);
}

void CClipView::OnPaint() {
    CPaintDC dc(this);
    // The paint DC is made before the early return, so the update region is validated even when
    // nothing is drawn.
    if (!m_clip || m_frame < 0 || m_frame >= m_clip->FrameCount())
        return;
    RECT rect;
    GetClientRect(&rect);
    const BITMAPINFOHEADER& header = m_clip->Info().bmiHeader;
    // This takes the largest whole factor that fits, but never less than 1. A 200x150 client with
    // a 64x48 clip gives min(3,3)=3: the picture is 192x144, placed at (4,3).
    const int scale =
        std::max<int>(1, std::min<int>(rect.right / header.biWidth, rect.bottom / header.biHeight));
    const int width = header.biWidth * scale, height = header.biHeight * scale;
    dc.StretchDIBits((rect.right - width) / 2, (rect.bottom - height) / 2, width, height, 0, 0,
                     header.biWidth, header.biHeight, m_clip->Frame(m_frame), &m_clip->Info(), DIB_RGB_COLORS,
                     SRCCOPY);
}
