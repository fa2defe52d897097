// Per-thread message queues: how the suite's threads talk to the user-interface thread (the read
// thread's blocks, the transfer workers' progress, the print workers' start and end) and how a thread
// runs its message loop. Every thread that uses one of these calls gets a queue; a window belongs to the
// thread that registered it (MessageTargets.h), and messages for it go to that thread's queue.
//
// Retrieval order, as the system's code expects: messages sent from other threads are handled first
// (inside PeekMessage/GetMessage, never returned), then posted messages in order, then WM_QUIT from
// PostQuitMessage, then WM_TIMER of a due timer (Timers.h), so a timer never delays posted work and
// several missed periods of one timer come out as one WM_TIMER.
//
// A queue holds at most 10000 posted messages; PostMessage fails with ERROR_NOT_ENOUGH_QUOTA beyond that,
// so a stalled receiver cannot eat the memory of the process.
#pragma once

#include <functional>

#include "platform/Types.h"
#include "platform/WindowMessages.h"

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};
using LPMSG = MSG*;

enum : UINT {
    PM_NOREMOVE = 0x0000,
    PM_REMOVE = 0x0001,
    PM_NOYIELD = 0x0002,
};

// Posted to every top-level window of the process (windows registered as top level); registered messages
// also reach the user's other programs of the suite (MessageBroadcast.h).
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<UINT_PTR>(0xFFFF)))

// FALSE with ERROR_INVALID_WINDOW_HANDLE for an unknown window, ERROR_NOT_ENOUGH_QUOTA for a full queue.
// A NULL window posts a thread message to the calling thread.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// On the window's own thread a direct call of its handler. From another thread the message waits in the
// owner's queue until the owner next looks at its queue; meanwhile the sender still handles messages
// that other threads send to it. 0 when the window or its thread is gone.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// window: NULL for every message of the thread, (HWND)-1 for thread messages only (those without a
// window), or one window. filterMin and filterMax both 0 take every message; WM_QUIT is returned whatever the
// filter.
BOOL PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for a message; returns 0 for WM_QUIT, -1 for an unknown filter window, else nonzero.
BOOL GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Lets the windowing layer turn key messages into character messages (SetTranslateMessageHandler);
// FALSE when nothing was produced.
BOOL TranslateMessage(const MSG* msg);
// Calls the window's handler (or the timer's procedure for a WM_TIMER that names one) and returns its
// result; thread messages are not dispatched (0).
LRESULT DispatchMessage(const MSG* msg);
// WM_QUIT with this exit code comes out of the calling thread's queue once no posted message precedes it.
void PostQuitMessage(int exitCode);

namespace qrt {

using TranslateMessageHandler = std::function<BOOL(const MSG& msg)>;
// Installs what TranslateMessage does; returns the handler it replaces.
TranslateMessageHandler SetTranslateMessageHandler(TranslateMessageHandler handler);

// Joining another event loop (the windowing layer's) to the calling thread's queue:
//   int fd = qrt::GetMessageQueueWakeFd();   // watch it for readability in the other loop
//   on readable: qrt::AcknowledgeMessageQueueWake();
//                while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) { ...translate, dispatch... }
// The descriptor becomes readable when a message is posted or sent to the thread, a quit is posted, the
// replaceable clock is advanced, or a timer of the thread falls due. It belongs to the queue: do not
// close it. -1 with the last error set when it cannot be made.
int GetMessageQueueWakeFd();
// Clears the readiness of the descriptor and sets it to fire when the next timer falls due; the caller
// then takes every waiting message (messages left in the queue do not make it readable again).
void AcknowledgeMessageQueueWake();

} // namespace qrt
