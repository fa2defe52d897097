// The POSIX listener of the socket tests.
#include "LoopbackListener.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace {

int BoundSocket(unsigned short& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackListener::LoopbackListener() {
    m_listener = BoundSocket(m_port);
    if (::listen(m_listener, 4) != 0)
        throw std::runtime_error("cannot listen");
}

LoopbackListener::~LoopbackListener() {
    CloseConnection();
    ::close(m_listener);
}

bool LoopbackListener::Accept() {
    pollfd p{m_listener, POLLIN, 0};
    if (::poll(&p, 1, qrt::test::Scaled(5000)) != 1)
        return false;
    m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_connection >= 0;
}

void LoopbackListener::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(m_connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        done += static_cast<size_t>(n);
    }
}

std::string LoopbackListener::Receive(size_t count) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        pollfd p{m_connection, POLLIN, 0};
        if (::poll(&p, 1, qrt::test::Scaled(5000)) != 1)
            break;
        ssize_t n = ::recv(m_connection, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

void LoopbackListener::CloseConnection() {
    if (m_connection >= 0)
        ::close(m_connection);
    m_connection = -1;
}

unsigned short LoopbackListener::ClosedPort() {
    unsigned short port = 0;
    ::close(BoundSocket(port));
    return port;
}
