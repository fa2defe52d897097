#include "utils/URLLaunch.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "UiFixture.h"
#include "platform/ProcessLaunch.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"

using namespace qrt::test;
namespace fs = std::filesystem;

namespace {

// Records every start and open instead of running anything; message boxes are answered by scripts
// (an unexpected one fails the test).
class LaunchTest : public UtilsUiTest {
protected:
    LaunchTest() {
        m_previousLauncher = SetProcessLauncher([this](const ProcessLaunchRequest& request) {
            requests.push_back(request);
            return request.kind == ProcessLaunchRequest::Kind::Program ? programResult : openResult;
        });
        qrt::ui::InstallMessageBoxHandler();
    }
    ~LaunchTest() override {
        SetProcessLauncher(m_previousLauncher);
        SetOrganiser(nullptr);
    }

    static std::string FileURL(const std::string& path) { return "file://" + path; }

    RegistryBranches branches{{HKEY_CURRENT_USER, kProductRoot + "Common\\URL Applications"}};
    std::vector<ProcessLaunchRequest> requests;
    int programResult = kLaunchStarted;
    int openResult = kLaunchStarted;

private:
    ProcessLauncher m_previousLauncher;
};

using Kind = ProcessLaunchRequest::Kind;

class RecordingOrganiser : public IURLOrganiser {
public:
    HRESULT QueryInterface(const void*, void**) override { return -1; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Reserved4() override { return 0; }
    HRESULT Reserved5() override { return 0; }
    HRESULT Reserved6() override { return 0; }
    HRESULT Reserved7() override { return 0; }
    HRESULT OpenURL(LPCSTR url) override {
        urls.emplace_back(url);
        return 0;
    }
    std::vector<std::string> urls;
};

} // namespace

TEST_F(LaunchTest, SchemesStartTheirProgramWithTheURLAsOneArgument) {
    struct Case {
        const char* url;
        CStringArray argv;
    } cases[] = {
        {"telnet://host", {"qrtterm", "telnet://host"}},
        {"  https://h/a b ", {"qrtbrows", "https://h/a b"}},
        {"ftp://h/f", {"qrtxfer", "ftp://h/f"}},
        {"mailto:a@b", {"qrtmail", "mailto:a@b"}},
        {"news:comp.x", {"qrtbrows", "news:comp.x"}},
        {"gopher://g", {"qrtbrows", "gopher://g"}},
        {"host.example.com", {"qrtbrows", "host.example.com"}},
        {"http://x\" --evil \"y", {"qrtbrows", "http://x\" --evil \"y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        requests.clear();
        EXPECT_TRUE(ExecuteURL(c.url, nullptr, 0));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, Kind::Program);
        EXPECT_EQ(requests[0].argv, c.argv);
    }
    PutText(HKEY_CURRENT_USER, kProductRoot + "Common\\URL Applications", "Telnet", "\"/opt/my term\"");
    requests.clear();
    EXPECT_TRUE(ExecuteURL("telnet://host", nullptr, 0));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].argv, (CStringArray{"/opt/my term", "telnet://host"}));
}

TEST_F(LaunchTest, NothingRunsForSkippedUnknownOrOptionLikeURLs) {
    struct Case {
        const char* url;
        DWORD skip;
    } cases[] = {
        {"telnet://host", URL_SKIP_TELNET},
        {"https://h", URL_SKIP_HTTP},
        {"file:///tmp/x", URL_SKIP_FILE},
        {"qrtmail://x", 0},
        {"irc://h", 0},
        {"c:\\x.exe", 0},
        {"-remote-debugging", 0},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ExecuteURL(c.url, nullptr, c.skip)) << c.url;
    EXPECT_FALSE(ExecuteURL(nullptr, nullptr, 0));
    EXPECT_TRUE(requests.empty());
}

TEST_F(LaunchTest, MissingSchemeProgramFallsBackToTheDesktop) {
    programResult = SE_ERR_FNF;
    EXPECT_TRUE(ExecuteURL("http://example.com/", nullptr, 0));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, Kind::Open);
    EXPECT_EQ(requests[1].argv, CStringArray{"http://example.com/"});
    openResult = SE_ERR_NOASSOC;
    EXPECT_FALSE(ExecuteURL("http://example.com/", nullptr, 0));
}

TEST_F(LaunchTest, OrganiserTakesTheURLAsGiven) {
    RecordingOrganiser organiser;
    EXPECT_EQ(SetOrganiser(&organiser), &organiser);
    EXPECT_EQ(GetOrganiser(), &organiser);
    EXPECT_TRUE(ExecuteURL(" telnet://host ", nullptr, 0));
    EXPECT_FALSE(ExecuteURL("telnet://host", nullptr, URL_SKIP_TELNET));
    EXPECT_EQ(organiser.urls, std::vector<std::string>{" telnet://host "});
    EXPECT_TRUE(requests.empty());
}

