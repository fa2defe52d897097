// The Line Drawing Alternatives page: whether box-drawing characters are drawn as shapes instead of
// font glyphs, in which style and line size, with a live sample.
#pragma once

#include "engine/CLineDrawingSampleTextArea.h"
#include "utils/CHelpDialog.h"

class CTeData;

namespace qrt::term::options {

class CAlternativeLineDrawing : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CAlternativeLineDrawing)
public:
    explicit CAlternativeLineDrawing(CTeData* data);
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    afx_msg void OnEnable();
    afx_msg void OnStyle();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

private:
    int SelectedStyle() const;
    void ApplyEnabling();
    void ApplyStyle();

    CTeData* m_pData;
    CLineDrawingSampleTextArea m_sample;
    BOOL m_bInitialised = FALSE;
};

} // namespace qrt::term::options
