// Pseudo-terminal pairs and the socat shell peer of the serial tests.
#include "SerialPeers.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

PtyPair::PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, nullptr, &raw, nullptr) != 0)
        return;
    m_slavePath = ttyname(m_slave);
}

PtyPair::~PtyPair() {
    CloseMaster();
    if (m_slave >= 0)
        close(m_slave);
}

std::string PtyPair::ReadUntil(const std::string& text, int timeoutMs) {
    std::string seen;
    const auto deadline = qrt::test::Deadline(timeoutMs);
    while (m_master >= 0 && seen.find(text) == std::string::npos) {
        pollfd p{m_master, POLLIN, 0};
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return seen;
}

void PtyPair::Write(const std::string& bytes) {
    size_t done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

bool PtyPair::WaitForPortInput(int timeoutMs) {
    pollfd p{m_slave, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

void PtyPair::CloseMaster() {
    if (m_master >= 0)
        close(m_master);
    m_master = -1;
}

void PtyPair::ReleasePort() {
    if (m_slave >= 0)
        close(m_slave);
    m_slave = -1;
}

bool SocatShell::Available() {
    return access("/usr/bin/socat", X_OK) == 0;
}

SocatShell::SocatShell() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(pipeFds[1], 2);
        setsid();
        execl("/usr/bin/socat", "socat", "-d", "-d", "PTY,raw,echo=0", "EXEC:/bin/sh,pty,stderr,setsid,sane",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    m_log = pipeFds[0];
    if (m_pid < 0)
        return;
    std::string log;
    const auto deadline = qrt::test::Deadline(10000);
    while (m_port.empty()) {
        pollfd p{m_log, POLLIN, 0};
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
            break;
        char buffer[512];
        const ssize_t n = read(m_log, buffer, sizeof buffer);
        if (n <= 0)
            break;
        log.append(buffer, static_cast<size_t>(n));
        const size_t at = log.find("PTY is ");
        const size_t end = at == std::string::npos ? at : log.find('\n', at);
        if (end != std::string::npos)
            m_port = log.substr(at + 7, end - at - 7);
    }
}

SocatShell::~SocatShell() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_log >= 0)
        close(m_log);
}
