// Registered-message broadcasts between the user's processes (see MessageBroadcast.h).
//
// Frames are IpcFields, one per connection:
//   "post", name, wParam, lParam, windows     a broadcast
//   "window", handle, name, wParam, lParam, windows   a message for one top-level window of the receiver
// where windows has bit 0 set when wParam, bit 1 when lParam is a top-level window of the sender.
#include "platform/MessageBroadcast.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/RegisteredNames.h"
#include "platform/SpecialFolders.h"
#include "platform/Threads.h"

namespace qrt {
namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;
// A peer that connected gets this long to deliver its one small frame.
constexpr DWORD kReceiveTimeoutMs = 2000;

bool IsRegistered(UINT message) {
    return message >= kFirstRegistered && message <= kLastRegistered;
}

CString EndpointName(DWORD pid) {
    return kBroadcastSocketPrefix + std::to_string(pid);
}

// ---- stand-ins for other processes' windows

struct RemoteWindow {
    DWORD pid = 0;
    UINT_PTR handle = 0;
};

struct RemoteWindows {
    std::mutex guard;
    // All guarded by guard.
    std::map<HWND, RemoteWindow> byStandIn;
    std::map<std::pair<DWORD, UINT_PTR>, HWND> byRemote;
    std::deque<HWND> age; // oldest first
};

RemoteWindows& Remotes() {
    static auto* remotes = new RemoteWindows;
    return *remotes;
}

bool FindRemote(HWND standIn, RemoteWindow& remote) {
    auto& remotes = Remotes();
    std::lock_guard lock(remotes.guard);
    auto it = remotes.byStandIn.find(standIn);
    if (it == remotes.byStandIn.end())
        return false;
    remote = it->second;
    return true;
}

void ForgetRemote(HWND standIn) {
    {
        auto& remotes = Remotes();
        std::lock_guard lock(remotes.guard);
        auto it = remotes.byStandIn.find(standIn);
        if (it == remotes.byStandIn.end())
            return;
        remotes.byRemote.erase({it->second.pid, it->second.handle});
        remotes.byStandIn.erase(it);
        std::erase(remotes.age, standIn);
    }
    UnregisterMessageTarget(standIn);
}

void ForgetAllRemotes() {
    std::vector<HWND> all;
    {
        auto& remotes = Remotes();
        std::lock_guard lock(remotes.guard);
        for (auto& [standIn, remote] : remotes.byStandIn)
            all.push_back(standIn);
    }
    for (HWND standIn : all)
        ForgetRemote(standIn);
}

bool IsLocalTopLevel(UINT_PTR value) {
    HWND window = reinterpret_cast<HWND>(value);
    MessageTarget target;
    return value != 0 && window != HWND_BROADCAST && FindMessageTarget(window, target) && target.topLevel &&
           !IsRemoteWindow(window);
}

// ---- sending

// FALSE when the process has no endpoint (any more).
bool SendFrame(DWORD pid, const IpcFields& fields) {
    const CString name = EndpointName(pid);
    auto connection = IpcConnection::Connect(name);
    if (!connection) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            IpcListener::RemoveAbandoned(name); // its process ended
        return false;
    }
    // A process of the same user that took over a dead one's name is not the window's owner.
    if (static_cast<DWORD>(connection->Peer().pid) != pid)
        return false;
    return connection->Send(EncodeIpcFields(fields));
}

std::vector<DWORD> OtherEndpoints() {
    std::vector<DWORD> pids;
    const CString folder = GetPrivateTempFolder();
    DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!directory)
        return pids;
    const CString prefix = kBroadcastSocketPrefix;
    const DWORD own = static_cast<DWORD>(getpid());
    while (const dirent* entry = readdir(directory)) {
        const CString leaf = entry->d_name;
        if (leaf.size() <= prefix.size() + 5 || leaf.compare(0, prefix.size(), prefix) != 0 ||
            leaf.compare(leaf.size() - 5, 5, ".sock") != 0)
            continue;
        const CString digits = leaf.substr(prefix.size(), leaf.size() - prefix.size() - 5);
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != CString::npos)
            continue;
        const unsigned long pid = std::strtoul(digits.c_str(), nullptr, 10);
        if (pid == 0 || pid > 0xFFFFFFFFul || pid == own)
            continue;
        pids.push_back(static_cast<DWORD>(pid));
        if (pids.size() == kMaxBroadcastPeers)
            break;
    }
    closedir(directory);
    return pids;
}

