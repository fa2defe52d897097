// The qrtlpd program itself: it listens on the configured port, prints what LPRng's lpr sends, writes
// its trace, and a second copy for the same user ends at once; on a desktop without a notification
// area a person still reaches its menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RawLpdJob.h"
#include "lpd/LpdSettings.h"
#include "platform/Sockets.h"
#include "platform/tests/OtherUsers.h"
#include "support/LoopbackPort.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"

extern char** environ;

namespace qrt::lpd {
namespace {

namespace fs = std::filesystem;

// errors: a file that takes the program's standard error, else it keeps the test's.
pid_t Start(const std::string& program, const std::string& errors = {}) {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

bool Accepts(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    bool ok = connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) == 0;
    closesocket(s);
    return ok;
}

// Waits for a condition with bounded retries 50 ms apart, for as long as `tries` of them take (scaled).
template <typename Condition> bool WaitFor(Condition condition, int tries = 200) {
    const auto deadline = qrt::test::Deadline(tries * 50);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        WSAPoll(nullptr, 0, 50);
    }
    return condition();
}

// Ends a started server on every way out of a test, so a failed step never leaves it running (and its
// inherited output open, which keeps the test runner waiting).
struct StartedServer {
    pid_t pid = -1;
    ~StartedServer() { Stop(); }
    int Stop() {
        int status = -1;
        if (pid <= 0)
            return status;
        kill(pid, SIGTERM);
        if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 600)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return status;
    }
};

// Stores the settings of a server started minimised, listening on a free loopback port and spooling into
// the folder given; the network settings stored.
NetworkSettings StoreLoopbackServer(const fs::path& spool) {
    NetworkSettings network;
    network.listenAddress = "127.0.0.1";
    network.port = qrt::test::FreeLoopbackPort();
    WriteNetworkSettings(network);
    WriteString("SpoolDirectory", spool.string());
    WriteDword("RunMinimized", 1);
    return network;
}

// Starts the server with its windows on the test's display; the tests' own process stays without one.
pid_t StartOnDisplay() {
    const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const pid_t pid = Start(qrt::test::BinaryDir() + "/qrtlpd");
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    return pid;
}

// Whether the file printer's output folder holds a file of exactly the bytes. The printer may rename or
// remove its files while they are listed.
bool PrintedInto(const fs::path& folder, const std::string& bytes) {
    std::error_code error;
    for (fs::directory_iterator file(folder, error), end; !error && file != end; file.increment(error))
        try {
            if (qrt::test::ReadFile(file->path().string()) == bytes)
                return true;
        } catch (const std::runtime_error&) {
            // gone between listing and reading
        }
    return false;
}

