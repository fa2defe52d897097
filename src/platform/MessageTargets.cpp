// Window handles, their owning threads and their handlers (see MessageTargets.h).
#include "platform/MessageTargets.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <unistd.h>

#include "platform/MessageBroadcast.h"
#include "platform/ThreadQueue.h"
#include "platform/Threads.h"

namespace qrt {
namespace {

struct Targets {
    std::mutex guard;
    std::unordered_map<HWND, MessageTarget> byWindow; // guarded by guard
};

Targets& AllTargets() {
    static auto* targets = new Targets;
    return *targets;
}

// Even numbers from 0x10000 up, like the platform's own window handles; far below 2^31 so that a handle
// printed as a signed number stays positive.
std::atomic<UINT_PTR> g_nextWindow{0x10000};

} // namespace

HWND NewWindowHandle() {
    return reinterpret_cast<HWND>(g_nextWindow.fetch_add(2));
}

BOOL RegisterMessageTarget(HWND window, DWORD threadId, MessageHandler handler, bool topLevel) {
    if (!window || window == HWND_BROADCAST || !handler) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (threadId == GetCurrentThreadId()) {
        ThreadQueue::Current();
    } else if (!ThreadQueue::Find(threadId)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    auto& targets = AllTargets();
    std::lock_guard lock(targets.guard);
    if (!targets.byWindow.emplace(window, MessageTarget{threadId, std::move(handler), topLevel}).second) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

void UnregisterMessageTarget(HWND window) {
    DWORD threadId = 0;
    {
        auto& targets = AllTargets();
        std::lock_guard lock(targets.guard);
        auto it = targets.byWindow.find(window);
        if (it == targets.byWindow.end())
            return;
        threadId = it->second.threadId;
        targets.byWindow.erase(it);
    }
    if (auto queue = ThreadQueue::Find(threadId))
        queue->KillTimersOf(window);
}

bool FindMessageTarget(HWND window, MessageTarget& target) {
    auto& targets = AllTargets();
    std::lock_guard lock(targets.guard);
    auto it = targets.byWindow.find(window);
    if (it == targets.byWindow.end())
        return false;
    target = it->second;
    return true;
}

std::vector<HWND> TopLevelMessageTargets() {
    std::vector<HWND> windows;
    auto& targets = AllTargets();
    std::lock_guard lock(targets.guard);
    for (auto& [window, target] : targets.byWindow)
        if (target.topLevel)
            windows.push_back(window);
    return windows;
}

LRESULT CallMessageTarget(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageTarget target;
    if (!FindMessageTarget(window, target))
        return 0;
    return target.handler(window, message, wParam, lParam);
}

void RemoveMessageTargetsOfThread(DWORD threadId) {
    auto& targets = AllTargets();
    std::lock_guard lock(targets.guard);
    std::erase_if(targets.byWindow, [threadId](auto& entry) { return entry.second.threadId == threadId; });
}

} // namespace qrt

BOOL IsWindow(HWND window) {
    qrt::MessageTarget target;
    return qrt::FindMessageTarget(window, target) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    qrt::MessageTarget target;
    if (!qrt::FindMessageTarget(window, target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) {
        const DWORD remote = qrt::RemoteWindowProcess(window);
        *processId = remote ? remote : static_cast<DWORD>(getpid());
    }
    return target.threadId;
}
