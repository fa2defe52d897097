// The overview page and the four connection pages of the session wizard: connection type (with the
// protocol's own configuration), remote system, terminal type with its TERM value, rules agent.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "platform/Module.h"
#include "platform/Transport.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Palette.h"
#include "utils/HostNames.h"
#include "utils/MRUList.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"
#include "utils/ResourceBitmaps.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardResources.h"

namespace {

constexpr const char* kProtocolsKey = "Common\\protocols";

DWORD ProtocolDword(const CString& protocol, LPCSTR value) {
    DWORD data = 0;
    GetRegValue(HKEY_LOCAL_MACHINE, (CString(kProtocolsKey) + "\\" + protocol).c_str(), value, REG_DWORD,
                &data, sizeof data, 1);
    return data;
}

CString ProtocolString(const CString& protocol, LPCSTR value) {
    CString text;
    GetRegValue(HKEY_LOCAL_MACHINE, (CString(kProtocolsKey) + "\\" + protocol).c_str(), value,
                REG_SZ + REG_CSTRING, &text, 0, 1);
    return text;
}

CString ComboText(CWnd* page, int id) {
    auto* combo = static_cast<CComboBox*>(page->GetDlgItem(id));
    const int index = combo ? combo->GetCurSel() : -1;
    CString text;
    if (index >= 0)
        combo->GetLBText(index, text);
    return text;
}

// Selects the entry equal to `wanted` in any letter case, else the first.
void SelectExact(CComboBox* combo, const CString& wanted, bool matched) {
    int index = matched ? combo->FindStringExact(-1, wanted.c_str()) : -1;
    combo->SetCurSel(index >= 0 ? index : 0);
}

} // namespace

// ---------------------------------------------------------------- overview

BEGIN_MESSAGE_MAP(Cpage1Intro1, CWizardPage)
ON_WM_TIMER()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

Cpage1Intro1::Cpage1Intro1() : CWizardPage(IDD_INTRO, IDC_INTRO_PICTURE, IDB_INTRO, 0) {}

Cpage1Intro1::~Cpage1Intro1() {
    StopIntroSparkle();
}

BOOL Cpage1Intro1::OnInitDialog() {
    CWizardPage::OnInitDialog();
    if (CPropertySheet* sheet = GetSheet())
        sheet->SetIcon(LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_WIZARD_ICON)), TRUE);
    return TRUE;
}

BOOL Cpage1Intro1::OnSetActive() {
    SetButtons(PSWIZB_NEXT);
    StartIntroSparkle();
    return CWizardPage::OnSetActive();
}

BOOL Cpage1Intro1::OnKillActive() {
    StopIntroSparkle();
    return CWizardPage::OnKillActive();
}

void Cpage1Intro1::StartIntroSparkle() {
    StopIntroSparkle();
    CWnd* picture = GetDlgItem(IDC_INTRO_PICTURE);
    if (!picture)
        return;
    // The picture's own size, whatever the dialog units make of the control.
    picture->SetWindowPos(nullptr, 0, 0, 120, 240, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    picture->GetClientRect(&client);
    m_sparkleWidth = client.right - 1;
    m_sparkleHeight = client.bottom - 1;
    for (Sparkle& sparkle : m_sparkles)
        sparkle.counter = -1;
    m_sparkleBitmap =
        LoadResourceBitmap(GetWizardApp()->m_hResources, MAKEINTRESOURCE(IDB_INTRO), &m_sparklePalette);
    if (m_sparkleBitmap && m_sparkleWidth > 0 && m_sparkleHeight > 0)
        SetTimer(kSparkleTimer, 200);
}

void Cpage1Intro1::StopIntroSparkle() {
    if (GetSafeHwnd())
        KillTimer(kSparkleTimer);
    if (m_sparkleBitmap)
        DeleteObject(m_sparkleBitmap);
    if (m_sparklePalette)
        DeleteObject(m_sparklePalette);
    m_sparkleBitmap = nullptr;
    m_sparklePalette = nullptr;
}

int Cpage1Intro1::ActiveSparkles() const {
    int count = 0;
    for (const Sparkle& sparkle : m_sparkles)
        count += sparkle.counter > 0;
    return count;
}

void Cpage1Intro1::OnTimer(UINT_PTR id) {
    if (id == kSparkleTimer)
        IntroSparkleTimerProc();
}

void Cpage1Intro1::IntroSparkleTimerProc() {
    if (!m_sparkleBitmap)
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(nullptr))
        return;
    HGDIOBJ old = memory.SelectObject(m_sparkleBitmap);
    bool changed = false;
    for (Sparkle& sparkle : m_sparkles) {
        if (sparkle.counter >= 0) {
            // Reaching 0 puts the picture's own colour back.
            changed = changed || --sparkle.counter == 0;
        } else if (std::rand() % 20 == 0) {
            const int x =
                std::rand() % static_cast<int>(0.8 * m_sparkleWidth) + static_cast<int>(0.1 * m_sparkleWidth);
            const int y = (std::rand() % m_sparkleHeight) / 2;
            const COLORREF colour = memory.GetPixel(x, y);
            if (colour != RGB(255, 255, 255) && colour != CLR_INVALID) {
                sparkle.at = {x, y};
                sparkle.counter = 20 + std::rand() % 20;
                changed = true;
            }
        }
    }
    memory.SelectObject(old);
    if (changed)
        if (CWnd* picture = GetDlgItem(IDC_INTRO_PICTURE))
            picture->Invalidate(FALSE);
}

