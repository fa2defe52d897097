// Ending a program from outside as its user would end it: a request to terminate (SIGTERM)
// becomes a close request of the main window, so that a program holding unsaved work asks about it
// instead of vanishing with it.
#pragma once

namespace qrt::ui {

// From now on a terminate request posts WM_CLOSE to the application's main window, or ends the message
// loop when there is none. While the main window is disabled (a modal window, such as the question about
// unsaved work, is up) further requests are not stacked on it. Call once the application's windowing
// has started; later calls do nothing.
void CloseMainWindowOnTerminate();
// From now on a terminate request, as the system sends it when the session or the machine ends, sends
// WM_ENDSESSION (TRUE) to the application's main window: a program that must not hold the end up with a
// question (a server in the notification area) ends its work and its message loop. Without a main window
// the message loop ends. Call once the application's windowing has started; later calls of either
// function do nothing.
void EndSessionOnTerminate();

} // namespace qrt::ui
