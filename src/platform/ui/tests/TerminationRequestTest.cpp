// The stop path: every stop signal is the same close request, and the loss of the display (an X server
// killed under a real window, with a box up) keeps what the program registered before the toolkit ends it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/Clock.h"
#include "platform/IpcSocket.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "support/QuietProcess.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace {

class CClosingFrame : public CFrameWnd {
public:
    int closes = 0;
    afx_msg void OnClose() { ++closes; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CClosingFrame, CFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

// args[0]: the signal. The first one asks the main window to close; a second one, with a box up, ends
// every loop with the box unanswered.
QRT_TEST_CHILD(StopSignalIsACloseRequest) {
    const int signal = std::stoi(args.at(0));
    CWinApp app("stop-signal");
    // A frame deletes itself as its window goes.
    auto* owned = new CClosingFrame;
    CClosingFrame& frame = *owned;
    if (!frame.Create(nullptr, "Stop", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}))
        return 1;
    app.m_pMainWnd = &frame;
    qrt::ui::CloseMainWindowOnTerminate();
    raise(signal);
    if (!PumpUntil([&] { return frame.closes == 1; }) || !qrt::ui::TakeTerminateRequest())
        return 2;
    if (qrt::ui::IsProgramEnding())
        return 3;
    // The person does not answer: the request comes while the box is up.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [signal](qrt::ui::ModalWindow&) {
        raise(signal);
        PumpUntil([] { return qrt::ui::IsProgramEnding(); });
    });
    AfxMessageBox("Save changes?", MB_YESNOCANCEL);
    if (!qrt::ui::IsProgramEnding() || frame.closes != 1)
        return 4;
    app.m_pMainWnd = nullptr;
    owned->DestroyWindow();
    return 0;
}

TEST(TerminationRequest, EveryStopSignalIsTheSameCloseRequest) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        EXPECT_EQ(qrt::test::RunChild("StopSignalIsACloseRequest", {std::to_string(signal)}), 0)
            << strsignal(signal);
}

