// A ping run: the modal dialog that resolves the remote system, then either sends an ICMP echo request
// every half second or times one TCP connection to the service port, and shows the address, the
// response time, the successes and a status line, with a clip that changes with the result and a chime
// after each success (unless the machine's "NoPingWav" says otherwise).
#pragma once

#include <memory>

#include "ping/CClipFrames.h"
#include "ping/CClipView.h"
#include "ping/CPingSocket.h"
#include "ping/PingResources.h"
#include "platform/Sockets.h"
#include "platform/ui/CommonControls.h"
#include "utils/CHelpDialog.h"

class CHostNameRequest;

class CZNPerformDlg : public CHelpDialog {
public:
    static constexpr int IDD = IDD_PERFORM;
    // The timer of the next probe, and the time from one probe's result to the next.
    static constexpr UINT_PTR kProbeTimer = 102;
    static constexpr UINT kProbeIntervalMs = 500;

    // port: -1 for ICMP echo, else a TCP port.
    CZNPerformDlg(const CString& host, int port, CWnd* parent = nullptr);
    ~CZNPerformDlg() override;

    CAnimateCtrl m_animate;
    int m_attempts = 0;
    int m_successes = 0;
    BOOL m_soundOn = TRUE;
    CString m_address;    // the text of the last address probed
    int m_lastResult = 0; // 1 when the last probe succeeded
    DWORD m_startTime = 0;
    DWORD m_endTime = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void ShowSuccesses();
    void SetStatus(UINT id);
    // One probe of the address; null when the host could not be resolved.
    void Probe(const SOCKADDR_STORAGE* address);
    void NextClip();
    void StartClip(UINT resourceId);
    void PlayChime();

    afx_msg void OnCloseButton();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnGetHostName(WPARAM error, LPARAM);
    afx_msg LRESULT OnConnected(WPARAM error, LPARAM endTime);
    afx_msg void OnClipStopped();

    DECLARE_MESSAGE_MAP()

private:
    CString m_host;
    int m_port;
    std::unique_ptr<CHostNameRequest> m_lookup;
    std::unique_ptr<CPingSocket> m_socket;
    CString m_chimeFile; // the success sound as a private temporary file, made when first played
    CClipFrames m_clip;  // the clip playing, whose frames the dialog shows itself
    int m_frame = 0;
    CClipView m_clipView;
};

// One echo request to the address with no data and a 2000 ms time-out: the round trip in milliseconds;
// -1 when no reply came or its status is not success; -4 when ICMP echo cannot be used (reason: the
// last error then, ERROR_ACCESS_DENIED when the user may not open echo sockets).
int IcmpEcho(const SOCKADDR_STORAGE& address, DWORD* reason = nullptr);
