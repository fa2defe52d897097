// The ping program's main dialog driven as a user would through the automation hook: the command line,
// the services list from the registry and the services database, the recent remote systems, what
// enables "&Ping...", how the service text becomes a port, and a run started at once.
#include <gtest/gtest.h>

#include <functional>

#include "PingTestSupport.h"
#include "ping/CZNPerformDlg.h"
#include "ping/CZNpingDlg.h"
#include "ping/PingResources.h"
#include "ping/PingStrings.h"
#include "platform/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowTypes.h"
#include "support/RefusedHostNames.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

using qrt::ui::ModalWindow;

namespace {

constexpr const char* kIcmp = "ICMP - Hardware Ping";

class PingDialog : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        SetPort("web", 8080);
        // Listed without a port: the services database gives nntp its port; the unknown name is left out.
        SetName("nntp");
        SetName("no-such-service-here");
        for (const char* host : {"gamma", "beta", "alpha"})
            AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, host, 20, TRUE);
    }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << "scripts left unused";
        qrt::ui::ResetAutomation();
        qrt::ui::ProcessPendingEvents();
    }
    static void SetPort(const char* name, DWORD port) {
        ASSERT_TRUE(SetRegValue(HKEY_LOCAL_MACHINE, ("Ping\\Services\\" + CString(name)).c_str(),
                                "PortNumber", REG_DWORD, &port, 0, 1));
    }
    static void SetName(const char* name) {
        ASSERT_TRUE(SetRegValue(HKEY_LOCAL_MACHINE, ("Ping\\Services\\" + CString(name)).c_str(), "Note",
                                REG_SZ, "listed", 0, 1));
    }
    // Runs the main dialog; the script answers it.
    static INT_PTR Run(const CString& commandLine, qrt::ui::ModalScript script) {
        CString host, port;
        SplitPingCommandLine(commandLine, host, port);
        qrt::ui::ExpectDialog(IDD_ZNPING_DIALOG, std::move(script));
        CZNpingDlg dialog(host, port);
        return dialog.DoModal();
    }
    // The port a run was started with, read from its dialog (which the script then closes).
    static void ExpectRunWithPortText(const CString& portText) {
        qrt::ui::ExpectDialog(IDD_PERFORM, [portText](ModalWindow& run) {
            EXPECT_EQ(run.GetText(IDC_PORT), portText);
            EXPECT_TRUE(run.Press(IDC_CLOSE));
        });
    }
};

} // namespace

TEST(PingCommandLine, SplitsHostAndPort) {
    const struct {
        const char* line;
        const char* host;
        const char* port;
    } cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"myhost", "myhost", ""},
        {"  myhost  ", "myhost", ""},
        {"myhost telnet", "myhost", "telnet"},
        {"myhost    80  ", "myhost", "80"},
        {"myhost\tssh", "myhost", "ssh"},
        {"myhost ICMP - Hardware Ping", "myhost", "ICMP - Hardware Ping"},
    };
    for (const auto& c : cases) {
        CString host = "stale", port = "stale";
        SplitPingCommandLine(c.line, host, port);
        EXPECT_EQ(host, c.host) << '"' << c.line << '"';
        EXPECT_EQ(port, c.port) << '"' << c.line << '"';
    }
}

