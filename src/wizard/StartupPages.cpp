// The start-up pages of the session wizard: whether to learn a login script, the user name (with or
// without a password) and the remote command. The learn-script page reads what the connection type
// needs and steers the wizard past the pages it does not need.
#include <cstring>
#include <vector>

#include "platform/UserName.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "utils/DataFolders.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardResources.h"

namespace {

// Reads the protocol's Required Data flags from the machine-wide protocol settings. The call's
// result is not checked, so the zero start value is what comes back when the call leaves data
// untouched.
DWORD RequiredData(const CString& protocol) {
    DWORD data = 0;
    GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\protocols\\" + protocol).c_str(), "Required Data", REG_DWORD,
                &data, sizeof data, 1);
    return data;
}

// The learn switch: the learn-script page's, or the default when that page is hidden.
BOOL LearnLogin(CQrtWizTEApp* app) {
    // A page that is not in the sheet has no switch of its own, so the default stands in.
    if (!app->IsPageInSheet(IDD_LEARN_SCRIPT))
        return app->GetDefaultLearnLogin();
    if (app->m_pStartup1->GetSafeHwnd())
        app->m_pStartup1->UpdateData(TRUE);
    return app->m_pStartup1->m_bLearnLogin;
}

} // namespace

// ---------------------------------------------------------------- learn script

Cpage3Startup1::Cpage3Startup1()
    : CWizardPage(IDD_LEARN_SCRIPT, IDC_LEARN_PICTURE, IDB_LEARN_SCRIPT, IDC_TITLE_LEARN) {}

void Cpage3Startup1::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_LEARN_LOGIN, m_bLearnLogin);
}

// The default is set before the base initialisation so that the first exchange shows it in the
// check box.
BOOL Cpage3Startup1::OnInitDialog() {
    m_bLearnLogin = GetWizardApp()->GetDefaultLearnLogin();
    return CWizardPage::OnInitDialog();
}

BOOL Cpage3Startup1::OnSetActive() {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CWizardPage::OnSetActive();
}

// Routes the wizard by the chosen transport. The flags are read again on every Next, so going back
// and changing the connection type is picked up. Learning goes on in order. Otherwise the password
// flag is tested before the user flag, so a transport with both gets the password page. With
// neither flag, the user and remote-command pages are skipped.
LRESULT Cpage3Startup1::OnWizardNext() {
    UpdateData(TRUE);
    CQrtWizTEApp* app = GetWizardApp();
    const CString protocol = app->IsPageInSheet(IDD_CONNECTION_TYPE) ? app->m_pConnection1->SelectedProtocol()
                                                                     : app->GetDefaultTransport();
    // Kept on the app, where the user pages, the remote-command page and the finish page read it.
    app->m_dwRequiredData = RequiredData(protocol);
    if (m_bLearnLogin)
        return CWizardPage::OnWizardNext();
    const BOOL userPages = app->IsPageInSheet(IDD_USER_PASSWORD);
    if (app->m_dwRequiredData & REQUIRED_USER_PASSWORD) {
        if (!userPages)
            return CWizardPage::OnWizardNext();
        // Remembered so the finish page knows which user page's fields to write when no script is
        // learnt.
        app->m_nUserPage = IDD_USER_PASSWORD;
        return IDD_USER_PASSWORD;
    }
    if (app->m_dwRequiredData & REQUIRED_USER) {
        if (!userPages)
            return CWizardPage::OnWizardNext();
        app->m_nUserPage = IDD_USER_ONLY;
        return IDD_USER_ONLY;
    }
    // Save As is reached straight from here, so its Back must lead here; a zero user page makes
    // the finish page write no user.
    app->m_pShortcut1->m_nBackPage = IDD_LEARN_SCRIPT;
    app->m_nUserPage = 0;
    return IDD_SAVE_AS;
}

// ---------------------------------------------------------------- user pages

CUserPage::CUserPage(UINT templateId, int pictureControl, int titleControl, int listControl)
    : CWizardPage(templateId, pictureControl, IDB_USER, titleControl), m_nListControl(listControl) {}

BOOL CUserPage::OnInitDialog() {
    m_strUser = GetWizardApp()->GetDefaultUser(GetWizardApp()->CurrentHost());
    return CWizardPage::OnInitDialog();
}

// Each user page is entered only from the learn-script page. If that page is not in the sheet,
// BackTo falls back to the page shown before this one.
LRESULT CUserPage::OnWizardBack() {
    return BackTo(IDD_LEARN_SCRIPT);
}

