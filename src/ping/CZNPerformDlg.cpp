// A ping run.
#include "ping/CZNPerformDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ping/PingStrings.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/IcmpEcho.h"
#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/Resources.h"
#include "platform/Sound.h"
#include "platform/TempFiles.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/DataExchange.h"
#include "utils/Policy.h"

namespace {

constexpr DWORD kEchoTimeoutMs = 2000;
// Size of the reply buffer given to the echo calls.
constexpr DWORD kEchoReplySize = 200;
// The clip control tells the dialog that a clip ended (the animation's notification ACN_STOP).
constexpr UINT ACN_STOP = 2;
// The windowing layer's clip control shows no frames and never ends a clip, so the dialog plays the
// clip's frames itself, in a view inside the control, on this timer.
constexpr UINT_PTR kClipTimer = 103;
constexpr UINT WM_PING_CONNECTED = WM_APP + 1;

// Registered when the first run opens, not at load: the registered names live in the user's settings.
UINT g_getHostNameMessage = 0;

} // namespace

// The asynchronous host look-up of a run: a worker waits for the name service and answers the window
// with "WM_GETHOSTNAME" (wParam: 0 or the Winsock error). Destroying it abandons the look-up.
class CHostNameRequest {
public:
    CHostNameRequest(HWND window, const CString& host) : m_lookup(std::make_shared<CHostLookup>(host, 0)) {
        // The worker posts only once the look-up has finished. A stop request ends it after at
        // most one 50 ms wait, without posting.
        m_waiter = std::jthread([window, lookup = m_lookup](std::stop_token stop) {
            while (!stop.stop_requested())
                if (lookup->Wait(50)) {
                    // The dialog's constructor registers this message before any request can
                    // exist.
                    PostMessage(window, g_getHostNameMessage, static_cast<WPARAM>(lookup->Error()), 0);
                    return;
                }
        });
    }
    // The first address of the answer; false when there is none.
    bool FirstAddress(SOCKADDR_STORAGE& address) const {
        if (m_lookup->Error() != 0 || m_lookup->Addresses().empty())
            return false;
        address = m_lookup->Addresses().front();
        return true;
    }

private:
    std::shared_ptr<CHostLookup> m_lookup;
    std::jthread m_waiter; // joined first (declared last), so the look-up outlives every use of it
};

// Returns the round trip in ms (0 or more). It returns -1 when no successful reply comes within
// kEchoTimeoutMs, and -4 when no ICMP handle opens, with GetLastError stored in reason. It blocks
// the caller while waiting.
int IcmpEcho(const SOCKADDR_STORAGE& address, DWORD* reason) {
    const bool v6 = address.ss_family == AF_INET6;
    HANDLE icmp = v6 ? Icmp6CreateFile() : IcmpCreateFile();
    if (icmp == nullptr || icmp == INVALID_HANDLE_VALUE) {
        if (reason)
            *reason = GetLastError();
        return -4;
    }
    // Aligned because the buffer is read back as a reply record.
    alignas(8) BYTE reply[kEchoReplySize];
    int result = -1;
    if (v6) {
        SOCKADDR_IN6 destination;
        std::memcpy(&destination, &address, sizeof destination);
        if (Icmp6SendEcho2(icmp, nullptr, nullptr, nullptr, nullptr, &destination, nullptr, 0, nullptr, reply,
                           sizeof reply, kEchoTimeoutMs) != 0) {
            const auto* record = reinterpret_cast<const ICMPV6_ECHO_REPLY*>(reply);
            // A reply whose status is not IP_SUCCESS counts as -1, the same as no reply.
            if (record->Status == IP_SUCCESS)
                result = static_cast<int>(record->RoundTripTime);
        }
    } else {
        SOCKADDR_IN destination;
        std::memcpy(&destination, &address, sizeof destination);
        if (IcmpSendEcho(icmp, destination.sin_addr.s_addr, nullptr, 0, nullptr, reply, sizeof reply,
                         kEchoTimeoutMs) != 0) {
            const auto* record = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
            if (record->Status == IP_SUCCESS)
                result = static_cast<int>(record->RoundTripTime);
        }
    }
    IcmpCloseHandle(icmp);
    return result;
}

