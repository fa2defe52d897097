// The settings dialogs of the menu and toolbar entries (see CdlgceEntries.h), and the entries'
// ConfigureDialog that runs them.
#include "utils/CdlgceEntries.h"

#include <cstdio>

#include "platform/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "utils/CPopupMenu.h"
#include "utils/CRemoteSequence.h"

namespace {

constexpr int IDC_TITLE_LABEL = 20167;
constexpr int IDC_TITLE = 20168;
constexpr int IDC_ACTION = 20165;
constexpr int IDC_ACTION_MENU = 20166;
constexpr int IDC_SCRIPT_NAME = 22126;
constexpr int IDC_SCRIPT_BROWSE = 22125;
constexpr int IDC_SEQUENCE = 22118;
constexpr int IDC_SEQUENCE_PARAMETER = 22127;
constexpr int IDC_SEQUENCE_TITLE_LABEL = 22309;
constexpr int IDC_SEQUENCE_TITLE = 22320;

constexpr UINT IDR_ACTION_MENU = 20137;
constexpr UINT ID_ACTION_BROWSE = 20198;
constexpr UINT ID_ACTION_PARAMETER = 20160;
constexpr UINT IDS_ACTION_FILTER = 22345;
constexpr UINT IDS_SCRIPT_FILTER = 22289;
constexpr UINT IDS_SCRIPT_EXTENSION = 22290;
constexpr UINT IDS_SEQUENCE_TITLE = 20163;

// The scheme each item of the action menu puts into the action.
const struct {
    // Compared with the value TrackPopupFromResource returns for the chosen menu item.
    UINT command;
    const char* text;
} kSchemes[] = {
    {20149, "http://"},  {20150, "ftp://"}, {20151, "telnet://"}, {20152, "gopher://"},
    {20153, "file:///"}, {20154, "news:"},  {20155, "mailto:"},
};

} // namespace

// ---------------------------------------------------------------- Action As

BEGIN_MESSAGE_MAP(CdlgceActionAs, CHelpDialog)
ON_EN_CHANGE(IDC_TITLE, OnChange)
ON_EN_CHANGE(IDC_ACTION, OnChange)
ON_BN_CLICKED(IDC_ACTION_MENU, OnMenuButton)
END_MESSAGE_MAP()

CdlgceActionAs::CdlgceActionAs(CceActionAs* entry, BOOL titleEditable, CWnd* parent)
    : CHelpDialog(static_cast<UINT>(IDD), parent), m_pEntry(entry), m_bTitleEditable(titleEditable) {}

// DDX_Control subclasses the action edit, so m_editAction can work on its selection; the two texts
// move between members and controls only through UpdateData.
void CdlgceActionAs::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ACTION, m_editAction);
    DDX_Text(dx, IDC_TITLE, m_strTitle);
    DDX_Text(dx, IDC_ACTION, m_strAction);
}

// The members are filled before the base OnInitDialog, whose data exchange copies them into the
// edits.
BOOL CdlgceActionAs::OnInitDialog() {
    m_strTitle = m_pEntry->GetTitle();
    m_strAction = m_pEntry->GetURL();
    CHelpDialog::OnInitDialog();
    // When the title may not be edited, its label and edit are disabled but still show the entry's
    // title.
    GetDlgItem(IDC_TITLE_LABEL)->EnableWindow(m_bTitleEditable);
    GetDlgItem(IDC_TITLE)->EnableWindow(m_bTitleEditable);
    EnableOK();
    return TRUE;
}

// Reads the controls rather than the members, which hold the typed text only after
// UpdateData(TRUE).
void CdlgceActionAs::EnableOK() {
    GetDlgItem(IDOK)->EnableWindow(!GetDlgItemTextString(IDC_TITLE).empty() &&
                                   !GetDlgItemTextString(IDC_ACTION).empty());
}

void CdlgceActionAs::OnChange() {
    EnableOK();
}

