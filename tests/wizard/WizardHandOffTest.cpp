// The wizard's hand-off as the terminal receives it: the program started, and its arguments read by
// the terminal's command line into wizard mode with the description file's name whole, also when the
// temporary folder's name holds blanks; the session the terminal builds from the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "connections/settings/CConnectInfo.h"
#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowTypes.h"
#include "support/TestSupport.h"
#include "terminal/app/TerminalCommandLine.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardResources.h"

namespace {

TEST(WizardHandOff, TheTerminalReadsTheDescriptionFileWhole) {
    const std::string runtime = qrt::test::TestHome() + "/run time";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const char* previousRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previousRuntime ? previousRuntime : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    std::vector<CStringArray> launched;
    ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        launched.push_back(request.argv);
        return kLaunchStarted;
    });
    {
        CQrtWizTEApp app;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](qrt::ui::ModalWindow& w) {
            w.Press(ID_WIZNEXT);
            w.Press(ID_WIZNEXT);
            w.SetText(IDC_HOST, "pluto");
            for (int step = 0; step < 10 && w.IsEnabled(ID_WIZNEXT); ++step)
                w.Press(ID_WIZNEXT);
            EXPECT_TRUE(w.Press(ID_WIZFINISH));
        });
        app.InitInstance();
        app.ExitInstance();
    }
    SetProcessLauncher(previous);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    // The terminal the wizard starts runs where the wizard ran: the same private folder until it has
    // read the file.
    struct RestoreRuntime {
        const std::string& saved;
        bool done = false;
        void operator()() {
            if (done)
                return;
            done = true;
            if (saved.empty())
                unsetenv("XDG_RUNTIME_DIR");
            else
                setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        }
        ~RestoreRuntime() { (*this)(); }
    } restoreRuntime{saved};

    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 3u);
    const CString file = launched[0][2];
    EXPECT_EQ(file.rfind(runtime, 0), 0u) << file;
    // The terminal program of this build is what gets started.
    EXPECT_TRUE(IsExecutableFile(launched[0][0])) << launched[0][0];
    EXPECT_EQ(std::filesystem::path(launched[0][0].c_str()).filename(), "qrtterm");

    CTerminalCommandLine commandLine;
    commandLine.Parse(CommandTextFromArguments({launched[0][1], launched[0][2]}), FALSE);
    EXPECT_EQ(commandLine.m_strWizardFile, file);
    EXPECT_TRUE(commandLine.m_bWizardMode);
    EXPECT_TRUE(commandLine.m_bLearnMode);

    // The terminal's session takes the wizard's answers and deletes the file.
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CZnltermDoc::WizardStart start;
    start.learnMode = commandLine.m_bLearnMode;
    document.ReadWizardFile(commandLine.m_strWizardFile.c_str(), start);
    restoreRuntime();
    EXPECT_FALSE(std::filesystem::exists(file.c_str()));
    EXPECT_STREQ(document.GetConnectInfo()->GetHostName(), "pluto");
    EXPECT_STREQ(document.GetConnectInfo()->GetProtocolName(), "telnet");
    EXPECT_TRUE(document.GetClosureInfo()->GetCloseOnDisconnect());
    EXPECT_FALSE(start.savedPath.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(start.savedPath.c_str())) << start.savedPath;
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

} // namespace
