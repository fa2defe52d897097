// The port monitor's add-port wizard, as qrtports opens it, gone through to its end as a person would:
// on each page its own buttons pressed once and what they open closed again, the page filled in with
// real X key and pointer events on Xvfb with openbox, then Next, and Finish makes the port. The walk's
// log and pictures are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "platform/SpoolerHost.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/Walker.h"
#include "utils/RegistryHelpers.h"

namespace qrt::test {
namespace {

constexpr int kNameEdit = 1103, kHostCombo = 1203, kUserEdit = 1503, kQueueEdit = 1505, kConfigUser = 1902;
const char* const kMonitor = "Quorbis 2007 Remote Printer Port";

// A child's start: the display it was given, and a spool folder of the test's own for the monitor.
void OnDisplayWithOwnSpool(const std::vector<std::string>& args) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const CString spool = TestHome() + "/spool/";
    std::filesystem::create_directories(spool);
    SetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ, spool.c_str(), 0, 1);
}

// Whether the control of the id comes to have the keyboard (waited for).
bool FocusOn(Walker& w, int id) {
    return w.WaitFor([&] {
        HWND focus = GetFocus();
        return focus && ::GetDlgCtrlID(focus) == id;
    });
}

// The add-port wizard once it is up and has the keyboard, or nothing.
std::optional<SeenWindow> WizardInHand(Walker& w) {
    std::optional<SeenWindow> sheet = w.WaitForWindow("Remote Printer Port", 15000);
    if (!sheet || !w.WaitFor([&] { return ShownByWindowManager(QApplication::activeWindow()); }))
        return std::nullopt;
    return sheet;
}

// From the welcome page by Alt+N to the name page and on to the remote system, both typed in.
void NameAndHostByKeys(Walker& w, const char* name, const char* hostName) {
    w.Key("alt+n");
    if (!FocusOn(w, kNameEdit))
        w.Fail("Alt+N on the welcome page did not lead to the name field");
    w.Type(name);
    w.Key("alt+n");
    if (!FocusOn(w, kHostCombo))
        w.Fail("Alt+N on the name page did not lead to the remote system");
    w.Type(hostName);
}

// The monitor's add-port entry, run on the walk's loop: `added` becomes 1 when it made a port, else 0.
std::function<void()> AddPortInto(CSpoolerHost& host, std::atomic<int>& added) {
    return [&host, &added] {
        CString server, monitor = kMonitor;
        added = host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()) ? 1 : 0;
    };
}

QRT_TEST_CHILD(WalkAddPort) {
    OnDisplayWithOwnSpool(args);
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
        AddPortInto(host, added));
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

// The add-port wizard by keys alone: Alt and a letter go to the control or button it names and type
// nothing (a letter that named nothing went into the field), Alt+N is Next alone (the name's label
// shared its letter, so it only moved the focus), and non-ASCII text is kept.
QRT_TEST_CHILD(AddPortByKeys) {
    OnDisplayWithOwnSpool(args);
    CSpoolerHost host;
    if (!host.Load("QRTPMON.DLL", kMonitor))
        return 9;
    std::atomic<int> added{-1};
    Walker walker(QRT_TEST_ARTEFACTS, "ports-keys");
    const int failures = walker.Run(
        [&](Walker& w) {
            const std::optional<SeenWindow> sheet = WizardInHand(w);
            if (!sheet) {
                w.Fail("the wizard did not come up");
                return;
            }
            const auto text = [&](int id) {
                return w.OnUi([&] {
                    QWidget* window = reinterpret_cast<QWidget*>(sheet->id);
                    HWND found = nullptr;
                    for (HWND page : qrt::ui::ChildWindows(qrt::ui::HandleOf(window)))
                        if (HWND item = ::GetDlgItem(page, id); item && ::IsWindowVisible(item))
                            found = item;
                    return std::string(found ? GetWindowTextString(found) : CString("(none)"));
                });
            };
            w.Key("alt+n"); // the welcome page's Next
            if (!FocusOn(w, kNameEdit))
                w.Fail("Alt+N on the welcome page did not lead to the name field");
            w.Type("Läser €");
            // The description is not on this page: Alt+D names nothing here.
            w.Key("alt+d");
            w.Type(" 1");
            w.Shoot("name");
            w.Key("alt+n");
            if (!FocusOn(w, kHostCombo))
                w.Fail("Alt+N on the name page did not lead to the remote system");
            w.Key("alt+b");
            if (!FocusOn(w, kNameEdit))
                w.Fail("Alt+B did not go back to the name page");
            if (const std::string name = text(kNameEdit); name != "Läser € 1")
                w.Fail("the name page holds '" + name + "' after Alt+D, Alt+N, Alt+B, not 'Läser € 1'");
            w.Key("Escape");
            if (!w.WaitFor([&] { return added.load() >= 0; }, 5000))
                w.Fail("Escape did not end the wizard");
        },
        AddPortInto(host, added));
    return failures == 0 ? 0 : 20;
}

TEST(PortsWalk, TheAddPortWizardByKeys) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("AddPortByKeys", {desktop.Display()}, 120000), 0);
}

