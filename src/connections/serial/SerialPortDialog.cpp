// Configure Port Settings and FILE Properties.
#include "connections/serial/SerialPortDialog.h"

#include <cstring>

#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommConfigDialog.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/RegistryHelpers.h"

namespace {

// Serial ports probed for the list, as the system numbers them.
constexpr int kProbedPorts = 29;
// The list entry for replay; a session stores it as FILE or as FILE:<path>.
constexpr char kFilePort[] = "FILE";
// Shown in the name field when no file is stored.
constexpr char kProposedFile[] = "c:\\Dynamic.log";

// The module holding this code, found from one of its own functions, so strings and templates come
// from this plug-in rather than the host.
HMODULE Self() {
    return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&RunPickPortDialog));
}

CString SelfString(UINT id) {
    char buffer[512] = "";
    LoadString(Self(), id, buffer, sizeof buffer);
    return buffer;
}

// Replaces only the first %1; for example, "Port %1 is missing" with "COM3" gives "Port COM3 is
// missing".
CString WithArgument(UINT id, const CString& argument) {
    CString text = SelfString(id);
    const size_t at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, argument);
    return text;
}

const DialogTemplate* Template(int id) {
    return FindDialogTemplate(Self(), MAKEINTRESOURCE(id));
}

bool StartsWithNoCase(const CString& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

CComboBox* PortList(CWnd& dialog) {
    return static_cast<CComboBox*>(dialog.GetDlgItem(IDC_PORT_LIST));
}

} // namespace

// Takes the text between the last ( and the last :. For example, "... (COM3:)" gives "COM3" and
// "... (FILE:)" gives "FILE"; an entry lacking either character, or with the colon before the
// parenthesis, gives an empty name.
CString PortOfListEntry(const CString& entry) {
    const size_t open = entry.rfind('(');
    const size_t colon = entry.rfind(':');
    if (open == CString::npos || colon == CString::npos || colon <= open)
        return {};
    return entry.substr(open + 1, colon - open - 1);
}

BEGIN_MESSAGE_MAP(CPropFile, CHelpDialog)
ON_BN_CLICKED(IDC_FILE_ASK, OnAsk)
ON_BN_CLICKED(IDC_FILE_ALWAYS, OnAlways)
ON_BN_CLICKED(IDC_FILE_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CPropFile::CPropFile(CWnd* parent, const CString& file) : m_file(file) {
    // Built from this module's template, with IDD doubling as the help id.
    InitModalIndirect(Template(IDD), parent);
    m_nIDHelp = IDD;
}

BOOL CPropFile::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // Limits typing to kMaxFileName characters.
    SendDlgItemMessage(IDC_FILE_NAME, EM_LIMITTEXT, kMaxFileName);
    // A stored file selects Always and shows its name. No file selects Ask, proposes kProposedFile
    // and disables the field. m_changed is reset after the set-up, so only user actions count.
    const bool always = !m_file.empty();
    SetDlgItemText(IDC_FILE_NAME, always ? m_file.c_str() : kProposedFile);
    CheckRadioButton(IDC_FILE_ASK, IDC_FILE_ALWAYS, always ? IDC_FILE_ALWAYS : IDC_FILE_ASK);
    EnableFile(always);
    m_changed = 0;
    return TRUE;
}

void CPropFile::EnableFile(bool on) {
    for (int id : {IDC_FILE_NAME, IDC_FILE_BROWSE})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(on);
}

void CPropFile::OnAsk() {
    EnableFile(false);
    m_changed = 1;
}

void CPropFile::OnAlways() {
    EnableFile(true);
    m_changed = 1;
}

void CPropFile::OnBrowse() {
    CString start;
    GetDlgItemText(IDC_FILE_NAME, start);
    CFileDialog dialog(TRUE, nullptr, start.c_str(), OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, nullptr, this);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // A longer name would not fit the session's port field; taking it cut short would replay another file.
    if (path.size() > kMaxFileName) {
        AfxMessageBox(SelfString(IDS_SERIAL_FILE_NAME_TOO_LONG), MB_OK | MB_ICONSTOP);
        return;
    }
    SetDlgItemText(IDC_FILE_NAME, path.c_str());
    m_changed = 1;
}

