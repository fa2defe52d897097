// A Telnet connection over its socket.
#include "connections/telnet/TelnetConnection.h"

#include <climits>

#include "connections/telnet/NetworkTrace.h"
#include "platform/ReadWake.h"
#include "platform/Transport.h"
#include "utils/ErrorValue.h"

namespace {

// How long a read off the read thread waits for data before it reports none.
constexpr INT kReadWaitMs = 25;

} // namespace

CTelnetConnection::CTelnetConnection(SOCKET socket) : m_socket(socket), m_session(*this) {}

CTelnetConnection::~CTelnetConnection() {
    // Quietly: a connection still open when the library goes away is released while the process ends,
    // when the registry that the trace reads may already be gone.
    if (!m_closed.exchange(true))
        closesocket(m_socket);
}

BOOL CTelnetConnection::Start(bool binary, const char* terminalTypes) {
    if (m_session.Start(binary, terminalTypes) != LinkStatus::Ok)
        return FALSE;
    BOOL on = TRUE;
    setsockopt(m_socket, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof on);
    // Keystrokes and transfer packets are small writes the host waits for; coalescing them (Nagle, with
    // the host's delayed acknowledgements) would hold each for tens of milliseconds.
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return TRUE;
}

LinkStatus CTelnetConnection::Send(const BYTE* data, size_t length, size_t& taken) {
    taken = 0;
    const int n = send(m_socket, reinterpret_cast<const char*>(data),
                       static_cast<int>(std::min<size_t>(length, INT_MAX)), 0);
    if (n >= 0) {
        taken = static_cast<size_t>(n);
        return LinkStatus::Ok;
    }
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAENOBUFS ? LinkStatus::Retry : LinkStatus::Lost;
}

int CTelnetConnection::Read(char* buffer, DWORD size, DWORD* count) {
    if (count)
        *count = 0;
    if (m_closed)
        return 0;
    std::lock_guard read(m_readGuard);
    if (m_closed)
        return 0;
    m_session.FlushPending();
    if (size == 0)
        return 1; // a receive into no room would read as the host closing
    const int length = static_cast<int>(std::min<DWORD>(size, INT_MAX));
    // What has arrived is taken at once; only an empty socket is waited on. The read thread's wait has
    // no limit: its wake-up (a pause or close of the reader) or Close (which shuts the socket) ends it.
    // Other callers' reads wait briefly, as they poll for their own time-outs.
    int n = recv(m_socket, buffer, length, MSG_NOWAIT);
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        const int wake = CReadWake::ThreadDescriptor();
        // Answers the link could not take wait for room as well as for data.
        const SHORT events = static_cast<SHORT>(POLLIN | (m_session.HasPending() ? POLLOUT : 0));
        WSAPOLLFD records[2] = {{m_socket, events, 0}, {static_cast<SOCKET>(wake), POLLIN, 0}};
        const int ready = wake >= 0 ? WSAPoll(records, 2, -1) : WSAPoll(records, 1, kReadWaitMs);
        if (m_closed)
            return 0;
        if (ready == 0)
            return 1;
        if (ready < 0 || (records[0].revents & POLLNVAL)) {
            qrtSetErrorValue(0, TRANSPORT_ERROR_LOST);
            TraceNetworkEvent(static_cast<int>(m_socket), ready, "Read _LOST");
            return 0;
        }
        if (wake >= 0 && records[1].revents)
            CReadWake::Take(wake);
        if (!(records[0].revents & (POLLRDNORM | POLLERR | POLLHUP)))
            return 1; // woken, or room for the answers: they go at the next read
        n = recv(m_socket, buffer, length, MSG_NOWAIT);
    }
    if (n == 0) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_CLOSED);
        TraceNetworkEvent(static_cast<int>(m_socket), n, "Read _CLOSED");
        return 0;
    }
    if (n < 0) {
        if (WSAGetLastError() == WSAEWOULDBLOCK)
            return 1;
        qrtSetErrorValue(0, TRANSPORT_ERROR_LOST);
        TraceNetworkEvent(static_cast<int>(m_socket), n, "Read _LOST");
        return 0;
    }
    const size_t kept = m_session.FilterReceived(reinterpret_cast<BYTE*>(buffer), static_cast<size_t>(n));
    if (count)
        *count = static_cast<DWORD>(kept);
    return 1;
}

int CTelnetConnection::Write(const char* data, DWORD length, DWORD* count) {
    std::shared_lock use(m_useGuard);
    if (m_closed) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_LOST);
        return 0;
    }
    size_t consumed = 0;
    switch (m_session.Write(reinterpret_cast<const BYTE*>(data), length, consumed)) {
    case LinkStatus::Ok:
        if (count)
            *count = static_cast<DWORD>(consumed);
        return 1;
    case LinkStatus::Retry:
        qrtSetErrorValue(0, TRANSPORT_ERROR_RETRY);
        TraceNetworkEvent(static_cast<int>(m_socket), SOCKET_ERROR, "Write _RETRY");
        return 0;
    case LinkStatus::Lost:
        break;
    }
    qrtSetErrorValue(0, TRANSPORT_ERROR_LOST);
    TraceNetworkEvent(static_cast<int>(m_socket), SOCKET_ERROR, "Write _LOST");
    return 0;
}

BOOL CTelnetConnection::SetBlocking(bool blocking) {
    std::shared_lock use(m_useGuard);
    if (m_closed)
        return FALSE;
    unsigned long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(m_socket, FIONBIO, &nonBlocking) == 0;
}

int CTelnetConnection::WaitReadable(DWORD microseconds, DWORD* count) {
    if (count)
        *count = 0;
    std::shared_lock use(m_useGuard);
    if (m_closed)
        return 0;
    WSAPOLLFD record{m_socket, POLLIN, 0};
    const ULONGLONG ms = (static_cast<ULONGLONG>(microseconds) + 999) / 1000;
    const int ready = WSAPoll(&record, 1, static_cast<INT>(std::min<ULONGLONG>(ms, INT_MAX)));
    if (ready <= 0)
        return 0;
    if (count)
        *count = (record.revents & POLLRDNORM) ? 1 : 0;
    return 1;
}

void CTelnetConnection::SetBinaryMode(bool on) {
    std::shared_lock use(m_useGuard);
    if (!m_closed)
        m_session.SetBinaryMode(on);
}

void CTelnetConnection::Close() {
    if (m_closed.exchange(true))
        return;
    shutdown(m_socket, SD_BOTH);       // a send blocked on a full buffer and a waiting read return
    std::unique_lock use(m_useGuard);  // a running write or query ends
    std::lock_guard read(m_readGuard); // a running read ends
    const int result = closesocket(m_socket);
    TraceNetworkEvent(static_cast<int>(m_socket), result, "Socket Closed");
}
