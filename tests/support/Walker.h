// A person trying every command of a program once: each item of the menu bar and its submenus, each
// toolbar button, each item of a window's context menu, chosen through real X pointer events (xdotool).
// A walk started by RunWalkByKeys chooses the menus' items by keys instead, as a person at the keyboard
// does: Alt and the title's letter, then the item's letter (where items share one, the letter until it
// is highlighted, and Return; an item without one, Down until it is), a context menu opened by a right
// click; toolbar buttons are left to the pointer's walk, but for those that come last (what the items
// after them need), which the pointer presses.
// Whatever an item opens (a dialog, a message box, a file dialog, a popup, another program's window) is
// pictured and closed again with Escape, else its Cancel, No, Close or OK button, else the window
// manager's Alt+F4; a property sheet's tabs are first clicked one by one and must switch. After each
// item the program must still answer within 2 s.
//
// The walk runs on a thread of its own, as the person at the desktop, while the program's thread runs
// its usual loops (modal dialogs and popup menus included); the walk looks at the program's windows by
// asking its thread, which must answer in time. A program that stops answering for long is reported
// with the item that stopped it and the process ends (a hung thread cannot be wound down).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <QCoreApplication>
#include <QPoint>
#include <QRect>

#include "support/TestSupport.h"

class QMenuBar;
class QWidget;

namespace qrt::test {

// How the walk treats an item, by its path: the menu's titles and texts without '&' and without the
// accelerator, joined by " > " ("File > Print Setup..."); "Toolbar > " and the button's tip; "Context > "
// and the text; for a window's buttons its prefix and the button's text.
struct WalkRule {
    enum Kind {
        LeaveOut, // not chosen; `why` says why
        Last,     // chosen after every other item, in the rules' order (Exit, Close ...)
        Slow,     // opens something after a while (another program's window, a connection): waited for
    };
    std::string path;
    Kind kind;
    std::string why;
    std::function<void()> prepare = {}; // run on the program's thread before a Last item
    // Run on the program's thread after the item, where a person could not undo it with the walk's
    // means (full screen without its menu bar).
    std::function<void()> restore = {};
    std::string then = {}; // keys a person presses after the item to go back (Escape ends editing in place)
    bool slowLast = false; // a Last item whose windows come after a while (another program's)
    // What the item opens is ready for the keys of `then` (another program taking the keyboard in place,
    // which can come after the walk's quiet time on a busy machine).
    std::function<bool()> ready = {};
};

// A window of the program seen by the walk (not the ones there when the walk began).
struct SeenWindow {
    quintptr id = 0;
    std::string kind; // "popup", "message box", "file dialog", "dialog", "window"
    std::string title;
    std::string text; // a message box's text
    bool active = false;
    QRect frame;
    struct Button {
        std::string text;
        QPoint at;
    };
    std::vector<Button> buttons; // visible and enabled push buttons
    quintptr tabBar = 0;
    std::vector<QPoint> tabs; // the first visible tab bar's tabs
    std::vector<std::string> tabTexts;
    int currentTab = -1;
};

// Runs a test's child (QRT_TEST_CHILD) whose walk chooses menu items by keys; its pictures and log are
// named with "-keys" after the walk's prefix.
int RunWalkByKeys(const std::string& child, const std::vector<std::string>& args, int timeoutMs);

class Walker {
public:
    // Pictures go to folder/prefix-*.png, the walk's log to folder/prefix-walk.txt.
    Walker(std::string folder, std::string prefix, std::vector<WalkRule> rules = {});
    ~Walker();
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Runs the script on the walk's thread while this (the program's) thread runs `loop`, by default
    // answering events until the script has ended, with the application's idle work (bars and menus
    // brought up to date) as its run loop does it. A loop of the program's own (a dialog's DoModal)
    // must keep running until the script ends it. The failures' count.
    int Run(const std::function<void(Walker&)>& script, const std::function<void()>& loop = {});
    bool Done() const;

    // --- Called from the script.

