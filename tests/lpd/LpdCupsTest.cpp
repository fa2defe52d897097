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

#include "CupsSubscriptions.h"
#include "HoldingRelay.h"
#include "RawLpdJob.h"
#include "lpd/CHandOverLog.h"
#include "lpd/CLPDListenSocket.h"
#include "lpd/CLpd95Doc.h"
#include "lpd/CPrintQueue.h"
#include "lpd/CPrintThread.h"
#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "platform/EventLog.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Sockets.h"
#include "platform/Synchronization.h"
#include "platform/ui/Printing.h"
#include "support/LoopbackPort.h"
#include "support/PrivateCupsd.h"
#include "support/TestSupport.h"

extern char** environ;
// From libcups (whose header clashes with the platform's socket declarations): the server the calling
// thread asks.
extern "C" void cupsSetServer(const char* server);
// From libc's pty.h (whose ioctl names clash with the platform's socket declarations).
struct termios;
struct winsize;
extern "C" int forkpty(int* master, char* name, const struct termios* settings, const struct winsize* size);

namespace qrt::lpd {
namespace {

namespace fs = std::filesystem;

// Waits for a condition with bounded retries, each waiting on a poll of nothing for 50 ms; more of them on
// a slow machine or sanitized code (CUPS and the layout of long texts take longer there).
template <typename Condition> bool WaitFor(Condition condition, int tries = 400) {
    const int bound = static_cast<int>(tries * qrt::test::TimeScale());
    for (int i = 0; i < bound; ++i) {
        if (condition())
            return true;
        WSAPoll(nullptr, 0, 50);
    }
    return condition();
}

// What lpq says of a document held for the operator because CUPS restarted after the server asked it, with
// no answer, to let the document print.
const std::string kAskedUnanswered = "Held - the print system may have printed document 1 already: it was "
                                     "asked to print it and did not answer, was restarted since";

// What lpq says of a document CUPS let print and has no record of once restarted, before the server saw the
// job end: all that the server knows.
const std::string kLostAcrossARestart =
    "Held - the print system may have printed document 1 already: it let it "
    "print, was restarted since and now has no record of it; held, not sent "
    "again (lprm removes the job)";

// The witnesses of its restarts that CUPS keeps for the server (the tests' user is the server's).
std::vector<PrintSystemWitness> WitnessesAtCups() {
    std::vector<PrintSystemWitness> witnesses;
    EXPECT_TRUE(PrintSystemWitnesses(witnesses));
    return witnesses;
}

// The lines of a listing that hold the text.
int LinesWith(const std::string& listing, const std::string& text) {
    int count = 0;
    for (size_t start = 0; start < listing.size();) {
        const size_t end = std::min(listing.find('\n', start), listing.size());
        if (listing.substr(start, end - start).find(text) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

// The program's process, ended (killed) however the test ends unless the test ended it.
struct Program {
    pid_t pid = -1;
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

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
        const bool trickled = name.rfind("ATrickledRequest", 0) == 0;
        const bool lost = name.rfind("ADocumentCupsLostInACrash", 0) == 0;
        const bool byHand =
            name == "JobWithAnOverlongUserPrints" || name == "AJobBeingHandedToCupsIsListedOnce" ||
            name == "AServerKilledDuringTheHandOverLeavesNoEmptyJobAtCups" ||
            name == "AServerStoppedRightAfterCupsTookTheJobPrintsItOnce" ||
            name == "ADocumentCupsTookUnheardWaitsHeldAndPrintsOnce" ||
            name == "ADocumentSentWithoutAHoldAndForgottenIsHeldNotSentAgain" ||
            name == "ADocumentWhoseRequestReachesCupsLatePrintsOnce" ||
            name == "AJobRemovedWhileItsRequestIsOnItsWayStaysRemovedAcrossAStop" ||
            name == "AReleaseCupsWantsAPasswordForAsksNobodyAndListsCupsReason" ||
            name == "ADocumentCupsPrintedAndBroughtBackHeldIsNotReleasedAgain" ||
            name == "NoHostWaitsForCupsToLetAJobPrint" ||
            name == "ADocumentWhosePrintAnswerWasLostIsListedOnceWithWhatBecameOfIt" ||
            name == "ADocumentCupsLostBeforeItsReleaseIsListedAsSentAgain" ||
            name == "WhileCupsCannotBeReachedLpqSaysSoAndJobsAreKept" ||
            name == "ADocumentCupsBringsBackAfterAConfirmedReleaseIsTheJobsAndNeverReleased" ||
            name == "AServerWhoseCupsNeverAnswersListensTakesJobsAndStopsWithinSeconds" ||
            name == "AStopEndsWithinSecondsWhileCupsKeepsItsAnswer" ||
            name == "AReleaseNeverReachesAnotherJobThatTookTheDocumentsNumber" ||
            name == "AReleaseLostOnItsWayIsAskedAgainUnlessCupsRestartedSince" ||
            name == "JobsWaitingOnASlowCupsSaySoInLpq" ||
            name == "ADataFileNameWithALineEndIsRefusedAndReachesNoOtherJob" ||
            name == "AnotherUsersJobThatTookALostDocumentsNumberIsListedAndLeftAlone" ||
            name == "AJobHeldForTheOperatorSaysSoWhileCupsIsOutOfReach" ||
            name == "AWitnessAStoppedServerLeftAtCupsIsDroppedAtItsNextStart" ||
            name == "AWitnessCupsBroughtBackIsDroppedAtTheNextStartAndOtherClientsSubscriptionsStay" ||
            name == "AReleasedDocumentCupsLosesWhileItPrintsIsHeldForTheOperator" ||
            name == "ACupsSlowToDropAWitnessHoldsNoJobAndNoListing" ||
            name == "AWitnessCupsBringsBackWhileTheServerRunsIsDroppedWithTheNextOne" ||
            name == "ADocumentCupsAbortedOrItsOperatorCancelledIsHeldForTheOperator" ||
            name == "AnLprmWhoseCancelCupsLosesInACrashIsCancelledAgain" ||
            name == "ADocumentCupsEndedAndForgotAcrossARestartIsHeldWithWhatTheServerKnows" ||
            name == "ADocumentCupsStartsAgainAfterTheServerSawItEndIsSaidInTheTrace" || trickled || lost;
        if (!byHand && (!fs::exists("/usr/bin/lpr") || !fs::exists("/etc/printcap")))
            GTEST_SKIP() << "LPRng's clients are not installed (scripts/setup)";
        // Each test has its own cupsd, spool and printed jobs: none that another test left.
        root = fs::path(qrt::test::TestHome()) / "cups";
        fs::remove_all(root);
        fs::create_directories(root / "out");
        fs::create_directories(root / "in");
        qrt::test::PrivateCupsd::Options options = CaptureCups((root / "out").string());
        if (name == "ADocumentCupsTookUnheardWaitsHeldAndPrintsOnce" ||
            name == "ADocumentSentWithoutAHoldAndForgottenIsHeldNotSentAgain" ||
            name == "ATrickledRequestPrintsOnceAndARemovedJobNeverWithoutJobHistory" ||
            name == "ADocumentCupsLostInACrashBeforeItsReleaseIsSentAgainWithoutJobHistory" ||
            name == "ADocumentCupsEndedAndForgotAcrossARestartIsHeldWithWhatTheServerKnows")
            options.confExtra = "PreserveJobHistory No\n";
        // cupsd saves its jobs only this long after they change (and when it is stopped, not killed): a
        // kill right after a change loses it.
        if (lost || name == "ADocumentCupsPrintedAndBroughtBackHeldIsNotReleasedAgain" ||
            name == "AReleaseNeverReachesAnotherJobThatTookTheDocumentsNumber" ||
            name == "AnotherUsersJobThatTookALostDocumentsNumberIsListedAndLeftAlone" ||
            name == "ADocumentCupsLostBeforeItsReleaseIsListedAsSentAgain" ||
            name == "ADocumentCupsBringsBackAfterAConfirmedReleaseIsTheJobsAndNeverReleased" ||
            name == "AnLprmWhoseCancelCupsLosesInACrashIsCancelledAgain" ||
            name == "ADocumentCupsStartsAgainAfterTheServerSawItEndIsSaidInTheTrace")
            options.confExtra += "DirtyCleanInterval 3600\n";
        // A printer whose jobs only a user who gives a password may release.
        if (name == "AReleaseCupsWantsAPasswordForAsksNobodyAndListsCupsReason") {
            options.printers +=
                "<Printer lpdnorelease>\nDeviceURI capture:/norelease\nState Idle\nAccepting Yes\nShared No\n"
                "OpPolicy norelease\n</Printer>\n";
            options.confExtra +=
                "<Policy norelease>\n<Limit Release-Job>\nAuthType Basic\nRequire user @SYSTEM\n"
                "</Limit>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
        }
        // A printer whose backend fails, and whose jobs CUPS then aborts.
        if (name == "ADocumentCupsAbortedOrItsOperatorCancelledIsHeldForTheOperator") {
            options.printers += "<Printer lpdfails>\nDeviceURI failing:/x\nState Idle\nAccepting Yes\nShared "
                                "No\nErrorPolicy abort-job\n</Printer>\n";
            options.backends.push_back(
                {"failing",
                 "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct failing \"Failing\" \"Failing\"'; exit 0; "
                 "}\nexit 1\n"});
            extraQueues.push_back("lpdfails");
        }
        // A printer whose backend starts (it says so in the gate folder) and prints only once the gate opens.
        if (name == "AReleasedDocumentCupsLosesWhileItPrintsIsHeldForTheOperator" ||
            name == "ADocumentCupsAbortedOrItsOperatorCancelledIsHeldForTheOperator" ||
            name == "ADocumentCupsEndedAndForgotAcrossARestartIsHeldWithWhatTheServerKnows" ||
            name == "ADocumentCupsStartsAgainAfterTheServerSawItEndIsSaidInTheTrace") {
            const std::string gate = (root / "gate").string();
            fs::create_directories(gate);
            options.printers += "<Printer lpdgated>\nDeviceURI gated:/wait\nState Idle\nAccepting "
                                "Yes\nShared No\n</Printer>\n";
            options.backends.push_back(
                {"gated", "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct gated \"Gated\" \"Gated\"'; exit 0; }\n"
                          ": >'" +
                              gate +
                              "'/started-$1\n"
                              "while [ ! -e '" +
                              gate +
                              "'/open ]; do sleep 0.1; done\n"
                              "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >'" +
                              (root / "out").string() + "'/job-$1\n"});
            extraQueues.push_back("lpdgated");
        }
        // cupsd drops a request whose bytes stop for this long, and takes one whose bytes keep coming.
        if (trickled)
            options.confExtra += "Timeout 3\n";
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
        for (const std::string& queue : extraQueues)
            document->SetQueue({queue, queue, true});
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
    // The server of this process started again, its threads asking cupsd through the relay (the test's
    // own thread still asks cupsd itself).
    void StartServerThrough(const qrt::test::HoldingRelay& relay) {
        StopServer();
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(relay.Port())).c_str(), 1);
        StartServer();
    }
    std::string LongState(const std::string& queue) const {
        return QueueState(server->Port(), queue, '\x04');
    }
    // The printer's CUPS jobs that are not finished.
    static std::vector<PrintSystemJob> ActiveAtCups(const std::string& printer) {
        std::vector<PrintSystemJob> jobs;
        PrintSystemJobsOf(printer, jobs);
        std::erase_if(jobs, [](const PrintSystemJob& job) { return !job.active; });
        return jobs;
    }
    std::string Queue(const std::string& name) const {
        return name + "@127.0.0.1%" + std::to_string(server->Port());
    }
    // untilDone: waits until the server has no job printing or waiting (else only until it took the job).
    void Lpr(const std::string& queue, const std::string& name, const std::string& bytes,
             bool untilDone = true) {
        std::string path = (root / "in" / name).string();
        qrt::test::WriteFile(path, bytes);
        int status = -1;
        std::string out =
            qrt::test::Shell("timeout 60 lpr -l -P " + Queue(queue) + " " + path + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        // The job is handed over when the server sees the connection close.
        ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
        if (untilDone) {
            ASSERT_TRUE(document->WaitUntilIdle(60000));
        }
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
        return StartProgramAsking("127.0.0.1:" + std::to_string(relay.Port()));
    }
    // The program started, its print system the server named (as CUPS_SERVER names it): its pid, or -1.
    static pid_t StartProgramAsking(const std::string& printServer) {
        const std::string direct = std::getenv("CUPS_SERVER");
        setenv("CUPS_SERVER", printServer.c_str(), 1);
        pid_t pid = -1;
        const std::string program = qrt::test::BinaryDir() + "/qrtlpd";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const bool started = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
        setenv("CUPS_SERVER", direct.c_str(), 1);
        return started ? pid : -1;
    }
    void TrickledRequestRounds();
    void LostInACrashRounds(bool jobHistory);
    std::vector<std::string> Printed() {
        std::vector<std::string> jobs;
        for (auto& entry : fs::directory_iterator(root / "out"))
            if (entry.path().extension() != ".part")
                jobs.push_back(qrt::test::ReadFile(entry.path().string()));
        return jobs;
    }

    // The gated printer's backend has started a job (and waits for the gate, unless it is open).
    bool GateStarted() const {
        for (const auto& entry : fs::directory_iterator(root / "gate"))
            if (entry.path().filename().string().rfind("started-", 0) == 0)
                return true;
        return false;
    }
    void OpenGate() const { qrt::test::WriteFile((root / "gate" / "open").string(), ""); }
    void CloseGate() const { fs::remove(root / "gate" / "open"); }

    fs::path root;
    std::vector<std::string> extraQueues; // more queues of the server, each on the printer of its name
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

    // The server restarts while cupsd is still down: it keeps the queue of the printer CUPS last listed, and
    // the recorded job waits there with the reason until CUPS is back (the program looks every 10 s).
    StopServer();
    StartServer();
    EXPECT_TRUE(WaitFor([&] {
        listing = document->Listing("lpdcups");
        return listing.size() == 1 &&
               listing[0].status.rfind("Error - the print system cannot be reached", 0) == 0;
    })) << (listing.empty() ? "no job listed" : listing[0].status);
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
        // Only a listing the hand-over outlasted counts: one made as the job ended lists both documents.
        const auto listing = document->Listing("lpdheld");
        if (document->IsPrinting())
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
    const auto ended = [](pid_t pid) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 1200);
    };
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
        {"killed at the first of two files",
         SIGKILL,
         kNothing,
         {{'l', "first of two\n"}, {'l', "second of two\n"}}},
        {"stopped, the answer comes late", SIGTERM, kRelease, {{'l', "late answer\n"}}},
        {"stopped, the answer never comes", SIGTERM, kDrop, {{'f', "lost answer\n"}}},
        {"stopped at the first of two files, the answer comes late",
         SIGTERM,
         kRelease,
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

// CUPS without job history forgets a job once printed. A server killed while CUPS's answer to the
// hand-over was held back: the document went held, so CUPS keeps it (it cannot have printed and been
// forgotten before the server knows), and the restarted server finds it there and lets it print, once.
TEST_F(LpdCups, ADocumentCupsTookUnheardWaitsHeldAndPrintsOnce) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 2);
    const auto start = [&] { return StartProgramThrough(relay); };
    const auto state = [&] { return QueueState(network.port, "lpdcups", '\x04'); };
    const auto heldAtCups = [] {
        std::vector<PrintSystemJob> jobs;
        return PrintSystemJobsOf("lpdcups", jobs) && jobs.size() == 1 && jobs[0].held;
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
    EXPECT_TRUE(heldAtCups()) << cupsd->Log();
    EXPECT_TRUE(Printed().empty());

    pid = start();
    ASSERT_GT(pid, 0);
    std::string listing;
    EXPECT_TRUE(WaitFor(
        [&] {
            listing = state();
            return !Printed().empty() && listing.find("joe") == std::string::npos &&
                   qrt::printing::ListSpoolerJobs("lpdcups").empty();
        },
        1200))
        << listing;
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 1200));
    EXPECT_EQ(Printed(), std::vector<std::string>{"printed once\n"}) << qrt::test::ReadFile(trace.string());
}

// A document that an earlier version of the server sent without a hold, and whose answer it did not hear,
// may have printed and been forgotten (CUPS without job history): CUPS does not list it, so the job is
// held for the operator, not sent again, and says so in lpq and the trace.
TEST_F(LpdCups, ADocumentSentWithoutAHoldAndForgottenIsHeldNotSentAgain) {
    // The job waits for its print turn when the server ends, and stays recorded.
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    ASSERT_EQ(WaitForSingleObject(turn, static_cast<DWORD>(qrt::test::Scaled(5000))), WAIT_OBJECT_0);
    const bool sent = SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "printed once\n");
    const bool received = WaitFor([&] { return !document->HasReceivers(); });
    StopServer();
    SetEvent(turn);
    CloseHandle(turn);
    ASSERT_TRUE(sent && received);
    std::vector<std::string> controls;
    for (auto& entry : fs::directory_iterator(root / "spool"))
        if (entry.path().filename().string().size() == 8)
            controls.push_back(entry.path().string());
    ASSERT_EQ(controls.size(), 1u);

