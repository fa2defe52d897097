// Descriptor links for the transfer tests and benchmarks.
#include "transfer/testing/FdLink.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrt::transfer::testing {

// Wraps a file descriptor as a transfer link. Writes loop until every byte is out, waiting on
// POLLOUT while the descriptor is full. Reads wait on the descriptor together with an eventfd, so
// Cancel can wake a read that is blocked. FdLinkPair joins two such links through a Unix socket
// pair. The constructor notes whether the descriptor is a socket, which decides how Read starts.
FdLink::FdLink(int fd) : m_fd(fd), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    struct stat status {};
    m_socket = fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

FdLink::~FdLink() {
    Close();
    if (m_wake >= 0)
        close(m_wake);
}

// Setting m_fd to -1 makes later Write calls return -1 and Read calls return ReadClosed, and a
// second Close closes nothing.
void FdLink::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int FdLink::Write(const BYTE* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        if (m_fd < 0)
            return -1;
        ssize_t n = write(m_fd, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // On EAGAIN this waits up to a second for room, then tries again; only an error other
            // than EINTR ends the loop early.
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else if (!(n < 0 && errno == EINTR)) {
            return -1;
        }
    }
    return static_cast<int>(length);
}

int FdLink::Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) {
    if (m_fd < 0)
        return ReadClosed;
    // A cancel left pending is answered at once, and its eventfd count is drained so the next poll
    // does not wake for it.
    if (m_cancel.exchange(false)) {
        eventfd_t value;
        eventfd_read(m_wake, &value);
        return ReadCancelled;
    }
    if (m_socket) {
        // What has arrived is taken in one call; only an empty socket is watched.
        ssize_t n;
        do {
            n = recv(m_fd, buffer, capacity, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0 || errno != EAGAIN)
            return ReadClosed;
        if (timeoutMs == 0)
            return ReadTimeout;
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    // poll treats -1 as no limit, so timeouts above the int range, such as 0xFFFFFFFF, wait
    // without end.
    int wait = timeoutMs > 0x7FFFFFFF ? -1 : static_cast<int>(timeoutMs);
    for (;;) {
        int r = poll(fds, 2, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return ReadClosed;
        if (r == 0)
            return ReadTimeout;
        if (fds[1].revents & POLLIN) {
            eventfd_t value;
            eventfd_read(m_wake, &value);
            // A cancel that a read without waiting took already leaves only its signal behind.
            if (m_cancel.exchange(false))
                return ReadCancelled;
            continue;
        }
        ssize_t n = read(m_fd, buffer, capacity);
        if (n > 0)
            return static_cast<int>(n);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return ReadClosed;  // end of stream, or EIO from a pseudo-terminal whose peer is gone
    }
}

void FdLink::PurgeInput() {
    BYTE scratch[4096];
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        // Drains what is readable now, 4096 bytes at a time, stopping at the first empty poll, end
        // of stream or error.
        if (m_fd < 0 || poll(&p, 1, 0) <= 0 || read(m_fd, scratch, sizeof scratch) <= 0)
            return;
    }
}

void FdLink::Cancel() {
    // The flag is set before the signal, so a reader woken by the eventfd finds it set.
    m_cancel.store(true);
    eventfd_write(m_wake, 1);
}

FdLinkPair::FdLinkPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    a = std::make_unique<FdLink>(fds[0]);
    b = std::make_unique<FdLink>(fds[1]);
}

} // namespace qrt::transfer::testing
