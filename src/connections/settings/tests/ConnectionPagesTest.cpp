// The Connection and Host Support pages in a property sheet, as BeginConfig and EndConfig run them for
// the terminal, driven through the automation hook: the installed protocols and the switch between them
// (with the SSH note), a plug-in's own dialog through Configure, the user-name options, host support with
// its checks, the remote-system lists and defaults stored on OK, and Cancel changing nothing.
#include "connections/settings/CConnectInfo.h"
#include "connections/settings/ConnectSettingsResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "connections/ssh/SshPlugin.h"
#include "connections/ssh/SshResources.h"
#include "connections/telnet/TelnetPlugin.h"
#include "connections/telnet/TelnetResources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CPropertySheet.h"
#include "support/RefusedHostNames.h"
#include "support/TestSupport.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

namespace {

class ConnectionPages : public ::testing::Test {
protected:
    // Starts each test from an empty remote-system MRU key, with no stored protocol choices and no
    // user-name option. Registry values written by one test would otherwise show up in the next
    // test's pages.
    void SetUp() override {
        qrt::ui::ResetAutomation();
        DeleteRegKey(HKEY_CURRENT_USER, kRemoteSystemMRUKey, 0);
        for (const char* name :
             {"MRU Protocol", "MRU Protocol Type 1", "MRU Protocol Type 2", "UserNameOption"})
            DeleteRegValue(HKEY_CURRENT_USER, "Common", name, 1);
    }
    void TearDown() override {
        // Script callbacks run inside modal loops, so the hook collects their failures; they are
        // reported here, where gtest can attribute them to the test.
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        // A script still pending means a window the test expected never opened.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
        // Events still queued after the windows close are drained here so they are not handled
        // during the next test.
        qrt::ui::ProcessPendingEvents();
    }

