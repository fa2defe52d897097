// Ending a program from outside as its user would end it: a request to terminate (SIGTERM)
// becomes a close request of the main window, so that a program holding unsaved work asks about it
// instead of vanishing with it; but a request always ends the program, whatever box is up.
#pragma once

namespace qrt::ui {

// From now on a terminate request posts WM_CLOSE to the application's main window, so that unsaved work
// is asked about. While a modal window is up (that question after an earlier request, a failure told at
// start-up), or when there is no main window, it ends the program instead: every modal loop returns at
// once as cancelled, later ones do not wait, and the message loop ends. Call once the application's
// windowing has started; later calls do nothing.
void CloseMainWindowOnTerminate();

} // namespace qrt::ui