BEGIN_MESSAGE_MAP(CZNPerformDlg, CHelpDialog)
ON_BN_CLICKED(IDC_CLOSE, OnCloseButton)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_REGISTERED_MESSAGE(g_getHostNameMessage, OnGetHostName)
ON_MESSAGE(WM_PING_CONNECTED, OnConnected)
ON_CONTROL(ACN_STOP, IDC_PERFORM_ANIMATION, OnClipStopped)
END_MESSAGE_MAP()

CZNPerformDlg::CZNPerformDlg(const CString& host, int port, CWnd* parent)
    : CHelpDialog(IDD, parent), m_host(host), m_port(port) {
    // Registered by the first dialog in the process; 0 means not yet registered.
    if (!g_getHostNameMessage)
        g_getHostNameMessage = RegisterWindowMessage("WM_GETHOSTNAME");
}

CZNPerformDlg::~CZNPerformDlg() = default;

void CZNPerformDlg::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PERFORM_ANIMATION, m_animate);
}

BOOL CZNPerformDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // The counters restart each time the dialog opens.
    m_attempts = 0;
    m_successes = 0;
    m_lastResult = 0;
    SetDlgItemText(IDC_CLOSE, PingString(IDS_CLOSE));
    SetDlgItemText(IDC_ADDRESS_LABEL, PingString(IDS_ADDRESS));
    SetDlgItemText(IDC_ADDRESS, PingString(IDS_NOT_KNOWN));
    SetDlgItemText(IDC_PORT_LABEL, PingString(IDS_PORT_NUMBER));
    // Port -1 selects an ICMP echo, which has no port.
    SetDlgItemText(IDC_PORT, m_port == -1 ? PingString(IDS_NOT_APPLICABLE) : std::to_string(m_port));
    SetDlgItemText(IDC_RESPONSE_TIME_LABEL, PingString(IDS_RESPONSE_TIME));
    SetDlgItemText(IDC_RESPONSE_TIME, PingString(IDS_BLANK));
    SetDlgItemText(IDC_SUCCESSES_LABEL, PingString(IDS_SUCCESSES));
    SetStatus(IDS_BLANK);
    SetWindowText(PingFormatText(IDS_PINGING_TITLE, m_host));
    ShowSuccesses();
    // The view must exist before StartClip calls Show on it.
    m_clipView.Create(&m_animate);
    StartClip(IDR_AVI_WAITING);
    // The first probe starts one interval after the dialog opens.
    SetTimer(kProbeTimer, kProbeIntervalMs);
    m_soundOn = !IsOptionDisabled(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis 2007\\Common", "NoPingWav");
    return TRUE;
}

void CZNPerformDlg::ShowSuccesses() {
    // Integer division truncates: 2 successes of 3 attempts show 66.
    const int percent = m_attempts > 0 ? m_successes * 100 / m_attempts : 0;
    SetDlgItemText(IDC_SUCCESSES, PingFormat(IDS_SUCCESSES_FORMAT, m_successes, m_attempts, percent));
}

void CZNPerformDlg::SetStatus(UINT id) {
    SetDlgItemText(IDC_STATUS, PingString(id));
}

