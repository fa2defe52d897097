// The Connection page of a session's connection settings: remote system, user name and its option, the
// protocol (from the installed protocols) with its configuration dialog, and the connect timeout. It
// edits a working copy of the session's settings; CConnectInfo::EndConfig takes the copy when the sheet
// is accepted. Added to the caller's sheet by CConnectInfo::BeginConfig.
#pragma once

#include <memory>
#include <vector>

#include "platform/Transport.h"
#include "utils/CHelpDialog.h"

class CConnectInfo;
class CppHostSupport;

class CConnectivityPage : public CHelpPropertyPage {
public:
    // Makes the working copy of the session's settings.
    explicit CConnectivityPage(const CConnectInfo& session);
    ~CConnectivityPage() override;

    // The Host Support page of the same sheet, or none; the option and protocol rules look at it.
    void SetHostSupportPage(CppHostSupport* page) { m_hostSupportPage = page; }

    CConnectInfo& Working() { return *m_working; }
    int IsChanged() const { return m_changed; }
    int IsReconnectRequired() const { return m_reconnect; }

    enum UserNameOption { kEnteredOnConnection = 0, kUserSpecified = 1, kWindowsUserName = 2 };

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnHostChanged();
    void OnHostSelected();
    void OnUserNameChanged();
    void OnOptionChanged();
    void OnRequiredClicked();
    void OnProtocolChanged();
    void OnConfigure();
    void OnTimeoutChanged();
    void OnSetupDefaultsClicked();

    DECLARE_MESSAGE_MAP()

private:
    struct Protocol {
        CString name;
        HMODULE library = nullptr; // the configuration library, loaded
        PFN_ConfigureProtocol configure = nullptr;
        bool scripting = false;
        DWORD type = 0;
    };

    void FillProtocols(DWORD mask);
    void ReleaseProtocols();
    void SelectProtocol(DWORD mask);
    const Protocol* SelectedProtocol();
    void ApplyOptionStates();
    void ApplyProtocolStates();
    void FillUserNames();
    void SetChanged(bool reconnect);
    bool HostSupportChecked() const;
    // Rebuilds the working copy from the page's values with an empty password and the given data.
    void RebuildWorking(const str_protocol_data* data);

    std::unique_ptr<CConnectInfo> m_working;
    CppHostSupport* m_hostSupportPage = nullptr;
    std::vector<Protocol> m_protocols; // in the list's order

    CString m_host;
    CString m_userName;
    CString m_protocolName;
    int m_required = 0;
    int m_timeout = 10;
    int m_option = kUserSpecified;
    int m_useSetupDefaults = 0;
    CString m_fileName;
    int m_changed = 0;
    int m_reconnect = 0;
    int m_saved = 0;
    bool m_activated = false;
    bool m_updating = false; // the page is setting its own controls: no change notifications
};
