// The port configuration sheet and its pages.
#include "printing/portmon/CConfigPropSheet.h"

#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogGallery.h"
#include "platform/ui/WindowApi.h"
#include "printing/portmon/CZnpmonApp.h"
#include "printing/portmon/PmonResources.h"
#include "utils/HostNames.h"

namespace {

// Shows a validation failure and keeps the user on the page.
BOOL Refuse(CWnd& page, int field, const CString& message) {
    // Owning the message box by the page keeps it modal to the sheet.
    MessageBox(page.GetSafeHwnd(), message.c_str(), "Invalid Entry", MB_OK | MB_ICONEXCLAMATION);
    if (HWND item = ::GetDlgItem(page.GetSafeHwnd(), field))
        ::SetFocus(item);
    // FALSE from OnKillActive keeps the page active, so callers return this value directly.
    return FALSE;
}

// For the gallery: the sheet of a port that prints over LPR/LPD, and of one that prints through host
// support where host support is installed.
void ConfigureSamplePort(CPrinterPort::Type type) {
    // Builds a port with fixed sample values and opens its sheet; the caller never sees the
    // result.
    CPrinterPort port("LAB1:");
    port.m_host = "printhost";
    port.m_type = type;
    port.m_user = "operator";
    port.m_queue = "lab1";
    port.m_hssCommand = "lp -d lab1";
    CConfigPropSheet sheet(port, {false, type == CPrinterPort::HSS});
    sheet.Run();
}
const qrt::ui::GallerySample kLprSample({IDD_CFG_REMOTE, IDD_CFG_LPR},
                                        [] { ConfigureSamplePort(CPrinterPort::LPR); });
const qrt::ui::GallerySample kHssSample({qrt::ui::kPageShownElsewhere, IDD_CFG_HSS},
                                        [] { ConfigureSamplePort(CPrinterPort::HSS); });

} // namespace

CCfgPage2::CCfgPage2() : CPropertyPage(IDD_CFG_REMOTE) {}

// The combo lists the owner's hosts, plus the port's current host if it is not among them, so that
// the current host can be picked again from the list.
BOOL CCfgPage2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    HWND combo = ::GetDlgItem(GetSafeHwnd(), IDC_CFG_HOST);
    for (const auto& host : m_owner->m_hosts)
        ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(host.c_str()));
    if (!m_host.empty() &&
        std::find(m_owner->m_hosts.begin(), m_owner->m_hosts.end(), m_host) == m_owner->m_hosts.end())
        ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_host.c_str()));
    SetDlgItemText(IDC_CFG_HOST, m_host);
    // The advanced button is shown only without harlow; OnRadio then disables it in every case.
    if (!m_owner->m_variant.harlow)
        ::ShowWindow(::GetDlgItem(GetSafeHwnd(), IDC_CFG_ADVANCED), SW_SHOW);
    UpdateRadioButtons();
    return TRUE;
}

// Uses the same checking rule as the wizard's protocol page and the sheet's constructor, then lets
// OnRadio bring the second page into line.
void CCfgPage2::UpdateRadioButtons() {
    const bool hss = IsHostSupportAvailable(m_owner->m_variant, m_host);
    const bool lpr = IsNodeOnTcpIp(m_owner->m_variant, m_host);
    ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDC_CFG_HSS), hss);
    ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDC_CFG_LPR), lpr);
    CheckRadioButton(IDC_CFG_LPR, IDC_CFG_HSS, hss && (!m_isLpr || !lpr) ? IDC_CFG_HSS : IDC_CFG_LPR);
    OnRadio();
}

void CCfgPage2::OnRadio() {
    // LPR is assumed unless HSS is checked, so a state with neither button checked counts as LPR.
    const bool lpr = GetCheckedRadioButton(IDC_CFG_LPR, IDC_CFG_HSS) != IDC_CFG_HSS;
    // The second page is swapped only when the choice actually changes; the page is marked
    // modified on every call.
    if (lpr != m_isLpr) {
        m_isLpr = lpr;
        m_owner->SwapSecondPage(lpr);
    }
    // Host support's connection is edited by the host-support editor, which is not part of the suite.
    ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDC_CFG_ADVANCED), FALSE);
    SetModified();
}

BOOL CCfgPage2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if ((id == IDC_CFG_LPR || id == IDC_CFG_HSS) && code == BN_CLICKED) {
        OnRadio();
        return TRUE;
    }
    if (id == IDC_CFG_HOST && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
        if (code == CBN_SELCHANGE) {
            // Read at its length: a node of the setup files may be longer than any host name.
            const auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_CFG_HOST));
            // On a selection, the host is read from the list item rather than from the edit part,
            // which may not yet show the new item.
            combo->GetLBText(combo->GetCurSel(), m_host);
        } else {
            m_host = GetDlgItemTextString(IDC_CFG_HOST);
        }
        SetModified();
        UpdateRadioButtons();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The checks run in order: empty, then byte length, then host-name validity. The validity check
// applies to LPR only, so a host-support host is not held to host-name rules.
BOOL CCfgPage2::OnKillActive() {
    m_host = GetDlgItemTextString(IDC_CFG_HOST);
    if (m_host.empty())
        return Refuse(*this, IDC_CFG_HOST, "You must enter the name of a host");
    if (const CString problem = TooLongForPort("host name", m_host, kPortValueBytes); !problem.empty())
        return Refuse(*this, IDC_CFG_HOST, problem);
    if (m_isLpr && !IsValidHostName(m_host))
        return Refuse(*this, IDC_CFG_HOST, PrinterHostRefusal(m_host));
    return CPropertyPage::OnKillActive();
}

