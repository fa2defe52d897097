// The serial plug-in's configuration dialogs: Configure Port Settings (`pickPort`), which chooses the
// port and reaches the port's own settings, and FILE Properties (`CPropFile`), which chooses the file
// that the "FILE" port replays.
#pragma once

#include "connections/serial/SerialPlugin.h"
#include "connections/serial/SerialResources.h"
#include "utils/CHelpDialog.h"

class CPropFile : public CHelpDialog {
public:
    static constexpr int IDD = IDD_FILE_PROPERTIES;
    // The longest file that fits the port-name field after "FILE:".
    static constexpr size_t kMaxFileName = 74;

    CPropFile(CWnd* parent, const CString& file);

    CString m_file;    // empty: ask for the file at connection time
    int m_changed = 0; // the user changed something in this run

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnAsk();
    void OnAlways();
    void OnBrowse();
    void EnableFile(bool on);

    DECLARE_MESSAGE_MAP()
};

class pickPort : public CHelpDialog {
public:
    static constexpr int IDD = IDD_PICK_PORT;

    pickPort(CWnd* parent, const str_serial_data& data);
    // The values after OK, as serial protocol data.
    str_serial_data Result() const;

    int m_changed = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelectPort();
    void OnProperties();
    void OnAdvanced();
    // Fills the list and selects the entry holding "(<port>:)"; reports a missing port when asked.
    void FillPorts(const CString& wanted, bool reportMissing);
    CString SelectedPort() const;
    // The port as the session stores it: "FILE:<file>" for the file port with a file.
    CString PortName() const;

    BYTE m_configuration[52] = {};
    CString m_port;
    CString m_file;
    bool m_advanced = false;

    DECLARE_MESSAGE_MAP()
};

// The port name of a list entry: the text between its last "(" and its last ":".
CString PortOfListEntry(const CString& entry);

// Runs Configure Port Settings over the parent starting from `data`; on OK the data holds the new
// settings, "MRU Comm Port" the chosen port, and TRUE is returned with changed set when the user changed
// anything. FALSE when cancelled.
BOOL RunPickPortDialog(HWND parent, const str_protocol_data* current, str_serial_data& data, int& changed);
