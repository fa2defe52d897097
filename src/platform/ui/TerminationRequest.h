// Ending a program from outside as its user would end it: a request to terminate (SIGTERM)
// becomes a close request of the main window, so that a program holding unsaved work asks about it
// instead of vanishing with it; but a request always ends the program, whatever box is up.
#pragma once

namespace qrt::ui {

// From now on a terminate request posts WM_CLOSE to the application's main window, so that unsaved work
// is asked about. While a modal window is up (that question after an earlier request, a failure told at
// start-up), or when there is no main window, it ends the program instead: every modal loop returns at
// once as cancelled, later ones do not wait, and the message loop ends. Starts the windowing when it has
// not started yet; later calls do nothing.
void CloseMainWindowOnTerminate();
// From now on a terminate request, as the system sends it when the session or the machine ends, sends
// WM_ENDSESSION (TRUE) to the application's main window: a program that must not hold the end up with a
// question (a server in the notification area) ends its work and its message loop; a modal window that is
// up is ended as above. Without a main window the message loop ends. Starts the windowing when it has not
// started yet; later calls of either function do nothing.
// With either, a program that does not take a request within a few seconds (stuck where its loop does
// not run), or runs on that long after a request ended its loops, is ended at once by a further request,
// with a line on standard error.
void EndSessionOnTerminate();
// Whether a terminate request came that the program has not taken yet; true once per request. A main
// window whose close would otherwise wait on something (a host to end its connection) takes it in its
// close and ends now; a program whose loop a request ended (a modal window was up) takes it as it exits.
bool TakeTerminateRequest();
// Whether a terminate request has ended the program's loops: every box from now on returns at once as
// cancelled, with nobody to answer it. Code that asks again until it gets an answer stops asking, and
// keeps the user's data where the user can find it rather than dropping it on a cancel nobody gave.
bool IsProgramEnding();

} // namespace qrt::ui
