// The escape-sequence dialog.
#include "kmap/CEscDlg.h"

#include "kmap/KeyMapProgramResources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "utils/CRemoteSequence.h"

BEGIN_MESSAGE_MAP(CEscDlg, CHelpDialog)
ON_BN_CLICKED(IDC_RETURN, OnReturn)
ON_BN_CLICKED(IDC_TAB, OnTab)
ON_BN_CLICKED(IDC_NEWLINE, OnNewline)
ON_BN_CLICKED(IDC_BACKSPACE, OnBackspace)
ON_BN_CLICKED(IDC_ESCAPE, OnEscape)
END_MESSAGE_MAP()

CEscDlg::CEscDlg(CWnd* parent) : CHelpDialog(IDD_ESCAPE_SEQUENCE, parent) {}

void CEscDlg::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_SEQUENCE, m_strSequence);
}

void CEscDlg::InsertControlChar(int code) {
    auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_SEQUENCE));
    if (!edit)
        return;
    // The edit replaces its own selection: its positions count characters, which are several bytes each
    // in the UTF-8 of the text beyond ASCII.
    edit->ReplaceSel(CRemoteSequence::UnParse(CString(1, static_cast<char>(code)), FALSE).c_str(), TRUE);
    edit->SetFocus();
}

void CEscDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (m_strSequence.empty()) {
        AfxMessageBox(KeyMapProgramString(IDS_NO_SEQUENCE));
        return;
    }
    EndDialog(IDOK);
}
