// The user guide's pictures, made from sessions a user would recognise: the terminal logged in to a
// host's shell over Telnet, with a directory listed and the disk usage shown, typed with real X keys.
// The pictures are kept in the build's artefacts (help/guide); docs/images holds copies of them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../connections/TelnetPeer.h"
#include "../terminal/TerminalTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

namespace qrt::test {
namespace {

using term::testing::FindRow;
using term::testing::RunningTerminal;
using term::testing::ScreenText;

const std::string kPictures = std::string(QRT_TEST_ARTEFACTS) + "/guide";

// The host's side: a login shell with a user's prompt in a home folder of its own.
std::string WriteLogin() {
    const std::string home = TestHome() + "/operator";
    std::filesystem::create_directories(home + "/reports");
    for (const char* file : {"reports/january.txt", "reports/february.txt", "orders.csv", "notes.txt"})
        WriteFile(home + "/" + file, "quarterly figures\n");
    const std::string login = TestHome() + "/login.sh";
    WriteFile(login, "#!/bin/sh\ncd '" + home +
                         "' || exit 1\nexport HOME='" + home +
                         "' TERM=vt220 LC_ALL=C\nexport PS1='operator@pluto:~$ '\n"
                         "printf 'Welcome to pluto (Debian GNU/Linux)\\r\\n\\r\\n'\n"
                         "exec /bin/sh -i\n");
    ::chmod(login.c_str(), 0755);
    return login;
}

QRT_TEST_CHILD(TerminalSessionPicture) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    RunningTerminal terminal("\"" + args.at(0) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    auto screen = [&] { return ScreenText(terminal.TeData()); };
    if (!PumpEvents([&] { return screen().find("operator@pluto:~$") != std::string::npos; }, 20000))
        return 11;
    CWnd* frame = terminal.App().m_pMainWnd;
    if (!WaitUntilShown(ui::WidgetOf(frame->GetSafeHwnd())))
        return 12;
    RECT client;
    terminal.View()->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    terminal.View()->ClientToScreen(&centre);
    if (!Xdo({"mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y), "click", "1"}))
        return 13;
    for (const char* command : {"ls -l", "df -h /", "uname -sr"}) {
        if (!Xdo({"type", "--delay", "20", command}) || !Xdo({"key", "Return"}))
            return 14;
    }
    // The last command's answer and the prompt after it.
    if (!PumpEvents(
            [&] {
                const std::string text = screen();
                return text.find("Linux") != std::string::npos &&
                       text.rfind("operator@pluto:~$") > text.find("Linux");
            },
            20000)) {
        fprintf(stderr, "screen:\n%s\n", screen().c_str());
        return 15;
    }
    PumpEvents([] { return false; }, 200); // the last frame's repaint
    std::filesystem::create_directories(kPictures);
    return ui::SaveWindowImage(frame->GetSafeHwnd(), (kPictures + "/terminal-session.png").c_str()) ? 0 : 16;
}

TEST(GuidePictures, TheTerminalLoggedInToAHostsShell) {
    QRT_REAL_DESKTOP(desktop);
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    TelnetPeer peer(TelnetPeer::Server::Inetutils, WriteLogin());
    ASSERT_NE(peer.Port(), 0) << peer.Log();
    const std::string session = TestHome() + "/pluto.zzt";
    term::testing::WriteLoopbackSession(session, peer.Port());
    EXPECT_EQ(RunChild("TerminalSessionPicture", {session}, 90000), 0);
    EXPECT_TRUE(std::filesystem::exists(kPictures + "/terminal-session.png"));
}

} // namespace
} // namespace qrt::test
