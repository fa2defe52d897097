// Ending a program from outside as its user would end it, and keeping the user's work however it ends.
// A stop request (SIGTERM, SIGHUP, SIGINT: the end of the desktop session, a closed terminal, `kill`)
// becomes a close request of the main window, so that a program holding unsaved work asks about it
// instead of vanishing with it; but a request always ends the program, whatever box is up. The loss of
// the display (the X server ended under the program) is an end with nobody left to ask at all: the
// program's keepers keep what it holds before the process goes.
//
// Usage rules:
// - A program that keeps something for its user at its end installs the stop path once at start-up
//   (CloseMainWindowOnTerminate, or EndSessionOnTerminate for a server) and registers what it keeps as a
//   StopKeeper that lives as long as the program does. A site that holds something only while a box of
//   its own is up (a received file waiting for its place, captured data waiting for where it goes)
//   registers a StopKeeper of its own for that time.
// - A keeper keeps without asking and without a window or an event loop: into the folder the user chose,
//   else the documents folder, under a free name, never over an existing file; standard error says where.
// - After a request that ended the loops (IsProgramEnding), a site whose box came back unanswered keeps
//   through its keeper's KeepNow, and the program's exit calls KeepWorkNow for the rest.
// - At the loss of the display the toolkit ends the process from inside its own event processing, so no
//   loop of the program unwinds: every keeper that has not run yet runs then, newest first, at once on
//   that thread, with IsProgramEnding() true; then the files of the process's listening sockets are
//   removed, its serial ports' lines put back as they were found (RestoreOpenPortLines) and the toolkit
//   ends the process (exit status 1).
// - A keeper runs at most once, whichever end comes first; one that is running when the display goes is
//   not started again (the stop's own keeping processes no events, so the loss is seen only after it).
//   While a keeper runs, no further request cuts the program short: what it keeps is kept whole.
// - A keeper keeps what can be lost first, and only then waits for other programs it asked to end.
// - A program that waits at its stop for another program's answer (its rules editor asking its user
//   about unsaved rules) waits through WaitForProgramAtStop, which keeps its windows live meanwhile; a
//   program that can be waited for so answers StopPingMessage (AnswerStopPing).
// - Keepers are made, run and dropped on the user-interface thread.
#pragma once

#include <functional>

#include "platform/Types.h"

