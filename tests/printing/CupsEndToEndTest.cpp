// Printing from Linux through CUPS to a host queue: a private cupsd (own configuration folders, a free
// loopback port) whose printers' devices are the suite's backend ("quorbis:/PORT"), with the ports of
// the port monitor going to LPRng's lpd or to a small daemon of the tests that can refuse a job or stop
// reading. Jobs arrive byte-exact and once, every CUPS job ends, and settings the backend cannot trust
// end the job with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <cups/cups.h>
#include <fcntl.h>
#include <pwd.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LprngPeer.h"
#include "TestLpd.h"
#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "platform/Synchronization.h"
#include "platform/tests/OtherUsers.h"
#include "support/PrivateCupsd.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

extern char** environ;

namespace {

// A private cupsd whose printers' devices are the suite's backend; every printer aborts a job whose
// backend failed. The backend reads its settings from settings and sends to the daemon on lpdPort.
class CupsdPeer : public qrt::test::PrivateCupsd {
public:
    CupsdPeer(const std::string& folder, const std::string& backend,
              const std::vector<std::pair<std::string, std::string>>& printers, const std::string& settings,
              unsigned short lpdPort, const std::string& confExtra = {})
        : PrivateCupsd(folder, Configuration(backend, printers, settings, lpdPort, confExtra)) {}

private:
    static Options Configuration(const std::string& backend,
                                 const std::vector<std::pair<std::string, std::string>>& printers,
                                 const std::string& settings, unsigned short lpdPort, const std::string& confExtra) {
        Options options;
        options.confExtra = confExtra;
        for (const auto& [name, uri] : printers)
            options.printers += "<Printer " + name + ">\nDeviceURI " + uri +
                                "\nState Idle\nAccepting Yes\nShared No\nErrorPolicy abort-job\n</Printer>\n";
        options.backends = {{"quorbis", "#!/bin/sh\nexec '" + backend + "' \"$@\"\n"}};
        options.filesExtra =
            "SetEnv QRT_SYSTEM_HOME " + settings + "\nSetEnv QRT_LPD_PORT " + std::to_string(lpdPort) + "\n";
        options.logLevel = "debug";
        return options;
    }
};

// Waits (bounded) for a data file in the queue's spool folder whose content is complete.
std::string WaitForDataFile(const LprngPeer& lpd, const std::string& queue, size_t size) {
    int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, lpd.SpoolFolder(queue).c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    const auto deadline = qrt::test::Deadline(60000);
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

// The settings folder the backend reads as its system settings: this test's own registry folder.
std::string Settings() {
    return std::getenv("QRT_HOME");
}

// The backend refuses settings below a folder that others may write: /tmp, where the tests' homes lie
// and where a checkout may lie too. These tests keep their settings (the registry they share with the
// backend) below the running user's own home folder instead, taken from the password database because
// $HOME is the test's home: a folder the rule trusts wherever the project is checked out. It is made
// before anything opens the registry, and removed at exit by the process that made it.
class TrustedSettingsFolder {
public:
    TrustedSettingsFolder() {
        const passwd* user = ::getpwuid(::geteuid());
        std::string folder = user && user->pw_dir ? user->pw_dir : "";
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        for (const char* leaf : {"/.cache", "/quorbis-tests"}) {
            folder += leaf;
            ::mkdir(folder.c_str(), 0700); // an existing folder keeps its mode
        }
        folder += "/settings-XXXXXX";
        if (!::mkdtemp(folder.data())) {
            std::perror(("cannot make the test settings folder " + folder).c_str());
            std::_Exit(2);
        }
        m_path = folder;
        const std::string home = m_path + "/quorbis";
        ::mkdir(home.c_str(), 0700);
        ::setenv("QRT_HOME", home.c_str(), 1);
    }
    ~TrustedSettingsFolder() {
        if (::getpid() != m_owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    const pid_t m_owner = ::getpid();
};
const TrustedSettingsFolder g_settings;

std::string SettingsBase() {
    return g_settings.Path();
}

// A port of the monitor in this test's registry, which the backend shares.
void MakePort(const std::string& port, const std::string& queue) {
    const CString key = MonitorRegistryPath("Quorbis 2007 Remote Printer Port") + "\\" + port;
    for (auto [name, value] : {std::pair{"Description", "Outputs to Remote Printer"},
                               {"Host", "127.0.0.1"},
                               {"HostType", "LPR"},
                               {"User", "tester"},
                               {"Queue", queue.c_str()}})
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, value, 0, 0);
}

// The monitor's spool folder for the backends; its files, by name.
std::string UseSpoolFolder() {
    const std::string spool = qrt::test::TestHome() + "/pmonspool";
    std::filesystem::create_directories(spool);
    ::chmod(spool.c_str(), 0700);
    SetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ, spool.c_str(), 0, 1);
    return spool;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "Error.log")
            names.push_back(entry.path().filename());
    return names;
}

size_t QueuedJobs() {
    std::unique_ptr<CStringArray> jobs(EnumRegKey(HKEY_LOCAL_MACHINE, "PcToUnixPrinting\\SpoolJobs", 1));
    return jobs ? jobs->size() : 0;
}

std::string RandomText(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator());
    return bytes;
}