TEST_F(PingDialog, AHostAloneIsFilledInAndWaitsWithIcmpChosen) {
    const INT_PTR result = Run("myhost", [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Quorbis 2007 Tervix");
        EXPECT_EQ(w.GetText(IDC_REMOTE_SYSTEM), "myhost");
        EXPECT_TRUE(w.IsEnabled(IDC_PING));
        EXPECT_EQ(w.GetText(IDC_SERVICE), kIcmp);
        // Sorted, each with its port; ICMP carries 0. The installation lists the common TCP services.
        const struct {
            const char* name;
            LRESULT port;
        } services[] = {{"ftp", 21},      {"http", 80}, {"https", 443}, {kIcmp, 0},     {"nntp", 119},
                        {"printer", 515}, {"smtp", 25}, {"ssh", 22},    {"telnet", 23}, {"web", 8080}};
        ASSERT_EQ(w.ItemCount(IDC_SERVICE), static_cast<int>(std::size(services)));
        for (int i = 0; i < static_cast<int>(std::size(services)); ++i) {
            EXPECT_EQ(w.ItemText(IDC_SERVICE, i), services[i].name);
            EXPECT_EQ(w.SendToItem(IDC_SERVICE, CB_GETITEMDATA, static_cast<WPARAM>(i)), services[i].port);
        }
        ASSERT_EQ(w.ItemCount(IDC_REMOTE_SYSTEM), 3);
        EXPECT_EQ(w.ItemText(IDC_REMOTE_SYSTEM, 0), "alpha");
        EXPECT_EQ(w.ItemText(IDC_REMOTE_SYSTEM, 2), "gamma");
        EXPECT_TRUE(w.SaveImage(qrt::test::PicturePath("ping-main.png")));

        EXPECT_TRUE(w.SetText(IDC_REMOTE_SYSTEM, ""));
        EXPECT_FALSE(w.IsEnabled(IDC_PING));
        EXPECT_TRUE(w.SetText(IDC_REMOTE_SYSTEM, "b"));
        EXPECT_TRUE(w.IsEnabled(IDC_PING));
        EXPECT_TRUE(w.SetText(IDC_REMOTE_SYSTEM, ""));
        EXPECT_TRUE(w.SelectText(IDC_REMOTE_SYSTEM, "beta"));
        EXPECT_TRUE(w.IsEnabled(IDC_PING));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(PingDialog, WithoutAHostPingIsDisabled) {
    Run("", [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_REMOTE_SYSTEM), "");
        EXPECT_FALSE(w.IsEnabled(IDC_PING));
        EXPECT_EQ(qrt::ui::CheckWindowAltKeys(w.Handle()), CStringArray{})
            << "each Alt key reaches one control";
        EXPECT_TRUE(w.Press(IDOK));
    });
}

TEST_F(PingDialog, ThePortTextChoosesTheServiceOrStandsInItsEditAndStartsTheRun) {
    const struct {
        const char* line;
        const char* service;
        const char* port;
    } cases[] = {{"myhost TELNET", "telnet", "23"}, {"myhost 8443", "8443", "8443"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CString host, port;
        SplitPingCommandLine(c.line, host, port);
        // The run closes before its first probe, so nothing looks the host up.
        qrt::ui::ExpectDialog(IDD_ZNPING_DIALOG, [&](ModalWindow& w) {
            EXPECT_EQ(w.GetText(IDC_SERVICE), c.service);
            EXPECT_TRUE(qrt::test::RunEventsUntil([] { return qrt::ui::PendingScripts() == 0; }));
            EXPECT_TRUE(w.Press(IDOK));
        });
        ExpectRunWithPortText(c.port);
        CZNpingDlg dialog(host, port);
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
}

TEST_F(PingDialog, TheServiceTextBecomesThePortOfTheRun) {
    Run("", [](ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_REMOTE_SYSTEM, "127.0.0.1"));
        const struct {
            const char* typed;
            const char* port;
        } cases[] = {
            {"tel", "23"},   // the first listed service that begins with it
            {"htt", "80"},   // ... in the list's order
            {"WEB", "8080"}, // without regard to case
            {"80", "80"},    // a number
            {"pop3", "110"}, // the services database
            {kIcmp, "N/A"},  // ICMP echo
            {"icmp", "N/A"}, // a prefix of the ICMP item is ICMP too, not TCP port 0
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            EXPECT_TRUE(w.SetText(IDC_SERVICE, c.typed));
            ExpectRunWithPortText(c.port);
            EXPECT_TRUE(w.Press(IDC_PING));
        }
        // Nothing knows these: a message and no run.
        for (const char* unknown : {"no-such-service-here", "70000", "0"}) {
            SCOPED_TRACE(unknown);
            CString text;
            EXPECT_TRUE(w.SetText(IDC_SERVICE, unknown));
            qrt::ui::ExpectMessageBox(IDOK, &text);
            EXPECT_TRUE(w.Press(IDC_PING));
            EXPECT_EQ(text, "Cannot find port number for required service.");
        }
        EXPECT_TRUE(w.Press(IDOK));
    });
}

TEST_F(PingDialog, AHostAndServiceOnTheCommandLineStartTheRunAtOnce) {
    qrt::ui::ExpectDialog(IDD_ZNPING_DIALOG, [](ModalWindow& w) {
        EXPECT_TRUE(qrt::test::RunEventsUntil([] { return qrt::ui::PendingScripts() == 0; }));
        EXPECT_TRUE(w.Press(IDOK));
    });
    ExpectRunWithPortText("23");
    CZNpingDlg dialog("127.0.0.1", "telnet");
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// A host no host can have is refused with the reason, typed or named on the command line, and no run
// starts: the run could only say that the name was not found. The name stays for correction.
TEST_F(PingDialog, AHostNoHostCanHaveIsRefusedWithTheReasonAndNoRun) {
    for (const auto& [name, reason] : qrt::test::kRefusedHostNames) {
        SCOPED_TRACE(name);
        CString typed, named;
        Run("", [&, name = name](ModalWindow& w) {
            EXPECT_TRUE(w.SetText(IDC_REMOTE_SYSTEM, name));
            EXPECT_TRUE(w.SetText(IDC_SERVICE, "telnet"));
            qrt::ui::ExpectMessageBox(IDOK, &typed);
            EXPECT_TRUE(w.Press(IDC_PING));
            EXPECT_EQ(w.GetText(IDC_REMOTE_SYSTEM), name);
            EXPECT_TRUE(w.Press(IDOK));
        });
        EXPECT_NE(typed.find(reason), CString::npos) << typed;
        EXPECT_NE(typed.find("It was not used."), CString::npos) << typed;
        // With a service too the run would start at once: the name is refused as the dialog opens.
        qrt::ui::ExpectMessageBox(IDOK, &named);
        qrt::ui::ExpectDialog(IDD_ZNPING_DIALOG, [](ModalWindow& w) {
            EXPECT_EQ(w.GetText(IDC_REMOTE_SYSTEM), "");
            EXPECT_TRUE(w.Press(IDOK));
        });
        CZNpingDlg dialog(name, "telnet");
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(named, typed);
    }
}

// What the command line names is judged as a typed name is, before the box shows it: an option the
// program does not have is no host, and a port belongs in the Ping Service, the place this program has
// for it.
TEST_F(PingDialog, TheCommandLinesHostIsJudgedBeforeTheBoxShowsIt) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"--help", "begins with \"-\""},
        {"far.example:23", "a host name holds none: choose the port as the Ping Service"},
        {"far.example:23 telnet", "a host name holds none: choose the port as the Ping Service"},
        {"a..b", "empty part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        Run(c.line, [](ModalWindow& w) {
            EXPECT_EQ(w.GetText(IDC_REMOTE_SYSTEM), "");
            EXPECT_FALSE(w.IsEnabled(IDC_PING));
            EXPECT_TRUE(w.Press(IDOK));
        });
        EXPECT_NE(shown.find(c.reason), CString::npos) << shown;
        EXPECT_EQ(shown.find("Configure"), CString::npos) << shown;
    }
    // Typed, a port is sent to the same place.
    Run("", [](ModalWindow& w) {
        CString typed;
        EXPECT_TRUE(w.SetText(IDC_REMOTE_SYSTEM, "[::1]:7"));
        qrt::ui::ExpectMessageBox(IDOK, &typed);
        EXPECT_TRUE(w.Press(IDC_PING));
        EXPECT_NE(typed.find("choose the port as the Ping Service"), CString::npos) << typed;
        EXPECT_EQ(typed.find("Configure"), CString::npos) << typed;
        EXPECT_TRUE(w.Press(IDOK));
    });
}