void CdlgceActionAs::OnMenuButton() {
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed, and
    // TPM_NONOTIFY keeps it from also arriving as WM_COMMAND.
    const int command =
        TrackPopupFromResource(IDR_ACTION_MENU, this, TPM_RETURNCMD | TPM_NONOTIFY, -1, -1, -1, nullptr);
    // A scheme replaces the edit's selection, or is inserted at the caret when nothing is
    // selected, and can be undone.
    for (const auto& scheme : kSchemes)
        if (static_cast<int>(scheme.command) == command)
            m_editAction.ReplaceSel(scheme.text, TRUE);
    // The token is numbered from the action's current text: an action holding "<P1>" and "<P3>"
    // gets "<P4>", and one with no token gets "<P1>".
    if (command == static_cast<int>(ID_ACTION_PARAMETER))
        m_editAction.ReplaceSel(NextParameterToken(GetDlgItemTextString(IDC_ACTION)).c_str(), TRUE);
    if (command == static_cast<int>(ID_ACTION_BROWSE)) {
        // The file dialog takes the focus, and with it the edit's selection: keep it for the answer.
        int start = 0;
        int end = 0;
        m_editAction.GetSel(start, end);
        CFileDialog browse(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                           LoadResourceString(nullptr, IDS_ACTION_FILTER).c_str(), this);
        if (browse.DoModal() == IDOK) {
            m_editAction.SetSel(start, end);
            // The browsed path replaces the selection kept before the file dialog opened; on
            // Cancel the text stays as it was.
            m_editAction.ReplaceSel(browse.GetPathName().c_str(), TRUE);
        }
    }
    // The popup menu and the file dialog take the focus away, so it goes back to the action edit
    // after every command, including a dismissed menu.
    m_editAction.SetFocus();
}

// A failed data exchange keeps the dialog open and leaves the entry untouched.
void CdlgceActionAs::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_pEntry->SetTitle(m_strTitle.c_str());
    m_pEntry->SetURL(m_strAction.c_str());
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- Play Script

BEGIN_MESSAGE_MAP(CdlgcePlayScript, CHelpDialog)
ON_EN_CHANGE(IDC_TITLE, OnChange)
ON_BN_CLICKED(IDC_SCRIPT_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CdlgcePlayScript::CdlgcePlayScript(CcePlayScript* entry, CWnd* parent)
    : CHelpDialog(static_cast<UINT>(IDD), parent), m_pEntry(entry) {}

// The script name is not exchanged here: it lives in m_strScript and a read-only control, and
// changes only through OnBrowse.
void CdlgcePlayScript::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_TITLE, m_strTitle);
}

BOOL CdlgcePlayScript::OnInitDialog() {
    m_strTitle = m_pEntry->GetTitle();
    m_strScript = m_pEntry->GetScriptName();
    CHelpDialog::OnInitDialog();
    // Set by hand after the base OnInitDialog, since no data exchange covers this control.
    SetDlgItemText(IDC_SCRIPT_NAME, m_strScript);
    EnableOK();
    return TRUE;
}

// OK needs a title and a chosen script, so an entry without a script cannot be confirmed until
// Browse picks one.
void CdlgcePlayScript::EnableOK() {
    GetDlgItem(IDOK)->EnableWindow(!GetDlgItemTextString(IDC_TITLE).empty() && !m_strScript.empty());
}

void CdlgcePlayScript::OnChange() {
    EnableOK();
}

void CdlgcePlayScript::OnBrowse() {
    // The browse starts at the current script name and uses the script extension as the default.
    CFileDialog browse(TRUE, LoadResourceString(nullptr, IDS_SCRIPT_EXTENSION).c_str(), m_strScript.c_str(),
                       OFN_HIDEREADONLY, LoadResourceString(nullptr, IDS_SCRIPT_FILTER).c_str(), this);
    if (browse.DoModal() == IDOK) {
        // Only a confirmed choice replaces the script; on Cancel the old name stays.
        m_strScript = browse.GetPathName();
        SetDlgItemText(IDC_SCRIPT_NAME, m_strScript);
    }
    // Runs after both outcomes, so a first script choice can enable OK.
    EnableOK();
}

void CdlgcePlayScript::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_pEntry->SetTitle(m_strTitle.c_str());
    m_pEntry->SetScriptName(m_strScript.c_str());
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- Send Sequence

BEGIN_MESSAGE_MAP(CdlgceSendSequence, CdlgKeySequence)
ON_EN_CHANGE(IDC_SEQUENCE_TITLE, OnChange)
ON_EN_CHANGE(IDC_SEQUENCE, OnChange)
END_MESSAGE_MAP()

CdlgceSendSequence::CdlgceSendSequence(CceSendSequence* entry, CWnd* parent)
    : CdlgKeySequence(parent), m_pEntry(entry) {}