    // Runs the connection sheet over the settings with the script; the sheet's result.
    static int RunSheet(CConnectInfo& info, qrt::ui::ModalScript script) {
        CPropertySheet sheet("Connection Properties");
        EXPECT_EQ(info.BeginConfig(&sheet), 1);
        EXPECT_EQ(info.BeginConfig(&sheet), 0) << "one configuration at a time";
        qrt::ui::ExpectModal(ModalMatch::Sheet(), std::move(script));
        const int result = static_cast<int>(sheet.DoModal());
        EXPECT_EQ(info.EndConfig(&sheet, result == IDOK), 1);
        return result;
    }
    // Reads every entry in display order, so a comparison against a list checks the order as well
    // as the contents.
    static CStringArray Items(ModalWindow& w, int id) {
        CStringArray items;
        for (int i = 0; i < w.ItemCount(id); ++i)
            items.push_back(w.ItemText(id, i));
        return items;
    }
    static CString Protocol(ModalWindow& w) {
        return w.ItemText(IDC_CONNECT_PROTOCOL, w.Selection(IDC_CONNECT_PROTOCOL));
    }
    // Screenshots are written next to the test binary, one file per name.
    static CString Image(const char* name) { return qrt::test::BinaryDir() + "/connection-" + name; }
};

TEST_F(ConnectionPages, SwitchingToSshGivesItsDefaultsAndOkStoresTheChoice) {
    CConnectInfo info(DWORD{1}, 0);
    info.SetHostName("alpha");
    info.SetProtocolName("telnet");
    info.SetPassword("secret");
    // The record has kind `PROTOCOL_DATA_TELNET`, length 16 and port 2323. After the switch to SSH
    // the port check expects 22, showing this record is not carried over.
    const str_telnet_data telnet{{PROTOCOL_DATA_TELNET, 16}, 2323, {0, 0}, 0};
    info.SetProtocolData(&telnet.head);

    const int result = RunSheet(info, [](ModalWindow& w) {
        EXPECT_EQ(w.PageCount(), 1);
        EXPECT_EQ(w.PageCaption(0), "Connection");
        const CStringArray protocols = Items(w, IDC_CONNECT_PROTOCOL);
        for (const char* name : {"RS232", "ssh", "telnet"})
            EXPECT_NE(std::find(protocols.begin(), protocols.end(), name), protocols.end()) << name;
        EXPECT_EQ(Protocol(w), "telnet");
        EXPECT_EQ(w.GetText(IDC_CONNECT_HOST), "alpha");
        // The info was given no timeout, yet the page shows 10.
        EXPECT_EQ(w.GetText(IDC_CONNECT_TIMEOUT), "10");
        // Telnet shows no note; choosing SSH fills it in.
        EXPECT_EQ(w.GetText(IDC_CONNECT_PROTOCOL_NOTE), "");
        EXPECT_FALSE(w.IsVisible(IDC_CONNECT_SCRIPTING));
        EXPECT_FALSE(w.IsVisible(IDC_CONNECT_SETUP_DEFAULTS));

        EXPECT_TRUE(w.SetText(IDC_CONNECT_HOST, "beta"));
        EXPECT_TRUE(w.SelectText(IDC_CONNECT_PROTOCOL, "ssh"));
        EXPECT_NE(w.GetText(IDC_CONNECT_PROTOCOL_NOTE).find("legacy protocol"), CString::npos);
        EXPECT_TRUE(w.SaveImage(Image("page-ssh.png")));
        // RS232 disables the timeout and SSH enables it again, so the enabled state follows the
        // current selection rather than changing only once.
        EXPECT_TRUE(w.SelectText(IDC_CONNECT_PROTOCOL, "RS232"));
        EXPECT_FALSE(w.IsEnabled(IDC_CONNECT_TIMEOUT)) << "a serial line has no connect timeout";
        EXPECT_TRUE(w.SelectText(IDC_CONNECT_PROTOCOL, "ssh"));
        EXPECT_TRUE(w.IsEnabled(IDC_CONNECT_TIMEOUT));
        EXPECT_TRUE(w.Press(IDOK));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_STREQ(info.GetHostName(), "beta");
    EXPECT_STREQ(info.GetProtocolName(), "ssh");
    // Even though a password was set before the sheet ran, OK leaves none.
    EXPECT_STREQ(info.GetPassword(), nullptr) << "the page keeps no password";
    // Copied out: the stored record is packed, and a check must not bind a reference to its fields.
    str_ssh_data ssh;
    std::memcpy(&ssh, info.GetProtocolData(), sizeof ssh);
    EXPECT_EQ(ssh.head.kind, PROTOCOL_DATA_SSH);
    // 22 rather than the 2323 given above: the Telnet record is not used as SSH data, so SSH's own
    // defaults are stored.
    EXPECT_EQ(ssh.port, 22) << "the Telnet data is not of the SSH kind";
    EXPECT_EQ(ssh.method, 3) << "password";
    // A protocol change marks the settings as changed and also asks for a reconnect.
    EXPECT_EQ(info.ConfigChanged(), 1);
    EXPECT_EQ(info.ReconnectRequired(), 1);

    // Only "beta" is listed: SetUp emptied the key, and "alpha" was never confirmed with OK.
    EXPECT_EQ(ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList),
              CStringArray{"beta"});
    CString mru;
    // The protocol is read back from the value named for type 1, the first argument the info was
    // built with.
    GetRegValue(HKEY_CURRENT_USER, "Common", "MRU Protocol Type 1", REG_CSTRING + REG_SZ, &mru, 0, 1);
    EXPECT_EQ(mru, "ssh");
}

TEST_F(ConnectionPages, ConfigureRunsThePluginsDialogAndItsChangeAsksForAReconnect) {
    CConnectInfo info(DWORD{1}, 0);
    info.SetHostName("alpha");
    info.SetProtocolName("telnet");
    const str_telnet_data telnet{{PROTOCOL_DATA_TELNET, 16}, 23, {0, 0}, 0};
    info.SetProtocolData(&telnet.head);
    // The sheet's script presses Configure; the plug-in dialog that opens then runs the script
    // queued next, and the sheet's script resumes when it closes.
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_TRUE(w.IsEnabled(IDC_CONNECT_CONFIGURE));
        EXPECT_TRUE(w.Press(IDC_CONNECT_CONFIGURE));
        EXPECT_TRUE(w.Press(IDOK));
    });
    qrt::ui::ExpectDialog(IDD_TELNET_PORT, [](ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_TELNET_PORT, "2424"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    // Run without `RunSheet` so that both the sheet script and the plug-in dialog script are
    // queued before `DoModal`, in the order the windows open.
    CPropertySheet sheet("Connection Properties");
    ASSERT_EQ(info.BeginConfig(&sheet), 1);
    const int result = static_cast<int>(sheet.DoModal());
    EXPECT_EQ(info.EndConfig(&sheet, result == IDOK), 1);
    ASSERT_EQ(result, IDOK);
    str_telnet_data telnetBack;
    std::memcpy(&telnetBack, info.GetProtocolData(), sizeof telnetBack);
    EXPECT_EQ(telnetBack.port, 2424);
    // An edit made through the plug-in's own dialog counts as a change needing a reconnect, just
    // as a protocol switch does.
    EXPECT_EQ(info.ReconnectRequired(), 1);

    // The SSH plug-in's edits are kept as well.
    CConnectInfo ssh(DWORD{1}, 0);
    ssh.SetHostName("beta");
    ssh.SetProtocolName("ssh");
    // The buffer is `SSH_DATA_LENGTH` bytes, zero-filled. The header declares that length, and
    // only the fields of `str_ssh_data` are copied in, so any bytes past them stay zero.
    BYTE data[SSH_DATA_LENGTH] = {};
    const str_ssh_data defaults{{PROTOCOL_DATA_SSH, SSH_DATA_LENGTH}, 1, 19, 22, 3, 3, SSH_DATA_NO_NAME, 0};
    std::memcpy(data, &defaults, sizeof defaults);
    ssh.SetProtocolData(reinterpret_cast<const str_protocol_data*>(data));
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_TRUE(w.Press(IDC_CONNECT_CONFIGURE));
        EXPECT_TRUE(w.Press(IDOK));
    });
    qrt::ui::ExpectDialog(IDD_SSH_CONFIG, [](ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_SSH_PORT, "2222"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    CPropertySheet sshSheet("Connection Properties");
    ASSERT_EQ(ssh.BeginConfig(&sshSheet), 1);
    const int sshResult = static_cast<int>(sshSheet.DoModal());
    EXPECT_EQ(ssh.EndConfig(&sshSheet, sshResult == IDOK), 1);
    ASSERT_EQ(sshResult, IDOK);
    str_ssh_data sshBack;
    std::memcpy(&sshBack, ssh.GetProtocolData(), sizeof sshBack);
    EXPECT_EQ(sshBack.port, 2222);
    EXPECT_EQ(ssh.ReconnectRequired(), 1);
}

TEST_F(ConnectionPages, CancelLeavesTheSettingsAsTheyWere) {
    CConnectInfo info(DWORD{1}, 0);
    info.SetHostName("alpha");
    info.SetProtocolName("telnet");
    RunSheet(info, [](ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_CONNECT_HOST, "gamma"));
        EXPECT_TRUE(w.SelectText(IDC_CONNECT_PROTOCOL, "ssh"));
        EXPECT_TRUE(w.Press(IDCANCEL));
    });
    // Both the edited host and the switched protocol are discarded on Cancel.
    EXPECT_STREQ(info.GetHostName(), "alpha");
    EXPECT_STREQ(info.GetProtocolName(), "telnet");
    // Cancel adds nothing to the recent hosts either.
    EXPECT_TRUE(ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList).empty());
}