// A user name the host could never be sent, typed and finished by keys, is refused in a box that names
// the reason and leaves the wizard open with the user field in hand; a name beyond ASCII, then finished
// with the pointer, makes the port.
QRT_TEST_CHILD(RefusedUserByKeysAndPointer) {
    OnDisplayWithOwnSpool(args);
    CSpoolerHost host;
    if (!host.Load("QRTPMON.DLL", kMonitor))
        return 9;
    std::atomic<int> added{-1};
    Walker walker(QRT_TEST_ARTEFACTS, "ports-user");
    const int failures = walker.Run(
        [&](Walker& w) {
            const std::optional<SeenWindow> sheet = WizardInHand(w);
            if (!sheet) {
                w.Fail("the wizard did not come up");
                return;
            }
            NameAndHostByKeys(w, "hall", "pc2");
            w.Key("alt+n");
            w.Key("alt+u");
            if (!FocusOn(w, kUserEdit))
                w.Fail("Alt+U on the LPR page did not lead to the user field");
            w.Key("ctrl+a");
            w.Type("J Doe");
            w.Key("Return"); // Finish, the last page's default button
            if (!w.WaitForWindow("Invalid Entry", 5000))
                w.Fail("Finish with the user 'J Doe' showed no box");
            w.Shoot("refused");
            w.Key("Return");
            if (!FocusOn(w, kUserEdit))
                w.Fail("after the box, the user field did not have the focus");
            if (added.load() >= 0)
                w.Fail("the wizard ended on a user it refused");
            w.Key("ctrl+a");
            w.Type("ü€中", 150);
            if (!w.Press("Finish"))
                w.Fail("the Finish button was not there to click");
            if (!w.WaitFor([&] { return added.load() >= 0; }, 5000))
                w.Fail("Finish did not end the wizard");
        },
        AddPortInto(host, added));
    CString user;
    GetRegValue(HKEY_LOCAL_MACHINE, (MonitorRegistryPath(kMonitor) + "\\hall").c_str(), "User",
                REG_SZ + REG_CSTRING, &user, 0, 0);
    if (added != 1 || user != "ü€中") {
        fprintf(stderr, "the wizard made no port, or its user is \"%s\"\n", user.c_str());
        return 21;
    }
    return failures == 0 ? 0 : 20;
}

TEST(PortsWalk, AUserNameTheHostCouldNeverBeSentIsRefusedInTheWizard) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RefusedUserByKeysAndPointer", {desktop.Display()}, 120000), 0);
}

// Each entry is refused on the step where it is typed, by keys: a host with a blank and a "!" at Next
// of the remote-system step (the host field in hand again), a queue with a blank at Finish with the
// queue field in hand; corrected, Finish makes the port.
QRT_TEST_CHILD(RefusedHostAndQueueByKeys) {
    OnDisplayWithOwnSpool(args);
    CSpoolerHost host;
    if (!host.Load("QRTPMON.DLL", kMonitor))
        return 9;
    std::atomic<int> added{-1};
    Walker walker(QRT_TEST_ARTEFACTS, "ports-host");
    const int failures = walker.Run(
        [&](Walker& w) {
            const std::optional<SeenWindow> sheet = WizardInHand(w);
            if (!sheet) {
                w.Fail("the wizard did not come up");
                return;
            }
            NameAndHostByKeys(w, "desk", "bad host!");
            w.Key("alt+n");
            if (!w.WaitForWindow("Invalid Entry", 5000))
                w.Fail("Next with the host 'bad host!' showed no box");
            w.Shoot("host-refused");
            w.Key("Return");
            if (!FocusOn(w, kHostCombo))
                w.Fail("after the box, the host field did not have the focus");
            w.Key("ctrl+a");
            w.Type("pc2");
            w.Key("alt+n");
            w.Key("alt+q");
            if (!FocusOn(w, kQueueEdit))
                w.Fail("Alt+Q on the LPR page did not lead to the queue field");
            w.Key("ctrl+a");
            w.Type("my queue");
            w.Key("Return");
            if (!w.WaitForWindow("Invalid Entry", 5000))
                w.Fail("Finish with the queue 'my queue' showed no box");
            w.Key("Return");
            if (!FocusOn(w, kQueueEdit))
                w.Fail("after the box, the queue field did not have the focus");
            w.Key("ctrl+a");
            w.Type("myqueue");
            w.Key("Return");
            if (!w.WaitFor([&] { return added.load() >= 0; }, 5000))
                w.Fail("Finish did not end the wizard");
        },
        AddPortInto(host, added));
    CString hostName, queue;
    const CString key = MonitorRegistryPath(kMonitor) + "\\desk";
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ + REG_CSTRING, &hostName, 0, 0);
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Queue", REG_SZ + REG_CSTRING, &queue, 0, 0);
    if (added != 1 || hostName != "pc2" || queue != "myqueue") {
        fprintf(stderr, "the wizard made no port, or its host is \"%s\" and queue \"%s\"\n", hostName.c_str(),
                queue.c_str());
        return 21;
    }
    return failures == 0 ? 0 : 20;
}

