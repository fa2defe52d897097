// A private X server (Xvfb) for the tests and benchmarks that run a program as a person does.
#pragma once

#include <sys/types.h>

#include <string>

namespace qrt::test {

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
