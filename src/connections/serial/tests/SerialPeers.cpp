// Pseudo-terminal pairs, a program holding a port, and the socat shell peer of the serial tests.
#include "SerialPeers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, because poll treats a negative timeout as waiting forever; a passed deadline then
// becomes an immediate check.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// A new pseudo-terminal's master; its slave's path in `slave`.
int OpenMaster(std::string& slave) {
    // O_CLOEXEC keeps the master out of the programs that PortUser and SocatShell start.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    // The slave can be opened only after grantpt and unlockpt succeed; ptsname is checked here so
    // that the copy below never reads a null pointer.
    if (grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
        close(master);
        return -1;
    }
    // ptsname returns a shared static buffer, so its text is copied into the string at once.
    slave = ptsname(master);
    return master;
}

} // namespace

// m_master stays -1 when any step fails, and every method checks for that before touching it.
PtyPair::PtyPair() {
    m_master = OpenMaster(m_slavePath);
}

PtyPair::~PtyPair() {
    CloseMaster();
}

termios PtyPair::Line() const {
    termios line{};
    tcgetattr(m_master, &line); // a master gives its slave's settings
    return line;
}

// Returns every byte read, including any that follow `text` in the same read; those are not kept
// for the next call. For example, waiting for "$ " while "ls\r\n$ x" arrives returns all of it.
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

// A short write only advances `done`; an error stops silently with the rest unsent.
void PtyPair::Write(const std::string& bytes) {
    size_t done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

// Resetting to -1 lets the destructor run after an explicit close without closing the descriptor
// twice.
void PtyPair::CloseMaster() {
    if (m_master >= 0)
        close(m_master);
    m_master = -1;
}

// Empty when the settings match; otherwise each differing field reads as "c_cflag 0277 became
// 0275; ", all values in octal, the speeds as their speed_t codes.
std::string LineDifference(const termios& expected, const termios& actual) {
    std::string difference;
    auto note = [&](const char* what, unsigned long want, unsigned long got) {
        if (want == got)
            return;
        char text[96];
        std::snprintf(text, sizeof text, "%s %#lo became %#lo; ", what, want, got);
        difference += text;
    };
    note("c_iflag", expected.c_iflag, actual.c_iflag);
    note("c_oflag", expected.c_oflag, actual.c_oflag);
    note("c_cflag", expected.c_cflag, actual.c_cflag);
    note("c_lflag", expected.c_lflag, actual.c_lflag);
    note("input speed", cfgetispeed(&expected), cfgetispeed(&actual));
    note("output speed", cfgetospeed(&expected), cfgetospeed(&actual));
    for (int i = 0; i < NCCS; ++i) {
        const std::string name = "c_cc[" + std::to_string(i) + "]";
        note(name.c_str(), expected.c_cc[i], actual.c_cc[i]);
    }
    return difference;
}

PortUser::PortUser(const std::string& port) {
    // Opened here and handed on: the port is held from the fork on, with nothing to wait for.
    const int line = open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // dup2 gives the copy on fd 0 no close-on-exec flag, so it outlives the exec while `line`
        // itself does not; sleep then holds the port.
        dup2(line, 0);
        execlp("sleep", "sleep", "3000", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Only the child holds the port from here on.
    close(line);
}

PortUser::~PortUser() {
    Stop();
}

// waitpid after SIGKILL reaps the child, so the port is released by the time Stop returns; m_pid =
// -1 makes a second call do nothing.
void PortUser::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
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
        // With -d -d socat writes its log, including the slave path, to stderr, which goes into
        // the pipe.
        dup2(pipeFds[1], 2);
        setsid();
        // wait-slave: socat keeps the master only, and starts moving data once the port is opened (a look
        // at the port that opens and closes it at once is over before socat's next look).
        execl("/usr/bin/socat", "socat", "-d", "-d", "PTY,raw,echo=0,wait-slave",
              "EXEC:/bin/sh,pty,stderr,setsid,sane", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the write end lets read return 0 if socat exits before it names its port.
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
        // A line "... PTY is /dev/pts/7\n" gives m_port "/dev/pts/7", since 7 is the length of
        // "PTY is "; m_port stays empty when the deadline passes first.
        const size_t at = log.find("PTY is ");
        const size_t end = at == std::string::npos ? at : log.find('\n', at);
        if (end != std::string::npos)
            m_port = log.substr(at + 7, end - at - 7);
    }
}

SocatShell::~SocatShell() {
    if (m_pid > 0) {
        // SIGTERM gives socat a chance to shut down its pseudo-terminal before it is reaped.
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_log >= 0)
        close(m_log);
}