void Cpage1Intro1::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    CWizardPage::OnDrawItem(id, item);
    if (id != IDC_INTRO_PICTURE)
        return;
    for (const Sparkle& sparkle : m_sparkles)
        if (sparkle.counter > 0)
            CDC::FromHandle(item->hDC)->SetPixel(item->rcItem.left + sparkle.at.x,
                                                 item->rcItem.top + sparkle.at.y, RGB(255, 255, 255));
}

// ---------------------------------------------------------------- connection type

BEGIN_MESSAGE_MAP(Cpage2Connection1, CWizardPage)
ON_CBN_SELCHANGE(IDC_PROTOCOL, OnSelChangeProtocol)
ON_BN_CLICKED(IDC_CONFIGURE, OnConfigure)
END_MESSAGE_MAP()

Cpage2Connection1::Cpage2Connection1()
    : CWizardPage(IDD_CONNECTION_TYPE, IDC_CONNECTION_PICTURE, IDB_CONNECTION_TYPE, IDC_TITLE_CONNECTION) {}

Cpage2Connection1::~Cpage2Connection1() {
    FreeProtocolData();
}

void Cpage2Connection1::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_PROTOCOL, m_nProtocol);
}

BOOL Cpage2Connection1::OnInitDialog() {
    CWizardPage::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_PROTOCOL));
    std::unique_ptr<CStringArray> names(EnumRegKey(HKEY_LOCAL_MACHINE, kProtocolsKey, 1));
    if (!names || !combo)
        return TRUE;
    const CString wanted = GetWizardApp()->GetDefaultTransport();
    combo->ResetContent();
    m_nProtocol = -1;
    bool matched = false;
    for (const CString& name : *names) {
        if (!(ProtocolDword(name, "Type") & 1))
            continue;
        const DWORD policy = ProtocolDword(name, "PolicyID");
        if (policy != 0 && IsComponentDisabled(static_cast<int>(policy), 0) == 1)
            continue;
        const int index = combo->AddString(name.c_str());
        combo->SetItemData(index, ProtocolString(name, "Configuration DLL").empty() ? 0 : 1);
        matched = matched || name == wanted;
    }
    if (combo->GetCount() > 0)
        SelectExact(combo, wanted, matched);
    UpdateConfigureButton(TRUE);
    return TRUE;
}

BOOL Cpage2Connection1::OnSetActive() {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CWizardPage::OnSetActive();
}

CString Cpage2Connection1::SelectedProtocol() {
    return GetSafeHwnd() ? ComboText(this, IDC_PROTOCOL) : CString();
}

void* Cpage2Connection1::TakeProtocolData() {
    void* data = m_pProtocolData;
    m_pProtocolData = nullptr;
    return data;
}

void Cpage2Connection1::FreeProtocolData() {
    std::free(m_pProtocolData);
    m_pProtocolData = nullptr;
}

