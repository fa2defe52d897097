// The picture of the run dialog's clip: a child window inside the clip control that draws the clip's
// current frame, scaled by a whole factor and centred (the layer's clip control draws nothing itself).
#pragma once

#include "ping/CClipFrames.h"
#include "platform/ui/CWnd.h"

class CClipView : public CWnd {
public:
    // Fills the control's client area.
    BOOL Create(CWnd* control);
    // The frame to show (none when the index is outside the clip).
    void Show(const CClipFrames* clip, int frame);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    const CClipFrames* m_clip = nullptr;
    int m_frame = 0;
};
