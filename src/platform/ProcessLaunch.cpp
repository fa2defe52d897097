// Program starts with posix_spawn and document opening with xdg-open.
#include "platform/ProcessLaunch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Handles.h"
#include "platform/Module.h"
#include "platform/Synchronization.h"

extern char** environ;

namespace {

// How long an open waits for xdg-open to tell whether an application took the target. xdg-open hands
// the target over and ends at once on the desktops we know; one that keeps running has found its
// application.
constexpr int kOpenVerdictMs = 5000;

std::mutex g_launcherGuard;
ProcessLauncher g_launcher; // guarded by g_launcherGuard; empty: the real start

// The watched programs still running, by their end event. An entry leaves before its program is
// reaped, so a pid found here is never one the system has given to another process.
std::mutex g_watchedGuard;
std::vector<std::pair<HANDLE, pid_t>> g_watched; // guarded by g_watchedGuard

CString JoinPath(const CString& folder, const CString& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Collects the exit of a started program; sets the event, when there is one, once it has ended.
void ReapLater(pid_t pid, HANDLE ended = nullptr) {
    if (ended) {
        std::lock_guard lock(g_watchedGuard);
        g_watched.emplace_back(ended, pid);
    }
    std::thread([pid, ended] {
        if (ended) {
            // Ended but not yet reaped: forgotten first, then reaped.
            siginfo_t info{};
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            std::lock_guard lock(g_watchedGuard);
            std::erase_if(g_watched, [&](const auto& entry) { return entry.first == ended; });
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended)
            SetEvent(ended);
    }).detach();
}

// Spawns the program file with the arguments; the child's pid, or -1 with errno set.
pid_t Spawn(const CString& file, const CStringArray& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const CString& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Our descriptors (the registry database, sockets, lock files) are none of the program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // A session of its own: the program outlives this one and gets none of its terminal's signals.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int error = posix_spawn(&pid, file.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

int RealOpen(const CString& target);
int RealLaunchProgram(const CStringArray& argv, HANDLE ended = nullptr);

// The suite names the platform's text editor "notepad.exe".
bool IsTextEditor(const CString& program) {
    return strcasecmp(program.c_str(), "notepad.exe") == 0 || strcasecmp(program.c_str(), "notepad") == 0;
}

// The desktop programs for the jobs of the Windows programs the suite names, most common first; each
// is the program and the arguments that open it for the job.
struct StandIn {
    const char* windowsName;
    std::vector<CStringArray> programs;
};
const StandIn kStandIns[] = {
    {"calc.exe",
     {{"gnome-calculator"}, {"kcalc"}, {"mate-calc"}, {"galculator"}, {"qalculate-gtk"}, {"xcalc"}}},
    {"wordpad.exe", {{"libreoffice", "--writer"}, {"abiword"}}},
    {"winword.exe", {{"libreoffice", "--writer"}, {"abiword"}}},
    {"excel.exe", {{"libreoffice", "--calc"}, {"gnumeric"}}},
    {"msaccess.exe", {{"libreoffice", "--base"}}},
};
// Desktop text editors, for the text editor started without a file (or where the desktop opens none).
const char* const kTextEditors[] = {
    "gnome-text-editor", "gedit", "kate",   "kwrite", "mousepad", "pluma", "xed",
    "featherpad",        "geany", "leafpad"};

const StandIn* StandInFor(const CString& name) {
    for (const StandIn& standIn : kStandIns)
        if (strcasecmp(name.c_str(), standIn.windowsName) == 0)
            return &standIn;
    return nullptr;
}

// The installed program for a Windows program's job, with its arguments; empty when none is.
CStringArray InstalledStandIn(const StandIn& standIn) {
    for (const CStringArray& program : standIn.programs)
        if (!FindProgram(program.front()).empty())
            return program;
    return {};
}

bool HasDesktop() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    return false;
}

// The words of an editor setting ("emacs -nw"); no shell reads it, so quotes have no meaning.
CStringArray Words(const CString& text) {
    CStringArray words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != CString::npos) {
        const size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end == CString::npos ? CString::npos : end - at));
        at = end;
    }
    return words;
}

