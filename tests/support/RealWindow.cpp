#include "RealWindow.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/MessageQueue.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowSystem.h"
#include "support/QuietProcess.h"
#include "support/TestSupport.h"

namespace qrt::test {

bool RealWindowToolsInstalled() {
    return Installed("/usr/bin/Xvfb") && Installed("/usr/bin/xdotool") && Installed("/usr/bin/openbox") &&
           Installed("/usr/bin/xprop");
}

bool PumpEvents(const std::function<bool()>& condition, unsigned timeoutMs) {
    const auto deadline = Deadline(static_cast<int>(timeoutMs));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        qrt::ui::ProcessPendingEvents();
        // Nothing to do: wait until something is posted, or a short while for timers and Qt's events.
        pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
        if (poll(&wake, 1, 5) > 0)
            qrt::AcknowledgeMessageQueueWake();
    }
    return true;
}

bool Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> command{"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    Step(command);
    const pid_t pid = Spawn(command);
    if (pid <= 0)
        return false;
    int status = 0;
    const bool ended = PumpEvents([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
    if (!ended)
        Stop(pid, "xdotool");
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// What a look at the X server prints. Bounded: the test waits on it with its own window unserved, and a
// tool that hangs would hold the whole test to its time limit instead of letting it look again.
std::string AskX(const std::string& command) {
    return Shell("/usr/bin/timeout -k 2 " + std::to_string(std::max(1, Scaled(10000) / 1000)) + " " +
                 command + " 2>/dev/null");
}

// The desktop keyboard's map as a client sees it: the key codes that have no symbol on them, and the
// symbols a key types alone or with Shift (which xdotool uses as they are).
struct KeyboardMap {
    std::vector<int> free;
    std::set<unsigned long> typed;
};

KeyboardMap ReadKeyboardMap() {
    KeyboardMap map;
    std::istringstream table(Shell("/usr/bin/xmodmap -pk 2>/dev/null"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        int code = 0;
        if (!(fields >> code) || code <= 8)
            continue;
        int column = 0;
        bool any = false;
        for (std::string field; fields >> field;) {
            if (field.rfind("0x", 0) != 0)
                continue;
            const unsigned long symbol = std::strtoul(field.c_str(), nullptr, 16);
            any = any || symbol != 0;
            if (symbol != 0 && column < 2)
                map.typed.insert(symbol);
            ++column;
        }
        if (!any)
            map.free.push_back(code);
    }
    return map;
}

// The key symbol of a character as xmodmap's "Uxxxx" names it.
unsigned long SymbolOf(char32_t ch) {
    return ch < 0x100 ? ch : 0x01000000 | ch;
}

} // namespace

bool KeysForText(const std::string& text) {
    std::set<char32_t> wanted;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (ch >= 0x80)
            wanted.insert(ch);
    }
    if (wanted.empty())
        return true;
    // A character given a key before keeps it: the free key codes are few (a score on Xvfb).
    KeyboardMap map = ReadKeyboardMap();
    std::string command = "/usr/bin/xmodmap";
    for (const char32_t ch : wanted) {
        if (map.typed.count(SymbolOf(ch)))
            continue;
        if (map.free.empty())
            return false;
        char binding[64];
        std::snprintf(binding, sizeof binding, " -e 'keycode %d = U%04X'", map.free.back(),
                      static_cast<unsigned>(ch));
        map.free.pop_back();
        command += binding;
    }
    if (command == "/usr/bin/xmodmap")
        return true;
    int status = -1;
    Shell(command + " 2>&1", &status);
    if (status != 0)
        return false;
    // xmodmap ends once the server has the new map; the program hears of it before any key typed from
    // now on (its connection delivers in order) and takes the map anew then. What the server has is read
    // back: every character has its key.
    map = ReadKeyboardMap();
    for (const char32_t ch : wanted)
        if (!map.typed.count(SymbolOf(ch)))
            return false;
    return true;
}

namespace {

// A window the manager framed but did not make active: its rules against windows that take the focus
// may pass over one that comes up late on a busy machine, and a person would then click it. It is asked
// for after a while, and again now and then, while something waits for it.
void ActivatePassedOver(QWidget* window) {
    static std::map<WId, std::chrono::steady_clock::time_point> waiting;
    const auto now = std::chrono::steady_clock::now();
    const auto [entry, first] = waiting.emplace(window->winId(), now);
    if (first || now - entry->second < std::chrono::milliseconds(Scaled(1500)))
        return;
    entry->second = now;
    const std::string id = std::to_string(window->winId());
    Step("the window \"" + window->windowTitle().toStdString() + "\" was not made active: activating it");
    AskX("/usr/bin/xdotool windowactivate " + id);
}

// The first line an X tool prints, without its end.
std::string FirstLine(const std::string& command) {
    const std::string output = AskX(command);
    return output.substr(0, output.find_first_of("\r\n"));
}

// One value of xwininfo's report ("  Absolute upper-left X:  122"), or -1.
int WindowInfoValue(const std::string& report, const std::string& name) {
    const std::size_t at = report.find(name + ":");
    return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + name.size() + 1);
}

} // namespace

QRect FrameOf(QWidget* window) {
    const QRect frame = window->frameGeometry();
    return frame.contains(window->geometry()) ? frame : window->geometry();
}

bool FramedByWindowManager(QWidget* window) {
    if (FrameOf(window) != window->geometry())
        return true;
    // Qt takes in a frame's size only with a later move of the window, which may never come: X says
    // whether the manager took the window and where it stands now.
    const std::string id = std::to_string(window->winId());
    if (FirstLine("/usr/bin/xprop -id " + id + " _NET_FRAME_EXTENTS").find(" = ") == std::string::npos)
        return false;
    const std::string report = AskX("/usr/bin/xwininfo -id " + id);
    const QPoint standing(WindowInfoValue(report, "Absolute upper-left X"),
                          WindowInfoValue(report, "Absolute upper-left Y"));
    return standing == window->geometry().topLeft();
}

bool ShownByWindowManager(QWidget* window) {
    if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed() ||
        !FramedByWindowManager(window))
        return false;
    // The manager's own record of the window it made active.
    const std::string active = FirstLine("/usr/bin/xdotool getactivewindow");
    if (std::strtoull(active.c_str(), nullptr, 10) == window->winId())
        // A message box takes keys and clicks only once they have rested a moment since it came up.
        return !qobject_cast<QMessageBox*>(window) || qrt::ui::MessageBoxTakesInput(window);
    ActivatePassedOver(window);
    return false;
}