// Fills the list with the names used before for the current host, or with the logged-in user's
// name when there are none.
void CUserPage::FillUserList() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(m_nListControl));
    if (!combo)
        return;
    const CString host = GetWizardApp()->CurrentHost();
    combo->ResetContent();
    DWORD size = 0;
    // A first call with no buffer only asks for the size. An empty host skips the lookup and
    // leaves the size at zero.
    if (!host.empty())
        GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, host.c_str(), nullptr, &size, FALSE);
    if (size > 0) {
        // The two spare zero bytes end the list. The loop stops at the first empty entry, so the
        // NUL-ended names need an empty one after the last.
        std::vector<char> buffer(size + 2, '\0');
        if (GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, host.c_str(), buffer.data(), &size, FALSE) ==
            0)
            for (const char* entry = buffer.data(); *entry; entry += std::strlen(entry) + 1)
                combo->AddString(entry);
    } else {
        char name[129] = {};
        DWORD length = sizeof name;
        if (GetUserName(name, &length) && name[0])
            combo->AddString(name);
    }
    // Only an empty name is replaced by the first entry, so a default or typed name is kept across
    // visits.
    if (m_strUser.empty() && combo->GetCount() > 0)
        combo->GetLBText(0, m_strUser);
    UpdateData(FALSE);
}

Cpage3Startup2a::Cpage3Startup2a()
    : CUserPage(IDD_USER_PASSWORD, IDC_USER_PASSWORD_PICTURE, IDC_TITLE_USER_PASSWORD, IDC_USER_LIST) {}

void Cpage3Startup2a::DoDataExchange(CDataExchange* dx) {
    CUserPage::DoDataExchange(dx);
    DDX_CBString(dx, IDC_USER_LIST, m_strUser);
    DDX_Text(dx, IDC_PASSWORD, m_strPassword);
}

// The list is rebuilt on each visit, since the host may have changed on an earlier page.
BOOL Cpage3Startup2a::OnSetActive() {
    FillUserList();
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CUserPage::OnSetActive();
}

// Both later pages go back here. Example: not learning and no application flag gives Save As.
// Learning, or the flag set, gives the remote-command page when it is in the sheet, else Save As.
LRESULT Cpage3Startup2a::OnWizardNext() {
    CQrtWizTEApp* app = GetWizardApp();
    app->m_pStartup3->m_nBackPage = IDD_USER_PASSWORD;
    app->m_pShortcut1->m_nBackPage = IDD_USER_PASSWORD;
    if (!LearnLogin(app) && !(app->m_dwRequiredData & REQUIRED_APPLICATION))
        return IDD_SAVE_AS;
    return app->IsPageInSheet(IDD_REMOTE_COMMAND) ? IDD_REMOTE_COMMAND : IDD_SAVE_AS;
}

BEGIN_MESSAGE_MAP(Cpage3Startup2b, CUserPage)
ON_CBN_EDITCHANGE(IDC_USER_ONLY_LIST, OnUserChange)
ON_CBN_SELCHANGE(IDC_USER_ONLY_LIST, OnUserChange)
END_MESSAGE_MAP()

Cpage3Startup2b::Cpage3Startup2b()
    : CUserPage(IDD_USER_ONLY, IDC_USER_ONLY_PICTURE, IDC_TITLE_USER_ONLY, IDC_USER_ONLY_LIST) {}

void Cpage3Startup2b::DoDataExchange(CDataExchange* dx) {
    CUserPage::DoDataExchange(dx);
    DDX_CBString(dx, IDC_USER_ONLY_LIST, m_strUser);
}

