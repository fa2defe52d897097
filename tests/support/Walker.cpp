/*
 * Drives the program's own Qt windows from outside, as a person would, and reports what goes
 * wrong. Run starts the caller's script on a separate "person" thread, while the calling thread
 * runs the program's loop and pumps its events. The script moves the pointer and types through
 * xdotool processes and reads widget state through OnUi. Menu bars, toolbars and context menus are
 * first listed into paths such as "File > Open", with "\t(grey)" marking disabled items. Each path
 * is then chosen, and Settle shoots, checks and closes every window that opens until the screen
 * stays quiet. WalkRule entries change how single paths are treated, and m_guard guards the
 * current item, the failure count and the done flag shared by both threads.
 */
#include "Walker.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleHints>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WindowSystem.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"

namespace qrt::test {
namespace {

using Clock = std::chrono::steady_clock;

// A menu or button text as a person reads it: no '&' marks, no accelerator after the tab.
std::string Clean(const QString& text) {
    // Everything from the first tab on is dropped, then each '&' is skipped and the character
    // after it kept, so "&&" becomes "&" and "Save &As...\tCtrl+S" becomes "Save As..."; a lone
    // '&' at the very end stays.
    std::string in = text.toStdString();
    if (const std::size_t tab = in.find('\t'); tab != std::string::npos)
        in.erase(tab);
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size())
            ++i;
        out += in[i] == '\n' ? ' ' : in[i];
    }
    return out;
}

// The key that types a menu text's '&' letter, as xdotool names it; empty when it has none.
std::string MnemonicKey(const QString& text) {
    // An "&&" pair is an escaped ampersand and is stepped over, so "Fish && &Chips" gives "c" and
    // "&File" gives "f"; only the first single '&' counts, and a character outside a-z and 0-9
    // after it gives no key.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const char letter = text[i + 1].toLower().toLatin1();
        return (letter >= 'a' && letter <= 'z') || (letter >= '0' && letter <= '9') ? std::string(1, letter)
                                                                                    : std::string();
    }
    return {};
}

constexpr char kByKeys[] = "QRT_WALK_BY_KEYS"; // set in the environment of a child that walks by keys

// "Edit > Find > Next" splits into "Edit", "Find" and "Next"; a path without " > " gives one part,
// and an empty path gives one empty part, so parts[0] always exists.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t mark; (mark = path.find(" > ", at)) != std::string::npos; at = mark + 3)
        parts.push_back(path.substr(at, mark - at));
    parts.push_back(path.substr(at));
    return parts;
}

// Waits for a short while on nothing: the pause between two looks at the screen.
void Pause(unsigned ms) {
    // With no descriptors, poll only sleeps for the timeout.
    poll(nullptr, 0, static_cast<int>(ms));
}

QPoint Centre(QWidget* widget, const QRect& area) {
    return widget->mapToGlobal(area.center());
}

// Tooltips, splash screens, tip labels and rubber bands come and go on their own, so they never
// count as windows an item opened.
bool IsOurs(QWidget* widget) {
    return widget->isVisible() && widget->windowType() != Qt::ToolTip &&
           widget->windowType() != Qt::SplashScreen && !widget->inherits("QTipLabel") &&
           !widget->inherits("QRubberBand");
}

// The widget's address is its id, later compared with each top-level widget's address. A window is
// active when it is the active popup, or when no popup is open and it is the active window. Its
// kind is decided in this order: popup, message box, file dialog, dialog, window. Only visible,
// enabled push buttons whose own window is this one are listed, so buttons of nested windows are
// left out. Only the first visible tab bar with at least two tabs is recorded.
SeenWindow Describe(QWidget* window) {
    SeenWindow seen;
    seen.id = reinterpret_cast<quintptr>(window);
    seen.title = window->windowTitle().toStdString();
    seen.active = window == QApplication::activePopupWidget() ||
                  (!QApplication::activePopupWidget() && window->isActiveWindow());
    seen.frame = FrameOf(window);
    if (qobject_cast<QMenu*>(window) || (window->windowFlags() & Qt::Popup) == Qt::Popup)
        seen.kind = "popup";
    else if (auto* box = qobject_cast<QMessageBox*>(window)) {
        seen.kind = "message box";
        seen.text = box->text().toStdString();
    } else if (qobject_cast<QFileDialog*>(window))
        seen.kind = "file dialog";
    else if (window->isModal() || window->inherits("QDialog"))
        seen.kind = "dialog";
    else
        seen.kind = "window";
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && button->isEnabled() && button->window() == window)
            seen.buttons.push_back({Clean(button->text()), Centre(button, button->rect())});
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        if (!tabs->isVisible() || tabs->count() < 2)
            continue;
        seen.tabBar = reinterpret_cast<quintptr>(tabs);
        seen.currentTab = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            seen.tabs.push_back(Centre(tabs, tabs->tabRect(i)));
            seen.tabTexts.push_back(Clean(tabs->tabText(i)));
        }
        break;
    }
    return seen;
}

// The items of the popup open now: text, enabled, whether it opens a submenu, where.
struct PopupItem {
    std::string text;
    bool enabled = false;
    bool submenu = false;
    QPoint at;
};

// A null menu gives an empty list. Separators and hidden actions are skipped, so indexes here do
// not match the menu's action list.
std::vector<PopupItem> ItemsOf(QMenu* menu) {
    std::vector<PopupItem> items;
    for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        items.push_back({Clean(action->text()), action->isEnabled(), action->menu() != nullptr,
                         Centre(menu, menu->actionGeometry(action))});
    }
    return items;
}

} // namespace

// The child takes the variable from the environment at its start; removing it afterwards means
// later children of this test walk by pointer again.
int RunWalkByKeys(const std::string& child, const std::vector<std::string>& args, int timeoutMs) {
    setenv(kByKeys, "1", 1);
    const int result = RunChild(child, args, timeoutMs);
    unsetenv(kByKeys);
    return result;
}

