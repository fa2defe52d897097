// Pieces shared by the rules agent's dialogs (see RuleDialogSupport.h).
#include "rules/RuleDialogSupport.h"

#include "platform/ui/Controls.h"

namespace qrt::rules {

void InsertParameterToken(CWnd* dialog, int fieldId) {
    CWnd* field = dialog ? dialog->GetDlgItem(fieldId) : nullptr;
    if (!field)
        return;
    const CString token = NextParameterToken(field->GetWindowTextString());
    field->SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(token.c_str()));
    field->SetFocus();
}

BOOL EditKeySequence(CWnd* parent, CString& sequence) {
    CdlgKeySequence dialog(parent);
    dialog.m_strSequence = sequence;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    sequence = dialog.m_strSequence;
    return TRUE;
}

} // namespace qrt::rules
