// The document and its helpers: queue names, the job counter, jobs that survive a restart, the spool
// clean-up, the control-file reader and the text layout.
#include "LpdFixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lpd/CControlFile.h"
#include "lpd/CHandOverLog.h"
#include "lpd/CLpdAutomationServer.h"
#include "lpd/CLpdDocDispatch.h"
#include "lpd/CTextLayout.h"
#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "platform/COleDispatchDriver.h"
#include "platform/SpecialFolders.h"
#include "platform/Synchronization.h"

namespace qrt::lpd::test {
namespace {

TEST(LpdQueueNames, DefaultNamesAreMadeUnique) {
    EXPECT_EQ(CPrintQueue::DefaultQueueName("HP LaserJet 4"), "HP");
    EXPECT_EQ(CPrintQueue::DefaultQueueName("\\\\srv\\Laser"), "Laser");
    EXPECT_EQ(CPrintQueue::DefaultQueueName("Local"), "Local");
    EXPECT_EQ(CPrintQueue::DefaultQueueName(" x"), "QUEUE");
    EXPECT_EQ(CPrintQueue::PrinterKey("\\\\srv\\Laser"), "UnixToPcPrinting\\//srv/Laser");

    for (const char* name : {"HP LaserJet 4", "HP Color", "HP Mono"})
        qrt::printing::AddFilePrinter(name, qrt::test::TestHome() + "/hp/");
    CLpd95Doc document;
    document.LoadQueues(false);
    std::vector<CString> names;
    for (const auto& q : document.GetQueues())
        if (q.printer.rfind("HP", 0) == 0)
            names.push_back(q.queueName);
    EXPECT_EQ(names, (std::vector<CString>{"HP", "HP2", "HP3"}));
    for (const char* name : {"HP LaserJet 4", "HP Color", "HP Mono"})
        qrt::printing::RemoveFilePrinter(name);
}

TEST_F(LpdFixture, QueuesFollowThePrintersOfTheMachine) {
    qrt::printing::AddFilePrinter("Added Printer", (root / "out").string() + "/");
    document->ReloadQueuesIfPrintersChanged();
    CString printer;
    EXPECT_TRUE(document->FindPrinterByQueueName("Added", &printer));
    EXPECT_TRUE(document->FindPrinterByQueueName("lp", &printer)) << "kept queues keep their settings";
    qrt::printing::RemoveFilePrinter("Added Printer");
    document->ReloadQueuesIfPrintersChanged();
    EXPECT_FALSE(document->FindPrinterByQueueName("Added", &printer));
}

TEST_F(LpdFixture, JobCounterWrapsAfter10000) {
    WriteDword("JobNumber", 10000);
    EXPECT_EQ(document->NextJobNumber(), 10000u);
    EXPECT_EQ(document->NextJobNumber(), 1u);
    EXPECT_EQ(document->MakeDataFileName(7, 2), spool + "/DF000007.002");
}

TEST_F(LpdFixture, JobInterruptedByShutdownPrintsAtTheNextStart) {
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    ASSERT_EQ(WaitForSingleObject(turn, static_cast<DWORD>(qrt::test::Scaled(5000))), WAIT_OBJECT_0);
    MemoryLink link;
    auto receiver = Receiver(link);
    Feed(*receiver, Job("lp", Control("client", "joe", {"ldfA123client"}), {{"dfA123client", "again"}}));
    receiver->PeerClosed();
    receiver.reset();
    document.reset(); // the worker is cancelled while it waits for its turn
    SetEvent(turn);
    CloseHandle(turn);
    EXPECT_TRUE(fs::is_empty(root / "out"));

    document = std::make_unique<CLpd95Doc>();
    document->OnNewDocument();
    EXPECT_EQ(Printed(), std::vector<std::string>{"again"});
    EXPECT_EQ(SpoolFiles(), 0u);
}

// A job taken up again goes on from its hand-over log: a document the printer answered for is passed
// over, one sent without an answer is sent again (a file printer keeps no jobs to ask about), and a
// log line the server did not finish writing counts for nothing.
TEST_F(LpdFixture, JobTakenUpAgainPassesOverTheDocumentsThePrinterHas) {
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    ASSERT_EQ(WaitForSingleObject(turn, static_cast<DWORD>(qrt::test::Scaled(5000))), WAIT_OBJECT_0);
    MemoryLink link;
    auto receiver = Receiver(link);
    Feed(*receiver, Job("lp", Control("client", "joe", {"ldfA123client", "ldfA123client", "ldfB123client"}),
                        {{"dfA123client", "A"}, {"dfB123client", "B"}}));
    receiver->PeerClosed();
    receiver.reset();
    document.reset();
    SetEvent(turn);
    CloseHandle(turn);
    std::vector<std::string> controls;
    for (auto& entry : fs::directory_iterator(spool))
        if (entry.path().filename().string().size() == 8)
            controls.push_back(entry.path().string());
    ASSERT_EQ(controls.size(), 1u);
    qrt::test::WriteFile(CHandOverLog::FileName(controls[0]),
                         "0 urn:uuid:00000000-0000-4000-8000-000000000001 41\n"
                         "1 urn:uuid:00000000-0000-4000-8000-000000000002\n"
                         "2 urn:uuid:00000000-0000-4000-8000-00000000");

    document = std::make_unique<CLpd95Doc>();
    document->OnNewDocument();
    std::vector<std::string> printed = Printed();
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SpoolFiles(), 0u);
}

// Jobs waiting for the printer are listed, and print, in the order they came.
TEST_F(LpdFixture, WaitingJobsAreListedAndPrintedInTheOrderTheyCame) {
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    ASSERT_EQ(WaitForSingleObject(turn, static_cast<DWORD>(qrt::test::Scaled(5000))), WAIT_OBJECT_0);
    std::vector<std::string> expected;
    for (int n = 1; n <= 6; ++n) {
        const std::string number = std::to_string(100 + n);
        std::string bytes = Job("lp", Control("client", "joe", {"ldfA" + number + "client"}),
                                {{"dfA" + number + "client", "job " + number}});
        bytes.replace(bytes.find("cfA123"), 6, "cfA" + number);
        MemoryLink link;
        auto receiver = Receiver(link);
        Feed(*receiver, bytes);
        receiver->PeerClosed();
        expected.push_back("job " + number);
    }
    std::vector<CString> listed;
    for (const auto& entry : document->Listing("Raw Printer"))
        listed.push_back(entry.job.substr(0, entry.job.find('\t')));
    EXPECT_EQ(listed, (std::vector<CString>{"101", "102", "103", "104", "105", "106"}));
    SetEvent(turn);
    CloseHandle(turn);
    EXPECT_EQ(Printed(), expected);
}

TEST_F(LpdFixture, StoredLimitsThatWouldRefuseEveryJobFallBack) {
    for (const char* value : {"MaxJobSize", "MaxControlFileSize", "MaxConnections"})
        WriteDword(value, 0);
    NetworkSettings read = ReadNetworkSettings();
    NetworkSettings defaults;
    EXPECT_EQ(read.maxJobBytes, defaults.maxJobBytes);
    EXPECT_EQ(read.maxControlBytes, defaults.maxControlBytes);
    EXPECT_EQ(read.maxConnections, 1);
}

TEST_F(LpdFixture, JobNumbersSkipFilesStillInTheSpoolFolder) {
    // Jobs 10000 and 1 still wait; a stale data file of number 2 lies about.
    fs::create_directories(spool);
    for (const char* name : {"CF010000", "CF000001", "DF000002.000"})
        qrt::test::WriteFile(spool + "/" + name, name);
    WriteDword("JobNumber", 10000);
    MemoryLink link;
    auto receiver = Receiver(link);
    Feed(*receiver, Job("lp", Control("client", "joe", {"ldfA123client"}), {{"dfA123client", "new job"}}));
    EXPECT_EQ(receiver->LocalJobNumber(), 2u);
    receiver->PeerClosed();
    receiver.reset();
    EXPECT_EQ(Printed(), std::vector<std::string>{"new job"});
    for (const char* name : {"CF010000", "CF000001", "DF000002.000"})
        EXPECT_EQ(qrt::test::ReadFile(spool + "/" + name), name);
}

TEST_F(LpdFixture, JobThePrinterCannotTakeIsKeptListedAndPrintedLater) {
    auto send = [&](const std::string& job, const std::string& user, const std::string& data) {
        MemoryLink link;
        auto receiver = Receiver(link, "client.example");
        Feed(*receiver,
             Job("lp", Control("client", user, {"ldfA" + job + "client"}), {{"dfA" + job + "client", data}}));
        receiver->PeerClosed();
        receiver.reset();
        ASSERT_TRUE(document->WaitUntilIdle(30000));
    };
    // The printer goes away after the queue was made (CUPS stopped, printer deleted).
    qrt::printing::RemoveFilePrinter("Raw Printer");
    send("123", "jo\x1b[2Je", "first");
    auto listing = document->Listing("Raw Printer");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].job, "123\tclient.example");
    EXPECT_EQ(listing[0].user, "jo[2Je") << "control bytes of the user are not echoed";
    EXPECT_EQ(listing[0].status.rfind("Error", 0), 0u) << listing[0].status;
    EXPECT_EQ(CLpd95Doc::CountSpoolFiles(spool), 0) << "the clean-up at start keeps a kept job's files";
    EXPECT_GE(SpoolFiles(), 3u);
    // A retry while the printer is still missing keeps the job, and so does a look at the printers;
    // once it is back, the retry prints it.
    document->ReloadQueuesIfPrintersChanged();
    EXPECT_EQ(document->Listing("Raw Printer").size(), 1u);
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    ASSERT_TRUE(document->WaitUntilIdle(30000));
    EXPECT_EQ(document->Listing("Raw Printer").size(), 1u);
    qrt::printing::AddFilePrinter("Raw Printer", (root / "out").string() + "/");
    EXPECT_EQ(document->RetryFailedJobs(), 1);
    EXPECT_EQ(Printed(), std::vector<std::string>{"first"});
    EXPECT_EQ(SpoolFiles(), 0u);
    EXPECT_EQ(document->RetryFailedJobs(), 0);

    // A job kept across a restart of the server while the printer is missing prints when it returns.
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    qrt::printing::RemoveFilePrinter("Raw Printer");
    send("456", "joe", "second");
    size_t kept = SpoolFiles();
    document.reset();
    EXPECT_EQ(CLpd95Doc::CleanSpoolFolder(spool), 0);
    document = std::make_unique<CLpd95Doc>();
    document->OnNewDocument();
    ASSERT_TRUE(document->WaitUntilIdle(30000));
    EXPECT_EQ(SpoolFiles(), kept);
    qrt::printing::AddFilePrinter("Raw Printer", (root / "out").string() + "/");
    document->ReloadQueuesIfPrintersChanged();
    EXPECT_EQ(Printed(), std::vector<std::string>{"second"});
    EXPECT_EQ(SpoolFiles(), 0u);

    // The queue goes while a job comes in: the job is kept for when it is back.
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    MemoryLink link;
    auto receiver = Receiver(link, "client.example");
    Feed(*receiver, Job("lp", Control("client", "joe", {"ldfA789client"}), {{"dfA789client", "third"}}));
    qrt::printing::RemoveFilePrinter("Raw Printer");
    document->ReloadQueuesIfPrintersChanged();
    receiver->PeerClosed();
    receiver.reset();
    EXPECT_GE(SpoolFiles(), 3u);
    qrt::printing::AddFilePrinter("Raw Printer", (root / "out").string() + "/");
    document->ReloadQueuesIfPrintersChanged();
    EXPECT_EQ(Printed(), std::vector<std::string>{"third"});
    EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(LpdFixture, AutomationObjectHandsOutDataFilePaths) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    COleDispatchDriver missing;
    EXPECT_FALSE(missing.CreateDispatch("QrtLpd.Document")) << "no document, no object";
    CLpdDocDispatch::SetDocument(document.get());
    WriteDword("JobNumber", 7);
    COleDispatchDriver server;
    ASSERT_TRUE(server.CreateDispatch("QrtLpd.Document"));
    static const BYTE parms[] = VTS_BSTR;
    CString path;
    server.InvokeHelper(1, DISPATCH_METHOD, VT_BSTR, &path, parms, "ignored");
    EXPECT_EQ(path, spool + "/DF000007.000");
    EXPECT_FALSE(fs::exists(path));
    BOOL done = FALSE;
    server.InvokeHelper(2, DISPATCH_METHOD, VT_BOOL, &done, parms, "ignored");
    EXPECT_TRUE(done);
    server.ReleaseDispatch();
    CLpdDocDispatch::SetDocument(nullptr);
    CoUninitialize();
}