void CPropFile::OnOK() {
    // Ask clears the stored file, so the session port becomes plain FILE and the file is asked for
    // at each open. Always with an empty field keeps the previous file.
    if (IsDlgButtonChecked(IDC_FILE_ASK) == BST_CHECKED) {
        m_file.clear();
    } else {
        CString text;
        GetDlgItemText(IDC_FILE_NAME, text);
        // The field counts characters, the session's port field bytes: a name beyond ASCII can pass the
        // one and not fit the other.
        if (text.size() > kMaxFileName) {
            AfxMessageBox(SelfString(IDS_SERIAL_FILE_NAME_TOO_LONG), MB_OK | MB_ICONSTOP);
            if (CWnd* field = GetDlgItem(IDC_FILE_NAME))
                field->SetFocus();
            return;
        }
        if (!text.empty())
            m_file = text;
    }
    CHelpDialog::OnOK();
}

BEGIN_MESSAGE_MAP(pickPort, CHelpDialog)
ON_CBN_SELCHANGE(IDC_PORT_LIST, OnSelectPort)
ON_BN_CLICKED(IDC_PORT_PROPERTIES, OnProperties)
ON_BN_CLICKED(IDC_ADVANCED_PORTS, OnAdvanced)
END_MESSAGE_MAP()

pickPort::pickPort(CWnd* parent, const str_serial_data& data) {
    InitModalIndirect(Template(IDD), parent);
    m_nIDHelp = IDD;
    std::memcpy(m_configuration, data.configuration, sizeof m_configuration);
    // The name is read up to its NUL or the field's 80 bytes, and FILE:<path> is split into m_port
    // FILE and m_file <path>.
    CString name(data.portName, strnlen(data.portName, sizeof data.portName));
    if (StartsWithNoCase(name, "FILE:")) {
        m_file = name.substr(5);
        name = kFilePort;
    }
    m_port = name;
    // Any name not starting with COM, such as FILE or a device path, opens with the advanced list
    // shown.
    m_advanced = !StartsWithNoCase(name, "COM");
}

CString pickPort::PortName() const {
    // Rejoins FILE with its file: FILE and c:\a.log give FILE:c:\a.log. Without a file, or for any
    // other port, the bare name is returned.
    return m_port == kFilePort && !m_file.empty() ? m_port + ":" + m_file : m_port;
}

str_serial_data pickPort::Result() const {
    str_serial_data data{};
    // If the name cannot fit, MakeSerialData's false is ignored and the data carries an empty
    // name; OnOK refuses such names before this is reached.
    MakeSerialData(PortName(), m_configuration, data);
    return data;
}

BOOL pickPort::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    CheckDlgButton(IDC_ADVANCED_PORTS, m_advanced ? BST_CHECKED : BST_UNCHECKED);
    m_changed = 0;
    FillPorts(m_port, true); // a stored port that is missing gives way to another: a change
    return TRUE;
}

// Rebuilds the list from COM1 to COM29, adding each port whose default configuration can be read,
// plus the FILE entry when advanced. It then selects the first entry containing "(wanted:)",
// ignoring case, or else the first entry, and runs OnSelectPort so m_port and m_changed follow the
// selection.
void pickPort::FillPorts(const CString& wanted, bool reportMissing) {
    CComboBox* list = PortList(*this);
    if (!list)
        return;
    list->ResetContent();
    const CString description = SelfString(IDS_SERIAL_PORT_DESCRIPTION);
    for (int n = 1; n <= kProbedPorts; ++n) {
        const CString port = "COM" + std::to_string(n);
        COMMCONFIG config{};
        DWORD size = sizeof config;
        if (GetDefaultCommConfig(port.c_str(), &config, &size))
            list->AddString((description + " (" + port + ":)").c_str());
    }
    if (m_advanced)
        list->AddString(WithArgument(IDS_SERIAL_FILE_PORT, CString(kFilePort) + ":").c_str());
    int chosen = -1;
    const CString mark = "(" + wanted + ":)";
    for (int i = 0; i < list->GetCount() && chosen < 0; ++i) {
        CString entry;
        list->GetLBText(i, entry);
        if (strcasestr(entry.c_str(), mark.c_str()))
            chosen = i;
    }
    // Only the dialog's start reports a missing port. For example, a stored COM7 that is gone
    // shows the message and selects the first entry, which OnSelectPort records as a change.
    if (chosen < 0 && reportMissing)
        AfxMessageBox(WithArgument(IDS_SERIAL_PORT_MISSING, wanted), MB_OK | MB_ICONSTOP);
    list->SetCurSel(chosen < 0 ? 0 : chosen);
    OnSelectPort();
}

