// The configuration sheet of the LPD server: the spool folder, the font for text jobs and the start-up
// behaviour ("General"), the queue name and unformatted setting of each printer ("Printers", with the
// queue dialog), and the trace log ("Logging"). The pages edit copies; only OK stores them in the
// document, the registry and the trace settings.
#pragma once

#include <optional>
#include <vector>

#include "lpd/CLpd95Doc.h"
#include "lpd/LpdSettings.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CListCtrl.h"
#include "utils/CHelpDialog.h"

namespace qrt::lpd {

class CSpoolDirPage : public CHelpPropertyPage {
public:
    CSpoolDirPage();
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    afx_msg void OnBrowse();
    afx_msg void OnFontChoice();
    afx_msg void OnChangeFont();

    // Checks a spool path as OnKillActive does; the message's string number on failure, else 0 (why, when
    // given, gets the reason a folder could not be made). A folder the check had to create is removed again.
    static unsigned CheckSpoolPath(const CString& path, CString* why = nullptr);

    CString m_spoolPath;
    BOOL m_runMinimized = TRUE;
    int m_fontChoice = 0;
    std::optional<LOGFONTA> m_font;

private:
    void UpdateControls();
    DECLARE_MESSAGE_MAP()
};

class CQueueMapDlg : public CHelpDialog {
public:
    explicit CQueueMapDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_queueName;
    CString m_printerName;
    BOOL m_unformatted = FALSE;
    std::vector<CString> m_otherNames;
};

class CQueueNamePage : public CHelpPropertyPage {
public:
    CQueueNamePage();
    BOOL OnSetActive() override;
    afx_msg void OnProperties();
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    // The printers changed: the queues as the document now has them, the list filled again; an open
    // queue dialog whose printer went away is told so and closed.
    void Refresh(const std::vector<CLpd95Doc::QueueSettings>& queues);

    std::vector<CLpd95Doc::QueueSettings> m_queues;

private:
    void Fill();
    void UpdateButtons();
    // The list's image of a printer (bitmap 147): network 2, a file 4, else local 0; + 1 when unformatted.
    static int ImageOf(const CLpd95Doc::QueueSettings& queue);
    bool m_listReady = false;
    CImageList m_images;
    CQueueMapDlg* m_dialog = nullptr; // the open queue dialog
    DECLARE_MESSAGE_MAP()
};

class CLoggingPage : public CHelpPropertyPage {
public:
    CLoggingPage();
    BOOL OnSetActive() override;
    // With logging on, the log file must be one the server can write to: else the reason stays on the page.
    BOOL OnKillActive() override;
    // Why the server could not write its log to the path; empty when it can.
    static CString CheckLogFile(const CString& path);
    afx_msg void OnEnable();
    afx_msg void OnBrowse();

    CString m_logFile;
    BOOL m_enabled = FALSE;
    int m_level = 1;
    bool m_shown = false;

private:
    void UpdateControls();
    DECLARE_MESSAGE_MAP()
};

// The network settings: the address and port the server listens on, the hosts it takes jobs from and
// the limits that guard it. They take effect when the server listens again (at once after OK).
class CNetworkPage : public CHelpPropertyPage {
public:
    CNetworkPage();
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    // The message's string number for the first value that cannot be used, else 0.
    static unsigned CheckSettings(const NetworkSettings& settings);

    NetworkSettings m_settings;
    bool m_shown = false;
};

class CConfigSheet : public CHelpPropertySheet {
public:
    explicit CConfigSheet(CLpd95Doc& document);
    // Stores every page's settings (after OK).
    void Save();
    // The machine's settings (its printers) changed: the queues are loaded again, keeping the existing
    // ones, and the Printers page shows them.
    afx_msg LRESULT OnSettingChange(WPARAM, LPARAM);

    CSpoolDirPage m_general;
    CQueueNamePage m_printers;
    CLoggingPage m_logging;
    CNetworkPage m_network;
    // Whether Save changed the network settings (the server then listens again).
    bool NetworkChanged() const { return m_networkChanged; }

private:
    bool m_networkChanged = false;
    CLpd95Doc& m_document;
    DECLARE_MESSAGE_MAP()
};

} // namespace qrt::lpd