void CZNPerformDlg::OnTimer(UINT_PTR id) {
    if (id == kClipTimer) {
        // One frame per clip tick. Going past the last frame ends the clip, as the control's
        // ACN_STOP would.
        if (++m_frame >= m_clip.FrameCount())
            OnClipStopped();
        else
            m_clipView.Show(&m_clip, m_frame);
        return;
    }
    if (id != kProbeTimer)
        return CHelpDialog::OnTimer(id);
    // Only one probe runs at a time. This timer is set again in Probe only after an echo that got
    // a reply or got none.
    KillTimer(kProbeTimer);
    // The attempt is counted before its result, so after 1 of 1 the display reads 1 of 2, 50%,
    // while the probe runs.
    ++m_attempts;
    ShowSuccesses();
    SetStatus(IDS_RESOLVING);
    // A dotted address skips the name service. Names give INADDR_NONE and go to the look-up.
    const ULONG dotted = inet_addr(m_host.c_str());
    if (dotted != INADDR_NONE) {
        SOCKADDR_STORAGE address{};
        SOCKADDR_IN in4{};
        in4.sin_family = AF_INET;
        in4.sin_addr.s_addr = dotted;
        std::memcpy(&address, &in4, sizeof in4);
        Probe(&address);
        return;
    }
    // Replacing an earlier request destroys it, which joins its waiter.
    m_lookup = std::make_unique<CHostNameRequest>(m_hWnd, m_host);
}

LRESULT CZNPerformDlg::OnGetHostName(WPARAM error, LPARAM) {
    // A result that arrives after the request was reset finds no m_lookup and is ignored.
    if (!m_lookup)
        return 0;
    SOCKADDR_STORAGE address{};
    const bool found = error == 0 && m_lookup->FirstAddress(address);
    // The address is read before the reset, because FirstAddress reads the look-up.
    m_lookup.reset();
    Probe(found ? &address : nullptr);
    return 0;
}

void CZNPerformDlg::Probe(const SOCKADDR_STORAGE* address) {
    if (!address) {
        SetStatus(IDS_RESOLVE_FAILED);
        m_lastResult = 0;
        return;
    }
    m_address = SockAddrText(*address);
    SetDlgItemText(IDC_ADDRESS, m_address);
    if (m_port == -1) {
        SetStatus(IDS_PINGING);
        DWORD reason = 0;
        // This waits on the dialog's thread for up to kEchoTimeoutMs.
        const int time = IcmpEcho(*address, &reason);
        if (time >= 0) {
            SetStatus(IDS_SUCCESS);
            ++m_successes;
            m_lastResult = 1;
            SetDlgItemText(IDC_RESPONSE_TIME, PingFormat(IDS_MILLISECONDS, time));
            ShowSuccesses();
            SetTimer(kProbeTimer, kProbeIntervalMs);
        } else if (time == -1) {
            SetStatus(IDS_REQUEST_FAILED);
            m_lastResult = 0;
            SetTimer(kProbeTimer, kProbeIntervalMs);
        } else {
            m_lastResult = 0;
            // In the -4 case the probe timer is not set again, so probing stops after the message
            // box.
            AfxMessageBox(
                PingString(reason == ERROR_ACCESS_DENIED ? IDS_ICMP_NOT_PERMITTED : IDS_NO_ICMP_MODULE),
                MB_ICONSTOP);
        }
        return;
    }
    SetStatus(IDS_PINGING_PORT);
    m_socket = std::make_unique<CPingSocket>(m_hWnd, WM_PING_CONNECTED);
    // If the socket cannot be made, it is dropped and no connect is pending.
    if (!m_socket->Create(address->ss_family)) {
        m_socket.reset();
        return;
    }
    SOCKADDR_STORAGE target = *address;
    // The port goes in network byte order into the family's own field of a copy, so the caller's
    // address is left unchanged.
    const USHORT port = htons(static_cast<USHORT>(m_port));
    if (target.ss_family == AF_INET6)
        reinterpret_cast<SOCKADDR_IN6*>(&target)->sin6_port = port;
    else
        reinterpret_cast<SOCKADDR_IN*>(&target)->sin_port = port;
    // The start time is taken just before connecting. The end time comes from the worker's lParam.
    m_startTime = timeGetTime();
    m_socket->Connect(target);
}