TEST_F(LaunchTest, FileDocumentsOpenAndProgramsAskFirst) {
    std::string document = TestHome() + "/launch/notes.txt";
    std::string program = TestHome() + "/launch/tool";
    fs::create_directories(TestHome() + "/launch");
    WriteFile(document, "text");
    WriteFile(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);

    EXPECT_TRUE(ExecuteURL(FileURL(document).c_str(), nullptr, 0));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, Kind::Open);
    EXPECT_EQ(requests[0].argv, CStringArray{document});

    // Declined: nothing runs and no failure is reported.
    requests.clear();
    CString question;
    qrt::ui::ExpectMessageBox(IDNO, &question);
    std::string withArguments = FileURL(program) + " -a \"b c\"";
    EXPECT_FALSE(ExecuteURL(withArguments.c_str(), nullptr, 0));
    EXPECT_TRUE(requests.empty());
    EXPECT_NE(question.find(program + " -a \"b c\""), CString::npos);

    qrt::ui::ExpectMessageBox(IDYES);
    EXPECT_TRUE(ExecuteURL(withArguments.c_str(), nullptr, 0));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, Kind::Program);
    EXPECT_EQ(requests[0].argv, (CStringArray{program, "-a", "b c"}));

    // Files that desktops run count as programs even without the execute bit.
    requests.clear();
    qrt::ui::ExpectMessageBox(IDNO);
    std::string launcher = TestHome() + "/launch/app.desktop";
    WriteFile(launcher, "[Desktop Entry]\n");
    EXPECT_FALSE(ExecuteURL(FileURL(launcher).c_str(), nullptr, 0));
    EXPECT_TRUE(requests.empty());
}

TEST_F(LaunchTest, FailedFileOpeningIsReported) {
    openResult = SE_ERR_FNF;
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_FALSE(ExecuteURL("file:///nowhere/missing.txt", nullptr, 0));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].argv, CStringArray{"/nowhere/missing.txt"});
    EXPECT_EQ(shown, "The specified program or document could not be opened.");
}

TEST_F(LaunchTest, OpenWithKeepsParametersApartFromThePath) {
    std::string document = TestHome() + "/open with/a.txt";
    fs::create_directories(TestHome() + "/open with");
    WriteFile(document, "text");
    EXPECT_EQ(QrtOpenWith(nullptr, document.c_str(), ""), 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].argv, CStringArray{document});
    openResult = SE_ERR_NOASSOC;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
    EXPECT_EQ(QrtOpenWith(nullptr, document.c_str(), nullptr), 0);
    EXPECT_EQ(QrtOpenWith(nullptr, "", nullptr), 0);
}

TEST(URLLaunch, ParameterSplittingAndLocalPaths) {
    struct Case {
        const char* parameters;
        CStringArray arguments;
    } cases[] = {
        {"", {}},       {"-a  b", {"-a", "b"}}, {"\"b c\" d", {"b c", "d"}}, {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandParameters(c.parameters), c.arguments) << c.parameters;
    EXPECT_EQ(LocalPathFromDosPath("home\\u\\a.txt"), "/home/u/a.txt");
    EXPECT_EQ(LocalPathFromDosPath("/abs/b"), "/abs/b");
}

TEST(URLLaunch, DesktopLinksCarryNoCommand) {
    std::string shortcut = TestHome() + "/Session.lnk";
    EXPECT_EQ(ZnlCreateLink("/home/u/s1.zzt", shortcut.c_str(), "My\nSession", "/icons/q.png", 0), S_OK);
    EXPECT_FALSE(fs::exists(shortcut));
    EXPECT_EQ(
        ReadFile(TestHome() + "/Session.desktop"),
        "[Desktop Entry]\nType=Link\nName=My\\nSession\nURL=file:///home/u/s1.zzt\nIcon=/icons/q.png\n");
    EXPECT_NE(ZnlCreateLink("/x", (TestHome() + "/no/such/folder/x.lnk").c_str(), "x", nullptr, 0), S_OK);
}

TEST(URLLaunch, DesktopLinkReplacesALinkInsteadOfWritingThroughIt) {
    // A link planted at the shortcut's name must not redirect the write to the file it points at.
    const std::string victim = TestHome() + "/victim.txt";
    WriteFile(victim, "precious");
    const std::string shortcut = TestHome() + "/Planted.desktop";
    fs::create_symlink(victim, shortcut);
    EXPECT_EQ(ZnlCreateLink("/home/u/s1.zzt", shortcut.c_str(), "S", nullptr, 0), S_OK);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(shortcut));
    EXPECT_EQ(ReadFile(shortcut), "[Desktop Entry]\nType=Link\nName=S\nURL=file:///home/u/s1.zzt\n");
    // Nothing of the write is left beside it.
    for (const auto& entry : fs::directory_iterator(TestHome()))
        EXPECT_EQ(entry.path().filename().string().rfind(".Planted", 0), std::string::npos) << entry.path();
}

TEST_F(LaunchTest, DocumentWithoutApplicationLetsTheUserChooseOne) {
    std::string document = TestHome() + "/choose/data.xyz";
    std::string program = TestHome() + "/choose/viewer";
    fs::create_directories(TestHome() + "/choose");
    WriteFile(document, "data");
    WriteFile(program, "#!/bin/sh\n");
    openResult = SE_ERR_NOASSOC;
    CString title;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) {
                             title = w.Caption();
                             w.ChooseFiles({program});
                         });
    EXPECT_EQ(QrtOpenWith(nullptr, document.c_str(), nullptr), 1);
    EXPECT_EQ(title, "Open With");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, Kind::Program);
    EXPECT_EQ(requests[1].argv, (CStringArray{program, document}));

    // Cancelled: the user's answer, reported to the caller as such and with no box.
    for (const bool viaUrl : {true, false}) {
        requests.clear();
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
        if (viaUrl)
            EXPECT_FALSE(ExecuteURL(FileURL(document).c_str(), nullptr, 0));
        else
            EXPECT_EQ(QrtOpenWith(nullptr, document.c_str(), nullptr), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED)) << viaUrl;
        EXPECT_EQ(requests.size(), 1u);
    }
}
