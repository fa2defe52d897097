// The ping program's main dialog.
#include "ping/CZNpingDlg.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ping/CZNPerformDlg.h"
#include "ping/PingStrings.h"
#include "platform/Sockets.h"
#include "platform/Module.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "utils/CAboutDlg.h"
#include "utils/HostNames.h"
#include "utils/MRUList.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr const char* kServicesKey = "Ping\\Services";
// Sent before the edit of a combo box shows a change (the layer sends CBN_EDITCHANGE after it).
constexpr UINT CBN_EDITUPDATE = 6;
// The about item of the system menu; system commands keep their low four bits for the system.
constexpr UINT IDM_ABOUTBOX = 0x0010;
// Where a port goes here, as the refusal of a host name that ends in one says it.
constexpr const char* kPingPortAdvice =
    "choose the port as the Ping Service, a service or its number typed there";

// Why the host cannot be pinged, for the user; empty when it can.
CString PingHostRefusal(const CString& host) {
    return HostNameRefusalFor(host, kPingPortAdvice);
}

CString Trimmed(const CString& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == CString::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The "PortNumber" of a listed service; 0 when it has none.
int ListedPort(const CString& name) {
    DWORD port = 0;
    const CString key = CString(kServicesKey) + "\\" + name;
    if (GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "PortNumber", REG_DWORD, &port, 0, 1) != 4)
        return 0;
    return port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
}

int DatabasePort(const CString& name) {
    const SERVENT* entry = getservbyname(name.c_str(), nullptr);
    return entry ? ntohs(static_cast<USHORT>(entry->s_port)) : 0;
}

// A port typed as a number: decimal digits only, 1 to 65535.
int NumberPort(const CString& text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int port = std::stoi(text);
    return port <= 65535 ? port : 0;
}

} // namespace

int LookUpServicePort(const CString& name) {
    if (int port = ListedPort(name))
        return port;
    return DatabasePort(name);
}

BEGIN_MESSAGE_MAP(CZNpingDlg, CHelpDialog)
ON_COMMAND(IDC_PING, OnPing)
ON_CBN_EDITCHANGE(IDC_REMOTE_SYSTEM, OnRemoteSystemEdited)
ON_CONTROL(CBN_EDITUPDATE, IDC_REMOTE_SYSTEM, OnRemoteSystemEdited)
ON_CBN_SELCHANGE(IDC_REMOTE_SYSTEM, OnRemoteSystemChosen)
ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
END_MESSAGE_MAP()

CZNpingDlg::CZNpingDlg(const CString& hostText, const CString& portText, CWnd* parent)
    : CHelpDialog(IDD, parent), m_hostText(hostText), m_portText(portText) {
    m_hIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
}

CZNpingDlg::~CZNpingDlg() = default;

void CZNpingDlg::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SERVICE, m_serviceList);
    DDX_Control(dx, IDC_PING, m_pingButton);
    DDX_Control(dx, IDC_REMOTE_SYSTEM, m_remoteSystemList);
}

BOOL CZNpingDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    CenterWindow();

    CString displayName;
    const bool named = GetProductDisplayName(&displayName) != FALSE;
    const CString about = named ? PingString(IDS_ABOUT) + " " + displayName + " " + PingString(IDS_PRODUCT_SUFFIX)
                                : PingString(IDS_ABOUTBOX);
    if (CMenu* system = GetSystemMenu(FALSE); system && !about.empty()) {
        system->AppendMenu(MF_SEPARATOR);
        system->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
    }

    // A host from the command line gets the judgement a typed one gets, before it is shown or pinged:
    // refused, it is said why, and the box waits empty.
    if (const CString refusal = PingHostRefusal(m_hostText); !refusal.empty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        m_hostText.clear();
    }
    if (!m_hostText.empty())
        m_remoteSystemList.SetWindowText(m_hostText);
    m_pingButton.EnableWindow(!m_hostText.empty());

    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    SetWindowText(named ? displayName + " " + PingString(IDS_PRODUCT_SUFFIX) : PingString(IDS_TITLE));
    SetDlgItemText(IDC_REMOTE_SYSTEM_LABEL, PingString(IDS_REMOTE_SYSTEM));
    SetDlgItemText(IDC_SERVICE_LABEL, PingString(IDS_PING_SERVICE));
    SetDlgItemText(IDC_PING, PingString(IDS_PING_BUTTON));
    SetDlgItemText(IDOK, PingString(IDS_EXIT));
    SetDlgItemText(IDC_HELP_BUTTON, PingString(IDS_HELP));

    FillServiceList();
    // ICMP echo is always offered here: the platform's echo sockets stand for the ICMP module, and a
    // user who may not use them learns why when the run starts.
    const CString icmp = PingString(IDS_ICMP_SERVICE);
    m_serviceList.SetItemData(m_serviceList.AddString(icmp.c_str()), 0);
    const CString defaultService = icmp;

    if (m_portText.empty()) {
        m_serviceList.SetCurSel(m_serviceList.FindString(-1, defaultService.c_str()));
    } else {
        const int index = m_serviceList.FindStringExact(-1, m_portText.c_str());
        if (index >= 0)
            m_serviceList.SetCurSel(index);
        else
            m_serviceList.SetWindowText(m_portText);
    }

    FillRemoteSystemList();

    // A run starts at once only when the command line named the service too: a host alone waits for the
    // user, although ICMP is then already chosen.
    if (!m_hostText.empty() && !m_portText.empty() && m_serviceList.GetWindowTextLength() > 0)
        PostMessage(WM_COMMAND, MAKEWPARAM(IDC_PING, BN_CLICKED), 0);
    return TRUE;
}

