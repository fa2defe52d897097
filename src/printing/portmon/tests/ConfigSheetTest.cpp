// The port configuration sheet driven headless through the monitor's configure entry: validation keeps
// the sheet open, an accepted edit is stored, and a host-support port becomes an LPR port with the
// defaults of its host and name when host support is not installed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "MonitorState.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "platform/UserName.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

namespace {

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

// Control IDs of the sheet. The host field and the LPR/HSS radios are on the first page; the
// command, user and queue fields are on the second page, whose content depends on the port's type.
constexpr int kHost = 1702, kLprRadio = 1704, kHssRadio = 1705, kCommand = 1802, kUser = 1902, kQueue = 1904;
// Used both to load the monitor and to build the registry path, so the seeded ports are the ones
// this monitor reads.
const char* const kMonitor = "Quorbis 2007 Remote Printer Port";

// Reads a stored string value of a port from the monitor's key under HKEY_LOCAL_MACHINE, so tests
// can check what the sheet stored.
CString Value(const CString& port, const char* name) {
    CString value;
    GetRegValue(HKEY_LOCAL_MACHINE, (MonitorRegistryPath(kMonitor) + "\\" + port).c_str(), name,
                REG_SZ + REG_CSTRING, &value, 0, 0);
    return value;
}

class ConfigSheet : public ::testing::Test {
protected:
    // The ports and the spool directory are seeded before Load, so the monitor reads them when it
    // starts. No host-support library is registered here, so host support counts as absent.
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ClearMonitorState();
        // Seeds two ports: "laser", an LPR port with queue "lp", and "plotter room", a
        // host-support port with an empty queue, which the sheet must turn into LPR.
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
    // Automation failures raised inside the scripts are reported here. Zero pending scripts proves
    // that every expected sheet and message box actually appeared.
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }
    // Runs the configure entry. The sheet is driven by the script registered beforehand, and the
    // result is TRUE when the sheet was accepted with OK and FALSE on cancel.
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
        // The HSS radio is disabled because SetUp registers no host-support library.
        EXPECT_FALSE(w.IsEnabled(kHssRadio)); // host support is not installed
        w.SetText(kHost, "pc7");
        w.SelectPage(1);
        EXPECT_EQ(w.GetText(kQueue), "lp");
        w.SetText(kQueue, "");
        // The message box is expected before Press, because it appears during the press and is
        // answered by the script.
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

// A host, queue or user that no job could ever carry is refused with the reason, on the page that holds
// it; a user name beyond ASCII within the byte limit is taken as typed.
TEST_F(ConfigSheet, SettingsNoJobCouldCarryAreRefusedWithTheReason) {
    // Each case names a page, a field, a bad text and the start of the reason the warning must
    // carry.
    struct Bad {
        int page, field;
        const char* text;
        const char* reason;
    };
    const Bad cases[] = {
        {0, kHost, "print server", "The host name \"print server\" holds \" \""},
        {0, kHost, "b\xe2\x82\xacr", "The host name \"b\xe2\x82\xacr\" holds \"\xe2\x82\xac\""},
        {0, kHost, "printer:515", "The host name \"printer:515\" ends in a port"},
        {1, kQueue, "my queue", "A print queue name may not"},
        {1, kUser, "J Doe", "A user name may not"},
        {1, kUser, "ü€中ü€中ü€中ü€中", "A user name may not"}, // 32 bytes
    };
    std::vector<CString> warnings(std::size(cases));
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        // Each case keeps the field's good text, enters the bad one, expects one refusal, then
        // restores the good text, so every case is judged on its own.
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Bad& c = cases[i];
            w.SelectPage(c.page);
            const CString good = w.GetText(c.field);
            w.SetText(c.field, c.text);
            qrt::ui::ExpectMessageBox(IDOK, &warnings[i]);
            w.Press(IDOK);
            EXPECT_TRUE(w.IsOpen()) << c.text;
            w.SelectPage(c.page);
            w.SetText(c.field, good);
        }
        w.SelectPage(1);
        // "ü€中" is 8 bytes, within the limit, so OK is taken; host and queue were restored, so
        // they are stored unchanged.
        w.SetText(kUser, "ü€中");
        w.Press(IDOK);
    });
    EXPECT_TRUE(Configure("laser"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(warnings[i].substr(0, std::strlen(cases[i].reason)), cases[i].reason) << cases[i].text;
    }
    EXPECT_EQ(Value("laser", "User"), "ü€中");
    EXPECT_EQ(Value("laser", "Host"), "pc1");
    EXPECT_EQ(Value("laser", "Queue"), "lp");
}

