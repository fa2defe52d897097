// A question with up to four answer buttons; the answer is the number of the button (1-4). Escape and
// the close box answer as the second button.
#pragma once

#include <array>

#include "platform/ui/CDialog.h"

class CdlgQuestion : public CDialog {
public:
    explicit CdlgQuestion(CWnd* parent = nullptr);

    std::array<CString, 4> m_strButton;
    CString m_strQuestion;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnButton(UINT id);

    DECLARE_MESSAGE_MAP()
};