void CZNpingDlg::FillServiceList() {
    m_serviceList.ResetContent();
    std::unique_ptr<CStringArray> names(EnumRegKey(HKEY_LOCAL_MACHINE, kServicesKey, 1));
    if (!names)
        return;
    for (const CString& name : *names) {
        const int port = LookUpServicePort(name);
        if (port <= 0)
            continue;
        m_serviceList.SetItemData(m_serviceList.AddString(name.c_str()), static_cast<DWORD_PTR>(port));
    }
}

void CZNpingDlg::FillRemoteSystemList() {
    DWORD size = 0;
    GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, nullptr, &size, FALSE);
    if (size == 0)
        return;
    std::vector<char> buffer(size);
    if (GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, buffer.data(), &size,
                   FALSE) != 0)
        return;
    for (const char* entry = buffer.data(); *entry && entry < buffer.data() + buffer.size();
         entry += std::strlen(entry) + 1)
        m_remoteSystemList.AddString(entry);
}

int CZNpingDlg::PortOfService(const CString& service) const {
    if (service == PingString(IDS_ICMP_SERVICE))
        return -1;
    const int index = m_serviceList.FindString(-1, service.c_str());
    if (index >= 0) {
        // The ICMP item carries 0: a prefix of its text ("icmp") means ICMP too, never TCP port 0.
        const auto port = static_cast<int>(m_serviceList.GetItemData(index));
        return port > 0 ? port : -1;
    }
    if (int port = NumberPort(service))
        return port;
    return DatabasePort(service);
}

void CZNpingDlg::OnPing() {
    const CString host = Trimmed(m_remoteSystemList.GetWindowTextString());
    if (host.empty())
        return;
    // A name no host can have would only fail its look-up: the user is told what is wrong with it instead.
    if (const CString refusal = PingHostRefusal(host); !refusal.empty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int port = PortOfService(Trimmed(m_serviceList.GetWindowTextString()));
    if (port == 0) {
        AfxMessageBox(PingString(IDS_NO_PORT));
        return;
    }
    CZNPerformDlg run(host, port, this);
    run.DoModal();
}

void CZNpingDlg::OnRemoteSystemEdited() {
    m_pingButton.EnableWindow(m_remoteSystemList.GetWindowTextLength() > 0);
}

void CZNpingDlg::OnRemoteSystemChosen() {
    m_pingButton.EnableWindow(TRUE);
}

LRESULT CZNpingDlg::OnSysCommand(WPARAM command, LPARAM) {
    if ((command & 0xFFF0) != IDM_ABOUTBOX)
        return Default();
    CString displayName;
    const CString title = GetProductDisplayName(&displayName)
                              ? displayName + " " + PingString(IDS_PRODUCT_SUFFIX)
                              : PingString(IDS_ABOUT_TITLE);
    char program[MAX_PATH] = {};
    GetModuleFileName(nullptr, program, sizeof program);
    CWnd* main = AfxGetMainWnd();
    AboutBox(main ? main->m_hWnd : m_hWnd, title.c_str(), 0, 0, program, 0, 0);
    return 0;
}

void CZNpingDlg::OnHelpButton() {
    if (CWinApp* app = AfxGetApp())
        app->OnHelp();
}