    // What the earlier version left: the log names the document's uuid without an answer; CUPS took the
    // document (no hold), printed it and forgot it.
    const CString uuid = CHandOverLog::NewUuid();
    qrt::test::WriteFile(CHandOverLog::FileName(controls[0]), "0 " + uuid + "\n");
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("lpdcups"), &printer, nullptr));
    DOC_INFO_1 info{};
    info.pDocName = const_cast<LPSTR>("From LOCALHOST for user joe");
    info.pDatatype = const_cast<LPSTR>("RAW");
    qrt::printing::SetNextJobUuid(uuid);
    EXPECT_NE(StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    DWORD written = 0;
    EXPECT_TRUE(StartPagePrinter(printer) &&
                WritePrinter(printer, const_cast<char*>("printed once\n"), 13, &written) &&
                EndPagePrinter(printer) && EndDocPrinter(printer));
    ClosePrinter(printer);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::vector<PrintSystemJob> jobs;
            return Printed().size() == 1 && PrintSystemJobsOf("lpdcups", jobs) && jobs.empty();
        },
        1200))
        << cupsd->Log();

    StartServer();
    std::vector<CPrintQueue::Entry> listing;
    EXPECT_TRUE(WaitFor(
        [&] {
            listing = document->Listing("lpdcups");
            return (listing.size() == 1 && listing[0].status.rfind("Held - ", 0) == 0) ||
                   Printed().size() > 1;
        },
        1200));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].status.rfind("Held - the print system may have printed document 1 already", 0), 0u)
        << listing[0].status;
    EXPECT_EQ(Printed(), std::vector<std::string>{"printed once\n"});
}

// The server stopped (killed, or stopped as a service) once it has sent the whole print request and
// before cupsd has taken it: a relay holds the request back, as a slow link to a cupsd on another host
// would, until the restarted server has asked CUPS about the document. CUPS does not list the document
// yet; the server sends it again, and the late request, which CUPS takes held, is cancelled: every
// document prints once.
TEST_F(LpdCups, ADocumentWhoseRequestReachesCupsLatePrintsOnce) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 2);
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

    // A document printed first, nothing in its way.
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor(accepts, patience));
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA000client\n",
                             {{"dfA000client", "history\n"}}));
    ASSERT_TRUE(WaitFor([&] { return done() && Printed().size() == 1; }, patience)) << cupsd->Log();
    kill(pid, SIGTERM);
    ASSERT_TRUE(ended(pid));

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
        EXPECT_TRUE(WaitFor([&] { return Printed().size() > documents.size(); }, patience))
            << QueueState(network.port, "lpdcups", '\x04');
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

