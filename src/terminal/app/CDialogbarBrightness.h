// The colour intensity bar of the main frame: two sliders that change the screen's brightness (20 to 80
// per cent) and contrast (0 to 100 per cent) while they move, and a button for the appearance settings.
// Hidden until the user shows it from the View menu.
#pragma once

#include "platform/ui/ControlBars.h"

class CDialogbarBrightness : public CDialogBar {
    DECLARE_DYNAMIC(CDialogbarBrightness)

public:
    // Creates the bar hidden at the top of the frame, enabled when the user has control of the program.
    BOOL Create(CFrameWnd* parent);
    void SetBrightness(double brightness);
    void SetContrast(double contrast);
    double GetBrightness() const { return m_dBrightness; }
    double GetContrast() const { return m_dContrast; }

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

private:
    double m_dBrightness = 0.5;
    double m_dContrast = 0.8;
};