Walker::Walker(std::string folder, std::string prefix, std::vector<WalkRule> rules)
    : m_folder(std::move(folder)), m_prefix(std::move(prefix)), m_rules(std::move(rules)) {
    // Only the exact value "1" turns on the walk by keys. Its "-keys" prefix gives that walk's log
    // and shots names apart from the pointer walk's. When the walk file cannot be opened, m_log
    // stays null and Log writes to stderr alone.
    const char* byKeys = std::getenv(kByKeys);
    m_byKeys = byKeys && std::string(byKeys) == "1";
    if (m_byKeys)
        m_prefix += "-keys";
    m_log = std::fopen((m_folder + "/" + m_prefix + "-walk.txt").c_str(), "w");
}

Walker::~Walker() {
    if (m_log)
        std::fclose(m_log);
}

// Windows already open are put in m_base, so Opened never takes them for something an item opened.
// After the program's loop returns, this thread pumps events until the person thread sets m_done,
// for at most 30 minutes. At about 20 ms intervals it also calls the application's OnIdle, up to 8
// times or until that returns false. The result is the number of failures.
int Walker::Run(const std::function<void(Walker&)>& script, const std::function<void()>& loop) {
    // The application object must be there before the walk asks it anything.
    qrt::ui::ProcessPendingEvents();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (IsOurs(window))
            m_base.insert(reinterpret_cast<quintptr>(window));
    // The lambda captures by reference, which is sound only because person is joined before Run
    // returns; windows of other programs already on screen go to m_foreignBase, so Settle never
    // closes them.
    std::thread person([&] {
        for (const auto& [id, title] : ForeignWindows())
            m_foreignBase.insert(id);
        script(*this);
        std::lock_guard lock(m_guard);
        m_done = true;
    });
    if (loop)
        loop();
    // The walk may outlive the program's own loop; its thread still answers until the walk ends.
    auto idleAt = Clock::now();
    PumpEvents(
        [&] {
            if (Clock::now() - idleAt > std::chrono::milliseconds(20)) {
                if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
                    for (LONG count = 0; count < 8 && app->OnIdle(count); ++count) {
                    }
                idleAt = Clock::now();
            }
            return Done();
        },
        30 * 60 * 1000);
    person.join();
    std::lock_guard lock(m_guard);
    return m_failures;
}

bool Walker::Done() const {
    std::lock_guard lock(m_guard);
    return m_done;
}

// The count and the current item are read under m_guard, because Fail is called from the person
// thread while Run reads m_failures; the logging happens after the lock is released.
void Walker::Fail(const std::string& what) {
    std::string item;
    {
        std::lock_guard lock(m_guard);
        ++m_failures;
        item = m_current;
    }
    Log("FAILED " + (item.empty() ? "" : item + ": ") + what);
}

// Each line goes to stderr with the milliseconds since the process's first Log and the prefix; the
// walk file gets the same text without the prefix and its ": ".
void Walker::Log(const std::string& line) {
    static const auto start = Clock::now();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const std::string text = m_prefix + ": " + line + "\n";
    std::fprintf(stderr, "%6lld ", ms);
    std::fputs(text.c_str(), stderr);
    if (m_log) {
        std::fputs(text.c_str() + m_prefix.size() + 2, m_log);
        std::fflush(m_log);
    }
}

// _exit skips destructors and stdio flushing, so stderr is flushed by hand first; the parent's
// WaitChild then sees exit status 31.
void Walker::Hung() {
    std::string item;
    {
        std::lock_guard lock(m_guard);
        item = m_current;
    }
    Log("FAILED " + item + ": the program has not answered for 30 s; the walk ends here");
    std::fflush(stderr);
    _exit(31);
}

// Each name is shot only once per walk. The file name carries a running number, and every
// character but a letter, digit or '-' becomes '_', so prefix "main" and name "File > Open" as
// third shot give "main-3-File___Open".
void Walker::Shoot(const std::string& name) {
    if (m_shots.count(name))
        return;
    m_shots.insert(name);
    const std::string file = m_prefix + "-" + std::to_string(++m_shotCount) + "-" + name;
    std::string safe;
    for (char c : file)
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    OnUi([&] { qrt::test::Shoot(m_folder, safe); });
}

const WalkRule* Walker::RuleFor(const std::string& path) const {
    for (const WalkRule& rule : m_rules)
        if (rule.path == path)
            return &rule;
    return nullptr;
}

