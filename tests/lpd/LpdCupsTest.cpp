// The LPD server printing to a real CUPS: a private cupsd (own configuration folders, a free loopback
// port) with two printers whose device is a capture backend that writes each job to a file: "lpdcups",
// which prints, and "lpdheld", which is stopped, so that its jobs stay in the CUPS queue. A job that
// arrives while cupsd is down is kept and prints once cupsd is back, across a restart of the server
// too; lpq shows jobs handed to CUPS with their state and lprm removes them through CUPS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HoldingRelay.h"
#include "RawLpdJob.h"
#include "lpd/CLPDListenSocket.h"
#include "lpd/CLpd95Doc.h"
#include "lpd/CPrintQueue.h"
#include "lpd/LpdSettings.h"
#include "platform/EventLog.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Sockets.h"
#include "platform/ui/Printing.h"
#include "support/LoopbackPort.h"
#include "support/PrivateCupsd.h"
#include "support/TestSupport.h"

extern char** environ;
// From libcups (whose header clashes with the platform's socket declarations): the server the calling
// thread asks.
extern "C" void cupsSetServer(const char* server);

namespace qrt::lpd {
namespace {

namespace fs = std::filesystem;

// Waits for a condition with bounded retries, each waiting on a poll of nothing for 50 ms.
template <typename Condition> bool WaitFor(Condition condition, int tries = 400) {
    for (int i = 0; i < tries; ++i) {
        if (condition())
            return true;
        WSAPoll(nullptr, 0, 50);
    }
    return condition();
}

// Two printers whose device is a capture backend that writes each job to a file of the output folder:
// "lpdcups", which prints, and "lpdheld", which is stopped, so that its jobs stay in the CUPS queue.
qrt::test::PrivateCupsd::Options CaptureCups(const std::string& output) {
    qrt::test::PrivateCupsd::Options options;
    options.printers =
        "<Printer lpdcups>\nDeviceURI capture:/ok\nState Idle\nAccepting Yes\nShared No\n</Printer>\n"
        "<Printer lpdheld>\nDeviceURI capture:/held\nState Stopped\nAccepting Yes\nShared No\n</Printer>\n"
        "<Printer lpdclosed>\nDeviceURI capture:/closed\nState Idle\nAccepting No\nShared No\n</Printer>\n";
    options.backends = {
        {"capture", "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct capture \"Capture\" \"Capture\"'; exit 0; }\n"
                    "out='" +
                        output +
                        "'/job-$1\n"
                        "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >\"$out.part\" && mv \"$out.part\" "
                        "\"$out\"\n"}};
    return options;
}

class LpdCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qrt::test::PrivateCupsd::Installed())
            GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
        // Most tests are LPRng's clients talking to the server; a test that sends by hand says so.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = test ? test->name() : "";
        const bool byHand = name == "JobWithAnOverlongUserPrints" || name == "AJobBeingHandedToCupsIsListedOnce" ||
                            name == "AServerKilledDuringTheHandOverLeavesNoEmptyJobAtCups" ||
                            name == "AServerStoppedRightAfterCupsTookTheJobPrintsItOnce" ||
                            name == "ADocumentCupsPrintedAndForgotIsHeldNotSentAgain" ||
                            name == "ADocumentWhoseRequestReachesCupsLatePrintsOnce";
        if (!byHand && (!fs::exists("/usr/bin/lpr") || !fs::exists("/etc/printcap")))
            GTEST_SKIP() << "LPRng's clients are not installed (scripts/setup)";
        // Each test has its own cupsd, spool and printed jobs: none that another test left.
        root = fs::path(qrt::test::TestHome()) / "cups";
        fs::remove_all(root);
        fs::create_directories(root / "out");
        fs::create_directories(root / "in");
        qrt::test::PrivateCupsd::Options options = CaptureCups((root / "out").string());
        if (name == "ADocumentCupsPrintedAndForgotIsHeldNotSentAgain")
            options.confExtra = "PreserveJobHistory No\n";
        cupsd = std::make_unique<qrt::test::PrivateCupsd>((root / "cupsd").string(), options);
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
        document->SetQueue({"lpdclosed", "lpdclosed", true});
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
        std::string out =
            qrt::test::Shell("timeout 60 lpr -l -P " + Queue(queue) + " " + path + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        // The job is handed over when the server sees the connection close.
        ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
        ASSERT_TRUE(document->WaitUntilIdle(60000));
    }
    // The program (not this process's server) set to listen on a free loopback port with the spool and
    // trace given, raw jobs on `rawQueue`: the settings it listens by.
    static NetworkSettings SetUpProgram(const fs::path& spool, const fs::path& trace, const char* rawQueue,
                                        DWORD traceLevel) {
        NetworkSettings network;
        network.listenAddress = "127.0.0.1";
        network.port = qrt::test::FreeLoopbackPort();
        WriteNetworkSettings(network);
        WriteString("SpoolDirectory", spool.string());
        WriteDword("RunMinimized", 1);
        WriteDword("PreformattedJobs", 0, CString("UnixToPcPrinting\\") + rawQueue);
        WriteDword("Trace", traceLevel);
        WriteString("TraceFile", trace.string());
        return network;
    }
    // The program started, asking cupsd through the relay: its pid, or -1.
    static pid_t StartProgramThrough(const qrt::test::HoldingRelay& relay) {
        const std::string direct = std::getenv("CUPS_SERVER");
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(relay.Port())).c_str(), 1);
        pid_t pid = -1;
        const std::string program = qrt::test::BinaryDir() + "/qrtlpd";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const bool started = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
        setenv("CUPS_SERVER", direct.c_str(), 1);
        return started ? pid : -1;
    }
    std::vector<std::string> Printed() {
        std::vector<std::string> jobs;
        for (auto& entry : fs::directory_iterator(root / "out"))
            if (entry.path().extension() != ".part")
                jobs.push_back(qrt::test::ReadFile(entry.path().string()));
        return jobs;
    }

    fs::path root;
    std::unique_ptr<qrt::test::PrivateCupsd> cupsd;
    std::unique_ptr<CLpd95Doc> document;
    std::unique_ptr<CLPDListenSocket> server;
};

