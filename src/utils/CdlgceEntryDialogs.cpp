// The "Action As" and "Play Script" dialogs of menu and toolbar entries.
#include "utils/CdlgceEntryDialogs.h"

#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/WindowApi.h"
#include "rules/RuleDialogSupport.h"
#include "utils/CPopupMenu.h"
#include "utils/CceBase.h"

namespace {

// Control and string ids of the two templates, used by the message maps and the handlers below.
enum : int {
    IDC_TITLE_LABEL = 20167,
    IDC_TITLE = 20168,
    IDC_ACTION_LABEL = 20164,
    IDC_ACTION = 20165,
    IDC_SCHEME_MENU = 20166,
    IDC_SCRIPT_NAME = 22126,
    IDC_SCRIPT_BROWSE = 22125,
    IDS_ACTION_FILTER = 22345,
    IDS_SCRIPT_FILTER = 22289,
    IDS_SCRIPT_EXTENSION = 22290,
};

struct SchemeText {
    UINT command;
    const char* text;
};
// Each scheme command inserts its text into the action; commands not listed here insert nothing.
constexpr SchemeText kSchemes[] = {
    {CdlgceActionAs::ID_SCHEME_HTTP, "http://"},     {CdlgceActionAs::ID_SCHEME_FTP, "ftp://"},
    {CdlgceActionAs::ID_SCHEME_TELNET, "telnet://"}, {CdlgceActionAs::ID_SCHEME_GOPHER, "gopher://"},
    {CdlgceActionAs::ID_SCHEME_FILE, "file:///"},    {CdlgceActionAs::ID_SCHEME_NEWS, "news:"},
    {CdlgceActionAs::ID_SCHEME_MAILTO, "mailto:"},
};

} // namespace

BEGIN_MESSAGE_MAP(CdlgceActionAs, CHelpDialog)
ON_EN_CHANGE(IDC_TITLE, OnTextChanged)
ON_EN_CHANGE(IDC_ACTION, OnTextChanged)
ON_BN_CLICKED(IDC_SCHEME_MENU, OnSchemeMenu)
END_MESSAGE_MAP()

CdlgceActionAs::CdlgceActionAs(CceActionAs* entry, BOOL titleEditable)
    : CHelpDialog(static_cast<UINT>(IDD), nullptr), m_pEntry(entry), m_bTitleEditable(titleEditable) {}

BOOL CdlgceActionAs::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // Subclassed after the base OnInitDialog, when the template's edit exists, so the scheme menu
    // can work on its selection.
    m_editAction.SubclassDlgItem(IDC_ACTION, this);
    // Without an entry the fields start empty and OK stays disabled until both are typed.
    if (m_pEntry) {
        SetDlgItemText(IDC_TITLE, m_pEntry->GetTitle());
        SetDlgItemText(IDC_ACTION, m_pEntry->GetURL());
    }
    GetDlgItem(IDC_TITLE_LABEL)->EnableWindow(m_bTitleEditable);
    GetDlgItem(IDC_TITLE)->EnableWindow(m_bTitleEditable);
    // Sets OK's state once for the initial texts.
    OnTextChanged();
    return TRUE;
}

// OK is enabled only while both the title and the action hold text; the check of OK itself guards
// calls made when it is not found.
void CdlgceActionAs::OnTextChanged() {
    CWnd* ok = GetDlgItem(IDOK);
    if (ok)
        ok->EnableWindow(!GetDlgItemTextString(IDC_TITLE).empty() &&
                         !GetDlgItemTextString(IDC_ACTION).empty());
}

void CdlgceActionAs::ApplySchemeCommand(UINT command) {
    // The parameter token is inserted by the shared rules helper, which works on the action
    // control by its id.
    if (command == ID_SCHEME_PARAMETER) {
        qrt::rules::InsertParameterToken(this, IDC_ACTION);
        return;
    }
    for (const SchemeText& scheme : kSchemes) {
        if (scheme.command == command) {
            m_editAction.ReplaceSel(scheme.text, TRUE);
            // The first matching scheme is inserted and the search stops.
            break;
        }
    }
    m_editAction.SetFocus();
}

void CdlgceActionAs::OnSchemeMenu() {
    const int command = TrackPopupFromResource(
        IDR_SCHEMES, this, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, -1, -1, -1, nullptr);
    // Browse keeps the action's selection before the file dialog takes the focus, and puts the
    // chosen path, which must exist, in its place.
    if (command == static_cast<int>(ID_SCHEME_BROWSE)) {
        int start = 0;
        int end = 0;
        m_editAction.GetSel(start, end);
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                           LoadResourceString(nullptr, IDS_ACTION_FILTER).c_str(), this);
        if (dialog.DoModal() == IDOK) {
            m_editAction.SetSel(start, end);
            m_editAction.ReplaceSel(dialog.GetPathName().c_str(), TRUE);
        }
        m_editAction.SetFocus();
        return;
    }
    // A dismissed menu returns 0, which inserts nothing but still gives the edit back its focus.
    if (command > 0)
        ApplySchemeCommand(static_cast<UINT>(command));
    m_editAction.SetFocus();
}

// Texts are read straight from the controls, as there is no data exchange; without an entry OK
// only closes the dialog.
void CdlgceActionAs::OnOK() {
    if (m_pEntry) {
        m_pEntry->SetTitle(GetDlgItemTextString(IDC_TITLE).c_str());
        m_pEntry->SetURL(GetDlgItemTextString(IDC_ACTION).c_str());
    }
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CdlgcePlayScript, CHelpDialog)
ON_EN_CHANGE(IDC_TITLE, OnTextChanged)
ON_BN_CLICKED(IDC_SCRIPT_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CdlgcePlayScript::CdlgcePlayScript(CcePlayScript* entry)
    : CHelpDialog(static_cast<UINT>(IDD), nullptr), m_pEntry(entry) {}

BOOL CdlgcePlayScript::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    if (m_pEntry) {
        SetDlgItemText(IDC_TITLE, m_pEntry->GetTitle());
        m_strScriptName = m_pEntry->GetScriptName();
        // The script name is shown in a control the user does not type into; m_strScriptName is
        // the value OK checks and stores.
        SetDlgItemText(IDC_SCRIPT_NAME, m_strScriptName.c_str());
    }
    OnTextChanged();
    return TRUE;
}

// OK needs a title and a script name, so a new entry cannot be confirmed before Browse.
void CdlgcePlayScript::OnTextChanged() {
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(!GetDlgItemTextString(IDC_TITLE).empty() && !m_strScriptName.empty());
}

void CdlgcePlayScript::OnBrowse() {
    CFileDialog dialog(TRUE, LoadResourceString(nullptr, IDS_SCRIPT_EXTENSION).c_str(), nullptr,
                       OFN_HIDEREADONLY, LoadResourceString(nullptr, IDS_SCRIPT_FILTER).c_str(), this);
    // A cancelled browse keeps the previous script name.
    if (dialog.DoModal() == IDOK) {
        m_strScriptName = dialog.GetPathName();
        SetDlgItemText(IDC_SCRIPT_NAME, m_strScriptName.c_str());
    }
    OnTextChanged();
}

// Writes the title from its control and the script from the member; without an entry nothing is
// written.
void CdlgcePlayScript::OnOK() {
    if (m_pEntry) {
        m_pEntry->SetTitle(GetDlgItemTextString(IDC_TITLE).c_str());
        m_pEntry->SetScriptName(m_strScriptName.c_str());
    }
    EndDialog(IDOK);
}
