#include "HoldingRelay.h"

#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qrt::test {
namespace {

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

int ConnectLoopback(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The length of a whole interim answer ("HTTP/1.1 100 Continue" and its blank line) at the start of the
// bytes, else 0.
size_t InterimAnswer(const std::string& bytes) {
    if (bytes.compare(0, 5, "HTTP/") != 0)
        return 0;
    const size_t status = bytes.find(' ');
    const size_t end = bytes.find("\r\n\r\n");
    if (status == std::string::npos || end == std::string::npos || bytes.compare(status + 1, 3, "100") != 0)
        return 0;
    return end + 4;
}

} // namespace

HoldingRelay::HoldingRelay(unsigned short cupsdPort) : m_target(cupsdPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

HoldingRelay::~HoldingRelay() {
    m_stop = true;
    if (m_thread.joinable()) {
        Wake();
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void HoldingRelay::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
}

void HoldingRelay::Hold(bool on) {
    std::lock_guard guard(m_lock);
    m_holding = on;
}

int HoldingRelay::Held() const {
    std::lock_guard guard(m_lock);
    return m_held;
}

void HoldingRelay::Release() {
    {
        std::lock_guard guard(m_lock);
        m_release = true;
    }
    Wake();
}

void HoldingRelay::Drop() {
    {
        std::lock_guard guard(m_lock);
        m_drop = true;
    }
    Wake();
}

void HoldingRelay::Close(Pair& pair) {
    for (int* fd : {&pair.client, &pair.server})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    pair.held.clear();
}

void HoldingRelay::Run() {
    std::vector<Pair> pairs;
    std::vector<pollfd> records;
    char buffer[65536];
    while (!m_stop) {
        records.clear();
        records.push_back({m_listen, POLLIN, 0});
        records.push_back({m_wake[0], POLLIN, 0});
        for (const Pair& pair : pairs) {
            records.push_back({pair.client, POLLIN, 0});
            records.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(records.data(), records.size(), -1) < 0)
            continue;
        if (m_stop)
            break;
        if (records[1].revents & POLLIN)
            while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
            }
        bool holding = false;
        {
            std::lock_guard guard(m_lock);
            for (Pair& pair : pairs) {
                if (pair.held.empty())
                    continue;
                if (m_drop) {
                    Close(pair);
                } else if (m_release) {
                    WriteAll(pair.client, pair.held.data(), pair.held.size());
                    pair.held.clear();
                }
            }
            if (m_drop || m_release)
                m_holding = false;
            m_drop = m_release = false;
            holding = m_holding;
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair& pair = pairs[i];
            const pollfd& client = records[2 + 2 * i];
            const pollfd& server = records[3 + 2 * i];
            if (pair.client >= 0 && (client.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(pair.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    Close(pair);
                    continue;
                }
                WriteAll(pair.server, buffer, static_cast<size_t>(n));
                if (!pair.print && pair.request.size() < 4096) {
                    pair.request.append(buffer, static_cast<size_t>(n));
                    pair.print = pair.request.find("POST /printers/") != std::string::npos;
                }
            }
            if (pair.server >= 0 && (server.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(pair.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    if (pair.held.empty())
                        Close(pair);
                    else {
                        // cupsd is done with it; the held answer stays until it is released or dropped.
                        ::close(pair.server);
                        pair.server = -1;
                    }
                    continue;
                }
                if (!(holding && pair.print) && pair.held.empty()) {
                    WriteAll(pair.client, buffer, static_cast<size_t>(n));
                    continue;
                }
                pair.held.append(buffer, static_cast<size_t>(n));
                while (const size_t interim = InterimAnswer(pair.held)) {
                    WriteAll(pair.client, pair.held.data(), interim);
                    pair.held.erase(0, interim);
                }
            }
        }
        std::erase_if(pairs, [](const Pair& pair) { return pair.client < 0; });
        if (records[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? ConnectLoopback(m_target) : -1;
            if (server >= 0)
                pairs.push_back(Pair{client, server, {}, false, {}});
            else if (client >= 0)
                ::close(client);
        }
        std::lock_guard guard(m_lock);
        m_held = 0;
        for (const Pair& pair : pairs)
            m_held += pair.held.empty() ? 0 : 1;
    }
    for (Pair& pair : pairs)
        Close(pair);
}

} // namespace qrt::test
