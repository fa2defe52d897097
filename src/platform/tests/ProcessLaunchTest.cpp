#include "platform/ProcessLaunch.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EnvironmentTestSupport.h"
#include "platform/Handles.h"
#include "platform/Module.h"
#include "platform/Synchronization.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes the arguments it was started with, one per line, and whether descriptor 3 and up are closed,
// into the FIFO named by the first argument.
QRT_TEST_CHILD(ReportArguments) {
    std::string report;
    for (size_t i = 1; i < args.size(); ++i)
        report += args[i] + "\n";
    report += fcntl(3, F_GETFD) == -1 ? "closed\n" : "open\n";
    std::ofstream(args.at(0)) << report;
    return 0;
}

// Reads what a started program writes into the FIFO, waiting at most 30 seconds for it.
std::string ReadReport(const std::string& fifo) {
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return "<no fifo>";
    std::string text;
    bool writerSeen = false;
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, qrt::test::Scaled(30000)) <= 0)
            break;
        char buffer[512];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
            writerSeen = true;
        } else if (got == 0 && writerSeen) {
            break;
        }
    }
    close(fd);
    return text;
}

// Writes a file and ends, for the watched start.
QRT_TEST_CHILD(WriteAndEnd) {
    std::ofstream(args.at(0)) << "written";
    return 0;
}

// Runs until it is told to end, as an editor the user has left open.
QRT_TEST_CHILD(WaitUntilEnded) {
    static_cast<void>(args);
    for (;;)
        pause();
}

// Takes its first request to end as a question to its user and ends at the second, as a program does
// with a box up; args[0] is written once it listens.
QRT_TEST_CHILD(EndsAtTheSecondRequest) {
    static std::atomic<int> requests{0};
    signal(SIGTERM, [](int) {
        if (requests.fetch_add(1) == 1)
            _exit(0);
    });
    std::ofstream(args.at(0)) << "listening";
    for (;;)
        pause();
}

} // namespace