TEST(LpdProgram, ServesJobsTracesAndRunsOncePerUser) {
    if (!fs::exists("/usr/bin/lpr") || !fs::exists("/etc/printcap"))
        GTEST_SKIP() << "LPRng's clients are not installed (scripts/setup)";
    fs::path root = fs::path(qrt::test::TestHome()) / "program";
    fs::create_directories(root / "out");
    const int port = StoreLoopbackServer(root / "spool").port;
    WriteDword("Trace", 2);
    WriteString("TraceFile", (root / "LPD.LOG").string());
    WriteString("MappedName", "hostq", "UnixToPcPrinting\\Program Printer");
    WriteDword("PreformattedJobs", 1, "UnixToPcPrinting\\Program Printer");
    setenv("QRT_FILE_PRINTERS", ("Program Printer=" + (root / "out").string() + "/").c_str(), 1);

    std::string program = qrt::test::BinaryDir() + "/qrtlpd";
    StartedServer server{Start(program)};
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }, 1200)) << "the server did not listen";

    // A second copy for the same user ends by itself, and says why, also to a script or a service manager,
    // which sees a failure.
    int status = -1;
    const std::string said = qrt::test::Shell("timeout 60 " + program + " 2>&1", &status);
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(said.find("Remote Print Server Already Running"), std::string::npos) << said;

    std::string job = (root / "job.bin").string();
    qrt::test::WriteFile(job, std::string("raw\x00\xff bytes\n", 11));
    std::string command = "timeout 60 lpr -l -P hostq@127.0.0.1%" + std::to_string(port) + " " + job;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(
        WaitFor([&] { return PrintedInto(root / "out", std::string("raw\x00\xff bytes\n", 11)); }, 1200));

    // Another program of the user calls the automation class "QrtLpd.Document".
    int called = -1;
    const std::string path = qrt::test::Shell("timeout 30 " + qrt::test::BinaryDir() +
                                                  "/qrtautoctl --lpd call document StartExternalSpool report",
                                              &called);
    EXPECT_EQ(called, 0) << path;
    EXPECT_EQ(path.rfind((root / "spool" / "DF").string(), 0), 0u) << path;
    EXPECT_EQ(qrt::test::Shell("timeout 30 " + qrt::test::BinaryDir() +
                               "/qrtautoctl --lpd call document EndExternalSpool report"),
              "TRUE\n");

    // A stop of the service (SIGTERM) ends the server as the end of a session does: it closes.
    const int ended = server.Stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;
    std::string trace = qrt::test::ReadFile((root / "LPD.LOG").string());
    for (const char* line : {"\tQRTLPD Started\r\n", "\tRECEIVING\tQueue:\"hostq\"\r\n",
                             "\tQRTLPD already running, Closed\r\n", "\tQRTLPD Closed\r\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << " in\n" << trace;
}

// After a crash the spool folder holds a half-received job: the server asks whether to delete such files
// (a question that waits for a person on a desktop) but serves meanwhile, and deletes nothing while
// nobody answers.
TEST(LpdProgram, AfterACrashItServesWithoutWaitingForTheSpoolQuestion) {
    QRT_REAL_DESKTOP(desktop);
    fs::path root = fs::path(qrt::test::TestHome()) / "crashed";
    fs::create_directories(root / "out");
    fs::create_directories(root / "spool");
    const std::vector<fs::path> strays = {root / "spool" / "CF000042", root / "spool" / "DF000042.001"};
    for (const auto& file : strays)
        qrt::test::WriteFile(file.string(), "half");
    const int port = StoreLoopbackServer(root / "spool").port;
    WriteString("MappedName", "crashq", "UnixToPcPrinting\\Crash Printer");
    WriteDword("PreformattedJobs", 1, "UnixToPcPrinting\\Crash Printer");
    setenv("QRT_FILE_PRINTERS", ("Crash Printer=" + (root / "out").string() + "/").c_str(), 1);

    StartedServer server{StartOnDisplay()};
    ASSERT_GT(server.pid, 0);
    const auto asking = [] {
        return qrt::test::Shell("timeout 10 xdotool search --onlyvisible --name "
                                "'Quorbis 2007 Remote Printer Server' 2>/dev/null") != "";
    };
    ASSERT_TRUE(WaitFor(asking, 600)) << "the server did not ask about the spool folder";
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }, 600)) << "the server waits for the question's answer";
    ASSERT_TRUE(SendJob(port, "crashq", "Hclient\nPjoe\nldfA001client\n", "after the crash\n"));
    EXPECT_TRUE(WaitFor([&] { return PrintedInto(root / "out", "after the crash\n"); }, 1200));
    qrt::test::Shoot(qrt::test::TestHome(), "lpd-spool-question");
    EXPECT_TRUE(asking()) << "the question went away unanswered";
    for (const auto& file : strays)
        EXPECT_TRUE(fs::exists(file)) << file;
}

