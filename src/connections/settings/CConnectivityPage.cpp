// The Connection page.
#include "connections/settings/CConnectivityPage.h"

#include <strings.h>

#include <cstdlib>
#include <memory>

#include "connections/settings/CConnectInfo.h"
#include "connections/settings/ConnectSettingsResources.h"
#include "connections/settings/CppHostSupport.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/UserName.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/CSortStringArray.h"
#include "utils/ErrorValue.h"
#include "utils/HostNames.h"
#include "utils/MRUList.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

namespace {

// Lowest connect timeout in seconds that DoDataExchange accepts; the upper limit is on the next
// line.
constexpr int kMinTimeout = 1;
constexpr int kMaxTimeout = 60;
// Sentinel meaning no type-2 page has been activated yet, so the first activation never counts as
// a change of the Host Support check.
constexpr int kNoHostSupportCheck = -1;
// Bit in a protocol's registry "Type" value that enables the Scripting button; only the low 16
// bits are compared with the protocol mask.
constexpr DWORD kScriptingFlag = 0x10000;
// The Host Support check seen at the last activation of a type-2 session's page, for the whole process.
int g_lastHostSupportCheck = kNoHostSupportCheck;

// Finds this library from the address of one of its own statics, so strings and templates come
// from this module and not from the host process.
HMODULE Self() {
    return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&g_lastHostSupportCheck));
}

// The text is cut to fit 512 bytes including the terminator.
CString SelfString(UINT id) {
    char buffer[512] = "";
    LoadString(Self(), id, buffer, sizeof buffer);
    return buffer;
}

// Returns an empty text when GetUserName fails, for example when the logon name does not fit in
// 256 bytes.
CString LogonName() {
    char name[256] = "";
    DWORD size = sizeof name;
    return GetUserName(name, &size) ? CString(name) : CString();
}

// Reads a text value under the current user's "Common" key; the result starts empty and is only
// what GetRegValue writes into it.
CString CommonText(const CString& name) {
    CString text;
    GetRegValue(HKEY_CURRENT_USER, "Common", name.c_str(), REG_CSTRING + REG_SZ, &text, 0, 1);
    return text;
}

// Protocols whose connection has no connect timeout of its own.
bool HasNoTimeout(const CString& protocol) {
    // The comparison ignores case, so "MODEM" or "rs232" also count as protocols without a
    // timeout.
    for (const char* name : {"nvt2", "modem", "RS232"})
        if (strcasecmp(protocol.c_str(), name) == 0)
            return true;
    return false;
}

CComboBox* Combo(CWnd& page, int id) {
    return static_cast<CComboBox*>(page.GetDlgItem(id));
}

} // namespace

BEGIN_MESSAGE_MAP(CConnectivityPage, CHelpPropertyPage)
ON_CBN_EDITCHANGE(IDC_CONNECT_HOST, OnHostChanged)
ON_CBN_SELCHANGE(IDC_CONNECT_HOST, OnHostSelected)
ON_CBN_EDITCHANGE(IDC_CONNECT_USER_NAME, OnUserNameChanged)
ON_CBN_SELCHANGE(IDC_CONNECT_USER_NAME, OnUserNameChanged)
ON_CBN_SELCHANGE(IDC_CONNECT_USER_OPTION, OnOptionChanged)
ON_BN_CLICKED(IDC_CONNECT_REQUIRED, OnRequiredClicked)
ON_LBN_SELCHANGE(IDC_CONNECT_PROTOCOL, OnProtocolChanged)
ON_LBN_DBLCLK(IDC_CONNECT_PROTOCOL, OnConfigure)
ON_BN_CLICKED(IDC_CONNECT_CONFIGURE, OnConfigure)
ON_EN_CHANGE(IDC_CONNECT_TIMEOUT, OnTimeoutChanged)
ON_BN_CLICKED(IDC_CONNECT_SETUP_DEFAULTS, OnSetupDefaultsClicked)
END_MESSAGE_MAP()

