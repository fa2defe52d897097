// Shared steps of the in-place real-window tests (InPlaceTestSupport.h).
#include "terminal/InPlaceTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/OleServer.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"

using qrt::test::ClickAt;
using qrt::test::MenuBarOf;
using qrt::test::OpenPopup;
using qrt::test::PumpEvents;
using qrt::test::Xdo;

namespace qrt::term::testing::inplace {

namespace {
// Where the frame's menu bar stands once laid out.
QPoint g_barOrigin;

} // namespace

// Collects the heading texts of the frame's menu bar in bar order, mnemonic '&' included; a frame
// with no menu bar gives an empty list.
std::vector<std::string> Titles(CWnd* frame) {
    std::vector<std::string> titles;
    if (QMenuBar* bar = MenuBarOf(frame))
        for (QAction* heading : bar->actions())
            titles.push_back(heading->text().toStdString());
    return titles;
}

// Matches the whole heading text exactly, so the title must carry its '&' as well: "&Edit"
// matches, "Edit" does not.
bool HasTitle(CWnd* frame, const std::string& title) {
    for (const std::string& t : Titles(frame))
        if (t == title)
            return true;
    return false;
}

// Puts a space only between titles, never before the first: {"&File", "&Edit"} gives "&File
// &Edit", and no titles give "".
std::string Joined(const std::vector<std::string>& titles) {
    std::string text;
    for (const std::string& t : titles)
        text += (text.empty() ? "" : " ") + t;
    return text;
}

// Clicks a title of the frame's menu bar and the item whose text starts with item (an accelerator's text
// may follow it).
bool Choose(CWnd* frame, const std::string& title, const std::string& item) {
    QMenuBar* bar = MenuBarOf(frame);
    if (!bar)
        return false;
    // Only the first heading whose text equals title is tried; whether its item is found or not,
    // the function returns without looking at later headings.
    for (QAction* heading : bar->actions()) {
        if (heading->text().toStdString() != title)
            continue;
        // A bar just given new menus is laid out in its place first.
        PumpEvents(
            [&] {
                // The bar must be visible, the heading must have a nonempty place, and the bar
                // must stand where ReadyForEmbedding recorded it, so that function has to run
                // first; after 5000 ms the click is made anyway.
                return bar->isVisible() && !bar->actionGeometry(heading).isEmpty() &&
                       bar->mapToGlobal(QPoint(0, 0)) == g_barOrigin;
            },
            5000);
        // A click that comes while the window is still settling may be lost: it is given again.
        bool opened = false;
        // Up to three clicks, each given 3000 ms to open a popup.
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            ClickAt(bar->mapToGlobal(bar->actionGeometry(heading).center()));
            opened = PumpEvents([&] { return OpenPopup() != nullptr; }, 3000);
        }
        if (!opened) {
            fprintf(stderr, "  %s did not open\n", title.c_str());
            return false;
        }
        QMenu* popup = OpenPopup();
        // A prefix test, so "Insert &New Object" also matches that text followed by an
        // accelerator; disabled entries are passed over and the first enabled match is clicked.
        for (QAction* entry : popup->actions())
            if (entry->text().toStdString().rfind(item, 0) == 0 && entry->isEnabled())
                return ClickAt(popup->mapToGlobal(popup->actionGeometry(entry).center()));
        // When nothing matched, every entry is printed with its enabled state, and Escape closes
        // the popup so the next step starts with no menu open.
        for (QAction* entry : popup->actions())
            fprintf(stderr, "  %s: \"%s\"%s\n", title.c_str(), entry->text().toStdString().c_str(),
                    entry->isEnabled() ? "" : " (disabled)");
        Xdo({"key", "Escape"});
        return false;
    }
    return false;
}

bool MenuOpensByKey(CWnd* frame, const std::string& keys, const std::string& title) {
    QMenuBar* bar = MenuBarOf(frame);
    // The key goes only once focus is on a window other than the frame's own, that is, once the
    // embedded server holds the keyboard.
    if (!bar || !ServerHasFocus(frame))
        return false;
    Xdo({"key", keys});
    return PumpEvents(
        [&] {
            QMenu* popup = OpenPopup();
            // Passes only when the open popup is the bar's active heading's menu, that heading's
            // text equals title, and an entry in the popup is highlighted.
            return popup && popup->activeAction() && bar->activeAction() &&
                   bar->activeAction()->menu() == popup && bar->activeAction()->text().toStdString() == title;
        },
        5000);
}

bool EscapeGivesKeyboardBack(CWnd* frame, CZnltermCntrItem* item) {
    QMenuBar* bar = MenuBarOf(frame);
    if (!bar)
        return false;
    Xdo({"key", "Escape"});
    // Escape must close the popup and clear the bar's active heading within 5 s, and afterwards
    // the item must still be UI active, with focus still away from the frame.
    return PumpEvents([&] { return OpenPopup() == nullptr && !bar->activeAction(); }, 5000) &&
           item->IsUIActive() && ServerHasFocus(frame);
}

