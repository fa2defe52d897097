// The terminal's window as scripts and other programs show, hide, minimise and move it, seen the way a
// person sees it: Xvfb with openbox, the window's state as the X server and the window manager keep it
// (xwininfo, xprop). A script's window=hide hides the window and window=minimize minimises it; a stealth
// session whose script the person quits shows its window; a client's ShowWindow 2 and 6 minimise; a
// client's move never leaves the window too small to be shown or its title bar off the screen; every show
// command does what the guide says to a minimised window; a window sized while minimised is laid out when
// restored, and one painted while minimised is drawn again whole; a screen a script hid stays one colour
// until the script lets go; all of it
// also while the window's own question or box is up, which goes and comes with the window, hidden too,
// whether the window was minimised before or after the box came up; a hide stays while a script or a
// client that asked for it holds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "TerminalTestSupport.h"
#include "connections/telnet/TelnetPlugin.h"
#include "platform/ProfileFile.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalCommandLine.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"

using namespace qrt::term::testing;

// Named: the test files of a target are built as one.
namespace showing_window {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

struct Failures {
    int count = 0;
    void operator()(const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++count;
    }
    int Result() const { return count == 0 ? 0 : 20; }
};

// The window as the X server and the window manager have it.
struct Seen {
    std::string map;   // xwininfo's map state: IsViewable, IsUnMapped ...
    std::string state; // the window manager's WM_STATE: Normal, Iconic, Withdrawn; "none" without one
    QRect frame;       // the window with the manager's frame around it
    int titleBar = 0;  // the frame's top edge, the title bar in it

    bool maximised = false; // the window manager's _NET_WM_STATE has both maximised states

    bool Shown() const { return map == "IsViewable" && state == "Normal"; }
    bool ShownMaximised() const { return Shown() && maximised; }
    bool ShownNormally() const { return Shown() && !maximised; }
    bool Hidden() const { return map == "IsUnMapped" && state != "Normal" && state != "Iconic"; }
    bool Minimised() const { return state == "Iconic"; }
    std::string Describe() const {
        return map + ", " + state + ", frame " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) +
               " " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ", title bar " +
               std::to_string(titleBar);
    }
};

std::string WordAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return "";
    const std::size_t start = text.find_first_not_of(' ', at + label.size());
    return start == std::string::npos ? "" : text.substr(start, text.find_first_of(" \r\n", start) - start);
}

Seen Look(QWidget* window) {
    const std::string id = std::to_string(window->winId());
    const std::string info = qrt::test::Shell("/usr/bin/xwininfo -id " + id + " 2>/dev/null");
    const std::string state = qrt::test::Shell("/usr/bin/xprop -id " + id + " WM_STATE 2>/dev/null");
    const std::string extents =
        qrt::test::Shell("/usr/bin/xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null");
    const std::string states = qrt::test::Shell("/usr/bin/xprop -id " + id + " _NET_WM_STATE 2>/dev/null");
    Seen seen;
    seen.maximised = states.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                     states.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    seen.map = WordAfter(info, "Map State: ");
    seen.state = WordAfter(state, "window state: ");
    if (seen.state.empty())
        seen.state = "none";
    const auto value = [&](const char* name) { return std::atoi(WordAfter(info, name).c_str()); };
    int left = 0, right = 0, top = 0, bottom = 0;
    if (const std::size_t at = extents.find('='); at != std::string::npos)
        std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
    seen.frame = QRect(value("Absolute upper-left X: ") - left, value("Absolute upper-left Y: ") - top,
                       value("Width: ") + left + right, value("Height: ") + top + bottom);
    seen.titleBar = top;
    return seen;
}

// Waits (bounded) until the window is seen so; the last look.
Seen WaitUntil(QWidget* window, bool (Seen::*holds)() const) {
    Seen seen;
    PumpUntil(
        [&] {
            seen = Look(window);
            return (seen.*holds)();
        },
        8000);
    return seen;
}

QWidget* MainWindow(RunningTerminal& terminal) {
    return qrt::ui::WidgetOf(terminal.App().m_pMainWnd->GetSafeHwnd());
}

// A script hides the window and minimises it, and shows it normally again, each while it waits for the
// host's next word.
QRT_TEST_CHILD(ScriptHidesAndMinimisesTheWindow) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script, "window=hide\nreceive \"one\"\nwindow=restore\nreceive \"two\"\n"
                                 "window=minimize\nreceive \"three\"\nwindow=restore\nreceive \"four\"\n");
    if (!terminal.Document()->PlayScriptByName(script.c_str()))
        return 13;
    struct Step {
        const char* word; // the host's word that the script waited for; none for the first step
        bool (Seen::*expected)() const;
        const char* what;
    };
    const Step steps[] = {
        {nullptr, &Seen::Hidden, "window=hide"},
        {"one", &Seen::Shown, "window=restore after window=hide"},
        {"two", &Seen::Minimised, "window=minimize"},
        {"three", &Seen::Shown, "window=restore after window=minimize"},
    };
    for (const Step& step : steps) {
        if (step.word)
            host.Send(step.word);
        const Seen seen = WaitUntil(window, step.expected);
        if (!(seen.*step.expected)())
            fail(std::string(step.what) + " left the window " + seen.Describe());
        // A window shown again is activated by the window manager a moment later, which would undo a
        // minimise that came first.
        if (step.expected == &Seen::Shown &&
            !PumpUntil([&] { return qrt::test::ShownByWindowManager(window); }))
            fail(std::string(step.what) + " left the window inactive");
    }
    host.Send("four");
    if (!PumpUntil([&] { return !terminal.Document()->GetScriptEngine(); }, 8000))
        fail("the script did not end");
    if (const Seen seen = Look(window); !seen.Shown())
        fail("after the script the window is " + seen.Describe());
    return fail.Result();
}

