// The Host Support page of a session's connection settings and its Advanced Settings dialog: whether the
// host-support side runs, its options, the server command and the printer it creates. Added by
// CConnectInfo::BeginConfig when the session asks for it; its values reach the settings through
// AdjustForHostSupport when the sheet is accepted.
#pragma once

#include "connections/settings/CConnectInfo.h"
#include "utils/CHelpDialog.h"

class CHssAdvancedDialog : public CHelpDialog {
public:
    CHssAdvancedDialog(CWnd* parent, const CString& command);

    CString m_command;
    int m_changed = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCommandChanged();

    DECLARE_MESSAGE_MAP()
};

class CppHostSupport : public CHelpPropertyPage {
public:
    // Starts from the session's host-support fields; a forced page starts enabled and cannot be turned off.
    CppHostSupport(const CConnectInfo& session, int forceSelection);

    // The "Enable Host Support" check: from the window when the page has one, else the stored value.
    bool IsHostSupportChecked() const;
    int IsChanged() const { return m_changed; }
    // The page's values; the texts stay valid while the page lives.
    str_host_support_settings Settings() const;

    int m_force = 0;
    int m_enabled = 0;
    int m_autoDisconnect = 1;
    int m_updateUtmp = 1;
    int m_createPrinter = 0;
    CString m_serverCommand;
    CString m_printerName;
    int m_changed = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    void ApplyStates();
    void OnEnableClicked();
    void OnOptionClicked();
    void OnPrinterNameChanged();
    void OnAdvanced();

    DECLARE_MESSAGE_MAP()

private:
    bool m_updating = false;
};