CConnectivityPage::CConnectivityPage(const CConnectInfo& session)
    : CHelpPropertyPage(IDD_CONNECTION_PAGE, 0), m_working(std::make_unique<CConnectInfo>(&session)) {
    // This library's own template, not another module's of the same number.
    m_lpDialogTemplate = FindDialogTemplate(Self(), MAKEINTRESOURCE(IDD_CONNECTION_PAGE));
    // Help for this page uses the same id as its dialog template.
    m_nIDHelp = IDD_CONNECTION_PAGE;
    const CConnectInfo& w = *m_working;
    // Getters return NULL when the block lacks a text, so each one is turned into an empty string
    // before it is stored.
    m_host = w.GetHostName() ? w.GetHostName() : "";
    m_userName = w.GetUserNameA() ? w.GetUserNameA() : "";
    m_protocolName = w.GetProtocolName() ? w.GetProtocolName() : "";
    m_required = w.IsPasswordRequired() ? 1 : 0;
    m_timeout = static_cast<int>(w.GetConnectTimeout());
    m_option = static_cast<int>(w.GetUserNameOption());
    // An option outside the three listed values, for example 7 from an old or damaged block, falls
    // back to the user-specified option.
    if (m_option < kEnteredOnConnection || m_option > kWindowsUserName)
        m_option = kUserSpecified;
    m_useSetupDefaults = session.GetUseSetupDefaults();
    m_fileName = w.GetFileName();
    // m_saved is 1 when the settings live in a connection file of their own rather than inside the
    // session.
    m_saved = w.GetIfFileEmbedded() ? 0 : 1;
}

CConnectivityPage::~CConnectivityPage() {
    ReleaseProtocols();
}

// Each plug-in library is freed once and the list is emptied, so FillProtocols or OnSetActive can
// rebuild it cleanly.
void CConnectivityPage::ReleaseProtocols() {
    for (Protocol& protocol : m_protocols)
        if (protocol.library)
            FreeLibrary(protocol.library);
    m_protocols.clear();
}

BOOL CConnectivityPage::OnInitDialog() {
    // While m_updating is set, the change handlers ignore the notifications that filling the
    // controls raises.
    m_updating = true;
    CHelpPropertyPage::OnInitDialog();
    // OnOptionChanged and DDX_CBIndex take the list index as the option value, so the order of
    // these strings fixes the mapping.
    if (CComboBox* options = Combo(*this, IDC_CONNECT_USER_OPTION)) {
        for (UINT id :
             {IDS_OPTION_ENTERED_ON_CONNECTION, IDS_OPTION_USER_SPECIFIED, IDS_OPTION_WINDOWS_USER_NAME})
            options->AddString(SelfString(id).c_str());
    }
    // The Setup Defaults button stays hidden unless the user's "AllowDefaultConnectionDetails"
    // value is non-zero.
    DWORD allowDefaults = 0;
    GetRegValue(HKEY_CURRENT_USER, "Common", "AllowDefaultConnectionDetails", REG_DWORD, &allowDefaults,
                sizeof allowDefaults, 1);
    if (CWnd* defaults = GetDlgItem(IDC_CONNECT_SETUP_DEFAULTS))
        defaults->ShowWindow(allowDefaults ? SW_SHOW : SW_HIDE);
    // Scripting is offered by no protocol's own dialog; its button stays out of sight.
    if (CWnd* scripting = GetDlgItem(IDC_CONNECT_SCRIPTING))
        scripting->ShowWindow(SW_HIDE);
    m_updating = false;
    return TRUE;
}

// When the timeout is outside 1..60 (0 or 61, say), validation fails and UpdateData(TRUE) returns
// FALSE, so OnKillActive keeps the page open.
void CConnectivityPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_CBString(dx, IDC_CONNECT_HOST, m_host);
    DDX_CBString(dx, IDC_CONNECT_USER_NAME, m_userName);
    DDX_CBIndex(dx, IDC_CONNECT_USER_OPTION, m_option);
    DDX_Check(dx, IDC_CONNECT_REQUIRED, m_required);
    DDX_Text(dx, IDC_CONNECT_TIMEOUT, m_timeout);
    DDV_MinMaxInt(dx, m_timeout, kMinTimeout, kMaxTimeout);
    DDX_Check(dx, IDC_CONNECT_SETUP_DEFAULTS, m_useSetupDefaults);
}

// Uses the Host Support page's live check when that page exists; otherwise it uses the flag stored
// in the working copy.
bool CConnectivityPage::HostSupportChecked() const {
    if (m_hostSupportPage)
        return m_hostSupportPage->IsHostSupportChecked();
    return m_working->IsHostSupportEnabled() != FALSE;
}