CCfgPage3HSS::CCfgPage3HSS() : CPropertyPage(IDD_CFG_HSS) {}

BOOL CCfgPage3HSS::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_shown = true;
    SetDlgItemText(IDC_CFG_COMMAND, m_command);
    return TRUE;
}

BOOL CCfgPage3HSS::OnKillActive() {
    m_command = GetDlgItemTextString(IDC_CFG_COMMAND);
    if (m_command.empty())
        return Refuse(*this, IDC_CFG_COMMAND, "You must enter a command");
    if (const CString problem = TooLongForPort("command", m_command, kPortValueBytes); !problem.empty())
        return Refuse(*this, IDC_CFG_COMMAND, problem);
    return CPropertyPage::OnKillActive();
}

CCfgPage3LPR::CCfgPage3LPR() : CPropertyPage(IDD_CFG_LPR) {}

BOOL CCfgPage3LPR::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_shown = true;
    SetDlgItemText(IDC_CFG_USER, m_user);
    SetDlgItemText(IDC_CFG_QUEUE, m_queue);
    return TRUE;
}

BOOL CCfgPage3LPR::OnKillActive() {
    m_user = GetDlgItemTextString(IDC_CFG_USER);
    m_queue = GetDlgItemTextString(IDC_CFG_QUEUE);
    // The queue is checked before the user, so when both are empty the queue is reported first.
    if (m_queue.empty())
        return Refuse(*this, IDC_CFG_QUEUE, "You must enter the name of a print queue");
    if (m_user.empty())
        return Refuse(*this, IDC_CFG_USER, "You must enter your user name on the remote machine");
    // What could never reach the host, or be read back, is refused here, not found out job by job in the
    // error log.
    if (const CString problem = TooLongForPort("print queue name", m_queue, kPortValueBytes);
        !problem.empty())
        return Refuse(*this, IDC_CFG_QUEUE, problem);
    // Queue and user are checked against separate limits, kLprQueueLimit and kLprUserLimit.
    if (!IsValidQueueOrUser(m_queue, kLprQueueLimit))
        return Refuse(*this, IDC_CFG_QUEUE, kBadQueueText);
    if (!IsValidQueueOrUser(m_user, kLprUserLimit))
        return Refuse(*this, IDC_CFG_USER, kBadUserText);
    return CPropertyPage::OnKillActive();
}

// The placeholder caption is replaced with the full title in OnInitDialog.
CConfigPropSheet::CConfigPropSheet(const CPrinterPort& port, const RemoteSystemVariant& variant)
    : CPropertySheet(" Properties"), m_variant(variant) {
    theApp.Trace("CommonConstruct start\r\n");
    // The sheet edits m_port; the const port passed in is never written.
    m_port.CopyFrom(port);
    GetNodeList(m_variant, m_hosts);
    m_remote.m_owner = this;
    m_remote.m_host = port.m_host;
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    // Both possible second pages are seeded: the one matching the port's type from the port, the
    // other from defaults. Switching protocol therefore shows usable values.
    if (port.IsLpr()) {
        m_lpr.m_user = port.m_user;
        m_lpr.m_queue = port.m_queue;
        m_hss.m_command = MakeDefaultHssCommand(port.m_name);
    } else {
        m_hss.m_command = port.m_hssCommand;
        m_lpr.m_user = GetHostUser(variant, port.m_host);
        m_lpr.m_queue = DefaultQueue(port.m_name);
    }
    // The printing system the radio buttons will show: host support only where the host offers it.
    const bool hss = IsHostSupportAvailable(variant, port.m_host);
    const bool lpr = IsNodeOnTcpIp(variant, port.m_host);
    // Example: a host offering both systems with an HSS port gives m_isLpr false; a host offering
    // only LPR gives true.
    m_remote.m_isLpr = !(hss && (!port.IsLpr() || !lpr));
    AddPage(&m_remote);
    // Only one second page is added at first; SwapSecondPage exchanges it later when the radio
    // choice changes.
    if (m_remote.m_isLpr)
        AddPage(&m_lpr);
    else
        AddPage(&m_hss);
}

BOOL CConfigPropSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    // The caption string begins with a blank (it followed a name once); a title does not.
    SetTitle((CString("Properties") + " for " + m_port.m_name).c_str());
    return TRUE;
}

void CConfigPropSheet::SwapSecondPage(bool lpr) {
    // Does nothing until the sheet window exists, so a call made before creation changes no pages.
    if (GetSafeHwnd() == nullptr)
        return;
    if (lpr) {
        // The page is removed before the other is added, so there is only one second page, and it
        // follows the remote page.
        RemovePage(&m_hss);
        AddPage(&m_lpr);
    } else {
        RemovePage(&m_lpr);
        AddPage(&m_hss);
    }
}

BOOL CConfigPropSheet::Run() {
    // On cancel, m_port keeps the values copied in the constructor.
    if (DoModal() != IDOK)
        return FALSE;
    m_port.m_host = m_remote.m_host;
    m_port.m_type = m_remote.m_isLpr ? CPrinterPort::LPR : CPrinterPort::HSS;
    if (m_port.IsLpr()) {
        m_port.m_user = m_lpr.m_user;
        m_port.m_queue = m_lpr.m_queue;
        // The other protocol's fields are cleared, so the port carries only the settings of its
        // own type.
        m_port.m_hssCommand.clear();
        // AddRemotePrinterHost is called only for LPR ports, with the host, the user and the
        // sheet's host list.
        AddRemotePrinterHost(m_port.m_host, m_port.m_user, m_hosts);
    } else {
        m_port.m_hssCommand = m_hss.m_command;
        m_port.m_user.clear();
        m_port.m_queue.clear();
    }
    return TRUE;
}