// The user's other programs call the automation class through the server's socket.
TEST_F(LpdFixture, AutomationSocketServesTheDocumentToOtherPrograms) {
    CLpdDocDispatch::SetDocument(document.get());
    CLpdAutomationServer server;
    ASSERT_TRUE(server.Start());
    auto connection = IpcConnection::Connect(CLpdAutomationServer::SocketName());
    ASSERT_NE(connection, nullptr);
    const auto call = [&](const IpcFields& request) {
        IpcFields reply;
        std::vector<BYTE> message;
        if (connection->Send(EncodeIpcFields(request)) && connection->Receive(message, 10000))
            DecodeIpcFields(message, reply);
        return reply;
    };
    IpcFields reply = call({"invoke", "document", "method", "StartExternalSpool", "sreport"});
    ASSERT_EQ(reply.size(), 2u) << (reply.size() > 2 ? reply[2] : CString());
    EXPECT_EQ(reply[0], "ok");
    EXPECT_EQ(reply[1].rfind(spool + "/DF", 0), 0u) << reply[1];
    EXPECT_EQ(call({"invoke", "document", "method", "EndExternalSpool", "sreport"}),
              (IpcFields{"ok", "TRUE"}));
    reply = call({"invoke", "document", "method", "NoSuchMember"});
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], "error");
    // Arguments without their kind are refused before the member is called.
    for (const CString& argument : {CString(), CString("xreport")}) {
        reply = call({"invoke", "document", "method", "StartExternalSpool", argument});
        ASSERT_EQ(reply.size(), 3u);
        EXPECT_EQ(reply[0], "error");
        EXPECT_EQ(reply[1], "0x80070057");
    }
    connection.reset();
    server.Stop();
    CLpdDocDispatch::SetDocument(nullptr);
}