// Each xdotool call is its own process and is waited for through a pidfd for at most 20 s, scaled.
// One still running after that is killed, reaped and counted as failed. Success needs exit status
// 0.
bool Walker::Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> command{"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    Step(command);
    const pid_t pid = Spawn(command);
    if (pid <= 0)
        return false;
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{handle, POLLIN, 0};
    if (handle >= 0) {
        poll(&ended, 1, Scaled(20000));
        close(handle);
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The button numbers follow the X convention, with 1 left and 3 right. A count above 1 repeats the
// click with 80 ms between clicks.
bool Walker::Click(QPoint global, int button, int count) {
    WaitForBoxes();
    m_stepping = true;
    // A second click of the button on the same spot within the double-click time is a double click to
    // the program (a right one opens no context menu); a person's separate clicks are further apart.
    static const auto [interval, distance] = OnUi([] {
        const QStyleHints* hints = QGuiApplication::styleHints();
        return std::make_pair(std::chrono::milliseconds(hints->mouseDoubleClickInterval() + 50),
                              hints->mouseDoubleClickDistance());
    });
    // With an interval of 400 ms, a second single click of the same button within the double-click
    // distance of the last waits until 450 ms have passed since that one.
    if (count == 1 && button == m_lastClick.button && (global - m_lastClick.at).manhattanLength() <= distance)
        while (Clock::now() < m_lastClick.time + interval)
            Pause(20);
    m_lastClick = {global, button, Clock::now()};
    // No --sync: it waits for ever when the pointer is grabbed (a popup menu open); the server takes the
    // move and the click in order anyway.
    std::vector<std::string> args{"mousemove", std::to_string(global.x()), std::to_string(global.y()),
                                  "click"};
    if (count > 1)
        args.insert(args.end(), {"--repeat", std::to_string(count), "--delay", "80"});
    args.push_back(std::to_string(button));
    return Xdo(args);
}

// Keys wait, as a person does, until a box that came up shows its buttons active: before that it drops
// them.
bool Walker::Key(const std::string& keys) {
    WaitForBoxes();
    return Xdo({"key", "--clearmodifiers", keys});
}

// Text that KeysForText refuses is failed before anything is typed; delayMs is the pause between
// typed characters.
bool Walker::Type(const std::string& text, int delayMs) {
    WaitForBoxes();
    if (!KeysForText(text)) {
        Fail("the keyboard has no free key for the characters of \"" + text + "\"");
        return false;
    }
    return Xdo({"type", "--delay", std::to_string(delayMs), text});
}

// The condition is checked at least once, even with a zero timeout, and then every 20 ms; false
// means the deadline passed with the condition still false.
bool Walker::WaitFor(const std::function<bool()>& condition, unsigned timeoutMs) {
    const auto deadline = Deadline(static_cast<int>(timeoutMs));
    while (!OnUi(condition)) {
        if (Clock::now() > deadline)
            return false;
        Pause(20);
    }
    return true;
}

// stable_partition moves the active window to the end and keeps the others in their order, so
// callers take open.back() as the window in front.
std::vector<SeenWindow> Walker::Opened() {
    return OnUi([&] {
        std::vector<SeenWindow> seen;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (IsOurs(window) && !m_base.count(reinterpret_cast<quintptr>(window)))
                seen.push_back(Describe(window));
        std::stable_partition(seen.begin(), seen.end(), [](const SeenWindow& w) { return !w.active; });
        return seen;
    });
}

// The result is ignored: after 5 s the walk goes on even with a box that still refuses input.
void Walker::WaitForBoxes() {
    // A box takes clicks and keys (and shows its buttons enabled) once input has rested a moment since
    // it came up.
    WaitFor(
        [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(top) && top->isVisible() &&
                    !qrt::ui::MessageBoxTakesInput(top))
                    return false;
            return true;
        },
        5000);
}

// Open windows are searched from the active one backwards, and the first button whose cleaned text
// matches is clicked; false when no open window has it.
bool Walker::Press(const std::string& text) {
    WaitForBoxes();
    const std::vector<SeenWindow> open = Opened();
    for (auto window = open.rbegin(); window != open.rend(); ++window)
        for (const SeenWindow::Button& button : window->buttons)
            if (button.text == text)
                return Click(button.at);
    return false;
}

// Lists visible named X windows with xdotool, each call bounded to 5 s, as lines of the form "id
// name". A line whose id parses as 0 is dropped, and so are this program's own top-level windows
// and any in m_foreignBase.
std::vector<std::pair<unsigned long, std::string>> Walker::ForeignWindows() {
    const std::string listing = Shell(
        "for w in $(timeout 5 /usr/bin/xdotool search --onlyvisible --maxdepth 2 --name . 2>/dev/null); do "
        "echo \"$w $(timeout 5 /usr/bin/xdotool getwindowname $w 2>/dev/null)\"; done");
    const std::set<unsigned long> ours = OnUi([] {
        std::set<unsigned long> ids;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->internalWinId())
                ids.insert(top->internalWinId());
        return ids;
    });
    std::vector<std::pair<unsigned long, std::string>> windows;
    std::size_t at = 0;
    for (std::size_t end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = listing.substr(at, end - at);
        const std::size_t blank = line.find(' ');
        const unsigned long id = std::strtoul(line.c_str(), nullptr, 10);
        if (id && !ours.count(id) && !m_foreignBase.count(id))
            windows.emplace_back(id, blank == std::string::npos ? "" : line.substr(blank + 1));
    }
    return windows;
}

// At most five popups are closed, each Escape waiting up to 0.5 s for the active popup to change;
// true when no popup is left.
bool Walker::CloseMenus() {
    // Escape closes one menu at a time: a submenu's leaves its parent open.
    for (int i = 0; i < 5; ++i) {
        const quintptr open =
            OnUi([] { return reinterpret_cast<quintptr>(QApplication::activePopupWidget()); });
        if (!open)
            break;
        Key("Escape");
        WaitFor([open] { return reinterpret_cast<quintptr>(QApplication::activePopupWidget()) != open; },
                500);
    }
    // A bar left in its keyboard mode takes the next keys.
    if (OnUi([] {
            QWidget* focus = QApplication::focusWidget();
            return focus && qobject_cast<QMenuBar*>(focus);
        }))
        Key("Escape");
    return OnUi([] { return QApplication::activePopupWidget() == nullptr; });
}

