// The port monitor's add-port wizard, as qrtports opens it, gone through to its end as a person would:
// on each page its own buttons pressed once and what they open closed again, the page filled in with
// real X key and pointer events on Xvfb with openbox, then Next, and Finish makes the port. The walk's
// log and pictures are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QWidget>

#include "platform/SpoolerHost.h"
#include "platform/ui/Automation.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"
#include "utils/RegistryHelpers.h"

namespace qrt::test {
namespace {

constexpr int kNameEdit = 1103, kHostCombo = 1203;
const char* const kMonitor = "Quorbis 2007 Remote Printer Port";

QRT_TEST_CHILD(WalkAddPort) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const CString spool = TestHome() + "/spool/";
    std::filesystem::create_directories(spool);
    SetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ, spool.c_str(), 0, 1);
    CSpoolerHost host;
    if (!host.Load("QRTPMON.DLL", kMonitor))
        return 9;
    std::atomic<int> added{-1};
    Walker walker(QRT_TEST_ARTEFACTS, "ports-add");
    const int failures = walker.Run(
        [&](Walker& w) {
            const std::optional<SeenWindow> sheet = w.WaitForWindow("Remote Printer Port", 15000);
            if (!sheet) {
                w.Fail("the wizard did not come up");
                return;
            }
            w.WalkWizard(
                sheet->id, {},
                [&](const std::string&) {
                    for (const auto& [id, text] :
                         {std::pair{kNameEdit, "office laser"}, std::pair{kHostCombo, "pc2"}})
                        if (const std::optional<QPoint> at = w.ControlAt(sheet->id, id)) {
                            w.Click(*at);
                            w.Key("ctrl+a");
                            w.Type(text);
                        }
                },
                "add");
            if (!w.WaitFor([&] { return added.load() >= 0; }, 5000))
                w.Fail("the wizard's entry did not return");
        },
        [&] {
            CString server, monitor = kMonitor;
            added = host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()) ? 1 : 0;
        });
    if (added != 1) {
        fprintf(stderr, "the wizard made no port\n");
        return 21;
    }
    CString queue;
    const CString key = MonitorRegistryPath(kMonitor) + "\\office laser";
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ + REG_CSTRING, &queue, 0, 0);
    if (queue != "pc2") {
        fprintf(stderr, "the port's host is \"%s\", not pc2\n", queue.c_str());
        return 22;
    }
    return failures == 0 ? 0 : 20;
}

TEST(PortsWalk, TheAddPortWizardToItsEnd) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkAddPort", {desktop.Display()}, 300000), 0);
}

} // namespace
} // namespace qrt::test
