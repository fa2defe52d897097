// An SSH connection over its socket.
#include "connections/ssh/SshConnection.h"

#include <climits>

#include "connections/ssh/SshErrors.h"
#include "connections/telnet/NetworkTrace.h"
#include "connections/telnet/SocketOpen.h"
#include "platform/MessageQueue.h"
#include "platform/Transport.h"
#include "utils/ErrorValue.h"

namespace {

// One polling round: the waits of SendAll, the waits of Receive when it has no limit, and the step
// of Handshake's timeout.
constexpr int kRoundMs = 10;
// How long one read waits for data before it reports none; the read thread asks again at once.
constexpr int kReadWaitMs = 25;
// One receive takes at most this much: several data messages of a busy host at once.
constexpr size_t kReceiveBytes = 65536;

} // namespace

// m_hostKeys is declared before m_session, so it is set before the session keeps a reference to
// *m_hostKeys; the session also sends through this object as its ISshLink.
CSshConnection::CSshConnection(SOCKET socket, std::unique_ptr<ISshHostKeyCheck> hostKeys)
    : m_socket(socket), m_hostKeys(std::move(hostKeys)), m_session(*this, *m_hostKeys),
      m_buffer(std::make_unique<BYTE[]>(kReceiveBytes)) {}

// The exchange closes the socket only when Close has not already done so.
CSshConnection::~CSshConnection() {
    if (!m_closed.exchange(true))
        closesocket(m_socket);
}

int CSshConnection::SendAll(const BYTE* data, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        // Checked on every round, so a Close on another thread stops a send that is waiting for
        // room.
        if (m_closed)
            return TRANSPORT_ERROR_LOST;
        // The count is clamped to INT_MAX because send takes an int; the loop sends what remains
        // from the offset reached.
        const int n = send(m_socket, reinterpret_cast<const char*>(data + sent),
                           static_cast<int>(std::min<size_t>(length - sent, INT_MAX)), 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const int error = WSAGetLastError();
        if (n < 0 && (error == WSAEWOULDBLOCK || error == WSAENOBUFS)) {
            // A packet once begun must go whole, or the stream is lost: wait for room.
            WSAPOLLFD record{m_socket, POLLOUT, 0};
            // The result of the poll is not needed: the send is simply tried again after at most
            // 10 ms.
            WSAPoll(&record, 1, kRoundMs);
            continue;
        }
        // A peer that is gone before this call sent any byte is reported as closed; after part of
        // a packet went out the stream is broken, so the failure is reported as a send failure
        // instead.
        if (n == 0 || (sent == 0 && (error == WSAECONNRESET || error == WSAESHUTDOWN))) {
            TraceNetworkEvent(static_cast<int>(m_socket), n, "Read _CLOSED");
            return TRANSPORT_ERROR_CLOSED;
        }
        TraceNetworkEvent(static_cast<int>(m_socket), n, "Write _LOST");
        return TRANSPORT_ERROR_SEND_FAILED;
    }
    return 0;
}

int CSshConnection::Receive(int timeoutMs, bool& received) {
    received = false;
    WSAPOLLFD record{m_socket, POLLIN, 0};
    for (;;) {
        if (m_closed)
            return TRANSPORT_ERROR_CLOSED;
        // Without a limit the wait runs in 10 ms rounds so that m_closed is seen between them;
        // with a limit there is a single poll.
        const int wait = timeoutMs < 0 ? kRoundMs : timeoutMs;
        const int ready = WSAPoll(&record, 1, wait);
        if (ready < 0 || (record.revents & POLLNVAL)) {
            TraceNetworkEvent(static_cast<int>(m_socket), ready, "Read _LOST");
            return TRANSPORT_ERROR_LOST;
        }
        if (ready > 0)
            break;
        if (timeoutMs >= 0)
            return 0;
    }
    // A single recv of up to 65536 bytes; whatever arrives, even part of a packet, goes to the
    // session, which buffers it.
    const int n = recv(m_socket, reinterpret_cast<char*>(m_buffer.get()), static_cast<int>(kReceiveBytes), 0);
    if (n == 0) {
        TraceNetworkEvent(static_cast<int>(m_socket), n, "Read _CLOSED");
        return TRANSPORT_ERROR_CLOSED;
    }
    if (n < 0) {
        // On a non-blocking socket this means nothing was there after all, which is reported as
        // nothing received.
        if (WSAGetLastError() == WSAEWOULDBLOCK)
            return 0;
        TraceNetworkEvent(static_cast<int>(m_socket), n, "Read _LOST");
        return TRANSPORT_ERROR_LOST;
    }
    m_session.Received(m_buffer.get(), static_cast<size_t>(n));
    received = true;
    return 0;
}