TEST_F(ConnectionPages, AHostNameWithAPortIsRefusedForANetworkConnectionOnly) {
    CConnectInfo info(DWORD{1}, 0);
    info.SetHostName("alpha");
    info.SetProtocolName("telnet");
    CString message;
    RunSheet(info, [&message](ModalWindow& w) {
        // The message box expectation is queued before the press that raises it. The box is
        // answered with OK and its text is captured for the checks below.
        qrt::ui::ExpectMessageBox(IDOK, &message);
        EXPECT_TRUE(w.SetText(IDC_CONNECT_HOST, "host:23"));
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen()) << "the name is kept for correction";
        EXPECT_EQ(w.GetText(IDC_CONNECT_HOST), "host:23");
        EXPECT_TRUE(w.SetText(IDC_CONNECT_HOST, "host"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    // The message gives the reason and points the user to Configure, where the port belongs.
    EXPECT_NE(message.find("ends in a port"), CString::npos) << message;
    EXPECT_NE(message.find("Configure"), CString::npos) << message;
    EXPECT_STREQ(info.GetHostName(), "host");
    EXPECT_EQ(ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList),
              CStringArray{"host"});

    // A serial line's name is the user's own label, not looked up; one no host could have stays out of
    // the recent hosts that every program offers for a connection.
    for (const char* label : {"lab:bench", "my line \xe2\x82\xac"}) {
        // Each label is accepted exactly as typed for RS232, but the recent-hosts list still holds
        // only "host" from the network run above.
        SCOPED_TRACE(label);
        RunSheet(info, [label](ModalWindow& w) {
            EXPECT_TRUE(w.SelectText(IDC_CONNECT_PROTOCOL, "RS232"));
            EXPECT_TRUE(w.SetText(IDC_CONNECT_HOST, label));
            EXPECT_TRUE(w.Press(IDOK));
        });
        EXPECT_STREQ(info.GetHostName(), label);
        EXPECT_EQ(ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList),
                  CStringArray{"host"});
    }
}

// Every form a host may be typed in gets the one judgement, for Telnet and SSH alike: an IPv6 address is
// taken bare, and with a port or in brackets it is refused as an IPv4 address with a port is; a refused
// name stays for correction and never joins the recent hosts.
TEST_F(ConnectionPages, EveryFormOfAHostIsJudgedAlike) {
    // `reason` is a piece of text that the refusal message must contain.
    struct Case {
        const char* typed;
        const char* reason; // nullptr: taken
    };
    std::vector<Case> forms = {
        {"[::1]:23", "ends in a port"}, {"127.0.0.1:23", "ends in a port"},   {"[::1]", "without them"},
        {"-1", "begins with \"-\""},    {"telnet://127.0.0.1:0", "is a URL"}, {"::1", nullptr},
        {"127.0.0.1", nullptr},
    };
    // Adds the shared table of refused names, so every name in it is also tried with both
    // protocols.
    for (const auto& [name, reason] : qrt::test::kRefusedHostNames)
        forms.push_back({name, reason});
    // Builds one case per protocol and form, so each form is checked under Telnet and under SSH.
    std::vector<std::pair<const char*, Case>> cases;
    for (const char* protocol : {"telnet", "ssh"})
        for (const Case& form : forms)
            cases.emplace_back(protocol, form);
    for (const auto& [protocol, c] : cases) {
        SCOPED_TRACE(std::string(protocol) + " " + c.typed);
        // The list is emptied per case, so the checks below see only this case's entry.
        DeleteRegKey(HKEY_CURRENT_USER, kRemoteSystemMRUKey, 0);
        CConnectInfo info(DWORD{1}, 0);
        info.SetHostName("alpha");
        info.SetProtocolName(protocol);
        CString message;
        RunSheet(info, [&](ModalWindow& w) {
            EXPECT_TRUE(w.SetText(IDC_CONNECT_HOST, c.typed));
            if (c.reason) {
                qrt::ui::ExpectMessageBox(IDOK, &message);
                EXPECT_TRUE(w.Press(IDOK));
                EXPECT_TRUE(w.IsOpen()) << "the name is kept for correction";
                EXPECT_EQ(w.GetText(IDC_CONNECT_HOST), c.typed);
                // Cancel after the refusal: the info must keep "alpha" and the list must stay
                // empty.
                EXPECT_TRUE(w.Press(IDCANCEL));
            } else {
                EXPECT_TRUE(w.Press(IDOK));
            }
        });
        if (c.reason) {
            EXPECT_NE(message.find(c.reason), CString::npos) << message;
            EXPECT_STREQ(info.GetHostName(), "alpha");
            EXPECT_TRUE(
                ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList).empty());
        } else {
            // An accepted form is stored unchanged and becomes the only recent host.
            EXPECT_STREQ(info.GetHostName(), c.typed);
            EXPECT_EQ(ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList),
                      CStringArray{c.typed});
        }
    }
}