// Clicks the button of a bar that the given test picks out.
bool ClickButton(CToolBar* bar, const std::function<bool(QAction*)>& pick) {
    // A null bar, or one whose widget is not a QToolBar, gives false, as does a toolbar that is
    // not shown with a width within 5 s.
    auto* widget = bar ? qobject_cast<QToolBar*>(bar->GetWidget()) : nullptr;
    if (!widget || !PumpEvents([&] { return widget->isVisible() && widget->width() > 0; }, 5000))
        return false;
    for (QAction* action : widget->actions()) {
        QWidget* button = widget->widgetForAction(action);
        // Separators and actions with no button widget are skipped; only the first action that
        // pick accepts is clicked.
        if (!action->isSeparator() && button && pick(action))
            return ClickAt(button->mapToGlobal(button->rect().center()));
    }
    return false;
}

namespace {

// xdotool's first line of output for the arguments given; empty when it printed none.
std::string XdotoolLine(const std::string& arguments) {
    // Runs xdotool through the shell and discards its error output, so a failing command reads as
    // no output.
    std::FILE* pipe = popen(("/usr/bin/xdotool " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return {};
    // fgets keeps at most 63 characters and stops after the first newline, which stays in the
    // result for callers to strip.
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? line : "";
}

} // namespace

unsigned long FocusedWindow() {
    // strtoul stops at the newline; empty or non-numeric output gives 0, which ServerHasFocus
    // counts as no focus.
    return std::strtoul(XdotoolLine("getwindowfocus -f").c_str(), nullptr, 10);
}

std::string ActiveWindowName() {
    // Two xdotool commands chained in one call; only the trailing newline is removed.
    std::string name = XdotoolLine("getactivewindow getwindowname");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

std::string VisibleWindow(const std::string& searchArguments) {
    // Only the first matching window id is kept, and both '\n' and '\r' are stripped from its end.
    std::string id = XdotoolLine("search --onlyvisible " + searchArguments);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
        id.pop_back();
    return id;
}

bool WindowFound(const std::string& searchArguments) {
    return !VisibleWindow(searchArguments).empty();
}

int ReopenWithOneObject(CZnltermDoc* document, const std::string& session) {
    // 17 when a fresh document cannot be made, already holds embedded items, or the session does
    // not open; 18 when it does not come to hold exactly one item within 10 s; 0 otherwise.
    if (!document->OnNewDocument() || !document->GetEmbeddedItems().empty())
        return 17;
    if (!document->OnOpenDocument(session.c_str()))
        return 17;
    if (!PumpEvents([&] { return document->GetEmbeddedItems().size() == 1; }, 10000))
        return 18;
    return 0;
}

bool ServerHasFocus(CWnd* frame) {
    // The frame's own native window never counts, and neither does 0; any other focused window
    // within 10 s counts as the server's.
    const unsigned long own = static_cast<unsigned long>(qrt::ui::NativeWindowOf(frame));
    return PumpEvents(
        [&] {
            const unsigned long focus = FocusedWindow();
            return focus != 0 && focus != own;
        },
        10000);
}

// Embedding can work, the frame has room for the editor's tree and list and shows its own menus in the
// active window; 0, or the child's exit code for what is missing.
int ReadyForEmbedding(CWnd* frame) {
    // 11 when embedding between programs is unavailable, 12 when the frame's menus are not ready.
    if (!qrt::ui::CanEmbedBetweenPrograms())
        return 11;
    frame->MoveWindow(20, 20, 1000, 760, TRUE);
    if (!PumpEvents([&] {
            QMenuBar* bar = MenuBarOf(frame);
            // HasTitle is false when there is no menu bar, so bar is only dereferenced once it
            // exists.
            return HasTitle(frame, "&Connection") && bar->isVisible() && bar->window()->isActiveWindow();
        }))
        return 12;
    // Recorded for Choose, which waits for a bar rebuilt with new menus to come back to this
    // place.
    g_barOrigin = MenuBarOf(frame)->mapToGlobal(QPoint(0, 0));
    return 0;
}

void WriteContainerSession(const std::string& path) {
    WriteLoopbackSession(
        path, 9, [](CZnltermDoc& document) { document.m_Session.startupOption = CZnltermDoc::kStartupNone; });
}

Container StartContainer(const std::string& display, const std::string& session) {
    // Set before the terminal starts, so that Qt runs on X11 on the given display.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.c_str(), 1);
    Container container;
    // The session path is quoted, so a path with spaces stays one argument.
    container.terminal = std::make_unique<RunningTerminal>("\"" + session + "\"");
    RunningTerminal& terminal = *container.terminal;
    // Problem 10 leaves document, view and frame unset; otherwise the problem is
    // ReadyForEmbedding's code, 0 when ready.
    if (!terminal.Started() || !terminal.Document() || !terminal.View()) {
        container.problem = 10;
        return container;
    }
    container.document = terminal.Document();
    container.view = terminal.View();
    container.frame = terminal.App().m_pMainWnd;
    container.problem = ReadyForEmbedding(container.frame);
    return container;
}

int InsertNewObject(CWnd* frame, const std::string& type, std::string* listed,
                    const std::function<void()>& whenListed) {
    // Choosing the Edit menu's item is how the insert dialog is opened; any failure gives 13.
    const bool inserted = qrt::test::InsertObjectOfType(
        [&] { return Choose(frame, "&Edit", "Insert &New Object"); }, type, listed, whenListed);
    return inserted ? 0 : 13;
}

bool DragServerGrip(CZnltermCntrItem* item, int dx, int dy) {
    const RECT before = item->GetSiteRect();
    CView* view = item->GetView();
    // No view, or a site with no width, gives false before any mouse action.
    if (!view || before.right <= before.left)
        return false;
    // The middle of the grip, a few pixels in from the site's corner.
    const int inset = COleResizeBar::kGripSize / 2;
    // Half a grip size in from the bottom-right corner on both axes, then turned into screen
    // coordinates for xdotool.
    POINT corner{before.right - inset, before.bottom - inset};
    view->ClientToScreen(&corner);
    std::vector<std::string> drag{"mousemove", "--sync", std::to_string(corner.x), std::to_string(corner.y),
                                  "mousedown", "1"};
    // In steps, as a hand moves.
    constexpr int kSteps = 4;
    // Four moves by quarters of the offset, with integer division: dx = 40 moves the pointer to
    // +10, +20, +30 and +40, so the last step always lands on the full offset.
    for (int step = 1; step <= kSteps; ++step) {
        drag.insert(drag.end(), {"mousemove", "--sync", std::to_string(corner.x + dx * step / kSteps),
                                 std::to_string(corner.y + dy * step / kSteps)});
    }
    drag.insert(drag.end(), {"mouseup", "1"});
    // The whole drag is one xdotool call, so press, moves and release come in order without pauses
    // in between.
    if (!Xdo(drag))
        return false;
    // The site must reach its old size plus the offset within 2 pixels on each axis, within 10 s.
    const int width = before.right - before.left + dx;
    const int height = before.bottom - before.top + dy;
    return PumpEvents(
        [&] {
            const RECT now = item->GetSiteRect();
            return std::abs(now.right - now.left - width) <= 2 &&
                   std::abs(now.bottom - now.top - height) <= 2;
        },
        10000);
}

int OpenRulesEditorInPlace(const Container& container, CZnltermCntrItem*& item) {
    container.document->OnRulesEditor();
    item = container.document->GetRulesEditorItem();
    // 13 when no rules editor item exists; 14 when it is not UI active with the "&Rule" menu
    // within 30 s, printing the frame's menu titles.
    if (!item)
        return 13;
    if (!qrt::test::PumpEvents([&] { return item->IsUIActive() && HasTitle(container.frame, "&Rule"); },
                               30000)) {
        fprintf(stderr, "not active in place; menus: %s\n", Joined(Titles(container.frame)).c_str());
        return 14;
    }
    return 0;
}

// A process's status line ("pid (name) state ppid ..."); empty when there is no such process.
static std::string ProcessStat(const std::string& pid) {
    // A missing process leaves the stream failed and the line empty.
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    std::getline(file, line);
    return line;
}

std::vector<pid_t> ChildrenNamed(const std::string& name) {
    std::vector<pid_t> found;
    // Entries of /proc that are not processes have no stat file, so they read empty and are
    // skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = ProcessStat(entry.path().filename().string());
        // The last ')' is used because a process name may itself contain ')'; state is at close+2
        // and parent pid follows the space at close+3, so the line must be longer than close+4.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        // In "123 (sh) S 45 ...", the space found at close+3 puts the parent's digits next, which
        // gives 45.
        const pid_t parent = static_cast<pid_t>(std::atol(stat.c_str() + stat.find(' ', close + 3) + 1));
        // Only direct children of this test process with exactly that name; the pid is read from
        // the line's leading digits.
        if (stat.substr(open + 1, close - open - 1) == name && parent == getpid())
            found.push_back(static_cast<pid_t>(std::atol(stat.c_str())));
    }
    return found;
}

bool Ended(pid_t pid) {
    const std::string stat = ProcessStat(std::to_string(pid));
    const auto close = stat.rfind(')');
    // Counts as ended when there is no stat line, the line stops before the state field, or the
    // state is 'Z', that is, exited but not yet reaped.
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

bool Within(int ms, const std::function<bool()>& condition) {
    const auto deadline = qrt::test::Deadline(ms);
    // Polls every 50 ms on the steady clock; a condition already true returns at once, and after
    // the deadline the function returns false without checking the condition again.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace qrt::term::testing::inplace