// Keeps the registry protocols whose Type shares a low bit with the mask. For example, Type
// 0x10003 with mask 2 gives 3 & 2 = 2, so the protocol is listed and scripting is set.
void CConnectivityPage::FillProtocols(DWORD mask) {
    ReleaseProtocols();
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_CONNECT_PROTOCOL));
    if (!list)
        return;
    list->ResetContent();
    // The server's protocol list is used first; the local machine enumeration is used only when
    // that returns nothing.
    std::unique_ptr<CStringArray> names(EnumServerRegKey(HKEY_LOCAL_MACHINE, "Common\\protocols", 1));
    if (!names)
        names.reset(EnumRegKey(HKEY_LOCAL_MACHINE, "Common\\protocols", 1));
    if (!names)
        return;
    for (const CString& name : *names) {
        const CString key = "Common\\protocols\\" + name;
        DWORD policy = 0;
        DWORD type = 0;
        GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "PolicyID", REG_DWORD, &policy, sizeof policy, 1);
        // A protocol whose PolicyID names a disabled component is left out; a PolicyID of 0 means
        // no policy.
        if (policy && IsComponentDisabled(static_cast<int>(policy), 0))
            continue;
        // A protocol without a readable Type is skipped altogether.
        if (!GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Type", REG_DWORD, &type, sizeof type, 1))
            continue;
        if (((type & 0xFFFF) & mask) == 0)
            continue;
        Protocol protocol;
        protocol.name = name;
        protocol.type = type;
        protocol.scripting = (type & kScriptingFlag) != 0;
        CString library;
        GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Configuration DLL", REG_CSTRING + REG_SZ, &library, 0,
                    1);
        // A library is kept only when it exports ConfigureProtocol; otherwise it is freed and the
        // protocol is listed with no Configure action.
        if (!library.empty() && (protocol.library = LoadLibrary(library.c_str()))) {
            protocol.configure = reinterpret_cast<PFN_ConfigureProtocol>(
                GetProcAddress(protocol.library, "ConfigureProtocol"));
            if (!protocol.configure) {
                FreeLibrary(protocol.library);
                protocol.library = nullptr;
            }
        }
        // The insertion point is found by case-insensitive order, and the same index is used for
        // the list box and the vector, which SelectedProtocol relies on.
        size_t at = 0;
        while (at < m_protocols.size() && strcasecmp(m_protocols[at].name.c_str(), name.c_str()) < 0)
            ++at;
        list->InsertString(static_cast<int>(at), name.c_str());
        m_protocols.insert(m_protocols.begin() + static_cast<std::ptrdiff_t>(at), std::move(protocol));
    }
}

// The wanted name comes from the current name, then the per-type MRU value (for example "MRU
// Protocol Type 2"), then "MRU Protocol". Matching is case-sensitive, and entry 0 is chosen when
// nothing matches.
void CConnectivityPage::SelectProtocol(DWORD mask) {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_CONNECT_PROTOCOL));
    if (!list || m_protocols.empty())
        return;
    CString wanted = m_protocolName;
    if (wanted.empty())
        wanted = CommonText("MRU Protocol Type " + std::to_string(mask));
    if (wanted.empty())
        wanted = CommonText("MRU Protocol");
    int chosen = 0;
    for (size_t i = 0; i < m_protocols.size(); ++i)
        if (m_protocols[i].name == wanted)
            chosen = static_cast<int>(i);
    list->SetCurSel(chosen);
    m_protocolName = m_protocols[static_cast<size_t>(chosen)].name;
}

// Returns null when the list box is missing or has no selection.
const CConnectivityPage::Protocol* CConnectivityPage::SelectedProtocol() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_CONNECT_PROTOCOL));
    const int index = list ? list->GetCurSel() : -1;
    return index >= 0 && static_cast<size_t>(index) < m_protocols.size()
               ? &m_protocols[static_cast<size_t>(index)]
               : nullptr;
}