bool Walker::CloseWindow(const SeenWindow& seen) {
    if (seen.kind == "message box")
        WaitForBoxes();
    // A message box is looked at again once it takes input, so its buttons are clicked where they
    // stand now rather than where they were first seen.
    const std::optional<SeenWindow> now = seen.kind == "message box" ? Look(seen.id) : std::nullopt;
    const SeenWindow& window = now ? *now : seen;
    const auto gone = [&](unsigned ms) {
        return WaitFor(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (reinterpret_cast<quintptr>(top) == window.id && top->isVisible())
                        return false;
                return true;
            },
            ms);
    };
    if (!window.active && window.kind != "popup") {
        // The window a person means to close is brought forward by a click on its title bar.
        const QRect inner = OnUi([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (reinterpret_cast<quintptr>(top) == window.id)
                    return top->geometry();
            return QRect();
        });
        // The click falls midway between the frame's top and the client area's top, inside the
        // title bar: a frame top of 100 and an inner top of 130 give y = 115. With no frame above,
        // no click is made.
        if (inner.top() > window.frame.top())
            Click(QPoint(window.frame.center().x(), (window.frame.top() + inner.top()) / 2));
    }
    // The window is closed in this order: Escape, then the first of Cancel, No, Close or OK it
    // shows, then Alt+F4. It waits 1.5 s after each of the first two and 3 s after the last.
    Key("Escape");
    if (gone(1500))
        return true;
    for (const char* answer : {"Cancel", "No", "Close", "OK"})
        for (const SeenWindow::Button& button : window.buttons)
            if (button.text == answer) {
                Log("  Escape left it open; pressing " + button.text);
                Click(button.at);
                if (gone(1500))
                    return true;
            }
    Log("  closing it with Alt+F4");
    Key("alt+F4");
    return gone(3000);
}

void Walker::CheckTabs(const SeenWindow& sheet) {
    // Every tab but the current one is clicked in order and shot; a tab that fails to switch is
    // still shot.
    for (std::size_t i = 0; i < sheet.tabs.size(); ++i) {
        if (static_cast<int>(i) == sheet.currentTab)
            continue;
        // Where the tab is now: the window manager may have placed the window since it was first seen.
        const std::optional<SeenWindow> now = Look(sheet.id);
        Click(now && now->tabs.size() == sheet.tabs.size() ? now->tabs[i] : sheet.tabs[i]);
        const bool switched = WaitFor(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    for (QTabBar* tabs : top->findChildren<QTabBar*>())
                        if (reinterpret_cast<quintptr>(tabs) == sheet.tabBar)
                            return tabs->currentIndex() == static_cast<int>(i);
                return false;
            },
            2000);
        if (!switched)
            Fail("the tab \"" + sheet.tabTexts[i] + "\" of \"" + sheet.title +
                 "\" did not switch on a click");
        Shoot(sheet.title + "-" + sheet.tabTexts[i]);
    }
}

// Each round closes the window in front, so nested boxes close from the top down. The loop ends
// after quietMs of quiet, after 60 s, after more than 12 windows, or at a window that would not
// close. The result says whether the program answered in time. m_afterClosed runs only when
// something was closed.
bool Walker::Settle(const std::string& item, unsigned quietMs) {
    const auto deadline = Deadline(60000);
    unsigned quiet = 0;
    int closed = 0;
    while (Clock::now() < deadline) {
        const std::vector<SeenWindow> open = Opened();
        if (open.empty()) {
            // Another program's window (a program the item started) is looked for now and then.
            const auto foreign = quiet % 250 == 0 ? ForeignWindows() : decltype(ForeignWindows())();
            if (!foreign.empty()) {
                quiet = 0;
                const auto& [id, title] = foreign.front();
                Log("  another program's window \"" + title + "\"");
                Shoot(item + "-" + title);
                Xdo({"windowactivate", "--sync", std::to_string(id), "key", "--clearmodifiers", "alt+F4"});
                bool gone = false;
                for (const auto deadline = Deadline(5000); !gone && Clock::now() < deadline;) {
                    gone = true;
                    for (const auto& [other, name] : ForeignWindows())
                        gone = gone && other != id;
                    if (!gone)
                        Pause(200);
                }
                Shoot(item + "-after-" + title);
                if (!gone) {
                    Fail("another program's window \"" + title + "\" did not close with Alt+F4");
                    // A foreign window that stays open is added to m_foreignBase, so the next
                    // rounds neither look at it nor try to close it again.
                    m_foreignBase.insert(id);
                } else {
                    ++closed;
                }
                continue;
            }
            if (quiet >= quietMs)
                break;
            Pause(50);
            quiet += 50;
            continue;
        }
        quiet = 0;
        SeenWindow top = Placed(open.back().id).value_or(open.back());
        Log("  opened " + top.kind + " \"" + top.title + "\"" +
            (top.text.empty() ? "" : " saying \"" + top.text + "\""));
        if (top.kind != "popup")
            Shoot(item + "-" + top.title);
        // insert(...).second is true only the first time a title is seen, so a sheet opened by
        // several items has its tabs checked once.
        if (!top.tabs.empty() && top.kind != "popup" && m_sheetsChecked.insert(top.title).second)
            CheckTabs(top);
        if (++closed > 12) {
            Fail("windows keep opening");
            break;
        }
        if (!CloseWindow(top)) {
            Fail(top.kind + " \"" + top.title + "\" did not close with Escape, Cancel or Alt+F4");
            break;
        }
    }
    // The program answers once all is closed (OnUi fails the walk past its answer limit).
    const auto asked = Clock::now();
    OnUi([] {});
    const bool answered =
        Clock::now() - asked < std::chrono::milliseconds(Scaled(static_cast<int>(m_answerMs)));
    if (answered && closed > 0 && m_afterClosed)
        m_afterClosed(*this, item);
    return answered;
}

// Waits up to 3 s for the open popup to list the item; when it never does, the outputs keep their
// defaults: false, false and a null point.
QPoint Walker::WaitForPopupItem(const std::string& text, bool* enabled, bool* submenu, bool* found) {
    PopupItem item;
    *found = WaitFor(
        [&] {
            for (const PopupItem& each : ItemsOf(qobject_cast<QMenu*>(QApplication::activePopupWidget())))
                if (each.text == text) {
                    item = each;
                    return true;
                }
            return false;
        },
        3000);
    *enabled = item.enabled;
    *submenu = item.submenu;
    return item.at;
}