// A stealth session runs without its window; when the person quits its script at the time-out
// question, the window is shown.
QRT_TEST_CHILD(StealthSessionShowsItsWindowWhenItsScriptIsQuit) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port());
    RunningTerminal terminal("-STEALTH \"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
        return 11;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    if (window->isVisible())
        fail("the stealth session showed its window");
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script, "receive \"never\", wait=1\nsend \"after\"\n");
    {
        // The time-out question, answered as a person does: Quit scripting, OK.
        qrt::test::WindowScript answers({{"", {"key", "alt+q", "key", "Return"}}});
        if (!terminal.Document()->PlayScriptByName(script.c_str()))
            return 13;
        if (!answers.AllDone(20000))
            fail("the time-out question did not come");
    }
    const Seen seen = WaitUntil(window, &Seen::Shown);
    if (!seen.Shown())
        fail("quitting the script left the stealth session's window " + seen.Describe());
    Shoot("showing-stealth-quit");
    return fail.Result();
}

// The document's ShowWindow and the DDE service's SHOW as another program calls them.
QRT_TEST_CHILD(ClientsMinimiseAndShowTheWindow) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    const std::string topic = "\"" + args.at(1) + "\"";
    struct Call {
        std::vector<std::string> args;
        bool (Seen::*expected)() const;
    };
    const Call calls[] = {
        {{"call", "document", "ShowWindow", "2"}, &Seen::Minimised},
        {{"call", "document", "ShowWindow", "1"}, &Seen::Shown},
        {{"call", "document", "ShowWindow", "6"}, &Seen::Minimised},
        {{"dde", topic, "execute", "[SHOW(1)]"}, &Seen::Shown},
        {{"dde", topic, "execute", "[SHOW(6)]"}, &Seen::Minimised},
        {{"put", "session", "Visible", "1"}, &Seen::Shown},
    };
    for (const Call& call : calls) {
        std::string said;
        if (RunAutomationClient(call.args, &said) != 0)
            fail(call.args.back() + " was refused: " + said);
        const Seen seen = WaitUntil(window, call.expected);
        if (!(seen.*call.expected)())
            fail(call.args[call.args.size() - 2] + " " + call.args.back() + " left the window " +
                 seen.Describe());
        // As a person would before minimising it again: the window manager has activated it.
        if (call.expected == &Seen::Shown &&
            !PumpUntil([&] { return qrt::test::ShownByWindowManager(window); }))
            fail(call.args.back() + " left the window inactive");
    }
    return fail.Result();
}

// A client's move keeps the window shown with its title bar on the screen, however small or far off the
// place asked for; the session says it is visible, and it is.
QRT_TEST_CHILD(ClientsMoveTheWindowOnlyWhereItIsSeen) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    const std::string topic = "\"" + args.at(1) + "\"";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const std::vector<std::string> moves[] = {
        {"call", "document", "MoveWindow", "0", "0", "1", "1"},
        {"call", "document", "MoveWindow", "200", "150", "640", "480"},
        {"dde", topic, "execute", "[MOVE(0,0,1,1)]"},
        {"call", "document", "MoveWindow", "-640", "-480", "640", "480"},
        {"dde", topic, "execute", "[MOVE(5000,4000,300,200)]"},
        {"call", "document", "MoveWindow", "100", "-30000", "400", "300"},
    };
    for (const std::vector<std::string>& move : moves) {
        std::string line;
        for (const std::string& word : move)
            line += word + " ";
        const Seen before = Look(window);
        if (RunAutomationClient(move) != 0)
            fail(line + "was refused");
        // The window manager places the frame a moment later.
        Seen seen;
        PumpUntil(
            [&] {
                seen = Look(window);
                return seen.frame != before.frame && seen.Shown() && seen.titleBar > 0;
            },
            5000);
        PumpUntil(
            [&] {
                const Seen again = Look(window);
                const bool settled = again.frame == seen.frame;
                seen = again;
                return settled;
            },
            2000);
        const QRect title = QRect(seen.frame.topLeft(), QSize(seen.frame.width(), seen.titleBar));
        const QRect titleSeen = title.intersected(screen);
        if (!seen.Shown() || seen.titleBar <= 0 || titleSeen.height() != title.height() ||
            titleSeen.width() < std::min(title.width(), GetSystemMetrics(SM_CXMINTRACK)))
            fail(line + "left the window " + seen.Describe());
        std::string visible;
        RunAutomationClient({"get", "session", "Visible"}, &visible);
        if (visible != "TRUE\n" || !seen.Shown())
            fail(line + "then the session says Visible " + visible + " while the window is " +
                 seen.Describe());
    }
    Shoot("showing-moved");
    return fail.Result();
}

