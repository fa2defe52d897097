// Small helpers for the threading tests: a thread running a lambda, and waits that fail a test instead
// of hanging it.
#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/Synchronization.h"
#include "platform/Threads.h"
#include "support/TestSupport.h"

namespace qrt::test {

// Long enough for a loaded machine; reached only when a test fails.
inline const DWORD kPatience = static_cast<DWORD>(qrt::test::Scaled(10000));

inline HANDLE StartThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* threadId = nullptr) {
    auto* owned = new std::function<DWORD()>(std::move(body));
    return CreateThread(
        nullptr, 0,
        [](LPVOID raw) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> body(static_cast<std::function<DWORD()>*>(raw));
            return (*body)();
        },
        owned, flags, threadId);
}

// Waits for a thread to end and returns its exit code (STILL_ACTIVE when it did not end in time).
inline DWORD JoinThread(HANDLE thread) {
    EXPECT_EQ(WaitForSingleObject(thread, kPatience), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

} // namespace qrt::test