// The first part is a menu title, "Toolbar" or "Context". Success only comes from sending the
// final click or key, and every failure closes the menus first. A toolbar button matches by
// tooltip, or by text when it has none. A disabled, missing or widgetless button returns false,
// and so does one whose point is null.
bool Walker::Choose(const std::string& path) {
    Step("choosing " + path);
    {
        std::lock_guard lock(m_guard);
        m_current = path;
    }
    const std::vector<std::string> parts = Split(path);
    quintptr menu = 0;
    if (parts[0] == "Toolbar") {
        const std::optional<QPoint> at = OnUi([&]() -> std::optional<QPoint> {
            QWidget* frame = m_frame ? m_frame() : nullptr;
            for (QToolBar* bar : frame ? frame->findChildren<QToolBar*>() : QList<QToolBar*>())
                for (QAction* action : bar->actions())
                    if (bar->isVisible() && !action->isSeparator() &&
                        Clean(action->toolTip().isEmpty() ? action->text() : action->toolTip()) == parts[1]) {
                        if (!action->isEnabled())
                            return std::nullopt;
                        QWidget* button = bar->widgetForAction(action);
                        return button ? Centre(button, button->rect()) : QPoint();
                    }
            return std::nullopt;
        });
        if (!at || at->isNull())
            return false;
        return Click(*at);
    }
    if (parts[0] != "Context") {
        const std::optional<std::pair<QPoint, quintptr>> title =
            OnUi([&]() -> std::optional<std::pair<QPoint, quintptr>> {
                QMenuBar* bar = m_bar ? m_bar() : nullptr;
                for (QAction* heading : bar ? bar->actions() : QList<QAction*>())
                    if (Clean(heading->text()) == parts[0])
                        return std::make_pair(Centre(bar, bar->actionGeometry(heading)),
                                              reinterpret_cast<quintptr>(heading->menu()));
                return std::nullopt;
            });
        if (!title) {
            Fail("no menu \"" + parts[0] + "\"");
            return false;
        }
        menu = title->second;
    }
    // For "Context", menu stays 0, so any popup that opens counts.
    const auto opened = [&] {
        QWidget* popup = QApplication::activePopupWidget();
        return popup && (!menu || reinterpret_cast<quintptr>(popup) == menu);
    };
    // A window back from full screen is framed again by the window manager a while later, and until then
    // the bar is not where the program thinks it is: a person clicks once it stands still.
    if (parts[0] != "Context")
        WaitFor(
            [&] {
                QMenuBar* bar = m_bar ? m_bar() : nullptr;
                QWidget* window = bar ? bar->window() : nullptr;
                return !window || window->isFullScreen() || FramedByWindowManager(window);
            },
            2000);
    // A click while the window is still being laid out again may miss: tried again.
    bool open = false;
    // By keys, the title opens through its Alt letter and the click loop below is skipped.
    // Otherwise up to three clicks, each given 2 s to open the menu; a context menu is opened with
    // button 3 and a title with button 1.
    if (m_byKeys && parts[0] != "Context")
        open = OpenTitleByKeys(parts[0]);
    for (int attempt = 0; attempt < 3 && !open && !(m_byKeys && parts[0] != "Context"); ++attempt) {
        Click(parts[0] == "Context" ? OnUi(m_contextAt) : OnUi([&] {
                  QMenuBar* bar = m_bar();
                  for (QAction* heading : bar ? bar->actions() : QList<QAction*>())
                      if (Clean(heading->text()) == parts[0])
                          return Centre(bar, bar->actionGeometry(heading));
                  return QPoint();
              }),
              parts[0] == "Context" ? 3 : 1);
        open = WaitFor(opened, 2000);
    }
    if (!open) {
        Fail("the menu did not open");
        CloseMenus();
        return false;
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        bool enabled = false, submenu = false, found = false;
        const QPoint at = WaitForPopupItem(parts[i], &enabled, &submenu, &found);
        if (!found || !enabled) {
            if (!found)
                Fail("no item \"" + parts[i] + "\"");
            CloseMenus();
            return false;
        }
        // The last part is chosen; every earlier part must bring up a popup other than the one
        // that was active before it.
        if (i + 1 == parts.size())
            return m_byKeys ? KeyToItem(parts[i]) : Click(at);
        const quintptr before =
            OnUi([] { return reinterpret_cast<quintptr>(QApplication::activePopupWidget()); });
        if (m_byKeys)
            KeyToItem(parts[i]);
        else
            Click(at);
        if (!WaitFor([&] {
                return reinterpret_cast<quintptr>(QApplication::activePopupWidget()) != before &&
                       QApplication::activePopupWidget() != nullptr;
            })) {
            Fail("the submenu \"" + parts[i] + "\" did not open");
            CloseMenus();
            return false;
        }
    }
    return false;
}

// The paths of a menu bar's items with whether each is enabled; every title and submenu is opened to
// see its items as the program fills them.
std::vector<std::string> Walker::ListMenu(const std::function<QMenuBar*()>& bar) {
    std::vector<std::string> paths;
    const std::vector<std::string> titles = OnUi([&] {
        std::vector<std::string> texts;
        for (QAction* heading : bar() ? bar()->actions() : QList<QAction*>())
            if (heading->isVisible())
                texts.push_back(Clean(heading->text()));
        return texts;
    });
    // A title that does not open is failed and skipped; each that opens is shot, its items listed
    // by ListPopup, then closed.
    for (const std::string& title : titles) {
        const QPoint at = OnUi([&] {
            for (QAction* heading : bar()->actions())
                if (Clean(heading->text()) == title)
                    return Centre(bar(), bar()->actionGeometry(heading));
            return QPoint();
        });
        if (m_byKeys)
            OpenTitleByKeys(title);
        else
            Click(at);
        if (!WaitFor([] { return QApplication::activePopupWidget() != nullptr; })) {
            Fail("the menu \"" + title + "\" did not open");
            continue;
        }
        Shoot("menu-" + title);
        for (const std::string& path : ListPopup(title))
            paths.push_back(path);
        CloseMenus();
    }
    return paths;
}

