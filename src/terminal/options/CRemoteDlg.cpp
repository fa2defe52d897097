// The Remote System dialog.
#include "terminal/options/CRemoteDlg.h"

#include <cstring>
#include <vector>

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Controls.h"
#include "terminal/options/OptionsResources.h"
#include "utils/HostNames.h"
#include "utils/MRUList.h"

namespace qrt::term::options {

// The first call passes no buffer and only asks for the list's size; a size of 0 leaves the combo
// box empty and nothing selected.
IMPLEMENT_DYNAMIC(CRemoteDlg, CHelpDialog)

CRemoteDlg::CRemoteDlg(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD_REMOTE_SYSTEM), parent) {
    m_lpDialogTemplate = OptionsTemplate(IDD_REMOTE_SYSTEM);
}

BOOL CRemoteDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    CenterWindow();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_REMOTE_SYSTEM));
    DWORD size = 0;
    GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, nullptr, &size, FALSE);
    if (combo && size > 0) {
        std::vector<char> buffer(size);
        // The buffer holds strings each ended by a NUL; the walk stops at an empty string or at
        // the buffer's end, adding entries in stored order.
        if (GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, buffer.data(), &size,
                       FALSE) == 0)
            for (const char* entry = buffer.data(); entry < buffer.data() + buffer.size() && *entry;
                 entry += std::strlen(entry) + 1)
                combo->AddString(entry);
        // Selects the first entry; this runs even when the second read fails and the list stays
        // empty.
        combo->SetCurSel(0);
    }
    return TRUE;
}

void CRemoteDlg::OnOK() {
    GetDlgItemText(IDC_REMOTE_SYSTEM, m_strRemoteSystem);
    // A refused name is reported and the dialog stays open with the refused text left in
    // m_strRemoteSystem.
    if (const CString refusal = HostNameRefusal(m_strRemoteSystem); !refusal.empty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // An empty name that passes the check closes the dialog but is not added to the list.
    if (!m_strRemoteSystem.empty())
        AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList,
                        m_strRemoteSystem.c_str(), kRemoteSystemMRULimit, FALSE);
    CHelpDialog::OnOK();
}

} // namespace qrt::term::options