    // Runs f on the program's thread and returns its value; a program that has not answered within 2 s
    // is a failure, one that has not answered within 30 s ends the process.
    template <typename F> auto OnUi(F f) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        struct Shared {
            std::mutex guard;
            std::condition_variable answered;
            bool done = false; // guarded by guard
            std::conditional_t<std::is_void_v<R>, int, std::optional<R>> value;
        };
        auto shared = std::make_shared<Shared>();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, &f] {
                if constexpr (std::is_void_v<R>)
                    f();
                else
                    shared->value = f();
                std::lock_guard lock(shared->guard);
                shared->done = true;
                shared->answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(shared->guard);
        // The program's start-up (before the walk's first step) is not held to the limit.
        const unsigned limit = static_cast<unsigned>(Scaled(m_stepping ? m_answerMs : 20000));
        if (!shared->answered.wait_for(lock, std::chrono::milliseconds(limit),
                                       [&] { return shared->done; })) {
            lock.unlock();
            Fail("the program did not answer within " + std::to_string(limit) + " ms");
            lock.lock();
            if (!shared->answered.wait_for(lock, std::chrono::milliseconds(Scaled(30000)),
                                           [&] { return shared->done; }))
                Hung();
        }
        if constexpr (!std::is_void_v<R>)
            return std::move(*shared->value);
    }

    // How long the program may take to answer (2 s unless a test knows of a slower step).
    void SetAnswerLimit(unsigned ms) { m_answerMs = ms; }
    // Run on the walk's thread after every item that opened a window which the walk then closed (another
    // program's included), and after a Last item's keys back (a person's next keys, checked where they
    // should arrive); the item's path is given.
    void AfterEachClosed(std::function<void(Walker&, const std::string&)> check) {
        m_afterClosed = std::move(check);
    }

    // Real X input: a click (button 1 left, 3 right) at a point of the screen, keys as xdotool names
    // them ("Escape", "alt+F4"), text typed (the milliseconds between keys: a short time types ahead of
    // what the keys open), its characters beyond ASCII on keys of their own first (KeysForText).
    bool Click(QPoint global, int button = 1, int count = 1);
    bool Key(const std::string& keys);
    bool Type(const std::string& text, int delayMs = 20);
    // Waits (bounded, polling the program) until the condition, run on the program's thread, holds.
    bool WaitFor(const std::function<bool()>& condition, unsigned timeoutMs = 5000);

    // Chooses every item of the bar's menus, the frame's toolbar buttons or the context menu a right
    // click at `where` opens, each once, closing what opens; the rules' Last items wait for Finish.
    void WalkMenuBar(const std::function<QMenuBar*()>& bar);
    void WalkToolBars(const std::function<QWidget*()>& frame);
    void WalkContextMenu(const std::function<QPoint()>& where);
    // Chooses the Last items the walks met, in the rules' order; after the final one `ended` must hold
    // (the program has closed).
    void Finish(const std::function<bool()>& ended = {});
    // Presses each enabled push button of a window of the program once (but those named in skip),
    // closing what each opens; the window itself stays. Paths are prefix + "/" + the button's text.
    void WalkButtons(quintptr window, const std::set<std::string>& skip, const std::string& prefix);
    // Goes through a wizard (a sheet of the program) to its end: each page's own buttons pressed once
    // (not Back, Next, Finish, Cancel or Help), then `fill` does what the page needs (run with the
    // caption `page` gives) and Next, else Finish, moves on.
    void WalkWizard(quintptr sheet, const std::function<std::string()>& page,
                    const std::function<void(const std::string&)>& fill, const std::string& prefix);
    // A window of the program whose title holds the text, once it shows; and a fresh look at one.
    std::optional<SeenWindow> WaitForWindow(const std::string& title, unsigned timeoutMs = 10000);
    std::optional<SeenWindow> Look(quintptr window);
    // The window once the window manager has framed it and the frame stays put, or nothing when it went.
    std::optional<SeenWindow> Placed(quintptr window);
    // The centre of a shown control of a window by its identifier (a sheet's active page first).
    std::optional<QPoint> ControlAt(quintptr window, int id);
    // Windows that what follows must leave open (a dialog that is the program), and no longer.
    void Keep(quintptr window);
    void Release(quintptr window);
    // Chooses one item by its path (a menu bar's, "Toolbar/..." or "Context/..."); whether it was there,
    // enabled, and chosen. What it opens is left open.
    bool Choose(const std::string& path);
    // After an item: pictures and closes whatever it opened (waiting `quietMs` for something to open),
    // checks sheets' tabs; whether the program still answers.
    bool Settle(const std::string& item, unsigned quietMs = 300);

    // Whether this walk chooses menu items by keys (see RunWalkByKeys).
    bool ByKeys() const { return m_byKeys; }

    // The windows the walk did not find at its start, the active one last.
    std::vector<SeenWindow> Opened();
    // Clicks the button of the open window whose text (without '&') is `text`.
    bool Press(const std::string& text);

    void Fail(const std::string& what);
    void Log(const std::string& line);
    void Shoot(const std::string& name);
    const WalkRule* RuleFor(const std::string& path) const;

private:
    [[noreturn]] void Hung();
    bool Xdo(const std::vector<std::string>& args);
    bool CloseWindow(const SeenWindow& seen);
    // Waits (bounded) until every message box of the program takes input.
    void WaitForBoxes();
    void CheckTabs(const SeenWindow& sheet);
    // Visible top-level windows of other programs that came after the walk began (not those put into
    // the program's own windows): X window and title.
    std::vector<std::pair<unsigned long, std::string>> ForeignWindows();
    QPoint WaitForPopupItem(const std::string& text, bool* enabled, bool* submenu, bool* found);
    std::vector<std::string> ListMenu(const std::function<QMenuBar*()>& bar);
    std::vector<std::string> ListPopup(const std::string& prefix);
    void WalkPaths(const std::vector<std::string>& entries);
    bool CloseMenus();
    void ChooseAndSettle(const std::string& path);
    // Opens the bar's menu of the title by Alt and its letter; whether it opened.
    bool OpenTitleByKeys(const std::string& title);
    // Goes to the item of the open popup by keys and chooses it (a submenu opens); whether it did.
    bool KeyToItem(const std::string& text);

    bool m_byKeys = false;
    std::string m_folder, m_prefix;
    std::vector<WalkRule> m_rules;
    std::set<quintptr> m_base;             // the program's windows when the walk began
    std::set<unsigned long> m_foreignBase; // other programs' windows then
    std::set<std::string> m_sheetsChecked;
    std::set<std::string> m_last; // Last items met by the walks
    std::set<std::string> m_shots;
    std::function<void(Walker&, const std::string&)> m_afterClosed;
    std::function<QMenuBar*()> m_bar;
    std::function<QWidget*()> m_frame;
    std::function<QPoint()> m_contextAt;
    mutable std::mutex m_guard;
    bool m_done = false;   // guarded by m_guard
    int m_failures = 0;    // guarded by m_guard
    std::string m_current; // the item under way; guarded by m_guard
    int m_shotCount = 0;
    unsigned m_answerMs = 2000;
    std::atomic<bool> m_stepping{false}; // set by the first item chosen or pressed
    struct {
        QPoint at;
        int button = 0;
        std::chrono::steady_clock::time_point time;
    } m_lastClick; // the walk's own thread only
    FILE* m_log = nullptr;
};

} // namespace qrt::test