TEST(ProcessLaunch, AWaitForAWatchedProgramGivesWayWhenToldAndTheProgramCanBeAskedAgain) {
    const std::string ready = qrt::test::TestHome() + "/second-request.ready";
    fs::remove(ready);
    HANDLE ended = nullptr;
    ASSERT_EQ(LaunchWatchedProgram({GetModuleFilePath(nullptr), "--qrt-child=EndsAtTheSecondRequest", ready},
                                   &ended),
              kLaunchStarted);
    for (const auto deadline = qrt::test::Deadline(10000);
         !fs::exists(ready) && std::chrono::steady_clock::now() < deadline;)
        poll(nullptr, 0, 10);
    ASSERT_TRUE(fs::exists(ready));
    int asked = 0;
    // Far longer than the test may take: only giving way ends the wait.
    EXPECT_FALSE(EndWatchedProgram(ended, 3600000, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(WaitForSingleObject(ended, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(EndWatchedProgram(ended, 30000, [] { return false; }));
    CloseHandle(ended);
}

TEST(ProcessLaunch, AWatchedProgramEndsWhenAskedAndOneAlreadyEndedIsNotWaitedFor) {
    HANDLE ended = nullptr;
    ASSERT_EQ(LaunchWatchedProgram({GetModuleFilePath(nullptr), "--qrt-child=WaitUntilEnded"}, &ended),
              kLaunchStarted);
    EXPECT_EQ(WaitForSingleObject(ended, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(EndWatchedProgram(ended, 30000));
    EXPECT_EQ(WaitForSingleObject(ended, 0), WAIT_OBJECT_0);
    // Gone and reaped: asking again signals nobody and returns at once.
    EXPECT_TRUE(EndWatchedProgram(ended, 30000));
    CloseHandle(ended);
    EXPECT_TRUE(EndWatchedProgram(nullptr, 30000));
}

TEST(ProcessLaunch, AWatchedStartSignalsTheProgramsEnd) {
    const std::string marker = qrt::test::TestHome() + "/watched.txt";
    HANDLE ended = nullptr;
    ASSERT_EQ(LaunchWatchedProgram({GetModuleFilePath(nullptr), "--qrt-child=WriteAndEnd", marker}, &ended),
              kLaunchStarted);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(WaitForSingleObject(ended, static_cast<DWORD>(qrt::test::Scaled(30000))), WAIT_OBJECT_0);
    EXPECT_EQ(qrt::test::ReadFile(marker), "written"); // the program had finished
    CloseHandle(ended);

    EXPECT_EQ(LaunchWatchedProgram({"qrt-no-such-program"}, &ended), SE_ERR_FNF);
    EXPECT_EQ(ended, nullptr);
}

TEST(ProcessLaunch, ArgumentsArriveAsGivenWithoutAShell) {
    std::string fifo = qrt::test::TestHome() + "/report.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // keeps descriptor 3 or above open here
    ASSERT_GE(held, 3);
    std::string program = GetModuleFilePath(nullptr);
    CStringArray argv{
        program, "--qrt-child=ReportArguments", fifo, "two words", "\"; touch x; \"", "$(id)", "-", ""};
    ASSERT_EQ(LaunchProgram(argv), kLaunchStarted);
    EXPECT_EQ(ReadReport(fifo), "two words\n\"; touch x; \"\n$(id)\n-\n\nclosed\n");
    close(held);
}

TEST(ProcessLaunch, ProgramsAreFoundOnlyInTheProgramFolderAndAbsolutePathFolders) {
    std::string folder = qrt::test::TestHome() + "/path-bin";
    fs::create_directories(folder);
    std::string tool = folder + "/qrt-test-tool";
    qrt::test::WriteFile(tool, "#!/bin/sh\n");
    fs::permissions(tool, fs::perms::owner_all, fs::perm_options::replace);
    std::string plain = folder + "/qrt-test-plain";
    qrt::test::WriteFile(plain, "data");

    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    char savedFolder[4096];
    ASSERT_NE(getcwd(savedFolder, sizeof savedFolder), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    setenv("PATH", ("relative:.::" + folder).c_str(), 1);
    EXPECT_EQ(FindProgram("qrt-test-tool"), tool);
    setenv("PATH", "relative:.:", 1);
    EXPECT_EQ(FindProgram("qrt-test-tool"), ""); // never from the current folder
    EXPECT_EQ(FindProgram("./qrt-test-tool"), "");
    EXPECT_EQ(LaunchProgram({"qrt-test-tool"}), SE_ERR_FNF);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(chdir(savedFolder), 0);

    EXPECT_EQ(FindProgram(tool), tool);
    EXPECT_EQ(FindProgram(plain), "");
    EXPECT_TRUE(IsExecutableFile(tool));
    EXPECT_FALSE(IsExecutableFile(plain));
    EXPECT_FALSE(IsExecutableFile(folder));
    // The installation's own programs come first.
    std::string installed = fs::path(GetModuleFilePath(nullptr)).filename().string();
    EXPECT_EQ(FindProgram(installed), GetModuleFilePath(nullptr));
    EXPECT_EQ(LaunchProgram({}), SE_ERR_FNF);
}

TEST(ProcessLaunch, LauncherHookSeesRequestsAndOptionLikeTargetsAreRefused) {
    std::vector<ProcessLaunchRequest> seen;
    ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        seen.push_back(request);
        return SE_ERR_NOASSOC;
    });
    EXPECT_EQ(OpenWithDefaultApplication("--help"), SE_ERR_FNF);
    EXPECT_EQ(OpenWithDefaultApplication(""), SE_ERR_FNF);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(OpenWithDefaultApplication("/tmp/a b.txt"), SE_ERR_NOASSOC);
    EXPECT_EQ(LaunchProgram({"prog", "-x"}), SE_ERR_NOASSOC);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, ProcessLaunchRequest::Kind::Open);
    EXPECT_EQ(seen[0].argv, CStringArray{"/tmp/a b.txt"});
    EXPECT_EQ(seen[1].kind, ProcessLaunchRequest::Kind::Program);
    EXPECT_EQ(seen[1].argv, (CStringArray{"prog", "-x"}));
    SetProcessLauncher(previous);
}

namespace {

class TextEditor : public qrt::test::EnvironmentTest {
protected:
    void SetUp() override {
        m_folder = qrt::test::TestHome() + "/editor-bin-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_folder);
        Set("PATH", m_folder.c_str()); // only the stand-ins below
        Set("VISUAL", nullptr);
        Set("EDITOR", nullptr);
        Set("WAYLAND_DISPLAY", nullptr);
    }
    // A stand-in program that writes its arguments, one a line, to <name>.args and ends with the status.
    void StandIn(const std::string& name, int status) {
        const std::string program = m_folder + "/" + name;
        qrt::test::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + program +
                                          ".args.part'\n/bin/mv '" + program + ".args.part' '" + program +
                                          ".args'\nexit " + std::to_string(status) + "\n");
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);
    }
    // What the stand-in was started with, waiting for it a bounded time; "" when it was not started.
    std::string ArgumentsOf(const std::string& name) {
        const std::string file = m_folder + "/" + name + ".args";
        for (const auto deadline = qrt::test::Deadline(6000);
             !fs::exists(file) && std::chrono::steady_clock::now() < deadline;)
            poll(nullptr, 0, 20);
        return fs::exists(file) ? qrt::test::ReadFile(file) : "";
    }
    std::string m_folder;
};

TEST_F(TextEditor, TheDesktopsApplicationOpensTheFileElseTheUsersEditorInATerminalWindow) {
    const std::string script = qrt::test::TestHome() + "/logon script.zzs";
    qrt::test::WriteFile(script, "send \"x\"\n");
    Set("DISPLAY", ":99");

    StandIn("xdg-open", 0);
    StandIn("x-terminal-emulator", 0);
    Set("EDITOR", "vi -n");
    EXPECT_GT(LaunchProgram({"notepad.exe", script}), 32);
    EXPECT_EQ(ArgumentsOf("xdg-open"), script + "\n");
    // The start returns once the desktop has answered: a terminal window would have been started by then.
    EXPECT_FALSE(fs::exists(m_folder + "/x-terminal-emulator.args")) << "the desktop had taken the file";

    // The desktop has no application for text: $VISUAL before $EDITOR, its words as arguments.
    StandIn("xdg-open", 3);
    Set("VISUAL", "nano  --view");
    EXPECT_GT(LaunchProgram({"NOTEPAD.EXE", script}), 32);
    EXPECT_EQ(ArgumentsOf("x-terminal-emulator"), "-e\nnano\n--view\n" + script + "\n");
}

TEST_F(TextEditor, WithoutAnyEditorToStartTheCallerIsToldSo) {
    const std::string script = qrt::test::TestHome() + "/other.zzs";
    qrt::test::WriteFile(script, "\n");
    const struct {
        const char* display;
        const char* editor;
        bool desktopTool;
        bool terminal;
    } cases[] = {
        {":99", nullptr, false, true}, // no desktop tool and no editor named
        {":99", "vi", false, false},   // an editor but no terminal window to run it in
        {nullptr, "vi", true, true},   // no display at all
    };
    for (const auto& c : cases) {
        Set("DISPLAY", c.display);
        Set("EDITOR", c.editor);
        fs::remove(m_folder + "/xdg-open");
        fs::remove(m_folder + "/x-terminal-emulator");
        if (c.desktopTool)
            StandIn("xdg-open", 0);
        if (c.terminal)
            StandIn("x-terminal-emulator", 0);
        EXPECT_EQ(LaunchProgram({"notepad.exe", script}), SE_ERR_NOASSOC)
            << (c.display ? c.display : "no display") << " " << (c.editor ? c.editor : "no editor");
    }
    EXPECT_EQ(LaunchProgram({"notepad.exe", "-rf"}), SE_ERR_FNF);
}

} // namespace

namespace {

TEST_F(TextEditor, WithoutAFileADesktopEditorStartsElseTheSystemsEditorInATerminalWindow) {
    Set("DISPLAY", ":99");
    StandIn("mousepad", 0);
    EXPECT_GT(LaunchProgram({"notepad.exe"}), 32);
    EXPECT_EQ(ArgumentsOf("mousepad"), "\n"); // started with no file
    EXPECT_TRUE(WindowsProgramInstalled("Notepad.exe"));

    fs::remove(m_folder + "/mousepad");
    StandIn("editor", 0);
    StandIn("x-terminal-emulator", 0);
    EXPECT_GT(LaunchProgram({"notepad.exe"}), 32);
    EXPECT_EQ(ArgumentsOf("x-terminal-emulator"), "-e\neditor\n");
}

TEST_F(TextEditor, WindowsProgramsStartTheDesktopsProgramForTheirJob) {
    Set("DISPLAY", ":99");
    for (const char* name : {"calc.exe", "wordpad.exe", "winword.exe", "excel.exe", "msaccess.exe"}) {
        EXPECT_TRUE(NamesWindowsProgram(name)) << name;
        EXPECT_FALSE(WindowsProgramInstalled(name)) << name;
        EXPECT_EQ(LaunchProgram({name}), SE_ERR_FNF) << name;
    }
    EXPECT_FALSE(NamesWindowsProgram("report.exe"));

    StandIn("xcalc", 0);
    StandIn("libreoffice", 0);
    EXPECT_GT(LaunchProgram({"CALC.EXE"}), 32);
    EXPECT_EQ(ArgumentsOf("xcalc"), "\n");
    EXPECT_GT(LaunchProgram({"winword.exe", "/tmp/letter.doc"}), 32);
    EXPECT_EQ(ArgumentsOf("libreoffice"), "--writer\n/tmp/letter.doc\n");
    for (const char* name : {"calc.exe", "wordpad.exe", "winword.exe", "excel.exe", "msaccess.exe"})
        EXPECT_TRUE(WindowsProgramInstalled(name)) << name;
}

} // namespace
