// The add-port wizard driven headless through the monitor's add entry: a name already in use is refused,
// without host support the remote-system page leads straight to the LPR page with its defaults, and the
// finished port is listed and stored.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "platform/UserName.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

namespace {

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

constexpr int kNameEdit = 1103, kHostCombo = 1203, kUserEdit = 1503, kQueueEdit = 1505;
const char* const kMonitor = "Quorbis 2007 Remote Printer Port";

class AddPortWizard : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        const CString key = MonitorRegistryPath(kMonitor) + "\\LPT1:";
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ, "pc1", 0, 0);
        const CString spool = qrt::test::TestHome() + "/spool/";
        std::filesystem::create_directories(spool);
        SetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ, spool.c_str(), 0, 1);
        ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }
    CSpoolerHost host;
};

TEST_F(AddPortWizard, LprPortIsMadeWithDefaultsAndStored) {
    CString warning;
    qrt::ui::ExpectModal(ModalMatch::Sheet("Add QRT Remote Printer Port"), [&](ModalWindow& w) {
        EXPECT_EQ(w.ActivePage(), 0);
        w.Press(ID_WIZNEXT);
        w.SetText(kNameEdit, "lpt1"); // the port LPT1: in another case
        qrt::ui::ExpectMessageBox(IDOK, &warning);
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 1);
        w.SetText(kNameEdit, "office laser");
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 2);
        EXPECT_EQ(w.GetText(1201).substr(0, 33), "Remote Printer Name: office laser");
        w.SetText(kHostCombo, "pc2");
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 5) << "without host support the protocol pages are skipped";
        EXPECT_EQ(w.GetText(kQueueEdit), "office");
        char logon[100] = {};
        DWORD size = sizeof logon;
        GetUserName(logon, &size);
        EXPECT_EQ(w.GetText(kUserEdit), logon);
        qrt::ui::SaveWindowImage(w.Handle(), qrt::test::TestHome() + "/add-port-wizard.png");
        w.SetText(kQueueEdit, "");
        w.Press(ID_WIZFINISH);
        EXPECT_TRUE(w.IsOpen()) << "Finish is disabled without a queue";
        w.SetText(kUserEdit, "tester");
        w.SetText(kQueueEdit, "laserq");
        w.Press(ID_WIZFINISH);
    });
    CString server, monitor = kMonitor;
    EXPECT_TRUE(host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()));
    EXPECT_EQ(warning, "A port called 'lpt1' already exists. Please enter a different name.");

    const CString key = MonitorRegistryPath(kMonitor) + "\\office laser";
    CString value;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Queue", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "laserq");
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "HostType", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "LPR");
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "pc2");
    HANDLE port = nullptr;
    CString name = "office laser";
    EXPECT_TRUE(host.Monitor().pfnOpenPort(name.data(), &port));
    host.Monitor().pfnClosePort(port);
}

TEST_F(AddPortWizard, CancelledWizardAddsNothing) {
    auto ports = [this] {
        DWORD needed = 0, returned = 0;
        host.Monitor().pfnEnumPorts(nullptr, 1, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed);
        host.Monitor().pfnEnumPorts(nullptr, 1, buffer.data(), needed, &needed, &returned);
        return returned;
    };
    const DWORD before = ports();
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [](ModalWindow& w) {
        w.Press(ID_WIZNEXT);
        w.SetText(kNameEdit, "draft");
        w.Press(ID_WIZNEXT);
        w.Press(IDCANCEL);
    });
    CString server, monitor = kMonitor;
    EXPECT_FALSE(host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()));
    EXPECT_EQ(ports(), before);
}

} // namespace
