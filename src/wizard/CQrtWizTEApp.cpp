// The session wizard's application: start-up checks, the wizard defaults file, the default of every
// field, the sheet and its pages, and the wizard's message boxes.
#include "wizard/CQrtWizTEApp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "utils/MRUList.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"
#include "utils/WizardDefaults.h"
#include "wizard/WizardResources.h"

namespace {

constexpr const char* kEmulatorsKey = "Common\\Emulators";

CString Upper(CString text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

CString Lower(CString text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

CString ReadString(HKEY root, LPCSTR key, LPCSTR value, int prefix) {
    CString text;
    GetRegValue(root, key, value, REG_SZ + REG_CSTRING, &text, 0, prefix);
    return text;
}

// The first entry of a list in the callers' form (NUL-separated entries).
CString FirstMRUEntry(LPCSTR listName) {
    DWORD size = 0;
    GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, listName, nullptr, &size, FALSE);
    if (size == 0)
        return {};
    std::vector<char> buffer(size + 2, '\0');
    if (GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, listName, buffer.data(), &size, FALSE) != 0)
        return {};
    return CString(buffer.data());
}

} // namespace

CQrtWizTEApp* GetWizardApp() {
    return dynamic_cast<CQrtWizTEApp*>(AfxGetApp());
}

CString GetModulePrefix() {
    static const CString prefix = [] {
        char path[MAX_PATH] = {};
        GetModuleFileName(nullptr, path, sizeof path);
        CString name = path;
        const auto slash = name.find_last_of("/\\");
        if (slash != CString::npos)
            name.erase(0, slash + 1);
        return Upper(name.substr(0, 3));
    }();
    return prefix;
}

BOOL FileExists(const CString& path) {
    if (path.empty())
        return FALSE;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return FALSE;
    std::fclose(file);
    return TRUE;
}

CString GetModuleDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, sizeof path);
    CString folder = path;
    const auto slash = folder.find_last_of("/\\");
    folder = slash == CString::npos ? CString() : folder.substr(0, slash + 1);
    return folder;
}

CQrtWizTEApp::CQrtWizTEApp() : CWinApp("qrtwizte") {}

CQrtWizTEApp::~CQrtWizTEApp() = default;

