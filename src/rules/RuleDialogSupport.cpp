// Pieces shared by the rules agent's dialogs (see RuleDialogSupport.h).
#include "rules/RuleDialogSupport.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Controls.h"
#include "utils/CHintsDlg.h"
#include "utils/CdlgKeySequence.h"
#include "utils/RegistryHelpers.h"

namespace qrt::rules {

namespace {
std::mutex g_editorGuard; // guards g_keySequenceEditor
KeySequenceEditor g_keySequenceEditor;
} // namespace

int NextParameterNumber(const CString& text) {
    int next = 1;
    for (std::size_t at = text.find("<P"); at != CString::npos; at = text.find("<P", at + 2)) {
        if (at + 2 >= text.size())
            break;
        char digit = text[at + 2];
        if (digit >= '0' && digit <= '9' && digit - '0' >= next)
            next = digit - '0' + 1;
    }
    return next;
}

void InsertParameterToken(CWnd* dialog, int fieldId) {
    CWnd* field = dialog ? dialog->GetDlgItem(fieldId) : nullptr;
    if (!field)
        return;
    char token[32];
    std::snprintf(token, sizeof token, "<%s%d>", "P", NextParameterNumber(field->GetWindowTextString()));
    field->SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(token));
    field->SetFocus();
}

void ShowHint(UINT stringId) {
    HintUser(stringId);
}

BOOL EditKeySequence(CWnd* parent, CString& sequence) {
    KeySequenceEditor editor;
    {
        std::lock_guard lock(g_editorGuard);
        editor = g_keySequenceEditor;
    }
    if (editor)
        return editor(parent, sequence);
    CdlgKeySequence dialog(parent);
    dialog.m_strSequence = sequence;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    sequence = dialog.m_strSequence;
    return TRUE;
}

KeySequenceEditor SetKeySequenceEditor(KeySequenceEditor editor) {
    std::lock_guard lock(g_editorGuard);
    std::swap(editor, g_keySequenceEditor);
    return editor;
}

} // namespace qrt::rules