// For type 2 the mask follows the Host Support check: 1 when checked, 2 when not. If the check
// differs from the last activation's, for example 0 before and 1 now, the name is cleared and the
// list is rebuilt for the other mask.
BOOL CConnectivityPage::OnSetActive() {
    m_updating = true;
    DWORD mask = m_working->GetProtocolType() & 0xFFFF;
    if (mask == 2) {
        const int check = HostSupportChecked() ? 1 : 0;
        mask = check ? 1 : 2;
        if (g_lastHostSupportCheck != kNoHostSupportCheck && g_lastHostSupportCheck != check) {
            m_protocolName.clear();
            ReleaseProtocols();
        }
        g_lastHostSupportCheck = check;
    }
    // The list is filled only on the first activation or after ReleaseProtocols has emptied it.
    if (m_protocols.empty())
        FillProtocols(mask);
    SelectProtocol(mask);

    // The host history is loaded once per page, at its first activation.
    const bool first = !m_activated;
    m_activated = true;
    if (first) {
        if (CComboBox* hosts = Combo(*this, IDC_CONNECT_HOST)) {
            hosts->ResetContent();
            CSortStringArray entries;
            for (const CString& host :
                 ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList))
                entries.push_back(host);
            // The most recent host is the default whichever order the user has the list shown in.
            const CString recent = entries.empty() ? CString() : entries.front();
            // The most recent host was taken from the front before sorting, so sorting the list
            // does not change the default.
            if (IsMRUListSortingOn())
                entries.Sort();
            for (const CString& host : entries)
                hosts->AddString(host.c_str());
            // An empty host takes the most recent one and counts as a change that requires a
            // reconnect.
            if (m_host.empty() && !recent.empty()) {
                m_host = recent;
                SetChanged(true);
            }
        }
    }
    // With host support on, a user name is needed before connecting, so the entered-on-connection
    // option is replaced.
    if (HostSupportChecked() && m_option == kEnteredOnConnection)
        m_option = kUserSpecified;
    // Member values go into the controls first, so ApplyOptionStates and ApplyProtocolStates see
    // the controls already filled.
    UpdateData(FALSE);
    ApplyOptionStates();
    ApplyProtocolStates();
    m_updating = false;
    return CHelpPropertyPage::OnSetActive();
}

BOOL CConnectivityPage::OnKillActive() {
    if (!UpdateData(TRUE))
        return FALSE;
    // A host name the selected protocol refuses puts focus back on the host box and keeps the page
    // open.
    if (const Protocol* protocol = SelectedProtocol())
        if (const CString refusal = HostNameRefusal(m_host, protocol->name); !refusal.empty()) {
            AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
            GotoDlgCtrl(GetDlgItem(IDC_CONNECT_HOST));
            return FALSE;
        }
    if (m_option == kWindowsUserName)
        m_userName.clear(); // the logon name is taken at connect time
    if (const Protocol* protocol = SelectedProtocol())
        m_protocolName = protocol->name;
    // The current protocol data is passed in, and RebuildWorking copies it before the block is
    // replaced.
    RebuildWorking(m_working->GetProtocolData());
    return CHelpPropertyPage::OnKillActive();
}

// Copies data->length bytes, the length the data records for itself. The password is passed as an
// empty text, and the host-support fields are taken over from the working copy unchanged.
void CConnectivityPage::RebuildWorking(const str_protocol_data* data) {
    // The data may lie inside the working copy's block, which the rebuild replaces.
    std::vector<BYTE> copy;
    if (data)
        copy.assign(reinterpret_cast<const BYTE*>(data), reinterpret_cast<const BYTE*>(data) + data->length);
    CConnectInfo& w = *m_working;
    const CString command = w.GetHSSCmd() ? w.GetHSSCmd() : "";
    const CString printer = w.GetPrinterName() ? w.GetPrinterName() : "";
    w.UpdateInfo(m_host.c_str(), m_userName.c_str(), "", m_protocolName.c_str(), w.GetProtocolType(),
                 static_cast<DWORD>(m_required),
                 copy.empty() ? nullptr : reinterpret_cast<const str_protocol_data*>(copy.data()),
                 static_cast<DWORD>(m_timeout), static_cast<DWORD>(m_option), w.IsHostSupportEnabled(),
                 command.c_str(), w.IsAutoDisconnectSet(), w.IsUpdateUtmpFileSet(), w.IsPrinterToBeCreated(),
                 printer.c_str());
    w.SetUseSetupDefaults(m_useSetupDefaults);
}

