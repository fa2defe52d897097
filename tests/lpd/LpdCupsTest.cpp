// The LPD server printing to a real CUPS: a private cupsd (own configuration folders, a free loopback
// port) with two printers whose device is a capture backend that writes each job to a file: "lpdcups",
// which prints, and "lpdheld", which is stopped, so that its jobs stay in the CUPS queue. A job that
// arrives while cupsd is down is kept and prints once cupsd is back, across a restart of the server
// too; lpq shows jobs handed to CUPS with their state and lprm removes them through CUPS.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lpd/CLPDListenSocket.h"
#include "lpd/CLpd95Doc.h"
#include "platform/Sockets.h"
#include "support/TestSupport.h"

extern char** environ;
// From libcups (whose header clashes with the platform's socket declarations): the server the calling
// thread asks.
extern "C" void cupsSetServer(const char* server);

namespace qrt::lpd {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

unsigned short FreeLoopbackPort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(s, reinterpret_cast<SOCKADDR*>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

std::string Shell(const std::string& command, int* status = nullptr) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

// Waits for a condition with bounded retries, each waiting on a poll of nothing for 50 ms.
template <typename Condition> bool WaitFor(Condition condition, int tries = 400) {
    for (int i = 0; i < tries; ++i) {
        if (condition())
            return true;
        WSAPoll(nullptr, 0, 50);
    }
    return condition();
}

// cupsd in the foreground, in a process group of its own; ready once it logs its listening socket.
class CupsdPeer {
public:
    CupsdPeer(const std::string& folder, const std::string& output) : m_folder(folder) {
        for (const char* sub : {"root", "bin/backend", "bin/filter", "spool/tmp", "cache", "state", "log"})
            fs::create_directories(folder + "/" + sub);
        ::chmod(folder.c_str(), 0755);
        std::error_code ignored;
        fs::create_directory_symlink("/usr/lib/cups/daemon", folder + "/bin/daemon", ignored);
        // A backend only its owner may run is run as that owner, so it may write the test's folder.
        WriteText(folder + "/bin/backend/capture",
                  "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct capture \"Capture\" \"Capture\"'; exit 0; }\n"
                  "out='" +
                      output +
                      "'/job-$1\n"
                      "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >\"$out.part\" && mv \"$out.part\" "
                      "\"$out\"\n",
                  0700);
        // A port found free may be taken again before cupsd binds it: a few tries.
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = FreeLoopbackPort();
            WriteText(folder + "/root/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(m_port) +
                                                       "\nBrowsing No\nLogLevel info\nWebInterface No\n"
                                                       "<Policy default>\n<Limit All>\nOrder deny,allow\n"
                                                       "</Limit>\n</Policy>\n");
            WriteText(folder + "/root/cups-files.conf",
                      "ServerRoot " + folder + "/root\nServerBin " + folder + "/bin\nRequestRoot " + folder +
                          "/spool\nTempDir " + folder + "/spool/tmp\nCacheDir " + folder +
                          "/cache\nStateDir " + folder + "/state\nErrorLog stderr\nAccessLog " + folder +
                          "/log/access\nPageLog " + folder + "/log/page\nPrintcap " + folder + "/printcap\n");
            WriteText(
                folder + "/root/printers.conf",
                "<Printer lpdcups>\nDeviceURI capture:/ok\nState Idle\nAccepting Yes\nShared No\n</Printer>\n"
                "<Printer lpdheld>\nDeviceURI capture:/held\nState Stopped\nAccepting Yes\nShared No\n"
                "</Printer>\n",
                0600);
            if (Start())
                return;
            Stop();
        }
        m_port = 0;
    }
    ~CupsdPeer() { Stop(); }
    bool Start() {
        std::vector<std::string> args = {
            kCupsd, "-f", "-c", m_folder + "/root/cupsd.conf", "-s", m_folder + "/root/cups-files.conf"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string log = m_folder + "/log/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawn(&m_pid, kCupsd, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // Ready when it answers on its port; over when it ended (its port was taken).
        bool ended = false;
        bool ready = WaitFor([&] {
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            SOCKADDR_IN address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_port);
            address.sin_addr.s_addr = inet_addr("127.0.0.1");
            bool ok = connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) == 0;
            closesocket(s);
            ended = !ok && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            return ok || ended;
        });
        if (ended)
            m_pid = -1;
        return ready && !ended;
    }
    void Stop() {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGTERM);
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 200)) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    unsigned short Port() const { return m_port; }
    std::string Log() const { return qrt::test::ReadFile(m_folder + "/log/stderr"); }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    unsigned short m_port = 0;
};

class LpdCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kCupsd, X_OK) != 0)
            GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
        if (!fs::exists("/usr/bin/lpr") || !fs::exists("/etc/printcap"))
            GTEST_SKIP() << "LPRng's clients are not installed (scripts/setup)";
        root = fs::path(qrt::test::TestHome()) / "cups";
        fs::create_directories(root / "out");
        fs::create_directories(root / "in");
        cupsd = std::make_unique<CupsdPeer>((root / "cupsd").string(), (root / "out").string());
        ASSERT_NE(cupsd->Port(), 0);
        // The server's threads ask this cupsd, never the machine's.
        std::string server = "127.0.0.1:" + std::to_string(cupsd->Port());
        setenv("CUPS_SERVER", server.c_str(), 1);
        cupsSetServer(server.c_str());
        StartServer();
    }
    void TearDown() override {
        server.reset();
        document.reset();
        cupsd.reset();
    }
    void StartServer() {
        document = std::make_unique<CLpd95Doc>();
        document->SetSpoolDirectory((root / "spool").string());
        document->OnNewDocument();
        document->SetQueue({"lpdcups", "lpdcups", true});
        document->SetQueue({"lpdheld", "lpdheld", true});
        NetworkSettings settings;
        settings.listenAddress = "127.0.0.1";
        settings.port = 0;
        server = std::make_unique<CLPDListenSocket>(*document);
        CString error;
        ASSERT_TRUE(server->Start(settings, &error)) << error;
    }
    void StopServer() {
        server.reset();
        document.reset();
    }
    std::string Queue(const std::string& name) const {
        return name + "@127.0.0.1%" + std::to_string(server->Port());
    }
    void Lpr(const std::string& queue, const std::string& name, const std::string& bytes) {
        std::string path = (root / "in" / name).string();
        qrt::test::WriteFile(path, bytes);
        int status = -1;
        std::string out = Shell("timeout 60 lpr -l -P " + Queue(queue) + " " + path + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        // The job is handed over when the server sees the connection close.
        ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
        ASSERT_TRUE(document->WaitUntilIdle(60000));
    }
    std::vector<std::string> Printed() {
        std::vector<std::string> jobs;
        for (auto& entry : fs::directory_iterator(root / "out"))
            if (entry.path().extension() != ".part")
                jobs.push_back(qrt::test::ReadFile(entry.path().string()));
        return jobs;
    }

    fs::path root;
    std::unique_ptr<CupsdPeer> cupsd;
    std::unique_ptr<CLpd95Doc> document;
    std::unique_ptr<CLPDListenSocket> server;
};

TEST_F(LpdCups, JobArrivingWhileCupsIsDownPrintsWhenItIsBackAcrossARestart) {
    cupsd->Stop();
    Lpr("lpdcups", "first", "first job\n");
    auto listing = document->Listing("lpdcups");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].status.rfind("Error", 0), 0u) << listing[0].status;
    std::string lpq = Shell("timeout 60 lpq -P " + Queue("lpdcups") + " 2>&1");
    EXPECT_NE(lpq.find("Error"), std::string::npos) << lpq;

    // The server restarts while cupsd is still down: it has no queue for the printer then, and takes
    // the recorded job up when the printer comes back (the program looks every 10 s).
    StopServer();
    StartServer();
    EXPECT_TRUE(document->Listing("lpdcups").empty());
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    document->ReloadQueuesIfPrintersChanged();
    ASSERT_TRUE(WaitFor([&] { return Printed().size() == 1; }, 600)) << cupsd->Log();
    EXPECT_EQ(Printed(), std::vector<std::string>{"first job\n"});
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_EQ(document->RetryFailedJobs(), 0);
    EXPECT_TRUE(fs::is_empty(root / "spool"));
}

TEST_F(LpdCups, LpqShowsJobsHandedToCupsAndLprmRemovesThem) {
    Lpr("lpdheld", "held", "waits in CUPS\n");
    std::string lpq;
    ASSERT_TRUE(WaitFor(
        [&] {
            lpq = Shell("timeout 60 lpq -P " + Queue("lpdheld") + " 2>&1");
            return lpq.find("Pending") != std::string::npos || lpq.find("Stopped") != std::string::npos;
        },
        100))
        << lpq;
    auto listing = document->Listing("lpdheld");
    ASSERT_EQ(listing.size(), 1u);
    std::string job = listing[0].job.substr(0, listing[0].job.find('\t'));
    EXPECT_NE(lpq.find(job), std::string::npos) << lpq;

    // A queue that does not exist says so.
    std::string missing = Shell("timeout 60 lpq -P " + Queue("nosuchq") + " 2>&1");
    EXPECT_NE(missing.find("does not exist"), std::string::npos) << missing;

    Shell("timeout 60 lprm -P " + Queue("lpdheld") + " " + job + " 2>&1");
    EXPECT_TRUE(WaitFor([&] { return document->Listing("lpdheld").empty(); }, 200));
    EXPECT_TRUE(Printed().empty());
}

} // namespace
} // namespace qrt::lpd
