// Helpers shared by the test executables: an isolated home per test process and child processes that
// run a named function of the same executable (for tests that need several processes at once).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qrt::test {

// The temporary home folder of this test process (also $HOME and $QRT_HOME's parent).
const std::string& TestHome();

using ChildMain = std::function<int(const std::vector<std::string>& args)>;

// Registers a function that a child process started with RunChild/StartChild runs instead of the tests.
struct ChildRegistration {
    ChildRegistration(const char* name, ChildMain main);
};

#define QRT_TEST_CHILD(name)                                                                                 \
    static int qrtChild_##name(const std::vector<std::string>& args);                                        \
    static ::qrt::test::ChildRegistration qrtChildReg_##name(#name, qrtChild_##name);                        \
    static int qrtChild_##name(const std::vector<std::string>& args)

// How many times longer than on a quiet machine a bounded wait may last: QRT_TEST_TIME_SCALE (at least
// 1), set where the tests meet a small or busy machine. Only limits scale: a wait that ends when its
// condition holds costs no more, and a test's own measured pauses are not limits.
double TimeScale();
// A limit of `ms` milliseconds on a quiet machine, scaled.
int Scaled(int ms);
// The end of a bounded wait of `ms` milliseconds (scaled) from now.
std::chrono::steady_clock::time_point Deadline(int ms);

// Whether the suite is built with AddressSanitizer (scripts/test --sanitize): this test and the programs
// it runs alike.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Notes what the process is doing now: when a child runs out of its time, its last steps are reported
// with the failure. Real X input, window waits and menu choices note themselves.
void Step(const std::string& what);
void Step(const std::vector<std::string>& command);

// Starts this executable as a child running the named function; returns its process id.
int StartChild(const std::string& name, const std::vector<std::string>& args = {});
// Waits for a child; returns its exit status, or -1 when it died of a signal or did not end within
// the given time, scaled (it is then killed, and its last steps are written out).
int WaitChild(int pid, int timeoutMs = 30000);
// Starts a child and waits for it.
int RunChild(const std::string& name, const std::vector<std::string>& args = {}, int timeoutMs = 30000);

// Where the build put programs, libraries and plug-ins (derived from the test executable's path).
std::string BinaryDir();
std::string LibraryDir();

// The source tree (the README, the user guide, scripts/).
std::string SourceDir();

// The shell commands a Markdown file gives a reader to paste: the lines of its ```sh blocks, a line
// ending in a backslash joined with the next, in the order they appear.
std::vector<std::string> DocumentedCommands(const std::string& markdownPath);

// Reads and writes whole files (test fixtures).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Writes the file whole under another name and renames it into place, so that a reader that looks for it
// from another process never reads it part written, also when it is written again.
void PutFile(const std::string& path, const std::string& bytes);

// Runs a shell command line; its standard output, and its exit status in *status (-1 for a signal).
std::string Shell(const std::string& command, int* status = nullptr);

} // namespace qrt::test
