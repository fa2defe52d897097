// The session wizard gone through to its end as a person would, once for a Telnet session and once for
// a serial one (RS232): on each page its own buttons are pressed once and what they open closed again, the
// page is filled in with real X key and pointer events on Xvfb with openbox, then Next, and at the end Finish
// asks for the terminal on the new session. The walk's log and pictures are kept in the build folder's
// artefacts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QComboBox>
#include <QWidget>

#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/Walker.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardResources.h"

namespace qrt::test {
namespace {

// The centre of a control of the wizard's active page on the screen.
QPoint ControlAt(CQrtWizTEApp& app, int id) {
    CPropertyPage* page = app.m_pSheet ? app.m_pSheet->GetActivePage() : nullptr;
    QWidget* control = page ? qrt::ui::WidgetOf(::GetDlgItem(page->m_hWnd, id)) : nullptr;
    return control ? control->mapToGlobal(control->rect().center()) : QPoint();
}

QRT_TEST_CHILD(WalkWizard) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string protocol = args.at(1);
    std::vector<CStringArray> launched;
    SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        launched.push_back(request.argv);
        return kLaunchStarted;
    });
    CQrtWizTEApp app;
    Walker walker(QRT_TEST_ARTEFACTS, "wizard-" + protocol);
    const int failures = walker.Run(
        [&](Walker& w) {
            const std::optional<SeenWindow> sheet = w.WaitForWindow("Terminal Session Wizard", 15000);
            if (!sheet) {
                w.Fail("the wizard did not come up");
                return;
            }
            w.WalkWizard(
                sheet->id, {},
                [&](const std::string& page) {
                    if (page.find("Step 1 of") != std::string::npos) {
                        // The connection type: the list opened by a click, the type typed and taken.
                        w.Click(w.OnUi([&] { return ControlAt(app, IDC_PROTOCOL); }));
                        w.Type(protocol);
                        w.Key("Return");
                        if (!w.WaitFor([&] {
                                auto* combo = qobject_cast<QComboBox*>(qrt::ui::WidgetOf(
                                    ::GetDlgItem(app.m_pSheet->GetActivePage()->m_hWnd, IDC_PROTOCOL)));
                                return combo && combo->currentText().toStdString() == protocol;
                            }))
                            w.Fail("the connection type " + protocol + " could not be chosen");
                    } else if (page.find("Step 2 of") != std::string::npos) {
                        w.Click(w.OnUi([&] { return ControlAt(app, IDC_HOST); }));
                        w.Key("ctrl+a");
                        w.Type(protocol == "telnet" ? "127.0.0.1" : "line one");
                    }
                },
                "wizard");
        },
        [&] { app.InitInstance(); });
    app.ExitInstance();
    if (launched.size() != 1 || launched[0].size() != 3) {
        fprintf(stderr, "Finish asked for %zu terminal starts\n", launched.size());
        return 21;
    }
    char transport[64] = {};
    GetPrivateProfileString("Connection", "Transport", "", transport, sizeof transport,
                            launched[0][2].c_str());
    if (transport != protocol) {
        fprintf(stderr, "the session's connection is \"%s\", not %s\n", transport, protocol.c_str());
        return 22;
    }
    return failures == 0 ? 0 : 20;
}

TEST(WizardWalk, ToItsEndForATelnetSession) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkWizard", {desktop.Display(), "telnet"}, 300000), 0);
}

TEST(WizardWalk, ToItsEndForASerialSession) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkWizard", {desktop.Display(), "RS232"}, 300000), 0);
}

// The wizard program itself on the display args[0], its standard error into the file args[1].
QRT_TEST_CHILD(WizardProgram) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const int errors = open(args.at(1).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
        return 126;
    const std::string program = BinaryDir() + "/qrtwizte";
    execl(program.c_str(), "qrtwizte", static_cast<char*>(nullptr));
    return 127;
}

// The X server goes while the wizard is up (the desktop session ended under it): the program ends with
// the toolkit's status and no crash. (The toolkit's exit ran its static objects' destructors, which took
// its windows down on the display that had gone: it died of a segmentation fault.)
TEST(WizardWalk, TheDisplaysEndEndsTheWizardWithoutACrash) {
    if (!RealWindowToolsInstalled())
        GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";
    auto display = std::make_optional<VirtualDisplay>();
    ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
    const std::string errors = TestHome() + "/wizard.err";
    const int pid = StartChild("WizardProgram", {display->Name(), errors});
    ASSERT_GT(pid, 0);
    const auto deadline = Deadline(30000);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline) {
        up = !Shell("DISPLAY=" + display->Name() + " xdotool search --onlyvisible --pid " +
                    std::to_string(pid) + " 2>/dev/null")
                  .empty();
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(up) << "the wizard did not come up: " << ReadFile(errors);
    display.reset();
    EXPECT_EQ(WaitChild(pid, 30000), 1) << ReadFile(errors);
}

} // namespace
} // namespace qrt::test