// A job removed (lprm) while its print request is on its way, the server stopped (killed, or stopped as a
// service) before CUPS answered, and started again: the removal holds. The job is not taken up again, and
// the request, which CUPS takes held once it comes, is cancelled: nothing of the job prints.
TEST_F(LpdCups, AJobRemovedWhileItsRequestIsOnItsWayStaysRemovedAcrossAStop) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const int patience = qrt::test::Scaled(60000) / 50;
    const auto start = [&] { return StartProgramThrough(relay); };
    const auto ended = [&](pid_t pid) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, patience);
    };
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    // The request reached cupsd, the server keeps nothing of the job, and CUPS has no job waiting.
    const auto settled = [&] {
        return relay.HeldRequests() == 0 &&
               CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() && fs::is_empty(spool) &&
               qrt::printing::ListSpoolerJobs("lpdcups").empty();
    };

    const struct {
        const char* what;
        int signal;
    } rounds[] = {{"killed", SIGKILL}, {"stopped", SIGTERM}};
    for (size_t round = 0; round < std::size(rounds); ++round) {
        SCOPED_TRACE(rounds[round].what);
        const std::string file = "dfA00" + std::to_string(round + 1) + "client";
        relay.HoldRequests(true);
        pid_t pid = start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor(accepts, patience));
        ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nl" + file + "\n",
                                 {{file, std::string(rounds[round].what) + " after its removal\n"}}));
        const bool whole = WaitFor([&] { return relay.HeldRequests() > 0; }, patience);
        relay.HoldRequests(false);
        RemoveJobsByHand(network.port, "lpdcups", "joe", "joe");
        // Gone from the listing at once, although the server still waits for CUPS's answer.
        const std::string listed = QueueState(network.port, "lpdcups", '\x04');
        EXPECT_EQ(listed.find("joe"), std::string::npos) << listed;
        kill(pid, rounds[round].signal);
        // A stopping server waits for the answer: the request goes on once the server no longer listens.
        if (rounds[round].signal == SIGTERM && WaitFor([&] { return !accepts(); }, patience))
            relay.Release();
        const bool stopped = ended(pid);
        if (!stopped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(whole) << "the print request never came whole";
        ASSERT_TRUE(stopped);

        pid = start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor(accepts, patience));
        relay.Release();
        EXPECT_TRUE(WaitFor(settled, patience))
            << QueueState(network.port, "lpdcups", '\x04') << qrt::test::ReadFile(trace.string());
        kill(pid, SIGTERM);
        ASSERT_TRUE(ended(pid));
        EXPECT_TRUE(Printed().empty()) << qrt::test::ReadFile(trace.string());
    }
}

// A CUPS policy that lets a user release his jobs only with a password, and the server started from a
// terminal: libcups would ask for the password there, and the print worker would wait for ever with the
// printer's turn, so that nothing else printed. Nobody is asked: the job waits held at CUPS, listed with
// CUPS's reason, the next job prints, and lprm removes the held one from CUPS too.
TEST_F(LpdCups, AReleaseCupsWantsAPasswordForAsksNobodyAndListsCupsReason) {
    StopServer();
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const int patience = qrt::test::Scaled(40000) / 50;
    const std::string program = qrt::test::BinaryDir() + "/qrtlpd";
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    std::string shown; // what the program wrote on its terminal
    const auto read = [&] {
        char buffer[512];
        for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<size_t>(n));
    };
    const auto state = [&](const char* queue) {
        read();
        return QueueState(network.port, queue, '\x04');
    };

    ASSERT_TRUE(WaitFor([&] { return state("lpdnorelease") != ""; }, patience));
    ASSERT_TRUE(SendJobFiles(network.port, "lpdnorelease", "Hclient\nPjoe\nldfA001client\n",
                             {{"dfA001client", "held at cups\n"}}));
    std::string listing;
    EXPECT_TRUE(WaitFor(
        [&] {
            listing = state("lpdnorelease");
            return listing.find("did not let it print: ") != std::string::npos;
        },
        patience))
        << listing << "\nterminal: " << shown;
    EXPECT_EQ(shown.find("assword"), std::string::npos) << shown;
    EXPECT_EQ(LinesWith(listing, "joe"), 1) << "the job CUPS holds is the job's, not one of its own\n"
                                            << listing;
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA002client\n",
                             {{"dfA002client", "printed next\n"}}));
    EXPECT_TRUE(WaitFor([&] { return Printed() == std::vector<std::string>{"printed next\n"}; }, patience))
        << state("lpdcups");
    RemoveJobsByHand(network.port, "lpdnorelease", "joe", "joe");
    EXPECT_TRUE(WaitFor(
        [&] {
            return state("lpdnorelease").find("joe") == std::string::npos &&
                   qrt::printing::ListSpoolerJobs("lpdnorelease").empty();
        },
        patience))
        << state("lpdnorelease");
    kill(pid, SIGTERM);
    if (!WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, patience)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(terminal);
    EXPECT_EQ(Printed(), std::vector<std::string>{"printed next\n"});
}

// The server's print requests trickle into cupsd through a relay (a few bytes at a time, as over a slow
// link: cupsd takes a request however late, as long as its bytes keep coming). The server is stopped while
// a request is on its way and started again, or its connection to CUPS breaks while the request goes on,
// and the job is removed while a request of it is on its way; the request then comes whole. Each document
// prints once and a removed one never, although a request the server gave up on reaches CUPS after the
// server sent the document again or the job was removed.
void LpdCups::TrickledRequestRounds() {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const int patience = qrt::test::Scaled(60000) / 50;
    const auto start = [&] { return StartProgramThrough(relay); };
    const auto ended = [&](pid_t pid) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, patience);
    };
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto listing = [&] { return QueueState(network.port, "lpdcups", '\x04'); };
    // Every request has reached cupsd and is answered, the server has nothing left of the job and lists
    // none, and CUPS has no job waiting (a request the server gave up on is cancelled, not kept).
    const auto settled = [&] {
        return relay.Trickling() == 0 && relay.AnswersDue() == 0 &&
               CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() && fs::is_empty(spool) &&
               listing().find("joe") == std::string::npos &&
               qrt::printing::ListSpoolerJobs("lpdcups").empty();
    };

    enum Stop { kKill, kTerm, kCut };
    const struct {
        const char* what;
        Stop stop;
        bool removed; // removed (lprm) while a request of it is on its way
    } rounds[] = {
        {"killed while it sends, then started again", kKill, false},
        {"stopped (SIGTERM) while it sends, then started again", kTerm, false},
        {"killed while it sends, started again and removed while it sends again", kKill, true},
        {"its connection to CUPS broken while the request goes on, then removed", kCut, true},
    };
    std::vector<std::string> expected;
    for (size_t round = 0; round < std::size(rounds); ++round) {
        SCOPED_TRACE(rounds[round].what);
        // Beyond the request's first kilobyte, which goes at once.
        const std::string data = rounds[round].what + std::string("\n") + std::string(1024, '.') + "\n";
        const std::string file = "dfA00" + std::to_string(round + 1) + "client";
        // Slow enough that no request comes whole before the relay is told to hurry.
        relay.Trickle(8);
        pid_t pid = start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor(accepts, patience));
        ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nl" + file + "\n", {{file, data}}));
        const bool onItsWay = WaitFor([&] { return relay.Trickling() > 0; }, patience);
        if (!rounds[round].removed)
            relay.Trickle(0); // a request sent again goes at once
        if (rounds[round].stop == kCut) {
            relay.Cut();
        } else {
            kill(pid, rounds[round].stop == kKill ? SIGKILL : SIGTERM);
            // A stopping server waits for the answer: it comes once the server no longer listens.
            if (rounds[round].stop == kTerm && WaitFor([&] { return !accepts(); }, patience))
                relay.Hurry();
            const bool stopped = ended(pid);
            if (!stopped) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            ASSERT_TRUE(stopped);
            pid = start();
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(WaitFor(accepts, patience));
        }
        ASSERT_TRUE(onItsWay) << "the print request never came whole";
        if (rounds[round].removed) {
            std::string state;
            EXPECT_TRUE(WaitFor(
                [&] {
                    state = listing();
                    return state.find("joe") != std::string::npos;
                },
                patience))
                << state;
            RemoveJobsByHand(network.port, "lpdcups", "joe", "joe");
        } else {
            expected.push_back(data);
            EXPECT_TRUE(WaitFor([&] { return Printed().size() == expected.size(); }, patience));
        }
        relay.Hurry();
        EXPECT_TRUE(WaitFor(settled, patience)) << listing() << qrt::test::ReadFile(trace.string());
        kill(pid, SIGTERM);
        ASSERT_TRUE(ended(pid));
        std::vector<std::string> printed = Printed();
        std::sort(printed.begin(), printed.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(printed, expected) << qrt::test::ReadFile(trace.string());
    }
}

TEST_F(LpdCups, ATrickledRequestPrintsOnceAndARemovedJobNever) {
    TrickledRequestRounds();
}

TEST_F(LpdCups, ATrickledRequestPrintsOnceAndARemovedJobNeverWithoutJobHistory) {
    TrickledRequestRounds();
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

// A document CUPS holds, whose release the server never asked for (it was stopped as a service while
// CUPS's answer was held back, and heard the answer on its way out), and cupsd killed before it saved the
// job: CUPS has no record of it. Held and never let print, it has not printed: the restarted server sends
// it again and it prints once. A held document that CUPS's operator cancelled is listed among CUPS's
// history: nothing of it prints, and the job ends.
void LpdCups::LostInACrashRounds(bool jobHistory) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const int patience = qrt::test::Scaled(60000) / 50;
    const auto ended = [&](pid_t pid) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, patience);
    };
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto closed = [&] {
        const std::string text = qrt::test::ReadFile(trace.string());
        size_t count = 0;
        for (size_t at = text.find("QRTLPD Closed"); at != std::string::npos;
             at = text.find("QRTLPD Closed", at + 1))
            ++count;
        return count;
    };
    const auto cupsJobs = [] {
        std::vector<PrintSystemJob> jobs;
        PrintSystemJobsOf("lpdcups", jobs);
        return jobs;
    };
    const auto settled = [&] {
        const std::vector<PrintSystemJob> jobs = cupsJobs();
        return CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() && fs::is_empty(spool) &&
               std::none_of(jobs.begin(), jobs.end(), [](const PrintSystemJob& job) { return job.active; });
    };

    enum Then { kCupsKilled, kCancelledAtCups };
    struct Round {
        const char* what;
        Then then;
    };
    std::vector<Round> rounds = {{"cupsd killed", kCupsKilled}};
    if (jobHistory)
        rounds.push_back({"cancelled at CUPS", kCancelledAtCups});
    std::vector<std::string> expected;
    for (size_t round = 0; round < rounds.size(); ++round) {
        SCOPED_TRACE(rounds[round].what);
        const std::string data = std::string(rounds[round].what) + " while the document was held\n";
        const std::string file = "dfA00" + std::to_string(round + 1) + "client";
        relay.Hold(true);
        Program program;
        program.pid = StartProgramThrough(relay);
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(WaitFor(accepts, patience));
        ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nl" + file + "\n", {{file, data}}));
        ASSERT_TRUE(WaitFor([&] { return relay.Held() > 0; }, patience)) << "cupsd never answered";
        // The answer comes once the server has told its workers to stop (it then says it closes), and
        // waits for them.
        const size_t closedBefore = closed();
        kill(program.pid, SIGTERM);
        if (WaitFor([&] { return closed() > closedBefore; }, patience))
            relay.Release();
        ASSERT_TRUE(ended(program.pid));
        program.pid = -1;
        std::vector<PrintSystemJob> jobs = cupsJobs();
        ASSERT_EQ(std::count_if(jobs.begin(), jobs.end(), [](const PrintSystemJob& job) { return job.held; }),
                  1)
            << cupsd->Log();
        const PrintSystemJob held =
            *std::find_if(jobs.begin(), jobs.end(), [](const PrintSystemJob& job) { return job.held; });
        if (rounds[round].then == kCupsKilled) {
            ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
            ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
            jobs = cupsJobs();
            ASSERT_TRUE(std::none_of(jobs.begin(), jobs.end(), [&](const PrintSystemJob& job) {
                return job.uuid == held.uuid;
            })) << "cupsd kept the job it had not saved";
            expected.push_back(data);
        } else {
            ASSERT_TRUE(qrt::printing::CancelSpoolerJob("lpdcups", held.id));
        }

        program.pid = StartProgramThrough(relay);
        ASSERT_GT(program.pid, 0);
        EXPECT_TRUE(WaitFor([&] { return settled() && Printed().size() >= expected.size(); }, patience))
            << QueueState(network.port, "lpdcups", '\x04') << qrt::test::ReadFile(trace.string());
        kill(program.pid, SIGTERM);
        ASSERT_TRUE(ended(program.pid));
        program.pid = -1;
        std::vector<std::string> printed = Printed();
        std::sort(printed.begin(), printed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(printed, expected) << qrt::test::ReadFile(trace.string());
    }
}