// The message's name, wParam, lParam and window bits as frame fields; empty for an unregistered number.
IpcFields MessageFields(UINT message, WPARAM wParam, LPARAM lParam) {
    char name[256];
    if (!IsRegistered(message) || GetClipboardFormatName(message, name, sizeof name) <= 0)
        return {};
    const int windows =
        (IsLocalTopLevel(wParam) ? 1 : 0) | (IsLocalTopLevel(static_cast<UINT_PTR>(lParam)) ? 2 : 0);
    return {name, std::to_string(wParam), std::to_string(lParam), std::to_string(windows)};
}

// ---- receiving

bool ParseUnsigned(const CString& text, unsigned long long& value) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != CString::npos)
        return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool ParseSigned(const CString& text, long long& value) {
    unsigned long long magnitude = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!ParseUnsigned(negative ? text.substr(1) : text, magnitude) ||
        magnitude > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull))
        return false;
    value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return true;
}

LRESULT ForwardToRemote(HWND standIn, UINT message, WPARAM wParam, LPARAM lParam) {
    RemoteWindow remote;
    if (!FindRemote(standIn, remote))
        return 0;
    IpcFields fields = MessageFields(message, wParam, lParam);
    if (fields.empty())
        return 0;
    fields.insert(fields.begin(), {"window", std::to_string(remote.handle)});
    if (!SendFrame(remote.pid, fields))
        ForgetRemote(standIn); // the window's program has gone
    return 0;
}

// The stand-in of another process's window, made on the endpoint's thread, which then forwards what is
// posted or sent to it.
HWND StandInFor(DWORD pid, UINT_PTR handle) {
    auto& remotes = Remotes();
    HWND oldest = nullptr;
    HWND standIn = nullptr;
    {
        std::lock_guard lock(remotes.guard);
        if (auto it = remotes.byRemote.find({pid, handle}); it != remotes.byRemote.end())
            return it->second;
        if (remotes.age.size() >= kMaxRemoteWindows)
            oldest = remotes.age.front();
    }
    if (oldest)
        ForgetRemote(oldest);
    standIn = NewWindowHandle();
    if (!RegisterMessageTarget(standIn, GetCurrentThreadId(), ForwardToRemote, false))
        return nullptr;
    std::lock_guard lock(remotes.guard);
    remotes.byStandIn[standIn] = RemoteWindow{pid, handle};
    remotes.byRemote[{pid, handle}] = standIn;
    remotes.age.push_back(standIn);
    return standIn;
}

// Reads name, wParam, lParam and window bits from fields[first...]; FALSE for anything malformed.
bool ReadMessage(const IpcFields& fields, size_t first, DWORD sender, UINT& message, WPARAM& wParam,
                 LPARAM& lParam) {
    unsigned long long w = 0, windows = 0;
    long long l = 0;
    if (fields.size() != first + 4 || fields[first].empty() || fields[first].size() > 255 ||
        fields[first].find('\0') != CString::npos || !ParseUnsigned(fields[first + 1], w) ||
        !ParseSigned(fields[first + 2], l) || !ParseUnsigned(fields[first + 3], windows) || windows > 3)
        return false;
    message = RegisterWindowMessage(fields[first].c_str());
    if (!IsRegistered(message))
        return false;
    wParam = static_cast<WPARAM>(w);
    lParam = static_cast<LPARAM>(l);
    if (windows & 1)
        wParam = reinterpret_cast<WPARAM>(StandInFor(sender, wParam));
    if (windows & 2)
        lParam = reinterpret_cast<LPARAM>(StandInFor(sender, static_cast<UINT_PTR>(lParam)));
    return true;
}

