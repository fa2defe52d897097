// Where the keyboard goes in the terminal program as a person uses it, and what the window manager is
// asked for: Xvfb with openbox, the program's window on it, only real X pointer and key events from
// xdotool. After each kind of modal window (file dialog, property sheet, wizard, box, context menu) the
// typed text reaches the host and Alt opens the menus; a sheet turns its pages with Ctrl+Tab; letters
// shared by items of the context menu move between them; the font steps keep the window in place; full
// screen and a hidden title bar leave no title bar on screen.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "TerminalTestSupport.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowSystem.h"
#include "support/LoopbackPort.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMapItem.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
using qrt::test::OpenPopup;
using qrt::test::ShownByWindowManager;
using qrt::test::Xdo;

namespace {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

// Whether the session's key map binds Alt with the letter (the host gets it, not the menu bar).
bool AltBound(CZnltermDoc* document, char letter) {
    const UINT keyData = qrt::ui::KeyDataFromQt(static_cast<UINT>(toupper(letter)), 0, 0) & 0x1FF;
    int more = 0;
    bool bound = false;
    while (document->GetKeyMap()->LookUpKey(keyData, 0, 0, 1, 0, 0, &more))
        bound = true;
    return bound;
}

// The terminal connected to a typing host, its window up and active; Problem() is empty when it is.
class FocusFixture {
public:
    explicit FocusFixture(const std::string& session) {
        if (host.Port() == 0)
            return;
        WriteLoopbackSession(session, host.Port());
        terminal = std::make_unique<RunningTerminal>("\"" + session + "\"");
        if (!terminal->Started() || !terminal->View())
            return;
        if (!PumpUntil([&] { return terminal->Document()->IsConnected() && host.Connected(); }))
            return;
        frame = dynamic_cast<CFrameWnd*>(terminal->App().m_pMainWnd);
        window = frame ? qrt::ui::WidgetOf(frame->GetSafeHwnd()) : nullptr;
        bar = qrt::test::MenuBarOf(frame);
        if (!bar || !PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
            return;
        view = terminal->View();
        ready = true;
    }
    QPoint ViewCentre() const {
        RECT client;
        view->GetClientRect(&client);
        POINT centre{client.right / 2, client.bottom / 2};
        view->ClientToScreen(&centre);
        return QPoint(centre.x, centre.y);
    }
    // Typed text reaches the host, with nothing clicked first: typed, as a person does, once the window
    // shows active again (right after a box closes the window manager may not yet have given it back).
    bool TypingReachesHost(const std::string& word) {
        host.Clear();
        PumpUntil([&] { return !QApplication::activeModalWidget() && ShownByWindowManager(window); }, 5000);
        Xdo({"type", "--delay", "30", word});
        return PumpUntil([&] { return host.Data().find(word) != std::string::npos; }, 5000);
    }
    // Alt and the mnemonic of a title whose combination the key map leaves to the menu bar opens it.
    bool AltOpensAMenu() {
        for (QAction* title : bar->actions()) {
            const char letter = qrt::test::Mnemonic(title->text().toStdString());
            if (!letter || AltBound(terminal->Document(), letter))
                continue;
            Xdo({"key", std::string("alt+") + letter});
            const bool opened = PumpUntil([&] { return OpenPopup() == title->menu(); }, 5000);
            Xdo({"key", "Escape"});
            PumpUntil([&] { return OpenPopup() == nullptr; }, 5000);
            Xdo({"key", "Escape"});
            return opened;
        }
        return false;
    }

    LoopbackHost host{LoopbackHost::Keep::TypedText};
    std::unique_ptr<RunningTerminal> terminal;
    CFrameWnd* frame = nullptr;
    QWidget* window = nullptr;
    QMenuBar* bar = nullptr; // the frame's until full screen takes it away
    CZnltermView* view = nullptr;
    bool ready = false;
};

CPropertySheet* OpenSheet() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(qrt::ui::HandleOf(modal)))
                 : nullptr;
}

// A modal window runs its own loop where the code that opened it waits (the click that chose it among
// them): what a person does in it is done from that loop. Starts `trigger`, runs `work` once `shown`
// holds, and tells whether it ran.
bool WhileOpen(const std::function<void()>& trigger, const std::function<bool()>& shown,
               const std::function<void()>& work) {
    bool ran = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!shown())
            return;
        timer.stop();
        work();
        ran = true;
    });
    timer.start();
    trigger();
    PumpUntil([&] { return ran; }, 10000);
    timer.stop();
    return ran;
}

bool ModalShown() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && qrt::test::ShownByWindowManager(modal);
}

