// The test daemon's process and the client tools.
#include "connections/ssh/testing/Ssh1DaemonProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves environ undeclared. It is passed to posix_spawn so that spawned programs inherit
// this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into args' strings, so args must outlive the returned vector and stay
// unchanged. The final null ends the list, as posix_spawn requires.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Reads from fd into text until `done` says so, the writer closes its end (true) or the deadline
// passes (false).
template <typename Done> bool ReadUntil(int fd, std::string& text, Clock::time_point deadline, Done done) {
    char buffer[4096];
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The remaining time is recomputed on each pass, so repeated reads together never wait
        // past the deadline.
        if (left <= 0)
            return false;
        pollfd record{fd, POLLIN, 0};
        // A timeout or a poll error reports not finished (false).
        if (poll(&record, 1, static_cast<int>(left)) <= 0)
            return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error counts as the writer having closed its end, so it reports
        // true.
        if (n <= 0)
            return true;
        text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

CSsh1DaemonProcess::~CSsh1DaemonProcess() {
    Stop();
}

bool CSsh1DaemonProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Argv(args);
    int out[2];
    // The pipe is close-on-exec. The dup2 onto descriptor 1 is the only copy the daemon keeps.
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the daemon the leader of a new group whose id is its own pid, and
    // Stop's kill(-m_pid) relies on this.
    posix_spawnattr_setpgroup(&attributes, 0); // its own group: stopping reaches its connections too
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its write end, so the read sees end of file if the daemon exits before
    // printing.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    m_pid = pid;
    std::string text;
    ReadUntil(out[0], text, Clock::now() + std::chrono::seconds(10),
              [&] { return text.find("fingerprint") != std::string::npos && text.back() == '\n'; });
    close(out[0]);
    std::istringstream lines(text);
    std::string word, bits;
    unsigned port = 0;
    // The words are read in pairs. "fingerprint" is followed by the bit count, which is read and
    // dropped, and then the hex digest, which goes to m_fingerprint.
    while (lines >> word) {
        if (word == "port")
            lines >> port;
        else if (word == "fingerprint")
            lines >> bits >> m_fingerprint;
    }
    m_port = static_cast<unsigned short>(port);
    // If the port or fingerprint is missing, this returns false, but m_pid is already set, so Stop
    // or the destructor still ends the daemon.
    return m_port != 0 && !m_fingerprint.empty();
}

void CSsh1DaemonProcess::Stop() {
    if (m_pid <= 0)
        return;
    // A negative pid sends SIGKILL to the whole group, including the daemon's connection children.
    // Only the daemon itself is reaped here.
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_port = 0;
}

bool ToolAvailable(const std::string& program) {
    const char* path = std::getenv("PATH");
    // Searches each PATH folder for an executable with that name. Without PATH, the search uses
    // /usr/bin and /bin, and empty entries are skipped.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

int RunTool(const std::vector<std::string>& argvIn, std::string& output, int timeoutMs) {
    std::vector<std::string> args = argvIn;
    std::vector<char*> argv = Argv(args);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // stdout and stderr share one pipe, so output holds both streams in the order they were
    // written.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    const bool ended =
        ReadUntil(out[0], output, Clock::now() + std::chrono::milliseconds(timeoutMs), [] { return false; });
    close(out[0]);
    if (!ended)
        kill(pid, SIGKILL); // its output did not end in time
    int status = 0;
    waitpid(pid, &status, 0);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
