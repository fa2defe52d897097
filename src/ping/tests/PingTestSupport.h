// Shared pieces of the ping program's tests: running the user-interface thread until a dialog shows what
// a test waits for, and where pictures of the dialogs go.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/ui/Automation.h"
#include "support/TestSupport.h"

namespace qrt::test {

// Runs the thread's events until `done` holds; false when it did not within the time.
inline bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    const auto deadline = qrt::test::Deadline(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        qrt::ui::ProcessPendingEvents();
        std::this_thread::yield();
    }
    return true;
}

// Runs the thread's events for a while (to show that nothing more happens in that time).
inline void RunEventsFor(int milliseconds) {
    RunEventsUntil([] { return false; }, milliseconds);
}

// Where a picture of a dialog goes: QRT_KEEP_SCREENSHOTS when set, else the build's bin folder.
inline std::string PicturePath(const std::string& name) {
    if (const char* keep = std::getenv("QRT_KEEP_SCREENSHOTS"))
        return std::string(keep) + "/" + name;
    return BinaryDir() + "/" + name;
}

} // namespace qrt::test