TEST_F(LpdCups, ADocumentCupsLostInACrashBeforeItsReleaseIsSentAgain) {
    LostInACrashRounds(true);
}

TEST_F(LpdCups, ADocumentCupsLostInACrashBeforeItsReleaseIsSentAgainWithoutJobHistory) {
    LostInACrashRounds(false);
}

// CUPS printed a document the server let print, the answer to that release was lost, and cupsd was killed
// before it noted the print: it brings the document back held (it saved the job held when it was stopped
// before). The server noted the release before it asked for it, and so never releases the document again,
// however it was stopped meanwhile: the job waits for the operator, listed once with the reason, and lprm
// ends it. Meanwhile the job whose answer was lost is listed once, with what became of the request.
TEST_F(LpdCups, ADocumentCupsPrintedAndBroughtBackHeldIsNotReleasedAgain) {
    StopServer();
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const int patience = qrt::test::Scaled(60000) / 50;
    const auto ended = [&](pid_t pid) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, patience);
    };
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto listing = [&] { return QueueState(network.port, "lpdcups", '\x04'); };
    const auto heldAtCups = [] {
        std::vector<PrintSystemJob> jobs;
        return PrintSystemJobsOf("lpdcups", jobs) &&
               std::count_if(jobs.begin(), jobs.end(),
                             [](const PrintSystemJob& job) { return job.active; }) == 1 &&
               std::any_of(jobs.begin(), jobs.end(), [](const PrintSystemJob& job) { return job.held; });
    };
    const auto settled = [&] {
        std::vector<PrintSystemJob> jobs;
        return CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() && fs::is_empty(spool) &&
               PrintSystemJobsOf("lpdcups", jobs) &&
               std::none_of(jobs.begin(), jobs.end(), [](const PrintSystemJob& job) { return job.active; });
    };

    const struct {
        const char* what;
        bool serverKilled; // while the answer is held, rather than running on once it was lost
    } rounds[] = {{"the answer lost", false}, {"the server killed while the answer is held", true}};
    for (size_t round = 0; round < std::size(rounds); ++round) {
        SCOPED_TRACE(rounds[round].what);
        const std::string file = "dfA00" + std::to_string(round + 1) + "client";
        relay.HoldRequests(true, Kind::kRelease);
        Program program;
        program.pid = StartProgramThrough(relay);
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(WaitFor(accepts, patience));
        ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nl" + file + "\n",
                                 {{file, std::string(rounds[round].what) + "\n"}}));
        ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, patience))
            << "no release was asked for";
        // Stopped, cupsd saves the job held; the release then reaches it, and it prints.
        ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
        ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
        relay.Hold(true, Kind::kRelease);
        relay.PassRequests();
        ASSERT_TRUE(WaitFor([&] { return Printed().size() == round + 1; }, patience)) << cupsd->Log();
        if (rounds[round].serverKilled) {
            kill(program.pid, SIGKILL);
            waitpid(program.pid, nullptr, 0);
            program.pid = -1;
            relay.Drop();
        } else {
            relay.Drop();
            std::string state;
            EXPECT_TRUE(WaitFor(
                [&] {
                    state = listing();
                    return state.find("did not answer") != std::string::npos;
                },
                patience))
                << state;
            EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
            EXPECT_EQ(state.find("Success"), std::string::npos) << state;
            kill(program.pid, SIGTERM);
            ASSERT_TRUE(ended(program.pid));
            program.pid = -1;
        }
        // Killed before it noted the print, cupsd brings the job back held.
        ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
        ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
        ASSERT_TRUE(heldAtCups()) << cupsd->Log();

        program.pid = StartProgramThrough(relay);
        ASSERT_GT(program.pid, 0);
        std::string state;
        EXPECT_TRUE(WaitFor(
            [&] {
                state = listing();
                return state.find("Held - the print system may have printed document 1 already") !=
                           std::string::npos ||
                       Printed().size() > round + 1;
            },
            patience))
            << state << qrt::test::ReadFile(trace.string());
        EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
        EXPECT_EQ(Printed().size(), round + 1) << "printed twice";
        EXPECT_TRUE(heldAtCups()) << "let print again";
        RemoveJobsByHand(network.port, "lpdcups", "joe", "joe");
        EXPECT_TRUE(WaitFor(settled, patience)) << listing() << qrt::test::ReadFile(trace.string());
        kill(program.pid, SIGTERM);
        ASSERT_TRUE(ended(program.pid));
        program.pid = -1;
        EXPECT_EQ(Printed().size(), round + 1) << qrt::test::ReadFile(trace.string());
    }
}

// CUPS slow to answer a request to let a job print (a relay holds the request back): every host is served
// while the server waits for that answer. lpq lists the job once; lprm removes it at once, its CUPS job is
// cancelled, and the late request lets nothing print; another host's new job is taken, and prints once CUPS
// has answered.
TEST_F(LpdCups, NoHostWaitsForCupsToLetAJobPrint) {
    StopServer();
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const int patience = qrt::test::Scaled(60000) / 50;
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto listing = [&] { return QueueState(network.port, "lpdcups", '\x04'); };
    const auto activeAtCups = [] {
        std::vector<PrintSystemJob> jobs;
        PrintSystemJobsOf("lpdcups", jobs);
        return std::count_if(jobs.begin(), jobs.end(), [](const PrintSystemJob& job) { return job.active; });
    };

    relay.HoldRequests(true, Kind::kRelease);
    Program program;
    program.pid = StartProgramThrough(relay);
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(WaitFor(accepts, patience));
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA001client\n",
                             {{"dfA001client", "removed while CUPS was slow\n"}}));
    ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, patience)) << "no release was asked for";
    std::string state = listing();
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    RemoveJobsByHand(network.port, "lpdcups", "joe", "joe");
    state = listing();
    EXPECT_EQ(LinesWith(state, "joe"), 0) << state;
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPann\nldfA002client\n",
                             {{"dfA002client", "taken while CUPS was slow\n"}}));
    state = listing();
    EXPECT_EQ(LinesWith(state, "ann"), 1) << state;
    EXPECT_EQ(LinesWith(state, "joe"), 0) << state;
    EXPECT_EQ(relay.Waiting(), 1) << "all of this while the server waited for CUPS's answer";
    // The removed job's CUPS job is cancelled before the request to let it print reaches CUPS.
    EXPECT_TRUE(WaitFor([&] { return activeAtCups() == 0; }, patience))
        << qrt::test::ReadFile(trace.string());

    relay.PassRequests();
    EXPECT_TRUE(WaitFor(
        [&] {
            return Printed().size() == 1 && activeAtCups() == 0 &&
                   CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() &&
                   fs::is_empty(spool);
        },
        patience))
        << listing() << qrt::test::ReadFile(trace.string());
    state = listing();
    EXPECT_EQ(LinesWith(state, "joe"), 0) << state;
    kill(program.pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return waitpid(program.pid, nullptr, WNOHANG) == program.pid; }, patience));
    program.pid = -1;
    EXPECT_EQ(Printed(), std::vector<std::string>{"taken while CUPS was slow\n"});
}

// CUPS took a document held and its answer never came (the connection broke): the job is kept, listed once
// (the document CUPS holds is part of its line) with what became of the request, and prints once when it
// is tried again.
TEST_F(LpdCups, ADocumentWhosePrintAnswerWasLostIsListedOnceWithWhatBecameOfIt) {
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.Hold(true);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "answer lost\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.Held() > 0; }, 600)) << "cupsd never answered";
    relay.Drop();
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find("Error - ") != std::string::npos;
        },
        600))
        << state;
    const std::vector<PrintSystemJob> atCups = ActiveAtCups("lpdcups");
    ASSERT_EQ(atCups.size(), 1u) << cupsd->Log();
    EXPECT_TRUE(atCups[0].held);
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    EXPECT_NE(state.find("did not answer whether it took document 1"), std::string::npos) << state;
    EXPECT_EQ(state.find("not available"), std::string::npos) << state;

    // Tried again, the job waits for its print turn: still one line.
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    ASSERT_EQ(WaitForSingleObject(turn, static_cast<DWORD>(qrt::test::Scaled(5000))), WAIT_OBJECT_0);
    const int retried = document->RetryFailedJobs();
    state = LongState("lpdcups");
    SetEvent(turn);
    CloseHandle(turn);
    EXPECT_EQ(retried, 1);
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    EXPECT_TRUE(WaitFor([&] { return !Printed().empty() && ActiveAtCups("lpdcups").empty(); }, 600));
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_EQ(Printed(), std::vector<std::string>{"answer lost\n"});
    EXPECT_TRUE(fs::is_empty(root / "spool"));
}