QRT_TEST_CHILD(RealWindowTerminalFocus) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    FocusFixture t(args.at(1));
    if (!t.ready)
        return 10;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    ClickAt(t.ViewCentre());
    if (!PumpUntil([&] { return ::GetFocus() == t.view->GetSafeHwnd(); }, 5000))
        return 11;

    // Each modal window ends with Escape; the keyboard is the terminal's again.
    struct Modal {
        const char* title;
        const char* item;
        const char* name;
    };
    const Modal modals[] = {
        {"&File", "&Open...", "file dialog"},
        {"&Settings", "&Session...", "property sheet"},
        {"&Settings", "&Face-Lifting Wizard...", "wizard"},
        {"&Help", "&About...", "about box"},
    };
    for (const Modal& modal : modals) {
        bool closed = false;
        const bool ran =
            WhileOpen([&] { qrt::test::ChooseFromMenu(t.bar, modal.title, modal.item); }, ModalShown,
                      [&] {
                          if (CPropertySheet* sheet = OpenSheet();
                              sheet && sheet->GetPageCount() > 2 && !sheet->IsWizard()) {
                              // Ctrl+Tab and Ctrl+Shift+Tab turn the pages, round the ends.
                              const int count = sheet->GetPageCount();
                              const struct {
                                  const char* keys;
                                  int page;
                              } turns[] = {{"ctrl+Tab", 1},
                                           {"ctrl+shift+Tab", 0},
                                           {"ctrl+shift+Tab", count - 1},
                                           {"ctrl+Tab", 0}};
                              for (const auto& turn : turns) {
                                  Xdo({"key", turn.keys});
                                  if (!PumpUntil([&] { return sheet->GetActiveIndex() == turn.page; }, 5000))
                                      fail(std::string(turn.keys) + " in the sheet left page " +
                                           std::to_string(sheet->GetActiveIndex()) + ", not " +
                                           std::to_string(turn.page));
                              }
                          }
                          Shoot(std::string("focus-") + modal.name);
                          Xdo({"key", "Escape"});
                          closed =
                              PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
                      });
        if (!ran) {
            fail(std::string(modal.name) + " did not open");
            continue;
        }
        if (!closed) {
            fail(std::string("Escape did not close the ") + modal.name);
            return 20;
        }
        if (!t.TypingReachesHost("focus"))
            fail(std::string("after the ") + modal.name + " closed, typed text did not reach the host: \"" +
                 t.host.Data() + "\"");
        if (!t.AltOpensAMenu())
            fail(std::string("after the ") + modal.name + " closed, Alt and a mnemonic opened no menu");
    }

    // The host's lines give the context menu's Select All something to select.
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    t.terminal->TeData()->SetScrollbackSize(200);
    t.host.Send(lines);
    CGenTePage* page = t.terminal->TeData()->GetCurrentPage();
    if (!PumpUntil([&] { return page->m_nScrollbackLines > 0; }, 5000)) {
        fail("the host's lines did not reach the scroll-back");
        return 20;
    }

    // Escape from the context menu gives the keys back to the host, not to the menu bar's mnemonics.
    CScriptEngine* engine = t.terminal->Document()->GetScriptEngine();
    const auto rightClick = [&] {
        Xdo({"mousemove", "--sync", std::to_string(t.ViewCentre().x()), std::to_string(t.ViewCentre().y()),
             "click", "3"});
    };
    const auto popupShown = [] { return OpenPopup() != nullptr; };
    if (!WhileOpen(rightClick, popupShown, [] {
            Xdo({"key", "Escape"});
            PumpUntil([] { return OpenPopup() == nullptr; }, 5000);
        }))
        fail("a right click opened no context menu");
    if (!t.TypingReachesHost("cloak"))
        fail("after Escape from the context menu, typed text did not reach the host: \"" + t.host.Data() +
             "\"");
    if (engine && engine->IsLearning()) {
        fail("letters typed after the context menu started Learn Script");
        engine->StopLearning(TRUE);
    }

    // "Select &All" and "&Action As" share A: each press moves to the next, Return chooses.
    if (!WhileOpen(rightClick, popupShown, [&] {
            QMenu* menu = OpenPopup();
            auto active = [&] {
                return menu->activeAction() ? menu->activeAction()->text().toStdString() : "";
            };
            for (const char* text : {"Select &All", "&Action As", "Select &All"}) {
                Xdo({"key", "a"});
                if (!PumpUntil([&] { return active() == text; }, 5000))
                    fail(std::string("A in the context menu chose \"") + active() + "\", not \"" + text +
                         "\"");
            }
            Shoot("focus-context-mnemonic");
            Xdo({"key", "Return"});
            PumpUntil([] { return OpenPopup() == nullptr; }, 5000);
        }))
        fail("a right click opened no context menu");
    if (!PumpUntil([&] { return t.view->HasSelection(); }, 5000))
        fail("Return on Select All in the context menu selected nothing");
    if (!t.TypingReachesHost("after"))
        fail("after a command from the context menu, typed text did not reach the host");
    return failures == 0 ? 0 : 20;
}

// A property of the window as the window manager and the program left it on the X server, as xprop
// prints it ("_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5"). The toolkit's idea of the frame may lag.
std::string XProperty(QWidget* window, const char* name) {
    const std::string command =
        "/usr/bin/xprop -id " + std::to_string(window->winId()) + " " + name + " 2>/dev/null";
    std::string text;
    if (FILE* query = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, query))
            text += line;
        pclose(query);
    }
    return text;
}

