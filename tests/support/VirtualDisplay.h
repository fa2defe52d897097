// A private X server (Xvfb) for the tests and benchmarks that run a program as a person does, and the
// quiet process start they use for the server, xdotool and the programs under test.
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

// An X server of its own, on the first free display it finds itself; stopped with the object.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* screen = "1280x1024x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& Name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace qrt::test
