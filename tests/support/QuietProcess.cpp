#include "QuietProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "TestSupport.h"

namespace qrt::test {

namespace {

// A child is sent its death signal when the thread that forked it ends, not only when its process does:
// every helper is forked by one thread that lasts as long as the process, whichever thread asks.
struct Starter {
    std::mutex callers; // one start at a time
    std::mutex lock;    // guards job, result and finished
    std::condition_variable changed;
    const std::function<pid_t()>* job = nullptr;
    pid_t result = -1;
    bool finished = false;
};

pid_t OnStarterThread(const std::function<pid_t()>& job) {
    // Never destroyed: its thread waits on it until the process ends.
    static Starter* const starter = [] {
        auto* made = new Starter;
        std::thread([made] {
            std::unique_lock guard(made->lock);
            for (;;) {
                made->changed.wait(guard, [made] { return made->job != nullptr; });
                made->result = (*made->job)();
                made->job = nullptr;
                made->finished = true;
                made->changed.notify_all();
            }
        }).detach();
        return made;
    }();
    std::lock_guard one(starter->callers);
    std::unique_lock guard(starter->lock);
    starter->finished = false;
    starter->job = &job;
    starter->changed.notify_all();
    starter->changed.wait(guard, [] { return starter->finished; });
    return starter->result;
}

// Closes every descriptor from 3 on but the kept ones (ascending, each at least 3).
void CloseAllBut(std::initializer_list<int> kept) {
    unsigned from = 3;
    for (int keep : kept) {
        if (keep < static_cast<int>(from))
            continue;
        if (static_cast<unsigned>(keep) > from)
            close_range(from, static_cast<unsigned>(keep) - 1, 0);
        from = static_cast<unsigned>(keep) + 1;
    }
    close_range(from, ~0U, 0);
}

// A failure of the child before its program runs: the system error goes to the parent on `report`.
[[noreturn]] void GiveUpInChild(int report) {
    const int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
}

// The child's side, between fork and exec: system calls only. A failure is reported on `report` (which
// the exec closes) and ends the child.
[[noreturn]] void ExecHelperInChild(const Launch& launch, char* const* argv, pid_t parent, int report) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have ended between the fork and the line above: nobody to serve, and no signal to come.
    if (getppid() != parent)
        _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.ownSession)
        setsid();
    else if (launch.ownGroup)
        setpgid(0, 0);
    int input = launch.input;
    int output = launch.output;
    if (!launch.terminal.empty()) {
        // The first terminal a session leader opens becomes its controlling terminal.
        const int terminal = open(launch.terminal.c_str(), O_RDWR);
        if (terminal < 0)
            GiveUpInChild(report);
        ioctl(terminal, TIOCSCTTY, 0);
        input = output = terminal;
    }
    const int null = open("/dev/null", O_RDWR);
    // The sources are moved out of the way first: one may itself be a target (0, 1, 2 or 5).
    const int sources[] = {input, output, launch.error, launch.fd5};
    const int targets[] = {0, 1, 2, 5};
    int moved[4];
    for (int i = 0; i < 4; ++i) {
        const int source = sources[i] == Launch::kNull ? (i == 3 ? -1 : null) : sources[i];
        moved[i] = source >= 0 ? fcntl(source, F_DUPFD, 10) : -1;
    }
    for (int i = 0; i < 4; ++i)
        if (moved[i] >= 0 && dup2(moved[i], targets[i]) < 0)
            GiveUpInChild(report);
    const int keptReport = fcntl(report, F_DUPFD_CLOEXEC, 10);
    if (!launch.keepDescriptors) {
        if (launch.fd5 >= 0)
            CloseAllBut({5, keptReport});
        else
            CloseAllBut({keptReport});
    } else {
        for (int i = 0; i < 4; ++i)
            if (moved[i] >= 0)
                close(moved[i]);
        close(null);
    }
    report = keptReport;
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0)
        GiveUpInChild(report);
    if (launch.args[0].find('/') == std::string::npos)
        execvp(argv[0], argv);
    else
        execv(argv[0], argv);
    GiveUpInChild(report);
}

} // namespace

bool Installed(const char* path) {
    return access(path, X_OK) == 0;
}

pid_t Start(const Launch& launch) {
    if (launch.args.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& a : launch.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    return OnStarterThread([&]() -> pid_t {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0)
            ExecHelperInChild(launch, argv.data(), parent, report[1]);
        close(report[1]);
        int error = 0;
        ssize_t n;
        do {
            n = read(report[0], &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        close(report[0]);
        if (pid < 0)
            return -1;
        if (n > 0) {
            waitpid(pid, nullptr, 0);
            errno = error;
            return -1;
        }
        return pid;
    });
}

pid_t Spawn(const std::vector<std::string>& args, int outputFd) {
    Launch launch;
    launch.args = args;
    launch.fd5 = outputFd >= 0 ? outputFd : Launch::kNull;
    return Start(launch);
}

void Stop(pid_t pid, const char* name) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = Deadline(10000);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "%s (process %d) did not end within %d ms of SIGTERM: killed\n", name,
                         static_cast<int>(pid), Scaled(10000));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace qrt::test
