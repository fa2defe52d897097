// The message pump of the session tests, on the POSIX side (poll.h and Sockets.h cannot meet).
#include "Pump.h"

#include <poll.h>

#include <chrono>

#include "platform/MessageQueue.h"
#include "support/TestSupport.h"

bool PumpUntil(const std::function<bool()>& condition, unsigned timeoutMs) {
    const auto deadline = qrt::test::Deadline(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            continue;
        }
        // Nothing queued: wait for a post or a short while (timers are due without one).
        pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
        if (poll(&wake, 1, 5) > 0)
            qrt::AcknowledgeMessageQueueWake();
    }
    return true;
}