TEST_F(LpdCups, JobArrivingWhileCupsIsDownPrintsWhenItIsBackAcrossARestart) {
    cupsd->Stop();
    Lpr("lpdcups", "first", "first job\n");
    auto listing = document->Listing("lpdcups");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].status.rfind("Error", 0), 0u) << listing[0].status;
    std::string lpq = qrt::test::Shell("timeout 60 lpq -P " + Queue("lpdcups") + " 2>&1");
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
            lpq = qrt::test::Shell("timeout 60 lpq -P " + Queue("lpdheld") + " 2>&1");
            return lpq.find("Pending") != std::string::npos || lpq.find("Stopped") != std::string::npos;
        },
        100))
        << lpq;
    auto listing = document->Listing("lpdheld");
    ASSERT_EQ(listing.size(), 1u);
    std::string job = listing[0].job.substr(0, listing[0].job.find('\t'));
    EXPECT_NE(lpq.find(job), std::string::npos) << lpq;

    // A queue that does not exist says so.
    std::string missing = qrt::test::Shell("timeout 60 lpq -P " + Queue("nosuchq") + " 2>&1");
    EXPECT_NE(missing.find("does not exist"), std::string::npos) << missing;

    qrt::test::Shell("timeout 60 lprm -P " + Queue("lpdheld") + " " + job + " 2>&1");
    EXPECT_TRUE(WaitFor([&] { return document->Listing("lpdheld").empty(); }, 200));
    EXPECT_TRUE(Printed().empty());
}

// A long text, many pages when laid out: its hand-over to CUPS takes a while.
std::string LongText() {
    std::string text;
    for (int line = 0; line < 60000; ++line)
        text += "line " + std::to_string(line) + " of a long listing, laid out as text page after page\n";
    return text;
}

// While a job is being handed to CUPS (its first document is with CUPS, its second still being laid
// out), the server lists it once, as printing.
TEST_F(LpdCups, AJobBeingHandedToCupsIsListedOnce) {
    document->SetQueue({"lpdheld", "lpdheld", false});
    ASSERT_TRUE(SendJobFiles(server->Port(), "lpdheld", "Hclient\nPjoe\nldfA001client\nfdfB001client\n",
                             {{"dfA001client", "first\n"}, {"dfB001client", LongText()}}));
    ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
    size_t most = 0;
    bool seenWhileHandingOver = false;
    while (document->IsPrinting()) {
        const auto listing = document->Listing("lpdheld");
        most = std::max(most, listing.size());
        if (!qrt::printing::ListSpoolerJobs("lpdheld").empty() && document->IsPrinting())
            seenWhileHandingOver = true;
        WSAPoll(nullptr, 0, 20);
    }
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_TRUE(seenWhileHandingOver) << "the hand-over ended before a listing saw it";
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(document->Listing("lpdheld").size(), 2u) << "each document is a CUPS job of its own";
}