// An IPP client of the private cupsd, never the machine's.
class CupsClient {
public:
    explicit CupsClient(unsigned short port) : m_port(port) {
        cupsSetServer("127.0.0.1");
        ippSetPort(port);
        m_http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    }
    ~CupsClient() {
        if (m_http)
            httpClose(m_http);
    }
    bool Connected() const { return m_http != nullptr; }

    // The job id (0 on failure) of a raw job with the bytes.
    int Print(const std::string& printer, const std::string& bytes, const std::string& title = "document") {
        const std::string document = qrt::test::TestHome() + "/document-" + std::to_string(++m_documents);
        qrt::test::WriteFile(document, bytes);
        cups_option_t* options = nullptr;
        const int optionCount = cupsAddOption("raw", "true", 0, &options);
        const int job =
            cupsPrintFile2(m_http, printer.c_str(), document.c_str(), title.c_str(), optionCount, options);
        cupsFreeOptions(optionCount, options);
        return job;
    }
    bool Cancel(const std::string& printer, int job) {
        return cupsCancelJob2(m_http, printer.c_str(), job, 0) == IPP_STATUS_OK;
    }
    ipp_jstate_t State(int job) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(m_port) + "/jobs/" + std::to_string(job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ipp_t* response = cupsDoRequest(m_http, request, "/");
        ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        const auto result = state ? static_cast<ipp_jstate_t>(ippGetInteger(state, 0)) : IPP_JSTATE_PENDING;
        ippDelete(response);
        return result;
    }
    // Waits (bounded) until the printer has no pending, held or printing job; false when time ran out.
    bool WaitUntilIdle(const std::string& printer) {
        const auto deadline = qrt::test::Deadline(60000);
        for (;;) {
            cups_job_t* jobs = nullptr;
            const int count = cupsGetJobs2(m_http, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(std::max(count, 0), jobs);
            if (count == 0)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // bounded polling of the jobs
        }
    }
    // Waits (bounded) until the job has ended: completed, cancelled or aborted.
    ipp_jstate_t WaitForEnd(int job) {
        const auto deadline = qrt::test::Deadline(60000);
        ipp_jstate_t state = State(job);
        while (state < IPP_JSTATE_CANCELED && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // bounded polling of the state
            state = State(job);
        }
        return state;
    }

private:
    unsigned short m_port;
    http_t* m_http = nullptr;
    int m_documents = 0;
};

// The state cupsd last wrote down for a job in its control file below folder; 0 when there is none.
int SavedJobState(const std::string& folder, int job) {
    char name[16];
    std::snprintf(name, sizeof name, "/spool/c%05d", job);
    const int fd = ::open((folder + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    ipp_t* attributes = ippNew();
    const int state = ippReadFile(fd, attributes) == IPP_STATE_DATA
                          ? ippGetInteger(ippFindAttribute(attributes, "job-state", IPP_TAG_ENUM), 0)
                          : 0;
    ippDelete(attributes);
    ::close(fd);
    return state;
}

// Waits (bounded) until the cupsd log holds the text.
bool WaitForLog(const CupsdPeer& cupsd, const std::string& text) {
    const auto deadline = qrt::test::Deadline(60000);
    while (cupsd.Log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // bounded polling of the log
    }
    return true;
}

// How often the cupsd log holds the text.
size_t CountInLog(const CupsdPeer& cupsd, const std::string& text) {
    const std::string log = cupsd.Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

// Waits (bounded) until the cupsd log holds the text at least count times.
bool WaitForLogCount(const CupsdPeer& cupsd, const std::string& text, size_t count) {
    const auto deadline = qrt::test::Deadline(60000);
    while (CountInLog(cupsd, text) < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // bounded polling of the log
    }
    return true;
}

// A configuration folder of its own for each cupsd, so that none finds an earlier one's jobs.
std::string CupsFolder() {
    static int count = 0;
    return qrt::test::TestHome() + "/cups" + std::to_string(++count);
}

bool CupsdInstalled() {
    return qrt::test::PrivateCupsd::Installed();
}

TEST(CupsBackend, JobPrintedThroughCupsReachesTheLprngQueueByteExact) {
    if (auto why = LprngPeer::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    LprngPeer lpd(qrt::test::TestHome());
    ASSERT_NE(lpd.Port(), 0) << lpd.Log();
    UseSpoolFolder();
    MakePort("laser", "raw");
    CupsdPeer cupsd(CupsFolder(), qrt::test::BinaryDir() + "/qrtcupsbackend", {{"office", "quorbis:/laser"}},
                    Settings(), lpd.Port());
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();

    const std::string bytes = RandomText(200000, 3);
    CupsClient client(cupsd.Port());
    ASSERT_TRUE(client.Connected());
    const int job = client.Print("office", bytes);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << cupsd.Log();

    EXPECT_TRUE(WaitForDataFile(lpd, "raw", bytes.size()) == bytes) << cupsd.Log();
    EXPECT_EQ(client.WaitForEnd(job), IPP_JSTATE_COMPLETED) << cupsd.Log();
}

// Several printers on ports of one monitor, one host queue refusing: a job whose host refuses keeps
// retrying (and says why) without holding up any other printer's job; jobs printed at once on three
// printers of one port each reach the host exactly once; cancelled jobs leave nothing behind that could
// print later; every CUPS job ends.
TEST(CupsBackend, EveryJobEndsAndIsDeliveredOnceWhileAHostRefuses) {
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    TestLpd lpd;
    ASSERT_NE(lpd.Port(), 0);
    const std::string spool = UseSpoolFolder();
    MakePort("laser", "raw");
    MakePort("broken", "refuse");
    MakePort("stuck", "stall");
    CupsdPeer cupsd(CupsFolder(), qrt::test::BinaryDir() + "/qrtcupsbackend",
                    {{"office1", "quorbis:/laser"},
                     {"office2", "quorbis:/laser"},
                     {"office3", "quorbis:/laser"},
                     {"broken", "quorbis:/broken"},
                     {"stuck", "quorbis:/stuck"},
                     {"ghost", "quorbis:/nosuch"}},
                    Settings(), lpd.Port());
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();
    CupsClient client(cupsd.Port());
    ASSERT_TRUE(client.Connected());

    // The refused job retries and tells CUPS why.
    const int refused = client.Print("broken", "refused job\n");
    ASSERT_GT(refused, 0) << cupsLastErrorString();
    EXPECT_TRUE(WaitForLog(cupsd, "Error 1010 sending print job to host 127.0.0.1, queue refuse: the host "
                                  "refused the job or stopped taking its data; retrying every 10 seconds"))
        << cupsd.Log();

    // Three backends at once over one port, while the refused job stays queued.
    const std::vector<std::string> documents = {RandomText(300000, 1), RandomText(200000, 2),
                                                RandomText(100000, 3)};
    std::vector<int> jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back(client.Print("office" + std::to_string(i + 1), documents[static_cast<size_t>(i)]));
    for (const int job : jobs) {
        ASSERT_GT(job, 0) << cupsLastErrorString();
        EXPECT_EQ(client.WaitForEnd(job), IPP_JSTATE_COMPLETED) << cupsd.Log();
    }
    std::vector<std::string> received;
    for (const auto& job : lpd.Jobs())
        received.push_back(job.data);
    std::sort(received.begin(), received.end());
    std::vector<std::string> expected = documents;
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(received == expected) << received.size() << " jobs arrived";
    EXPECT_EQ(client.State(refused), IPP_JSTATE_PROCESSING);

    // A host that stops reading: the send, or the wait for its answer when the connection's buffers took
    // the data, gives up within its time-out and is retried.
    const int stalled = client.Print("stuck", RandomText(100000, 4));
    ASSERT_GT(stalled, 0) << cupsLastErrorString();
    EXPECT_TRUE(WaitForLog(cupsd, "sending print job to host 127.0.0.1, queue stall: the host "))
        << cupsd.Log();
    const std::string log = cupsd.Log();
    EXPECT_TRUE(log.find("queue stall: the host refused the job or stopped taking its data; retrying") !=
                    std::string::npos ||
                log.find("queue stall: the host did not answer in time; retrying") != std::string::npos)
        << log;

    // Cancelled jobs end and leave neither a queue entry nor a spool file.
    ASSERT_TRUE(client.Cancel("broken", refused));
    ASSERT_TRUE(client.Cancel("stuck", stalled));
    EXPECT_EQ(client.WaitForEnd(refused), IPP_JSTATE_CANCELED);
    EXPECT_EQ(client.WaitForEnd(stalled), IPP_JSTATE_CANCELED);
    // CUPS shows a job cancelled once it has told the backend; the backend then removes its files.
    for (const int cancelled : {refused, stalled})
        EXPECT_TRUE(WaitForLog(cupsd, "[Job " + std::to_string(cancelled) +
                                          "] Job cancelled and removed from the queue"))
            << cupsd.Log();
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_TRUE(FilesIn(spool).empty());

    // Were anything of them left, the next backend's spooler would now deliver it: nothing comes.
    lpd.AcceptAll(true);
    const int after = client.Print("office1", "after\n");
    ASSERT_GT(after, 0);
    EXPECT_EQ(client.WaitForEnd(after), IPP_JSTATE_COMPLETED) << cupsd.Log();
    const auto all = lpd.Jobs();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back().data, "after\n");
    EXPECT_EQ(lpd.Commands("refuse") >= 1 && lpd.Commands("stall") >= 1, true);

    // A printer on a port nobody made ends its job with a message of its own.
    const int ghost = client.Print("ghost", "ghost\n");
    ASSERT_GT(ghost, 0);
    EXPECT_EQ(client.WaitForEnd(ghost), IPP_JSTATE_ABORTED);
    // cupsd logs the backend's quotes escaped.
    EXPECT_NE(
        cupsd.Log().find("Unknown port \\\"nosuch\\\": no remote printer port of that name is configured"),
        std::string::npos)
        << cupsd.Log();
}

// A named mutex as the backends name it (their lock files lie in the settings folder's "run"), taken by
// this process.
HANDLE HoldAsBackend(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = runtime ? runtime : "";
    const std::string backends = Settings() + "/run";
    ::mkdir(backends.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", backends.c_str(), 1);
    HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
    if (runtime)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    return mutex;
}

// cupsd stopped as a service stop does it, then killed, while jobs wait for a host that is down: the
// restarted cupsd runs each job again, and when the host is back each arrives once; a job cancelled after
// the restarts never arrives, whichever backend runs next. The host is told each job's title, never a
// local path.
TEST(CupsBackend, JobsWaitingThroughCupsdRestartsArriveOnceAndACancelledOneNever) {
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    TestLpd lpd;
    ASSERT_NE(lpd.Port(), 0);
    const std::string spool = UseSpoolFolder();
    MakePort("down", "refuse");
    MakePort("up", "raw");
    CupsdPeer cupsd(
        CupsFolder(), qrt::test::BinaryDir() + "/qrtcupsbackend",
        {{"p1", "quorbis:/down"}, {"p2", "quorbis:/down"}, {"p3", "quorbis:/down"}, {"later", "quorbis:/up"}},
        Settings(), lpd.Port());
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();
    // An entry left by a CUPS job that CUPS no longer knows (a killed cupsd lost it) is sent by the next
    // run, once.
    const CString gone = "LPRGONE.TMP";
    qrt::test::WriteFile(spool + "/" + gone, "gone\n");
    const CString goneKey = "PcToUnixPrinting\\SpoolJobs\\" + gone;
    const DWORD printType = 9, goneJob = 999;
    SetRegValue(HKEY_LOCAL_MACHINE, goneKey.c_str(), "PrintType", REG_DWORD, &printType, 0, 1);
    SetRegValue(HKEY_LOCAL_MACHINE, goneKey.c_str(), "JobId", REG_DWORD, &goneJob, 0, 1);
    for (auto [value, text] :
         {std::pair{"Printer", "p1"}, {"JobUuid", "urn:uuid:00000000-0000-0000-0000-000000000999"},
          {"Host", "127.0.0.1"}, {"Queue", "raw"}, {"User", "tester"}})
        SetRegValue(HKEY_LOCAL_MACHINE, goneKey.c_str(), value, REG_SZ, text, 0, 1);

    // A spool file that a killed run left while it wrote its document goes; one whose document is still
    // being written (its claim held) stays.
    qrt::test::WriteFile(spool + "/LPR0DD.TMP", "");
    qrt::test::WriteFile(spool + "/LPR1DD.TMP", "");
    HANDLE writing = HoldAsBackend("QuorbisSpoolJob.LPR1DD.TMP");
    ASSERT_NE(writing, nullptr);

    std::map<int, std::string> titles; // CUPS job id, title
    {
        CupsClient client(cupsd.Port());
        ASSERT_TRUE(client.Connected());
        for (const std::string n : {"1", "2", "3"}) {
            const int job = client.Print("p" + n, "job " + n + "\n", "Report " + n + " (draft)");
            ASSERT_GT(job, 0) << cupsLastErrorString();
            titles[job] = "Report " + n + " (draft)";
        }
    }
    const auto waitingRuns = [&](size_t runs) {
        for (const auto& [job, title] : titles)
            if (!WaitForLogCount(cupsd, "[Job " + std::to_string(job) + "] Error 1010 sending print job",
                                 runs))
                return false;
        return true;
    };
    ASSERT_TRUE(waitingRuns(1)) << cupsd.Log();
    ASSERT_EQ(QueuedJobs(), 3u) << "the entry of the job CUPS does not know stayed";

    ASSERT_TRUE(cupsd.EndDaemon(SIGTERM));
    ASSERT_TRUE(cupsd.Start()) << cupsd.Log();
    ASSERT_TRUE(waitingRuns(2)) << cupsd.Log();
    ASSERT_TRUE(cupsd.EndDaemon(SIGKILL));
    ASSERT_TRUE(cupsd.Start()) << cupsd.Log();
    ASSERT_TRUE(waitingRuns(3)) << cupsd.Log();

    CupsClient client(cupsd.Port());
    ASSERT_TRUE(client.Connected());
    const int cancelled = titles.begin()->first + 1;
    ASSERT_TRUE(client.Cancel("p2", cancelled));
    EXPECT_EQ(client.WaitForEnd(cancelled), IPP_JSTATE_CANCELED);
    lpd.AcceptAll(true);
    for (const auto& [job, title] : titles) {
        if (job != cancelled) {
            EXPECT_EQ(client.WaitForEnd(job), IPP_JSTATE_COMPLETED) << cupsd.Log();
        }
    }
    // Another printer's job afterwards sends nothing but its own.
    const int later = client.Print("later", "later\n", "Later");
    ASSERT_GT(later, 0);
    EXPECT_EQ(client.WaitForEnd(later), IPP_JSTATE_COMPLETED) << cupsd.Log();

    std::map<std::string, int> arrived; // data, times
    for (const auto& job : lpd.Jobs()) {
        ++arrived[job.data];
        EXPECT_EQ(job.control.find(spool), std::string::npos) << job.control;
        if (job.data == "gone\n")
            continue; // no title: named by its spool file
        const std::string title =
            job.data == "later\n" ? "Later" : "Report " + job.data.substr(4, 1) + " (draft)";
        EXPECT_NE(job.control.find("J" + title + "\n"), std::string::npos) << job.control;
        EXPECT_NE(job.control.find("N" + title + "\n"), std::string::npos) << job.control;
    }
    EXPECT_EQ(arrived, (std::map<std::string, int>{
                           {"gone\n", 1}, {"job 1\n", 1}, {"job 3\n", 1}, {"later\n", 1}}));
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_EQ(FilesIn(spool), std::vector<std::string>{"LPR1DD.TMP"}) << cupsd.Log();
    ReleaseMutex(writing);
    CloseHandle(writing);
    std::filesystem::remove(spool + "/LPR1DD.TMP");
    EXPECT_TRUE(FilesIn(spool).empty());
}

// How often each document arrived at the daemon.
std::map<std::string, int> Arrivals(const TestLpd& lpd) {
    std::map<std::string, int> arrived;
    for (const auto& job : lpd.Jobs())
        ++arrived[job.data];
    return arrived;
}

// cupsd stopped as a service stop does it (SIGTERM) at the moment the host has a job's control file and
// has not yet answered it, round after round: the stopped run finishes that delivery, the restarted cupsd
// runs the job again, and the host gets each job exactly once.
TEST(CupsBackend, AJobWhoseCupsdStopsWhileItIsDeliveredArrivesOnce) {
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    TestLpd lpd;
    ASSERT_NE(lpd.Port(), 0);
    const std::string spool = UseSpoolFolder();
    MakePort("laser", "raw");
    CupsdPeer cupsd(CupsFolder(), qrt::test::BinaryDir() + "/qrtcupsbackend", {{"office", "quorbis:/laser"}},
                    Settings(), lpd.Port());
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();
    // The daemon is stopped from the host's side: it has ended (and told its backends to end) before
    // the host answers the control file.
    std::atomic<bool> armed{false};
    std::promise<bool> stopped;
    lpd.OnControlFile([&] {
        if (armed.exchange(false))
            stopped.set_value(cupsd.EndDaemon(SIGTERM));
    });
    std::map<std::string, int> expected;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string data = "round " + std::to_string(round) + "\n";
        expected[data] = 1;
        stopped = std::promise<bool>();
        std::future<bool> stop = stopped.get_future();
        int job = 0;
        {
            CupsClient client(cupsd.Port());
            ASSERT_TRUE(client.Connected());
            armed = true;
            job = client.Print("office", data);
            ASSERT_GT(job, 0) << cupsLastErrorString();
        }
        ASSERT_EQ(stop.wait_for(std::chrono::milliseconds(qrt::test::Scaled(60000))), std::future_status::ready)
            << cupsd.Log();
        ASSERT_TRUE(stop.get());
        ASSERT_TRUE(cupsd.Start()) << cupsd.Log();
        CupsClient client(cupsd.Port());
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.WaitForEnd(job), IPP_JSTATE_COMPLETED) << cupsd.Log();
    }
    lpd.OnControlFile(nullptr);
    EXPECT_EQ(Arrivals(lpd), expected) << cupsd.Log();
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_TRUE(FilesIn(spool).empty());
}

// cupsd killed (SIGKILL) the moment the host has answered a job's control file, after cupsd wrote the
// job down as printing and before it learns that the job ended, round after round: the restarted cupsd
// runs the job again (or, had it not written the job down, forgets it), and the host still gets each job
// exactly once.
TEST(CupsBackend, JobsDeliveredJustBeforeCupsdIsKilledArriveOnce) {
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    TestLpd lpd;
    ASSERT_NE(lpd.Port(), 0);
    const std::string spool = UseSpoolFolder();
    MakePort("laser", "raw");
    const std::string folder = CupsFolder();
    // Job states are written down a second after they change (30 s by default).
    CupsdPeer cupsd(folder, qrt::test::BinaryDir() + "/qrtcupsbackend", {{"office", "quorbis:/laser"}},
                    Settings(), lpd.Port(), "DirtyCleanInterval 1\n");
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();
    std::atomic<int> job{0};
    std::atomic<int> daemon{-1};
    lpd.OnControlFile(
        [&] {
            // The job file cupsd wrote on taking the job may still hold it for its document: killed then,
            // cupsd would keep the job held for good, whatever the backend did. Bounded well within the
            // client's wait for the answer.
            for (int i = 0; i < 60; ++i) {
                if (job != 0 && SavedJobState(folder, job) == IPP_JSTATE_PROCESSING)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // bounded wait for cupsd's file
            }
        },
        [&] {
            if (const int pid = daemon.exchange(-1); pid > 0)
                ::kill(pid, SIGKILL);
        });
    std::map<std::string, int> expected;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string data = "killed round " + std::to_string(round) + "\n";
        expected[data] = 1;
        {
            CupsClient client(cupsd.Port());
            ASSERT_TRUE(client.Connected());
            job = 0;
            daemon = cupsd.Pid();
            job = client.Print("office", data);
            ASSERT_GT(job, 0) << cupsLastErrorString();
        }
        const auto killed = qrt::test::Deadline(60000);
        while (daemon != -1 && std::chrono::steady_clock::now() < killed)
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // bounded wait for the kill
        ASSERT_EQ(daemon, -1) << cupsd.Log();
        ASSERT_TRUE(cupsd.EndDaemon(SIGKILL));
        ASSERT_TRUE(cupsd.Start()) << cupsd.Log();
        CupsClient client(cupsd.Port());
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.WaitUntilIdle("office")) << cupsd.Log();
    }
    lpd.OnControlFile(nullptr);
    EXPECT_EQ(Arrivals(lpd), expected);
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_TRUE(FilesIn(spool).empty());
}

// cupsd killed (SIGKILL) a few seconds after it took a job whose host is down, round after round: the
// killed cupsd may forget the job and give its id to the next one. The next job's run sends the
// forgotten one too (never takes its place), and when the host is back each job arrives exactly once.
TEST(CupsBackend, AJobThatAKilledCupsdForgotIsStillDeliveredOnce) {
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    TestLpd lpd;
    ASSERT_NE(lpd.Port(), 0);
    const std::string spool = UseSpoolFolder();
    MakePort("down", "refuse");
    CupsdPeer cupsd(CupsFolder(), qrt::test::BinaryDir() + "/qrtcupsbackend", {{"office", "quorbis:/down"}},
                    Settings(), lpd.Port());
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();
    std::map<std::string, int> expected;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        lpd.AcceptAll(false);
        const std::string first = "forgotten " + std::to_string(round) + "\n";
        const std::string second = "next " + std::to_string(round) + "\n";
        expected[first] = expected[second] = 1;
        const int refusals = lpd.Commands("refuse");
        {
            CupsClient client(cupsd.Port());
            ASSERT_TRUE(client.Connected());
            ASSERT_GT(client.Print("office", first), 0) << cupsLastErrorString();
        }
        // The job waits for the host: queued and tried once.
        const auto tried = qrt::test::Deadline(30000);
        while (lpd.Commands("refuse") == refusals && std::chrono::steady_clock::now() < tried)
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // bounded polling of the daemon
        ASSERT_GT(lpd.Commands("refuse"), refusals) << cupsd.Log();
        ASSERT_TRUE(cupsd.EndDaemon(SIGKILL));
        ASSERT_TRUE(cupsd.Start()) << cupsd.Log();
        CupsClient client(cupsd.Port());
        ASSERT_TRUE(client.Connected());
        lpd.AcceptAll(true);
        const int next = client.Print("office", second);
        ASSERT_GT(next, 0) << cupsLastErrorString();
        EXPECT_EQ(client.WaitForEnd(next), IPP_JSTATE_COMPLETED) << cupsd.Log();
        // The first job went with the second's run, or with its own when cupsd kept it.
        const auto deadline = qrt::test::Deadline(60000);
        while (Arrivals(lpd)[first] == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // bounded polling of the daemon
        ASSERT_EQ(Arrivals(lpd)[first], 1) << cupsd.Log();
    }
    // Every run of the remembered jobs ends before the count.
    cupsd.Stop();
    EXPECT_EQ(Arrivals(lpd), expected);
}

// Settings that another user planted (or may change) are refused; the job ends with the reason in
// the CUPS log and nothing is sent.
TEST(CupsBackend, SettingsOwnedByAnotherUserAreRefused) {
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a file of another user needs root";
    TestLpd lpd;
    ASSERT_NE(lpd.Port(), 0);
    UseSpoolFolder();
    MakePort("laser", "raw");
    CupsdPeer cupsd(CupsFolder(), qrt::test::BinaryDir() + "/qrtcupsbackend", {{"office", "quorbis:/laser"}},
                    Settings(), lpd.Port());
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();
    CupsClient client(cupsd.Port());
    ASSERT_TRUE(client.Connected());

    const std::string database = Settings() + "/registry.db";
    ASSERT_EQ(::chown(database.c_str(), 65534, 65534), 0);
    const int job = client.Print("office", "planted\n");
    ASSERT_GT(job, 0);
    EXPECT_EQ(client.WaitForEnd(job), IPP_JSTATE_ABORTED);
    ::chown(database.c_str(), 0, 0);
    EXPECT_NE(cupsd.Log().find("Quorbis settings refused: " + database + " is owned by user 65534"),
              std::string::npos)
        << cupsd.Log();
    EXPECT_TRUE(lpd.Jobs().empty());
}

// The backend on its own, as cupsd starts it: its messages for settings it cannot use, and the list
// of devices it gives without arguments (what lpinfo -v shows).
struct BackendRun {
    int status = -1;
    std::string output;
    std::string errors;
};

BackendRun RunBackend(const std::string& settings, const std::vector<std::string>& args,
                      const std::string& uri = "quorbis:/laser",
                      const std::string& program = "qrtcupsbackend") {
    std::vector<std::string> arguments = {qrt::test::BinaryDir() + "/" + program};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"QRT_SYSTEM_HOME=" + settings, "DEVICE_URI=" + uri,
                                          "PRINTER=office", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    int out[2], err[2];
    ::pipe2(out, O_CLOEXEC);
    ::pipe2(err, O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    BackendRun run;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    const auto deadline = qrt::test::Deadline(30000);
    for (int open = 2; open > 0 && pid > 0;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(fds, 2, static_cast<int>(left.count())) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)) || fds[i].fd < 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(i == 0 ? out[0] : err[0]);
                (i == 0 ? out[0] : err[0]) = -1;
                --open;
            } else {
                (i == 0 ? run.output : run.errors).append(buffer, static_cast<size_t>(n));
            }
        }
        if (out[0] < 0 && err[0] < 0)
            break;
    }
    if (out[0] >= 0)
        ::close(out[0]);
    if (err[0] >= 0)
        ::close(err[0]);
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