TEST_F(ConnectionPages, UserNameOptionsAndTheListsOfEachHost) {
    // "alpha" is remembered together with user "alice". "gone" has a user list but is not on the
    // remote-system list, so its list counts as orphaned.
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, "alpha", 20, TRUE);
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, "alpha", "alice", 20, TRUE);
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, "gone", "ghost", 20, TRUE);
    CConnectInfo info(DWORD{1}, 0);
    info.SetProtocolName("telnet");
    info.SetUserNameOption(1);
    RunSheet(info, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_CONNECT_HOST), "alpha") << "an empty host takes the first remembered one";
        EXPECT_EQ(w.GetText(IDC_CONNECT_USER_NAME), "alice") << "and the first user of that host";
        // Option 0 disables the user name and forces Required on, checked and disabled.
        EXPECT_TRUE(w.Select(IDC_CONNECT_USER_OPTION, 0));
        EXPECT_FALSE(w.IsEnabled(IDC_CONNECT_USER_NAME));
        EXPECT_EQ(w.GetCheck(IDC_CONNECT_REQUIRED), BST_CHECKED);
        EXPECT_FALSE(w.IsEnabled(IDC_CONNECT_REQUIRED));
        EXPECT_TRUE(w.Select(IDC_CONNECT_USER_OPTION, 1));
        EXPECT_TRUE(w.IsEnabled(IDC_CONNECT_USER_NAME));
        EXPECT_TRUE(w.SetText(IDC_CONNECT_USER_NAME, "bob"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_STREQ(info.GetUserNameA(), "bob");
    // The new name goes first and the earlier one is kept: "bob", then "alice".
    EXPECT_EQ(ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, "alpha"),
              (CStringArray{"bob", "alice"}));
    EXPECT_TRUE(ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, "gone").empty())
        << "lists of hosts no longer remembered are dropped";
    // Starts at 9 so that a read that stores nothing cannot pass as 1.
    DWORD option = 9;
    GetRegValue(HKEY_CURRENT_USER, "Common", "UserNameOption", REG_DWORD, &option, sizeof option, 1);
    EXPECT_EQ(option, 1u);
}