// The text editor on the files: the desktop's application for them; where the desktop has none (or
// there is no desktop tool), the user's $VISUAL or $EDITOR in a terminal window.
int RealEditText(const CStringArray& argv, HANDLE ended) {
    const CStringArray files(argv.begin() + 1, argv.end());
    for (const CString& file : files)
        if (file.empty() || file[0] == '-')
            return SE_ERR_FNF;
    if (files.size() == 1 && !ended && HasDesktop()) {
        const int opened = RealOpen(files.front());
        if (opened > 32 || opened == SE_ERR_FNF)
            return opened;
    }
    // A desktop editor hands its window to an instance already running and returns: not for a start
    // that is waited for.
    if (!ended && HasDesktop())
        for (const char* editor : kTextEditors)
            if (!FindProgram(editor).empty()) {
                CStringArray command{editor};
                command.insert(command.end(), files.begin(), files.end());
                return RealLaunchProgram(command);
            }
    CStringArray editor;
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (editor.empty() && value)
            editor = Words(value);
    }
    if (editor.empty() && !FindProgram("editor").empty())
        editor = {"editor"};
    if (editor.empty() || !HasDesktop())
        return SE_ERR_NOASSOC;
    for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
        if (FindProgram(terminal).empty())
            continue;
        CStringArray command{terminal, "-e"};
        command.insert(command.end(), editor.begin(), editor.end());
        command.insert(command.end(), files.begin(), files.end());
        return RealLaunchProgram(command, ended);
    }
    return SE_ERR_NOASSOC;
}

int RealLaunchProgram(const CStringArray& argv, HANDLE ended) {
    if (IsTextEditor(argv[0]))
        return RealEditText(argv, ended);
    CString file = FindProgram(argv[0]);
    if (file.empty()) {
        const StandIn* standIn = StandInFor(argv[0]);
        CStringArray program = standIn ? InstalledStandIn(*standIn) : CStringArray();
        if (program.empty())
            return SE_ERR_FNF;
        program.insert(program.end(), argv.begin() + 1, argv.end());
        return RealLaunchProgram(program, ended);
    }
    if (access(file.c_str(), X_OK) != 0)
        return SE_ERR_ACCESSDENIED;
    pid_t pid = Spawn(file, argv);
    if (pid < 0)
        return errno == EACCES ? SE_ERR_ACCESSDENIED : errno == ENOENT ? SE_ERR_FNF : SE_ERR_OOM;
    ReapLater(pid, ended);
    return kLaunchStarted;
}

int RealOpen(const CString& target) {
    CString opener = FindProgram("xdg-open");
    if (opener.empty())
        return SE_ERR_NOASSOC;
    pid_t pid = Spawn(opener, {"xdg-open", target});
    if (pid < 0)
        return SE_ERR_OOM;
    // xdg-open's exit status says whether an application took the target: 2 no such file, 3 no tool
    // to open it with, 4 the opening failed.
    // glibc 2.36 declares pidfd_open without C linkage for C++; the system call is the same.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (pidfd >= 0) {
        pollfd waiting{pidfd, POLLIN, 0};
        int ready;
        while ((ready = poll(&waiting, 1, kOpenVerdictMs)) < 0 && errno == EINTR) {
        }
        ended = ready > 0;
        close(pidfd);
    }
    if (!ended) {
        ReapLater(pid);
        return kLaunchStarted;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return kLaunchStarted;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return SE_ERR_FNF;
    return SE_ERR_NOASSOC;
}

ProcessLauncher CurrentLauncher() {
    std::lock_guard lock(g_launcherGuard);
    return g_launcher;
}

} // namespace