// Works byte by byte: "\b", "\t", "\n", "\r" and "\E" stand for their control bytes, a backslash
// doubles, a caret is escaped, printable ASCII passes through, other control bytes use caret
// notation and the rest become octal.
CString CdlgceSendSequence::BytesToReadable(const CString& bytes) {
    CString readable;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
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
        case '\\':
            readable += "\\\\";
            break;
        // A bare caret would join the next character as a control; "^@" would read back as "@".
        case '^':
            readable += "\\^";
            break;
        default:
            // Printable ASCII from space to tilde stands as itself.
            if (byte >= 0x20 && byte < 0x7F) {
                readable += c;
            } else if (byte > 0x00 && byte < 0x20) {
                // Control bytes without a named escape shift up by 0x40: 0x01 gives "^A" and 0x1F
                // gives "^_".
                readable += '^';
                readable += static_cast<char>(byte + 0x40);
            } else {
                // NUL, DEL and bytes from 0x80: three octal digits, which the notation reads back.
                char octal[8];
                // The format puts "\0" before three octal digits: NUL gives "\0000", DEL "\0177"
                // and 0x80 "\0200".
                std::snprintf(octal, sizeof octal, "\\0%03o", byte);
                readable += octal;
            }
            break;
        }
    }
    return readable;
}

// Reading back is left wholly to CRemoteSequence::Parse, the parser used for the readable
// notation.
CString CdlgceSendSequence::ReadableToBytes(const CString& readable) {
    return CRemoteSequence::Parse(readable);
}

void CdlgceSendSequence::DoDataExchange(CDataExchange* dx) {
    // The base exchange handles the sequence edit; only the title row is added here.
    CdlgKeySequence::DoDataExchange(dx);
    DDX_Text(dx, IDC_SEQUENCE_TITLE, m_strTitle);
}

BOOL CdlgceSendSequence::OnInitDialog() {
    m_strTitle = m_pEntry->GetTitle();
    // Both members are set before the base OnInitDialog so that its data exchange shows the title
    // and the readable sequence.
    m_strSequence = BytesToReadable(m_pEntry->GetSequenceBytes());
    CdlgKeySequence::OnInitDialog();
    // The title row of the template is this dialog's own: shown, it moves the sequence's rows down.
    SetDlgItemText(IDC_SEQUENCE_TITLE_LABEL, LoadResourceString(nullptr, IDS_SEQUENCE_TITLE));
    GetDlgItem(IDC_SEQUENCE_TITLE_LABEL)->ShowWindow(SW_SHOW);
    // The parameter button is shown together with the title row.
    GetDlgItem(IDC_SEQUENCE_PARAMETER)->ShowWindow(SW_SHOW);
    auto* title = static_cast<CEdit*>(GetDlgItem(IDC_SEQUENCE_TITLE));
    title->ShowWindow(SW_SHOW);
    // The whole title is selected so that typing replaces it.
    title->SetSel(0, -1);
    title->SetFocus();
    EnableOK();
    // FALSE keeps the framework from moving the focus that was just put on the title edit.
    return FALSE;
}

// OK needs both a title and a non-empty sequence text, read from the controls as they are typed.
void CdlgceSendSequence::EnableOK() {
    GetDlgItem(IDOK)->EnableWindow(!GetDlgItemTextString(IDC_SEQUENCE_TITLE).empty() &&
                                   !GetDlgItemTextString(IDC_SEQUENCE).empty());
}

void CdlgceSendSequence::OnChange() {
    EnableOK();
}

// The edited text is turned back into bytes only here, so a Cancel leaves the entry's sequence
// untouched.
void CdlgceSendSequence::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_pEntry->SetTitle(m_strTitle.c_str());
    m_pEntry->SetSequence(ReadableToBytes(m_strSequence));
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- the entries

BOOL CceActionAs::ConfigureDialog() {
    // Each ConfigureDialog returns TRUE only when its dialog ended with OK, which is also the only
    // case in which the entry was written.
    CdlgceActionAs dialog(this, m_bTitleEditable);
    return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

BOOL CcePlayScript::ConfigureDialog() {
    CdlgcePlayScript dialog(this);
    return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

BOOL CceSendSequence::ConfigureDialog() {
    CdlgceSendSequence dialog(this);
    return dialog.DoModal() == IDOK ? TRUE : FALSE;
}
