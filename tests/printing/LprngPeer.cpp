// Starting and stopping LPRng's lpd for the tests, and running its clients.
#include "LprngPeer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

// Handed to posix_spawn so that lpd, unshare and the LPRng clients inherit the test's environment.
extern char** environ;

namespace {

// Absolute paths are needed because posix_spawn does not search PATH. Unavailable checks both
// before anything is started.
constexpr const char* kLpd = "/usr/sbin/lpd";
constexpr const char* kUnshare = "/usr/bin/unshare";

void WriteText(const std::string& path, const std::string& text) {
    // Creates or truncates the file. A failure to open or write is not reported.
    std::ofstream(path, std::ios::binary) << text;
}

// Runs argv with stdout and stderr into one pipe; gives the pid and the pipe's read end.
int Spawn(const std::vector<std::string>& args, int& output, bool ownGroup) {
    // Returns the child's pid, or -1 if the pipe or the spawn fails. The strings are copied
    // because argv needs non-const char pointers that stay valid until posix_spawn returns.
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of later children. The dup2 actions below still give this
    // child its own stdout and stderr.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        // With pgroup 0 the child leads a new group whose id is its pid, so kill(-pid) later
        // reaches the whole group.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    output = fds[0];
    return pid;
}

} // namespace

// The checks run in order and the first reason found wins. An empty string means the peer can
// start.
std::string LprngPeer::Unavailable() {
    if (::access(kLpd, X_OK) != 0)
        return "LPRng's lpd is not installed";
    if (::access(kUnshare, X_OK) != 0)
        return "unshare is not installed";
    // A private mount namespace (for LPRng's fixed /etc/lprng) needs root here.
    if (::geteuid() != 0)
        return "running LPRng's lpd with a private configuration needs root (mount namespace)";
    return {};
}

// When the peer cannot run, the constructor leaves m_port at 0 and m_log holding the reason.
LprngPeer::LprngPeer(const std::string& base, const std::vector<std::string>& queues, bool hold) {
    if (!Unavailable().empty()) {
        m_log = Unavailable();
        return;
    }
    // Each peer in the process gets its own folder, for example base/lprng1 and then base/lprng2.
    static int serial = 0;
    m_folder = base + "/lprng" + std::to_string(++serial);
    // lpd works as the daemon user: it must reach its spool folders below the base.
    ::chmod(base.c_str(), 0711);
    ::mkdir(m_folder.c_str(), 0755);
    ::mkdir((m_folder + "/etc").c_str(), 0755);
    ::mkdir((m_folder + "/spool").c_str(), 0777);
    std::string printcap;
    for (const auto& queue : queues) {
        ::mkdir(SpoolFolder(queue).c_str(), 0777);
        ::chmod(SpoolFolder(queue).c_str(), 0777);
        // :ah holds every job, so it stays in the queue for lpq and the byte comparison.
        printcap += queue + ":sd=" + SpoolFolder(queue) + ":lp=/dev/null:mx=0" + (hold ? ":ah" : "") + "\n";
    }
    WriteText(m_folder + "/etc/printcap", printcap);
    WriteText(m_folder + "/etc/lpd.perms", "REJECT NOT REMOTEIP=127.0.0.1/32\nDEFAULT ACCEPT\n");

    // Up to five ports are tried, since a port found free can be taken before lpd binds it. The
    // loop stops once m_port is set.
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        const unsigned short port = qrt::test::FreeLoopbackPort();
        // The /etc/lprng paths resolve inside the namespace to m_folder/etc, which the script
        // bind-mounts there.
        WriteText(m_folder + "/etc/lpd.conf", "lpd_port=" + std::to_string(port) +
                                                  "\nprintcap_path=/etc/lprng/printcap"
                                                  "\nlpd_printcap_path=/etc/lprng/printcap"
                                                  "\nprinter_perms_path=/etc/lprng/lpd.perms\n");
        // exec replaces the shell with lpd, so lpd runs as the shell's process.
        const std::string script = "mount --bind '" + m_folder + "/etc' /etc/lprng && " +
                                   "mount -t tmpfs tmpfs /var/run/lprng && exec " + kLpd + " -F -D1 -p " +
                                   std::to_string(port);
        int output = -1;
        // A private PID namespace too: lpd's servers leave its process group, but none outlives the
        // namespace's first process.
        m_pid = Spawn({kUnshare, "-m", "-p", "-f", "--mount-proc", "/bin/sh", "-c", script}, output, true);
        if (m_pid < 0) {
            m_log = "cannot start unshare";
            return;
        }
        // Ready once lpd reports its listening socket; bounded, reading its debugging output.
        const auto deadline = qrt::test::Deadline(10000);
        std::string text;
        bool ready = false;
        while (!ready) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{output, POLLIN, 0};
            // Gives up on the deadline, a poll error, or no output within the time left.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            // The whole accumulated text is searched, so a marker split across two reads is still
            // found.
            ready = text.find("lpd: listening socket fd") != std::string::npos;
        }
        m_log = text.substr(0, 8192);
        // The drain thread is started in both outcomes. On failure the group is killed first,
        // which closes the pipe's writers, so the join below returns.
        m_drain = std::thread([output] {
            char buffer[4096];
            while (::read(output, buffer, sizeof buffer) > 0) {
            }
            ::close(output);
        });
        if (ready) {
            m_port = port;
        } else {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            // Reset so that neither the next attempt nor the destructor signals a reaped pid.
            m_pid = -1;
            m_drain.join();
        }
    }
}

LprngPeer::~LprngPeer() {
    // SIGKILL goes to the whole process group. After the reap, the drain thread sees end of file
    // and can be joined.
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_drain.joinable())
        m_drain.join();
}

std::string LprngPeer::Printer(const std::string& queue) const {
    return queue + "@127.0.0.1%" + std::to_string(m_port);
}

// Gives full paths, sorted for a stable order. A missing spool folder gives an empty list.
std::vector<std::string> LprngPeer::SpoolFiles(const std::string& queue, const std::string& prefix) const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(SpoolFolder(queue).c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                names.push_back(SpoolFolder(queue) + "/" + entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Output is appended, not cleared. Reading runs to end of file before the wait. The result is -1
// if the spawn failed or the client did not exit normally.
int LprngPeer::RunClient(const std::vector<std::string>& args, std::string& output) const {
    int pipe = -1;
    const int pid = Spawn(args, pipe, false);
    if (pid < 0)
        return -1;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    ::close(pipe);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
