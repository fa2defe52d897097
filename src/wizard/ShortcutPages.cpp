// The shortcut pages of the session wizard: the name of the session file the terminal will save in
// the personal folder, and an optional desktop entry for it with its icon. They only collect and check
// names; the terminal creates both files.
#include <sys/stat.h>

#include <cctype>

#include "platform/Resources.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "utils/IconFromFile.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardResources.h"

namespace {

// Sessions are saved with the extension in lower case, as the program's file dialogs list them; older
// ones may have it in upper case.
CString SessionFilePath(const CString& name) {
    return GetWizardApp()->m_strPersonalFolder + name + ".zzt";
}
BOOL SessionFileExists(const CString& name) {
    return FileExists(SessionFilePath(name)) ||
           FileExists(GetWizardApp()->m_strPersonalFolder + name + ".ZZT");
}

// Whether something other than a file (a folder) stands where the file would go: nothing can be saved
// there, and the terminal would find out only after the wizard has closed, losing the session.
BOOL IsFolder(const CString& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
BOOL SessionNameIsFolder(const CString& name) {
    return IsFolder(SessionFilePath(name)) || IsFolder(GetWizardApp()->m_strPersonalFolder + name + ".ZZT");
}

// The name of the number-th session for one host: a host that ends in a digit (an address) is set apart
// from its number, so that the name does not read as another host's ("127.0.0.1 (2)", not "127.0.0.12").
CString NumberedSessionName(const CString& host, int number) {
    if (!host.empty() && std::isdigit(static_cast<unsigned char>(host.back())))
        return host + " (" + std::to_string(number) + ")";
    return host + std::to_string(number);
}

// Whether a name typed for a file stays one file in its folder: no folder separator (a name such as
// "../x" would lead out of it), no "." or "..", and no control character, which the description file
// cannot carry on one line.
BOOL IsPlainFileName(const CString& name) {
    if (name == "." || name == "..")
        return FALSE;
    for (const char ch : name)
        if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            return FALSE;
    return TRUE;
}

// A desktop shortcut is a desktop entry on this system (what the terminal's link writer makes).
CString ShortcutPath(const CString& name) {
    CString desktop;
    if (!GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, &desktop) || desktop.empty())
        return {};
    if (desktop.back() != '/' && desktop.back() != '\\')
        desktop += '/';
    return desktop + name + ".desktop";
}

} // namespace

// ---------------------------------------------------------------- save as

BEGIN_MESSAGE_MAP(Cpage4Shortcut1, CWizardPage)
ON_EN_CHANGE(IDC_FILE_NAME, OnChangeFileName)
END_MESSAGE_MAP()

Cpage4Shortcut1::Cpage4Shortcut1()
    : CWizardPage(IDD_SAVE_AS, IDC_SAVE_AS_PICTURE, IDB_SAVE_AS, IDC_TITLE_SAVE_AS) {}

void Cpage4Shortcut1::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_FILE_NAME, m_strFileName);
}

BOOL Cpage4Shortcut1::OnInitDialog() {
    CWizardPage::OnInitDialog();
    CQrtWizTEApp* app = GetWizardApp();
    const CString host = app->CurrentHost();
    ::mkdir(app->m_strPersonalFolder.c_str(), 0700); // one level; an existing folder stays as it is
    m_strFileName = host;
    if (!host.empty() && SessionFileExists(host)) {
        for (int number = 2; number <= 98; ++number) {
            const CString candidate = NumberedSessionName(host, number);
            if (!SessionFileExists(candidate)) {
                m_strFileName = candidate;
                break;
            }
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

BOOL Cpage4Shortcut1::UpdateNext(BOOL readControls) {
    if (readControls)
        UpdateData(TRUE);
    SetButtons(m_strFileName.empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
    return !m_strFileName.empty();
}

BOOL Cpage4Shortcut1::OnSetActive() {
    const BOOL result = CWizardPage::OnSetActive();
    UpdateNext(FALSE);
    return result;
}

void Cpage4Shortcut1::OnChangeFileName() {
    UpdateNext(TRUE);
}

LRESULT Cpage4Shortcut1::OnWizardNext() {
    UpdateData(TRUE);
    if (!IsPlainFileName(m_strFileName)) {
        GetWizardApp()->ShowMessage(IDS_BAD_SESSION_NAME, MB_OK | MB_ICONSTOP, m_strFileName);
        GotoDlgCtrl(GetDlgItem(IDC_FILE_NAME));
        return -1;
    }
    if (SessionNameIsFolder(m_strFileName)) {
        GetWizardApp()->ShowMessage(IDS_SESSION_NAME_IS_FOLDER, MB_OK | MB_ICONSTOP,
                                    SessionFilePath(m_strFileName));
        GotoDlgCtrl(GetDlgItem(IDC_FILE_NAME));
        return -1;
    }
    if (SessionFileExists(m_strFileName) &&
        GetWizardApp()->ShowMessage(IDS_FILE_EXISTS, MB_YESNO | MB_ICONQUESTION,
                                    SessionFilePath(m_strFileName)) != IDYES)
        return -1;
    return CWizardPage::OnWizardNext();
}

LRESULT Cpage4Shortcut1::OnWizardBack() {
    return BackTo(m_nBackPage);
}

// ---------------------------------------------------------------- desktop shortcut

BEGIN_MESSAGE_MAP(Cpage4Shortcut2, CWizardPage)
ON_EN_CHANGE(IDC_SHORTCUT_NAME, OnChangeName)
ON_BN_CLICKED(IDC_CREATE_SHORTCUT, OnCreateShortcut)
ON_BN_CLICKED(IDC_CHANGE_ICON, OnChangeIcon)
END_MESSAGE_MAP()

Cpage4Shortcut2::Cpage4Shortcut2()
    : CWizardPage(IDD_SHORTCUT, IDC_SHORTCUT_PICTURE, IDB_SHORTCUT, IDC_TITLE_SHORTCUT) {}

Cpage4Shortcut2::~Cpage4Shortcut2() {
    if (m_hIcon)
        DestroyIcon(m_hIcon);
}

void Cpage4Shortcut2::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_CREATE_SHORTCUT, m_bCreateShortcut);
    DDX_Text(dx, IDC_SHORTCUT_NAME, m_strShortcutName);
}

void Cpage4Shortcut2::ShowIcon(HICON icon) {
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(IDC_SHORTCUT_ICON)))
        picture->SetIcon(icon);
    if (m_hIcon && m_hIcon != icon)
        DestroyIcon(m_hIcon);
    m_hIcon = icon;
}