// The server killed while it hands a job to CUPS leaves no job behind at CUPS (an empty one would stay
// "Paused" where no host can remove it); the job, kept, prints after the restart.
TEST_F(LpdCups, AServerKilledDuringTheHandOverLeavesNoEmptyJobAtCups) {
    StopServer();
    const fs::path spool = root / "program-spool";
    const NetworkSettings network = SetUpProgram(spool, root / "LPD.LOG", "lpdheld", 3);
    const auto start = [&] {
        pid_t pid = -1;
        const std::string program = qrt::test::BinaryDir() + "/qrtlpd";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
    };
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdheld") != ""; };
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor(accepts, 600));
    ASSERT_TRUE(SendJobFiles(network.port, "lpdheld", "Hclient\nPjoe\nfdfA001client\n",
                             {{"dfA001client", LongText()}}));
    std::string state;
    const bool handingOver = WaitFor(
        [&] {
            state = ShortQueueState(network.port, "lpdheld");
            return state.find("\tFrom ") != std::string::npos;
        },
        600);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(handingOver) << state;
    EXPECT_TRUE(qrt::printing::ListSpoolerJobs("lpdheld").empty()) << state;

    pid = start();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitFor([] { return qrt::printing::ListSpoolerJobs("lpdheld").size() == 1; }, 1200))
        << qrt::test::ReadFile((root / "LPD.LOG").string());
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 600));
}

// The server stopped at the moment CUPS has taken a document and before the server has heard so (a relay
// holds back cupsd's answer), by a kill or by a stop of the service (whose answer then comes late or
// never), round after round: after the restart every document of every job has printed exactly once.
TEST_F(LpdCups, AServerStoppedRightAfterCupsTookTheJobPrintsItOnce) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 2);
    const auto start = [&] { return StartProgramThrough(relay); };
    const auto ended = [](pid_t pid) { return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 1200); };
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto queued = [&] {
        const std::string log = cupsd->Log();
        size_t count = 0;
        for (size_t at = log.find("Queued on"); at != std::string::npos; at = log.find("Queued on", at + 1))
            ++count;
        return count;
    };
    enum After { kNothing, kRelease, kDrop };
    struct Round {
        const char* what;
        int signal;
        After after; // what becomes of the held answer once the server is stopping
        std::vector<std::pair<char, std::string>> files; // print-line letter (l raw, f text) and data
    };
    const Round rounds[] = {
        {"killed, a raw file", SIGKILL, kNothing, {{'l', "raw one\n"}}},
        {"killed, a text file", SIGKILL, kNothing, {{'f', "text one\n"}}},
        {"killed at the first of two files", SIGKILL, kNothing, {{'l', "first of two\n"}, {'l', "second of two\n"}}},
        {"stopped, the answer comes late", SIGTERM, kRelease, {{'l', "late answer\n"}}},
        {"stopped, the answer never comes", SIGTERM, kDrop, {{'f', "lost answer\n"}}},
        {"stopped at the first of two files, the answer comes late", SIGTERM, kRelease,
         {{'l', "first, stopped\n"}, {'f', "second, stopped\n"}}},
    };
    size_t documents = 0;
    std::vector<std::string> raw;
    for (size_t round = 0; round < std::size(rounds); ++round) {
        const Round& r = rounds[round];
        SCOPED_TRACE(r.what);
        char number[8];
        std::snprintf(number, sizeof number, "%03zu", round + 1);
        std::string control = "Hclient\nPjoe\n";
        std::vector<std::pair<std::string, std::string>> files;
        for (size_t i = 0; i < r.files.size(); ++i) {
            const std::string name = std::string("df") + static_cast<char>('A' + i) + number + "client";
            control += r.files[i].first + name + "\n";
            files.emplace_back(name, r.files[i].second);
            if (r.files[i].first == 'l')
                raw.push_back(r.files[i].second);
        }
        const size_t queuedBefore = queued();
        relay.Hold(true);
        pid_t pid = start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor(accepts, 600));
        ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", control, files));
        const bool held = WaitFor([&] { return relay.Held() > 0; }, 1200);
        EXPECT_EQ(queued(), queuedBefore + 1) << "cupsd has the job";
        kill(pid, r.signal);
        if (r.after != kNothing) {
            // Once the server is stopping (it no longer listens), the answer comes late or never.
            EXPECT_TRUE(WaitFor([&] { return !accepts(); }, 600));
            if (r.after == kRelease)
                relay.Release();
            else
                relay.Drop();
        }
        const bool stopped = ended(pid);
        relay.Hold(false);
        if (!stopped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(held) << "cupsd never answered a print request";
        ASSERT_TRUE(stopped);

        // The restart finishes the job: nothing of it stays recorded or spooled, and CUPS is done.
        documents += r.files.size();
        pid = start();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(WaitFor(
            [&] {
                return CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() &&
                       fs::is_empty(spool) && qrt::printing::ListSpoolerJobs("lpdcups").empty() &&
                       Printed().size() >= documents;
            },
            1200))
            << qrt::test::ReadFile(trace.string());
        kill(pid, SIGTERM);
        ASSERT_TRUE(ended(pid));
        EXPECT_EQ(Printed().size(), documents) << qrt::test::ReadFile(trace.string());
    }
    EXPECT_EQ(queued(), documents) << "each document went to CUPS once";
    const std::vector<std::string> printed = Printed();
    for (const std::string& bytes : raw)
        EXPECT_EQ(std::count(printed.begin(), printed.end(), bytes), 1) << bytes;
}

