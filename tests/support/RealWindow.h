// Running a program as a person does: Xvfb with a window manager (openbox), the program in this process
// on it, driven only by real X pointer and key events from xdotool, with screenshots kept as artefacts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include "support/VirtualDisplay.h"

class QMenu;
class QMenuBar;
class QWidget;
class CWnd;

namespace qrt::test {

// Whether Xvfb, openbox, xdotool and xprop are installed (tests skip otherwise).
bool RealWindowToolsInstalled();

// Answers this process's own events until the condition holds or the time is out; whether it held.
bool PumpEvents(const std::function<bool()>& condition, unsigned timeoutMs = 15000);

// Runs xdotool with the arguments to its end while this process keeps answering its events.
bool Xdo(const std::vector<std::string>& args);

// Gives each character of the text that the desktop's keyboard has no key for a key of its own, so
// that xdotool types it as a person's keyboard would. Otherwise xdotool lends a key code for the moment
// of the key and takes it back at once, and a program that reads the key later (a key typed ahead, a
// key map read late) sees nothing. Keys typed after it reach the program with the new map, whether it
// started before or after; whether every character has one.
bool KeysForText(const std::string& text);

// Whether the window is on screen as the window system has it: mapped, framed by the window manager and
// made its active window, and, for a message box, taking input (a box drops keys and clicks until they
// have rested a moment since it came up). The toolkit may call a window active before that (a program
// that activates its window is granted it at once), and a click or key sent meanwhile reaches nothing.
bool ShownByWindowManager(QWidget* window);
// Whether the window manager has framed the top-level window where this process thinks it stands.
bool FramedByWindowManager(QWidget* window);
// A top-level window's frame; the window itself while the toolkit reports a frame that does not hold it
// (which it can for a moment while the manager frames the window).
QRect FrameOf(QWidget* window);
// Answers this process's events until the window is shown so or the time is out; whether it is.
bool WaitUntilShown(QWidget* window, unsigned timeoutMs = 15000);
bool ClickAt(QPoint global);

// The popup menu open in this process with its items, or null.
QMenu* OpenPopup();
// The menu bar of a frame window, or null.
QMenuBar* MenuBarOf(CWnd* frame);
// The letter after '&' in a menu text, lower case; 0 when there is none.
char Mnemonic(const std::string& text);

// A picture of the whole screen saved as folder/name.png.
void Shoot(const std::string& folder, const std::string& name);

// Opens every title of the bar by a click, then by Alt and its mnemonic with the keyboard focus where
// it is; every popup is pictured as folder/prefix-menu-N.png. A mnemonic that skip answers true for is
// left alone. Each failure is written out and counted.
int CheckEveryMenuOpens(QMenuBar* bar, const std::string& folder, const std::string& prefix,
                        const std::function<bool(char)>& skip = {});
// Clicks the title, then the item of its popup; whether both were found.
bool ChooseFromMenu(QMenuBar* bar, const std::string& title, const std::string& item);
// Runs `open`, which brings up the insert-object dialog, and there double-clicks the type given (Escape when
// it is not listed); whether the dialog came with its types. `listed` gets the types shown and
// `whenListed` runs while they show.
bool InsertObjectOfType(const std::function<bool()>& open, const std::string& type,
                        std::string* listed = nullptr, const std::function<void()>& whenListed = {});

// The window manager on the display, ready once it has announced itself on the root window. Also sets
// $DISPLAY and the desktop's configuration and data folders (the manager's configuration, keyboards).
class WindowManager {
public:
    explicit WindowManager(const std::string& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool Ready() const { return m_ready; }
    std::string Log() const;

private:
    std::string m_log;
    int m_pid = -1;
    bool m_ready = false;
};

// A private desktop for one test: Xvfb with the window manager. Usable when Problem() is empty.
class RealDesktop {
public:
    RealDesktop();
    const std::string& Display() const { return m_display.Name(); }
    std::string Problem() const;

private:
    VirtualDisplay m_display;
    std::unique_ptr<WindowManager> m_manager;
};

// Skips the test when the desktop's tools are missing, fails it when the desktop does not come up.
#define QRT_REAL_DESKTOP(desktop)                                                                            \
    if (!::qrt::test::RealWindowToolsInstalled())                                                            \
        GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";                                  \
    ::qrt::test::RealDesktop desktop;                                                                        \
    ASSERT_EQ(desktop.Problem(), "")

// While it lives, answers every message box this process opens as a person would: each new box is
// pictured as folder/prefix-box-N.png and answered with the key through real X events; the boxes' texts
// are kept in order. Made once the windowing layer has started.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer(std::string folder, std::string prefix, std::string key = "Return");
    // Waits (bounded) for the answers still being typed.
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
    std::vector<std::string> m_texts;
};

// While it lives, answers this process's windows in the order given, each once it is up (shown by the
// window manager) and the keys for the one before have been pressed: the window is activated and what
// xdotool is given is done in it. A window named "" is the active modal one. Made once the windowing
// layer has started.
class WindowScript {
public:
    struct Answer {
        std::string title;
        std::vector<std::string> xdotool;
        std::function<void(QWidget*)> before = {}; // run on the window once it is up
        // When given, what xdotool does instead, worked out from the window once it is up.
        std::function<std::vector<std::string>(QWidget*)> command = {};
    };
    explicit WindowScript(std::vector<Answer> answers);
    // Stops what is still being typed.
    ~WindowScript();
    WindowScript(const WindowScript&) = delete;
    WindowScript& operator=(const WindowScript&) = delete;
    // How many windows have been answered.
    std::size_t Done();
    // Answers events until every window has been answered or the time (scaled) is out; whether all were.
    bool AllDone(unsigned timeoutMs = 20000);

private:
    void Step();
    struct Typing;
    std::vector<Answer> m_answers;
    std::unique_ptr<Typing> m_typing;
    std::size_t m_done = 0;
};

} // namespace qrt::test