// cupsd killed while it held a document whose release was on its way, before it saved it: the release
// reaches the restarted cupsd, which has no such job. The job is listed with what became of its document
// (never CUPS's words about a job number that names nothing now), and prints once when tried again.
TEST_F(LpdCups, ADocumentCupsLostBeforeItsReleaseIsListedAsSentAgain) {
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.HoldRequests(true, Kind::kRelease);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "lost by cupsd\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, 600)) << "no release was asked for";
    ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    ASSERT_TRUE(ActiveAtCups("lpdcups").empty()) << "cupsd kept the job it had not saved";
    relay.PassRequests();
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find("Error - ") != std::string::npos;
        },
        600))
        << state;
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    EXPECT_NE(state.find("lost document 1 before printing it; it is sent again"), std::string::npos) << state;
    EXPECT_EQ(state.find("does not exist"), std::string::npos) << state;

    EXPECT_EQ(document->RetryFailedJobs(), 1);
    EXPECT_TRUE(WaitFor([&] { return !Printed().empty() && ActiveAtCups("lpdcups").empty(); }, 600));
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_EQ(Printed(), std::vector<std::string>{"lost by cupsd\n"});
}

// CUPS out of reach: lpq says so, the queue stays and takes jobs, which are kept with that reason; a server
// started meanwhile keeps the queues of the printers CUPS last listed and says why nothing prints, and one
// it never heard of is not known. Once CUPS is back the job prints, once.
TEST_F(LpdCups, WhileCupsCannotBeReachedLpqSaysSoAndJobsAreKept) {
    cupsd->Stop();
    document->ReloadQueuesIfPrintersChanged();
    std::string state = LongState("lpdcups");
    EXPECT_NE(state.find("The print system cannot be reached"), std::string::npos) << state;
    EXPECT_NE(state.find("No entries"), std::string::npos) << state;
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "kept meanwhile\n"));
    // Listed as printing until its worker finds CUPS out of reach, then kept.
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find("Error - the print system cannot be reached") != std::string::npos;
        },
        600))
        << state;
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;

    StopServer();
    StartServer();
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find("Error - the print system cannot be reached") != std::string::npos;
        },
        600))
        << state;
    EXPECT_NE(state.find("The print system cannot be reached"), std::string::npos) << state;
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    state = ShortQueueState(server->Port(), "neverlisted");
    EXPECT_NE(state.find("is not known now: the print system cannot be reached"), std::string::npos) << state;

    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    document->ReloadQueuesIfPrintersChanged();
    EXPECT_TRUE(WaitFor([&] { return !Printed().empty(); }, 600)) << LongState("lpdcups");
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    state = LongState("lpdcups");
    EXPECT_EQ(state.find("cannot be reached"), std::string::npos) << state;
    EXPECT_EQ(Printed(), std::vector<std::string>{"kept meanwhile\n"});
}

// lprm with no job named (plain, or "lprm -") removes the user's job printing now, here one whose release
// CUPS has not answered yet, and that job only: never another user's job printing, never the user's jobs
// waiting their turn.
TEST_F(LpdCups, LprmWithNoJobRemovesOnlyTheUsersJobPrintingNow) {
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    // The jobs in print order: user, and a star for the one printing.
    const auto jobs = [&] {
        std::string text;
        for (const auto& entry : document->Listing("lpdcups"))
            text += entry.user + (entry.status == "Printing" ? "* " : " ");
        return text;
    };
    const auto lprm = [&](const std::string& job) {
        qrt::test::Shell("timeout 60 lprm -P " + Queue("lpdcups") + job + " 2>&1");
    };

    // Another user's job prints: the user's own waiting job stays.
    relay.HoldRequests(true, Kind::kRelease);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "joe's first\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, 600)) << "no release was asked for";
    Lpr("lpdcups", "waits", "mine, waiting\n", false);
    const std::vector<CPrintQueue::Entry> listing = document->Listing("lpdcups");
    ASSERT_EQ(listing.size(), 2u);
    const std::string me = listing[1].user;
    ASSERT_NE(me, "joe");
    ASSERT_EQ(jobs(), "joe* " + me + " ");
    lprm("");
    EXPECT_EQ(jobs(), "joe* " + me + " ");
    RemoveJobsByHand(server->Port(), "lpdcups", "joe", "001");
    ASSERT_TRUE(WaitFor([&] { return ActiveAtCups("lpdcups").empty(); }, 600)) << cupsd->Log();
    relay.PassRequests();
    ASSERT_TRUE(WaitFor([&] { return Printed().size() == 1; }, 600)) << jobs();
    ASSERT_TRUE(document->WaitUntilIdle(60000));

    // The user's job prints: it goes, the user's and another user's waiting jobs stay.
    relay.HoldRequests(true, Kind::kRelease);
    Lpr("lpdcups", "prints", "mine, printing\n", false);
    ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, 600)) << "no release was asked for";
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "joe's second\n"));
    ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
    Lpr("lpdcups", "later", "mine, later\n", false);
    ASSERT_EQ(jobs(), me + "* joe " + me + " ");
    lprm(" -");
    EXPECT_EQ(jobs(), "joe " + me + " ");
    ASSERT_TRUE(WaitFor([&] { return ActiveAtCups("lpdcups").empty(); }, 600)) << cupsd->Log();
    relay.PassRequests();
    EXPECT_TRUE(WaitFor([&] { return Printed().size() == 3; }, 600)) << jobs();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    std::vector<std::string> printed = Printed();
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (std::vector<std::string>{"joe's second\n", "mine, later\n", "mine, waiting\n"}));
}

// CUPS printed a document the server let print (CUPS confirmed it), and was killed before it noted the
// print: it brings the document back held, after the job ended here. It is the job's: listed under the
// job's own name and user with the reason, never let print again, and lprm by that user cancels it.
TEST_F(LpdCups, ADocumentCupsBringsBackAfterAConfirmedReleaseIsTheJobsAndNeverReleased) {
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.HoldRequests(true, Kind::kRelease);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "printed once\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, 600)) << "no release was asked for";
    // Stopped, cupsd saves the job held; the release then reaches it, is answered, and the job prints.
    ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    relay.PassRequests();
    ASSERT_TRUE(WaitFor([&] { return Printed().size() == 1; }, 600)) << cupsd->Log();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    ASSERT_TRUE(fs::is_empty(root / "spool"));
    // Killed before it noted the print, cupsd brings the job back held.
    ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    std::vector<PrintSystemJob> atCups = ActiveAtCups("lpdcups");
    ASSERT_EQ(atCups.size(), 1u) << cupsd->Log();
    ASSERT_TRUE(atCups[0].held);

    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find("Held - ") != std::string::npos;
        },
        200))
        << state;
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    EXPECT_EQ(state.rfind("001\t", 0), 0u) << state;
    EXPECT_NE(state.find("Held - the print system may have printed document 1 already"), std::string::npos)
        << state;
    EXPECT_NE(state.find("\tjoe\r\n"), std::string::npos) << state;
    atCups = ActiveAtCups("lpdcups");
    ASSERT_EQ(atCups.size(), 1u);
    EXPECT_TRUE(atCups[0].held) << "let print again";

    RemoveJobsByHand(server->Port(), "lpdcups", "ann", "001");
    state = LongState("lpdcups");
    EXPECT_EQ(LinesWith(state, "joe"), 1) << "another user removed it\n" << state;
    RemoveJobsByHand(server->Port(), "lpdcups", "joe", "joe");
    EXPECT_TRUE(WaitFor([&] { return ActiveAtCups("lpdcups").empty(); }, 600)) << cupsd->Log();
    state = LongState("lpdcups");
    EXPECT_EQ(LinesWith(state, "joe"), 0) << state;
    EXPECT_EQ(Printed().size(), 1u);
}

// CUPS_SERVER names a server that takes the connection and never answers (a hung cupsd). The program
// listens at once all the same, takes a host's job for the queue of a printer CUPS listed before, says in lpq
// that the print system does not answer, for the queue and for the job, and a stop ends it within seconds.
// Started again with CUPS answering, it prints the job, once.
TEST_F(LpdCups, AServerWhoseCupsNeverAnswersListensTakesJobsAndStopsWithinSeconds) {
    StopServer();
    qrt::test::SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto ended = [](pid_t pid, int tries) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, tries);
    };

    Program program;
    program.pid = StartProgramAsking("127.0.0.1:" + std::to_string(silent.Port()));
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(WaitFor(accepts, 200)) << "the server does not listen while CUPS does not answer";
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA001client\n",
                             {{"dfA001client", "waited for CUPS\n"}}));
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = QueueState(network.port, "lpdcups", '\x04');
            return state.find("The print system does not answer") != std::string::npos &&
                   LinesWith(state, "has not answered") == 1 && LinesWith(state, "joe") == 1;
        },
        200))
        << state;
    EXPECT_GT(silent.Taken(), 0);
    kill(program.pid, SIGTERM);
    const bool stopped = ended(program.pid, 100);
    EXPECT_TRUE(stopped) << "the stop waited for CUPS";
    if (!stopped) {
        kill(program.pid, SIGKILL);
        waitpid(program.pid, nullptr, 0);
    }
    program.pid = -1;
    EXPECT_TRUE(Printed().empty());

    program.pid = StartProgramAsking(std::getenv("CUPS_SERVER"));
    ASSERT_GT(program.pid, 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            return Printed().size() == 1 &&
                   CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() &&
                   fs::is_empty(spool);
        },
        600))
        << qrt::test::ReadFile(trace.string());
    kill(program.pid, SIGTERM);
    ASSERT_TRUE(ended(program.pid, 600));
    program.pid = -1;
    EXPECT_EQ(Printed(), std::vector<std::string>{"waited for CUPS\n"});
}