// Every change sets m_changed. Only changes that need a reconnect set m_reconnect and enable the
// sheet's Apply; user name, password-required and setup-defaults changes do not.
void CConnectivityPage::SetChanged(bool reconnect) {
    m_changed = 1;
    if (reconnect) {
        m_reconnect = 1;
        // Without a window there is no sheet to mark, so only the flags are set.
        if (GetSafeHwnd())
            SetModified(TRUE);
    }
}

void CConnectivityPage::ApplyOptionStates() {
    // The previous m_updating value is restored at the end, so a call from OnSetActive leaves the
    // flag still set.
    const bool saved = m_updating;
    m_updating = true;
    CWnd* user = GetDlgItem(IDC_CONNECT_USER_NAME);
    CWnd* required = GetDlgItem(IDC_CONNECT_REQUIRED);
    switch (m_option) {
    // With this option, no user name is stored and a password is always required; both controls
    // are locked.
    case kEnteredOnConnection:
        m_userName.clear();
        if (CComboBox* box = Combo(*this, IDC_CONNECT_USER_NAME)) {
            box->ResetContent();
            box->SetWindowText("");
        }
        if (user)
            user->EnableWindow(FALSE);
        m_required = 1;
        CheckDlgButton(IDC_CONNECT_REQUIRED, BST_CHECKED);
        if (required)
            required->EnableWindow(FALSE);
        break;
    // The logon name is only shown here; m_userName is left as it is and is cleared in
    // OnKillActive.
    case kWindowsUserName:
        if (CComboBox* box = Combo(*this, IDC_CONNECT_USER_NAME)) {
            box->ResetContent();
            box->SetWindowText(LogonName().c_str());
        }
        if (user)
            user->EnableWindow(FALSE);
        if (required)
            required->EnableWindow(TRUE);
        break;
    // The user-specified option, and any other value, re-enables both controls and reloads the
    // names for the current host.
    default:
        if (user)
            user->EnableWindow(TRUE);
        if (required)
            required->EnableWindow(TRUE);
        FillUserNames();
        break;
    }
    m_updating = saved;
}

// Names come from the MRU list named after the host, or "No host" when the host is empty. An empty
// name takes the list's first entry, or the logon name when the list is empty.
void CConnectivityPage::FillUserNames() {
    CComboBox* box = Combo(*this, IDC_CONNECT_USER_NAME);
    if (!box)
        return;
    const bool saved = m_updating;
    m_updating = true;
    box->ResetContent();
    const CString list = m_host.empty() ? CString("No host") : m_host;
    const CStringArray names = ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, list.c_str());
    for (const CString& name : names)
        box->AddString(name.c_str());
    if (m_userName.empty()) {
        m_userName = names.empty() ? LogonName() : names.front();
        if (!m_userName.empty())
            SetChanged(true);
    }
    box->SetWindowText(m_userName.c_str());
    m_updating = saved;
}

// When nothing is selected, the stored protocol name still decides the timeout state and the SSH
// note.
void CConnectivityPage::ApplyProtocolStates() {
    const Protocol* protocol = SelectedProtocol();
    const CString name = protocol ? protocol->name : m_protocolName;
    if (CWnd* configure = GetDlgItem(IDC_CONNECT_CONFIGURE))
        configure->EnableWindow(protocol && protocol->configure);
    if (CWnd* scripting = GetDlgItem(IDC_CONNECT_SCRIPTING))
        scripting->EnableWindow(protocol && protocol->scripting);
    const bool timeout = !HasNoTimeout(name);
    for (int id : {IDC_CONNECT_TIMEOUT, IDC_CONNECT_TIMEOUT_LABEL})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(timeout);
    // SSH protocol version 1 is weak by today's measure; the choice should be an informed one.
    SetDlgItemText(IDC_CONNECT_PROTOCOL_NOTE,
                   strcasecmp(name.c_str(), "ssh") == 0 ? SelfString(IDS_SSH_LEGACY_NOTE) : CString());
}

// Typing a host refreshes the name list but keeps the name already entered, unlike OnHostSelected.
void CConnectivityPage::OnHostChanged() {
    if (m_updating)
        return;
    GetDlgItemText(IDC_CONNECT_HOST, m_host);
    if (m_option == kUserSpecified)
        FillUserNames();
    SetChanged(true);
}

