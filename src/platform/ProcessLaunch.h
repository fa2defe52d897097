// Starting other programs and opening documents and URLs with the desktop's applications, as the suite
// does when the user (or a host, through a URL on the screen) asks it to open something.
//
// Usage rules:
// - A program and its arguments go to posix_spawn as an argument vector, never through a shell, so no
//   character of an argument can add arguments or commands.
// - A program named without a folder is looked up in the installation's program folder, then in the
//   absolute folders of PATH; never in the current folder.
// - Started programs run in a session of their own, with no descriptor of this process but the three
//   standard ones, and are not waited for (a worker collects their exit).
// - The platform's text editor, "notepad.exe" (the name the suite starts it by), is the desktop's
//   application for the file given (xdg-open); where the desktop has none, or no file is given, an
//   installed desktop text editor (not for a watched start: those return at once), else the user's
//   $VISUAL or $EDITOR (or the system's "editor") in a terminal window (x-terminal-emulator or xterm).
//   SE_ERR_NOASSOC when none can be started.
// - The other Windows programs the suite names ("calc.exe", "wordpad.exe", "winword.exe", "excel.exe",
//   "msaccess.exe") start the first installed desktop program for the same job (a calculator, a word
//   processor, a spreadsheet, a database); SE_ERR_FNF when none is installed.
// - Documents and URLs are opened with xdg-open. A target that begins with "-" is refused, so that it
//   cannot be read as an option.
// - Results follow the shell's convention: above 32 when the program started or the target was opened,
//   otherwise one of the SE_ERR_ codes.
// - Tests replace the starting itself with SetProcessLauncher and see every request instead of a
//   started program.
#pragma once

#include <functional>

#include "platform/Types.h"

enum : int {
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_OOM = 8,
    SE_ERR_NOASSOC = 31,
};

// The result of a start that succeeded.
inline constexpr int kLaunchStarted = 42;

struct ProcessLaunchRequest {
    enum class Kind { Program, Open };
    Kind kind;
    // Program: the program as named and its arguments. Open: the document or URL alone.
    CStringArray argv;
    // A watched start (LaunchWatchedProgram): the event to set when the program ends. A replaced
    // launcher sets it when its stand-in has ended.
    HANDLE ended = nullptr;
};

using ProcessLauncher = std::function<int(const ProcessLaunchRequest& request)>;

// Starts argv[0] with the arguments argv[1...]. SE_ERR_FNF when the program cannot be found,
// SE_ERR_ACCESSDENIED when it may not be run, SE_ERR_OOM when the start failed otherwise.
int LaunchProgram(const CStringArray& argv);

// As LaunchProgram, and *ended receives a manual-reset event that is set when the program has ended (the
// caller closes it); *ended is NULL when the program did not start.
int LaunchWatchedProgram(const CStringArray& argv, HANDLE* ended);

// Asks the program of a watched start to end (SIGTERM; a program that takes it as a close request may
// first ask its user about unsaved work) and waits at most milliseconds for it; TRUE when it has ended. A
// program a replaced launcher stood in for is neither asked nor waited for. Where the wait holds up
// something that must not wait (this program's own end), givingWay is asked every few milliseconds, and
// the wait ends, FALSE, once it answers true.
BOOL EndWatchedProgram(HANDLE ended, DWORD milliseconds, const std::function<bool()>& givingWay = {});

// Watches a child this process started itself (as a replaced launcher's stand-in may): ended is set
// once it has ended and been reaped, and EndWatchedProgram can ask it to end.
void WatchStartedProgram(int pid, HANDLE ended);

// Opens a document or URL with the desktop's default application for it. SE_ERR_NOASSOC when no
// application takes it, SE_ERR_FNF when the document does not exist or the target is refused.
int OpenWithDefaultApplication(const CString& target);

// Replaces how programs are started and targets opened; an empty launcher restores the real one.
// Returns the launcher it replaces.
ProcessLauncher SetProcessLauncher(ProcessLauncher launcher);

// The file a program name starts (the lookup of LaunchProgram); "" when there is none.
CString FindProgram(const CString& name);

// TRUE for a regular file that the user may execute.
BOOL IsExecutableFile(const CString& path);

// Whether the name (in any letter case) is one of the Windows programs the platform stands in for, and
// whether a program for its job is installed here.
BOOL NamesWindowsProgram(const CString& name);
BOOL WindowsProgramInstalled(const CString& name);