// The server stopped (SIGTERM) once CUPS has taken a document, whose answer a relay holds back: the stop
// ends the server within seconds, without the answer; a server started at once listens (the first is gone),
// finds the document CUPS holds and lets it print, once.
TEST_F(LpdCups, AStopEndsWithinSecondsWhileCupsKeepsItsAnswer) {
    StopServer();
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto ended = [](pid_t pid, int tries) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, tries);
    };

    relay.Hold(true);
    Program program;
    program.pid = StartProgramThrough(relay);
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(WaitFor(accepts, 600));
    ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA001client\n",
                             {{"dfA001client", "stopped while CUPS kept its answer\n"}}));
    ASSERT_TRUE(WaitFor([&] { return relay.Held() > 0; }, 600)) << "cupsd never answered";
    kill(program.pid, SIGTERM);
    const bool stopped = ended(program.pid, 100);
    EXPECT_TRUE(stopped) << "the stop waited for CUPS";
    if (!stopped) {
        kill(program.pid, SIGKILL);
        waitpid(program.pid, nullptr, 0);
    }
    program.pid = -1;
    relay.Hold(false);

    program.pid = StartProgramThrough(relay);
    ASSERT_GT(program.pid, 0);
    EXPECT_TRUE(WaitFor(accepts, 200)) << qrt::test::ReadFile(trace.string());
    EXPECT_TRUE(WaitFor(
        [&] {
            return !Printed().empty() &&
                   CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("lpdcups")).empty() &&
                   fs::is_empty(spool) && ActiveAtCups("lpdcups").empty();
        },
        600))
        << qrt::test::ReadFile(trace.string());
    kill(program.pid, SIGTERM);
    ASSERT_TRUE(ended(program.pid, 600));
    program.pid = -1;
    EXPECT_EQ(Printed(), std::vector<std::string>{"stopped while CUPS kept its answer\n"});
}

// The server stopped (SIGTERM: it leaves its print worker waiting) or killed while it waits for CUPS's answer
// to the making of a witness for a release (a relay holds the answer back): CUPS made the witness, and the
// server never heard its number. The server started again drops it, and prints the job once.
TEST_F(LpdCups, AWitnessAStoppedServerLeftAtCupsIsDroppedAtItsNextStart) {
    StopServer();
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    const fs::path spool = root / "program-spool";
    const fs::path trace = root / "LPD.LOG";
    const NetworkSettings network = SetUpProgram(spool, trace, "lpdcups", 3);
    const int patience = qrt::test::Scaled(60000) / 50;
    const auto accepts = [&] { return ShortQueueState(network.port, "lpdcups") != ""; };
    const auto ended = [&](pid_t pid) {
        return WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, patience);
    };
    const struct {
        const char* what;
        int signal;
    } rounds[] = {{"stopped", SIGTERM}, {"killed", SIGKILL}};
    for (size_t round = 0; round < std::size(rounds); ++round) {
        SCOPED_TRACE(rounds[round].what);
        const std::string data = std::string(rounds[round].what) + " in the middle of a release\n";
        relay.Hold(true, Kind::kWitness);
        Program program;
        program.pid = StartProgramThrough(relay);
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(WaitFor(accepts, patience));
        ASSERT_TRUE(SendJobFiles(network.port, "lpdcups", "Hclient\nPjoe\nldfA001client\n",
                                 {{"dfA001client", data}}));
        ASSERT_TRUE(WaitFor([&] { return relay.Held() > 0; }, patience)) << "no witness was asked for";
        ASSERT_TRUE(WaitFor([] { return WitnessesAtCups().size() == 1; }, patience)) << cupsd->Log();
        kill(program.pid, rounds[round].signal);
        ASSERT_TRUE(ended(program.pid));
        program.pid = -1;
        relay.Drop();

        program.pid = StartProgramThrough(relay);
        ASSERT_GT(program.pid, 0);
        EXPECT_TRUE(
            WaitFor([&] { return Printed().size() == round + 1 && WitnessesAtCups().empty(); }, patience))
            << WitnessesAtCups().size() << " witnesses\n"
            << qrt::test::ReadFile(trace.string());
        kill(program.pid, SIGTERM);
        ASSERT_TRUE(ended(program.pid));
        program.pid = -1;
        EXPECT_EQ(Printed().size(), round + 1) << qrt::test::ReadFile(trace.string());
    }
}

// Another user's job, held at CUPS until its owner says (as "lp -H hold" sends it): its number, or 0.
DWORD HeldJobOfAnother(const std::string& printer, const std::string& data) {
    HANDLE handle = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &handle, nullptr))
        return 0;
    DOC_INFO_1 info{};
    info.pDocName = const_cast<LPSTR>("Another user's document");
    info.pDatatype = const_cast<LPSTR>("RAW");
    qrt::printing::SetNextJobUuid(CHandOverLog::NewUuid(), true);
    DWORD written = 0;
    const bool sent =
        StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info)) != 0 && StartPagePrinter(handle) &&
        WritePrinter(handle, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written) &&
        EndPagePrinter(handle) && EndDocPrinter(handle);
    const DWORD id = sent ? qrt::printing::LastDocumentJob(handle) : 0;
    ClosePrinter(handle);
    return id;
}

// CUPS killed before it saved the drop of a witness brings it back at its restart, after the server forgot
// it: the server's next start drops every witness of its making that no document needs, recorded or not.
// Other clients' subscriptions stay, this user's too, whatever they carry.
TEST_F(LpdCups, AWitnessCupsBroughtBackIsDroppedAtTheNextStartAndOtherClientsSubscriptionsStay) {
    StopServer();
    const std::string me = qrt::test::CupsUserName();
    const std::vector<std::string> witnessEvents = {"server-started", "server-stopped", "server-restarted"};
    struct Other {
        const char* what;
        std::string user;
        std::vector<std::string> events;
        const char* printer;
        std::string userData;
        int id = 0;
    } others[] = {
        {"another user's", me + "x", witnessEvents, "", CHandOverLog::NewUuid()},
        {"for other events", me, {"server-started", "job-completed"}, "", CHandOverLog::NewUuid()},
        {"for a printer", me, witnessEvents, "lpdcups", CHandOverLog::NewUuid()},
        {"marked otherwise", me, witnessEvents, "", "urn:uuid:6ba7b810-9dad-31d1-80b4-00c04fd430c8"},
    };
    // Made first: CUPS lists them before the server's, so that they were looked at once that is gone.
    for (Other& other : others) {
        other.id = qrt::test::MakeCupsSubscription(cupsd->Port(), other.user, other.events, other.printer,
                                                   other.userData);
        ASSERT_NE(other.id, 0) << other.what << "\n" << cupsd->Log();
    }
    // The server's own making, left at CUPS with no record of the server's naming it.
    const DWORD job = HeldJobOfAnother("lpdheld", "released\n");
    ASSERT_NE(job, 0u);
    std::vector<PrintSystemJob> jobs;
    ASSERT_TRUE(PrintSystemJobsOf("lpdheld", jobs));
    const auto held =
        std::find_if(jobs.begin(), jobs.end(), [&](const PrintSystemJob& j) { return j.id == job; });
    ASSERT_NE(held, jobs.end());
    DWORD witness = 0;
    ASSERT_EQ(ReleasePrintSystemJob("lpdheld", job, held->uuid,
                                    [&](DWORD made) {
                                        witness = made;
                                        return true;
                                    }),
              PrintSystemAnswer::kDone);
    ASSERT_NE(witness, 0u);
    const auto mine = [&] { return qrt::test::CupsSubscriptionsOf(cupsd->Port(), me); };
    const std::vector<int> before = mine();
    ASSERT_EQ(std::count(before.begin(), before.end(), static_cast<int>(witness)), 1);

    StartServer();
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<int> left = mine();
        return std::find(left.begin(), left.end(), static_cast<int>(witness)) == left.end();
    })) << cupsd->Log();
    StopServer();
    for (const Other& other : others) {
        const std::vector<int> left = qrt::test::CupsSubscriptionsOf(cupsd->Port(), other.user);
        EXPECT_NE(std::find(left.begin(), left.end(), other.id), left.end()) << other.what;
    }
}

// CUPS killed before it saved the drop of a witness brings it back at its restart while the server runs: the
// next drop of a witness of the server's takes it too, not only the server's next start.
TEST_F(LpdCups, AWitnessCupsBringsBackWhileTheServerRunsIsDroppedWithTheNextOne) {
    const DWORD job = HeldJobOfAnother("lpdheld", "released\n");
    ASSERT_NE(job, 0u);
    std::vector<PrintSystemJob> jobs;
    ASSERT_TRUE(PrintSystemJobsOf("lpdheld", jobs));
    const auto held =
        std::find_if(jobs.begin(), jobs.end(), [&](const PrintSystemJob& j) { return j.id == job; });
    ASSERT_NE(held, jobs.end());
    // The server's making, with no record of the server's naming it (it dropped it and forgot it).
    DWORD broughtBack = 0;
    ASSERT_EQ(ReleasePrintSystemJob("lpdheld", job, held->uuid,
                                    [&](DWORD made) {
                                        broughtBack = made;
                                        return true;
                                    }),
              PrintSystemAnswer::kDone);
    ASSERT_NE(broughtBack, 0u);
    ASSERT_EQ(WitnessesAtCups().size(), 1u);

    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "printed\n"));
    ASSERT_TRUE(WaitFor([&] { return Printed().size() == 1; }, 600)) << cupsd->Log();
    EXPECT_TRUE(WaitFor(
        [&] {
            LongState("lpdcups");
            return WitnessesAtCups().empty();
        },
        600))
        << WitnessesAtCups().size();
}

// CUPS took a document held and was killed before it saved the job; restarted, it gave the job's number to
// another user's held job. The server hears CUPS's answer late, with that number: it finds that the number
// names another job now, leaves that job alone (held, as its owner left it) and sends its document again,
// which prints once.
TEST_F(LpdCups, AReleaseNeverReachesAnotherJobThatTookTheDocumentsNumber) {
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.Hold(true);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "joe's document\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.Held() > 0; }, 600)) << "cupsd never answered";
    std::vector<PrintSystemJob> atCups = ActiveAtCups("lpdcups");
    ASSERT_EQ(atCups.size(), 1u) << cupsd->Log();
    const DWORD number = atCups[0].id;
    ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    ASSERT_TRUE(ActiveAtCups("lpdcups").empty()) << "cupsd kept the job it had not saved";
    ASSERT_EQ(HeldJobOfAnother("lpdcups", "another user's document\n"), number) << cupsd->Log();

    relay.Release();
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find("Error - the print system lost document 1 before printing it") !=
                   std::string::npos;
        },
        600))
        << state;
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    EXPECT_TRUE(WaitFor([&] { return !Printed().empty(); }, 600)) << LongState("lpdcups");
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_EQ(Printed(), std::vector<std::string>{"joe's document\n"});
    // The printed copy is out before CUPS marks its job completed.
    EXPECT_TRUE(WaitFor(
        [&] {
            atCups = ActiveAtCups("lpdcups");
            return atCups.size() == 1;
        },
        600));
    ASSERT_EQ(atCups.size(), 1u);
    EXPECT_EQ(atCups[0].id, number);
    EXPECT_TRUE(atCups[0].held) << "the other user's job was let print";
}