BOOL Cpage2Connection1::UpdateConfigureButton(BOOL readControls) {
    if (readControls)
        UpdateData(TRUE);
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_PROTOCOL));
    const int index = combo ? combo->GetCurSel() : -1;
    const BOOL configurable = index >= 0 && combo->GetItemData(index) != 0;
    for (int id : {IDC_CONFIGURE, IDC_CONFIGURE_NOTE})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(configurable);
    return configurable;
}

void Cpage2Connection1::OnSelChangeProtocol() {
    // Settings made for one connection type never carry over to another.
    FreeProtocolData();
    UpdateConfigureButton(TRUE);
}

void Cpage2Connection1::OnConfigure() {
    const CString protocol = SelectedProtocol();
    const CString libraryName = ProtocolString(protocol, "Configuration DLL");
    if (libraryName.empty())
        return;
    CQrtWizTEApp* app = GetWizardApp();
    HMODULE library = LoadLibrary(libraryName.c_str());
    auto configure =
        library ? reinterpret_cast<PFN_ConfigureProtocol>(GetProcAddress(library, "ConfigureProtocol"))
                : nullptr;
    if (!configure) {
        if (library)
            FreeLibrary(library);
        app->ShowMessage(IDS_CONFIGURATION_FAILED, MB_OK | MB_ICONSTOP, libraryName);
        return;
    }
    // Help asked for inside the protocol's dialogs opens the terminal's help.
    const CString help = app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "";
    app->SetHelpFilePath(app->m_strPrefix + "TERM.HLP");
    str_protocol_data* result = nullptr;
    if (configure(GetSafeHwnd(), static_cast<const str_protocol_data*>(m_pProtocolData), &result) && result) {
        FreeProtocolData();
        m_pProtocolData = result;
    }
    app->SetHelpFilePath(help);
    FreeLibrary(library);
}

LRESULT Cpage2Connection1::OnWizardNext() {
    if (UpdateConfigureButton(TRUE)) {
        if ((ProtocolDword(SelectedProtocol(), "Required Data") & REQUIRED_CONFIGURATION) &&
            !m_pProtocolData) {
            GetWizardApp()->ShowMessage(IDS_CONFIGURE_REQUIRED, MB_OK | MB_ICONSTOP);
            return -1;
        }
    } else {
        FreeProtocolData();
    }
    return CWizardPage::OnWizardNext();
}

// ---------------------------------------------------------------- remote system

BEGIN_MESSAGE_MAP(Cpage2Connection2, CWizardPage)
ON_CBN_EDITCHANGE(IDC_HOST, OnEditChangeHost)
ON_CBN_SELCHANGE(IDC_HOST, OnSelChangeHost)
END_MESSAGE_MAP()

Cpage2Connection2::Cpage2Connection2()
    : CWizardPage(IDD_REMOTE_SYSTEM, IDC_REMOTE_PICTURE, IDB_REMOTE_SYSTEM, IDC_TITLE_REMOTE) {}

void Cpage2Connection2::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_CBString(dx, IDC_HOST, m_strHost);
}

// Next needs a text in the page's combo box.
static BOOL UpdateNextForText(CWizardPage* page, CPropertySheet* sheet, int comboId, BOOL readControls) {
    if (readControls)
        page->UpdateData(TRUE);
    CString text;
    if (CWnd* combo = page->GetDlgItem(comboId))
        combo->GetWindowText(text);
    if (sheet)
        sheet->SetWizardButtons(text.empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
    return !text.empty();
}

BOOL Cpage2Connection2::OnInitDialog() {
    CWizardPage::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_HOST));
    combo->ResetContent();
    DWORD size = 0;
    GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, nullptr, &size, FALSE);
    if (size > 0) {
        std::vector<char> buffer(size + 2, '\0');
        if (GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, buffer.data(), &size,
                       FALSE) == 0) {
            for (const char* entry = buffer.data(); *entry; entry += std::strlen(entry) + 1)
                combo->AddString(entry);
        }
    }
    m_strHost = GetWizardApp()->GetDefaultHost();
    UpdateData(FALSE);
    return TRUE;
}

BOOL Cpage2Connection2::OnSetActive() {
    BOOL result = CWizardPage::OnSetActive();
    UpdateNextForText(this, GetSheet(), IDC_HOST, FALSE);
    return result;
}

