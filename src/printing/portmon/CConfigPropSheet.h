// The port configuration sheet: the remote system with its printing system (LPR/LPD or host support),
// and the settings of that system, edited on a copy of the port. The second page follows the printing
// system chosen on the first.
#pragma once

#include "platform/ui/CPropertySheet.h"
#include "printing/portmon/CPrinterPort.h"
#include "printing/portmon/RemoteSystems.h"

class CConfigPropSheet;

class CCfgPage2 : public CPropertyPage {
public:
    CCfgPage2();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void UpdateRadioButtons();
    void OnRadio();

    CConfigPropSheet* m_owner = nullptr;
    CString m_host;
    bool m_isLpr = true;
};

class CCfgPage3HSS : public CPropertyPage {
public:
    CCfgPage3HSS();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    CString m_command;
    bool m_shown = false;
};

class CCfgPage3LPR : public CPropertyPage {
public:
    CCfgPage3LPR();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    CString m_user;
    CString m_queue;
    bool m_shown = false;
};

class CConfigPropSheet : public CPropertySheet {
public:
    CConfigPropSheet(const CPrinterPort& port, const RemoteSystemVariant& variant);
    BOOL OnInitDialog() override;
    // Runs the sheet; TRUE when accepted (Port() then holds the edited settings).
    BOOL Run();
    const CPrinterPort& Port() const { return m_port; }
    // Shows the settings page of the printing system.
    void SwapSecondPage(bool lpr);

    CPrinterPort m_port;
    RemoteSystemVariant m_variant;
    CStringArray m_hosts;
    CCfgPage2 m_remote;
    CCfgPage3HSS m_hss;
    CCfgPage3LPR m_lpr;
};
