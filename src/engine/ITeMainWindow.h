// What the terminal data needs of the terminal program's main window: the display modes (a script's
// WINDOW lines) hide, minimise and show it again. The terminal program implements it and hands it to the
// terminal data; without one these requests change only the display-mode bits. Calls come on the
// user-interface thread.
#pragma once

class ITeMainWindow {
public:
    enum ShowCommand { Hide, Minimise, ShowNormal };
    virtual void ShowMainWindow(ShowCommand command) = 0;

protected:
    ~ITeMainWindow() = default;
};