// The system menu carries the about item: a right click on the dialog itself (not on a control, whose
// click asks for its help) or Alt+Space opens it, and the item shows the suite's About box.
TEST_F(PingDialog, TheSystemMenusAboutItemShowsTheAboutBox) {
    Run("", [](ModalWindow& w) {
        HMENU system = ::GetSystemMenu(w.Handle(), FALSE);
        ASSERT_NE(system, nullptr);
        const int count = GetMenuItemCount(system);
        ASSERT_GE(count, 2);
        EXPECT_EQ(GetMenuItemID(system, count - 1), 0x10u);
        CString text;
        CMenu::FromHandle(system)->GetMenuString(0x10, text, MF_BYCOMMAND);
        EXPECT_EQ(text, "&About Quorbis 2007 Tervix...");

        const auto openAbout = [&](const std::function<void()>& open) {
            CString title;
            CString version;
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                                 [](ModalWindow& menu) { EXPECT_TRUE(menu.Press(0x10)); });
            qrt::ui::ExpectDialog(20111, [&](ModalWindow& about) {
                title = about.Caption();
                version = about.GetText(20115);
                EXPECT_TRUE(about.Press(IDOK));
            });
            open();
            EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
            EXPECT_NE(title.find("Quorbis 2007 Tervix"), CString::npos) << title;
            // The program's own version (the box showed "Version:" and nothing).
            EXPECT_EQ(version, "Version: 7.1.0");
        };
        openAbout([&] {
            ::SendMessage(w.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w.Handle()),
                          MAKELPARAM(20, 20));
        });
        openAbout([&] { w.SendToItem(IDC_SERVICE, WM_SYSCHAR, ' ', 0x20000001); });
        EXPECT_TRUE(w.Press(IDOK));
    });
}

// A host name as long as a name may be (253 characters) among the recent ones leaves the window as wide as
// the other names make it: the box shows it in its open list, and its field scrolls.
TEST_F(PingDialog, ALongestHostNameDoesNotWidenTheWindow) {
    const auto width = [] {
        LONG shown = 0;
        Run("", [&shown](ModalWindow& w) {
            RECT r{};
            ::GetWindowRect(w.Handle(), &r);
            shown = r.right - r.left;
            EXPECT_EQ(qrt::ui::CheckWindowLayout(w.Handle()), CStringArray{});
            EXPECT_TRUE(w.Press(IDOK));
        });
        return shown;
    };
    const LONG usual = width();
    const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                std::string(63, 'c') + "." + std::string(61, 'd');
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, longest.c_str(), 20, TRUE);
    EXPECT_EQ(width(), usual);
}
