// The test modem (see TestModem.h).
#include "TestModem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include "support/TestSupport.h"

TestModem::TestModem() {
    // The master only: a process with the slave open would hold the port, which a caller then finds in
    // use. Nobody has opened the slave yet, so the master does not read as hung up.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Any failure returns early, before the thread is started, so the destructor skips the join.
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 || !ptsname(m_master))
        return;
    // ptsname's text is copied into m_port, because the function returns a static buffer that a
    // later call may overwrite.
    m_port = ptsname(m_master);
    termios raw{};
    tcgetattr(m_master, &raw);
    // Raw mode: no echo and no translation of line ends, so dial commands and shell output pass
    // through byte for byte.
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);
    // Once the caller's handles are all closed, the master reads as hung up until the port is opened
    // again: that open is seen here.
    m_opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_opens < 0 || inotify_add_watch(m_opens, m_port.c_str(), IN_OPEN) < 0)
        return;
    if (pipe2(m_stop, O_CLOEXEC) != 0)
        return;
    // Run starts last, once every descriptor it polls exists.
    m_thread = std::thread([this] { Run(); });
}

TestModem::~TestModem() {
    if (m_thread.joinable()) {
        (void)!write(m_stop[1], "x", 1);
        m_thread.join();
    }
    // The shell is stopped after the join, so the thread no longer uses its pipes.
    StopShell();
    for (int fd : {m_master, m_opens, m_stop[0], m_stop[1]})
        if (fd >= 0)
            close(fd);
}

// Run answers 'h' by killing the shell and replying "NO CARRIER" on the line.
void TestModem::HangUpRemote() {
    (void)!write(m_stop[1], "h", 1);
}

// A dial whose whole number, with any ';' pieces joined, equals number gets outcome instead of
// "CONNECT 9600".
void TestModem::Script(const std::string& number, const std::string& outcome) {
    std::lock_guard lock(m_guard);
    m_outcomes[number] = outcome;
}

std::vector<std::string> TestModem::Dials() {
    std::lock_guard lock(m_guard);
    return m_dials;
}

bool TestModem::WaitForHangUp(int timeoutMs) {
    std::unique_lock lock(m_guard);
    return m_changed.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(timeoutMs)),
                              [this] { return m_hangUps > 0; });
}

// Frames the reply as a verbose result code; for example, Reply("OK") writes "\r\nOK\r\n".
void TestModem::Reply(const std::string& text) {
    const std::string line = "\r\n" + text + "\r\n";
    (void)!write(m_master, line.data(), line.size());
}

// The child's stdin is one pipe, and its stdout and stderr share the other. Run copies that output
// onto the master.
void TestModem::StartShell() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    m_shellPid = fork();
    if (m_shellPid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        execl("/bin/sh", "sh", static_cast<char*>(nullptr));
        // Reached only if exec fails.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_shellIn = in[1];
    m_shellOut = out[0];
}

void TestModem::StopShell() {
    if (m_shellIn >= 0)
        close(m_shellIn);
    if (m_shellOut >= 0)
        close(m_shellOut);
    m_shellIn = m_shellOut = -1;
    if (m_shellPid > 0) {
        // SIGKILL ends the shell, and waitpid reaps it so no zombie stays.
        kill(m_shellPid, SIGKILL);
        waitpid(m_shellPid, nullptr, 0);
    }
    m_shellPid = -1;
}

void TestModem::Command(const std::string& raw) {
    std::string line;
    for (char c : raw)
        line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The command is upper-cased only for the check. Anything that is not a dial gets "OK".
    if (line.rfind("ATD", 0) != 0) {
        Reply("OK");
        return;
    }
    // "ATDT" and "ATDP" strip four characters, and "ATD" strips three; for example, "atdt5551234"
    // gives "5551234", taken from raw so the case is kept.
    std::string number = raw.substr(line.rfind("ATDT", 0) == 0 || line.rfind("ATDP", 0) == 0 ? 4 : 3);
    std::string outcome;
    {
        std::lock_guard lock(m_guard);
        m_dials.push_back(number);
        // A trailing ';' keeps the modem in command mode: "9;" stores "9", and the next dial
        // "5551234" is looked up as "95551234".
        if (!number.empty() && number.back() == ';') {
            m_pieces += number.substr(0, number.size() - 1);
            outcome = "OK";
        } else {
            const std::string whole = m_pieces + number;
            m_pieces.clear();
            auto it = m_outcomes.find(whole);
            outcome = it == m_outcomes.end() ? "CONNECT 9600" : it->second;
            m_connected = outcome.rfind("CONNECT", 0) == 0;
        }
    }
    Reply(outcome);
    if (m_connected)
        StartShell();
}

void TestModem::Run() {
    std::string line;
    bool hungUp = false; // every handle of the port closed: the master is not read until the next open
    for (;;) {
        // An fd of -1 makes poll skip the entry, so while hung up the master's lasting POLLHUP
        // does not wake the loop.
        pollfd fds[4] = {{hungUp ? -1 : m_master, POLLIN, 0},
                         {m_stop[0], POLLIN, 0},
                         {m_opens, POLLIN, 0},
                         {m_shellOut, POLLIN, 0}};
        // The shell's output is polled only while a shell runs. A failed poll, such as one
        // interrupted by a signal, simply retries.
        if (poll(fds, m_shellOut >= 0 ? 4 : 3, -1) < 0)
            continue;
        if (fds[2].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            // Drains every queued open event. Any open of the port means the master can be read
            // again.
            while (read(m_opens, events, sizeof events) > 0) {
            }
            hungUp = false;
        }
        if (fds[1].revents) {
            char request = 'x';
            (void)!read(m_stop[0], &request, 1);
            if (request != 'h')
                return;
            StopShell();
            {
                std::lock_guard lock(m_guard);
                m_connected = false;
            }
            Reply("NO CARRIER");
            continue;
        }
        if (m_shellOut >= 0 && (fds[3].revents & (POLLIN | POLLHUP))) {
            char buffer[512];
            const ssize_t n = read(m_shellOut, buffer, sizeof buffer);
            if (n > 0)
                (void)!write(m_master, buffer, static_cast<size_t>(n));
        }
        if (fds[0].revents & POLLIN) {
            char buffer[512];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                // While a call is connected, every byte goes to the shell and none is parsed as a
                // command.
                if (m_connected) {
                    if (m_shellIn >= 0)
                        (void)!write(m_shellIn, &c, 1);
                    continue;
                }
                // CR or LF ends a command, and the empty line between a CR and LF pair is skipped.
                if (c == '\r' || c == '\n') {
                    if (!line.empty())
                        Command(line);
                    line.clear();
                } else {
                    line += c;
                }
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Every handle of the port is closed: DTR has dropped.
            std::lock_guard lock(m_guard);
            // Only a drop that ends a connected call counts as a hang-up, so closing the port
            // after a failed dial does not.
            if (m_connected)
                ++m_hangUps;
            m_connected = false;
            StopShell();
            line.clear();
            hungUp = true;
            m_changed.notify_all();
        }
    }
}
