// Starting and stopping the test Telnet servers.
#include "TelnetPeer.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/QuietProcess.h"
#include "support/TestSupport.h"

namespace {

constexpr const char* kSocat = "/usr/bin/socat";
constexpr const char* kInetutilsTelnetd = "/usr/sbin/telnetd";
constexpr const char* kBusybox = "/bin/busybox";

int BoundLoopbackSocket(unsigned short& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        port = 0;
        return fd;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

bool TelnetPeer::Available(Server server) {
    if (::access(kSocat, X_OK) != 0)
        return false;
    return ::access(server == Server::Inetutils ? kInetutilsTelnetd : kBusybox, X_OK) == 0;
}

const char* TelnetPeer::Name(Server server) {
    return server == Server::Inetutils ? "inetutils" : "busybox";
}

TelnetPeer::TelnetPeer(Server server, const std::string& loginProgram) {
    if (!Available(server)) {
        m_logText = "server programs not installed";
        return;
    }
    const std::string exec = server == Server::Inetutils
                                 ? std::string("EXEC:") + kInetutilsTelnetd + " -h -E " +
                                       (loginProgram.empty() ? "/bin/sh" : loginProgram) + ",nofork"
                                 : std::string("EXEC:") + kBusybox + " telnetd -i -l /bin/sh,nofork";
    qrt::test::Launch launch;
    launch.args = {kSocat, "-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", exec};
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    launch.error = pipeFds[1];
    launch.ownGroup = true; // so that stopping reaches every server
    const pid_t pid = qrt::test::Start(launch);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        m_logText = "cannot start socat";
        return;
    }
    m_pid = pid;
    m_log = pipeFds[0];

    // socat logs "listening on AF=2 127.0.0.1:<port>" once it listens.
    const std::regex listening("listening on AF=2 127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = qrt::test::Deadline(10000);
    std::string text;
    while (m_port == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_log, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[512];
        ssize_t n = ::read(m_log, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        std::smatch match;
        if (std::regex_search(text, match, listening))
            m_port = static_cast<unsigned short>(std::stoi(match[1]));
    }
    m_logText = text;
    m_drain = std::thread([this] {
        char buffer[512];
        while (!m_stop) {
            pollfd p{m_log, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            ssize_t n = ::read(m_log, buffer, sizeof buffer);
            if (n <= 0)
                return;
            std::lock_guard lock(m_logGuard);
            if (m_logText.size() < 65536)
                m_logText.append(buffer, static_cast<size_t>(n));
        }
    });
}

TelnetPeer::~TelnetPeer() {
    if (m_pid > 0) {
        // socat, and the telnetd processes it forked, share the group; their shells lose their
        // terminal with them.
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    m_stop = true;
    if (m_drain.joinable())
        m_drain.join();
    if (m_log >= 0)
        ::close(m_log);
}

std::string TelnetPeer::Log() const {
    std::lock_guard lock(m_logGuard);
    return m_logText;
}

unsigned short ClosedLoopbackPort() {
    unsigned short port = 0;
    ::close(BoundLoopbackSocket(port));
    return port;
}

FullListener::FullListener() {
    std::memset(m_fillers, -1, sizeof m_fillers);
    m_listener = BoundLoopbackSocket(m_port);
    ::listen(m_listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    // More connects than any queue of length 0 admits; those beyond it stay pending.
    for (int& filler : m_fillers) {
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
}

FullListener::~FullListener() {
    for (int filler : m_fillers)
        if (filler >= 0)
            ::close(filler);
    ::close(m_listener);
}
