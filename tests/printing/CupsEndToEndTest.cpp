// Printing from Linux through CUPS to a host queue: a private cupsd (own configuration folders, a free
// loopback port) whose printer's device is the suite's backend, "quorbis:/laser"; the port "laser" of
// the port monitor goes to a queue of LPRng's lpd. A job printed to the CUPS printer arrives in the
// LPRng queue byte-exact.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LprngPeer.h"
#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

extern char** environ;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// cupsd in the foreground; ready once it logs its listening socket.
class CupsdPeer {
public:
    explicit CupsdPeer(const std::string& folder, const std::string& backend) {
        namespace fs = std::filesystem;
        for (const char* sub : {"root", "bin/backend", "bin/filter", "spool/tmp", "cache", "state", "log"})
            fs::create_directories(folder + "/" + sub);
        ::chmod(folder.c_str(), 0755);
        // CUPS runs a backend that only its owner may execute as root, as it does its network backends.
        // cupsd starts backends through its helper cups-exec in ServerBin's daemon folder.
        std::error_code ignored;
        fs::create_directory_symlink("/usr/lib/cups/daemon", folder + "/bin/daemon", ignored);
        WriteText(folder + "/bin/backend/quorbis", "#!/bin/sh\nexec '" + backend + "' \"$@\"\n", 0700);
        for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
            const unsigned short port = FreeLoopbackPort();
            WriteText(folder + "/root/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) +
                                                       "\nBrowsing No\nLogLevel debug\nWebInterface No\n"
                                                       "<Policy default>\n<Limit All>\nOrder deny,allow\n"
                                                       "</Limit>\n</Policy>\n");
            WriteText(folder + "/root/cups-files.conf",
                      "ServerRoot " + folder + "/root\nServerBin " + folder + "/bin\nRequestRoot " + folder +
                          "/spool\nTempDir " + folder + "/spool/tmp\nCacheDir " + folder +
                          "/cache\nStateDir " + folder + "/state\nErrorLog stderr\nAccessLog " + folder +
                          "/log/access\nPageLog " + folder + "/log/page\nSetEnv QRT_HOME " +
                          std::getenv("QRT_HOME") + "\nSetEnv QRT_LPD_PORT " + m_lpdPort + "\n");
            WriteText(folder + "/root/printers.conf",
                      "<Printer office>\nDeviceURI quorbis:/laser\nState Idle\n"
                      "Accepting Yes\nShared No\n</Printer>\n",
                      0600);
            Start(folder, port);
        }
    }
    ~CupsdPeer() {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_drain.joinable())
            m_drain.join();
        if (m_output >= 0)
            ::close(m_output);
    }
    static std::string m_lpdPort;
    unsigned short Port() const { return m_port; }
    std::string Log() const {
        std::lock_guard lock(m_logGuard);
        return m_log;
    }

private:
    void Start(const std::string& folder, unsigned short port) {
        std::vector<std::string> args = {
            kCupsd, "-f", "-c", folder + "/root/cupsd.conf", "-s", folder + "/root/cups-files.conf"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        ::pipe2(fds, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        pid_t pid = -1;
        ::posix_spawn(&pid, kCupsd, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        m_pid = pid;
        m_output = fds[0];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (m_log.find("Listening to 127.0.0.1") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_log.append(buffer, static_cast<size_t>(n));
        }
        if (m_log.find("Listening to 127.0.0.1") != std::string::npos) {
            m_port = port;
            // cupsd keeps logging (the backend's messages among them): read on, so it never blocks.
            m_drain = std::thread([this] {
                char buffer[4096];
                for (ssize_t n; (n = ::read(m_output, buffer, sizeof buffer)) > 0;) {
                    std::lock_guard lock(m_logGuard);
                    if (m_log.size() < (1u << 20))
                        m_log.append(buffer, static_cast<size_t>(n));
                }
            });
            return;
        }
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_output);
        m_output = -1;
        m_pid = -1;
    }

    int m_pid = -1;
    int m_output = -1;
    unsigned short m_port = 0;
    mutable std::mutex m_logGuard; // guards m_log once the drain runs
    std::string m_log;
    std::thread m_drain;
};
std::string CupsdPeer::m_lpdPort;

// Waits (bounded) for a data file in the queue's spool folder whose content is complete.
std::string WaitForDataFile(const LprngPeer& lpd, const std::string& queue, size_t size) {
    int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, lpd.SpoolFolder(queue).c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string content;
    for (;;) {
        for (const auto& file : lpd.SpoolFiles(queue, "hfA")) { // LPRng writes the hold file last
            (void)file;
            for (const auto& data : lpd.SpoolFiles(queue, "dfA")) {
                content = qrt::test::ReadFile(data);
                if (content.size() == size) {
                    ::close(watch);
                    return content;
                }
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{watch, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char events[4096];
        (void)::read(watch, events, sizeof events);
    }
    ::close(watch);
    return content;
}

TEST(CupsBackend, JobPrintedThroughCupsReachesTheLprngQueueByteExact) {
    if (auto why = LprngPeer::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (::access(kCupsd, X_OK) != 0)
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    LprngPeer lpd(qrt::test::TestHome());
    ASSERT_NE(lpd.Port(), 0) << lpd.Log();

    // The port and the monitor's spool folder, in this test's registry, which the backend shares.
    const std::string spool = qrt::test::TestHome() + "/pmonspool/";
    std::filesystem::create_directories(spool);
    SetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ, spool.c_str(), 0, 1);
    const CString key = MonitorRegistryPath("Quorbis 2007 Remote Printer Port") + "\\laser";
    for (auto [name, value] : {std::pair{"Description", "Outputs to Remote Printer"},
                               {"Host", "127.0.0.1"},
                               {"HostType", "LPR"},
                               {"User", "tester"},
                               {"Queue", "raw"}})
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, value, 0, 0);

    CupsdPeer::m_lpdPort = std::to_string(lpd.Port());
    CupsdPeer cupsd(qrt::test::TestHome() + "/cups", qrt::test::BinaryDir() + "/qrtcupsbackend");
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();

    std::mt19937 generator(3);
    std::string bytes(200000, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator());
    const std::string document = qrt::test::TestHome() + "/document.bin";
    qrt::test::WriteFile(document, bytes);

    // The job goes to the private cupsd, never the machine's.
    cupsSetServer("127.0.0.1");
    ippSetPort(cupsd.Port());
    http_t* http =
        httpConnect2("127.0.0.1", cupsd.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    ASSERT_NE(http, nullptr);
    cups_option_t* options = nullptr;
    const int optionCount = cupsAddOption("raw", "true", 0, &options);
    const int job = cupsPrintFile2(http, "office", document.c_str(), "document", optionCount, options);
    cupsFreeOptions(optionCount, options);
    httpClose(http);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << cupsd.Log();

    EXPECT_TRUE(WaitForDataFile(lpd, "raw", bytes.size()) == bytes) << cupsd.Log();
}

} // namespace
