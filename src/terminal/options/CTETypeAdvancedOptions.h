// The Advanced page of the Terminal Settings sheet: the compatibility switches that apply to the chosen
// emulation, shown as a tree of ticks. OK copies them into the terminal data and keeps the
// national-mode switch as the user's default for new sessions.
#pragma once

#include <array>

#include "platform/ui/CTreeCtrl.h"
#include "utils/CAdvancedOptions.h"
#include "utils/CHelpDialog.h"

class CTeData;

namespace qrt::term::options {

class CTETypeAdvancedOptions : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CTETypeAdvancedOptions)
public:
    CTETypeAdvancedOptions(CTeData* data, const CString& emulatorName);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Ignore auto-wrap, reset colours with the attributes, reset sets national mode, ignore 8-bit CSI.
    std::array<DWORD, 4> m_Values{};

protected:
    afx_msg void OnClickTree(NMHDR* header, LRESULT* result);
    afx_msg void OnKeyDownTree(NMHDR* header, LRESULT* result);
    // F1 over the tree asks for the help of the option under the pointer.
    afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CTeData* m_pData;
    CString m_strEmulator;
    CTreeCtrl m_tree;
    CAdvancedOptionsEngine m_engine;
};

} // namespace qrt::term::options