// A Slow rule needs 4 s of quiet before the item counts as settled instead of 300 ms. After that,
// ready is awaited for up to 30 s, the rule's then keys are pressed with a further settle, and
// restore runs through OnUi.
void Walker::ChooseAndSettle(const std::string& path) {
    const WalkRule* rule = RuleFor(path);
    Log("choosing " + path);
    if (!Choose(path)) {
        Log("  grey");
        CloseMenus();
        return;
    }
    Settle(path, rule && rule->kind == WalkRule::Slow ? 4000 : 300);
    CloseMenus();
    if (rule && rule->ready && !WaitFor(rule->ready, 30000))
        Fail(path + ": what it opens did not come");
    if (rule && !rule->then.empty()) {
        Log("  then " + rule->then);
        Key(rule->then);
        Settle(path);
    }
    if (rule && rule->restore)
        OnUi(rule->restore);
}

// An entry is a path, optionally followed by a tab and a note. A note other than "(grey)", such as
// "(its submenu did not open)", is only logged. Grey and plain entries are chosen in turn,
// LeaveOut paths are logged and skipped, and Last paths are kept for Finish.
void Walker::WalkPaths(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        const std::size_t tab = entry.find('\t');
        const std::string path = entry.substr(0, tab);
        // A grey item is looked at again in its turn: an earlier one may have enabled it (Start
        // Capture enables Stop Capture).
        if (tab != std::string::npos && entry.find("(grey)", tab) == std::string::npos) {
            Log(path + ": " + entry.substr(tab + 1));
            continue;
        }
        const WalkRule* rule = RuleFor(path);
        if (rule && rule->kind == WalkRule::LeaveOut) {
            Log(path + ": left out, " + rule->why);
            continue;
        }
        if (rule && rule->kind == WalkRule::Last) {
            m_last.insert(path);
            continue;
        }
        ChooseAndSettle(path);
    }
    std::lock_guard lock(m_guard);
    m_current.clear();
}

// Last items run in the order of m_rules, not the order they were met, and only those the walk
// met. The ended condition is checked only after the final one, for up to 5 s.
void Walker::Finish(const std::function<bool()>& ended) {
    std::vector<const WalkRule*> ordered;
    for (const WalkRule& rule : m_rules)
        if (rule.kind == WalkRule::Last && m_last.count(rule.path))
            ordered.push_back(&rule);
    for (const WalkRule* each : ordered) {
        const WalkRule& rule = *each;
        Log("choosing " + rule.path + " (last: " + rule.why + ")");
        if (rule.prepare)
            OnUi(rule.prepare);
        if (!Choose(rule.path)) {
            Log("  grey");
            CloseMenus();
            continue;
        }
        // An item with a way back to take may open what it opens slowly (another program's window).
        Settle(rule.path, rule.then.empty() && !rule.slowLast ? 300 : 4000);
        CloseMenus();
        if (rule.ready && !WaitFor(rule.ready, 30000))
            Fail(rule.path + ": what it opens did not come");
        if (!rule.then.empty()) {
            Log("  then " + rule.then);
            Key(rule.then);
            // The keys closed what the item opened (editing in place): the person types on.
            if (Settle(rule.path) && m_afterClosed)
                m_afterClosed(*this, rule.path + ", then " + rule.then);
        }
        if (ended && each == ordered.back() && !WaitFor(ended, 5000))
            Fail("the program did not end");
    }
    std::lock_guard lock(m_guard);
    m_current.clear();
}

// A window that is still not active after 3 s is failed, but the keys are sent anyway. Alt with
// the title's letter is tried three times, with the menus closed between tries.
bool Walker::OpenTitleByKeys(const std::string& title) {
    const auto heading = [&]() -> std::pair<std::string, quintptr> {
        QMenuBar* bar = m_bar ? m_bar() : nullptr;
        for (QAction* each : bar ? bar->actions() : QList<QAction*>())
            if (Clean(each->text()) == title)
                return {MnemonicKey(each->text()), reinterpret_cast<quintptr>(each->menu())};
        return {};
    };
    const auto [letter, menu] = OnUi(heading);
    if (letter.empty()) {
        Fail("the menu \"" + title + "\" has no letter to open it by keys");
        return false;
    }
    // The keys go to the active window: the frame once what the last item opened has closed.
    if (!WaitFor(
            [&] {
                QMenuBar* bar = m_bar ? m_bar() : nullptr;
                return bar && bar->window()->isActiveWindow();
            },
            3000))
        Fail("the window was not active for the keys of \"" + title + "\"");
    const auto opened = [menu = menu] {
        QWidget* popup = QApplication::activePopupWidget();
        return popup && reinterpret_cast<quintptr>(popup) == menu;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        Key("alt+" + letter);
        if (WaitFor(opened, 2000))
            return true;
        CloseMenus();
    }
    return false;
}