TEST_F(LpdFixture, SpoolCleanUpDeletesOnlyTheServersOwnFiles) {
    fs::create_directories(spool);
    for (const char* name :
         {"CF000001", "CF000001.map", "CF000001.sent", "DF000001.000", "notes.txt", "CF12", "DF000001.0000"})
        qrt::test::WriteFile(spool + "/" + name, "x");
    int others = 0;
    EXPECT_EQ(CLpd95Doc::CleanSpoolFolder(spool, &others), 4);
    EXPECT_EQ(others, 3);
    EXPECT_TRUE(fs::exists(spool + "/notes.txt"));
}

// The spool folder chosen when none is set (or the earlier default below the runtime folder, which the
// system empties) lies beside the settings and is the user's alone.
TEST(LpdSpoolFolder, DefaultLastsAndIsPrivate) {
    const CString runtimeDefault = GetPrivateTempFolder() + "/SPOOL";
    fs::remove_all(GetWindowsFolder() + "/LPDSPOOL"); // as another test of the process may have left it
    for (const CString& stored : {CString(), runtimeDefault}) {
        SCOPED_TRACE(stored);
        WriteString("SpoolDirectory", stored);
        CLpd95Doc document;
        document.OnNewDocument();
        const CString spool = document.GetSpoolDirectory();
        EXPECT_EQ(spool, GetWindowsFolder() + "/LPDSPOOL");
        EXPECT_EQ(ReadString("SpoolDirectory", ""), spool);
        std::error_code error;
        EXPECT_EQ(fs::status(spool, error).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

// Jobs kept in the earlier default spool folder (below the runtime folder, which the system empties)
// move with the change of folder and print; one whose files are already gone is reported and dropped.
TEST_F(LpdFixture, JobsKeptInTheOldRuntimeSpoolMoveAlong) {
    document.reset();
    const CString old = GetPrivateTempFolder() + "/SPOOL";
    fs::create_directories(old);
    WriteString("SpoolDirectory", old);
    // A job of the new folder already has number 5: the moved one takes another.
    const CString fresh = GetWindowsFolder() + "/LPDSPOOL";
    fs::create_directories(fresh);
    qrt::test::WriteFile(fresh + "/CF000005", "taken");
    qrt::test::WriteFile(old + "/CF000005", "Hclient\nPjoe\nldfA005client\n");
    qrt::test::WriteFile(old + "/DF000005.000", "moved along\n");
    qrt::test::WriteFile(old + "/CF000005.map", "[dfA005client=" + old + "/DF000005.000\n");
    const CString key = CPrintQueue::PrinterKey("Raw Printer");
    WriteString("Job 005 client 000005", old + "/CF000005", key);
    WriteString("Job 006 client 000006", old + "/CF000006", key);

    document = std::make_unique<CLpd95Doc>();
    document->OnNewDocument();
    EXPECT_EQ(Printed(), std::vector<std::string>{"moved along\n"});
    EXPECT_TRUE(CPrintQueue::RecordedJobs(key).empty());
    EXPECT_FALSE(fs::exists(old + "/DF000005.000"));
    EXPECT_EQ(qrt::test::ReadFile(fresh + "/CF000005"), "taken");
    fs::remove(fresh + "/CF000005");
}

TEST(LpdControlFile, LinesEndAtAnyPairOfCarriageReturnAndLineFeed) {
    using V = std::vector<CString>;
    EXPECT_EQ(CControlFile::SplitLines("a\nb\r\nc\n\rd\re\n\nf"), (V{"a", "b", "c", "d", "e", ""}));
    EXPECT_TRUE(CControlFile::IsSpoolDataFile("/s/DF000001.000", "/s", "/s/CF000001"));
    EXPECT_TRUE(CControlFile::IsSpoolDataFile("/s/DF000001.000", "/s/", "/s/CF000001"));
    for (const char* bad : {"/s/../DF000001.000", "/t/DF000001.000", "/s/DF00001.000", "/s/x/DF000001.000",
                            "/etc/passwd", "/s/DF000002.000"})
        EXPECT_FALSE(CControlFile::IsSpoolDataFile(bad, "/s", "/s/CF000001")) << bad;
}

// The server's map of a job is written whole or not at all: one that cannot be written whole (here past
// the file-size limit) leaves the one before it as it was and nothing of its own; a link at its name is
// replaced, never written through.
TEST(LpdControlFile, AMapIsWrittenWholeOrNotAtAll) {
    const fs::path folder = fs::path(qrt::test::TestHome()) / "maps";
    fs::create_directories(folder);
    const std::string map = (folder / "CF000001.map").string();
    ASSERT_TRUE(CControlFile::WriteSpoolFile(map, "[a=b\n"));
    EXPECT_EQ(fs::status(map).permissions(), fs::perms(0600));
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(CControlFile::WriteSpoolFile(map, std::string(10000, '[')) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(qrt::test::ReadFile(map), "[a=b\n");

    const std::string other = (folder / "other").string();
    qrt::test::WriteFile(other, "not the server's");
    const std::string linked = (folder / "CF000002.map").string();
    fs::create_symlink(other, linked);
    ASSERT_TRUE(CControlFile::WriteSpoolFile(linked, "[c=d\n"));
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(qrt::test::ReadFile(linked), "[c=d\n");
    EXPECT_EQ(qrt::test::ReadFile(other), "not the server's");
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(LpdTrace, AFileThatCannotBeOpenedIsReportedOnce) {
    int reports = 0;
    SetTraceFailureReporter([&](const CString&, const CString&) { ++reports; });
    SetTraceSettings(4, qrt::test::TestHome() + "/no/such/folder/LPD.LOG");
    for (int i = 0; i < 5; ++i)
        TraceLog(2, "line %d\r\n", i);
    EXPECT_EQ(reports, 1);

    CString file = qrt::test::TestHome() + "/LPD.LOG";
    SetTraceSettings(2, file);
    TraceLog(2, "QRTLPD Started\r\n");
    TraceLog(3, "hidden\r\n");
    std::string text = qrt::test::ReadFile(file);
    // "MM/DD/YY HH:MM:SS - \t", one more tab for level 2, the text.
    ASSERT_EQ(text.size(), 17 + 5 + 16u) << text;
    EXPECT_EQ(text.substr(17), " - \t\tQRTLPD Started\r\n");
    SetTraceSettings(0, "");
    SetTraceFailureReporter(nullptr);
}

// A surface where every character is 10 units wide; it records rows of text.
struct RecordingSurface : ITextSurface {
    std::vector<std::string> draws; // "page:x,y:text"
    int page = 0;
    int lastPage = -1, lastY = -1, lastEnd = -1;
    int MeasureText(const WCHAR*, int count) override { return 10 * count; }
    void DrawText(int x, int y, const WCHAR* text, int count) override {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += text[i] < 0x80 ? static_cast<char>(text[i]) : '#';
        // Runs cut by block ends continue the previous draw.
        if (!draws.empty() && page == lastPage && y == lastY && x == lastEnd)
            draws.back() += s;
        else
            draws.push_back(std::to_string(page) + ":" + std::to_string(x) + "," + std::to_string(y) + ":" +
                            s);
        lastPage = page, lastY = y, lastEnd = x + 10 * count;
    }
    void NewPage() override { ++page; }
};

// The trace is never written through a symbolic link (the link's target stays as it was), and a file of
// another user is not written by root: each is reported once, as a file that cannot be opened.
TEST(LpdTrace, NeverThroughALinkNorIntoAnotherUsersFileForRoot) {
    const std::string home = qrt::test::TestHome();
    const std::string target = home + "/trace-target";
    qrt::test::WriteFile(target, "kept\n");
    const std::string link = home + "/trace-link";
    fs::remove(link);
    fs::create_symlink(target, link);
    std::vector<CString> reported;
    SetTraceFailureReporter([&](const CString& file, const CString&) { reported.push_back(file); });
    std::vector<std::string> refused = {link};
    if (geteuid() == 0) {
        const std::string others = home + "/others-trace";
        qrt::test::WriteFile(others, "theirs\n");
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        refused.push_back(others);
    }
    for (const std::string& file : refused) {
        SetTraceSettings(2, file);
        TraceLog(2, "a line\r\n");
        TraceLog(2, "another line\r\n");
    }
    SetTraceSettings(0, "");
    SetTraceFailureReporter({});
    EXPECT_EQ(qrt::test::ReadFile(target), "kept\n");
    if (refused.size() > 1) {
        EXPECT_EQ(qrt::test::ReadFile(refused[1]), "theirs\n");
    }
    EXPECT_EQ(reported, std::vector<CString>(refused.begin(), refused.end()));
}

TEST(LpdTextLayout, LinesWrapsPagesAndCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> draws;
    };
    // Pages of 100 units (ten characters) and three rows of 12 units.
    const Case cases[] = {
        {"every line end", "A\nB\r\nC\rD", {"0:0,0:A", "0:0,12:B", "0:0,24:C", "1:0,0:D"}},
        {"LF CR pair", "A\n\rB", {"0:0,0:A", "0:0,12:B"}},
        {"a full line then LF", "0123456789\nX", {"0:0,0:0123456789", "0:0,12:X"}},
        {"three widths",
         std::string(30, 'x'),
         {"0:0,0:xxxxxxxxxx", "0:0,12:xxxxxxxxxx", "0:0,24:xxxxxxxxxx"}},
        {"form feed", "A\fB", {"0:0,0:A", "1:0,0:B"}},
        {"high bytes kept, controls dropped", "a\xE9\x80\x01z", {"0:0,0:a##z"}},
        {"tab", "a\tb", {"0:0,0:a", "0:80,0:b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSurface surface;
        // Any block size gives the same pages.
        for (size_t block : {size_t(1), c.text.size()}) {
            surface = RecordingSurface();
            CTextLayout fresh(surface, 100, 3, 12, 10);
            for (size_t i = 0; i < c.text.size(); i += block)
                fresh.Feed(reinterpret_cast<const BYTE*>(c.text.data()) + i,
                           std::min(block, c.text.size() - i), [] { return false; });
            EXPECT_EQ(surface.draws, c.draws) << "block " << block;
        }
    }
}

TEST(LpdTextLayout, CharacterWiderThanThePageDoesNotStallTheLayout) {
    struct Wide : RecordingSurface {
        int MeasureText(const WCHAR*, int count) override { return 500 * count; }
    } surface;
    CTextLayout layout(surface, 100, 3, 12, 10);
    layout.Feed(reinterpret_cast<const BYTE*>("ab"), 2, [] { return false; });
    EXPECT_EQ(surface.draws, (std::vector<std::string>{"0:0,0:a", "0:0,12:b"}));
}

} // namespace
} // namespace qrt::lpd::test