BOOL CQrtWizTEApp::InitInstance() {
    m_strPrefix = GetModulePrefix();
    const CString library = m_strPrefix + "twizr.dll";
    m_hResources = LoadLibrary(library.c_str());
    if (!m_hResources) {
        char text[300];
        std::snprintf(text, sizeof text, "The required file %s could not be found.", library.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (IsComponentDisabled(QRT_COMPONENT_TEWIZARD, 1) == 1)
        return FALSE;
    UpgradeUserLevel();
    DWORD userLevel = 0;
    GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "user level", REG_DWORD, &userLevel, sizeof userLevel, 1);
    if (userLevel & 1) {
        ShowMessage(IDS_NOT_ALLOWED, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    LoadDefaultsFileName();
    m_strPersonalFolder = WizardSessionFolder(m_strDefaultsFile);

    CPropertySheet sheet(LoadWizardString(IDS_SHEET_CAPTION).c_str());
    m_pIntro1 = std::make_unique<Cpage1Intro1>();
    m_pConnection1 = std::make_unique<Cpage2Connection1>();
    m_pConnection2 = std::make_unique<Cpage2Connection2>();
    m_pConnection3 = std::make_unique<Cpage2Connection3>();
    m_pConnection4 = std::make_unique<Cpage2Connection4>();
    m_pStartup1 = std::make_unique<Cpage3Startup1>();
    m_pStartup2a = std::make_unique<Cpage3Startup2a>();
    m_pStartup2b = std::make_unique<Cpage3Startup2b>();
    m_pStartup3 = std::make_unique<Cpage3Startup3>();
    m_pShortcut1 = std::make_unique<Cpage4Shortcut1>();
    m_pShortcut2 = std::make_unique<Cpage4Shortcut2>();
    m_pFinish1 = std::make_unique<Cpage5Finish1>();

    sheet.AddPage(m_pIntro1.get());
    const std::pair<CPropertyPage*, const char*> optional[] = {
        {m_pConnection1.get(), "Transport"}, {m_pConnection2.get(), "Host"},
        {m_pConnection3.get(), "Emulator"},  {m_pConnection4.get(), "UseActiveURL"},
        {m_pStartup1.get(), "LearnLogin"},   {m_pStartup2a.get(), "User"},
        {m_pStartup2b.get(), "User"},        {m_pStartup3.get(), "RemoteCommand"},
        {m_pShortcut1.get(), nullptr},       {m_pShortcut2.get(), "CreateShortcut"},
        {m_pFinish1.get(), nullptr},
    };
    for (const auto& [page, key] : optional)
        if (!key || !IsPageSkipped(key))
            sheet.AddPage(page);
    sheet.SetWizardMode();
    m_shownPages.clear();
    m_pSheet = &sheet;
    m_pMainWnd = nullptr;
    sheet.DoModal();
    m_pSheet = nullptr;

    m_pFinish1.reset();
    m_pShortcut2.reset();
    m_pShortcut1.reset();
    m_pStartup3.reset();
    m_pStartup2b.reset();
    m_pStartup2a.reset();
    m_pStartup1.reset();
    m_pConnection4.reset();
    m_pConnection3.reset();
    m_pConnection2.reset();
    m_pConnection1.reset();
    m_pIntro1.reset();
    return FALSE;
}

int CQrtWizTEApp::ExitInstance() {
    if (m_hResources) {
        FreeLibrary(m_hResources);
        m_hResources = nullptr;
    }
    return CWinApp::ExitInstance();
}

int CQrtWizTEApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) {
    (void)helpId; // the wizard has no help file of its own
    const UINT icon = type & MB_ICONMASK;
    const UINT buttons = type & MB_TYPEMASK;
    if (icon == 0 &&
        (buttons == MB_OK || buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL || buttons == MB_YESNO))
        type |= MB_ICONEXCLAMATION;
    const CString caption = LoadWizardString(IDS_MESSAGE_CAPTION);
    CWnd* owner = CWnd::GetSafeOwner(nullptr);
    return ::MessageBox(owner ? owner->GetSafeHwnd() : nullptr, prompt, caption.c_str(), type);
}

CString CQrtWizTEApp::LoadWizardString(UINT id) const {
    return m_hResources ? LoadResourceString(m_hResources, id) : CString();
}

int CQrtWizTEApp::ShowMessage(UINT stringId, UINT type, const CString& argument) {
    CString text = LoadWizardString(stringId);
    const auto at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, argument);
    return DoMessageBox(text.c_str(), type, 0);
}

void CQrtWizTEApp::LoadDefaultsFileName() {
    m_strDefaultsFile = FindWizardDefaultsFile();
}

BOOL CQrtWizTEApp::IsPageSkipped(LPCSTR key) const {
    const CString value = ReadWizardDefaultsValue(m_strDefaultsFile, key);
    return !value.empty() && Upper(value).find("/SKIP") != CString::npos;
}

BOOL CQrtWizTEApp::GetWizardDefault(LPCSTR key, CString& value) const {
    return GetWizardDefaultValue(m_strDefaultsFile, key, value);
}

namespace {
BOOL SwitchDefault(const CQrtWizTEApp& app, LPCSTR key, BOOL fallback) {
    CString value;
    if (!app.GetWizardDefault(key, value))
        return fallback;
    return Upper(value) == "YES";
}
} // namespace

CString CQrtWizTEApp::GetDefaultTransport() const {
    CString value;
    if (GetWizardDefault("Transport", value))
        return value;
    value = ReadString(HKEY_CURRENT_USER, "Common", "MRU Protocol Type 1", 1);
    return value.empty() ? CString("telnet") : value;
}

CString CQrtWizTEApp::GetDefaultHost() const {
    CString value;
    if (GetWizardDefault("Host", value))
        return value;
    return FirstMRUEntry(kRemoteSystemMRUList);
}

CString CQrtWizTEApp::GetDefaultUser(const CString& host) const {
    CString value;
    if (GetWizardDefault("User", value))
        return value;
    if (host.empty())
        return {};
    value = ReadString(HKEY_CURRENT_USER, "Common\\Remote System MRU", host.c_str(), 1);
    return value.substr(0, value.find(','));
}

CString CQrtWizTEApp::GetDefaultEmulator() const {
    CString value;
    if (GetWizardDefault("Emulator", value))
        return value;
    value = ReadString(HKEY_CURRENT_USER, kEmulatorsKey, "", 1);
    return value.empty() ? CString("VT100") : value;
}

CString CQrtWizTEApp::GetDefaultTerminalType(const CString& emulator) const {
    CString value;
    if (GetWizardDefault("Terminal", value))
        return value;
    value = ReadString(HKEY_LOCAL_MACHINE, (CString(kEmulatorsKey) + "\\" + emulator).c_str(),
                       "terminal type", 1);
    return value.empty() ? Lower(emulator) : value;
}

BOOL CQrtWizTEApp::GetDefaultUseActiveURL() const {
    return SwitchDefault(*this, "UseActiveURL", TRUE);
}
BOOL CQrtWizTEApp::GetDefaultLearnLogin() const {
    return SwitchDefault(*this, "LearnLogin", FALSE);
}
BOOL CQrtWizTEApp::HasDefaultRemoteCommand() const {
    CString value;
    return GetWizardDefault("RemoteCommand", value);
}
CString CQrtWizTEApp::GetDefaultRemoteCommand() const {
    CString value;
    GetWizardDefault("RemoteCommand", value);
    return value;
}
BOOL CQrtWizTEApp::GetDefaultXClient() const {
    return SwitchDefault(*this, "XClient", FALSE);
}
BOOL CQrtWizTEApp::GetDefaultCreateShortcut() const {
    return SwitchDefault(*this, "CreateShortcut", FALSE);
}
CString CQrtWizTEApp::GetDefaultCustomIcon() const {
    CString value;
    GetWizardDefault("CustomIcon", value);
    return value;
}

CString CQrtWizTEApp::CurrentHost() {
    if (!IsPageInSheet(IDD_REMOTE_SYSTEM))
        return GetDefaultHost();
    if (m_pConnection2->GetSafeHwnd())
        m_pConnection2->UpdateData(TRUE);
    return m_pConnection2->m_strHost;
}

BOOL CQrtWizTEApp::IsPageInSheet(int dialogId) const {
    if (!m_pSheet)
        return FALSE;
    for (int i = 0; i < m_pSheet->GetPageCount(); ++i)
        if (static_cast<int>(m_pSheet->GetPage(i)->m_nIDHelp) == dialogId)
            return TRUE;
    return FALSE;
}

void CQrtWizTEApp::NotePageShown(int dialogId) {
    const auto at = std::find(m_shownPages.begin(), m_shownPages.end(), dialogId);
    if (at != m_shownPages.end())
        m_shownPages.erase(at + 1, m_shownPages.end());
    else
        m_shownPages.push_back(dialogId);
}

int CQrtWizTEApp::PageShownBefore(int dialogId) const {
    const auto at = std::find(m_shownPages.begin(), m_shownPages.end(), dialogId);
    if (at == m_shownPages.end() || at == m_shownPages.begin())
        return 0;
    return *(at - 1);
}
