// The refusal of a host access list shown to the user (see HostAccessList.h).
#include "utils/CNetNannyDlg.h"
#include "utils/HostAccessList.h"

BOOL NNValidateURL(LPCSTR url, BOOL show) {
    const CString reason = HostListRefusal(url);
    if (reason.empty())
        return TRUE;
    if (show)
        CNetNannyDlg(nullptr, reason).DoModal();
    return FALSE;
}