// As above, another user's held job took the number of a document CUPS lost: it is listed as that user's
// whatever becomes of the server's job, which was only ever that number's before: kept, sent again and
// waiting for its release, and removed.
TEST_F(LpdCups, AnotherUsersJobThatTookALostDocumentsNumberIsListedAndLeftAlone) {
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.Hold(true);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "joe's document\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.Held() > 0; }, 600)) << "cupsd never answered";
    std::vector<PrintSystemJob> atCups = ActiveAtCups("lpdcups");
    ASSERT_EQ(atCups.size(), 1u) << cupsd->Log();
    const DWORD number = atCups[0].id;
    ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    ASSERT_EQ(HeldJobOfAnother("lpdcups", "another user's document\n"), number) << cupsd->Log();
    const auto listed = [&](const char* when, int joe) {
        const std::string state = LongState("lpdcups");
        EXPECT_EQ(LinesWith(state, "Another user's document"), 1) << when << "\n" << state;
        EXPECT_EQ(LinesWith(state, "joe"), joe) << when << "\n" << state;
    };

    relay.Release();
    EXPECT_TRUE(WaitFor([&] { return LongState("lpdcups").find("Error - ") != std::string::npos; }, 600));
    listed("kept", 1);
    relay.HoldRequests(true, Kind::kRelease);
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, 600)) << "no release was asked for";
    listed("sent again", 1);
    RemoveJobsByHand(server->Port(), "lpdcups", "joe", "joe");
    EXPECT_TRUE(WaitFor([&] { return ActiveAtCups("lpdcups").size() == 1; }, 600)) << cupsd->Log();
    listed("removed", 0);
    relay.Drop();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    atCups = ActiveAtCups("lpdcups");
    ASSERT_EQ(atCups.size(), 1u);
    EXPECT_EQ(atCups[0].id, number);
    EXPECT_TRUE(atCups[0].held) << "the other user's job was let print";
    EXPECT_TRUE(Printed().empty());
}

// The request to let a held document print is lost on its way (a relay drops it; the server hears nothing).
// CUPS still holds the document and has not restarted since, so the release never reached it: tried again,
// the job is let print, once. Lost again, and CUPS restarted meanwhile (stopped and started): it may have
// printed the document (a CUPS killed after it printed brings it back held), so the job waits for the
// operator, and lpq says that CUPS restarted since; lprm removes it.
TEST_F(LpdCups, AReleaseLostOnItsWayIsAskedAgainUnlessCupsRestartedSince) {
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    const auto lose = [&](const std::string& user, const std::string& data) {
        relay.HoldRequests(true, Kind::kRelease);
        ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nP" + user + "\nldfA001client\n", data));
        ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, 600)) << "no release was asked for";
        relay.Drop();
        std::string state;
        EXPECT_TRUE(WaitFor(
            [&] {
                state = LongState("lpdcups");
                return state.find("did not answer whether it lets document 1 print") != std::string::npos;
            },
            600))
            << state;
        const std::vector<PrintSystemJob> atCups = ActiveAtCups("lpdcups");
        ASSERT_EQ(atCups.size(), 1u);
        EXPECT_TRUE(atCups[0].held);
    };

    lose("joe", "released again\n");
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    EXPECT_TRUE(WaitFor([&] { return !Printed().empty() && ActiveAtCups("lpdcups").empty(); }, 600))
        << LongState("lpdcups");
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_TRUE(document->Listing("lpdcups").empty());
    EXPECT_EQ(Printed(), std::vector<std::string>{"released again\n"});

    lose("ann", "held for the operator\n");
    ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find(kAskedUnanswered) != std::string::npos;
        },
        600))
        << state;
    EXPECT_EQ(LinesWith(state, "ann"), 1) << state;
    // The request never reached CUPS: the reason says only what the server knows of it.
    EXPECT_EQ(state.find("told"), std::string::npos) << state;
    EXPECT_EQ(Printed(), std::vector<std::string>{"released again\n"});
    RemoveJobsByHand(server->Port(), "lpdcups", "ann", "ann");
    EXPECT_TRUE(WaitFor([&] { return ActiveAtCups("lpdcups").empty(); }, 600)) << cupsd->Log();
    EXPECT_EQ(Printed(), std::vector<std::string>{"released again\n"});
    // Neither the document let print nor the one held for the operator and removed left a witness at CUPS.
    EXPECT_TRUE(WaitFor([] { return WitnessesAtCups().empty(); }, 600)) << WitnessesAtCups().size();
}

// A job held for the operator (its release lost on its way, CUPS restarted since) says so with its reason in
// a server started again while CUPS is out of reach (nothing listens at its port) or never answers, never
// that it waits to print; once CUPS answers it is still held, and nothing printed.
TEST_F(LpdCups, AJobHeldForTheOperatorSaysSoWhileCupsIsOutOfReach) {
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.HoldRequests(true, Kind::kRelease);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPann\nldfA001client\n", "may have printed\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.HeldRequests() > 0; }, 600)) << "no release was asked for";
    relay.Drop();
    ASSERT_TRUE(WaitFor([&] { return LongState("lpdcups").find("Error - ") != std::string::npos; }, 600));
    ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    const std::string held = kAskedUnanswered;
    const auto heldLine = [&] {
        std::string state;
        const bool shown = WaitFor(
            [&] {
                state = LongState("lpdcups");
                return state.find(held) != std::string::npos;
            },
            600);
        EXPECT_TRUE(shown) << state;
        EXPECT_EQ(LinesWith(state, "user ann"), 1) << state;
    };
    heldLine();

    const std::string direct = std::getenv("CUPS_SERVER");
    {
        SCOPED_TRACE("nothing listens");
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(qrt::test::FreeLoopbackPort())).c_str(), 1);
        StopServer();
        StartServer();
        heldLine();
    }
    {
        SCOPED_TRACE("never answers");
        qrt::test::SilentServer silent;
        ASSERT_NE(silent.Port(), 0);
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(silent.Port())).c_str(), 1);
        StopServer();
        StartServer();
        heldLine();
        StopServer();
    }
    setenv("CUPS_SERVER", direct.c_str(), 1);
    StartServer();
    heldLine();
    EXPECT_TRUE(Printed().empty());
}

// CUPS slow to take a document (a relay holds its answer): lpq says that the print system does not answer,
// for the queue, for the job handing its document over and for the one waiting behind it; both print once
// it answers.
TEST_F(LpdCups, JobsWaitingOnASlowCupsSaySoInLpq) {
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.Hold(true);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "first\n"));
    ASSERT_TRUE(WaitFor([&] { return relay.Held() > 0; }, 600)) << "cupsd never answered";
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPann\nldfA001client\n", "second\n"));
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdcups");
            return state.find("The print system does not answer") != std::string::npos &&
                   LinesWith(state, "has not answered") == 2 && LinesWith(state, "joe") == 1 &&
                   LinesWith(state, "ann") == 1;
        },
        600))
        << state;
    relay.Release();
    EXPECT_TRUE(WaitFor([&] { return Printed().size() == 2; }, 600)) << LongState("lpdcups");
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    state = LongState("lpdcups");
    EXPECT_EQ(state.find("answer"), std::string::npos) << state;
}

// A host's data file named with a line end and the path of another job's data file, sent before its control
// file (cupsd stopped, so that the jobs wait in the spool): the name is refused before anything of it is
// kept, the other job keeps its own files, which print once CUPS is back, and nothing of the refused job is
// left.
TEST_F(LpdCups, ADataFileNameWithALineEndIsRefusedAndReachesNoOtherJob) {
    cupsd->Stop();
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "joe's own\n"));
    ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    const auto spoolFiles = [&] {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(root / "spool"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> kept = spoolFiles();
    const auto data =
        std::find_if(kept.begin(), kept.end(), [](const std::string& n) { return n[0] == 'D'; });
    ASSERT_NE(data, kept.end());
    const std::string dataPath = (root / "spool" / *data).string();

    const bool sent =
        SendJobFiles(server->Port(), "lpdcups", "Hother\nPeve\nldfB002other\n",
                     {{"dfB002other=" + dataPath + "\rY", "forged\n"}, {"dfB002other", "eve's\n"}}, true);
    EXPECT_FALSE(sent) << "a name with a line end was taken";
    ASSERT_TRUE(WaitFor([&] { return !document->HasReceivers(); }));
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_EQ(spoolFiles(), kept);
    EXPECT_EQ(qrt::test::ReadFile(dataPath), "joe's own\n");

    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    EXPECT_TRUE(WaitFor([&] { return !Printed().empty(); }, 600)) << LongState("lpdcups");
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    EXPECT_EQ(Printed(), std::vector<std::string>{"joe's own\n"});
    EXPECT_TRUE(fs::is_empty(root / "spool"));
}

} // namespace
} // namespace qrt::lpd

namespace qrt::lpd {
namespace {

// CUPS stopped while its backend prints a released document, the job's files gone at its restart: CUPS no
// longer knows the job, which may have printed. lpq lists it held for the operator with that reason and the
// trace says so; it is not sent again, and lprm removes it.
TEST_F(LpdCups, AReleasedDocumentCupsLosesWhileItPrintsIsHeldForTheOperator) {
    const fs::path trace = root / "LPD.LOG";
    SetTraceSettings(1, trace.string());
    ASSERT_TRUE(
        SendJob(server->Port(), "lpdgated", "Hclient\nPjoe\nldfA001client\n", "lost while printing\n"));
    const auto started = [&] {
        for (const auto& entry : fs::directory_iterator(root / "gate"))
            if (entry.path().filename().string().rfind("started-", 0) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(started, 600)) << cupsd->Log();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
    for (const auto& entry : fs::directory_iterator(root / "cupsd" / "spool"))
        if (entry.is_regular_file())
            fs::remove(entry.path());
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    const std::string held = kLostAcrossARestart;
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdgated");
            return state.find(held) != std::string::npos;
        },
        600))
        << state << cupsd->Log();
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    EXPECT_NE(
        qrt::test::ReadFile(trace.string()).find("held for the operator : the print system may have printed"),
        std::string::npos)
        << qrt::test::ReadFile(trace.string());
    EXPECT_TRUE(ActiveAtCups("lpdgated").empty()) << "sent again";
    RemoveJobsByHand(server->Port(), "lpdgated", "joe", "joe");
    EXPECT_TRUE(WaitFor([&] { return LongState("lpdgated").find("joe") == std::string::npos; }, 600))
        << LongState("lpdgated");
    EXPECT_TRUE(WaitFor([] { return WitnessesAtCups().empty(); }, 600)) << WitnessesAtCups().size();
    EXPECT_TRUE(Printed().empty());
    SetTraceSettings(0, "");
}

