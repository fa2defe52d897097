// The modem plug-in's dialogs: Dialing Details (its configuration dialog), Dial Modem (shown before each
// dial), Connection in progress (which dials and follows the call), and Add Modem, which enters a modem
// where the Telephony layer lists them when there is none yet.
#pragma once

#include <vector>

#include "connections/modem/ModemDialing.h"
#include "connections/modem/ModemResources.h"
#include "utils/CHelpDialog.h"

class CConnectionDetailsDlg : public CHelpDialog {
public:
    // Starts from the data when it is modem data of the current or the previous layout.
    CConnectionDetailsDlg(CWnd* parent, const str_protocol_data* current);

    std::vector<BYTE> m_data; // the new protocol data after OK
    int m_modified = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnChanged();
    void OnDeviceChanged();
    void OnConfigure();
    void EnableNumber();
    int SelectedDevice();

    str_modem_data m_values{};
    std::vector<BYTE> m_storedConfig;
    bool m_updating = false;

    DECLARE_MESSAGE_MAP()
};

class CDialDetailsDlg : public CHelpDialog {
public:
    CDialDetailsDlg(CWnd* parent, const std::vector<BYTE>& data, int slot);

    std::vector<BYTE> m_data; // the working copy; "Dial" makes it the session's
    CString m_displayable;
    CString m_dialable;

protected:
    BOOL OnInitDialog() override;
    void OnLocation();
    void OnModify();
    void OnDialProperties();
    void OnDial();
    void Refresh();

    int m_slot;

    DECLARE_MESSAGE_MAP()
};

class CDialProgressDlg : public CHelpDialog {
public:
    CDialProgressDlg(CWnd* parent, int slot, const LINEDEVCAPS& caps, const CString& dialable,
                     const CString& displayable);
    ~CDialProgressDlg() override;

    void SetStatus(const CString& text);

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id);
    void OnCancelDial();

    int m_slot;
    LINEDEVCAPS m_caps;
    CString m_dialable;
    CString m_displayable;

    DECLARE_MESSAGE_MAP()
};

// Add Modem: a name, the serial port ("COMn" or a device path) and the initialization command; OK enters
// the modem under the Telephony layer's modems key of the local machine.
class CAddModemDlg : public CHelpDialog {
public:
    explicit CAddModemDlg(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()
};

// Offers Add Modem; TRUE when a modem was entered.
BOOL AddModem(HWND owner);
// The port entered for the modem of that name; empty when there is no such modem.
CString ModemPortOf(const CString& name);
