// Starting helper programs (X servers, xdotool, the programs under test) from tests and benchmarks
// without their output mixing into the runner's.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qrt::test {

// Whether an executable is at the path.
bool Installed(const char* path);

// Starts args[0] (a full path) with its output and errors thrown away; outputFd, when given, becomes
// the program's fd 5. The process id, or -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& args, int outputFd = -1);

// Ends a process started by Spawn: SIGTERM, and SIGKILL (said on standard error) when it has not ended
// within ten seconds, so that a helper stuck on its way out cannot hold the test past its time.
void Stop(pid_t pid, const char* name);

} // namespace qrt::test
