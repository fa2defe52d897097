// The server program's window, headless: the icon's tip follows the server's state (jobs a printer
// could not take are not "idle"), About shows the utility library's about box, and the end of the
// session ends the server without a question.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "LpdFixture.h"
#include "lpd/LpdSettings.h"
#include "lpd/app/CLpd95App.h"
#include "lpd/app/LpdResources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ShellNotifyIcon.h"
#include "support/LoopbackPort.h"

namespace qrt::lpd::test {
namespace {

// Runs the program's events until the condition holds; false when 20 s (scaled) went by first.
bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = qrt::test::Deadline(20000);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        qrt::ui::ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between rounds of the event loop
    }
    return true;
}

CString Tip(HWND window) {
    CString tip;
    return qrt::ui::NotifyIconState(window, 1, &tip) ? tip : CString("(no icon)");
}

TEST(LpdApp, TipFollowsHeldJobsAboutIsTheUtilityBoxAndTheSessionEndEndsTheServer) {
    qrt::ui::ResetAutomation();
    const fs::path root = fs::path(qrt::test::TestHome()) / "app";
    fs::create_directories(root / "spool");
    NetworkSettings network;
    network.listenAddress = "127.0.0.1";
    network.port = qrt::test::FreeLoopbackPort();
    WriteNetworkSettings(network);
    WriteString("SpoolDirectory", (root / "spool").string());
    WriteDword("RunMinimized", 1);
    // A printer that takes nothing: its output folder does not exist.
    qrt::printing::AddFilePrinter("Broken Printer", (root / "missing" / "out").string() + "/");
    WriteDword("PreformattedJobs", 1, "UnixToPcPrinting\\Broken Printer");

    CLpd95App app;
    ASSERT_TRUE(app.InitInstance());
    const HWND main = app.m_pMainWnd->m_hWnd;
    EXPECT_TRUE(PumpUntil([&] { return Tip(main) == "Remote Printer Server is idle"; })) << Tip(main);

    MemoryLink link;
    {
        CWinsockJobWnd receiver(*app.Document(), link, "client", {});
        const std::string control = "Hclient\nPjoe\nldfA001client\n";
        const std::string job = "\x02" "Broken\n\x02" + std::to_string(control.size()) + " cfA001client\n" +
                                control + '\0' + "\x03" "5 dfA001client\nheld\n" + '\0';
        receiver.Receive(reinterpret_cast<const BYTE*>(job.data()), job.size());
        receiver.PeerClosed();
    }
    EXPECT_EQ(link.sent, std::string(5, '\0'));
    EXPECT_TRUE(PumpUntil([&] {
        return Tip(main) == "Remote Printer Server is keeping jobs that a printer could not take";
    })) << Tip(main);

    CString title;
    CString version;
    qrt::ui::ExpectDialog(20111, [&](qrt::ui::ModalWindow& about) {
        title = about.Caption();
        version = about.GetText(20115);
        EXPECT_TRUE(about.Press(IDOK));
    });
    app.m_pMainWnd->SendMessage(WM_COMMAND, ID_ABOUT, 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_NE(title.find("Quorbis 2007 Remote Print Server"), CString::npos) << title;
    EXPECT_EQ(version, "Version: 7.1.0");

    // The end of the session asks nothing, ends the listening and removes the icon; the kept job stays
    // recorded for the next start.
    app.m_pMainWnd->SendMessage(WM_ENDSESSION, TRUE, 0);
    CString tip;
    EXPECT_FALSE(qrt::ui::NotifyIconState(main, 1, &tip));
    EXPECT_FALSE(CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("Broken Printer")).empty());
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    app.m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
    qrt::printing::RemoveFilePrinter("Broken Printer");
}

// A server that cannot listen (an address that is not this machine's, stored by hand) never says it is
// idle: its tip says why, until the configuration gives it an address it listens on.
TEST(LpdApp, TipSaysWhyTheServerDoesNotListen) {
    qrt::ui::ResetAutomation();
    const fs::path root = fs::path(qrt::test::TestHome()) / "deaf";
    fs::create_directories(root / "spool");
    NetworkSettings network;
    network.listenAddress = "198.51.100.1";
    network.port = qrt::test::FreeLoopbackPort();
    WriteNetworkSettings(network);
    WriteString("SpoolDirectory", (root / "spool").string());
    WriteDword("RunMinimized", 1);

    CLpd95App app;
    ASSERT_TRUE(app.InitInstance());
    const HWND main = app.m_pMainWnd->m_hWnd;
    const CString deaf = "Remote Printer Server is not listening: Cannot listen on 198.51.100.1 port " +
                         std::to_string(network.port) + ": it is not an address of this machine";
    EXPECT_TRUE(PumpUntil([&] { return Tip(main).rfind(deaf, 0) == 0; })) << Tip(main);

    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& sheet) {
        ASSERT_TRUE(sheet.SelectPage(3));
        sheet.SetText(IDC_LISTEN_ADDRESS, "127.0.0.1");
        sheet.Press(IDOK);
    });
    app.m_pMainWnd->SendMessage(WM_COMMAND, ID_CONFIGURE, 0);
    EXPECT_TRUE(PumpUntil([&] { return Tip(main) == "Remote Printer Server is idle"; })) << Tip(main);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    app.m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
}

} // namespace
} // namespace qrt::lpd::test
