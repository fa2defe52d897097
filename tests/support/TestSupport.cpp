// Child processes and file helpers for the test executables.
#include "support/TestSupport.h"

#include "support/QuietProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace qrt::test {

// A function-local static is built on first use, so QRT_TEST_CHILD registrations made while other
// files are being initialised never meet an unbuilt map; main looks names up here after
// "--qrt-child=".
std::map<std::string, ChildMain>& ChildRegistry() {
    static std::map<std::string, ChildMain> registry;
    return registry;
}

// operator[] assigns, so a second registration under the same name replaces the first.
ChildRegistration::ChildRegistration(const char* name, ChildMain main) {
    ChildRegistry()[name] = std::move(main);
}

// readlink adds no terminating zero, so the returned length bounds the string, and one byte of the
// buffer is kept spare.
static std::string SelfPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        throw std::runtime_error("cannot read /proc/self/exe");
    return std::string(buffer, static_cast<size_t>(n));
}

// Read once, on first use. A value strtod cannot read gives 0, and anything outside 1..100 falls
// back to 1: "2.5" gives 2.5, while "0.5" or "abc" give 1.
double TimeScale() {
    static const double scale = [] {
        const char* text = std::getenv("QRT_TEST_TIME_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 1.0;
        return value >= 1.0 && value <= 100.0 ? value : 1.0;
    }();
    return scale;
}

// The result is truncated toward zero: 1500 ms at scale 1.3 gives 1950.
int Scaled(int ms) {
    return static_cast<int>(ms * TimeScale());
}

std::chrono::steady_clock::time_point Deadline(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(Scaled(ms));
}

// Steps go to a file in the test's home named by the process id, where the parent finds them.
static std::string StepLog(int pid) {
    const char* home = std::getenv("QRT_TEST_HOME");
    return std::string(home ? home : "/tmp") + "/steps." + std::to_string(pid);
}

// The clock and the file are statics: seconds count from the process's first Step, and the log is
// opened once per process. When it cannot be opened, every Step is dropped. Flushing each line
// leaves the steps readable by the parent even after the child is killed with SIGKILL.
void Step(const std::string& what) {
    static const auto start = std::chrono::steady_clock::now();
    static std::FILE* log = std::fopen(StepLog(getpid()).c_str(), "w");
    if (!log)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(log, "%8.2f s  %s\n", seconds, what.c_str());
    std::fflush(log);
}

// The words are joined by single spaces, so {"xdotool", "key", "Escape"} is noted as "xdotool key
// Escape".
void Step(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& word : command)
        line += (line.empty() ? "" : " ") + word;
    Step(line);
}

// A sliding window keeps only the last eight lines, so a long log shows just what led up to the
// hang.
static void ReportLastSteps(int pid, int timeoutMs) {
    std::fprintf(stderr, "child %d did not end within %d ms (%g x %d ms)\n", pid, Scaled(timeoutMs),
                 TimeScale(), timeoutMs);
    std::ifstream in(StepLog(pid));
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (last.size() > 8)
            last.pop_front();
    }
    if (last.empty())
        std::fprintf(stderr, "  it noted no step\n");
    else
        std::fprintf(stderr, "  its last steps (seconds since its first):\n");
    for (const auto& line : last)
        std::fprintf(stderr, "  %s\n", line.c_str());
}

// The processes whose parent is pid.
static std::vector<int> ChildrenOf(int pid) {
    std::vector<int> children;
    // The list read is that of the main thread, whose task id equals pid, so children started by
    // its other threads are not listed.
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (int child = 0; list >> child;)
        children.push_back(child);
    return children;
}

// "pid name (state)", as /proc tells: R running, S waiting, Z ended but not yet waited for.
static std::string ProcessState(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The name in parentheses may itself hold spaces or ')', so the state is read two characters
    // past the last ')'. A missing file or a short line reports the process as gone.
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
        return std::to_string(pid) + " (gone)";
    return std::to_string(pid) + " " + stat.substr(open + 1, close - open - 1) + " (" + stat[close + 2] + ")";
}