// Empty when nothing is selected or the entry has no (name:) part.
CString pickPort::SelectedPort() const {
    CComboBox* list = PortList(*const_cast<pickPort*>(this));
    CString entry;
    if (list && list->GetCurSel() >= 0)
        list->GetLBText(list->GetCurSel(), entry);
    return PortOfListEntry(entry);
}

void pickPort::OnSelectPort() {
    const CString port = SelectedPort();
    if (CWnd* button = GetDlgItem(IDC_PORT_PROPERTIES))
        button->EnableWindow(!port.empty() && port.find("LPT") == CString::npos);
    if (!port.empty() && port != m_port) {
        m_port = port;
        m_changed = 1;
    }
}

void pickPort::OnProperties() {
    // Zeroes the stored configuration bytes first. FILE opens the file properties, taking the file
    // and its change flag only on OK. A COM port counts as changed before its settings dialog
    // opens, and that dialog's result is written back as the port's default configuration, not
    // into the session data.
    std::memset(m_configuration, 0, sizeof m_configuration);
    m_port = SelectedPort();
    if (m_port.empty())
        return;
    if (m_port == kFilePort) {
        CPropFile file(this, m_file);
        if (file.DoModal() == IDOK) {
            m_file = file.m_file;
            m_changed |= file.m_changed;
        }
        return;
    }
    m_changed = 1;
    COMMCONFIG config{};
    DWORD size = sizeof config;
    if (!GetDefaultCommConfig(m_port.c_str(), &config, &size)) {
        AfxMessageBox(SelfString(IDS_SERIAL_NO_PORT_SETTINGS), MB_OK | MB_ICONSTOP);
        return;
    }
    if (CommConfigDialog(m_port.c_str(), GetSafeHwnd(), &config))
        SetDefaultCommConfig(m_port.c_str(), &config, sizeof config);
}

void pickPort::OnAdvanced() {
    m_advanced = IsDlgButtonChecked(IDC_ADVANCED_PORTS) == BST_CHECKED;
    const CString current = SelectedPort();
    FillPorts(current.empty() ? m_port : current, false);
}

// Takes the selection, refuses an empty port or an over-long FILE:<path>, and stores the bare port
// (FILE without its path) as the user's most recent port before closing.
void pickPort::OnOK() {
    const CString port = SelectedPort();
    if (!port.empty())
        m_port = port;
    // A session with no port, or one whose name does not fit, would fail to open without a word.
    str_serial_data data{};
    if (m_port.empty() || !MakeSerialData(PortName(), m_configuration, data)) {
        AfxMessageBox(SelfString(m_port.empty() ? IDS_SERIAL_NO_PORT_CHOSEN : IDS_SERIAL_FILE_NAME_TOO_LONG),
                      MB_OK | MB_ICONSTOP);
        return;
    }
    SetRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", REG_SZ, m_port.c_str(),
                static_cast<UINT>(m_port.size() + 1), 1);
    CHelpDialog::OnOK();
}

// data is both the starting point and, on OK only, the result; cancel returns FALSE with data
// untouched and changed 0.
BOOL RunPickPortDialog(HWND parent, const str_protocol_data*, str_serial_data& data, int& changed) {
    pickPort dialog(CWnd::FromHandle(parent), data);
    changed = 0;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    data = dialog.Result();
    changed = dialog.m_changed;
    return TRUE;
}