void Deliver(const std::vector<BYTE>& frame, DWORD sender) {
    IpcFields fields;
    if (!DecodeIpcFields(frame, fields) || fields.empty())
        return;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (fields[0] == "post" && ReadMessage(fields, 1, sender, message, wParam, lParam)) {
        for (HWND each : TopLevelMessageTargets())
            PostMessage(each, message, wParam, lParam);
        return;
    }
    unsigned long long handle = 0;
    if (fields[0] == "window" && fields.size() > 1 && ParseUnsigned(fields[1], handle) &&
        IsLocalTopLevel(handle) && ReadMessage(fields, 2, sender, message, wParam, lParam))
        PostMessage(reinterpret_cast<HWND>(handle), message, wParam, lParam);
}

// ---- the endpoint

class Endpoint {
public:
    Endpoint(std::unique_ptr<IpcListener> listener, int stopRead, int stopWrite)
        : m_listener(std::move(listener)), m_stopRead(stopRead), m_stopWrite(stopWrite) {
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, &ready] { Run(ready); });
        started.wait();
    }
    ~Endpoint() {
        const char stop = 1;
        while (write(m_stopWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
        close(m_stopRead);
        close(m_stopWrite);
        m_listener.reset(); // removes its socket and lock file
    }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

private:
    void Run(std::promise<void>& ready) {
        const int wake = GetMessageQueueWakeFd();
        ready.set_value();
        for (;;) {
            // Without a queue (no stand-ins can be served then) the wake descriptor is left out.
            pollfd fds[3] = {
                {m_listener->Descriptor(), POLLIN, 0}, {m_stopRead, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, wake >= 0 ? 3 : 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents)
                break;
            if (fds[2].revents) {
                // Messages for stand-ins, posted or sent by this program's threads.
                AcknowledgeMessageQueueWake();
                MSG msg;
                while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessage(&msg);
            }
            if (fds[0].revents) {
                if (auto connection = m_listener->Accept(0)) {
                    connection->SetMaxMessage(kMaxBroadcastFrame);
                    std::vector<BYTE> frame;
                    if (connection->Receive(frame, kReceiveTimeoutMs))
                        Deliver(frame, static_cast<DWORD>(connection->Peer().pid));
                }
            }
        }
        ForgetAllRemotes();
    }

    std::unique_ptr<IpcListener> m_listener;
    int m_stopRead;
    int m_stopWrite;
    std::thread m_thread;
};

std::mutex g_endpointGuard;
std::unique_ptr<Endpoint> g_endpoint; // guarded by g_endpointGuard
std::atomic<bool> g_joined{false};

} // namespace

BOOL JoinMessageBroadcasts() {
    std::lock_guard lock(g_endpointGuard);
    if (g_endpoint)
        return TRUE;
    // What killed programs left behind would otherwise stay until a broadcast stumbled on it.
    IpcListener::RemoveAbandonedOfEndedProcesses(kBroadcastSocketPrefix);
    auto listener = IpcListener::Create(EndpointName(static_cast<DWORD>(getpid())));
    if (!listener)
        return FALSE;
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    g_endpoint = std::make_unique<Endpoint>(std::move(listener), stop[0], stop[1]);
    g_joined = true;
    return TRUE;
}

void LeaveMessageBroadcasts() {
    std::lock_guard lock(g_endpointGuard);
    g_joined = false;
    g_endpoint.reset();
}

void BroadcastToOtherProcesses(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_joined || !IsRegistered(message))
        return;
    IpcFields fields = MessageFields(message, wParam, lParam);
    if (fields.empty())
        return;
    fields.insert(fields.begin(), "post");
    for (DWORD pid : OtherEndpoints())
        SendFrame(pid, fields);
}

UINT RemoteShowWindowMessage() {
    static const UINT message = RegisterWindowMessage("QrtRemoteShowWindow");
    return message;
}

bool IsRemoteWindow(HWND window) {
    return RemoteWindowProcess(window) != 0;
}

DWORD RemoteWindowProcess(HWND window) {
    auto& remotes = Remotes();
    std::lock_guard lock(remotes.guard);
    auto it = remotes.byStandIn.find(window);
    return it == remotes.byStandIn.end() ? 0 : it->second.pid;
}

} // namespace qrt