// Sends a whole job as SendJob does but leaves the connection open after the last acknowledgement, as a
// host that has not yet closed it; the socket, or INVALID_SOCKET when a step was not acknowledged.
SOCKET SendJobAndHold(int port, const std::string& queue, const std::string& number,
                      const std::string& data) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    auto put = [&](const std::string& bytes) {
        return send(s, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
    };
    auto acknowledged = [&] {
        WSAPOLLFD ready{s, POLLRDNORM, 0};
        char answer = 1;
        return WSAPoll(&ready, 1, 30000) == 1 && recv(s, &answer, 1, 0) == 1 && answer == 0;
    };
    const std::string control = "Hclient\nPjoe\nldfA" + number + "client\n";
    const bool ok = put("\x02" + queue + "\n") && acknowledged() &&
                    put("\x02" + std::to_string(control.size()) + " cfA" + number + "client\n") &&
                    acknowledged() && put(control + '\0') && acknowledged() &&
                    put("\x03" + std::to_string(data.size()) + " dfA" + number + "client\n") &&
                    acknowledged() && put(data + '\0') && acknowledged();
    if (!ok) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// How many files of the printer's output folder hold exactly the bytes.
int TimesPrinted(const fs::path& folder, const std::string& bytes) {
    int times = 0;
    std::error_code error;
    for (fs::directory_iterator file(folder, error), end; !error && file != end; file.increment(error))
        try {
            if (qrt::test::ReadFile(file->path().string()) == bytes)
                ++times;
        } catch (const std::runtime_error&) {
        }
    return times;
}

// The server killed (SIGKILL) right after it acknowledged a job's last file, while the host still holds
// the connection (before the hand-over), round after round: each job prints exactly once, after the
// restart.
TEST(LpdProgram, AJobAcknowledgedJustBeforeAKillPrintsOnceAfterTheRestart) {
    fs::path root = fs::path(qrt::test::TestHome()) / "killed";
    fs::create_directories(root / "out");
    const int port = StoreLoopbackServer(root / "spool").port;
    WriteString("MappedName", "killq", "UnixToPcPrinting\\Kill Printer");
    WriteDword("PreformattedJobs", 1, "UnixToPcPrinting\\Kill Printer");
    setenv("QRT_FILE_PRINTERS", ("Kill Printer=" + (root / "out").string() + "/").c_str(), 1);
    const std::string program = qrt::test::BinaryDir() + "/qrtlpd";
    std::vector<std::string> jobs;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StartedServer server{Start(program)};
        ASSERT_GT(server.pid, 0);
        ASSERT_TRUE(WaitFor([&] { return Accepts(port); }, 1200)) << "the server did not listen";
        char number[8];
        std::snprintf(number, sizeof number, "%03d", round + 1);
        jobs.push_back("killed in round " + std::to_string(round) + "\n");
        const SOCKET held = SendJobAndHold(port, "killq", number, jobs.back());
        ASSERT_NE(held, INVALID_SOCKET);
        kill(server.pid, SIGKILL);
        waitpid(server.pid, nullptr, 0);
        server.pid = -1;
        closesocket(held);
    }
    StartedServer server{Start(program)};
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }, 1200));
    // Jobs print in the order they came: once the next job is out, every earlier one is.
    ASSERT_TRUE(SendJob(port, "killq", "Hclient\nPjoe\nldfA001client\n", "last\n"));
    EXPECT_TRUE(WaitFor([&] { return TimesPrinted(root / "out", "last\n") == 1; }, 1200));
    server.Stop();
    for (const std::string& job : jobs)
        EXPECT_EQ(TimesPrinted(root / "out", job), 1) << job;
}

// Without a display nobody can answer the spool question: the files stay, and the trace says so.
TEST(LpdProgram, WithoutADisplayTheSpoolQuestionDeletesNothing) {
    fs::path root = fs::path(qrt::test::TestHome()) / "unasked";
    fs::create_directories(root / "spool");
    const std::vector<fs::path> strays = {root / "spool" / "CF000042", root / "spool" / "DF000042.001"};
    for (const auto& file : strays)
        qrt::test::WriteFile(file.string(), "half");
    const int port = StoreLoopbackServer(root / "spool").port;
    WriteDword("Trace", 2);
    WriteString("TraceFile", (root / "LPD.LOG").string());
    StartedServer server{Start(qrt::test::BinaryDir() + "/qrtlpd")};
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }, 1200));
    const std::string line = "was not empty : NONE deleted (nobody to ask)";
    EXPECT_TRUE(WaitFor(
        [&] {
            return fs::exists(root / "LPD.LOG") &&
                   qrt::test::ReadFile((root / "LPD.LOG").string()).find(line) != std::string::npos;
        },
        600));
    server.Stop();
    for (const auto& file : strays)
        EXPECT_TRUE(fs::exists(file)) << file;
}