// The height of the window manager's title bar over the window (0 when undecorated), -1 when unknown.
int TitleBarHeight(QWidget* window) {
    const std::string extents = XProperty(window, "_NET_FRAME_EXTENTS");
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto at = extents.find('=');
    if (at == std::string::npos ||
        sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return -1;
    return top;
}

QRT_TEST_CHILD(RealWindowTerminalPlacement) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    FocusFixture t(args.at(1));
    if (!t.ready)
        return 10;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    auto describe = [&] {
        const QRect inner = t.window->geometry();
        return std::to_string(inner.x()) + "," + std::to_string(inner.y()) + " " +
               std::to_string(inner.width()) + "x" + std::to_string(inner.height()) + ", title bar " +
               std::to_string(TitleBarHeight(t.window));
    };
    auto bar = [&] { return qrt::test::MenuBarOf(t.frame); }; // full screen takes the frame's away
    if (!PumpUntil([&] { return TitleBarHeight(t.window) > 0; }, 5000))
        return 11;

    // The font steps grow and shrink the window about its top-left corner.
    for (const char* item : {"I&ncrease Font", "I&ncrease Font", "&Decrease Font"}) {
        const QRect before = t.window->geometry();
        if (!qrt::test::ChooseFromMenu(bar(), "&View", item))
            fail(std::string("View had no ") + item + " to click");
        if (!PumpUntil([&] { return t.window->size() != before.size(); }, 5000))
            fail(std::string(item) + " did not change the window's size");
        PumpUntil([&] { return t.window->pos() == before.topLeft(); }, 2000);
        if (t.window->geometry().topLeft() != before.topLeft())
            fail(std::string(item) + " moved the window from " + std::to_string(before.x()) + "," +
                 std::to_string(before.y()) + " to " + describe());
    }

    // Full screen covers the whole screen with no title bar; the context menu's item brings it back.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (!qrt::test::ChooseFromMenu(bar(), "&View", "F&ull Screen"))
        fail("View had no Full Screen to click");
    if (!PumpUntil(
            [&] {
                return t.window->geometry() == screen &&
                       XProperty(t.window, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") !=
                           std::string::npos;
            },
            5000))
        fail("full screen left the window at " + describe() + ": " + XProperty(t.window, "_NET_WM_STATE"));
    Shoot("placement-full-screen");
    const auto rightClick = [&] {
        Xdo({"mousemove", "--sync", std::to_string(t.ViewCentre().x()), std::to_string(t.ViewCentre().y()),
             "click", "3"});
    };
    if (!WhileOpen(
            rightClick, [] { return OpenPopup() != nullptr; },
            [] {
                QMenu* menu = OpenPopup();
                for (QAction* action : menu->actions())
                    if (action->text() == "F&ull Screen")
                        ClickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
            }))
        fail("no context menu in full screen");
    if (!PumpUntil([&] { return bar() && bar()->isVisible() && TitleBarHeight(t.window) > 0; }, 5000))
        fail("leaving full screen did not bring back the menu and the title bar: " + describe());

    // Maximised, the window can hide its title bar and show it again.
    t.frame->ShowWindow(SW_SHOWMAXIMIZED);
    if (!PumpUntil(
            [&] {
                // Placed as well as sized: the pointer goes where the toolkit thinks the menu bar is.
                const QRect client = t.window->geometry();
                return t.window->isMaximized() && client.left() == 0 && client.top() > 0 &&
                       client.width() == screen.width() && client.bottom() == screen.bottom() &&
                       TitleBarHeight(t.window) > 0;
            },
            5000)) {
        fail("the window could not be maximised");
    } else {
        if (!qrt::test::ChooseFromMenu(bar(), "&View", "Show &Window Title"))
            fail("View had no Show Window Title to click");
        if (!PumpUntil([&] { return TitleBarHeight(t.window) == 0 && t.window->geometry().top() == 0; },
                       5000) ||
            !t.window->isMaximized())
            fail("Show Window Title off left a title bar on the maximised window: " + describe());
        Shoot("placement-no-title");
        if (!qrt::test::ChooseFromMenu(bar(), "&View", "Show &Window Title"))
            fail("View had no Show Window Title to click");
        if (!PumpUntil([&] { return TitleBarHeight(t.window) > 0; }, 5000))
            fail("Show Window Title on did not bring back the title bar: " + describe());
    }
    return failures == 0 ? 0 : 20;
}

TEST(TerminalFocusRealWindow, KeysComeBackToTheTerminalAfterEveryModalWindow) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/focus.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowTerminalFocus", {desktop.Display(), session}, 110000), 0);
}

TEST(TerminalFocusRealWindow, FontStepsFullScreenAndTitleBarPlaceTheWindow) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/placement.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowTerminalPlacement", {desktop.Display(), session}, 90000), 0);
}

} // namespace