namespace qrt::ui {

// From now on a stop request posts WM_CLOSE to the application's main window, so that unsaved work is
// asked about. While a loop runs inside the program's own (a modal window: that question after an earlier
// request, a failure told at start-up; a popup menu; a wait; see InnerLoop.h), or when there is no main
// window, it ends the program instead: every modal loop returns at once as cancelled, later ones do not
// wait, and the message loop ends. Also watches for the loss of the display. Starts the windowing when it
// has not started yet; later calls do nothing.
void CloseMainWindowOnTerminate();
// From now on a stop request, as the system sends it when the session or the machine ends, sends
// WM_ENDSESSION (TRUE) to the application's main window: a program that must not hold the end up with a
// question (a server in the notification area) ends its work and its message loop; a loop that runs
// inside its own is ended as above. Without a main window the message loop ends. Starts the windowing
// when it has not started yet; later calls of either function do nothing.
// With either, a program that does not take a request within a few seconds (stuck where its loop does
// not run), or runs on that long after a request ended its loops, is ended at once by a further request,
// with a line on standard error; its listening sockets' files are removed and its serial ports' lines
// put back first. A program whose keepers are keeping is never ended so.
void EndSessionOnTerminate();
// Watches for the loss of the display in a program that has not installed the stop path: its keepers run
// and it ends at once with the toolkit's status, without the static destructors that the toolkit's own
// exit would run on a display that is gone, with threads of the program still running. The windowing
// calls it as it starts; the stop path includes it.
void WatchForDisplayLoss();
// A close of the main window (a client's Quit, a DDE ABORT, a session that closes as its connection ends,
// the window manager or another program) that comes while a loop runs inside the program's own
// (InnerLoop.h: a box, a sheet, a popup menu, the wait before a box, any wait that handles events) would
// take down what that loop's caller still works on as the loop returns; so would one while a box of
// another program (an editor working in place) has disabled the window. It ends the program as a stop
// request that finds a loop running does instead: every loop ends, a box's as cancelled, and the
// program's exit keeps what it holds. Whether it did; the window's close handler is then not called. The
// window system asks it for every WM_CLOSE before the window's handler sees it.
bool EndAsStopIfInsideLoop(HWND window);
// The person's own close of a window (its close box through the window manager, the program's Exit).
// A close of the main window while a loop runs inside the program's own (a wait that keeps the windows
// live while a client's long text is typed) is not a stop: it waits until every such loop has returned,
// and the window then gets its WM_CLOSE as usual, with the questions a close asks. A stop request or the
// program's end meanwhile makes it void. Elsewhere the window gets its WM_CLOSE now.
void CloseAsThePersonAsks(HWND window);
// Whether a stop request came that the program has not taken yet; true once per request. A main
// window whose close would otherwise wait on something (a host to end its connection) takes it in its
// close and ends now; a program whose loop a request ended (a modal window was up) takes it as it exits.
bool TakeTerminateRequest();

// How a wait at the stop for another program ended.
enum class StopWait {
    // The other program ended.
    Ended,
    // A further stop request, or the main window's close: every loop has ended, as at a request that finds
    // a box up. (The display's loss ends the process inside the wait, its keepers run.)
    Ending,
    // The other program left StopPingMessage unanswered for kStopPingMilliseconds: it is stopped or hung.
    NotAnswering,
};
inline constexpr DWORD kStopPingMilliseconds = 5000;
// Asks the program of a watched start (ProcessLaunch.h) to end and waits for it while this program's
// windows are drawn and its events handled, as under a box: its main window takes no input meanwhile and
// shows `waiting` in its title until the wait ends. `answering`, a window of the other
// program (a stand-in, MessageBroadcast.h) that answers StopPingMessage, is asked every second whether its
// program still handles its events; without one only the program's end or a further request ends the
// wait. stillAnswering (when given) says, for a wait that ended Ending, whether the other program had
// answered lately: an answering one ends soon, one that has not answered (stopped, hung) is not worth
// waiting for. Without `answering` it is true (nothing says otherwise).
StopWait WaitForProgramAtStop(HANDLE ended, HWND answering, const CString& waiting,
                              bool* stillAnswering = nullptr);
// The registered message by which that wait asks: wParam is the window to answer, lParam a number to
// answer with. The window of a program that can be waited for so calls AnswerStopPing(wParam, lParam) as
// it receives it.
UINT StopPingMessage();
void AnswerStopPing(WPARAM wParam, LPARAM lParam);

// Whether a stop request has ended the program's loops, or the display has gone: every box from now on
// returns at once as cancelled, with nobody to answer it. Code that asks again until it gets an answer
// stops asking, and keeps the user's data where the user can find it rather than dropping it on a cancel
// nobody gave.
bool IsProgramEnding();
// Whether the display has gone: every other program on it goes too, and none is worth waiting for.
bool IsDisplayLost();
// Ends every loop as a request that finds a box up does, for a program told that nobody is left to ask
// (the program that holds its work ended unasked): every box returns at once as cancelled, and the
// program's exit keeps what it holds through its keepers.
void EndWithNobodyToAsk();

// What the program keeps for its user when it ends with nobody left to ask (see the usage rules above).
class StopKeeper {
public:
    explicit StopKeeper(std::function<void()> keep);
    // Withdrawn: the site got its answer, or kept already.
    ~StopKeeper();
    StopKeeper(const StopKeeper&) = delete;
    StopKeeper& operator=(const StopKeeper&) = delete;
    // Keeps now unless it has kept (or is keeping) already; it does not keep again afterwards.
    void KeepNow();
    bool HasKept() const { return m_state != State::Waiting; }

private:
    enum class State { Waiting, Keeping, Kept };
    std::function<void()> m_keep;
    State m_state = State::Waiting;
};

// Runs every keeper that has not kept yet, newest first. A program calls it on its way out once a stop
// request has ended its loops; the loss of the display calls it itself.
void KeepWorkNow();

// For keepers: copies the file to folder/stem + extension, or with " (N)" before the extension from
// firstNumber on (0: the plain name first), whichever name is free first; never over a file. The copy is
// the user's alone (mode 0600). The path it went to, or empty (the last error says why).
CString CopyToFreeName(const CString& source, const CString& folder, const CString& stem,
                       const CString& extension, int firstNumber = 0);

} // namespace qrt::ui