int CSshConnection::Handshake(const SshLogin& login, DWORD timeoutSeconds) {
    // Held for the whole handshake, so no Read can interleave with it and Close waits for it to
    // leave.
    std::lock_guard read(m_readGuard);
    m_session.Begin(login);
    // For example 30 seconds gives 30 * (1000 / 10) = 3000 empty rounds. Zero seconds gives 0
    // rounds, so the first round without bytes ends the handshake.
    const DWORD rounds = timeoutSeconds * (1000 / kRoundMs);
    DWORD idle = 0;
    for (;;) {
        // Advance runs before any wait, since bytes already received may complete the next packet.
        switch (m_session.Advance()) {
        case CSsh1Session::Status::Ready:
            return 0;
        case CSsh1Session::Status::Ended:
        case CSsh1Session::Status::Failed:
            return m_session.Error();
        default:
            break;
        }
        bool received = false;
        if (const int error = Receive(kRoundMs, received))
            return error;
        if (received) {
            // Any bytes reset the count, so the timeout measures silence from the host, not the
            // whole handshake.
            idle = 0;
            continue;
        }
        switch (PumpOneMessage()) {
        case Pump::Cancelled:
            return TRANSPORT_ERROR_CANCELLED;
        case Pump::Quit:
            return TRANSPORT_ERROR_TIMED_OUT;
        case Pump::Continue:
            break;
        }
        if (++idle >= rounds)
            return TRANSPORT_ERROR_TIMED_OUT;
    }
}

int CSshConnection::Read(char* buffer, DWORD size, DWORD* count, bool wait) {
    if (count)
        *count = 0;
    if (m_closed)
        return 0;
    std::lock_guard read(m_readGuard);
    bool waited = false;
    // At most two passes: the session is asked, one receive is made, and the session is asked
    // again; a second miss returns 1 with a count of 0.
    for (;;) {
        if (m_closed)
            return 0;
        size_t taken = 0;
        switch (m_session.Read(reinterpret_cast<BYTE*>(buffer), size, taken)) {
        case CSsh1Session::Status::Data:
            if (count)
                *count = static_cast<DWORD>(taken);
            return 1;
        case CSsh1Session::Status::Control:
            return 1;
        case CSsh1Session::Status::Ended:
        case CSsh1Session::Status::Failed:
            qrtSetErrorValue(0, m_session.Error());
            return 0;
        default:
            break;
        }
        if (waited)
            return 1; // nothing whole yet; the caller asks again
        bool received = false;
        if (const int error = Receive(wait ? -1 : kReadWaitMs, received)) {
            // When Close ran during the receive, the code reported is the closed one, not whatever
            // the shut-down socket gave.
            qrtSetErrorValue(0, m_closed ? TRANSPORT_ERROR_CLOSED : error);
            return 0;
        }
        waited = true;
    }
}

int CSshConnection::Write(const char* data, DWORD length, DWORD* count) {
    if (count)
        *count = 0;
    if (m_closed) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_CLOSED);
        return 0;
    }
    // The session serialises sends itself, so no guard is taken here; the count is either every
    // byte or none.
    if (const int error = m_session.Write(reinterpret_cast<const BYTE*>(data), length)) {
        qrtSetErrorValue(0, error);
        return 0;
    }
    if (count)
        *count = length;
    return 1;
}

BOOL CSshConnection::SetBlocking(bool blocking) {
    if (m_closed)
        return FALSE;
    // FIONBIO takes 1 for non-blocking, the reverse of the flag.
    unsigned long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(m_socket, FIONBIO, &nonBlocking) == 0;
}

int CSshConnection::WaitReadable(DWORD microseconds, DWORD* count) {
    if (count)
        *count = 0;
    if (m_closed)
        return 0;
    {
        // What the session has taken in and not handed out waits as much as what the socket holds. A read
        // under way on another thread is not waited for: it hands that out itself.
        std::unique_lock read(m_readGuard, std::try_to_lock);
        // When the guard is busy, this check is skipped and only the socket is polled.
        if (read && m_session.HasUnread()) {
            if (count)
                *count = 1;
            return 1;
        }
    }
    WSAPOLLFD record{m_socket, POLLIN, 0};
    // Microseconds are rounded up to whole milliseconds: 1 gives 1 and 1500 gives 2, while 0 polls
    // without waiting.
    const ULONGLONG ms = (static_cast<ULONGLONG>(microseconds) + 999) / 1000;
    const int ready = WSAPoll(&record, 1, static_cast<INT>(std::min<ULONGLONG>(ms, INT_MAX)));
    if (ready <= 0)
        return 0;
    if (count)
        *count = (record.revents & POLLRDNORM) ? 1 : 0;
    return 1;
}

void CSshConnection::Close() {
    if (m_closed.exchange(true))
        return;
    // Shutting the socket down wakes a blocked poll or recv, so the read holding the guard leaves
    // soon after.
    shutdown(m_socket, SD_BOTH);
    std::lock_guard read(m_readGuard); // a running read ends within one wait round
    const int result = closesocket(m_socket);
    TraceNetworkEvent(static_cast<int>(m_socket), result, "Socket Closed");
}