// Where a child that ran out of time and the programs it started stand, thread by thread: the steps say
// what it waited for, the stacks what held it.
static void ReportStacks(int pid) {
    // The test's own helpers (its display server, its window manager): one that ended is the cause.
    std::string helpers;
    for (int helper : ChildrenOf(getpid()))
        if (helper != pid)
            helpers += " " + ProcessState(helper);
    std::fprintf(stderr, "  the test's other processes:%s\n", helpers.empty() ? " none" : helpers.c_str());
    if (access("/usr/bin/gdb", X_OK) != 0)
        return;
    // Breadth-first through the descendants: the vector grows while it is walked. No new parent is
    // expanded once it holds 16, though the last expansion may push it past that.
    std::vector<int> processes{pid};
    for (std::size_t i = 0; i < processes.size() && processes.size() < 16; ++i)
        for (int child : ChildrenOf(processes[i]))
            processes.push_back(child);
    for (int process : processes) {
        std::fprintf(stderr, "  stacks of %s:\n", ProcessState(process).c_str());
        std::fflush(stderr);
        // Each gdb attach is bounded to 60 s, and only thread headings and frame lines reach
        // stderr.
        const std::string command = "timeout 60 /usr/bin/gdb -nx -batch -p " + std::to_string(process) +
                                    " -ex 'thread apply all bt 24' 2>/dev/null | grep -E '^(Thread|#)' >&2";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "    (gdb could not read them)\n");
    }
}

int StartChild(const std::string& name, const std::vector<std::string>& args) {
    // Its output is the test's; it ends with the test however the test ends.
    Launch launch;
    launch.args = {SelfPath(), "--qrt-child=" + name};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    launch.input = launch.output = launch.error = Launch::kInherited;
    launch.keepDescriptors = true;
    const pid_t pid = Start(launch);
    if (pid < 0)
        throw std::runtime_error("cannot start the child " + name);
    return pid;
}

// WNOHANG polling every 2 ms lets the deadline be checked. On timeout the child is reported,
// killed and reaped, so no zombie stays. A waitpid error, such as a pid that is not this process's
// child, also gives -1.
int WaitChild(int pid, int timeoutMs) {
    const auto deadline = Deadline(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ReportLastSteps(pid, timeoutMs);
            ReportStacks(pid);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunChild(const std::string& name, const std::vector<std::string>& args, int timeoutMs) {
    return WaitChild(StartChild(name, args), timeoutMs);
}

std::string BinaryDir() {
    std::string self = SelfPath();
    return self.substr(0, self.rfind('/'));
}

std::string LibraryDir() {
    return BinaryDir() + "/../lib/quorbis";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
}

void PutFile(const std::string& path, const std::string& bytes) {
    WriteFile(path + ".part", bytes);
    if (std::rename((path + ".part").c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + path + ".part");
}

std::string SourceDir() {
    return QRT_SOURCE_DIR;
}

// A line ending in a backslash loses it and is joined to the next trimmed line: "cmake -S . \"
// then "-B build" gives "cmake -S . -B build". Blank lines are skipped unless a command is being
// joined.
std::vector<std::string> DocumentedCommands(const std::string& markdownPath) {
    std::vector<std::string> commands;
    std::istringstream text(ReadFile(markdownPath));
    std::string line, pending;
    bool inShell = false;
    while (std::getline(text, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        const std::string trimmed = indent == std::string::npos ? "" : line.substr(indent);
        if (trimmed.rfind("```", 0) == 0) {
            // Inside a block any fence closes it; outside, only exactly "```sh" opens one, so
            // "```bash" or "```sh title" blocks are skipped whole.
            inShell = !inShell && trimmed == "```sh";
            continue;
        }
        if (!inShell || (trimmed.empty() && pending.empty()))
            continue;
        pending += trimmed;
        if (!pending.empty() && pending.back() == '\\') {
            pending.pop_back();
            continue;
        }
        commands.push_back(pending);
        pending.clear();
    }
    return commands;
}

// Only standard output is captured, and standard error goes where the test's own does. A status of
// -1 covers both a failed popen and a shell ended by a signal.
std::string Shell(const std::string& command, int* status) {
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

} // namespace qrt::test