LRESULT CZNPerformDlg::OnConnected(WPARAM error, LPARAM endTime) {
    // A notification that arrives after the socket was reset is ignored.
    if (!m_socket)
        return 0;
    if (error != 0) {
        // The status says why, so that a closed port is not taken for a host that is down.
        CString reason;
        switch (error) {
        case WSAECONNREFUSED:
            reason = PingFormat(IDS_FAILED_REFUSED, m_port);
            break;
        case WSAETIMEDOUT:
            // 21000 / 1000 shows 21 seconds.
            reason = PingFormat(IDS_FAILED_NO_ANSWER, static_cast<int>(kPingConnectTimeoutMs / 1000));
            break;
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case WSAEHOSTDOWN:
            reason = PingString(IDS_FAILED_UNREACHABLE);
            break;
        default:
            reason = PingFormat(IDS_FAILED_ERROR, static_cast<int>(error));
            break;
        }
        SetDlgItemText(IDC_STATUS, PingString(IDS_FAILED) + "  " + reason);
        m_lastResult = 0;
    } else {
        m_endTime = static_cast<DWORD>(endTime);
        SetStatus(IDS_SUCCESS);
        ++m_successes;
        m_lastResult = 1;
        SetDlgItemText(IDC_RESPONSE_TIME,
                       PingFormat(IDS_MILLISECONDS, static_cast<int>(m_endTime - m_startTime)));
    }
    ShowSuccesses();
    // The worker has already returned after posting, so the reset only closes the socket.
    m_socket.reset();
    return 0;
}

void CZNPerformDlg::OnClipStopped() {
    // StartClip sets the clip timer again for the next clip.
    KillTimer(kClipTimer);
    NextClip();
}

void CZNPerformDlg::NextClip() {
    // m_lastResult decides the clip: after a success, the success clip and the chime play;
    // otherwise the waiting clip plays.
    if (m_lastResult) {
        StartClip(IDR_AVI_SUCCESS);
        if (m_soundOn)
            PlayChime();
    } else {
        m_clipView.Create(&m_animate);
        StartClip(IDR_AVI_WAITING);
    }
}

void CZNPerformDlg::StartClip(UINT resourceId) {
    m_animate.Close();
    m_animate.Open(resourceId);
    // Plays from frame 0 to the end, once. The control only keeps this state.
    m_animate.Play(0, static_cast<UINT>(-1), 1);
    m_frame = 0;
    // A clip that cannot be read still takes its time, so the chime keeps its pace.
    SetTimer(kClipTimer, m_clip.Load(resourceId) ? m_clip.FrameMilliseconds() : kClipMilliseconds);
    // Show comes after Load, so the view sees the new clip's frame count.
    m_clipView.Show(&m_clip, m_frame);
}

void CZNPerformDlg::PlayChime() {
    // The sound layer plays files only: the program's wave resource goes into a private temporary file.
    if (m_chimeFile.empty()) {
        // The file is written once per dialog; later chimes reuse it.
        HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(IDR_WAVE_SUCCESS), kWaveResourceType);
        if (!found)
            return;
        const CString path = CreatePrivateTempFile("png");
        if (path.empty())
            return;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // A write shorter than the resource counts as failure, and the partly written file is
        // deleted.
        const bool written = file && std::fwrite(LockResource(found), 1, SizeofResource(nullptr, found),
                                                 file) == SizeofResource(nullptr, found);
        if (file)
            std::fclose(file);
        if (!written) {
            DeleteFile(path.c_str());
            return;
        }
        m_chimeFile = path;
    }
    // SND_ASYNC returns at once. SND_NOWAIT gives up if the device is busy, and SND_NODEFAULT
    // plays nothing when the file cannot be played.
    PlaySound(m_chimeFile.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT | SND_NOWAIT);
}

void CZNPerformDlg::OnCloseButton() {
    m_animate.Stop();
    m_animate.Close();
    EndDialog(IDCANCEL);
}

void CZNPerformDlg::OnDestroy() {
    // Both resets join their worker threads before the window goes. The temporary chime file is
    // deleted here.
    KillTimer(kProbeTimer);
    KillTimer(kClipTimer);
    m_socket.reset();
    m_lookup.reset();
    if (!m_chimeFile.empty()) {
        DeleteFile(m_chimeFile.c_str());
        m_chimeFile.clear();
    }
    CHelpDialog::OnDestroy();
}