// The host box offers the remembered remote systems sorted when the user preferences ask for sorted
// lists, as every other host box does (it used to show them in the stored order regardless); an empty
// host takes the most recent one either way.
TEST_F(ConnectionPages, TheHostBoxFollowsTheSortPreferenceAndTakesTheMostRecentHost) {
    // Added in the order Mercury, alpha, zeta, so unsorted the list runs newest first: zeta,
    // alpha, Mercury. Sorted, "Mercury" falls between "alpha" and "zeta", so the sort ignores
    // case; a case-sensitive sort would put it first.
    for (const char* host : {"Mercury", "alpha", "zeta"})
        AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, host, 20, TRUE);
    const struct {
        DWORD sort;
        CStringArray offered;
    } cases[] = {{0, {"zeta", "alpha", "Mercury"}}, {1, {"alpha", "Mercury", "zeta"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sort);
        SetRegValue(HKEY_CURRENT_USER, "Common\\Preferences\\RemoteSystemName\\", "SortRemoteSystemName",
                    REG_DWORD, &c.sort, sizeof c.sort, 1);
        CConnectInfo info(DWORD{1}, 0);
        info.SetProtocolName("telnet");
        RunSheet(info, [&](ModalWindow& w) {
            EXPECT_EQ(Items(w, IDC_CONNECT_HOST), c.offered);
            // "zeta" is the newest entry, and it is taken in both cases.
            EXPECT_EQ(w.GetText(IDC_CONNECT_HOST), "zeta");
            EXPECT_TRUE(w.Press(IDCANCEL));
        });
    }
    // SetUp does not clear this preference, so it is removed here.
    DeleteRegValue(HKEY_CURRENT_USER, "Common\\Preferences\\RemoteSystemName\\", "SortRemoteSystemName", 1);
}