// A client's DDE MOVE and the document's MoveWindow place the same rectangle alike: one rule for both.
QRT_TEST_CHILD(ClientsMovesOfOneRectangleLandAlike) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    const std::string topic = "\"" + args.at(1) + "\"";
    // Waits (bounded) until the window manager has placed the frame and left it there.
    const auto placed = [&](const Seen& before) {
        Seen seen;
        PumpUntil(
            [&] {
                seen = Look(window);
                return seen.frame != before.frame && seen.Shown();
            },
            5000);
        PumpUntil(
            [&] {
                const Seen again = Look(window);
                const bool settled = again.frame == seen.frame;
                seen = again;
                return settled;
            },
            2000);
        return seen;
    };
    const std::vector<std::string> rectangles[] = {
        {"-640", "-480", "640", "480"}, {"5000", "4000", "300", "200"}, {"40000", "100", "400", "300"},
        {"200", "150", "640", "480"},   {"0", "0", "1", "1"},
    };
    const auto move = [&](const std::vector<std::string>& call) {
        const Seen before = Look(window);
        if (RunAutomationClient(call) != 0)
            fail(call.back() + " was refused");
        return placed(before);
    };
    for (const std::vector<std::string>& r : rectangles) {
        const std::string named = r[0] + "," + r[1] + "," + r[2] + "," + r[3];
        // From the same place each time, in the middle of the screen.
        move({"call", "document", "MoveWindow", "300", "300", "500", "400"});
        const Seen byMethod = move({"call", "document", "MoveWindow", r[0], r[1], r[2], r[3]});
        move({"call", "document", "MoveWindow", "300", "300", "500", "400"});
        const Seen byDde = move({"dde", topic, "execute", "[MOVE(" + named + ")]"});
        if (byMethod.frame != byDde.frame)
            fail(named + ": MoveWindow left the window " + byMethod.Describe() + ", MOVE " +
                 byDde.Describe());
    }
    return fail.Result();
}

// A start-up script minimises the window from its first line, before the window is on the screen, and
// its window=restore brings it back.
QRT_TEST_CHILD(StartupScriptMinimisesFromItsFirstLine) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script,
                         "window=minimize\nconnect\nreceive \"one\"\nwindow=restore\nreceive \"two\"\n");
    WriteLoopbackSession(args.at(1), host.Port(), [&](CZnltermDoc& document) {
        document.m_Session.startupOption = CZnltermDoc::kStartupAutoReplay;
        document.m_Session.startupScript = script;
    });
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!PumpUntil([&] { return host.Connected(); }))
        return 11;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    Seen seen = WaitUntil(window, &Seen::Minimised);
    if (!seen.Minimised())
        fail("window=minimize on the start-up script's first line left the window " + seen.Describe());
    host.Send("one");
    seen = WaitUntil(window, &Seen::Shown);
    if (!seen.Shown())
        fail("window=restore left the window " + seen.Describe());
    Shoot("showing-startup-restored");
    host.Send("two");
    if (!PumpUntil([&] { return !terminal.Document()->GetScriptEngine(); }, 8000))
        fail("the script did not end");
    return fail.Result();
}

// Whether the window manager has the window as its active one.
bool Active(QWidget* window) {
    return std::strtoull(qrt::test::Shell("/usr/bin/xdotool getactivewindow 2>/dev/null").c_str(), nullptr,
                         10) == window->winId();
}

// While the window's own question is up (the person's "Are you sure you want to reset the terminal?"), a
// client's ShowWindow, SHOW and Visible and a script's window= still minimise, restore and maximise
// the window, and the question goes with it and comes back in front of it, with the focus.
QRT_TEST_CHILD(ClientsShowTheWindowWhileItsQuestionIsUp) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    const std::string topic = "\"" + args.at(1) + "\"";
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script, "window=minimize\nreceive \"one\"\nwindow=restore\nreceive \"two\"\n");
    struct Step {
        std::vector<std::string> call; // a client's; none: the script's next step
        const char* word;              // the host's word that the script waits for; none: the script starts
        bool (Seen::*expected)() const;
    };
    const Step steps[] = {
        {{"call", "document", "ShowWindow", "6"}, nullptr, &Seen::Minimised},
        {{"call", "document", "ShowWindow", "1"}, nullptr, &Seen::ShownNormally},
        {{"dde", topic, "execute", "[SHOW(2)]"}, nullptr, &Seen::Minimised},
        {{"dde", topic, "execute", "[SHOW(9)]"}, nullptr, &Seen::ShownNormally},
        {{"call", "document", "ShowWindow", "7"}, nullptr, &Seen::Minimised},
        {{"put", "session", "Visible", "1"}, nullptr, &Seen::ShownNormally},
        {{"call", "document", "ShowWindow", "3"}, nullptr, &Seen::ShownMaximised},
        {{"call", "document", "ShowWindow", "9"}, nullptr, &Seen::ShownNormally},
        {{}, nullptr, &Seen::Minimised},
        {{}, "one", &Seen::ShownNormally},
    };
    bool done = false;
    QTimer::singleShot(0, [&] {
        QWidget* question = nullptr;
        PumpUntil([&] {
            question = QApplication::activeModalWidget();
            return question && qrt::test::ShownByWindowManager(question);
        });
        if (!question) {
            fail("Reset Terminal asked nothing");
            done = true;
            return;
        }
        for (const Step& step : steps) {
            std::string what;
            if (!step.call.empty()) {
                what = step.call[step.call.size() - 2] + " " + step.call.back();
                std::string said;
                if (RunAutomationClient(step.call, &said) != 0)
                    fail(what + " was refused: " + said);
            } else if (!step.word) {
                what = "the script's window=minimize";
                if (!terminal.Document()->PlayScriptByName(script.c_str()))
                    fail("the script did not start");
            } else {
                what = "the script's window=restore";
                host.Send(step.word);
            }
            const Seen seen = WaitUntil(window, step.expected);
            if (!(seen.*step.expected)())
                fail(what + " with the question up left the window " + seen.Describe());
            if (step.expected == &Seen::Minimised) {
                if (!PumpUntil([&] { return !Look(question).Shown(); }, 5000))
                    fail(what + " left the window's question on the screen: " + Look(question).Describe());
            } else if (!PumpUntil([&] { return Look(question).Shown() && Active(question); }, 8000)) {
                fail(what + " left the window's question " + Look(question).Describe() +
                     (Active(question) ? "" : ", not the active window"));
            }
        }
        Shoot("showing-question-up");
        // Answered No, as the program ends a box whose question no longer stands.
        ::SendMessage(qrt::ui::HandleOf(question), WM_COMMAND, IDNO, 0);
        done = true;
    });
    terminal.App().m_pMainWnd->SendMessage(WM_COMMAND, CZnltermDoc::kCommandResetTerminal, 0);
    if (!PumpUntil([&] { return done; }, 5000))
        fail("the steps did not end with the question");
    return fail.Result();
}

