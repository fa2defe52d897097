// The Answer Back and CR/LF pages and the control-character buttons.
#include "terminal/options/TerminalTextPages.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "terminal/options/OptionsResources.h"
#include "utils/CRemoteSequence.h"

namespace qrt::term::options {

// With no dialog or no control of that id it returns quietly. Otherwise CRemoteSequence::UnParse
// turns the single character into its readable form, and that text is spliced into the edit's
// contents in place of the current selection.
void InsertControlCharacter(CWnd* dialog, int editId, char character) {
    CWnd* control = dialog ? dialog->GetDlgItem(editId) : nullptr;
    if (!control)
        return;
    auto* edit = static_cast<CEdit*>(control);
    const CString readable = CRemoteSequence::UnParse(CString(1, character), FALSE);
    CString text;
    edit->GetWindowText(text);
    int start = 0;
    int end = 0;
    edit->GetSel(start, end);
    // The selection is clamped to the text so that substr never runs past the end: start goes into
    // [0, size] and end into [start, size]. For example, with 5 characters and a reported
    // selection of 7..9, both become 5 and the form is appended.
    start = std::max(0, std::min(start, static_cast<int>(text.size())));
    end = std::max(start, std::min(end, static_cast<int>(text.size())));
    text = text.substr(0, static_cast<size_t>(start)) + readable + text.substr(static_cast<size_t>(end));
    edit->SetWindowText(text.c_str());
    // The caret goes just past the inserted form. Inserting a two-character form such as "\r" at 3
    // leaves the caret at 5.
    const int caret = start + static_cast<int>(readable.size());
    edit->SetSel(caret, caret);
    // The keyboard goes back to the edit, so typing continues there after a button has been
    // pressed.
    edit->SetFocus();
}

IMPLEMENT_DYNAMIC(CAnswerBackPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CAnswerBackPage, CHelpPropertyPage)
ON_COMMAND_RANGE(IDC_ANSWERBACK_RETURN, IDC_ANSWERBACK_ESCAPE, OnControlButton)
END_MESSAGE_MAP()

CAnswerBackPage::CAnswerBackPage() : CHelpPropertyPage(static_cast<UINT>(IDD_ANSWERBACK_PAGE), 0) {
    // The template used comes from OptionsTemplate, which replaces the one the base constructor
    // set from the id.
    m_lpDialogTemplate = OptionsTemplate(IDD_ANSWERBACK_PAGE);
}

void CAnswerBackPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_ANSWERBACK_TEXT, m_strMessage);
}

void CAnswerBackPage::OnControlButton(UINT id) {
    // A button picks its character by its offset from IDC_ANSWERBACK_RETURN. So the five button
    // ids in the command range must be consecutive and in the table's order.
    static constexpr char kCharacters[] = {13, 9, 10, 8, 27}; // Return, Tab, Newline, Backspace, Escape
    InsertControlCharacter(this, IDC_ANSWERBACK_TEXT, kCharacters[id - IDC_ANSWERBACK_RETURN]);
}

IMPLEMENT_DYNAMIC(CCRLFSettingsPage, CHelpPropertyPage)

CCRLFSettingsPage::CCRLFSettingsPage() : CHelpPropertyPage(static_cast<UINT>(IDD_CRLF_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_CRLF_PAGE);
}

void CCRLFSettingsPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    // DDX_Radio moves the zero-based index of the checked button within the group that starts at
    // the named id, not the terminal data's codes.
    DDX_Radio(dx, IDC_CRLF_INPUT_NONE, m_nInput);
    DDX_Radio(dx, IDC_CRLF_OUTPUT_NONE, m_nOutput);
}

} // namespace qrt::term::options
