// The thin-client link over a socket and its readiness watcher.
#include "thinclient/CSocketLink.h"

#include "platform/MessageQueue.h"

// Non-blocking mode makes send and recv return WSAEWOULDBLOCK instead of stalling the session's
// thread, and Write and Read turn that into LINK_WOULD_BLOCK.
CSocketLink::CSocketLink(SOCKET socket) : m_socket(socket) {
    unsigned long nonBlocking = 1;
    ioctlsocket(m_socket, FIONBIO, &nonBlocking);
}

CSocketLink::~CSocketLink() {
    // Sending side first, so the client reads everything that was queued before the close.
    shutdown(m_socket, SD_SEND);
    closesocket(m_socket);
}

int CSocketLink::Write(const BYTE* data, size_t length) {
    // The count passed to send must fit an int, so each call offers at most 1 MiB; for 3 MiB the
    // first call sends at most 1,048,576 bytes, and the caller resumes from the returned count.
    const int chunk = static_cast<int>(std::min<size_t>(length, 1 << 20));
    const int written = send(m_socket, reinterpret_cast<const char*>(data), chunk, 0);
    // A send that writes zero bytes is not a would-block, so it falls through to LINK_ERROR.
    if (written > 0)
        return written;
    if (written < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
        return LINK_WOULD_BLOCK;
    return LINK_ERROR;
}

int CSocketLink::Read(BYTE* buffer, size_t size) {
    const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    const int got = recv(m_socket, reinterpret_cast<char*>(buffer), chunk, 0);
    // Zero from recv means the peer closed in order; it is passed on as 0 so the caller can tell
    // it apart from LINK_WOULD_BLOCK.
    if (got >= 0)
        return got;
    return WSAGetLastError() == WSAEWOULDBLOCK ? LINK_WOULD_BLOCK : LINK_ERROR;
}

std::string CSocketLink::PeerAddress() const {
    SOCKADDR_STORAGE address{};
    int length = sizeof address;
    // Only an IPv4 peer yields text; a failed lookup or any other family gives an empty string.
    if (getpeername(m_socket, reinterpret_cast<SOCKADDR*>(&address), &length) != 0 ||
        address.ss_family != AF_INET)
        return {};
    const auto& v4 = reinterpret_cast<const SOCKADDR_IN&>(address);
    // In host order, the shifts take the four octets most significant first, matching dotted
    // notation.
    const ULONG host = ntohl(v4.sin_addr.s_addr);
    return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
           std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

CSocketWatcher::CSocketWatcher(SOCKET socket, HWND window, UINT message)
    : m_socket(socket), m_window(window), m_message(message), m_thread([this] { Run(); }) {}

void CSocketWatcher::Rearm() {
    {
        std::lock_guard lock(m_mutex);
        // The flag is cleared under the mutex so the worker cannot test the predicate, miss this
        // notify and sleep through it; it then polls again at once.
        m_posted = false;
    }
    m_rearmed.notify_one();
}

CSocketWatcher::~CSocketWatcher() {
    {
        std::lock_guard lock(m_mutex);
        // The stop flag is set under the mutex and notified so a waiting worker wakes now rather
        // than at its timeout, and join then returns quickly.
        m_stop = true;
    }
    m_rearmed.notify_one();
    m_thread.join();
}

void CSocketWatcher::Run() {
    // A short poll period bounds how long the destructor waits for the worker.
    constexpr int kPollMs = 50;
    while (!m_stop) {
        // After a post the worker does not poll at all until Rearm clears m_posted or the
        // destructor stops it; each wait is capped so m_stop is rechecked.
        if (m_posted) {
            std::unique_lock lock(m_mutex);
            m_rearmed.wait_for(lock, std::chrono::milliseconds(kPollMs),
                               [this] { return !m_posted || m_stop; });
            continue;
        }
        // POLLOUT is asked for only while WantWrite is set; otherwise an idle writable socket
        // would be reported on every pass.
        WSAPOLLFD record{m_socket, static_cast<SHORT>(POLLIN | (m_wantWrite ? POLLOUT : 0)), 0};
        // A timeout or a poll error just loops back to check m_stop.
        if (WSAPoll(&record, 1, kPollMs) <= 0)
            continue;
        LPARAM events = 0;
        // Hangup and error are reported as TC_FD_READ, so the reader's recv meets the 0 or the
        // error itself.
        if (record.revents & (POLLIN | POLLHUP | POLLERR))
            events |= TC_FD_READ;
        if (record.revents & POLLOUT)
            events |= TC_FD_WRITE;
        if (events == 0)
            continue;
        // The flag is set before posting so the worker pauses; if the post fails it is cleared and
        // the next pass tries again.
        m_posted = true;
        if (!PostMessage(m_window, m_message, static_cast<WPARAM>(m_socket), events))
            m_posted = false;
    }
}