// qrtports run as root takes no settings folder another user owns or may write, nor one she put a link
// at: it says why and touches nothing there, so a log name she pointed at root's file leaves it whole.
TEST(CupsBackend, QrtportsAsRootRefusesASettingsFolderAnotherUserCouldChange) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: qrtports checks its folder only when run as root";
    const std::string base = SettingsBase() + "/ports-refused";
    fs::create_directories(base);
    const std::string roots = base + "/roots";
    qrt::test::WriteFile(roots, "root's");
    ::chmod(roots.c_str(), 0600);
    const auto hers = [](const std::string& path) {
        ::lchown(path.c_str(), qrt::test::kHer, qrt::test::kHer);
    };
    const auto folder = [&](const std::string& name, mode_t mode, bool herOwn) {
        const std::string path = base + "/" + name;
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        if (herOwn)
            hers(path);
        fs::create_symlink(roots, path + "/QRTPMON.LOG");
        hers(path + "/QRTPMON.LOG");
        return path;
    };
    const std::string rootsFolder = folder("roots-folder", 0700, false);
    const std::string herLink = base + "/her-link";
    fs::create_symlink(rootsFolder, herLink);
    hers(herLink);
    const struct {
        const char* what;
        std::string settings;
        const char* why;
    } cases[] = {
        {"her folder", folder("hers", 0755, true), "is owned by user 40002, not by root"},
        {"a folder others may write", folder("open", 0777, false), "may be written by other users"},
        {"her link to a folder of root's", herLink, "is a link, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BackendRun run = RunBackend(c.settings, {}, "", "qrtports");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(
            run.errors.find("the settings folder " + c.settings + " is refused: " + c.settings + " " + c.why),
            std::string::npos)
            << run.errors;
        EXPECT_EQ(qrt::test::ReadFile(roots), "root's");
        EXPECT_FALSE(fs::exists(c.settings + "/registry.db"));
    }
    // In a folder of root's the monitor's log is made anew over a link found at its name.
    const BackendRun run = RunBackend(rootsFolder, {}, "", "qrtports");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(qrt::test::ReadFile(roots), "root's");
    EXPECT_FALSE(fs::is_symlink(rootsFolder + "/QRTPMON.LOG"));
}