// While the window's Terminal Properties is up, a client that stays connected hides the window and
// shows it again: the box goes off the screen with the window rather than stand there alone, and comes
// back with it, in front of it with the focus; also when the window was minimised meanwhile, and when
// the client that hid it leaves.
QRT_TEST_CHILD(HidingTakesTheWindowsBoxAlong) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    std::optional<HeldAutomationClient> client(std::in_place);
    struct Step {
        std::vector<std::string> request; // the held client's; none: the client leaves
        bool (Seen::*expected)() const;
    };
    const Step steps[] = {
        {{"invoke", "session", "put", "Visible", "s0"}, &Seen::Hidden},
        {{"invoke", "session", "put", "Visible", "s1"}, &Seen::ShownNormally},
        {{"invoke", "document", "method", "ShowWindow", "s0"}, &Seen::Hidden},
        {{"invoke", "document", "method", "ShowWindow", "s5"}, &Seen::ShownNormally},
        {{"invoke", "document", "method", "ShowWindow", "s0"}, &Seen::Hidden},
        {{"invoke", "document", "method", "ShowWindow", "s6"}, &Seen::Minimised},
        {{"invoke", "document", "method", "ShowWindow", "s9"}, &Seen::ShownNormally},
        {{"invoke", "session", "put", "Visible", "s0"}, &Seen::Hidden},
        {{}, &Seen::ShownNormally},
    };
    bool done = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        PumpUntil([&] {
            box = QApplication::activeModalWidget();
            return box && qrt::test::ShownByWindowManager(box);
        });
        if (!box) {
            fail("Terminal Properties did not come");
            done = true;
            return;
        }
        for (const Step& step : steps) {
            std::string what = "the client's leaving";
            if (!step.request.empty()) {
                what = step.request[step.request.size() - 2] + " " + step.request.back();
                if (const std::string answer = client->Ask(step.request); answer != "ok")
                    fail(what + " was answered \"" + answer + "\"");
            } else {
                client.reset();
            }
            const Seen seen = WaitUntil(window, step.expected);
            if (!(seen.*step.expected)())
                fail(what + " with Terminal Properties up left the window " + seen.Describe());
            if (step.expected != &Seen::ShownNormally) {
                if (!PumpUntil([&] { return !Look(box).Shown(); }, 5000))
                    fail(what + " left Terminal Properties on the screen: " + Look(box).Describe());
            } else if (!PumpUntil([&] { return Look(box).Shown() && Active(box); }, 8000)) {
                fail(what + " left Terminal Properties " + Look(box).Describe() +
                     (Active(box) ? "" : ", not the active window"));
            }
        }
        Shoot("showing-box-hidden-and-back");
        ::SendMessage(qrt::ui::HandleOf(box), WM_COMMAND, IDCANCEL, 0);
        done = true;
    });
    terminal.App().m_pMainWnd->SendMessage(WM_COMMAND, qrt::term::options::ID_CONFIGURE_TERMINAL, 0);
    if (!PumpUntil([&] { return done; }, 5000))
        fail("Terminal Properties did not end");
    return fail.Result();
}

// A window minimised before its box comes up (a client's ShowWindow 6, then a box that another client's
// put session SessionFile raises; a script's window=minimize, then its time-out box): every show command
// brings the window back, its box in front of it with the focus, and it stays shown once the box is
// answered.
QRT_TEST_CHILD(ClientsShowTheWindowMinimisedBeforeItsBox) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    const std::string topic = "\"" + args.at(1) + "\"";
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script, "window=minimize\nreceive \"never\", wait=1\n");
    const std::string broken = args.at(1) + ".broken.zzt";
    qrt::test::WriteFile(broken, "no session in here");
    const std::vector<std::string> shows[] = {
        {"call", "document", "ShowWindow", "1"},
        {"call", "document", "ShowWindow", "9"},
        {"dde", topic, "execute", "[SHOW(9)]"},
        {"put", "session", "Visible", "1"},
    };
    for (const bool byScript : {false, true}) {
        for (const std::vector<std::string>& show : shows) {
            const std::string what = std::string(byScript ? "the script's" : "a client's") +
                                     " minimise, then " + show[show.size() - 2] + " " + show.back() +
                                     " with the box up";
            bool done = false;
            bool busy = false;
            QTimer watch;
            watch.setInterval(50);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                QWidget* box = QApplication::activeModalWidget();
                if (done || busy || !box || !qrt::test::FramedByWindowManager(box))
                    return;
                busy = true;
                std::string said;
                if (RunAutomationClient(show, &said) != 0)
                    fail(what + " was refused: " + said);
                const Seen seen = WaitUntil(window, &Seen::ShownNormally);
                if (!seen.ShownNormally())
                    fail(what + " left the window " + seen.Describe());
                if (!PumpUntil([&] { return Look(box).Shown() && Active(box); }, 8000))
                    fail(what + " left the box " + Look(box).Describe() +
                         (Active(box) ? "" : ", not active"));
                Shoot("showing-minimised-before-box");
                ::SendMessage(qrt::ui::HandleOf(box), WM_COMMAND, byScript ? IDCANCEL : IDNO, 0);
                done = true;
            });
            watch.start();
            if (byScript) {
                if (!terminal.Document()->PlayScriptByName(script.c_str()))
                    fail("the script did not start");
                if (!PumpUntil([&] { return done && !terminal.Document()->GetScriptEngine(); }, 20000))
                    fail(what + ": the time-out box did not come, or the script did not end");
            } else {
                if (RunAutomationClient({"call", "document", "ShowWindow", "6"}) != 0 ||
                    !WaitUntil(window, &Seen::Minimised).Minimised())
                    fail("ShowWindow 6 did not minimise the window");
                // Refused: the person answered No to closing the connection.
                RunAutomationClient({"put", "session", "SessionFile", broken});
                if (!done)
                    fail(what + ": the box did not come");
            }
            watch.stop();
            if (const Seen seen = WaitUntil(window, &Seen::ShownNormally); !seen.ShownNormally())
                fail(what + ", once the box was answered, left the window " + seen.Describe());
            // As a person would before minimising it again: the window manager has activated it.
            if (!PumpUntil([&] { return qrt::test::ShownByWindowManager(window); }))
                fail(what + " left the window inactive");
        }
    }
    return fail.Result();
}