bool WaitUntilShown(QWidget* window, unsigned timeoutMs) {
    Step("waiting for the window \"" + (window ? window->windowTitle().toStdString() : "") +
         "\" to be shown");
    return PumpEvents([&] { return ShownByWindowManager(window); }, timeoutMs);
}

bool ClickAt(QPoint global) {
    return Xdo({"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y()), "click", "1"});
}

QMenu* OpenPopup() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() && !menu->actions().isEmpty() ? menu : nullptr;
}

QMenuBar* MenuBarOf(CWnd* frame) {
    auto* window =
        frame ? dynamic_cast<qrt::ui::WindowWidget*>(qrt::ui::WidgetOf(frame->GetSafeHwnd())) : nullptr;
    return window ? qobject_cast<QMenuBar*>(window->menuBar) : nullptr;
}

char Mnemonic(const std::string& text) {
    const std::size_t at = text.find('&');
    return at != std::string::npos && at + 1 < text.size()
               ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])))
               : 0;
}

void Shoot(const std::string& folder, const std::string& name) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QString::fromStdString(folder + "/" + name + ".png"));
}

int CheckEveryMenuOpens(QMenuBar* bar, const std::string& folder, const std::string& prefix,
                        const std::function<bool(char)>& skip) {
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s: %s\n", prefix.c_str(), what.c_str());
        ++failures;
    };
    const QList<QAction*> titles = bar->actions();
    for (int i = 0; i < titles.size(); ++i) {
        const std::string title = titles[i]->text().toStdString();
        ClickAt(bar->mapToGlobal(bar->actionGeometry(titles[i]).center()));
        if (!PumpEvents([&] { return OpenPopup() == titles[i]->menu(); }, 5000)) {
            fail("clicking " + title + " opened nothing");
            continue;
        }
        PumpEvents([] { return false; }, 50); // the popup's first frame
        Shoot(folder, prefix + "-menu-" + std::to_string(i));
        Xdo({"key", "Escape"});
        PumpEvents([&] { return OpenPopup() == nullptr; }, 5000);
    }
    for (QAction* title : titles) {
        const char letter = Mnemonic(title->text().toStdString());
        if (!letter || (skip && skip(letter)))
            continue;
        Xdo({"key", std::string("alt+") + letter});
        if (!PumpEvents([&] { return OpenPopup() == title->menu(); }, 5000))
            fail("Alt+" + std::string(1, letter) + " did not open " + title->text().toStdString());
        Xdo({"key", "Escape"});
        PumpEvents([&] { return OpenPopup() == nullptr; }, 5000);
        Xdo({"key", "Escape"}); // leaves the bar's keyboard mode
    }
    return failures;
}

