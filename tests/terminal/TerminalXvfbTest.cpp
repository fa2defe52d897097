// The terminal program as a person runs it: a real X server (Xvfb), the program's window on it, and real
// X key events from xdotool typing into the window. A screenshot of the window is kept in the build
// folder's artefacts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

} // namespace
