// The Remote System dialog: asks for the host of a new session, offering the hosts used before (the
// remote-system list of the registry, most recent first) and putting the chosen one at its head.
#pragma once

#include "utils/CHelpDialog.h"

namespace qrt::term::options {

class CRemoteDlg : public CHelpDialog {
    DECLARE_DYNAMIC(CRemoteDlg)
public:
    explicit CRemoteDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_strRemoteSystem; // the chosen name after OK
};

} // namespace qrt::term::options
