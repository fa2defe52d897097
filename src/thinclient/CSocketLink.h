// The thin-client link over a connected stream socket, and the watcher that turns the socket's
// readiness into messages for the session's hidden window, as the socket notifications of the original
// design did: the session's thread never blocks on the socket.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Sockets.h"
#include "platform/Types.h"
#include "thinclient/ThinClientProtocol.h"

// Notification codes in the message's lParam.
enum : LPARAM { TC_FD_READ = 0x01, TC_FD_WRITE = 0x02, TC_FD_CLOSE = 0x20 };

class CSocketLink : public IThinClientLink {
public:
    // Takes the socket and makes it non-blocking.
    explicit CSocketLink(SOCKET socket);
    ~CSocketLink() override;
    int Write(const BYTE* data, size_t length) override;
    int Read(BYTE* buffer, size_t size) override;
    std::string PeerAddress() const override;
    SOCKET Socket() const { return m_socket; }

private:
    SOCKET m_socket;
};

// Polls one socket on a worker and posts `message` to `window` when it can be read (or was closed) or,
// while WantWrite is set, written. A readiness is posted once and re-armed by Rearm, so a busy socket
// never floods the queue.
class CSocketWatcher {
public:
    CSocketWatcher(SOCKET socket, HWND window, UINT message);
    ~CSocketWatcher();
    void Rearm();
    void WantWrite(bool want) { m_wantWrite = want; }

private:
    void Run();
    SOCKET m_socket;
    HWND m_window;
    UINT m_message;
    std::mutex m_mutex; // guards the waits on m_rearmed
    std::condition_variable m_rearmed;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_posted{false};
    std::atomic<bool> m_wantWrite{false};
    std::thread m_thread;
};
