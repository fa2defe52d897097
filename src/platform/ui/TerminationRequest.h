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

} // namespace qrt::ui
