// Peer programs for the transfer tests and benchmarks.
#include "transfer/testing/PeerProcess.h"

#include "support/QuietProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace qrt::transfer::testing {

namespace {

// Starts a peer whose standard input and output are 'channel' (or the terminal named by slavePath, which
// becomes its controlling terminal), standard error the log; it ends with the test however that ends.
int Spawn(const std::vector<std::string>& argv, const std::string& folder, int channel, const char* slavePath,
          const std::string& logPath) {
    qrt::test::Launch launch;
    launch.args = argv;
    launch.folder = folder;
    launch.ownSession = true;
    if (slavePath)
        launch.terminal = slavePath;
    else
        launch.input = launch.output = channel;
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    launch.error = log;
    const int pid = qrt::test::Start(launch);
    if (log >= 0)
        close(log);
    return pid;
}

int PidFd(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

bool PeerProcess::Available(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

bool PeerProcess::Start(const std::vector<std::string>& argv, const std::string& folder, Wiring wiring,
                        const std::string& logPath) {
    if (wiring == Wiring::SocketPair) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return false;
        // The child's end must survive exec: dup2 onto 0 and 1 clears close-on-exec there.
        m_pid = Spawn(argv, folder, fds[1], nullptr, logPath);
        close(fds[1]);
        m_link = std::make_unique<FdLink>(fds[0]);
    } else {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            if (master >= 0)
                close(master);
            return false;
        }
        std::string slave = ptsname(master);
        int slaveFd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slaveFd >= 0) {
            termios modes{};
            tcgetattr(slaveFd, &modes);
            cfmakeraw(&modes);
            tcsetattr(slaveFd, TCSANOW, &modes);
        }
        m_pid = Spawn(argv, folder, -1, slave.c_str(), logPath);
        // Kept open until the child has opened its side, so the master never sees a hang-up first.
        m_link = std::make_unique<FdLink>(master);
        if (slaveFd >= 0)
            close(slaveFd);
    }
    if (m_pid <= 0)
        return false;
    m_pidFd = PidFd(m_pid);
    return true;
}

int PeerProcess::Wait(int timeoutMs) {
    if (m_pid <= 0)
        return -1;
    if (m_pidFd >= 0) {
        pollfd p{m_pidFd, POLLIN, 0};
        while (poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    }
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0) {
        Kill();
        return -1;
    }
    m_pid = -1;
    if (m_pidFd >= 0)
        close(m_pidFd);
    m_pidFd = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PeerProcess::Kill() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (m_pidFd >= 0)
        close(m_pidFd);
    m_pidFd = -1;
}

PeerProcess::~PeerProcess() {
    Kill();
}

bool StartPeerPair(PeerProcess& first, const std::vector<std::string>& firstArgv,
                   const std::string& firstFolder, PeerProcess& second,
                   const std::vector<std::string>& secondArgv, const std::string& secondFolder,
                   const std::string& logPath) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    first.m_pid = Spawn(firstArgv, firstFolder, fds[0], nullptr, logPath);
    second.m_pid = Spawn(secondArgv, secondFolder, fds[1], nullptr, logPath);
    close(fds[0]);
    close(fds[1]);
    first.m_pidFd = PidFd(first.m_pid);
    second.m_pidFd = PidFd(second.m_pid);
    return first.m_pid > 0 && second.m_pid > 0;
}

} // namespace qrt::transfer::testing
