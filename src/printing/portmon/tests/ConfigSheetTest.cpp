// The port configuration sheet driven headless through the monitor's configure entry: validation keeps
// the sheet open, an accepted edit is stored, and a host-support port becomes an LPR port with the
// defaults of its host and name when host support is not installed.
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

constexpr int kHost = 1702, kLprRadio = 1704, kHssRadio = 1705, kUser = 1902, kQueue = 1904;
const char* const kMonitor = "Quorbis 2007 Remote Printer Port";

CString Value(const CString& port, const char* name) {
    CString value;
    GetRegValue(HKEY_LOCAL_MACHINE, (MonitorRegistryPath(kMonitor) + "\\" + port).c_str(), name,
                REG_SZ + REG_CSTRING, &value, 0, 0);
    return value;
}

class ConfigSheet : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        for (auto [port, type, queue] : {std::tuple{"laser", "LPR", "lp"}, {"plotter room", "HSS", ""}}) {
            const CString key = MonitorRegistryPath(kMonitor) + "\\" + port;
            SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ, "pc1", 0, 0);
            SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "HostType", REG_SZ, type, 0, 0);
            SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "User", REG_SZ, "ann", 0, 0);
            SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Queue", REG_SZ, queue, 0, 0);
        }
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
    BOOL Configure(const char* port) {
        CString name = port;
        return host.Monitor().pfnConfigurePort(nullptr, nullptr, name.data());
    }
    CSpoolerHost host;
};

TEST_F(ConfigSheet, EmptyQueueKeepsTheSheetOpenAndAnAcceptedEditIsStored) {
    CString warning;
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        EXPECT_EQ(w.PageCount(), 2);
        EXPECT_EQ(w.PageCaption(1), "LPR/LPD");
        EXPECT_EQ(w.GetText(kHost), "pc1");
        EXPECT_FALSE(w.IsEnabled(kHssRadio)); // host support is not installed
        w.SetText(kHost, "pc7");
        w.SelectPage(1);
        EXPECT_EQ(w.GetText(kQueue), "lp");
        w.SetText(kQueue, "");
        qrt::ui::ExpectMessageBox(IDOK, &warning);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(kQueue, "wide");
        qrt::ui::SaveWindowImage(w.Handle(), qrt::test::TestHome() + "/config-sheet.png");
        w.Press(IDOK);
    });
    EXPECT_TRUE(Configure("laser"));
    EXPECT_EQ(warning, "You must enter the name of a print queue");
    EXPECT_EQ(Value("laser", "Queue"), "wide");
    EXPECT_EQ(Value("laser", "Host"), "pc7");
}

TEST_F(ConfigSheet, HostSupportPortWithoutHostSupportBecomesLprWithDefaults) {
    char logon[100] = {};
    DWORD size = sizeof logon;
    GetUserName(logon, &size);
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(kLprRadio), 1);
        EXPECT_EQ(w.PageCaption(1), "LPR/LPD");
        w.SelectPage(1);
        EXPECT_EQ(w.GetText(kQueue), "plotter");
        EXPECT_EQ(w.GetText(kUser), logon);
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(Configure("plotter room"));
    EXPECT_EQ(Value("plotter room", "HostType"), "HSS"); // cancelled: nothing changed
    EXPECT_FALSE(Configure("no such port"));
}

} // namespace
