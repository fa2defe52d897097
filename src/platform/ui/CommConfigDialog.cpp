// The port settings dialog (see CommConfigDialog.h).
#include "platform/ui/CommConfigDialog.h"

#include <iterator>

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"

namespace {

// Each label comes before its drop-down list, then OK (the default button) and Cancel. The
// IDC_COMM_* numbers are what OnInitDialog and OnOK look the lists up by.
const DialogItem kItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Bits per second:"},
    {DialogControl::ComboBox, IDC_COMM_SPEED, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Data bits:"},
    {DialogControl::ComboBox, IDC_COMM_DATA_BITS, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::Static, IDC_STATIC, "&Parity:"},
    {DialogControl::ComboBox, IDC_COMM_PARITY, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::Static, IDC_STATIC, "&Stop bits:"},
    {DialogControl::ComboBox, IDC_COMM_STOP_BITS, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::Static, IDC_STATIC, "&Flow control:"},
    {DialogControl::ComboBox, IDC_COMM_FLOW, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kTemplate = MakeDialogTemplate("Port Settings", 0, 0, 0, kItems);

// Only speeds a serial line here can be set to (there is no 14400).
const char* const kSpeeds[] = {"110",   "300",   "600",    "1200",   "2400",   "4800",  "9600",
                               "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
const char* const kDataBits[] = {"5", "6", "7", "8"};
// The index is the record's Parity value, so 0..4 pick a name directly. OnOK passes on only the
// lowercase first letter (n, o, e, m, s).
const char* const kParities[] = {"None", "Odd", "Even", "Mark", "Space"}; // by the record's numbers
// The index is the record's StopBits value, so 1 shows "1.5".
const char* const kStopBits[] = {"1", "1.5", "2"};
// OnOK turns these into no suffix, ",x" or ",p" on the mode string.
const char* const kFlows[] = {"None", "Xon / Xoff", "Hardware"};

class CCommConfigDialog : public CDialog {
public:
    // Works on a copy of the caller's record. The in-memory template and the help number are set
    // before DoModal runs.
    CCommConfigDialog(CWnd* parent, const CString& port, const DCB& dcb) : m_dcb(dcb), m_port(port) {
        InitModalIndirect(&kTemplate, parent);
        m_nIDHelp = IDD_COMM_CONFIG;
    }
    DCB m_dcb;

protected:
    // Shows the stored record. Parity and stop bits out of range show their first entry. Flow
    // shows Xon / Xoff when either software flag is set, else Hardware when CTS flow is on, else
    // None. Example: a BaudRate of 14400 is not listed, so Fill appends it and selects it.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText((m_port + " Properties").c_str());
        Fill(IDC_COMM_SPEED, kSpeeds, std::size(kSpeeds), std::to_string(m_dcb.BaudRate));
        Fill(IDC_COMM_DATA_BITS, kDataBits, std::size(kDataBits), std::to_string(m_dcb.ByteSize));
        Fill(IDC_COMM_PARITY, kParities, std::size(kParities),
             kParities[m_dcb.Parity <= 4 ? m_dcb.Parity : 0]);
        Fill(IDC_COMM_STOP_BITS, kStopBits, std::size(kStopBits),
             kStopBits[m_dcb.StopBits <= 2 ? m_dcb.StopBits : 0]);
        Fill(IDC_COMM_FLOW, kFlows, std::size(kFlows),
             kFlows[m_dcb.fOutX || m_dcb.fInX ? 1
                    : m_dcb.fOutxCtsFlow      ? 2
                                              : 0]);
        return TRUE;
    }
    // Builds a mode string such as "9600,n,8,1,x" from the choices and parses it into a fresh
    // record. Any failure shows a message and keeps the dialog open. m_dcb changes only when
    // parsing and the port check both succeed.
    void OnOK() override {
        const CString mode = Selected(IDC_COMM_SPEED) + "," +
                             CString(1, static_cast<char>(std::tolower(Selected(IDC_COMM_PARITY)[0]))) + "," +
                             Selected(IDC_COMM_DATA_BITS) + "," + Selected(IDC_COMM_STOP_BITS);
        const CString flow = Selected(IDC_COMM_FLOW);
        DCB dcb{};
        // Every parse failure is reported as an unusable speed, whichever field caused it.
        if (!qrt::ParseCommMode(mode + (flow == kFlows[1] ? ",x" : flow == kFlows[2] ? ",p" : ""), dcb)) {
            AfxMessageBox(("The port cannot run at " + Selected(IDC_COMM_SPEED) + " bits per second.").c_str(),
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // CommSettingsRefusal gives an empty string for settings the port accepts; any other text
        // is shown as it is, and the dialog stays open.
        if (const CString refusal = qrt::CommSettingsRefusal(m_port, dcb); !refusal.empty()) {
            AfxMessageBox(refusal.c_str(), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        m_dcb = dcb;
        CDialog::OnOK();
    }

private:
    // Refills the list and selects the entry equal to `current`. A value the list lacks is
    // appended and selected, so a stored setting is never shown as something else. A missing
    // control is skipped.
    void Fill(int id, const char* const* texts, size_t count, const CString& current) {
        auto* box = static_cast<CComboBox*>(GetDlgItem(id));
        if (!box)
            return;
        box->ResetContent();
        int chosen = -1;
        for (size_t i = 0; i < count; ++i) {
            const int index = box->AddString(texts[i]);
            if (current == texts[i])
                chosen = index;
        }
        if (chosen < 0) // a speed of the stored settings that the list lacks
            chosen = box->AddString(current.c_str());
        box->SetCurSel(chosen);
    }
    // Gives "0" when the control is missing, nothing is selected or the text is empty, so OnOK
    // always has a first character to lowercase.
    CString Selected(int id) const {
        CString text;
        auto* box = static_cast<CComboBox*>(const_cast<CCommConfigDialog*>(this)->GetDlgItem(id));
        if (box && box->GetCurSel() >= 0)
            box->GetLBText(box->GetCurSel(), text);
        return text.empty() ? CString("0") : text;
    }

    CString m_port;
};

} // namespace

// A null name or record fails before any window is made. The caller's record is written only after
// OK. FromHandle may give a wrapper the layer owns for the owner.
BOOL CommConfigDialog(LPCSTR name, HWND owner, COMMCONFIG* config) {
    if (!name || !config) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CCommConfigDialog dialog(CWnd::FromHandle(owner), name, config->dcb);
    if (dialog.DoModal() != IDOK) {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    config->dcb = dialog.m_dcb;
    return TRUE;
}