// A hide is kept while anyone who asked for it still holds it: a script's window=hide and a client that
// asked for the window hidden and stays connected, in either order. The window comes back only once the
// last of them lets it go (the script ends, the client leaves), and the session says what is seen.
QRT_TEST_CHILD(AHideIsKeptWhileAnyoneHoldsIt) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    std::optional<HeldAutomationClient> client;
    const auto play = [&](const std::string& word) {
        const std::string script = args.at(1) + "-" + word + ".zzs";
        qrt::test::WriteFile(script, "window=hide\nreceive \"" + word + "\"\n");
        if (!terminal.Document()->PlayScriptByName(script.c_str()))
            fail("the script did not start");
    };
    const auto hideByClient = [&] {
        client.emplace();
        if (const std::string answer = client->Ask({"invoke", "session", "put", "Visible", "s0"});
            answer != "ok")
            fail("the client's Visible 0 was answered \"" + answer + "\"");
    };
    const auto stillHidden = [&](const std::string& after) {
        if (window->isVisible() || !Look(window).Hidden())
            fail(after + " showed the window: " + Look(window).Describe());
        std::string visible;
        RunAutomationClient({"get", "session", "Visible"}, &visible);
        if (visible != "FALSE\n")
            fail(after + " the session says Visible " + visible);
    };
    const auto shownAgain = [&](const std::string& after) {
        if (const Seen seen = WaitUntil(window, &Seen::Shown); !seen.Shown())
            fail(after + " left the window " + seen.Describe());
        PumpUntil([&] { return qrt::test::ShownByWindowManager(window); });
    };

    // The script hides, the client asks for it hidden as well, the script ends: the client still holds it.
    play("one");
    if (!WaitUntil(window, &Seen::Hidden).Hidden())
        fail("window=hide left the window " + Look(window).Describe());
    hideByClient();
    host.Send("one");
    if (!PumpUntil([&] { return !terminal.Document()->GetScriptEngine(); }, 8000))
        fail("the first script did not end");
    stillHidden("the end of the script that hid it while a client keeps it hidden");
    client.reset();
    shownAgain("the going of the client that kept it hidden");

    // The client hides, the script hides as well, the client goes: the script still holds it.
    hideByClient();
    if (!WaitUntil(window, &Seen::Hidden).Hidden())
        fail("the client's Visible 0 left the window " + Look(window).Describe());
    play("two");
    client.reset();
    if (!PumpUntil([] { return !qrt::term::CAutomationServer::ClientKeepsWindowHidden(); }, 8000))
        fail("the client's going was not noticed");
    stillHidden("the going of the client while a script keeps it hidden");
    host.Send("two");
    if (!PumpUntil([&] { return !terminal.Document()->GetScriptEngine(); }, 8000))
        fail("the second script did not end");
    shownAgain("the end of the script that kept it hidden last");
    return fail.Result();
}