bool Walker::KeyToItem(const std::string& text) {
    struct Target {
        quintptr menu = 0, action = 0;
        std::string letter;
        bool shared = false;
        int count = 0;
    };
    // When several enabled items share the text, the last one in the menu is taken.
    const Target target = OnUi([&] {
        Target found;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* wanted = nullptr;
        for (QAction* action : menu ? menu->actions() : QList<QAction*>())
            if (!action->isSeparator() && action->isVisible() && action->isEnabled() &&
                Clean(action->text()) == text)
                wanted = action;
        if (!wanted)
            return found;
        found.menu = reinterpret_cast<quintptr>(menu);
        found.action = reinterpret_cast<quintptr>(wanted);
        found.letter = MnemonicKey(wanted->text());
        for (QAction* action : menu->actions()) {
            found.count += !action->isSeparator();
            if (action != wanted && action->isVisible() && action->isEnabled() && !found.letter.empty() &&
                MnemonicKey(action->text()) == found.letter)
                found.shared = true;
        }
        return found;
    });
    if (!target.action) {
        Fail("no enabled item \"" + text + "\" to choose by keys");
        return false;
    }
    // A letter that no other visible, enabled item uses chooses the item at once.
    if (!target.letter.empty() && !target.shared)
        return Key(target.letter);
    const auto highlighted = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return reinterpret_cast<quintptr>(menu) == target.menu && menu->activeAction() &&
               reinterpret_cast<quintptr>(menu->activeAction()) == target.action;
    };
    const auto active = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu ? reinterpret_cast<quintptr>(menu->activeAction()) : quintptr(0);
    };
    // Otherwise the key is the shared letter, which moves between the items holding it, or Down
    // when there is none. Return is pressed once the item is highlighted, with each press given 1
    // s to move the highlight.
    const std::string step = target.letter.empty() ? "Down" : target.letter;
    // count includes hidden and disabled items, and two more tries are allowed: a menu of 5
    // non-separator items allows 7 presses.
    for (int i = 0; i <= target.count + 1; ++i) {
        if (OnUi(highlighted))
            return Key("Return");
        const quintptr before = OnUi(active);
        Key(step);
        WaitFor([&] { return active() != before; }, 1000);
    }
    Fail("the item \"" + text + "\" could not be reached by keys");
    return false;
}

void Walker::WalkMenuBar(const std::function<QMenuBar*()>& bar) {
    // The bar is kept for Choose and OpenTitleByKeys, which look up titles again for each path.
    m_bar = bar;
    WalkPaths(ListMenu(bar));
}

void Walker::WalkToolBars(const std::function<QWidget*()>& frame) {
    m_frame = frame;
    // Disabled buttons get "\t(grey)", so WalkPaths still tries them in their turn.
    const std::vector<std::string> buttons = OnUi([&] {
        std::vector<std::string> list;
        QWidget* window = frame();
        for (QToolBar* bar : window ? window->findChildren<QToolBar*>() : QList<QToolBar*>())
            if (bar->isVisible())
                for (QAction* action : bar->actions())
                    if (!action->isSeparator() && action->isVisible())
                        list.push_back(
                            "Toolbar > " +
                            Clean(action->toolTip().isEmpty() ? action->text() : action->toolTip()) +
                            (action->isEnabled() ? "" : "\t(grey)"));
        return list;
    });
    if (buttons.empty())
        Log("no toolbar is shown");
    if (!m_byKeys) {
        WalkPaths(buttons);
        return;
    }
    // A walk by keys leaves the buttons to the pointer's walk, but for those that must come last: the
    // items after them may need what they open.
    Log("toolbar buttons are left to the pointer's walk but for those that come last");
    for (const std::string& entry : buttons) {
        const std::string path = entry.substr(0, entry.find('\t'));
        if (const WalkRule* rule = RuleFor(path); rule && rule->kind == WalkRule::Last)
            m_last.insert(path);
    }
}