TEST_F(ConnectionPages, HostSupportRefusesBlankTextsAndComesBackThroughTheSettings) {
    // A second constructor argument of 1 gives the sheet a second page, Host Support; the tests
    // above pass 0 and get one page.
    CConnectInfo info(DWORD{1}, 1);
    info.SetHostName("alpha");
    info.SetProtocolName("telnet");
    info.SetUserName("alice");
    CString message;
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_EQ(w.PageCount(), 2);
        EXPECT_TRUE(w.SelectPage(1));
        EXPECT_EQ(w.PageCaption(1), "Host Support");
        EXPECT_EQ(w.GetCheck(IDC_HSS_ENABLE), BST_UNCHECKED);
        EXPECT_FALSE(w.IsEnabled(IDC_HSS_AUTO_DISCONNECT));
        EXPECT_TRUE(w.SetCheck(IDC_HSS_ENABLE, BST_CHECKED));
        EXPECT_TRUE(w.IsEnabled(IDC_HSS_AUTO_DISCONNECT));
        EXPECT_FALSE(w.IsEnabled(IDC_HSS_PRINTER_NAME));
        EXPECT_TRUE(w.SetCheck(IDC_HSS_CREATE_PRINTER, BST_CHECKED));
        EXPECT_TRUE(w.IsEnabled(IDC_HSS_PRINTER_NAME));
        EXPECT_TRUE(w.Press(IDC_HSS_ADVANCED));
        EXPECT_TRUE(w.SaveImage(Image("host-support.png")));
        // Leaving the page is refused while Create Printer is checked and the printer name is
        // blank.
        EXPECT_FALSE(w.SelectPage(0)) << "a blank printer name is refused";
        EXPECT_TRUE(w.SetText(IDC_HSS_PRINTER_NAME, "hss-printer"));
        EXPECT_TRUE(w.SelectPage(0));
        // Entered on connection is no option while host support is on.
        EXPECT_TRUE(w.Select(IDC_CONNECT_USER_OPTION, 0));
        EXPECT_EQ(w.Selection(IDC_CONNECT_USER_OPTION), 1);
        EXPECT_TRUE(w.Press(IDOK));
    });
    qrt::ui::ExpectDialog(IDD_HSS_ADVANCED, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_HSS_COMMAND), "exec znl_ixsrv");
        // A command of only spaces counts as blank; the dialog stays open for another try.
        EXPECT_TRUE(w.SetText(IDC_HSS_COMMAND, "   "));
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen()) << "a blank command is refused";
        EXPECT_TRUE(w.SetText(IDC_HSS_COMMAND, "exec my_server"));
        EXPECT_TRUE(w.SaveImage(Image("hss-advanced.png")));
        EXPECT_TRUE(w.Press(IDOK));
    });
    // The three boxes are matched in the order they appear: blank command (inside the advanced
    // dialog), blank printer (on the page change), then the user-name option.
    qrt::ui::ExpectMessageBox(IDOK, &message);
    CString printerMessage;
    qrt::ui::ExpectMessageBox(IDOK, &printerMessage);
    CString optionMessage;
    qrt::ui::ExpectMessageBox(IDOK, &optionMessage);

    CPropertySheet sheet("Connection Properties");
    ASSERT_EQ(info.BeginConfig(&sheet), 1);
    const int result = static_cast<int>(sheet.DoModal());
    EXPECT_EQ(info.EndConfig(&sheet, result == IDOK), 1);
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(message, "The Host Support Server Command cannot be blank.");
    EXPECT_EQ(printerMessage, "The Printer Name cannot be blank.");
    EXPECT_EQ(optionMessage,
              "Entered On Connection is not a valid User Name Option with Host Support selected.");
    EXPECT_TRUE(info.IsHostSupportEnabled());
    EXPECT_STREQ(info.GetHSSCmd(), "exec my_server");
    EXPECT_TRUE(info.IsPrinterToBeCreated());
    EXPECT_STREQ(info.GetPrinterName(), "hss-printer");
    EXPECT_EQ(info.GetUserNameOption(), 1u);
}

TEST_F(ConnectionPages, TypeTwoSessionsOfferProtocolsByTheHostSupportCheck) {
    const DWORD plainOnly = 2;
    // Registers a protocol whose Type is 2, binary 10, so bit 0 is clear.
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\protocols\\plainonly", "Type", REG_DWORD, &plainOnly, 4, 1);
    CConnectInfo info(DWORD{2}, 1);
    info.SetHostName("alpha");
    RunSheet(info, [](ModalWindow& w) {
        CStringArray protocols = Items(w, IDC_CONNECT_PROTOCOL);
        // Without host support the type-two session lists "plainonly" together with the other
        // protocols.
        EXPECT_NE(std::find(protocols.begin(), protocols.end(), "plainonly"), protocols.end());
        EXPECT_TRUE(w.SelectPage(1));
        EXPECT_TRUE(w.SetCheck(IDC_HSS_ENABLE, BST_CHECKED));
        EXPECT_TRUE(w.SelectPage(0));
        protocols = Items(w, IDC_CONNECT_PROTOCOL);
        EXPECT_EQ(std::find(protocols.begin(), protocols.end(), "plainonly"), protocols.end())
            << "with host support only protocols of type bit 0";
        EXPECT_FALSE(protocols.empty());
        EXPECT_TRUE(w.Press(IDCANCEL));
    });
    // Removes the machine-wide protocol entry, which SetUp does not touch.
    DeleteRegKey(HKEY_LOCAL_MACHINE, "Common\\protocols\\plainonly", 1);
}

} // namespace
