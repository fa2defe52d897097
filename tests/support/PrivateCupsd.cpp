/*
 * Runs a private cupsd for tests. The constructor lays out folders and configuration files below
 * m_folder, picks a free loopback port and starts the daemon, trying up to five times with a fresh
 * port each time. Start spawns cupsd in its own process group and waits until it accepts
 * connections on that port or exits. Stop signals the whole group, SIGTERM and then SIGKILL, and
 * reaps it. EndDaemon ends only the daemon and remembers its group in m_leftGroups, so that a
 * later Stop kills any backends still running there.
 */
#include "support/PrivateCupsd.h"
#include "support/QuietProcess.h"
#include "support/TestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qrt::test {
namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

void WriteText(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

// A connect that succeeds means something listens on the port; the socket is closed right after.
bool Answers(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Bounded retries of a condition 50 ms apart, for as long as `tries` of them take (scaled).
template <typename Condition> bool WaitFor(Condition condition, int tries) {
    const auto deadline = qrt::test::Deadline(tries * 50);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        ::poll(nullptr, 0, 50);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

} // namespace

bool PrivateCupsd::Installed() {
    return ::access(kCupsd, X_OK) == 0;
}

PrivateCupsd::PrivateCupsd(std::string folder, Options options) : m_folder(std::move(folder)) {
    namespace fs = std::filesystem;
    for (const char* sub : {"root", "bin/backend", "bin/filter", "spool/tmp", "cache", "state", "log"})
        fs::create_directories(m_folder + "/" + sub);
    ::chmod(m_folder.c_str(), 0755);
    // cupsd starts backends through its helper cups-exec in ServerBin's daemon folder.
    std::error_code ignored;
    fs::create_directory_symlink("/usr/lib/cups/daemon", m_folder + "/bin/daemon", ignored);
    // A backend that only its owner may run is run as that owner (root), as CUPS runs network backends.
    for (const auto& [name, script] : options.backends)
        WriteText(m_folder + "/bin/backend/" + name, script, 0700);
    WriteText(m_folder + "/root/cups-files.conf",
              "ServerRoot " + m_folder + "/root\nServerBin " + m_folder + "/bin\nRequestRoot " + m_folder +
                  "/spool\nTempDir " + m_folder + "/spool/tmp\nCacheDir " + m_folder + "/cache\nStateDir " +
                  m_folder + "/state\nErrorLog stderr\nAccessLog " + m_folder + "/log/access\nPageLog " +
                  m_folder + "/log/page\nPrintcap " + m_folder + "/printcap\n" + options.filesExtra,
              0644);
    // A port found free may be taken again before cupsd binds it: a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = FreeLoopbackPort();
        WriteText(m_folder + "/root/cupsd.conf",
                  "Listen 127.0.0.1:" + std::to_string(m_port) + "\nBrowsing No\nLogLevel " +
                      options.logLevel + "\nWebInterface No\n" + options.confExtra +
                      "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                      "</Policy>\n",
                  0644);
        WriteText(m_folder + "/root/printers.conf", options.printers, 0600);
        if (Start())
            return;
    }
    // All five tries failed: Port() reports 0, the documented sign that the daemon did not come
    // up.
    m_port = 0;
}

PrivateCupsd::~PrivateCupsd() {
    Stop();
}

bool PrivateCupsd::Start() {
    if (m_pid > 0)
        return true;
    if (!Spawn())
        return false;
    // Ready when it answers on its port; over when it ended (its port was taken, say).
    bool ended = false;
    const bool ready = WaitFor(
        [&] {
            if (Answers(m_port))
                return true;
            // waitpid reaps the child if it has exited, for example when cupsd could not bind a
            // port taken in the meantime.
            ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            return ended;
        },
        300);
    // The pid of a reaped daemon is cleared before Stop runs, so Stop does not signal a pid that
    // may already name another process.
    if (ended)
        m_pid = -1;
    if (!ready || ended) {
        Stop();
        return false;
    }
    return true;
}

bool PrivateCupsd::Spawn() {
    Launch launch;
    launch.args = {
        kCupsd, "-f", "-c", m_folder + "/root/cupsd.conf", "-s", m_folder + "/root/cups-files.conf"};
    const std::string output = m_folder + "/log/output";
    // O_APPEND lets each restart add to the same file that Log reads. The descriptor is closed
    // here once Start has returned.
    const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    launch.output = launch.error = log;
    launch.ownGroup = true;
    m_pid = log >= 0 ? qrt::test::Start(launch) : -1;
    if (log >= 0)
        ::close(log);
    return m_pid > 0;
}

bool PrivateCupsd::EndDaemon(int signal) {
    if (m_pid <= 0)
        return false;
    ::kill(m_pid, signal);
    if (!WaitFor([&] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 600))
        return false;
    // The exited daemon's pid is still the id of its process group, where its backends keep
    // running until Stop kills that group.
    m_leftGroups.push_back(m_pid);
    m_pid = -1;
    return true;
}

void PrivateCupsd::Stop() {
    // Groups of daemons ended by EndDaemon get SIGKILL first. Their leaders were already reaped,
    // so there is nothing to wait for.
    for (const int group : m_leftGroups)
        ::kill(-group, SIGKILL);
    m_leftGroups.clear();
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGTERM);
    int status = 0;
    // 200 tries, about 10 seconds, for SIGTERM to work. After that, SIGKILL and a blocking waitpid
    // so that no zombie is left.
    if (!WaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 200)) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

std::string PrivateCupsd::Log() const {
    std::ifstream in(m_folder + "/log/output", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace qrt::test