// A host or queue longer than the monitor reads back (99 bytes) is refused with its length in bytes;
// one at the limit is stored and reads back whole.
TEST_F(ConfigSheet, TextsThatCouldNotBeReadBackAreRefusedByTheirBytes) {
    // The first 33 characters go to queue and the other 7 to wideQueue, which is then prefixed
    // with queue. This gives 33 × 3 = 99 bytes for queue and 40 × 3 = 120 bytes for wideQueue.
    CString wideQueue, queue;
    for (int i = 0; i < 40; ++i)
        (i < 33 ? queue : wideQueue) += "中";
    wideQueue = queue + wideQueue;
    struct Long {
        int page, field;
        CString text;
        const char* refusal;
    };
    // 63 + 1 + 35 = 99 bytes, the longest accepted host, with no dot-separated part above 63.
    const CString longestHost = CString(63, 'h') + "." + CString(35, 'h'); // 99 bytes, a part at most 63
    const Long cases[] = {
        {0, kHost, CString(100, 'h'),
         "The host name is 100 bytes long; a host name may have at most 99 bytes."},
        {1, kQueue, wideQueue,
         "The print queue name is 120 bytes long; a print queue name may have at most 99 bytes (a letter "
         "beyond ASCII takes two to four)."},
    };
    std::vector<CString> warnings(std::size(cases));
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            w.SelectPage(cases[i].page);
            const CString good = w.GetText(cases[i].field);
            w.SetText(cases[i].field, cases[i].text);
            qrt::ui::ExpectMessageBox(IDOK, &warnings[i]);
            w.Press(IDOK);
            EXPECT_TRUE(w.IsOpen()) << cases[i].text;
            // No page switch is needed before restoring, because the refusal leaves the same page
            // showing.
            w.SetText(cases[i].field, good);
        }
        w.SelectPage(0);
        w.SetText(kHost, longestHost);
        w.SelectPage(1);
        w.SetText(kQueue, queue);
        w.Press(IDOK);
    });
    EXPECT_TRUE(Configure("laser"));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(warnings[i], cases[i].refusal);

    // Reloading makes a fresh monitor read the values back from the registry, so the check covers
    // what was stored, not what the sheet still holds.
    host.Unload();
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        EXPECT_EQ(w.GetText(kHost), longestHost);
        w.SelectPage(1);
        EXPECT_EQ(w.GetText(kQueue), queue);
        w.Press(IDCANCEL);
    });
    // Cancel returns FALSE.
    EXPECT_FALSE(Configure("laser"));
}

// Where host support is installed, a host-support port's command is likewise kept only when it reads back.
TEST_F(ConfigSheet, ACommandThatCouldNotBeReadBackIsRefused) {
    host.Unload();
    // Registering a host-support library before reloading makes the monitor treat host support as
    // installed, so the HSS port keeps its Host Support page.
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\Host Support", "dll name", REG_SZ, "qrths.dll", 0, 1);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    CString warning;
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        ASSERT_EQ(w.PageCaption(1), "Host Support");
        w.SelectPage(1);
        w.SetText(kCommand, CString(100, 'c'));
        qrt::ui::ExpectMessageBox(IDOK, &warning);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(kCommand, CString(99, 'c'));
        w.Press(IDOK);
    });
    EXPECT_TRUE(Configure("plotter room"));
    // A 100-byte command is refused, and the 99-byte one is stored whole.
    EXPECT_EQ(warning, "The command is 100 bytes long; a command may have at most 99 bytes.");
    EXPECT_EQ(Value("plotter room", "HSSCommand"), CString(99, 'c'));
}

// A remote system of the setup files' node list longer than any host name, chosen from the list: taken
// whole, as if typed, and refused with its length.
TEST_F(ConfigSheet, ALongNodeChosenFromTheListIsRefusedByItsBytes) {
    // The 5000-byte name plus its NULs fits in the 8192-byte key list GetNodeList reads. Its value
    // "tcp" is not "local", so the node is offered.
    const CString node(5000, 'n');
    WritePrivateProfileString("quorbis-nodes", node.c_str(), "tcp", "quorb.ini");
    CString warning;
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        ASSERT_EQ(w.ItemText(kHost, 0), node);
        // Selecting another item and then the node again makes the selection change copy the list
        // text into the field.
        w.Select(kHost, 1); // the port's own host
        w.Select(kHost, 0);
        EXPECT_EQ(w.GetText(kHost), node);
        qrt::ui::ExpectMessageBox(IDOK, &warning);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(Configure("laser"));
    // A null key deletes the whole "quorbis-nodes" section, so the long node does not leak into
    // later tests.
    WritePrivateProfileString("quorbis-nodes", nullptr, nullptr, "quorb.ini");
    EXPECT_EQ(warning, "The host name is 5000 bytes long; a host name may have at most 99 bytes.");
}

TEST_F(ConfigSheet, HostSupportPortWithoutHostSupportBecomesLprWithDefaults) {
    // The expected user is the logon name, not the stored "ann", matching the fallback GetHostUser
    // uses when no user is remembered for the host.
    char logon[100] = {};
    DWORD size = sizeof logon;
    GetUserName(logon, &size);
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(kLprRadio), 1);
        EXPECT_EQ(w.PageCaption(1), "LPR/LPD");
        w.SelectPage(1);
        // "plotter" is the first word of the port name "plotter room", as DefaultQueue proposes.
        EXPECT_EQ(w.GetText(kQueue), "plotter");
        EXPECT_EQ(w.GetText(kUser), logon);
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(Configure("plotter room"));
    // Cancelling after the conversion to LPR stores nothing, so the type stays "HSS".
    EXPECT_EQ(Value("plotter room", "HostType"), "HSS"); // cancelled: nothing changed
    // An unknown port returns FALSE with no sheet shown, so no script is left pending.
    EXPECT_FALSE(Configure("no such port"));
}

} // namespace