bool ChooseFromMenu(QMenuBar* bar, const std::string& title, const std::string& item) {
    Step("choosing " + title + " > " + item);
    for (QAction* heading : bar->actions()) {
        if (heading->text().toStdString() != title)
            continue;
        ClickAt(bar->mapToGlobal(bar->actionGeometry(heading).center()));
        if (!PumpEvents([&] { return OpenPopup() != nullptr; }, 5000))
            return false;
        QMenu* popup = OpenPopup();
        for (QAction* entry : popup->actions()) {
            if (entry->text().toStdString() == item)
                return ClickAt(popup->mapToGlobal(popup->actionGeometry(entry).center()));
        }
        Xdo({"key", "Escape"});
        return false;
    }
    return false;
}

bool InsertObjectOfType(const std::function<bool()>& open, const std::string& type, std::string* listed,
                        const std::function<void()>& whenListed) {
    // The dialog runs its own loop inside the command: a timer finds the type there.
    bool chosen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QListWidget* list =
            dialog && ShownByWindowManager(dialog) ? dialog->findChild<QListWidget*>() : nullptr;
        if (chosen || !list || list->count() == 0)
            return;
        chosen = true;
        chooser.stop();
        for (int row = 0; listed && row < list->count(); ++row)
            *listed += list->item(row)->text().toStdString() + "; ";
        if (whenListed)
            whenListed();
        const QList<QListWidgetItem*> found = list->findItems(QString::fromStdString(type), Qt::MatchExactly);
        if (found.isEmpty()) {
            Xdo({"key", "Escape"});
            return;
        }
        const QPoint choice = list->viewport()->mapToGlobal(list->visualItemRect(found.front()).center());
        Xdo({"mousemove", "--sync", std::to_string(choice.x()), std::to_string(choice.y()), "click",
             "--repeat", "2", "--delay", "80", "1"});
    });
    chooser.start(50);
    return open() && PumpEvents([&] { return chosen; });
}