// CUPS slow to answer the drop of a witness (a relay holds its answer): no job waits for that answer, and lpq
// never says that the print system does not answer.
TEST_F(LpdCups, ACupsSlowToDropAWitnessHoldsNoJobAndNoListing) {
    using Kind = qrt::test::HoldingRelay::Kind;
    qrt::test::HoldingRelay relay(cupsd->Port());
    ASSERT_NE(relay.Port(), 0);
    StartServerThrough(relay);
    relay.Hold(true, Kind::kDropWitness);
    ASSERT_TRUE(SendJob(server->Port(), "lpdcups", "Hclient\nPjoe\nldfA001client\n", "first\n"));
    ASSERT_TRUE(WaitFor(
        [&] {
            LongState("lpdcups"); // a look, after which the witness of the printed document goes
            return relay.Held() > 0;
        },
        600))
        << "no witness was dropped";
    // Looks go on meanwhile: each lpq is answered from a fresh look, none after the server's full wait.
    for (int i = 0; i < 3; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        LongState("lpdcups");
        EXPECT_LT(std::chrono::steady_clock::now() - asked,
                  std::chrono::milliseconds(CLpd95Doc::kListingWaitMs - 1000));
    }
    const auto heldSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendJobFiles(server->Port(), "lpdcups", "Hclient\nPann\nldfA002client\n",
                             {{"dfA002client", "second\n"}}));
    EXPECT_TRUE(WaitFor([&] { return Printed().size() == 2; }, 600)) << LongState("lpdcups");
    // Past the time after which a question CUPS leaves unanswered is listed so.
    const auto slow = std::chrono::milliseconds(CPrintQueue::kSlowAnswerMs + 1000);
    ASSERT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() - heldSince > slow; }));
    const std::string state = LongState("lpdcups");
    EXPECT_GT(relay.Held(), 0);
    EXPECT_EQ(state.find("not answer"), std::string::npos) << state;
    relay.Release();
    EXPECT_TRUE(WaitFor(
        [&] {
            LongState("lpdcups");
            return WitnessesAtCups().empty();
        },
        600))
        << WitnessesAtCups().size();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
}

// CUPS ends a document the server let print otherwise than by printing it: its backend fails and CUPS aborts
// the job, or its operator cancels the job while it prints (as `cancel -a` does). Nothing says what came out:
// the job is held for the operator with that reason (lpq, the trace), never said to have ended at the
// printer, and lprm removes it.
TEST_F(LpdCups, ADocumentCupsAbortedOrItsOperatorCancelledIsHeldForTheOperator) {
    const fs::path trace = root / "LPD.LOG";
    SetTraceSettings(3, trace.string());
    const struct {
        const char* printer;
        bool cancelled; // by the operator while its backend runs, else its backend fails
        const char* reason;
    } rounds[] = {
        {"lpdfails", false,
         "the print system aborted document 1 (its printer or a filter failed) and it may not have printed, "
         "or "
         "not whole; held, not sent again (lprm removes the job)"},
        {"lpdgated", true,
         "document 1 was cancelled at the print system before it ended and may not have printed, or not "
         "whole; "
         "held, not sent again (lprm removes the job)"},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.printer);
        ASSERT_TRUE(
            SendJob(server->Port(), round.printer, "Hclient\nPjoe\nldfA001client\n", "not printed\n"));
        ASSERT_TRUE(document->WaitUntilIdle(60000));
        if (round.cancelled) {
            ASSERT_TRUE(WaitFor([&] { return GateStarted(); }, 600)) << cupsd->Log();
            const std::vector<PrintSystemJob> jobs = ActiveAtCups(round.printer);
            ASSERT_EQ(jobs.size(), 1u);
            ASSERT_EQ(CancelPrintSystemJob(round.printer, jobs[0].id, jobs[0].uuid),
                      PrintSystemAnswer::kDone);
        }
        std::string state;
        EXPECT_TRUE(WaitFor(
            [&] {
                state = LongState(round.printer);
                return state.find(std::string("Held - ") + round.reason) != std::string::npos;
            },
            600))
            << state << cupsd->Log();
        EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
        const std::string log = qrt::test::ReadFile(trace.string());
        EXPECT_NE(log.find(std::string("held for the operator : ") + round.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("ended at the printer"), std::string::npos) << log;
        RemoveJobsByHand(server->Port(), round.printer, "joe", "joe");
        EXPECT_TRUE(WaitFor([&] { return LongState(round.printer).find("joe") == std::string::npos; }, 600))
            << LongState(round.printer);
    }
    EXPECT_TRUE(Printed().empty());
    SetTraceSettings(0, "");
}

// A host removes a job CUPS has (lprm), and cupsd is killed before it saved the cancel: restarted, it has the
// job unfinished again. The server cancels it again, and the host never sees it.
TEST_F(LpdCups, AnLprmWhoseCancelCupsLosesInACrashIsCancelledAgain) {
    ASSERT_TRUE(SendJob(server->Port(), "lpdheld", "Hclient\nPjoe\nldfA001client\n", "never printed\n"));
    ASSERT_TRUE(WaitFor([] {
        const std::vector<PrintSystemJob> jobs = ActiveAtCups("lpdheld");
        return jobs.size() == 1 && !jobs[0].held;
    }));
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    // Stopped, cupsd saves the job (its printer is stopped: it waits there).
    ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    ASSERT_TRUE(WaitFor([&] { return LinesWith(LongState("lpdheld"), "joe") == 1; }, 600))
        << LongState("lpdheld");
    RemoveJobsByHand(server->Port(), "lpdheld", "joe", "joe");
    ASSERT_TRUE(WaitFor(
        [&] {
            LongState("lpdheld");
            return ActiveAtCups("lpdheld").empty();
        },
        600))
        << cupsd->Log();
    // Killed before it saved the cancel, cupsd brings the job back.
    ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    ASSERT_EQ(ActiveAtCups("lpdheld").size(), 1u) << "cupsd saved the cancel";
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdheld");
            return ActiveAtCups("lpdheld").empty();
        },
        600))
        << cupsd->Log();
    EXPECT_EQ(LinesWith(state, "joe"), 0) << state;
    EXPECT_EQ(LinesWith(LongState("lpdheld"), "joe"), 0);
}

// CUPS without job history ends a document the server let print and forgets it, and is restarted, all before
// the server looked (it was stopped meanwhile). The job is held for the operator with what the server knows:
// that CUPS let it print, was restarted since and has no record of it; not that CUPS lost it before it ended.
TEST_F(LpdCups, ADocumentCupsEndedAndForgotAcrossARestartIsHeldWithWhatTheServerKnows) {
    ASSERT_TRUE(
        SendJob(server->Port(), "lpdgated", "Hclient\nPjoe\nldfA001client\n", "printed, then forgotten\n"));
    ASSERT_TRUE(WaitFor([&] { return GateStarted(); }, 600)) << cupsd->Log();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    StopServer();
    OpenGate();
    ASSERT_TRUE(WaitFor([&] { return Printed().size() == 1 && ActiveAtCups("lpdgated").empty(); }, 600))
        << cupsd->Log();
    ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    StartServer();
    std::string state;
    EXPECT_TRUE(WaitFor(
        [&] {
            state = LongState("lpdgated");
            return state.find("Held - ") != std::string::npos;
        },
        600))
        << state;
    EXPECT_NE(state.find(kLostAcrossARestart), std::string::npos) << state;
    EXPECT_EQ(LinesWith(state, "joe"), 1) << state;
    EXPECT_EQ(Printed().size(), 1u) << "sent again";
}

// cupsd runs again a job the server saw end (killed before it saved the end, it finds the job unfinished in
// its records, as it would in records restored from a backup): the trace says so.
TEST_F(LpdCups, ADocumentCupsStartsAgainAfterTheServerSawItEndIsSaidInTheTrace) {
    const fs::path trace = root / "LPD.LOG";
    SetTraceSettings(3, trace.string());
    ASSERT_TRUE(SendJob(server->Port(), "lpdgated", "Hclient\nPjoe\nldfA001client\n", "printed twice\n"));
    ASSERT_TRUE(WaitFor([&] { return GateStarted(); }, 600)) << cupsd->Log();
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    // Stopped while the backend runs, cupsd saves the job to print it at its next start.
    ASSERT_TRUE(cupsd->EndDaemon(SIGTERM));
    OpenGate();
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    ASSERT_TRUE(WaitFor([&] { return Printed().size() == 1; }, 600)) << cupsd->Log();
    ASSERT_TRUE(WaitFor(
        [&] {
            LongState("lpdgated");
            return !CPrintQueue::WatchesReleased("lpdgated");
        },
        600));
    ASSERT_NE(qrt::test::ReadFile(trace.string()).find("document 1 ended at the printer"), std::string::npos)
        << qrt::test::ReadFile(trace.string());
    CloseGate();
    ASSERT_TRUE(cupsd->EndDaemon(SIGKILL));
    ASSERT_TRUE(cupsd->Start()) << cupsd->Log();
    ASSERT_EQ(ActiveAtCups("lpdgated").size(), 1u) << "cupsd saved the end";
    EXPECT_TRUE(WaitFor(
        [&] {
            LongState("lpdgated");
            return qrt::test::ReadFile(trace.string())
                       .find("document 1, which ended at the printer, is to print "
                             "again") != std::string::npos;
        },
        600))
        << qrt::test::ReadFile(trace.string());
    SetTraceSettings(0, "");
}

} // namespace
} // namespace qrt::lpd