// Every show command given to a minimised window, by the document's ShowWindow or by DDE's SHOW, while
// another window of the desktop is the active one: 1, 3, 4 and 9 bring it back (4 without taking the
// activation from the other window), 5, 8 and 10 show it as it is, minimised, 2, 6 and 7 leave it so; the
// session's Visible says it is shown.
int EveryShowCommandAfterAMinimise(const std::vector<std::string>& args, bool byDde) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    Failures fail;
    const std::string topic = "\"" + args.at(1) + "\"";
    QWidget other;
    other.setWindowTitle("another program's window");
    other.setGeometry(20, 20, 200, 120);
    other.show();
    if (!qrt::test::WaitUntilShown(&other))
        return 12;
    const auto run = [&](int command) {
        const std::string n = std::to_string(command);
        std::string said;
        if (RunAutomationClient(byDde ? std::vector<std::string>{"dde", topic, "execute", "[SHOW(" + n + ")]"}
                                      : std::vector<std::string>{"call", "document", "ShowWindow", n},
                                &said) != 0)
            fail((byDde ? "SHOW " : "ShowWindow ") + n + " was refused: " + said);
    };
    struct Case {
        int command;
        bool (Seen::*expected)() const;
        bool activated; // the window comes to the front, active
    };
    const Case cases[] = {
        {1, &Seen::ShownNormally, true},  {2, &Seen::Minimised, false}, {3, &Seen::ShownMaximised, true},
        {4, &Seen::ShownNormally, false}, {5, &Seen::Minimised, false}, {6, &Seen::Minimised, false},
        {7, &Seen::Minimised, false},     {8, &Seen::Minimised, false}, {9, &Seen::ShownNormally, true},
        {10, &Seen::Minimised, false},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(byDde ? "SHOW " : "ShowWindow ") + std::to_string(c.command) + " after a minimise";
        // From a window shown normally, then minimised, with the other window active.
        run(1);
        if (!WaitUntil(window, &Seen::ShownNormally).ShownNormally() ||
            !PumpUntil([&] { return qrt::test::ShownByWindowManager(window); }))
            fail(what + ": the window did not come back before it: " + Look(window).Describe());
        run(6);
        if (!WaitUntil(window, &Seen::Minimised).Minimised())
            fail(what + ": the window was not minimised: " + Look(window).Describe());
        other.activateWindow();
        if (!PumpUntil([&] { return Active(&other); }, 8000))
            fail(what + ": the other window did not become active");
        run(c.command);
        Seen seen = WaitUntil(window, c.expected);
        if (c.activated) {
            PumpUntil([&] { return Active(window); }, 8000);
        } else {
            // What must not happen is given time to: the window manager restores and activates a moment
            // after it is asked.
            PumpUntil(
                [&] {
                    seen = Look(window);
                    return !(seen.*c.expected)() || !Active(&other);
                },
                1500);
        }
        seen = Look(window);
        if (!(seen.*c.expected)())
            fail(what + " left the window " + seen.Describe());
        if (c.activated && !Active(window))
            fail(what + " did not activate the window");
        if (!c.activated && (Active(window) || !Active(&other)))
            fail(what + " took the activation from the other window");
        std::string visible;
        RunAutomationClient({"get", "session", "Visible"}, &visible);
        if (visible != "TRUE\n")
            fail(what + ": the session says Visible " + visible + " while the window is " + seen.Describe());
    }
    Shoot(byDde ? "showing-every-show-dde" : "showing-every-show-method");
    return fail.Result();
}

QRT_TEST_CHILD(EveryShowWindowAfterAMinimise) {
    return EveryShowCommandAfterAMinimise(args, false);
}

QRT_TEST_CHILD(EveryDdeShowAfterAMinimise) {
    return EveryShowCommandAfterAMinimise(args, true);
}

// A window that grows while a script has it minimised (as the program sizes a window that a start-up
// script minimised before it was on the screen) lays its screen out over all of it when the script
// restores it: no part of the window stays its bare background.
QRT_TEST_CHILD(AWindowSizedWhileMinimisedIsLaidOutWhenRestored) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    QWidget* view = qrt::ui::WidgetOf(terminal.View()->GetSafeHwnd());
    Failures fail;
    if (!view)
        return 12;
    const QSize before = window->size();
    const int viewHeight = view->height();
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script, "window=minimize\nreceive \"one\"\nwindow=restore\nreceive \"two\"\n");
    if (!terminal.Document()->PlayScriptByName(script.c_str()))
        return 13;
    if (!WaitUntil(window, &Seen::Minimised).Minimised())
        fail("window=minimize left the window " + Look(window).Describe());
    terminal.App().m_pMainWnd->SetWindowPos(nullptr, 0, 0, before.width(), before.height() + 60,
                                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    host.Send("one");
    if (!WaitUntil(window, &Seen::ShownNormally).ShownNormally())
        fail("window=restore left the window " + Look(window).Describe());
    // The window manager keeps the window on the screen: it may grow by less than asked.
    const int grown = window->height() - before.height();
    if (grown <= 0 || !PumpUntil([&] { return view->height() - viewHeight == grown; }, 5000))
        fail("the window grew by " + std::to_string(grown) + " pixels while minimised and its screen by " +
             std::to_string(view->height() - viewHeight) + " once restored");
    // Below the screen's first rows, where it was not laid out before, the window shows the screen.
    PumpUntil([&] { return qrt::test::ShownByWindowManager(window); });
    const QImage picture = window->grab().toImage();
    const QPoint low = view->mapTo(window, QPoint(view->width() / 2, view->height() - 10));
    const QPoint high = view->mapTo(window, QPoint(view->width() - 10, 10));
    if (picture.pixel(low) != picture.pixel(high))
        fail("the bottom of the restored screen is not drawn as its top");
    Shoot("showing-sized-while-minimised");
    host.Send("two");
    return fail.Result();
}

// A window that a client brings back while a script's hide or minimise stands shows its screen as one
// colour, whatever the host wrote; once the script restores the window or ends, the screen is drawn.
QRT_TEST_CHILD(AScreenAScriptHidStaysOneColourUntilTheScriptLetsGo) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    QWidget* view = qrt::ui::WidgetOf(terminal.View()->GetSafeHwnd());
    if (!view)
        return 12;
    Failures fail;
    std::string rows = "\x1b[H";
    for (int row = 0; row < 20; ++row)
        rows += std::string(60, '#') + "\r\n";
    host.Send(rows);
    const auto colours = [&] {
        const QImage picture = view->grab().toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                seen.insert(picture.pixel(x, y));
        return seen.size();
    };
    if (!PumpUntil([&] { return colours() > 1; }))
        fail("the host's text was not drawn");
    struct Case {
        const char* script;
        std::vector<std::string> show; // the client's
        const char* lets;              // the host's word after which the script restores or ends
    };
    const Case cases[] = {
        {"window=hide\nreceive \"one\"\nwindow=restore\nreceive \"two\"\n",
         {"put", "session", "Visible", "1"},
         "one"},
        {"window=minimize\nreceive \"one\"\n", {"call", "document", "ShowWindow", "1"}, "one"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.script).substr(0, std::string(c.script).find('\n'));
        const std::string script = args.at(1) + ".zzs";
        qrt::test::WriteFile(script, c.script);
        if (!terminal.Document()->PlayScriptByName(script.c_str()))
            return 13;
        if (!PumpUntil([&] { return !Look(window).Shown(); }, 8000))
            fail(what + " left the window " + Look(window).Describe());
        if (RunAutomationClient(c.show) != 0)
            fail(what + ": the client's show was refused");
        if (!WaitUntil(window, &Seen::ShownNormally).ShownNormally())
            fail(what + ": the client's show left the window " + Look(window).Describe());
        if (colours() != 1)
            fail(what + ": the window shown again by a client shows the screen the script hid");
        host.Send(c.lets);
        if (!PumpUntil([&] { return colours() > 1; }, 8000))
            fail(what + ": once the script let go the screen stayed one colour");
        host.Send("two");
        if (!PumpUntil([&] { return !terminal.Document()->GetScriptEngine(); }, 8000))
            fail(what + ": the script did not end");
        if (colours() <= 1)
            fail(what + ": after the script the screen is one colour");
    }
    return fail.Result();
}