// CUPS without job history forgets a job once printed: a server killed while CUPS's answer to the
// hand-over was held back finds no trace of the document at its restart. Sending it again could print it
// twice, so the job is held for the operator and says so in lpq and the trace.
TEST_F(LpdCups, ADocumentCupsPrintedAndForgotIsHeldNotSentAgain) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 2);
    const auto start = [&] { return StartProgramThrough(relay); };
    const auto state = [&] { return QueueState(network.port, "lpdcups", '\x04'); };
    const auto forgotten = [] {
        std::vector<PrintSystemJob> jobs;
        return PrintSystemJobsOf("lpdcups", jobs) && jobs.empty();
    };

    relay.Hold(true);
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return state() != ""; }, 600));
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA001client\n",
                             {{"dfA001client", "printed once\n"}}));
    const bool held = WaitFor([&] { return relay.Held() > 0; }, 1200);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    relay.Drop();
    ASSERT_TRUE(held) << "cupsd never answered a print request";
    ASSERT_TRUE(WaitFor([&] { return Printed().size() == 1 && forgotten(); }, 1200)) << cupsd->Log();

    pid = start();
    ASSERT_GT(pid, 0);
    std::string listing;
    EXPECT_TRUE(WaitFor(
        [&] {
            listing = state();
            return listing.find("Held - ") != std::string::npos || Printed().size() > 1;
        },
        1200))
        << listing;
    EXPECT_NE(listing.find("Held - the print system may have printed document 1 already"), std::string::npos)
        << listing;
    EXPECT_EQ(Printed(), std::vector<std::string>{"printed once\n"});
    EXPECT_NE(qrt::test::ReadFile(trace.string()).find("held for the operator"), std::string::npos);
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 1200));
    EXPECT_EQ(Printed().size(), 1u);
}