// Only one level of submenus is opened; items of a deeper submenu are listed as leaves. A disabled
// or plain item goes straight into the list, and after a submenu is listed Escape returns to the
// parent popup for up to 1 s.
std::vector<std::string> Walker::ListPopup(const std::string& prefix) {
    std::vector<std::string> paths;
    const std::vector<PopupItem> items =
        OnUi([] { return ItemsOf(qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
    for (const PopupItem& item : items) {
        if (!item.submenu || !item.enabled) {
            paths.push_back(prefix + " > " + item.text + (item.enabled ? "" : "\t(grey)"));
            continue;
        }
        const quintptr top =
            OnUi([] { return reinterpret_cast<quintptr>(QApplication::activePopupWidget()); });
        if (m_byKeys)
            KeyToItem(item.text);
        else
            Click(item.at);
        if (!WaitFor([&] {
                return QApplication::activePopupWidget() &&
                       reinterpret_cast<quintptr>(QApplication::activePopupWidget()) != top;
            })) {
            paths.push_back(prefix + " > " + item.text + "\t(its submenu did not open)");
            continue;
        }
        Shoot("menu-" + prefix + "-" + item.text);
        for (const PopupItem& sub :
             OnUi([] { return ItemsOf(qobject_cast<QMenu*>(QApplication::activePopupWidget())); }))
            paths.push_back(prefix + " > " + item.text + " > " + sub.text + (sub.enabled ? "" : "\t(grey)"));
        Key("Escape"); // back to the parent popup
        WaitFor([&] { return reinterpret_cast<quintptr>(QApplication::activePopupWidget()) == top; }, 1000);
    }
    return paths;
}

void Walker::WalkContextMenu(const std::function<QPoint()>& where) {
    // Kept so that Choose can open the context menu again with a right click for each "Context >
    // ..." path.
    m_contextAt = where;
    Click(OnUi(where), 3);
    if (!WaitFor([] { return QApplication::activePopupWidget() != nullptr; })) {
        Shoot("no-context-menu");
        Fail("a right click opened no menu");
        return;
    }
    Shoot("context-menu");
    const std::vector<std::string> paths = ListPopup("Context");
    CloseMenus();
    WalkPaths(paths);
}

// A window in m_base is not seen by Opened, so Settle leaves it open.
void Walker::Keep(quintptr window) {
    m_base.insert(window);
}

void Walker::Release(quintptr window) {
    m_base.erase(window);
}

// The first visible window of the program whose title contains the text; windows in m_base are
// found too.
std::optional<SeenWindow> Walker::WaitForWindow(const std::string& title, unsigned timeoutMs) {
    std::optional<SeenWindow> found;
    WaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (IsOurs(top) && top->windowTitle().toStdString().find(title) != std::string::npos) {
                    found = Describe(top);
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

// A window that is hidden or gone also ends the wait. Then up to 20 looks 50 ms apart wait until
// the frame is the same twice in a row; nullopt when the window has gone.
std::optional<SeenWindow> Walker::Placed(quintptr window) {
    // Before the manager has framed it, the window stands where the frame will push it from (a click
    // would land a title bar's height off), and may rest there a while on a busy machine.
    if (!WaitFor(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (reinterpret_cast<quintptr>(top) == window)
                        return !top->isVisible() || FramedByWindowManager(top);
                return true;
            },
            10000))
        Fail("the window manager did not frame the window");
    std::optional<SeenWindow> seen = Look(window);
    for (int i = 0; i < 20 && seen; ++i) {
        Pause(50);
        const std::optional<SeenWindow> again = Look(window);
        if (!again || again->frame == seen->frame)
            return again;
        seen = again;
    }
    return seen;
}

std::optional<SeenWindow> Walker::Look(quintptr window) {
    return OnUi([&]() -> std::optional<SeenWindow> {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (reinterpret_cast<quintptr>(top) == window && top->isVisible())
                return Describe(top);
        return std::nullopt;
    });
}

// Buttons come from the first look but are clicked where a fresh look finds them, and each click
// is followed by Settle. insert(...).second is true only when the window was not yet in m_base, so
// only a window this walk added is released afterwards.
void Walker::WalkButtons(quintptr window, const std::set<std::string>& skip, const std::string& prefix) {
    const std::optional<SeenWindow> first = Look(window);
    if (!first)
        return;
    // A window that was there from the start stays one of the walk's own.
    const bool kept = m_base.insert(window).second;
    for (const SeenWindow::Button& button : first->buttons) {
        const std::string path = prefix + " > " + button.text;
        if (skip.count(button.text))
            continue;
        const WalkRule* rule = RuleFor(path);
        if (rule && rule->kind == WalkRule::LeaveOut) {
            Log(path + ": left out, " + rule->why);
            continue;
        }
        {
            std::lock_guard lock(m_guard);
            m_current = path;
        }
        Log("pressing " + path);
        // Pressed where it is now: an earlier button may have moved or greyed it.
        const std::optional<SeenWindow> now = Look(window);
        std::optional<QPoint> target;
        if (now)
            for (const SeenWindow::Button& each : now->buttons)
                if (each.text == button.text)
                    target = each.at;
        if (!target) {
            Log("  grey or gone when pressed");
            continue;
        }
        Click(*target);
        Settle(path, rule && rule->kind == WalkRule::Slow ? 4000 : 300);
    }
    if (kept)
        Release(window);
    std::lock_guard lock(m_guard);
    m_current.clear();
}

// Walks at most 24 steps, ending when the sheet has gone. A new page is logged, shot and has its
// non-navigation buttons walked. fill, when given, runs with the sheet kept open, followed by a
// settle. Next > is pressed when shown, Finish otherwise. Seeing the same page twice in a row
// fails the walk and closes the sheet; coming back to an earlier page does not.
void Walker::WalkWizard(quintptr sheet, const std::function<std::string()>& page,
                        const std::function<void(const std::string&)>& fill, const std::string& prefix) {
    const std::set<std::string> navigation{"< Back", "Next >", "Finish", "Cancel", "Help"};
    std::set<std::string> visited;
    std::string previous;
    // A page is told by its sheet's active page and that page's caption.
    const auto current = [&] {
        if (page)
            return page();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (reinterpret_cast<quintptr>(top) == sheet) {
                const qrt::ui::ModalWindow look(qrt::ui::ModalKind::PropertySheet, qrt::ui::HandleOf(top));
                // The caption is the page number counted from 1 followed by its title, for example
                // "2 Options".
                return std::to_string(look.ActivePage() + 1) + " " + look.PageCaption(look.ActivePage());
            }
        return std::string();
    };
    const auto giveUp = [&](const std::string& why) {
        Fail(why);
        if (const std::optional<SeenWindow> open = Look(sheet))
            CloseWindow(*open);
    };
    for (int step = 0; step < 24 && Look(sheet); ++step) {
        const std::string caption = OnUi(current);
        if (visited.insert(caption).second) {
            Log("page \"" + caption + "\"");
            Shoot(prefix + "-" + caption);
            WalkButtons(sheet, navigation, prefix + " > " + caption);
        } else if (caption == previous) {
            giveUp("the page \"" + caption + "\" did not move on");
            return;
        }
        if (fill) {
            Keep(sheet);
            fill(caption);
            Settle(prefix + " > " + caption);
            Release(sheet);
        }
        previous = caption;
        const std::optional<SeenWindow> now = Look(sheet);
        if (!now)
            break;
        bool pressed = false;
        // Next > is looked for first, and once a click succeeds no other button is clicked.
        for (const char* move : {"Next >", "Finish"})
            for (const SeenWindow::Button& button : now->buttons)
                if (!pressed && button.text == move) {
                    Log("pressing " + button.text);
                    pressed = Click(button.at);
                }
        if (!pressed) {
            giveUp("the page \"" + caption + "\" has neither Next nor Finish enabled");
            return;
        }
        Keep(sheet);
        Settle(prefix + " > " + caption);
        Release(sheet);
    }
    if (Look(sheet))
        giveUp("the wizard did not end");
}

// The centre, in screen coordinates, of the visible control with this id in the given window, or
// nullopt.
std::optional<QPoint> Walker::ControlAt(quintptr window, int id) {
    return OnUi([&]() -> std::optional<QPoint> {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (reinterpret_cast<quintptr>(top) != window)
                continue;
            const qrt::ui::ModalWindow look(qrt::ui::ModalKind::PropertySheet, qrt::ui::HandleOf(top));
            QWidget* control = qrt::ui::WidgetOf(look.Item(id));
            if (control && control->isVisible())
                return Centre(control, control->rect());
        }
        return std::nullopt;
    });
}

} // namespace qrt::test