struct ShowingCase {
    const char* child;
    const char* session;
    friend void PrintTo(const ShowingCase& c, std::ostream* out) { *out << c.child; }
};

class TerminalShowingRealWindow : public ::testing::TestWithParam<ShowingCase> {};

TEST_P(TerminalShowingRealWindow, TheWindowIsWhereItIsSaidToBe) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/" + GetParam().session + ".zzt";
    EXPECT_EQ(qrt::test::RunChild(GetParam().child, {desktop.Display(), session}, 120000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ScriptsAndClients, TerminalShowingRealWindow,
    ::testing::Values(ShowingCase{"ScriptHidesAndMinimisesTheWindow", "script-window"},
                      ShowingCase{"StealthSessionShowsItsWindowWhenItsScriptIsQuit", "stealth-quit"},
                      ShowingCase{"ClientsMinimiseAndShowTheWindow", "client-show"},
                      ShowingCase{"ClientsMoveTheWindowOnlyWhereItIsSeen", "client-move"},
                      ShowingCase{"ClientsMovesOfOneRectangleLandAlike", "client-move-alike"},
                      ShowingCase{"StartupScriptMinimisesFromItsFirstLine", "startup-minimise"},
                      ShowingCase{"ClientsShowTheWindowWhileItsQuestionIsUp", "question-up"},
                      ShowingCase{"HidingTakesTheWindowsBoxAlong", "box-hidden"},
                      ShowingCase{"ClientsShowTheWindowMinimisedBeforeItsBox", "minimised-before-box"},
                      ShowingCase{"AHideIsKeptWhileAnyoneHoldsIt", "hide-held"},
                      ShowingCase{"EveryShowWindowAfterAMinimise", "every-show-method"},
                      ShowingCase{"EveryDdeShowAfterAMinimise", "every-show-dde"},
                      ShowingCase{"AWindowSizedWhileMinimisedIsLaidOutWhenRestored", "sized-minimised"},
                      ShowingCase{"AScreenAScriptHidStaysOneColourUntilTheScriptLetsGo", "hid-one-colour"},
                      ShowingCase{"AScreenPaintedWhileMinimisedIsDrawnWhenRestored", "painted-minimised"}),
    [](const ::testing::TestParamInfo<ShowingCase>& info) { return std::string(info.param.child); });

// The session wizard's description of a Telnet session to 127.0.0.1 at the port that plays its start-up
// script; the terminal's arguments that start it.
std::vector<std::string> WizardPlaysScript(const std::string& file, unsigned short port,
                                           const std::string& script) {
    const str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, port, {0, 0}, 0};
    WritePrivateProfileString("Connection", "Transport", "telnet", file.c_str());
    WritePrivateProfileString("Connection", "TransportDetailsSize", std::to_string(sizeof telnet).c_str(),
                              file.c_str());
    WritePrivateProfileStruct("Connection", "TransportDetails", &telnet, sizeof telnet, file.c_str());
    WritePrivateProfileString("Connection", "Host", "127.0.0.1", file.c_str());
    WritePrivateProfileString("Connection", "Emulator", "VT100", file.c_str());
    WritePrivateProfileString("Start-Up", "Learn", "0", file.c_str());
    WritePrivateProfileString("Start-Up", "Play", "1", file.c_str());
    WritePrivateProfileString("Start-Up", "Script", script.c_str(), file.c_str());
    return {"-w", file};
}

// How many colours a part of the screen shows; 0 when it cannot be seen.
int ColoursIn(const QRect& part) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || part.isEmpty())
        return 0;
    const QImage image = screen->grabWindow(0, part.x(), part.y(), part.width(), part.height()).toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Paints of the view while a window is back from minimised, gathered.
class PaintsWhileShown : public QObject {
public:
    PaintsWhileShown(QWidget* view, QWidget* window) : m_view(view), m_window(window) {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && event->type() == QEvent::Paint && !m_window->isMinimized())
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;

private:
    QWidget* m_view;
    QWidget* m_window;
};