// The server stopped (killed, or stopped as a service) once it has sent the whole print request and
// before cupsd has taken it: a relay holds the request back, as a slow link to a cupsd on another host
// would, until the restarted server has asked CUPS about the document. CUPS keeps its job history and does
// not list the document yet; the server waits for the late request instead of sending the document
// again, finds it once CUPS has it, and every document prints once.
TEST_F(LpdCups, ADocumentWhoseRequestReachesCupsLatePrintsOnce) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 2);
    // Longer than any round takes to hand its request over, stop and start again.
    WriteDword("PrintRequestTimeout", static_cast<DWORD>(qrt::test::Scaled(120000) / 1000));
    const int patience = qrt::test::Scaled(90000) / 50;
    const auto start = [&] { return StartProgramThrough(relay); };
    const auto ended = [&](pid_t pid) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, patience);
    };
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto done = [&] {
        return CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() && fs::is_empty(spool) &&
               qrt::printing::ListSpoolerJobs("lpdcups").empty();
    };

    // A document printed first: CUPS's history then reaches back to before the rounds' documents went.
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor(accepts, patience));
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA000client\n",
                             {{"dfA000client", "history\n"}}));
    long long ended0 = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            std::vector<PrintSystemJob> jobs;
            if (!PrintSystemJobsOf("lpdcups", jobs) || jobs.empty() || jobs[0].endedAt == 0 || !done())
                return false;
            ended0 = jobs[0].endedAt;
            return true;
        },
        patience))
        << cupsd->Log();
    kill(pid, SIGTERM);
    ASSERT_TRUE(ended(pid));
    ASSERT_TRUE(WaitFor([&] { return std::time(nullptr) > ended0; }, patience));

    const struct {
        const char* what;
        int signal;
    } rounds[] = {{"killed", SIGKILL}, {"stopped", SIGTERM}};
    std::vector<std::string> documents = {"history\n"};
    for (size_t round = 0; round < std::size(rounds); ++round) {
        SCOPED_TRACE(rounds[round].what);
        const std::string data = std::string(rounds[round].what) + ", its request late\n";
        const std::string file = "dfA00" + std::to_string(round + 1) + "client";
        relay.HoldRequests(true);
        pid = start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor(accepts, patience));
        ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nl" + file + "\n", {{file, data}}));
        const bool whole = WaitFor([&] { return relay.HeldRequests() > 0; }, patience);
        relay.HoldRequests(false);
        kill(pid, rounds[round].signal);
        const bool stopped = ended(pid);
        if (!stopped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(whole) << "the print request never came whole";
        ASSERT_TRUE(stopped);
        EXPECT_EQ(Printed().size(), documents.size()) << "cupsd has not had the request yet";

        pid = start();
        ASSERT_GT(pid, 0);
        std::string listing;
        EXPECT_TRUE(WaitFor(
            [&] {
                listing = QueueState(network.port, "lpdcups", '\x04');
                return listing.find("has not answered whether it took document 1") != std::string::npos ||
                       Printed().size() > documents.size();
            },
            patience))
            << listing;
        relay.Release();
        EXPECT_TRUE(WaitFor([&] { return relay.HeldRequests() == 0; }, patience)) << "cupsd never answered";
        documents.push_back(data);
        EXPECT_TRUE(WaitFor([&] { return done() && Printed().size() >= documents.size(); }, patience))
            << qrt::test::ReadFile(trace.string());
        kill(pid, SIGTERM);
        ASSERT_TRUE(ended(pid));
        std::vector<std::string> printed = Printed();
        std::sort(printed.begin(), printed.end());
        std::vector<std::string> expected = documents;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(printed, expected) << qrt::test::ReadFile(trace.string());
    }
}

// A user line of 60,000 characters (within the control file's limit) names no printer job: the job
// prints under a bounded name and user, and the trace holds no such name.
TEST_F(LpdCups, JobWithAnOverlongUserPrints) {
    const std::string user(60000, 'u');
    const std::string control = "Hclient\nP" + user + "\nldfA001client\nNreport\n";
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", control, "long user\n"));
    ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
    ASSERT_TRUE(WaitFor([&] { return Printed() == std::vector<std::string>{"long user\n"}; }, 600))
        << cupsd->Log();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_EQ(document->RetryFailedJobs(), 0);
}

// A printer that refuses jobs for a reason of its own: the host's lpq and the event log give that reason,
// the log once however often the job is tried again.
TEST_F(LpdCups, PrintersOwnReasonForRefusingIsShown) {
    std::vector<CString> events;
    std::mutex eventsLock;
    SetEventLogSink([&](WORD, const CString&, const CString& text) {
        std::lock_guard guard(eventsLock);
        events.push_back(text);
    });
    Lpr("lpdclosed", "closed", "refused\n");
    document->RetryFailedJobs();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    SetEventLogSink({});
    auto listing = document->Listing("lpdclosed");
    ASSERT_EQ(listing.size(), 1u);
    const CString prefix = "Error - printer refused the job: ";
    ASSERT_EQ(listing[0].status.rfind(prefix, 0), 0u) << listing[0].status;
    const CString reason =
        listing[0].status.substr(prefix.size(), listing[0].status.find(", printed when") - prefix.size());
    EXPECT_FALSE(reason.empty());
    std::string lpq = qrt::test::Shell("timeout 60 lpq -P " + Queue("lpdclosed") + " 2>&1");
    EXPECT_NE(lpq.find(reason.substr(0, 20)), std::string::npos) << lpq;
    std::lock_guard guard(eventsLock);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(reason), std::string::npos) << events[0];
}

} // namespace
} // namespace qrt::lpd