WindowManager::WindowManager(const std::string& display) : m_log(TestHome() + "/openbox.log") {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    m_pid = Spawn({"/bin/sh", "-c", "exec /usr/bin/openbox --sm-disable 2>\"$0\"", m_log});
    for (const auto deadline = qrt::test::Deadline(5000);
         m_pid > 0 && !m_ready && std::chrono::steady_clock::now() < deadline;) {
        FILE* query = popen("/usr/bin/xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
        char line[256] = {};
        m_ready = query && fgets(line, sizeof line, query) &&
                  std::string(line).find("window id") != std::string::npos;
        if (query)
            pclose(query);
        if (!m_ready)
            usleep(25000); // a bounded retry: the manager has not announced itself yet
    }
}

WindowManager::~WindowManager() {
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // Without it no new window was framed or made active: say so beside the test's failures.
        std::fprintf(stderr, "the window manager ended during the test (%s %d); its log:\n%s\n",
                     WIFSIGNALED(status) ? "signal" : "exit status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), Log().c_str());
        m_pid = -1;
    }
    Stop(m_pid, "openbox");
}

std::string WindowManager::Log() const {
    return ReadFile(m_log);
}

RealDesktop::RealDesktop() {
    if (!m_display.Name().empty())
        m_manager = std::make_unique<WindowManager>(m_display.Name());
}

std::string RealDesktop::Problem() const {
    if (!m_manager)
        return "Xvfb did not start";
    return m_manager->Ready() ? "" : "openbox did not start: " + m_manager->Log();
}

struct MessageBoxAnswerer::Watch {
    QTimer timer;
    std::set<QWidget*> seen;
    std::vector<pid_t> answers;
};

MessageBoxAnswerer::MessageBoxAnswerer(std::string folder, std::string prefix, std::string key)
    : m_watch(std::make_unique<Watch>()) {
    m_watch->timer.setInterval(50);
    QObject::connect(&m_watch->timer, &QTimer::timeout, [this, folder, prefix, key] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !m_watch->seen.insert(box).second)
            return;
        // A later box may be made where this one was: once gone, its address is no longer a box seen.
        QObject::connect(box, &QObject::destroyed, &m_watch->timer,
                         [watch = m_watch.get(), seen = box.data()] { watch->seen.erase(seen); });
        m_texts.push_back(box->text().toStdString());
        PumpEvents([&] { return !box || ShownByWindowManager(box); });
        if (!box)
            return;
        Shoot(folder, prefix + "-box-" + std::to_string(m_texts.size()));
        m_watch->answers.push_back(Spawn({"/usr/bin/xdotool", "key", key}));
    });
    m_watch->timer.start();
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    m_watch->timer.stop();
    for (pid_t answer : m_watch->answers) {
        if (answer <= 0)
            continue;
        if (!PumpEvents([&] { return waitpid(answer, nullptr, WNOHANG) == answer; }, 10000))
            Stop(answer, "xdotool");
    }
}

struct WindowScript::Typing {
    QTimer timer;
    pid_t pid = 0;         // the xdotool that answers the window now
    bool stepping = false; // a window's `before` may answer events, which step again
};

WindowScript::WindowScript(std::vector<Answer> answers)
    : m_answers(std::move(answers)), m_typing(std::make_unique<Typing>()) {
    m_typing->timer.setInterval(50);
    QObject::connect(&m_typing->timer, &QTimer::timeout, [this] { Step(); });
    m_typing->timer.start();
}

WindowScript::~WindowScript() {
    m_typing->timer.stop();
    Stop(m_typing->pid, "xdotool");
}

std::size_t WindowScript::Done() {
    Step();
    return m_done;
}

bool WindowScript::AllDone(unsigned timeoutMs) {
    return PumpEvents([&] { return Done() == m_answers.size(); }, timeoutMs);
}

void WindowScript::Step() {
    if (m_typing->stepping)
        return;
    if (m_typing->pid > 0) {
        if (waitpid(m_typing->pid, nullptr, WNOHANG) != m_typing->pid)
            return;
        m_typing->pid = 0;
        ++m_done;
    }
    if (m_done >= m_answers.size())
        return;
    const Answer& next = m_answers[m_done];
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const bool named = next.title.empty() ? window == QApplication::activeModalWidget()
                                              : window->windowTitle().toStdString() == next.title;
        if (!window->isVisible() || !named || !ShownByWindowManager(window))
            continue;
        if (next.before) {
            m_typing->stepping = true;
            next.before(window);
            m_typing->stepping = false;
        }
        std::vector<std::string> command{"/usr/bin/xdotool", "windowactivate", "--sync",
                                         std::to_string(window->winId())};
        const std::vector<std::string> steps = next.command ? next.command(window) : next.xdotool;
        command.insert(command.end(), steps.begin(), steps.end());
        m_typing->pid = Spawn(command);
        return;
    }
}

} // namespace qrt::test