TEST(CupsBackend, SettingsItCannotUseEndTheJobWithTheirOwnMessage) {
    namespace fs = std::filesystem;
    MakePort("laser", "raw");
    MakePort("laser 2", "raw");
    // Stored by hand: the backend lists it as a device, and its jobs must say why they cannot print.
    const std::string overlong(150, 'n');
    MakePort(overlong, "raw");
    const std::string empty = SettingsBase() + "/empty-settings";
    fs::create_directories(empty);
    ::chmod(empty.c_str(), 0700);
    const std::string portless = SettingsBase() + "/portless-settings";
    fs::create_directories(portless);
    ::chmod(portless.c_str(), 0700);
    qrt::test::WriteFile(portless + "/registry.db", "");
    ::chmod((portless + "/registry.db").c_str(), 0600);
    const std::string shared = SettingsBase() + "/shared-settings";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    // A settings folder of its own below /tmp, where anyone may make and rename folders beside it.
    const std::string belowTmp = qrt::test::TestHome() + "/settings";
    fs::create_directories(belowTmp);
    ::chmod(belowTmp.c_str(), 0700);
    fs::copy_file(Settings() + "/registry.db", belowTmp + "/registry.db");

    const std::vector<std::string> job = {"7", "tester", "title", "1", ""};
    struct Case {
        std::string settings;
        std::string uri;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {empty, "quorbis:/laser", "ERROR: No settings: " + empty + "/registry.db does not exist"},
             {portless, "quorbis:/laser",
              "ERROR: No settings: no remote printer port is configured in " + portless},
             {shared, "quorbis:/laser",
              "ERROR: Quorbis settings refused: " + shared + " is writable by others"},
             {belowTmp, "quorbis:/laser", "(above the settings folder) is writable by others"},
             {Settings(), "quorbis:/nosuch", "ERROR: Unknown port \"nosuch\""},
             {Settings(), "lpd://laser", "ERROR: The device URI must be quorbis:/PORT"},
             {Settings(), "quorbis:/" + overlong,
              "ERROR: The job could not be spooled through port " + overlong +
                  ": its name is 150 bytes long, more than the 100 a port's name may have"},
         }) {
        SCOPED_TRACE(c.message);
        const BackendRun run = RunBackend(c.settings, job, c.uri);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    RegDeleteKey(HKEY_LOCAL_MACHINE,
                 (MonitorRegistryPath("Quorbis 2007 Remote Printer Port") + "\\" + overlong).c_str());

    const std::string database = Settings() + "/registry.db";
    ::chmod(database.c_str(), 0666);
    const BackendRun writable = RunBackend(Settings(), job);
    ::chmod(database.c_str(), 0644);
    EXPECT_EQ(writable.status, 1);
    EXPECT_NE(writable.errors.find("ERROR: Quorbis settings refused: " + database + " is writable by others"),
              std::string::npos)
        << writable.errors;

    const BackendRun listing = RunBackend(Settings(), {});
    EXPECT_EQ(listing.status, 0);
    EXPECT_NE(
        listing.output.find("network quorbis:/laser \"Unknown\" \"laser (Quorbis remote printer port)\"\n"),
        std::string::npos)
        << listing.output;
    EXPECT_NE(listing.output.find("network quorbis:/laser%202 \"Unknown\""), std::string::npos)
        << listing.output;
    EXPECT_TRUE(RunBackend(empty, {}).output.empty());

    // qrtports lists what the backend offers, from the same settings.
    const BackendRun ports = RunBackend(Settings(), {}, "", "qrtports");
    EXPECT_EQ(ports.status, 0) << ports.errors;
    EXPECT_NE(ports.output.find("laser\tquorbis:/laser\tOutputs to Remote Printer\n"), std::string::npos)
        << ports.output;
    EXPECT_NE(ports.output.find("laser 2\tquorbis:/laser%202\tOutputs to Remote Printer\n"), std::string::npos)
        << ports.output;
    // A port that is not there is said to be missing, not "unchanged".
    const BackendRun nosuch = RunBackend(Settings(), {"configure", "nosuch"}, "", "qrtports");
    EXPECT_EQ(nosuch.status, 1);
    EXPECT_NE(nosuch.errors.find("there is no port \"nosuch\""), std::string::npos) << nosuch.errors;
    // Without ports it says so, beside an empty list.
    const std::string none = SettingsBase() + "/no-ports";
    fs::create_directories(none);
    ::chmod(none.c_str(), 0700);
    const BackendRun noPorts = RunBackend(none, {}, "", "qrtports");
    EXPECT_EQ(noPorts.status, 0) << noPorts.errors;
    EXPECT_EQ(noPorts.output, "");
    EXPECT_NE(noPorts.errors.find("there are no remote printer ports yet"), std::string::npos) << noPorts.errors;
}

} // namespace