LRESULT Cpage2Connection2::OnWizardNext() {
    UpdateData(TRUE);
    CQrtWizTEApp* app = GetWizardApp();
    const CString protocol = app->IsPageInSheet(IDD_CONNECTION_TYPE) ? app->m_pConnection1->SelectedProtocol()
                                                                      : app->GetDefaultTransport();
    if (const CString refusal = HostNameRefusal(m_strHost, protocol); !refusal.empty()) {
        app->DoMessageBox(refusal.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        GotoDlgCtrl(GetDlgItem(IDC_HOST));
        return -1;
    }
    return CWizardPage::OnWizardNext();
}

void Cpage2Connection2::OnEditChangeHost() {
    UpdateNextForText(this, GetSheet(), IDC_HOST, TRUE);
}

void Cpage2Connection2::OnSelChangeHost() {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

// ---------------------------------------------------------------- terminal type

BEGIN_MESSAGE_MAP(Cpage2Connection3, CWizardPage)
ON_CBN_SELCHANGE(IDC_EMULATOR, OnSelChangeEmulator)
ON_BN_CLICKED(IDC_ADVANCED, OnAdvanced)
END_MESSAGE_MAP()

Cpage2Connection3::Cpage2Connection3()
    : CWizardPage(IDD_TERMINAL_TYPE, IDC_TERMINAL_PICTURE, IDB_TERMINAL_TYPE, IDC_TITLE_TERMINAL) {}

void Cpage2Connection3::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_EMULATOR, m_nEmulator);
}

CString Cpage2Connection3::SelectedEmulator() {
    return GetSafeHwnd() ? ComboText(this, IDC_EMULATOR) : CString();
}

BOOL Cpage2Connection3::OnInitDialog() {
    CWizardPage::OnInitDialog();
    std::unique_ptr<CStringArray> names(EnumRegKey(HKEY_LOCAL_MACHINE, "Common\\Emulators", 1));
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_EMULATOR));
    if (!names || names->empty() || !combo)
        return TRUE;
    CQrtWizTEApp* app = GetWizardApp();
    const CString wanted = app->GetDefaultEmulator();
    combo->ResetContent();
    bool matched = false;
    for (const CString& name : *names) {
        combo->AddString(name.c_str());
        matched = matched || name == wanted;
    }
    SelectExact(combo, wanted, matched);
    m_strTermType = app->GetDefaultTerminalType(SelectedEmulator());
    UpdateData(TRUE);
    return TRUE;
}

BOOL Cpage2Connection3::OnSetActive() {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CWizardPage::OnSetActive();
}

void Cpage2Connection3::OnSelChangeEmulator() {
    m_strTermType = GetWizardApp()->GetDefaultTerminalType(SelectedEmulator());
}

void Cpage2Connection3::OnAdvanced() {
    dlgAdvancedTerm dialog;
    dialog.m_strTermType = m_strTermType;
    if (dialog.DoModal() == IDOK)
        m_strTermType = dialog.m_strTermType;
}

dlgAdvancedTerm::dlgAdvancedTerm() : CDialog(IDD_ADVANCED_TERM) {}

void dlgAdvancedTerm::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_TERM_VALUE, m_strTermType);
}

// ---------------------------------------------------------------- rules agent

Cpage2Connection4::Cpage2Connection4()
    : CWizardPage(IDD_RULES_AGENT, IDC_RULES_PICTURE, IDB_RULES_AGENT, IDC_TITLE_RULES) {}

void Cpage2Connection4::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_USE_ACTIVE_URL, m_bUseActiveURL);
}

BOOL Cpage2Connection4::OnInitDialog() {
    m_bUseActiveURL = GetWizardApp()->GetDefaultUseActiveURL();
    CWizardPage::OnInitDialog();
    // The bullets are small: the library's icon at its own 16 pixels.
    m_bullet.reset(static_cast<HICON>(
        LoadImage(GetWizardApp()->m_hResources, MAKEINTRESOURCE(IDI_BULLET), IMAGE_ICON, 16, 16, 0)));
    for (int id : {IDC_BULLET1, IDC_BULLET2, IDC_BULLET3})
        if (auto* picture = static_cast<CStatic*>(GetDlgItem(id)))
            picture->SetIcon(m_bullet.get());
    return TRUE;
}

BOOL Cpage2Connection4::OnSetActive() {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CWizardPage::OnSetActive();
}
