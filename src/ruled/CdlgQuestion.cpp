// The rules editor's question dialog.
#include "ruled/CdlgQuestion.h"

#include "platform/ui/DialogGallery.h"
#include "ruled/RulesEditorResources.h"

namespace {

// For the gallery: the question of a switching rule whose page is gone, as the document asks it.
const qrt::ui::GallerySample kGallerySample(IDD_QUESTION, [] {
    // Only two answers are set, so the third and fourth buttons stay hidden.
    CdlgQuestion question;
    question.m_strQuestion = RulesEditorString(IDS_SWITCH_RULE_NO_PAGE);
    question.m_strButton[0] = RulesEditorString(IDS_BUTTON_DELETE);
    question.m_strButton[1] = RulesEditorString(IDS_BUTTON_NO_PAGE);
    question.DoModal();
});

} // namespace

BEGIN_MESSAGE_MAP(CdlgQuestion, CDialog)
ON_COMMAND_RANGE(IDC_QUESTION_BUTTON1, IDC_QUESTION_BUTTON4, OnButton)
END_MESSAGE_MAP()

CdlgQuestion::CdlgQuestion(CWnd* parent) : CDialog(IDD_QUESTION, parent) {}

// Buttons whose text is empty are hidden, so the question shows only the answers given. A button
// absent from the template is skipped.
BOOL CdlgQuestion::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(RulesEditorString(IDS_EDITOR_TITLE));
    for (int i = 0; i < 4; ++i) {
        CWnd* button = GetDlgItem(IDC_QUESTION_BUTTON1 + i);
        if (!button)
            continue;
        const CString& text = m_strButton[static_cast<std::size_t>(i)];
        button->SetWindowText(text);
        button->ShowWindow(text.empty() ? SW_HIDE : SW_SHOW);
    }
    SetDlgItemText(IDC_QUESTION_TEXT, m_strQuestion);
    return TRUE;
}

// The answer is the button's offset from the first button plus one; for example,
// IDC_QUESTION_BUTTON1 + 2 gives 3. This relies on the four IDs being consecutive.
void CdlgQuestion::OnButton(UINT id) {
    EndDialog(static_cast<int>(id - IDC_QUESTION_BUTTON1 + 1));
}

void CdlgQuestion::OnCancel() {
    EndDialog(2);
}