BOOL IsExecutableFile(const CString& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

BOOL NamesWindowsProgram(const CString& name) {
    return IsTextEditor(name) || StandInFor(name) != nullptr;
}

BOOL WindowsProgramInstalled(const CString& name) {
    if (IsTextEditor(name)) {
        if (!FindProgram("xdg-open").empty() || !FindProgram("editor").empty() || std::getenv("VISUAL") ||
            std::getenv("EDITOR"))
            return TRUE;
        for (const char* editor : kTextEditors)
            if (!FindProgram(editor).empty())
                return TRUE;
        return FALSE;
    }
    const StandIn* standIn = StandInFor(name);
    return standIn && !InstalledStandIn(*standIn).empty();
}

CString FindProgram(const CString& name) {
    if (name.empty())
        return {};
    if (name.find('/') != CString::npos)
        return name[0] == '/' && IsExecutableFile(name) ? name : CString();
    CString installed = JoinPath(GetProgramFolder(), name);
    if (IsExecutableFile(installed))
        return installed;
    const char* path = std::getenv("PATH");
    CString folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        CString folder = folders.substr(start, end == CString::npos ? CString::npos : end - start);
        // Empty and relative entries would name the current folder.
        if (!folder.empty() && folder[0] == '/') {
            CString candidate = JoinPath(folder, name);
            if (IsExecutableFile(candidate))
                return candidate;
        }
        if (end == CString::npos)
            break;
        start = end + 1;
    }
    return {};
}

int LaunchProgram(const CStringArray& argv) {
    if (argv.empty() || argv[0].empty())
        return SE_ERR_FNF;
    if (ProcessLauncher launcher = CurrentLauncher())
        return launcher({ProcessLaunchRequest::Kind::Program, argv});
    return RealLaunchProgram(argv);
}

int LaunchWatchedProgram(const CStringArray& argv, HANDLE* ended) {
    *ended = nullptr;
    if (argv.empty() || argv[0].empty())
        return SE_ERR_FNF;
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!event)
        return SE_ERR_OOM;
    int result;
    if (ProcessLauncher launcher = CurrentLauncher())
        result = launcher({ProcessLaunchRequest::Kind::Program, argv, event});
    else
        result = RealLaunchProgram(argv, event);
    if (result <= 32) {
        CloseHandle(event);
        return result;
    }
    *ended = event;
    return result;
}

void WatchStartedProgram(int pid, HANDLE ended) {
    if (pid > 0)
        ReapLater(static_cast<pid_t>(pid), ended);
}

BOOL EndWatchedProgram(HANDLE ended, DWORD milliseconds, const std::function<bool()>& givingWay) {
    if (!ended)
        return TRUE;
    bool asked = false;
    {
        std::lock_guard lock(g_watchedGuard);
        for (const auto& [event, pid] : g_watched)
            if (event == ended)
                asked = kill(pid, SIGTERM) == 0;
    }
    if (!asked || !givingWay)
        return WaitForSingleObject(ended, asked ? milliseconds : 0) == WAIT_OBJECT_0;
    // Short enough that a person sees no delay in what gives way.
    constexpr DWORD kSliceMilliseconds = 20;
    for (DWORD waited = 0;;) {
        const DWORD slice = std::min(kSliceMilliseconds, milliseconds - waited);
        if (WaitForSingleObject(ended, slice) == WAIT_OBJECT_0)
            return TRUE;
        if (milliseconds != INFINITE)
            waited += slice;
        if (waited >= milliseconds || givingWay())
            return FALSE;
    }
}

int OpenWithDefaultApplication(const CString& target) {
    if (target.empty() || target[0] == '-')
        return SE_ERR_FNF;
    if (ProcessLauncher launcher = CurrentLauncher())
        return launcher({ProcessLaunchRequest::Kind::Open, {target}});
    return RealOpen(target);
}

ProcessLauncher SetProcessLauncher(ProcessLauncher launcher) {
    std::lock_guard lock(g_launcherGuard);
    ProcessLauncher previous = std::move(g_launcher);
    g_launcher = std::move(launcher);
    return previous;
}