void CConnectivityPage::OnHostSelected() {
    if (m_updating)
        return;
    // At a selection change the edit text does not show the new item yet, so the host is read from
    // the list.
    if (CComboBox* hosts = Combo(*this, IDC_CONNECT_HOST); hosts && hosts->GetCurSel() >= 0)
        hosts->GetLBText(hosts->GetCurSel(), m_host);
    // Clearing the name first lets FillUserNames pick the most recent name for the newly chosen
    // host.
    if (m_option == kUserSpecified) {
        m_userName.clear();
        FillUserNames();
    }
    SetChanged(true);
}

void CConnectivityPage::OnUserNameChanged() {
    if (m_updating)
        return;
    // A list selection wins; otherwise the typed text is used.
    if (CComboBox* box = Combo(*this, IDC_CONNECT_USER_NAME); box && box->GetCurSel() >= 0)
        box->GetLBText(box->GetCurSel(), m_userName);
    else
        GetDlgItemText(IDC_CONNECT_USER_NAME, m_userName);
    SetChanged(false);
}

void CConnectivityPage::OnOptionChanged() {
    if (m_updating)
        return;
    if (CComboBox* options = Combo(*this, IDC_CONNECT_USER_OPTION))
        m_option = options->GetCurSel();
    // The check applies only when the Host Support page window exists. The combo box is then reset
    // with m_updating set, so the reset does not re-enter this handler.
    if (m_hostSupportPage && m_hostSupportPage->GetSafeHwnd() && m_hostSupportPage->IsHostSupportChecked() &&
        m_option == kEnteredOnConnection) {
        AfxMessageBox(SelfString(IDS_HSS_NEEDS_USER_NAME), MB_OK | MB_ICONEXCLAMATION);
        m_option = kUserSpecified;
        m_updating = true;
        if (CComboBox* options = Combo(*this, IDC_CONNECT_USER_OPTION))
            options->SetCurSel(m_option);
        m_updating = false;
    }
    SetChanged(true);
    ApplyOptionStates();
}

void CConnectivityPage::OnRequiredClicked() {
    if (!m_updating)
        SetChanged(false);
}

void CConnectivityPage::OnTimeoutChanged() {
    if (!m_updating)
        SetChanged(true);
}

void CConnectivityPage::OnSetupDefaultsClicked() {
    if (!m_updating)
        SetChanged(false);
}

void CConnectivityPage::OnProtocolChanged() {
    if (m_updating)
        return;
    ApplyProtocolStates();
    const Protocol* protocol = SelectedProtocol();
    if (!protocol)
        return;
    m_protocolName = protocol->name;
    // The plug-in is called with no parent window, and the working copy is rebuilt only on result
    // 1. The returned data is released with std::free whatever the result.
    if (protocol->configure) {
        str_protocol_data* data = nullptr;
        if (protocol->configure(nullptr, m_working->GetProtocolData(), &data) == 1) {
            RebuildWorking(data);
        }
        std::free(data);
    }
    SetChanged(true);
}

void CConnectivityPage::OnConfigure() {
    const Protocol* protocol = SelectedProtocol();
    if (!protocol || !protocol->configure)
        return;
    str_protocol_data* data = nullptr;
    // Any result other than 1 leaves the working copy unchanged; the returned data is still freed.
    if (protocol->configure(GetSafeHwnd(), m_working->GetProtocolData(), &data) != 1) {
        std::free(data);
        return;
    }
    // Control values are read first, so rebuilding the working copy does not lose edits that were
    // not yet saved.
    UpdateData(TRUE);
    m_protocolName = protocol->name;
    RebuildWorking(data);
    std::free(data);
    auto specific =
        reinterpret_cast<PFN_GetProtocolSpecific>(GetProcAddress(protocol->library, "GetProtocolSpecific"));
    if (!specific) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_EXPORT);
        return;
    }
    DWORD changed = 0;
    // Id 2 asks the plug-in whether its data changed; only a non-zero result with a set flag
    // counts as a change that needs a reconnect.
    if (specific(2, m_working->GetProtocolData(), &changed) && changed)
        SetChanged(true);
}