// Next only with a user name.
static void UpdateUserNext(Cpage3Startup2b* page, CPropertySheet* sheet) {
    // The combo's text is read directly, not m_strUser, so the check holds even before any
    // exchange.
    CString text;
    if (CWnd* combo = page->GetDlgItem(IDC_USER_ONLY_LIST))
        combo->GetWindowText(text);
    if (sheet)
        sheet->SetWizardButtons(text.empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
}

BOOL Cpage3Startup2b::OnInitDialog() {
    CUserPage::OnInitDialog();
    UpdateUserNext(this, GetSheet());
    return TRUE;
}

BOOL Cpage3Startup2b::OnSetActive() {
    FillUserList();
    const BOOL result = CUserPage::OnSetActive();
    UpdateData(TRUE);
    UpdateUserNext(this, GetSheet());
    return result;
}

void Cpage3Startup2b::OnUserChange() {
    UpdateData(TRUE);
    UpdateUserNext(this, GetSheet());
}

// Same routing as the password page: the remote-command step comes only when learning or when the
// transport requires an application.
LRESULT Cpage3Startup2b::OnWizardNext() {
    CQrtWizTEApp* app = GetWizardApp();
    app->m_pStartup3->m_nBackPage = IDD_USER_ONLY;
    app->m_pShortcut1->m_nBackPage = IDD_USER_ONLY;
    if (LearnLogin(app) || (app->m_dwRequiredData & REQUIRED_APPLICATION))
        return app->IsPageInSheet(IDD_REMOTE_COMMAND) ? IDD_REMOTE_COMMAND : IDD_SAVE_AS;
    return IDD_SAVE_AS;
}

// ---------------------------------------------------------------- remote command

BEGIN_MESSAGE_MAP(Cpage3Startup3, CWizardPage)
ON_BN_CLICKED(IDC_REMOTE_COMMAND, OnConfigureCommand)
END_MESSAGE_MAP()

Cpage3Startup3::Cpage3Startup3()
    : CWizardPage(IDD_REMOTE_COMMAND, IDC_COMMAND_PICTURE, IDB_REMOTE_COMMAND, IDC_TITLE_COMMAND) {}

void Cpage3Startup3::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_REMOTE_COMMAND, m_bRemoteCommand);
    DDX_Text(dx, IDC_COMMAND, m_strCommand);
    DDX_Check(dx, IDC_X_CLIENT, m_bXClient);
}

BOOL Cpage3Startup3::OnInitDialog() {
    CQrtWizTEApp* app = GetWizardApp();
    m_bRemoteCommand = app->HasDefaultRemoteCommand();
    if (m_bRemoteCommand)
        m_strCommand = app->GetDefaultRemoteCommand();
    CWizardPage::OnInitDialog();
    // The X-client box is shown, and its default applied, only when X is installed. Since this
    // comes after the base initialisation, the data is pushed to the controls again below.
    if (IsXInstalled()) {
        GetDlgItem(IDC_X_CLIENT)->ShowWindow(SW_SHOW);
        m_bXClient = app->GetDefaultXClient();
    }
    UpdateData(FALSE);
    UpdateControls(FALSE);
    return TRUE;
}

// The command text, the command field and the X-client box follow the switch. The switch is
// returned so that callers can act on it.
BOOL Cpage3Startup3::UpdateControls(BOOL readControls) {
    if (readControls)
        UpdateData(TRUE);
    for (int id : {IDC_COMMAND_TEXT2, IDC_COMMAND, IDC_X_CLIENT})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(m_bRemoteCommand);
    return m_bRemoteCommand;
}

BOOL Cpage3Startup3::OnSetActive() {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    // A required application forces the switch on and locks it. The controls are read first, so
    // writing back with the switch on keeps the command the user typed.
    if (GetWizardApp()->m_dwRequiredData & REQUIRED_APPLICATION) {
        UpdateData(TRUE);
        m_bRemoteCommand = TRUE;
        GetDlgItem(IDC_REMOTE_COMMAND)->EnableWindow(FALSE);
        UpdateData(FALSE);
    } else {
        GetDlgItem(IDC_REMOTE_COMMAND)->EnableWindow(TRUE);
    }
    UpdateControls(FALSE);
    return CWizardPage::OnSetActive();
}

void Cpage3Startup3::OnConfigureCommand() {
    if (UpdateControls(TRUE))
        GetDlgItem(IDC_COMMAND)->SetFocus();
}

LRESULT Cpage3Startup3::OnWizardNext() {
    UpdateData(TRUE);
    CQrtWizTEApp* app = GetWizardApp();
    // This check ignores the switch, which OnSetActive has forced on in this case.
    if ((app->m_dwRequiredData & REQUIRED_APPLICATION) && m_strCommand.empty()) {
        app->ShowMessage(IDS_APPLICATION_REQUIRED, MB_OK | MB_ICONSTOP);
        GetDlgItem(IDC_COMMAND)->SetFocus();
        return -1;
    }
    if (m_bRemoteCommand && m_bXClient && m_strCommand.empty()) {
        app->ShowMessage(IDS_X_CLIENT_REQUIRED, MB_OK | MB_ICONSTOP);
        GetDlgItem(IDC_COMMAND)->SetFocus();
        return -1;
    }
    app->m_pShortcut1->m_nBackPage = IDD_REMOTE_COMMAND;
    return CWizardPage::OnWizardNext();
}

// Goes back to the user page that set m_nBackPage, or to the page shown before when that page is
// hidden or unset.
LRESULT Cpage3Startup3::OnWizardBack() {
    return BackTo(m_nBackPage);
}
