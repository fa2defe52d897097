// The pseudo-terminal, the child running vttest and the pump between them and the emulator.
#include "VttestSession.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/TestSupport.h"

namespace qrt::test {

VttestSession::VttestSession(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    const pid_t child = forkpty(&m_nMaster, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", "vt100", 1);
        setenv("LANG", "C", 1);
        setenv("LC_ALL", "C", 1);
        // Rows, then the narrow and the wide width that vttest may switch between.
        const std::string geometry = std::to_string(rows) + "x80.132";
        execlp("vttest", "vttest", geometry.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    m_nChild = child;
    if (child < 0)
        m_nMaster = -1;
}

VttestSession::~VttestSession() {
    if (m_nChild > 0) {
        kill(m_nChild, SIGKILL);
        waitpid(m_nChild, nullptr, 0);
    }
    if (m_nMaster >= 0)
        close(m_nMaster);
}

void VttestSession::Pump(int timeoutMs) {
    pollfd descriptor{m_nMaster, POLLIN, 0};
    if (poll(&descriptor, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = read(m_nMaster, buffer, sizeof buffer);
    if (got <= 0)
        return;
    const std::string bytes(buffer, static_cast<std::size_t>(got));
    m_Recording += bytes;
    m_Terminal.Feed(bytes);
    // The emulator's answers (device attributes, cursor reports) go back on the line.
    for (const std::string& reply : m_Terminal.comms.writes) {
        if (write(m_nMaster, reply.data(), reply.size()) < 0)
            break;
    }
    m_Terminal.comms.writes.clear();
}

int VttestSession::WaitFor(const std::vector<std::string>& texts, int seconds) {
    if (m_nMaster < 0)
        return -1;
    const auto deadline = qrt::test::Deadline(seconds * 1000);
    auto found = [&]() -> int {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (m_Recording.find(texts[i], m_nSinceKey) != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    };
    int index = found();
    while (index < 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        Pump(100);
        index = found();
    }
    // vttest writes its prompt last and then reads the line: what is already there belongs to the screen.
    for (int i = 0; i < 1000; ++i) {
        const std::size_t before = m_Recording.size();
        Pump(0);
        if (m_Recording.size() == before)
            break;
    }
    return index;
}

void VttestSession::Type(const std::string& keys) {
    m_nSinceKey = m_Recording.size();
    // A child that is gone shows at the next wait.
    if (m_nMaster >= 0) {
        const ssize_t written = write(m_nMaster, keys.data(), keys.size());
        (void)written;
    }
}

std::string ScreenDump(VT100Terminal& t) {
    std::string text;
    CGenTePage* page = t.Page();
    for (int row = 0; row < page->m_nRows; ++row) {
        std::string line = RowText(page, row);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    text += "cursor: " + std::to_string(page->m_nCursorRow) + "," + std::to_string(page->m_nCursorCol) + "\n";
    return text;
}

} // namespace qrt::test