TEST(PortsWalk, AHostOrQueueTheHostCouldNeverBeSentIsRefusedOnItsOwnStep) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RefusedHostAndQueueByKeys", {desktop.Display()}, 120000), 0);
}

// The configuration sheet likewise: Ctrl+Tab to the LPR/LPD page, a user with a blank, Return (OK)
// shows the reason and keeps the sheet; a user beyond ASCII, OK clicked, is stored.
QRT_TEST_CHILD(ConfigureRefusedUserByKeysAndPointer) {
    OnDisplayWithOwnSpool(args);
    const CString key = MonitorRegistryPath(kMonitor) + "\\laser";
    for (auto [name, value] :
         {std::pair{"Host", "pc1"}, {"HostType", "LPR"}, {"User", "ann"}, {"Queue", "lp"}})
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, value, 0, 0);
    CSpoolerHost host;
    if (!host.Load("QRTPMON.DLL", kMonitor))
        return 9;
    std::atomic<int> accepted{-1};
    Walker walker(QRT_TEST_ARTEFACTS, "ports-configure");
    const int failures = walker.Run(
        [&](Walker& w) {
            if (!w.WaitForWindow("Properties for laser", 15000) ||
                !w.WaitFor([&] { return ShownByWindowManager(QApplication::activeWindow()); })) {
                w.Fail("the configuration sheet did not come up");
                return;
            }
            w.Key("ctrl+Tab");
            w.Key("alt+u");
            if (!FocusOn(w, kConfigUser))
                w.Fail("Ctrl+Tab, Alt+U did not lead to the user field of the LPR/LPD page");
            w.Key("ctrl+a");
            w.Type("J Doe");
            w.Key("Return");
            if (!w.WaitForWindow("Invalid Entry", 5000))
                w.Fail("OK with the user 'J Doe' showed no box");
            w.Key("Return");
            if (!FocusOn(w, kConfigUser))
                w.Fail("after the box, the user field did not have the focus");
            if (accepted.load() >= 0)
                w.Fail("the sheet ended on a user it refused");
            w.Key("ctrl+a");
            w.Type("ü€中", 150);
            if (!w.Press("OK"))
                w.Fail("the OK button was not there to click");
            if (!w.WaitFor([&] { return accepted.load() >= 0; }, 5000))
                w.Fail("OK did not end the sheet");
        },
        [&] {
            CString name = "laser";
            accepted = host.Monitor().pfnConfigurePort(nullptr, nullptr, name.data()) ? 1 : 0;
        });
    CString user;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "User", REG_SZ + REG_CSTRING, &user, 0, 0);
    if (accepted != 1 || user != "ü€中") {
        fprintf(stderr, "the sheet was not accepted, or the port's user is \"%s\"\n", user.c_str());
        return 21;
    }
    return failures == 0 ? 0 : 20;
}

TEST(PortsWalk, AUserNameTheHostCouldNeverBeSentIsRefusedInTheSheet) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("ConfigureRefusedUserByKeysAndPointer", {desktop.Display()}, 120000), 0);
}

// qrtports itself on the display args[0], its settings in a folder of the test's own, its standard error
// into the file args[1]: `qrtports add`, which opens the add-port wizard.
QRT_TEST_CHILD(PortsProgramAdding) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string settings = TestHome() + "/system";
    std::filesystem::create_directories(settings);
    setenv("QRT_SYSTEM_HOME", settings.c_str(), 1);
    const int errors = open(args.at(1).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
        return 126;
    const std::string program = BinaryDir() + "/qrtports";
    execl(program.c_str(), "qrtports", "add", static_cast<char*>(nullptr));
    return 127;
}

// The X server goes while qrtports' wizard is up (the desktop session ended under it): the program ends
// with the toolkit's status and no crash. (It aborted on its way out, "double free or corruption": the
// exit destroyed the LPR library's client, and the port monitor's end, run after it, used it.)
TEST(PortsWalk, TheDisplaysEndWithTheWizardUpEndsTheProgramWithoutACrash) {
    if (!RealWindowToolsInstalled())
        GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";
    auto display = std::make_optional<VirtualDisplay>();
    ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
    const std::string errors = TestHome() + "/ports.err";
    const int pid = StartChild("PortsProgramAdding", {display->Name(), errors});
    ASSERT_GT(pid, 0);
    const auto deadline = Deadline(30000);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline) {
        up = !Shell("DISPLAY=" + display->Name() +
                    " xdotool search --onlyvisible --name 'Remote Printer Port' 2>/dev/null")
                  .empty();
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(up) << "the wizard did not come up: " << ReadFile(errors);
    display.reset();
    EXPECT_EQ(WaitChild(pid, 30000), 1) << ReadFile(errors);
    const std::string told = ReadFile(errors);
    EXPECT_EQ(told.find("free"), std::string::npos) << told;
    EXPECT_EQ(told.find("corruption"), std::string::npos) << told;
}

} // namespace
} // namespace qrt::test