// Run as root with a settings folder another user owns (her QRT_HOME, kept by sudo -E), the server takes
// root's own settings instead and touches nothing there: a link she put at the name of its table of
// registered names leaves root's file whole.
TEST(LpdProgram, AsRootItTouchesNothingInASettingsFolderAnotherUserOwns) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the server checks its settings folder only when run as root";
    const fs::path root = fs::path(qrt::test::TestHome()) / "hers";
    fs::create_directories(root / "settings");
    const std::string roots = (root / "roots").string();
    qrt::test::WriteFile(roots, "root's");
    chmod(roots.c_str(), 0600);
    const fs::path planted = root / "settings" / "registered-names";
    fs::create_symlink(roots, planted);
    ASSERT_EQ(lchown(planted.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    ASSERT_EQ(lchown((root / "settings").c_str(), qrt::test::kHer, qrt::test::kHer), 0);

    // Root's own settings: the test's.
    const int port = StoreLoopbackServer(root / "spool").port;
    const std::string home = std::getenv("QRT_HOME");
    setenv("QRT_HOME", (root / "settings").c_str(), 1);
    const std::string errors = (root / "errors").string();
    StartedServer server{Start(qrt::test::BinaryDir() + "/qrtlpd", errors)};
    setenv("QRT_HOME", home.c_str(), 1);
    ASSERT_GT(server.pid, 0);
    EXPECT_TRUE(WaitFor([&] { return Accepts(port); }, 1200));
    server.Stop();
    EXPECT_EQ(qrt::test::ReadFile(roots), "root's");
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_FALSE(fs::exists(root / "settings" / "registry.db"));
    const std::string said = qrt::test::ReadFile(errors);
    EXPECT_NE(said.find("QRT_HOME \"" + (root / "settings").string() + "\" is not root's alone; root's own"),
              std::string::npos)
        << said;
}

TEST(LpdProgram, PortInUseIsReportedAndTheServerStaysUp) {
    fs::path root = fs::path(qrt::test::TestHome()) / "busy";
    fs::create_directories(root);
    // Another program holds the port.
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(holder, reinterpret_cast<SOCKADDR*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    int length = sizeof address;
    getsockname(holder, reinterpret_cast<SOCKADDR*>(&address), &length);
    NetworkSettings network;
    network.listenAddress = "127.0.0.1";
    network.port = ntohs(address.sin_port);
    WriteNetworkSettings(network);
    WriteString("SpoolDirectory", (root / "spool").string());
    WriteDword("Trace", 2);
    WriteString("TraceFile", (root / "LPD.LOG").string());

    StartedServer server{Start(qrt::test::BinaryDir() + "/qrtlpd")};
    ASSERT_GT(server.pid, 0);
    std::string expected = "Cannot listen on 127.0.0.1 port " + std::to_string(network.port);
    EXPECT_TRUE(WaitFor(
        [&] {
            return fs::exists(root / "LPD.LOG") &&
                   qrt::test::ReadFile((root / "LPD.LOG").string()).find(expected) != std::string::npos;
        },
        1200));
    int status = -1;
    EXPECT_EQ(waitpid(server.pid, &status, WNOHANG), 0) << "the server keeps running without its port";
    server.Stop();
    closesocket(holder);
}

// openbox has no notification area: the server's icon gets a window of its own, whose right-click
// menu and double-click do what the icon's would.
TEST(LpdProgram, WithoutANotificationAreaAWindowStandsInForTheIcon) {
    QRT_REAL_DESKTOP(desktop);
    fs::path root = fs::path(qrt::test::TestHome()) / "standin";
    fs::create_directories(root);
    StoreLoopbackServer(root / "spool");

    StartedServer server{StartOnDisplay()};
    ASSERT_GT(server.pid, 0);
    const auto shown = [](const char* title) {
        return qrt::test::Shell(std::string("timeout 10 xdotool search --onlyvisible --name '") + title +
                                "' 2>/dev/null") != "";
    };
    ASSERT_TRUE(WaitFor([&] { return shown("Remote Printer Server is idle"); }, 600))
        << "no window stands in for the icon";
    const std::string onStandIn =
        "timeout 20 xdotool search --onlyvisible --name 'Remote Printer Server is idle' "
        "windowactivate --sync %1 mousemove --window %1 20 20 ";
    qrt::test::Shell(onStandIn + "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitFor([&] { return shown("Remote Print Server Configuration"); }, 600))
        << "a double-click did not open the configuration";
    qrt::test::Shell("timeout 20 xdotool search --onlyvisible --name 'Remote Print Server Configuration' "
                     "windowactivate --sync %1 key --clearmodifiers Escape");
    ASSERT_TRUE(WaitFor([&] { return !shown("Remote Print Server Configuration"); }, 600));
    // The right-click menu's Exit ends the server.
    const auto windows = [] {
        const std::string list =
            qrt::test::Shell("timeout 10 xdotool search --onlyvisible --classname qrtlpd 2>/dev/null");
        return std::count(list.begin(), list.end(), '\n');
    };
    qrt::test::Shell(onStandIn + "click 3");
    ASSERT_TRUE(WaitFor([&] { return windows() == 2; }, 600)) << "the right-click menu did not open";
    qrt::test::Shell("timeout 10 xdotool key x");
    int status = -1;
    EXPECT_TRUE(WaitFor([&] { return waitpid(server.pid, &status, WNOHANG) == server.pid; }, 600))
        << "Exit from the menu did not end the server";
    server.pid = -1;
}

// A stop (the end of the session) while the stand-in's right-click menu is up ends the server as it does
// without the menu. (The end ran inside the menu's loop, which went on with the menu up and the server in
// it until someone closed the menu.)
TEST(LpdProgram, AStopWithTheRightClickMenuUpEndsTheServer) {
    QRT_REAL_DESKTOP(desktop);
    fs::path root = fs::path(qrt::test::TestHome()) / "standin-stop";
    fs::create_directories(root);
    StoreLoopbackServer(root / "spool");

    StartedServer server{StartOnDisplay()};
    ASSERT_GT(server.pid, 0);
    ASSERT_NE(qrt::test::Shell("timeout 30 xdotool search --sync --onlyvisible --name "
                               "'Remote Printer Server is idle' 2>/dev/null"),
              "")
        << "no window stands in for the icon";
    const auto windows = [] {
        const std::string list =
            qrt::test::Shell("timeout 10 xdotool search --onlyvisible --classname qrtlpd 2>/dev/null");
        return std::count(list.begin(), list.end(), '\n');
    };
    qrt::test::Shell("timeout 20 xdotool search --onlyvisible --name 'Remote Printer Server is idle' "
                     "windowactivate --sync %1 mousemove --window %1 20 20 click 3");
    ASSERT_TRUE(WaitFor([&] { return windows() == 2; }, 600)) << "the right-click menu did not open";
    const int ended = server.Stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << "the server did not end: " << ended;
}

// Settings an administrator stored in the registry while the server ran apply when the configuration
// sheet is closed with OK, though nothing was changed on it.
TEST(LpdProgram, OkOnTheSheetAppliesTheStoredNetworkSettings) {
    QRT_REAL_DESKTOP(desktop);
    fs::path root = fs::path(qrt::test::TestHome()) / "stored";
    fs::create_directories(root / "spool");
    NetworkSettings network = StoreLoopbackServer(root / "spool");

    StartedServer server{StartOnDisplay()};
    ASSERT_GT(server.pid, 0);
    const int before = network.port;
    ASSERT_TRUE(WaitFor([&] { return Accepts(before); }, 1200));
    network.port = qrt::test::FreeLoopbackPort();
    WriteNetworkSettings(network);

    qrt::test::Shell("timeout 20 xdotool search --sync --onlyvisible --name 'Remote Printer Server is idle' "
                     "windowactivate --sync %1 mousemove --window %1 20 20 click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitFor(
        [] {
            return qrt::test::Shell("timeout 10 xdotool search --onlyvisible --name "
                                    "'Remote Print Server Configuration' 2>/dev/null") != "";
        },
        600));
    qrt::test::Shell("timeout 20 xdotool search --onlyvisible --name 'Remote Print Server Configuration' "
                     "windowactivate --sync %1 key --clearmodifiers Return");
    EXPECT_TRUE(WaitFor([&] { return Accepts(network.port) && !Accepts(before); }, 600))
        << "OK did not apply the port stored in the registry";
}

// Run as root with a user's settings (sudo -E keeps the user's $HOME, where the settings are the user's):
// the server takes none of them, neither the port to listen on nor the trace file, says why on standard
// error, and ends with a failure, which a service manager sees.
TEST(LpdProgram, AsRootItTakesOnlySettingsRootOwns) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    fs::path root = fs::path(qrt::test::TestHome()) / "as-root";
    fs::create_directories(root);
    const int port = StoreLoopbackServer(root / "spool").port;
    WriteDword("Trace", 2);
    WriteString("TraceFile", (root / "LPD.LOG").string());
    // The settings' folder handed to another user, as a user's own folder is the user's.
    const std::string settings = std::getenv("QRT_HOME");
    struct GivenBack {
        std::string folder;
        ~GivenBack() { [[maybe_unused]] const int result = chown(folder.c_str(), 0, 0); }
    } givenBack{settings};
    ASSERT_EQ(chown(settings.c_str(), 65534, 65534), 0);

    const std::string program = qrt::test::BinaryDir() + "/qrtlpd";
    const std::string errors = (root / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    StartedServer server;
    ASSERT_EQ(posix_spawn(&server.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    const bool ended = WaitFor([&] { return waitpid(server.pid, &status, WNOHANG) == server.pid; }, 400);
    if (ended)
        server.pid = -1;
    EXPECT_TRUE(ended) << "the server took the user's settings";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "a refused start ended well: " << status;
    EXPECT_FALSE(Accepts(port));
    EXPECT_FALSE(fs::exists(root / "LPD.LOG"));
    const std::string said = qrt::test::ReadFile(errors);
    EXPECT_NE(said.find(settings + " is owned by user 65534, not by root"), std::string::npos) << said;
}

// A trace file that is a symbolic link is not written through: the server serves all the same and says
// once on standard error that the trace is not written, and why.
TEST(LpdProgram, ATraceThatIsALinkIsNotWrittenAndSaysWhyOnce) {
    fs::path root = fs::path(qrt::test::TestHome()) / "trace-link";
    fs::create_directories(root);
    const int port = StoreLoopbackServer(root / "spool").port;
    const std::string target = (root / "target").string();
    qrt::test::WriteFile(target, "kept\n");
    const fs::path link = root / "LPD.LOG";
    fs::create_symlink(target, link);
    WriteDword("Trace", 4);
    WriteString("TraceFile", link.string());

    const std::string program = qrt::test::BinaryDir() + "/qrtlpd";
    const std::string errors = (root / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    StartedServer server;
    ASSERT_EQ(posix_spawn(&server.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }, 1200)) << qrt::test::ReadFile(errors);
    EXPECT_NE(ShortQueueState(port, "noqueue"), "");
    server.Stop();
    EXPECT_EQ(qrt::test::ReadFile(target), "kept\n");
    const std::string said = qrt::test::ReadFile(errors);
    const std::string line =
        "qrtlpd: the trace is not written to " + link.string() + ": it is a symbolic link";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
}

} // namespace
} // namespace qrt::lpd