// args[0]: a folder. The test's first stop request closes the frame; the program then keeps through a
// keeper that takes its time (until the test writes "go" there), the test's further requests coming
// meanwhile, the last of them after the stuck-program limit.
QRT_TEST_CHILD(FurtherStopsWhileKeeping) {
    const std::string folder = args.at(0);
    CWinApp app("keeping");
    auto* owned = new CClosingFrame;
    if (!owned->Create(nullptr, "Keeping", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}))
        return 1;
    app.m_pMainWnd = owned;
    qrt::ui::CloseMainWindowOnTerminate();
    qrt::test::WriteFile(folder + "/ready", "up\n");
    if (!PumpUntil([&] { return owned->closes == 1; }))
        return 2;
    // The stuck-program limit is passed by hand, when the test says so.
    qrt::ManualClock clock(GetTickCount64());
    qrt::SetClock(&clock);
    const auto until = [&](const char* name) {
        const auto deadline = qrt::test::Deadline(60000);
        while (!std::filesystem::exists(folder + "/" + name) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    qrt::ui::StopKeeper keeper([&] {
        qrt::test::WriteFile(folder + "/keeping", "");
        until("advance");
        clock.Advance(3500);
        qrt::test::WriteFile(folder + "/advanced", "");
        until("go");
        qrt::test::WriteFile(folder + "/kept", "kept\n");
    });
    keeper.KeepNow();
    qrt::SetClock(nullptr);
    app.m_pMainWnd = nullptr;
    owned->DestroyWindow();
    return 0;
}

// A program whose keepers take their time is not taken for a stuck one: further stop requests, however
// late, never cut the keeping short. (The stuck-program limit counted from the request that ended the
// loops, and the next request after it ended the program in the middle of its keeping.)
TEST(TerminationRequest, FurtherStopsNeverCutKeepingShort) {
    const std::string folder = qrt::test::TestHome() + "/keeping";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto until = [&](const std::string& name) {
        const auto deadline = qrt::test::Deadline(20000);
        while (!std::filesystem::exists(folder + "/" + name) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::filesystem::exists(folder + "/" + name);
    };
    const int pid = qrt::test::StartChild("FurtherStopsWhileKeeping", {folder});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(until("ready"));
    kill(pid, SIGTERM);
    ASSERT_TRUE(until("keeping"));
    kill(pid, SIGHUP);
    // The stuck-program limit (three seconds) passes with the program still keeping.
    qrt::test::WriteFile(folder + "/advance", "");
    ASSERT_TRUE(until("advanced"));
    kill(pid, SIGTERM);
    qrt::test::WriteFile(folder + "/go", "");
    EXPECT_EQ(qrt::test::WaitChild(pid, 20000), 0)
        << "a further stop request ended the program while it kept";
    EXPECT_EQ(qrt::test::ReadFile(folder + "/kept"), "kept\n");
}

// args: the loop, the request to end, and for a loop that needs the window on a screen the display. The
// request comes while the loop runs inside the program's own; the main window's close would destroy it
// (and the frame with it) under the loop's caller. The program ends as at a stop once the loop has
// returned, the window still there for its caller.
QRT_TEST_CHILD(EndRequestInsideALoop) {
    const std::string loop = args.at(0);
    const std::string request = args.at(1);
    if (args.size() > 2) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", args.at(2).c_str(), 1);
    }
    CWinApp app("inner-loop");
    auto* frame = new CFrameWnd; // deletes itself as its window goes
    if (!frame->Create(nullptr, "Loop", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}))
        return 1;
    const HWND main = frame->GetSafeHwnd();
    app.m_pMainWnd = frame;
    qrt::ui::CloseMainWindowOnTerminate();
    const auto ask = [&] {
        if (request == "client")
            ::PostMessage(main, WM_CLOSE, 0, 0);
        else if (request == "dde")
            ::SendMessage(main, WM_CLOSE, 0, 0);
        else
            raise(SIGTERM);
    };
    const auto askInside = [&](qrt::ui::ModalWindow&) {
        ask();
        PumpUntil([&] { return qrt::ui::IsProgramEnding() || !::IsWindow(main); });
    };
    bool there = false; // the window, as the loop returned to its caller
    if (loop == "popup-menu") {
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 100, "&Item");
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), askInside);
        menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, frame);
        there = ::IsWindow(main);
    } else if (loop == "message-box") {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), askInside);
        AfxMessageBox("Save changes?", MB_YESNOCANCEL);
        there = ::IsWindow(main);
    } else if (loop == "events-wait") {
        // A command that keeps the windows live while it waits, in the application's loop.
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, ask); // comes while the command waits
            for (const auto deadline = qrt::test::Deadline(5000);
                 !qrt::ui::IsProgramEnding() && ::IsWindow(main) &&
                 std::chrono::steady_clock::now() < deadline;)
                KeepWindowsLive(10);
            there = ::IsWindow(main);
        });
        app.Run();
    } else if (loop == "disabled-by-another-program") {
        // An editor working in place disables the window under its box: no loop of this program runs.
        frame->EnableWindow(FALSE);
        ask();
        PumpUntil([&] { return qrt::ui::IsProgramEnding() || !::IsWindow(main); });
        there = ::IsWindow(main);
    } else if (loop == "wait-before-box") {
        // Minimised where no window manager ever makes it so, the window is waited for before the box
        // comes up over it (three seconds at most); the request comes during that wait.
        frame->ShowWindow(SW_SHOW);
        if (!PumpUntil([&] { return qrt::ui::WidgetOf(main)->windowHandle()->isExposed(); }))
            return 5;
        frame->ShowWindow(SW_MINIMIZE);
        qrt::ui::ExpectMessageBox(IDNO);
        ask();
        AfxMessageBox("Save changes?", MB_YESNOCANCEL);
        there = ::IsWindow(main);
    } else {
        return 2;
    }
    if (!there)
        return 3; // the window went under the loop's caller
    if (!qrt::ui::IsProgramEnding())
        return 4;
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    return 0;
}

