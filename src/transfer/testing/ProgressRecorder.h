// A stand-in for the terminal's progress dialog: a window on the test's thread that records every
// transfer progress message (texts copied when the message is handled, as the dialog reads them) and
// lets a test act on a message as a user would, for instance press Cancel.
#pragma once

#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "platform/ui/CWnd.h"
#include "support/TestSupport.h"
#include "transfer/CTEFileTransfer.h"

#include <functional>
#include <vector>

namespace qrt::transfer::testing {

struct ProgressMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    CString text; // for the messages that carry one
};

class ProgressRecorder {
public:
    ProgressRecorder() {
        m_window.m_hWnd = qrt::NewWindowHandle();
        qrt::RegisterMessageTarget(m_window.m_hWnd, GetCurrentThreadId(),
                                   [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
                                       Record(message, wParam, lParam);
                                       return LRESULT(0);
                                   });
    }
    ~ProgressRecorder() {
        qrt::UnregisterMessageTarget(m_window.m_hWnd);
        m_window.m_hWnd = nullptr;
    }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    CWnd* Window() { return &m_window; }

    // Handles the thread's messages until one of the ending messages arrives (or the limit, scaled as the
    // suite's waits, passes); returns that message, or 0 on time-out.
    UINT RunUntil(std::vector<UINT> endings = {WM_XFER_ABORT, WM_XFER_DONE}, UINT limitMs = 120000) {
        m_endings = std::move(endings);
        m_ended = 0;
        m_timedOut = false;
        SetTimer(m_window.m_hWnd, kLimitTimer,
                 static_cast<UINT>(qrt::test::Scaled(static_cast<int>(limitMs))), nullptr);
        MSG msg;
        while (!m_ended && !m_timedOut && GetMessage(&msg, nullptr, 0, 0) > 0)
            DispatchMessage(&msg);
        KillTimer(m_window.m_hWnd, kLimitTimer);
        return m_ended;
    }

    // Handles what is waiting now without waiting for more.
    void Drain() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

    CStringArray Texts(UINT message) const {
        CStringArray texts;
        for (const ProgressMessage& m : messages)
            if (m.message == message)
                texts.push_back(m.text);
        return texts;
    }
    int Count(UINT message) const {
        int count = 0;
        for (const ProgressMessage& m : messages)
            count += m.message == message;
        return count;
    }

    std::vector<ProgressMessage> messages;
    // Called after each message is recorded.
    std::function<void(const ProgressMessage&)> onMessage;

private:
    static constexpr UINT_PTR kLimitTimer = 1;

    void Record(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_TIMER && wParam == kLimitTimer) {
            m_timedOut = true;
            return;
        }
        ProgressMessage m{message, wParam, {}};
        if ((message == WM_XFER_FILENAME || message == WM_XFER_STATUS || message == WM_XFER_ABORT) && lParam)
            m.text = reinterpret_cast<const char*>(lParam);
        messages.push_back(m);
        if (onMessage)
            onMessage(m);
        for (UINT ending : m_endings)
            if (message == ending && !m_ended)
                m_ended = message;
    }

    CWnd m_window;
    std::vector<UINT> m_endings;
    UINT m_ended = 0;
    bool m_timedOut = false;
};

} // namespace qrt::transfer::testing
