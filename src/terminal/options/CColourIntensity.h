// The Color Intensity page: the brightness and contrast through which the screen's palette is drawn,
// whether the effect on the base colours is restricted, and the user's global defaults of the three.
#pragma once

#include "utils/CHelpDialog.h"

class CZnltermDoc;

namespace qrt::term::options {

class CColourIntensity : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CColourIntensity)
public:
    // Percentages on the track bars; the defaults.
    static constexpr int kMinBrightness = 20, kMaxBrightness = 80, kDefaultBrightness = 50;
    static constexpr int kMinContrast = 0, kMaxContrast = 100, kDefaultContrast = 80;

    CColourIntensity();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    double m_dBrightness = 0;
    double m_dContrast = 0;
    int m_bRestricted = 0;

    // A value as its track bar shows it: the percentage, truncated.
    static int Percentage(double value) { return static_cast<int>(value * 100); }

protected:
    afx_msg void OnRestoreDefault();
    afx_msg void OnRestoreGlobal();
    afx_msg void OnSaveGlobal();
    DECLARE_MESSAGE_MAP()

private:
    void Show(int brightness, int contrast, int restricted);
    void EnableRestoreGlobal();
};

// Shows the page on its own for the session and keeps the accepted values in the document; TRUE when
// accepted.
BOOL ConfigureColourIntensity(CZnltermDoc* document, CWnd* parent);

} // namespace qrt::term::options
