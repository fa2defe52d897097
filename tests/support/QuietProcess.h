// Starting helper programs (X servers, xdotool, the programs under test, the peers a test talks to) from
// tests and benchmarks without their output mixing into the runner's, and without their outliving the
// test: every helper started here ends with the process that started it, however that process ends (a
// crash, a sanitizer's abort, the runner's kill at its time limit), and never holds the runner's output,
// which the runner reads until nobody holds it any more.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qrt::test {

// Whether an executable is at the path.
bool Installed(const char* path);

// How a helper is started. Its standard streams are descriptors of the test's, kNull (/dev/null) or
// kInherited (the test's own: for a child test process only, whose output belongs to the test's).
struct Launch {
    static constexpr int kNull = -1;
    static constexpr int kInherited = -2;

    std::vector<std::string> args; // args[0]: a full path, or a name looked up in PATH
    int input = kNull;
    int output = kNull;
    int error = kNull;
    int fd5 = kNull;    // a further descriptor the helper finds as its fd 5
    std::string folder; // its working folder; empty: the test's
    // Its own process group (stopping the group reaches what it starts); or its own session, with the
    // terminal at this path, when given, as its controlling terminal and its standard input and output.
    bool ownGroup = false;
    bool ownSession = false;
    std::string terminal;
    // The test's descriptors that are not marked close-on-exec reach it as well (a child test process
    // is told some by number); otherwise only those named here do.
    bool keepDescriptors = false;
};

// Starts the helper; the process id, or -1 when it could not start (a program that cannot be run ends
// at once with status 127).
pid_t Start(const Launch& launch);

// Starts args[0] (a full path) with its output and errors thrown away; outputFd, when given, becomes
// the program's fd 5. The process id, or -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& args, int outputFd = -1);

// Ends a process started by Spawn: SIGTERM, and SIGKILL (said on standard error) when it has not ended
// within ten seconds, so that a helper stuck on its way out cannot hold the test past its time.
void Stop(pid_t pid, const char* name);

} // namespace qrt::test
