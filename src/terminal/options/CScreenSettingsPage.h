// The Display page of the Terminal Settings sheet: normal and wide column counts, starting in wide mode,
// the screen's lines (without the emulation's status lines), the scrollback size, block or line cursor
// and the cursor's blink rate. Values live in the page until the sheet stores them on OK.
#pragma once

#include "terminal/options/CBlinkArea.h"
#include "utils/CHelpDialog.h"

class CTeData;

namespace qrt::term::options {

class CScreenSettingsPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CScreenSettingsPage)
public:
    // The limits of the fields, as the terminal data can hold them.
    static constexpr int kMinColumns = 20, kMaxColumns = 200;
    static constexpr int kMinLines = 1, kMaxLines = 100;
    static constexpr int kMinScrollback = 0, kMaxScrollback = 5000;
    // The blink rate moves in steps of 125 ms from 2000 ms (left) to steady (right).
    static constexpr int kBlinkStep = 125, kBlinkSlowest = 2000, kBlinkPositions = 16;

    CScreenSettingsPage();

    void Load(CTeData* data);
    void Store(CTeData* data) const;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_nNormalColumns = 0;
    int m_nWideColumns = 0;
    int m_bStartWide = 0;
    int m_nLines = 0;
    int m_nScrollback = 0;
    int m_nCursorStyle = -1; // 0 block, 1 line
    int m_nBlinkRate = 0;    // milliseconds, 0 steady

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnCursorStyle();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

private:
    // The track bar's position for a blink rate: a rate between two steps shows at the slower one, a rate
    // beyond the ends at that end.
    static int BlinkPosition(int rate);
    // Shows the range message and puts the caret into the field; FALSE.
    BOOL RefuseField(int id, int minimum, int maximum);

public:
    CBlinkArea m_blinkSample;
};

} // namespace qrt::term::options
