// The Win32-shaped message calls over the per-thread queues (see MessageQueue.h).
#include "platform/MessageQueue.h"

#include <mutex>

#include "platform/Clock.h"
#include "platform/InnerLoop.h"
#include "platform/MessageBroadcast.h"
#include "platform/MessageTargets.h"
#include "platform/ThreadQueue.h"
#include "platform/Threads.h"

namespace qrt {
namespace {

std::mutex g_translateGuard;
TranslateMessageHandler g_translate; // guarded by g_translateGuard

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    return msg;
}

BOOL PostTo(DWORD threadId, const MSG& msg) {
    auto queue = ThreadQueue::Find(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    DWORD error = queue->Post(msg);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageTarget target;
    if (!FindMessageTarget(window, target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (target.threadId == GetCurrentThreadId())
        return target.handler(window, message, wParam, lParam);
    auto queue = ThreadQueue::Find(target.threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return 0;
    }
    return queue->Send(MakeMessage(window, message, wParam, lParam));
}

bool IsFilterWindowValid(HWND window) {
    return !window || window == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) || IsWindow(window);
}

} // namespace

TranslateMessageHandler SetTranslateMessageHandler(TranslateMessageHandler handler) {
    std::lock_guard lock(g_translateGuard);
    std::swap(g_translate, handler);
    return handler;
}

int GetMessageQueueWakeFd() {
    return ThreadQueue::Current()->WakeFd();
}

void AcknowledgeMessageQueueWake() {
    ThreadQueue::Current()->AcknowledgeWake();
}

BOOL PeekMessageForOwnLoop(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg || !qrt::IsFilterWindowValid(window)) {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return qrt::ThreadQueue::Current()->Peek(*msg, window, filterMin, filterMax,
                                             (removeFlags & PM_REMOVE) != 0);
}

LRESULT DispatchMessageForOwnLoop(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
        procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    return qrt::CallMessageTarget(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

} // namespace qrt

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window)
        return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
    if (window == HWND_BROADCAST) {
        for (HWND each : qrt::TopLevelMessageTargets())
            PostMessage(each, message, wParam, lParam);
        qrt::BroadcastToOtherProcesses(message, wParam, lParam);
        return TRUE;
    }
    qrt::MessageTarget target;
    if (!qrt::FindMessageTarget(window, target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return qrt::PostTo(target.threadId, qrt::MakeMessage(window, message, wParam, lParam));
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    if (threadId == GetCurrentThreadId())
        qrt::ThreadQueue::Current();
    return qrt::PostTo(threadId, qrt::MakeMessage(nullptr, message, wParam, lParam));
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        for (HWND each : qrt::TopLevelMessageTargets())
            qrt::SendTo(each, message, wParam, lParam);
        qrt::BroadcastToOtherProcesses(message, wParam, lParam);
        return 0;
    }
    return qrt::SendTo(window, message, wParam, lParam);
}

BOOL PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    const qrt::InnerLoop inner(qrt::InnerLoop::Kind::Turn);
    return qrt::PeekMessageForOwnLoop(msg, window, filterMin, filterMax, removeFlags);
}

BOOL GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    const qrt::InnerLoop inner(qrt::InnerLoop::Kind::Turn);
    if (!msg || !qrt::IsFilterWindowValid(window)) {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto queue = qrt::ThreadQueue::Current();
    for (;;) {
        auto seen = queue->Changes();
        if (queue->Peek(*msg, window, filterMin, filterMax, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        queue->WaitForChange(seen, window, filterMin, filterMax);
    }
}

BOOL TranslateMessage(const MSG* msg) {
    qrt::TranslateMessageHandler handler;
    {
        std::lock_guard lock(qrt::g_translateGuard);
        handler = qrt::g_translate;
    }
    return msg && handler ? handler(*msg) : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    const qrt::InnerLoop inner(qrt::InnerLoop::Kind::Turn);
    return qrt::DispatchMessageForOwnLoop(msg);
}

void PostQuitMessage(int exitCode) {
    qrt::ThreadQueue::Current()->PostQuit(exitCode);
}