// A client's close (posted, or sent as a DDE ABORT sends it) or a stop from outside while a popup menu,
// a box or a wait runs, or while another program's box has disabled the window: the window's close
// destroyed the window under the loop's caller.
TEST(TerminationRequest, ARequestToEndInsideALoopEndsTheProgramOnceTheLoopHasReturned) {
    for (const char* loop : {"popup-menu", "message-box", "events-wait", "disabled-by-another-program"})
        for (const char* request : {"client", "dde", "stop"})
            EXPECT_EQ(qrt::test::RunChild("EndRequestInsideALoop", {loop, request}), 0)
                << loop << ", " << request;
    if (!qrt::test::Installed("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    qrt::test::VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    for (const char* request : {"client", "stop"})
        EXPECT_EQ(qrt::test::RunChild("EndRequestInsideALoop", {"wait-before-box", request, display.Name()}),
                  0)
            << "wait before a box, " << request;
}

// args[0]: how the person closes ("exit": the program's Exit command; "disabled": the window manager's
// close while another program's box has disabled the window). Exit in the middle of a command that keeps
// the windows live (a client's long text being typed) is the person's close, not a stop: the window hears
// of it once the command's wait has returned. The window manager's close of a disabled window is dropped.
QRT_TEST_CHILD(PersonsOwnClose) {
    const std::string how = args.at(0);
    CWinApp app("persons-close");
    auto* owned = new CClosingFrame; // deletes itself as its window goes
    CClosingFrame& frame = *owned;
    if (!frame.Create(nullptr, "Close", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}))
        return 1;
    const HWND main = frame.GetSafeHwnd();
    app.m_pMainWnd = &frame;
    qrt::ui::CloseMainWindowOnTerminate();
    int result = 0;
    if (how == "exit") {
        int closesInWait = -1;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] { app.OnAppExit(); }); // comes while the command waits
            for (int turn = 0; turn < 30; ++turn)
                KeepWindowsLive(10);
            closesInWait = frame.closes;
            if (qrt::ui::IsProgramEnding())
                result = 3; // ended as a stop
        });
        // The application's loop, outside the wait, looks until the close has come (bounded).
        const auto deadline = qrt::test::Deadline(10000);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (closesInWait >= 0 && (frame.closes > 0 || std::chrono::steady_clock::now() > deadline))
                AfxPostQuitMessage(0);
        });
        look.start(10);
        app.Run();
        if (result == 0 && closesInWait != 0)
            result = 4; // closed under the waiting command
        if (result == 0 && frame.closes != 1)
            result = 5; // the close never came
    } else if (how == "disabled") {
        frame.ShowWindow(SW_SHOW);
        frame.EnableWindow(FALSE);
        qrt::ui::WidgetOf(main)->close();
        qrt::ui::ProcessPendingEvents();
        if (frame.closes != 0 || qrt::ui::IsProgramEnding())
            result = 6;
        frame.EnableWindow(TRUE);
    } else {
        return 2;
    }
    app.m_pMainWnd = nullptr;
    owned->DestroyWindow();
    return result;
}

TEST(TerminationRequest, ThePersonsOwnCloseInAWaitComesAfterItAndUnderABoxIsDropped) {
    for (const char* how : {"exit", "disabled"})
        EXPECT_EQ(qrt::test::RunChild("PersonsOwnClose", {how}), 0) << how;
}

