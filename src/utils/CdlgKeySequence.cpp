// The "Define Sequence" dialog and its form for send-sequence entries.
#include "utils/CdlgKeySequence.h"

#include <cstdio>

#include "platform/Resources.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WindowApi.h"
#include "rules/RuleDialogSupport.h"
#include "utils/CRemoteSequence.h"
#include "utils/CceBase.h"
#include "utils/CdlgKeyTerminal.h"

namespace {

enum : int {
    IDC_SEQUENCE = 22118,
    IDC_SEQUENCE_LABEL = 22122,
    IDC_RETURN = 22113,
    IDC_TAB = 22114,
    IDC_NEWLINE = 22115,
    IDC_BACKSPACE = 22116,
    IDC_ESCAPE = 22117,
    IDC_DEL = 22119,
    IDC_PARAMETER = 22127,
    IDC_KEYBOARD_KEY = 22128,
    IDS_TITLE_LABEL = 20163,
};

} // namespace

BEGIN_MESSAGE_MAP(CdlgKeySequence, CHelpDialog)
ON_BN_CLICKED(IDC_RETURN, OnReturn)
ON_BN_CLICKED(IDC_TAB, OnTab)
ON_BN_CLICKED(IDC_NEWLINE, OnNewline)
ON_BN_CLICKED(IDC_BACKSPACE, OnBackspace)
ON_BN_CLICKED(IDC_ESCAPE, OnEscape)
ON_BN_CLICKED(IDC_DEL, OnDel)
ON_BN_CLICKED(IDC_PARAMETER, OnParameter)
ON_BN_CLICKED(IDC_KEYBOARD_KEY, OnKeyboardKey)
END_MESSAGE_MAP()

CdlgKeySequence::CdlgKeySequence(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {}

void CdlgKeySequence::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SEQUENCE, m_editSequence);
    DDX_Text(dx, IDC_SEQUENCE, m_strSequence);
}

BOOL CdlgKeySequence::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // Parameters exist only where an entry's sequence is sent with the selected screen text.
    GetDlgItem(IDC_PARAMETER)->ShowWindow(SW_HIDE);
    return TRUE;
}

void CdlgKeySequence::InsertText(const CString& text, BOOL canUndo) {
    m_editSequence.ReplaceSel(text.c_str(), canUndo);
    m_editSequence.SetFocus();
}

void CdlgKeySequence::OnReturn() {
    InsertText("\\r");
}

void CdlgKeySequence::OnTab() {
    InsertText("\\t");
}

void CdlgKeySequence::OnNewline() {
    InsertText("\\n");
}

void CdlgKeySequence::OnBackspace() {
    InsertText("\\b");
}

void CdlgKeySequence::OnEscape() {
    InsertText("\\E");
}

void CdlgKeySequence::OnDel() {
    InsertText("\\0177");
}

void CdlgKeySequence::OnParameter() {
    qrt::rules::InsertParameterToken(this, IDC_SEQUENCE);
}

void CdlgKeySequence::OnKeyboardKey() {
    CdlgKeyTerminal chooser(this);
    if (chooser.DoModal() == IDOK)
        InsertText(chooser.m_strResult, FALSE);
}

// ---------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CdlgceSendSequence, CdlgKeySequence)
ON_EN_CHANGE(IDC_TITLE, OnTextChanged)
ON_EN_CHANGE(IDC_SEQUENCE, OnTextChanged)
END_MESSAGE_MAP()

CdlgceSendSequence::CdlgceSendSequence(CceSendSequence* entry) : CdlgKeySequence(nullptr), m_pEntry(entry) {
    if (m_pEntry)
        m_strSequence = ReadableOf(m_pEntry->GetSequence());
}

CString CdlgceSendSequence::ReadableOf(const CString& bytes) {
    CString readable;
    for (unsigned char byte : bytes) {
        switch (byte) {
        case 0x08:
            readable += "\\b";
            break;
        case 0x09:
            readable += "\\t";
            break;
        case 0x0A:
            readable += "\\n";
            break;
        case 0x0D:
            readable += "\\r";
            break;
        case 0x1B:
            readable += "\\E";
            break;
        case 0x7F:
            readable += "\\0177";
            break;
        case '\\':
            readable += "\\\\";
            break;
        default:
            if (byte < 0x20) {
                readable += '^';
                readable += static_cast<char>(byte + 0x40);
            } else {
                // Bytes from 0x80 on stand for themselves, so that they come back unchanged.
                readable += static_cast<char>(byte);
            }
        }
    }
    return readable;
}

BOOL CdlgceSendSequence::OnInitDialog() {
    CdlgKeySequence::OnInitDialog();
    // The title row (a label above its field, as for the sequence) goes on top: everything moves down
    // by the height of the sequence's label and field.
    CWnd* label = GetDlgItem(IDC_SEQUENCE_LABEL);
    RECT labelRect{};
    RECT fieldRect{};
    label->GetWindowRect(&labelRect);
    ScreenToClient(&labelRect);
    m_editSequence.GetWindowRect(&fieldRect);
    ScreenToClient(&fieldRect);
    const int gap = fieldRect.top - labelRect.top;
    const int shift = fieldRect.bottom - labelRect.top + gap / 2;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* control = CWnd::FromHandle(child);
        RECT place{};
        control->GetWindowRect(&place);
        ScreenToClient(&place);
        control->MoveWindow(place.left, place.top + shift, place.right - place.left,
                            place.bottom - place.top);
    }
    RECT window{};
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, window.right - window.left, window.bottom - window.top + shift);

    const RECT titleLabel{labelRect.left, labelRect.top, labelRect.right, labelRect.bottom};
    m_labelTitle.Create(LoadResourceString(nullptr, IDS_TITLE_LABEL).c_str(), WS_CHILD | WS_VISIBLE,
                        titleLabel, this);
    const int titleTop = fieldRect.top;
    const RECT titleField{fieldRect.left, titleTop, fieldRect.right,
                          titleTop + (fieldRect.bottom - fieldRect.top)};
    m_editTitle.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, titleField, this,
                       IDC_TITLE);
    if (m_pEntry)
        m_editTitle.SetWindowText(m_pEntry->GetTitle());
    m_editTitle.SetSel(0, -1);
    m_editTitle.SetFocus();
    GetDlgItem(IDC_PARAMETER)->ShowWindow(SW_SHOW);
    OnTextChanged();
    return FALSE;
}

void CdlgceSendSequence::OnTextChanged() {
    if (!m_editTitle.m_hWnd)
        return;
    const bool filled =
        !m_editTitle.GetWindowTextString().empty() && !m_editSequence.GetWindowTextString().empty();
    GetDlgItem(IDOK)->EnableWindow(filled);
}

void CdlgceSendSequence::OnOK() {
    const CString title = m_editTitle.GetWindowTextString();
    if (!UpdateData(TRUE))
        return;
    if (m_pEntry) {
        m_pEntry->SetTitle(title.c_str());
        m_pEntry->SetSequence(CRemoteSequence::Parse(m_strSequence).c_str());
    }
    EndDialog(IDOK);
}
