// The server's network side: listens on the configured address and port, admits connections from the
// allowed hosts up to the connection limit, and runs every connection's receiver (CWinsockJobWnd) on
// one network thread, with each receiver's timer. Connections from other hosts, or beyond the limit,
// are closed at once without a reply.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "lpd/LpdSettings.h"
#include "platform/Sockets.h"
#include "platform/Types.h"

namespace qrt::lpd {

class CLpd95Doc;

class CLPDListenSocket {
public:
    explicit CLPDListenSocket(CLpd95Doc& document);
    ~CLPDListenSocket();
    CLPDListenSocket(const CLPDListenSocket&) = delete;
    CLPDListenSocket& operator=(const CLPDListenSocket&) = delete;

    // Binds, listens and starts the network thread; false with the reason in *error.
    bool Start(const NetworkSettings& settings, CString* error);
    // Closes every connection (nothing half-received is handed over) and the listening socket.
    void Stop();
    // The port bound (the one asked for, or the system's choice for 0).
    int Port() const { return m_port; }
    // Whether the server can listen on the address (a host name is looked up): one of this machine's,
    // or 0.0.0.0 / :: for every one; false with the reason in words.
    static bool CheckAddress(const CString& address, CString* reason);
    // Whether a text of the allowed-hosts setting admits the peer (dotted address, and the address's
    // names); exposed for tests.
    static bool IsHostAllowed(const CString& allowedHosts, const CString& peerAddress);

    // One accepted connection, the link of its receiver.
    struct CLPDDataSocket;

private:
    void Run();
    void WakeNetworkThread();

    CLpd95Doc& m_document;
    NetworkSettings m_settings;
    UINT_PTR m_listen;
    int m_port = 0;
    SOCKADDR_STORAGE m_bound{}; // the listener's address, for Stop's wake-up connection
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace qrt::lpd