// A paint that comes while the window is minimised draws nothing of the screen but the window's bare
// background; a window that a script restores draws all of its screen again, not only what changed
// meanwhile, so that none of that background is left.
QRT_TEST_CHILD(AScreenPaintedWhileMinimisedIsDrawnWhenRestored) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    QWidget* window = MainWindow(terminal);
    QWidget* view = qrt::ui::WidgetOf(terminal.View()->GetSafeHwnd());
    if (!view)
        return 12;
    Failures fail;
    std::string rows = "\x1b[H";
    for (int row = 0; row < 24; ++row)
        rows += std::string(70, '#') + "\r\n";
    host.Send(rows);
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script, "window=minimize\nreceive \"one\"\nwindow=restore\nreceive \"two\"\n");
    if (!terminal.Document()->PlayScriptByName(script.c_str()))
        return 13;
    if (!WaitUntil(window, &Seen::Minimised).Minimised())
        fail("window=minimize left the window " + Look(window).Describe());
    terminal.View()->Invalidate(FALSE);
    terminal.View()->UpdateWindow();
    PaintsWhileShown paints(view, window);
    host.Send("one");
    if (!WaitUntil(window, &Seen::ShownNormally).ShownNormally())
        fail("window=restore left the window " + Look(window).Describe());
    if (!PumpUntil([&] { return (QRegion(view->rect()) - paints.painted).isEmpty(); }, 5000)) {
        const QRect left = (QRegion(view->rect()) - paints.painted).boundingRect();
        fail("the restored screen was not drawn again from " + std::to_string(left.top()) + " to " +
             std::to_string(left.bottom()) + " of " + std::to_string(view->height()) + " pixels");
    }
    host.Send("two");
    return fail.Result();
}

// The program itself, started from a description file of the session wizard whose start-up script begins
// with window=minimize: the window is minimised, and stays so, while the face-lifting question the
// program offers at the start is up; the script's window=restore brings it back with its screen drawn.
QRT_TEST_CHILD(WizardSessionsScriptMinimisesAndRestores) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    const std::string folder = args.at(1);
    std::filesystem::create_directories(folder);
    const std::string script = folder + "/minimise.zzs";
    qrt::test::WriteFile(script, "window=minimize\nconnect\nreceive \"one\"\nwindow=restore\n");
    std::vector<std::string> program{"/usr/bin/env", "QT_QPA_PLATFORM=xcb",
                                     qrt::test::BinaryDir() + "/qrtterm"};
    for (const std::string& arg : WizardPlaysScript(folder + "/WIZ.TMP", host.Port(), script))
        program.push_back(arg);
    const pid_t terminal = qrt::test::Spawn(program);
    if (terminal <= 0)
        return 10;
    Failures fail;
    const auto windowNamed = [&](const std::string& name) {
        std::string id =
            qrt::test::Shell("/usr/bin/xdotool search --name '^" + name + "$' 2>/dev/null | head -n 1");
        return id.substr(0, id.find('\n'));
    };
    const auto stateOf = [&](const std::string& id) {
        return WordAfter(qrt::test::Shell("/usr/bin/xprop -id " + id + " WM_STATE 2>/dev/null"),
                         "window state: ");
    };
    const auto placeOf = [&](const std::string& id) {
        const std::string info = qrt::test::Shell("/usr/bin/xwininfo -id " + id + " 2>/dev/null");
        const auto value = [&](const char* name) { return std::atoi(WordAfter(info, name).c_str()); };
        return QRect(value("Absolute upper-left X: "), value("Absolute upper-left Y: "), value("Width: "),
                     value("Height: "));
    };
    std::string window, question;
    PumpUntil(
        [&] {
            window = windowNamed("Session - Quorbis 2007 Terminal Emulator");
            question = windowNamed("Quorbis 2007 Terminal Emulator");
            return !window.empty() && !question.empty() && stateOf(question) != "";
        },
        15000);
    if (window.empty() || question.empty()) {
        fail("no face-lifting question");
    } else {
        std::string state;
        PumpUntil([&] { return (state = stateOf(window)) == "Iconic"; }, 4000);
        if (state != "Iconic")
            fail("window=minimize on the start-up script's first line left the window " + state);
        // The window manager brings the window back with the question when it is asked to activate it.
        PumpUntil([&] { return (state = stateOf(window)) != "Iconic"; }, 2000);
        if (state != "Iconic")
            fail("the window came back while the question is up: " + state);
        // The host fills the screen, then lets the script restore the window.
        if (!PumpUntil([&] { return host.Connected(); }))
            fail("the script's connect did not reach the host");
        std::string rows = "\x1b[H";
        for (int row = 0; row < 23; ++row)
            rows += std::string(70, '#') + "\r\n";
        host.Send(rows + "one");
        if (!PumpUntil([&] { return stateOf(window) == "Normal"; }, 8000))
            fail("window=restore left the window " + stateOf(window));
        // A strip of rows below the first two, left or right of the question: the screen's text, drawn.
        // Where the window manager puts the window settles a moment after it is shown.
        int colours = 0;
        PumpUntil(
            [&] {
                const QRect place = placeOf(window);
                QRect strip(place.x() + 8, place.y() + place.height() * 2 / 5, place.width() / 5,
                            place.height() / 4);
                if (strip.intersects(placeOf(question)))
                    strip.moveRight(place.right() - 8);
                return (colours = ColoursIn(strip)) > 1;
            },
            8000);
        if (colours <= 1)
            fail("after window=restore the screen's rows are not drawn: " + std::to_string(colours) +
                 " colour(s) where the host's text is");
        Shoot("showing-wizard-restored");
    }
    qrt::test::Stop(terminal, "qrtterm");
    return fail.Result();
}

TEST(TerminalWizardStartRealWindow, AStartUpScriptsMinimiseAndRestoreBehindTheFaceLiftingQuestion) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(qrt::test::RunChild("WizardSessionsScriptMinimisesAndRestores",
                                  {desktop.Display(), qrt::test::TestHome() + "/wizard-start"}, 120000),
              0);
}

} // namespace showing_window