BOOL Cpage4Shortcut2::OnInitDialog() {
    CWizardPage::OnInitDialog();
    CQrtWizTEApp* app = GetWizardApp();
    if (app->m_pShortcut1->GetSafeHwnd())
        app->m_pShortcut1->UpdateData(TRUE);
    m_strShortcutName = app->m_pShortcut1->m_strFileName;
    m_bCreateShortcut = app->GetDefaultCreateShortcut();
    GetDlgItem(IDC_SHORTCUT_ICON)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_CHANGE_ICON)->ShowWindow(SW_SHOW);
    m_strIconFile = app->GetDefaultCustomIcon();
    HICON icon = m_strIconFile.empty() ? nullptr : ReadIconFromFile(m_strIconFile.c_str());
    if (!icon)
        icon = CopyIcon(LoadIcon(app->m_hResources, MAKEINTRESOURCE(IDI_SHORTCUT_DEFAULT)));
    ShowIcon(icon);
    UpdateData(FALSE);
    UpdateControls(FALSE);
    return TRUE;
}

BOOL Cpage4Shortcut2::UpdateControls(BOOL readControls) {
    if (readControls)
        UpdateData(TRUE);
    for (int id : {IDC_SHORTCUT_TEXT3, IDC_SHORTCUT_NAME, IDC_CHANGE_ICON})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(m_bCreateShortcut);
    if (CWnd* icon = GetDlgItem(IDC_SHORTCUT_ICON))
        icon->ShowWindow(m_bCreateShortcut ? SW_SHOW : SW_HIDE);
    if (m_bCreateShortcut && m_strShortcutName.empty()) {
        SetButtons(PSWIZB_BACK);
        return FALSE;
    }
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

BOOL Cpage4Shortcut2::OnSetActive() {
    const BOOL result = CWizardPage::OnSetActive();
    UpdateControls(FALSE);
    return result;
}

void Cpage4Shortcut2::OnChangeName() {
    UpdateControls(TRUE);
}

void Cpage4Shortcut2::OnCreateShortcut() {
    UpdateControls(TRUE);
    if (m_bCreateShortcut)
        GetDlgItem(IDC_SHORTCUT_NAME)->SetFocus();
}

void Cpage4Shortcut2::OnChangeIcon() {
    CQrtWizTEApp* app = GetWizardApp();
    CString filter = app->LoadWizardString(IDS_ICON_FILTER);
    CFileDialog dialog(TRUE, "ico", m_strLastIcon.empty() ? nullptr : m_strLastIcon.c_str(),
                       OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(), this);
    CString folder;
    GetInstallationDirectory(&folder);
    folder += "ICONS";
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    m_strIconFile = dialog.GetPathName();
    m_strLastIcon = m_strIconFile;
    // A file that holds no icon is still kept; the picture stays as it was.
    if (HICON icon = ReadIconFromFile(m_strIconFile.c_str()))
        ShowIcon(icon);
}

LRESULT Cpage4Shortcut2::OnWizardNext() {
    UpdateData(TRUE);
    if (m_bCreateShortcut && !IsPlainFileName(m_strShortcutName)) {
        GetWizardApp()->ShowMessage(IDS_BAD_SHORTCUT_NAME, MB_OK | MB_ICONSTOP, m_strShortcutName);
        GotoDlgCtrl(GetDlgItem(IDC_SHORTCUT_NAME));
        return -1;
    }
    if (m_bCreateShortcut && !m_strShortcutName.empty()) {
        const CString path = ShortcutPath(m_strShortcutName);
        if (IsFolder(path)) {
            GetWizardApp()->ShowMessage(IDS_SHORTCUT_NAME_IS_FOLDER, MB_OK | MB_ICONSTOP, path);
            GotoDlgCtrl(GetDlgItem(IDC_SHORTCUT_NAME));
            return -1;
        }
        if (!path.empty() && FileExists(path) &&
            GetWizardApp()->ShowMessage(IDS_SHORTCUT_EXISTS, MB_YESNO | MB_ICONQUESTION, m_strShortcutName) !=
                IDYES)
            return -1;
    }
    return CWizardPage::OnWizardNext();
}
