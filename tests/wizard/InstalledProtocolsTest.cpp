// The connection types as this installation registers them, gone through the session wizard to the
// session the terminal builds: what each type needs (a user name and password for SSH, dialling
// details for a modem) is asked for on the way, and reaches the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "connections/modem/ModemPlugin.h"
#include "connections/modem/ModemResources.h"
#include "connections/settings/CConnectInfo.h"
#include "platform/ProcessLaunch.h"
#include "platform/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowTypes.h"
#include "terminal/app/TerminalCommandLine.h"
#include "terminal/document/CZnltermDoc.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardResources.h"

namespace {

using qrt::ui::ModalWindow;

// The caption of the wizard's page that is showing.
CString Caption(const ModalWindow& w) {
    return w.PageCaption(w.ActivePage());
}

// Runs the wizard with the script and reads the description file into a terminal session, as the
// terminal started on it does.
void RunWizardIntoSession(const std::function<void(ModalWindow&)>& script, CZnltermDoc& document) {
    std::vector<CStringArray> launched;
    ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        launched.push_back(request.argv);
        return kLaunchStarted;
    });
    {
        CQrtWizTEApp app;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), script);
        app.InitInstance();
        app.ExitInstance();
    }
    SetProcessLauncher(previous);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 3u);
    CTerminalCommandLine commandLine;
    commandLine.Parse(CommandTextFromArguments({launched[0][1], launched[0][2]}), FALSE);
    ASSERT_TRUE(document.OnNewDocument());
    CZnltermDoc::WizardStart start;
    start.learnMode = commandLine.m_bLearnMode;
    document.ReadWizardFile(commandLine.m_strWizardFile.c_str(), start);
}

// Next until the page with the caption shows; false when Next stops first.
bool NextUntil(ModalWindow& w, const CString& caption) {
    for (int step = 0; step < 12 && Caption(w) != caption; ++step)
        if (!w.Press(ID_WIZNEXT))
            return false;
    return Caption(w) == caption;
}

class InstalledProtocols : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    }
};

TEST_F(InstalledProtocols, AModemSessionCannotGoWithoutItsDiallingDetailsAndTakesThem) {
    // One modem on the machine, as its control panel would enter it, on a line of its own.
    struct Line {
        int fd = posix_openpt(O_RDWR | O_NOCTTY);
        ~Line() {
            if (fd >= 0)
                close(fd);
        }
    } line;
    ASSERT_GE(line.fd, 0);
    ASSERT_EQ(grantpt(line.fd), 0);
    ASSERT_EQ(unlockpt(line.fd), 0);
    const CString port = ptsname(line.fd);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Modems\\0000", 0,
                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, text] : {std::pair{"Name", "Desk Modem"}, std::pair{"Port", port.c_str()}})
        RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                      static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);

    CZnltermDoc document;
    RunWizardIntoSession(
        [](ModalWindow& w) {
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "modem"));
            CString refusal;
            qrt::ui::ExpectMessageBox(IDOK, &refusal);
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            EXPECT_EQ(refusal, "The selected protocol type requires for additional information to be "
                               "configured. Click the Configure button.");
            EXPECT_TRUE(w.Item(IDC_PROTOCOL)) << "still on the connection type";
            qrt::ui::ExpectDialog(IDD_DIALING_DETAILS, [](ModalWindow& d) {
                EXPECT_TRUE(d.SetText(IDC_MODEM_PHONE, "555 0123"));
                EXPECT_TRUE(d.Press(IDOK));
            });
            ASSERT_TRUE(w.Press(IDC_CONFIGURE));
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            w.SetText(IDC_HOST, "pluto");
            for (int step = 0; step < 12 && w.IsEnabled(ID_WIZNEXT); ++step)
                w.Press(ID_WIZNEXT);
            EXPECT_TRUE(w.Press(ID_WIZFINISH));
        },
        document);
    // What the modem plug-in looks for when it dials.
    EXPECT_STREQ(document.GetConnectInfo()->GetProtocolName(), "modem");
    const str_protocol_data* inBlock = document.GetConnectInfo()->GetProtocolData();
    ASSERT_NE(inBlock, nullptr);
    // The data lies packed behind the block's strings: read from a copy of its own.
    str_protocol_data head{};
    std::memcpy(&head, inBlock, sizeof head);
    str_modem_data data{};
    std::memcpy(&data, inBlock, std::min<std::size_t>(sizeof data, head.length));
    EXPECT_EQ(data.head.kind, PROTOCOL_DATA_MODEM);
    EXPECT_GE(data.head.length, MODEM_DATA_MIN_LENGTH);
    EXPECT_STREQ(data.phoneNumber, "555 0123");
}

TEST_F(InstalledProtocols, AnSshSessionAsksForTheUserAndPasswordWithoutLearning) {
    CZnltermDoc document;
    RunWizardIntoSession(
        [](ModalWindow& w) {
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "ssh"));
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            w.SetText(IDC_HOST, "pluto");
            ASSERT_TRUE(NextUntil(w, "Start Up - Step 5 of 10"));
            EXPECT_TRUE(w.SetCheck(IDC_LEARN_LOGIN, BST_UNCHECKED));
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            ASSERT_NE(w.Item(IDC_PASSWORD), nullptr) << "the user name and password page: " << Caption(w);
            EXPECT_TRUE(w.SetText(IDC_USER_LIST, "jürgen"));
            EXPECT_TRUE(w.SetText(IDC_PASSWORD, "ü€中 pass"));
            for (int step = 0; step < 12 && w.IsEnabled(ID_WIZNEXT); ++step)
                w.Press(ID_WIZNEXT);
            EXPECT_TRUE(w.Press(ID_WIZFINISH));
        },
        document);
    EXPECT_STREQ(document.GetConnectInfo()->GetProtocolName(), "ssh");
    EXPECT_STREQ(document.GetConnectInfo()->GetUserNameA(), "jürgen");
    EXPECT_STREQ(document.GetConnectInfo()->GetPassword(), "ü€中 pass");
}

} // namespace
