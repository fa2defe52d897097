// The terminal program as a person runs it: a real X server (Xvfb), the program's window on it, and real
// X key events from xdotool typing into the window. A screenshot of the window is kept in the build
// folder's artefacts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../connections/TelnetPeer.h"
#include "TerminalTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ui/Automation.h"
#include "support/QuietProcess.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::Installed;
using qrt::test::Spawn;
using qrt::test::VirtualDisplay;

namespace {

// Runs in a child process: the program on the X display, typed into by xdotool.
QRT_TEST_CHILD(XvfbTerminal) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!PumpUntil([&] { return terminal.Document()->IsConnected(); }))
        return 11;
    if (!PumpUntil([&] {
            return ScreenText(terminal.TeData()).find('#') != std::string::npos ||
                   ScreenText(terminal.TeData()).find('$') != std::string::npos;
        }))
        return 12;

    // The pointer goes over the terminal and clicks it, so that the keys go to its window.
    CZnltermView* view = terminal.View();
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    const std::string x = std::to_string(centre.x);
    const std::string y = std::to_string(centre.y);
    // One key at a time ("type" would take every following word for its text); Tab goes to the host too.
    const int typist = Spawn({"/usr/bin/xdotool",
                              "mousemove",
                              "--sync",
                              x,
                              y,
                              "click",
                              "1",
                              "key",
                              "--delay",
                              "30",
                              "e",
                              "c",
                              "h",
                              "o",
                              "Tab",
                              "h",
                              "e",
                              "l",
                              "l",
                              "o",
                              "Return"});
    if (typist <= 0)
        return 13;
    const bool answered = PumpUntil([&] { return FindRow(terminal.TeData(), "hello") >= 0; }, 20000);
    int status = 0;
    waitpid(typist, &status, 0);
    if (!answered) {
        fprintf(stderr, "screen:\n%s\n", ScreenText(terminal.TeData()).c_str());
        return 14;
    }
    // Let the last frame reach the screen before the picture is taken.
    PumpUntil([] { return false; }, 100);
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-xvfb.png";
    if (!qrt::ui::SaveWindowImage(terminal.App().m_pMainWnd->GetSafeHwnd(), png.c_str()))
        return 15;
    return 0;
}

TEST(TerminalWindow, RealKeyEventsReachTheShellAndTheAnswerIsShown) {
    if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    ASSERT_NE(peer.Port(), 0) << peer.Log();
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string session = qrt::test::TestHome() + "/xvfb.zzt";
    WriteLoopbackSession(session, peer.Port());
    EXPECT_EQ(qrt::test::RunChild("XvfbTerminal", {display.Name(), session}, 60000), 0);
}

// The password of a telnet URL on the command line is gone from the program's arguments, which every
// local user can read, once the program has read them; the rest of the URL stays.
TEST(TerminalCommandLine, APasswordInTheUrlLeavesTheProcessArguments) {
    LoopbackHost host;
    ASSERT_NE(host.Port(), 0);
    const std::string url = "telnet://tester:s3cr3t-pw@127.0.0.1:" + std::to_string(host.Port());
    const pid_t terminal =
        Spawn({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", qrt::test::BinaryDir() + "/qrtterm", url});
    ASSERT_GT(terminal, 0);
    // Connected: the program is well past reading its arguments.
    const auto until = qrt::test::Deadline(20000);
    while (!host.Connected() && std::chrono::steady_clock::now() < until)
        PumpUntil([] { return false; }, 20);
    std::string arguments;
    if (std::FILE* file = std::fopen(("/proc/" + std::to_string(terminal) + "/cmdline").c_str(), "rb")) {
        char buffer[4096];
        arguments.append(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    const bool connected = host.Connected();
    qrt::test::Stop(terminal, "qrtterm");
    ASSERT_TRUE(connected) << "qrtterm never connected";
    EXPECT_EQ(arguments.find("s3cr3t"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("telnet://tester@127.0.0.1:"), std::string::npos) << arguments;
}

} // namespace