// A port may keep a host stored before names were judged as they are now (here a port after its colon):
// qrtports lists it as unable to print, and a job printed through it says why in its state at CUPS,
// rather than retrying as though the host were only out of reach.
TEST(CupsBackend, AHostStoredBeforeItsJudgementSaysWhyAtCupsAndInTheList) {
    if (!CupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    TestLpd lpd;
    ASSERT_NE(lpd.Port(), 0);
    UseSpoolFolder();
    MakePort("old", "raw");
    SetRegValue(HKEY_LOCAL_MACHINE,
                (MonitorRegistryPath("Quorbis 2007 Remote Printer Port") + "\\old").c_str(), "Host", REG_SZ,
                "127.0.0.1:515", 0, 0);

    const BackendRun ports = RunBackend(Settings(), {}, "", "qrtports");
    EXPECT_EQ(ports.status, 0) << ports.errors;
    EXPECT_NE(
        ports.output.find("old\tquorbis:/old\tCannot print: The host name \"127.0.0.1:515\" ends in a port "
                          "(\":515\"); a host name holds none: type the host alone"),
        std::string::npos)
        << ports.output;

    CupsdPeer cupsd(CupsFolder(), qrt::test::BinaryDir() + "/qrtcupsbackend", {{"old", "quorbis:/old"}},
                    Settings(), lpd.Port());
    ASSERT_NE(cupsd.Port(), 0) << cupsd.Log();
    CupsClient client(cupsd.Port());
    ASSERT_TRUE(client.Connected());
    const int job = client.Print("old", "never sent\n");
    ASSERT_GT(job, 0) << cupsLastErrorString();
    // cupsd logs the backend's quotes escaped.
    EXPECT_TRUE(
        WaitForLog(cupsd, "[Job " + std::to_string(job) +
                              "] Error 1003 connecting to host 127.0.0.1:515, queue raw: The host name "
                              "\\\"127.0.0.1:515\\\" ends in a port (\\\":515\\\"); a host name holds none"))
        << cupsd.Log();
    EXPECT_TRUE(WaitForLog(cupsd,
                           "It was not used. Cancel this job, change the port\\'s host (qrtports configure "
                           "old) and print it again"))
        << cupsd.Log();
    EXPECT_EQ(cupsd.Log().find("the host name is not known"), std::string::npos) << cupsd.Log();
    ASSERT_TRUE(client.Cancel("old", job));
    EXPECT_EQ(client.WaitForEnd(job), IPP_JSTATE_CANCELED);
    EXPECT_TRUE(lpd.Jobs().empty());
}
