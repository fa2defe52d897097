// A loop that runs inside another on the calling thread: a box's, a property sheet's or a popup menu's, a
// wait that handles the thread's events (the wait before a box is shown, a wait for another program), a
// program's own loop over its message queue in the middle of a command. Whatever such a loop handles
// runs under a caller that is not done yet: a request to end the program that comes meanwhile must not
// take away what that caller still works on (TerminationRequest.h ends every loop instead, and the end is
// carried out once the last has returned).
#pragma once

#include "platform/MessageQueue.h"

namespace qrt {

// PeekMessage, GetMessage and DispatchMessage called by the program are its own loop over the queue in
// the middle of a command and count as a turn while they run; the windowing layer's own loop takes its
// queue through these, which do not.
BOOL PeekMessageForOwnLoop(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
LRESULT DispatchMessageForOwnLoop(const MSG* msg);

class InnerLoop {
public:
    enum class Kind {
        // Always inside another: a box's, a sheet's or a menu's loop, a wait for something.
        Inner,
        // A turn at the thread's events (a wait that keeps the windows live, the program's own taking
        // of its queue): inside another only while another loop runs, not when it is the thread's only
        // one (code that drives the windows itself, before or without the application's loop).
        Turn,
        // The application's own loop: no loop inside another, but a turn taken in it is.
        Application,
    };
    explicit InnerLoop(Kind kind = Kind::Inner);
    ~InnerLoop();
    InnerLoop(const InnerLoop&) = delete;
    InnerLoop& operator=(const InnerLoop&) = delete;
    // How many loops inside another run now on the calling thread.
    static int Running();

private:
    bool m_inner;
};

} // namespace qrt