// args: the display, the folder the keepers write into. A real window on the display, a box up over it
// (the program's loop blocked in the toolkit's), keepers registered; the test ends the X server.
QRT_TEST_CHILD(KeepersRunWhenTheDisplayIsLost) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string folder = args.at(1);
    const int errors = open((folder + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(errors, STDERR_FILENO);
    close(errors);
    auto note = [folder](const std::string& what) {
        std::ofstream(folder + "/kept", std::ios::app)
            << what << (qrt::ui::IsProgramEnding() ? "" : " (not ending)") << "\n";
    };
    CWinApp app("display-lost");
    auto* frame = new CClosingFrame;
    if (!frame->Create(nullptr, "Keeping", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}))
        return 2;
    app.m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOW);
    qrt::ui::CloseMainWindowOnTerminate();
    auto listener = qrt::IpcListener::Create("stop-test-" + std::to_string(getpid()));
    if (!listener)
        return 3;
    qrt::ui::StopKeeper program([&] { note("program"); });
    std::optional<qrt::ui::StopKeeper> withdrawn;
    withdrawn.emplace([&] { note("withdrawn"); });
    withdrawn.reset();
    // Kept already on the way out of an earlier stop: not again.
    qrt::ui::StopKeeper early([&] { note("early"); });
    early.KeepNow();
    qrt::ui::StopKeeper site([&] { note("site"); });
    QTimer::singleShot(0, [folder] { std::ofstream(folder + "/ready") << "up\n"; });
    AfxMessageBox("Where does the received file go?", MB_OKCANCEL);
    return 4; // the toolkit ends the process before the box returns
}

TEST(TerminationRequest, TheDisplaysLossKeepsTheProgramsWorkAndRemovesItsSockets) {
    if (!qrt::test::Installed("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    auto display = std::make_optional<qrt::test::VirtualDisplay>();
    ASSERT_FALSE(display->Name().empty());
    const std::string folder = qrt::test::TestHome() + "/display-lost";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const int pid = qrt::test::StartChild("KeepersRunWhenTheDisplayIsLost", {display->Name(), folder});
    ASSERT_GT(pid, 0);
    const auto deadline = qrt::test::Deadline(20000);
    while (!std::filesystem::exists(folder + "/ready") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool ready = std::filesystem::exists(folder + "/ready");
    display.reset(); // the X server goes
    const int status = qrt::test::WaitChild(pid, 20000);
    ASSERT_TRUE(ready) << qrt::test::ReadFile(folder + "/stderr");
    const std::string told = qrt::test::ReadFile(folder + "/stderr");
    EXPECT_EQ(status, 1) << told;
    EXPECT_EQ(qrt::test::ReadFile(folder + "/kept"), "early (not ending)\nsite\nprogram\n") << told;
    EXPECT_NE(told.find("The X11 connection broke"), std::string::npos) << told;
    const std::string socket = qrt::IpcSocketPath("stop-test-" + std::to_string(pid));
    EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
    EXPECT_FALSE(std::filesystem::exists(socket + ".lock")) << socket;
}

// A display name that no X server serves: neither its lock nor its socket is there.
std::string GoneDisplay() {
    for (int number = 4200; number < 4300; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X" + n + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + n))
            return ":" + n;
    }
    return "";
}

// args: the display, the file for standard error, what first needs the toolkit (a window or a font).
QRT_TEST_CHILD(StartOnAGoneDisplay) {
    const struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const int errors = open(args.at(1).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(errors, STDERR_FILENO);
    close(errors);
    if (args.at(2) == "font") {
        AddFontResource("/nonexistent.ttf");
        return 0;
    }
    CWinApp app("gone-display");
    auto* frame = new CClosingFrame;
    if (frame->Create(nullptr, "Gone", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}))
        frame->DestroyWindow();
    return 0;
}

// A program started on a display whose X server is gone says so and ends with status 1, however it
// first needs the toolkit (which would abort it).
TEST(TerminationRequest, AGoneDisplayIsSaidAndEndsTheProgram) {
    const std::string display = GoneDisplay();
    ASSERT_FALSE(display.empty());
    for (const char* first : {"window", "font"}) {
        const std::string said = qrt::test::TestHome() + "/gone-display-" + first;
        EXPECT_EQ(qrt::test::RunChild("StartOnAGoneDisplay", {display, said, first}), 1) << first;
        EXPECT_NE(qrt::test::ReadFile(said).find(": cannot open the display \"" + display + "\"\n"),
                  std::string::npos)
            << first << ": " << qrt::test::ReadFile(said);
    }
}

} // namespace
