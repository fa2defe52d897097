#include "VirtualDisplay.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "QuietProcess.h"
#include "TestSupport.h"

namespace qrt::test {

VirtualDisplay::VirtualDisplay(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Without -noreset the server starts afresh whenever its last client leaves: a client connecting then
    // (a window manager after a short-lived query) is cut off.
    m_pid = Spawn(
        {"/usr/bin/Xvfb", "-displayfd", "5", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // The server writes its display number once it accepts clients; a server that ends closes the pipe.
    const auto deadline = Deadline(10000);
    while (m_pid > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
            break;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    Stop(m_pid, "Xvfb");
}

} // namespace qrt::test
