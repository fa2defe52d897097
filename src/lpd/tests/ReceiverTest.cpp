// The LPD receiver over an in-memory link: whole jobs in any split, the acknowledgements, the end of
// counted and uncounted files, time-outs, several jobs on one connection, hostile control files and
// commands, queue state and job removal with its authorisation.
#include "LpdFixture.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lpd/LpdTrace.h"
#include "platform/Synchronization.h"

namespace qrt::lpd::test {
namespace {

// Five zero bytes are the acknowledgements for one whole job with a single data file: the
// receive-job command, the control subcommand line, the control file's terminating 0x00, the data
// subcommand line and the data file's terminating 0x00.
const std::string kAck5(5, '\0');

// Each split size feeds the same job, and each must print the same bytes and send the same
// replies, so the parsing cannot depend on where the reads break.
TEST_F(LpdFixture, JobPrintsEveryByteInAnySplit) {
    std::string data;
    // The 9000 bytes of i * 7 wrap through every byte value, 0x00 included, so the file's end has
    // to come from the count and not from finding a zero byte; 9000 is also more than one 4096
    // block.
    for (int i = 0; i < 9000; ++i)
        data.push_back(static_cast<char>(i * 7));
    std::string job = Job("lp", Control("client", "joe", {"ldfA123client"}), {{"dfA123client", data}});
    // Blocks of 1, 2, 3 and 7 cut the command lines, counts and names at every position; 4096 cuts
    // the data between reads; job.size() sends it all in one read.
    for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096), job.size()}) {
        SCOPED_TRACE(block);
        // The output folder is emptied on each pass, so Printed sees only the job of this pass.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        MemoryLink link;
        auto receiver = Receiver(link);
        Feed(*receiver, job, block);
        EXPECT_EQ(link.sent, kAck5);
        // After the fifth acknowledgement the receiver waits kJobCompleteMs for more from the
        // peer, and it has not yet ended the connection.
        EXPECT_EQ(link.timer, CWinsockJobWnd::kJobCompleteMs);
        receiver->PeerClosed();
        EXPECT_TRUE(receiver->Finished());
        // The receiver is released before Printed, which waits for the document to go idle and
        // then reads the output folder.
        receiver.reset();
        EXPECT_EQ(Printed(), std::vector<std::string>{data});
        // Once the job has printed, none of its files stay in the spool folder.
        EXPECT_EQ(SpoolFiles(), 0u);
    }
}

TEST_F(LpdFixture, QueueNamesCompareExactly) {
    MemoryLink ok, wrongCase;
    // An exact match of "lp" gets a single 0x00, and the connection stays open for the
    // subcommands.
    auto a = Receiver(ok);
    Feed(*a, "\x02lp\n");
    EXPECT_EQ(ok.sent, std::string(1, '\0'));
    EXPECT_FALSE(a->Finished());
    // "LP" names no queue, so the reply is 0x01 and the receiver ends the connection at once.
    auto b = Receiver(wrongCase);
    Feed(*b, "\x02LP\n");
    EXPECT_EQ(wrongCase.sent, "\x01");
    EXPECT_TRUE(b->Finished());
}

TEST_F(LpdFixture, CountedFileEndsAtItsTerminatorEvenInALaterRead) {
    MemoryLink link;
    auto receiver = Receiver(link);
    std::string control = Control("client", "joe", {"ldfA123client"});
    // The head takes three acknowledgements: the command, the control subcommand line and the
    // control file's 0x00.
    Feed(*receiver, "\x02lp\n\x02" + std::to_string(control.size()) + " cfA123client\n" + control + '\0');
    // The data subcommand line is acknowledged, which makes four; its ten counted bytes all arrive
    // here but the file's terminator does not.
    Feed(*receiver, std::string("\x03") + "10 dfA123client\n0123456789");
    EXPECT_EQ(link.sent, std::string(4, '\0')) << "no acknowledgement before the terminating byte";
    Feed(*receiver, std::string(1, '\0'));
    EXPECT_EQ(link.sent, kAck5);
    // No PeerClosed here: Expire moves the clock by the armed job-complete time and fires it, and
    // that is enough to hand the job over.
    link.Expire(*receiver);
    receiver.reset();
    EXPECT_EQ(Printed(), std::vector<std::string>{"0123456789"});
}

// How files end and what the receiver refuses, each case a connection of its own: bytes fed in
// reads, the clock moved between them where the case needs time, and the peer closing at the end.
TEST_F(LpdFixture, FileEndsCountsAndTimeLimits) {
    // The control file prints dfA123client, so head ends with three acknowledgements and the cases
    // that follow are counted from there.
    const std::string control = Control("client", "joe", {"ldfA123client"});
    const std::string head =
        "\x02lp\n\x02" + std::to_string(control.size()) + " cfA123client\n" + control + '\0';
    const std::string z(1, '\0');
    struct Read {
        std::string bytes;
        ULONGLONG after = 0; // ms the clock moves before this read
    };
    struct Case {
        const char* what;
        std::vector<Read> reads;
        std::string sent; // every reply byte
        bool finished;    // the receiver has ended the connection before the peer closed
        std::vector<std::string> printed;
    };
    // Default limits; the tests further down set their own.
    CWinsockJobWnd::Limits limits;
    // The "v" line asks for a format the server refuses; the trace check after the loop looks for
    // this refusal.
    const std::string troff = Control("client", "joe", {"vdfA123client", "UdfA123client"});
    // The N and U lines name the file, but there is no print line, so the control file prints
    // nothing.
    const std::string nothing = Control("client", "joe", {"NdfA123client", "UdfA123client"});
    // It prints dfB while the only file sent is dfA.
    const std::string otherFile = Control("client", "joe", {"ldfB123client"});
    const std::string twoFiles = Control("client", "joe", {"ldfA123client", "ldfB123client"});
    // In each case sent counts the replies: three zeros from head, then one for each subcommand
    // line or file end accepted, then 0x01 or 0x02 where the receiver refuses. For example
    // "\0\0\0\x01" means head accepted and the next subcommand line refused.
    const Case cases[] = {
        {"count 0 ends at a read whose last byte is 0x00, which is not kept; a 0x00 inside is data",
         {{head},
          {"\x03"
           "0 dfA123client\n"},
          {std::string("ab\0cd", 5)},
          {std::string("ef\0", 3)}},
         std::string(5, '\0'),
         false,
         {std::string("ab\0cdef", 7)}},
        {"count 0 without its 0x00 runs to the end of the connection",
         {{head},
          {"\x03"
           "0 dfA123client\n" +
           std::string("ab\0cd", 5)}},
         std::string(4, '\0'),
         false,
         {std::string("ab\0cd", 5)}},
        {"a count after a blank is that count",
         {{head}, {"\x03 3 dfA123client\nxyz" + z}},
         std::string(5, '\0'),
         false,
         {"xyz"}},
        {"a count after a blank above the job limit is refused",
         {{head}, {"\x03 268435457 dfA001h\n"}},
         std::string("\0\0\0\x01", 4),
         true,
         {}},
        {"a negative count is refused, not read as 0 with the name \"-5 cfA123client\"",
         {{"\x02lp\n\x02-5 cfA123client\n" + control + z}},
         std::string("\0\x01", 2),
         true,
         {}},
        {"so is a data file's count with a letter in it, before the control file too",
         {{"\x02lp\n\x03"
           "3x dfA123client\nxyz" +
           z}},
         std::string("\0\x01", 2),
         true,
         {}},
        {"a subcommand line longer than the limit is refused, not cut",
         {{head},
          {"\x03"
           "3 dfA" +
           std::string(CWinsockJobWnd::kMaxLine, 'x') + "\nxyz" + z}},
         std::string("\0\0\0\x01", 4),
         true,
         {}},
        {"more bytes than the count announced are refused with 0x02",
         {{head},
          {"\x03"
           "3 dfA123client\nwxyz" +
           z}},
         std::string("\0\0\0\0\x02", 5),
         true,
         {}},
        {"the time from the connection is not renewed by each byte of a command line",
         {{"\x02", 10000}, {"l", 9000}, {"p", 2000}},
         "",
         true,
         {}},
        {"file data trickling below the minimum rate is dropped",
         {{head},
          {"\x03"
           "100 dfA123client\n"},
          {"a", 30000},
          {"b", 31000}},
         std::string(4, '\0'),
         true,
         {}},
        {"a live transfer that pauses for 25 s still prints",
         {{head},
          {"\x03"
           "0 dfA123client\n"},
          {std::string(2000, 'p')},
          {"q" + z, 25000}},
         std::string(5, '\0'),
         false,
         {std::string(2000, 'p') + "q"}},
        {"a format the server does not print refuses the control file",
         {{"\x02lp\n\x02" + std::to_string(troff.size()) + " cfA123client\n" + troff + z}},
         std::string("\0\0\x01", 3),
         true,
         {}},
        {"a control file that prints no file is refused",
         {{"\x02lp\n\x02" + std::to_string(nothing.size()) + " cfA123client\n" + nothing + z}},
         std::string("\0\0\x01", 3),
         true,
         {}},
        {"a control file after the data files, printing a file never sent, is refused",
         {{"\x02lp\n\x03"
           "3 dfA123client\nxyz" +
           z + "\x02" + std::to_string(otherFile.size()) + " cfA123client\n" + otherFile + z}},
         std::string("\0\0\0\0\x01", 5),
         true,
         {}},
        {"so is one printing the file sent and one never sent",
         {{"\x02lp\n\x03"
           "3 dfA123client\nxyz" +
           z + "\x02" + std::to_string(twoFiles.size()) + " cfA123client\n" + twoFiles + z}},
         std::string("\0\0\0\0\x01", 5),
         true,
         {}},
        {"a data file the control file does not print is refused",
         {{head},
          {"\x03"
           "3 dfB123client\n"}},
         std::string("\0\0\0\x01", 4),
         true,
         {}},
        {"the control file first, then every file it prints, prints them",
         {{"\x02lp\n\x02" + std::to_string(twoFiles.size()) + " cfA123client\n" + twoFiles + z},
          {"\x03"
           "3 dfA123client\nxyz" +
           z},
          {"\x03"
           "3 dfB123client\nuvw" +
           z}},
         std::string(7, '\0'),
         false,
         {"xyz", "uvw"}},
    };
    // The trace says why a control file was refused.
    std::string trace = (root / "trace.log").string();
    // Tracing writes to trace.log while the cases run and is switched off after the loop, before
    // the file is read.
    SetTraceSettings(2, trace);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty output folder, so printed lists only that case's jobs.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        MemoryLink link;
        auto receiver = Receiver(link, "client", limits);
        for (const Read& r : c.reads) {
            // Reads left over after the receiver has ended are not fed; finished then records that
            // the receiver ended it.
            if (receiver->Finished())
                break;
            // The timer fires when the clock passes it.
            ULONGLONG target = link.now + r.after;
            // Before a read the clock moves by its after value. The timer fires once for each time
            // its deadline falls inside that span, because the receiver may arm it again when it
            // fires. For example, with 10000 ms armed and after = 30000, it fires at +10000,
            // +20000 and +30000 unless the receiver ends or changes the timer first.
            while (link.timer && link.now + link.timer <= target && !receiver->Finished())
                link.Expire(*receiver);
            // The clock always lands on the target, even when the last firing left some time
            // unused.
            link.now = target;
            if (!receiver->Finished())
                Feed(*receiver, r.bytes);
        }
        EXPECT_EQ(link.sent, c.sent);
        EXPECT_EQ(receiver->Finished(), c.finished);
        // The close comes even when the receiver has already ended; for an uncounted file with no
        // 0x00, this close is what ends the file and lets it print.
        receiver->PeerClosed();
        receiver.reset();
        EXPECT_EQ(Printed(), c.printed);
        EXPECT_EQ(SpoolFiles(), 0u);
    }
    SetTraceSettings(0, "");
    // The trace has to say why the "v" control file was refused, in these words.
    EXPECT_NE(qrt::test::ReadFile(trace).find("format \"v\" is not printed : control file refused"),
              std::string::npos);
}

TEST_F(LpdFixture, DataFirstThenControlThenSilenceHandsTheJobOver) {
    MemoryLink link;
    auto receiver = Receiver(link);
    std::string control = Control("client", "joe", {"ldfA123client"});
    // The data file comes before its control file. The control file only names dfA123client, which
    // has already arrived, so the job is whole once the control file's 0x00 is read.
    Feed(*receiver, "\x02lp\n\x03"
                    "3 dfA123client\nxyz" +
                        std::string(1, '\0') + "\x02" + std::to_string(control.size()) + " cfA123client\n" +
                        control + '\0');
    // With the job whole, the receiver waits kJobCompleteMs; when that expires it ends the
    // connection and the job prints without the peer closing.
    EXPECT_EQ(link.timer, CWinsockJobWnd::kJobCompleteMs);
    link.Expire(*receiver);
    EXPECT_TRUE(receiver->Finished());
    receiver.reset();
    EXPECT_EQ(Printed(), std::vector<std::string>{"xyz"});
}

TEST_F(LpdFixture, SilentPeerIsDroppedWithoutReplyAndIncompleteJobsLeaveNothing) {
    MemoryLink silent;
    auto a = Receiver(silent);
    // A new receiver arms kIdleTimeoutMs before any byte arrives; when it expires the connection
    // ends with no reply at all.
    EXPECT_EQ(silent.timer, CWinsockJobWnd::kIdleTimeoutMs);
    silent.Expire(*a);
    EXPECT_TRUE(a->Finished());
    EXPECT_EQ(silent.sent, "");

    MemoryLink partial;
    auto b = Receiver(partial);
    // Only 9 of the 100 announced bytes arrive.
    Feed(*b, "\x02lp\n\x03"
             "100 dfA123client\nonly part");
    // During file data the timer is the rate window from Limits, not the idle time.
    EXPECT_EQ(partial.timer, CWinsockJobWnd::Limits().windowMs);
    // Closing in the middle of a file drops the whole job: nothing prints and no spool file stays.
    b->PeerClosed();
    a.reset();
    b.reset();
    EXPECT_TRUE(Printed().empty());
    EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(LpdFixture, SeveralJobsOnOneConnection) {
    MemoryLink link;
    auto receiver = Receiver(link);
    // Job 001 prints two data files, and both are sent before its control file.
    std::string c1 = Control("client", "joe", {"ldfA001client", "ldfB001client"});
    std::string c2 = Control("client", "joe", {"ldfA002client"});
    std::string bytes = "\x02lp\n";
    bytes += "\x03"
             "2 dfA001client\nA1" +
             std::string(1, '\0');
    bytes += "\x03"
             "2 dfB001client\nB1" +
             std::string(1, '\0');
    bytes += "\x02" + std::to_string(c1.size()) + " cfA001client\n" + c1 + '\0';
    // Job 001 is already whole here; the data file of a new job number is what hands it over.
    bytes += "\x03"
             "2 dfA002client\nA2" +
             std::string(1, '\0'); // a new job number hands the first over
    bytes += "\x02" + std::to_string(c2.size()) + " cfA002client\n" + c2 + '\0';
    // Five-byte reads split the job boundaries as well.
    Feed(*receiver, bytes, 5);
    receiver->PeerClosed();
    receiver.reset();
    auto printed = Printed();
    // The texts are sorted, so the test does not depend on the order the jobs print in.
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (std::vector<std::string>{"A1", "A2", "B1"}));
}

// A job is recorded before its last file is acknowledged, so that a server that ends right after the
// acknowledgement prints it at its next start; two jobs of one host with one job number keep records of
// their own; a job its host takes back after it came whole is not printed.
TEST_F(LpdFixture, WholeJobsAreRecordedBeforeTheirLastAcknowledgement) {
    // Reads the jobs recorded for the file printer; the test expects this to be empty before any
    // job is whole and again after everything has printed.
    const auto records = [] { return CPrintQueue::RecordedJobs(CPrintQueue::PrinterKey("Raw Printer")); };
    const auto job = [&](const std::string& data) {
        // Every job uses job number 777 from one host, so only the connection tells them apart.
        return Job("lp", Control("client", "joe", {"ldfA777client"}), {{"dfA777client", data}});
    };
    MemoryLink one, two, three;
    auto first = Receiver(one, "client");
    const std::string bytes = job("first");
    // Everything but the data file's 0x00 gives four acknowledgements, and the job is not recorded
    // yet.
    Feed(*first, bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(one.sent, std::string(4, '\0'));
    EXPECT_TRUE(records().empty());
    // The last byte makes the job whole; the record already exists when the fifth acknowledgement
    // is seen.
    Feed(*first, bytes.substr(bytes.size() - 1));
    EXPECT_EQ(one.sent, kAck5);
    EXPECT_EQ(records().size(), 1u);
    auto second = Receiver(two, "client");
    Feed(*second, job("second"));
    // A second job with the same host and job number gets a record of its own and does not replace
    // the first.
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(CLpd95Doc::CountSpoolFiles(spool), 0) << "a restart would take their files for strays";

    auto third = Receiver(three, "client");
    // The abort subcommand comes after the job is already whole; the receiver ends and the record
    // count stays at two.
    Feed(*third, job("taken back") + "\x01\n");
    EXPECT_TRUE(third->Finished());
    EXPECT_EQ(records().size(), 2u);
    third.reset();

    first->PeerClosed();
    second->PeerClosed();
    first.reset();
    second.reset();
    // Only the two jobs that were not taken back print, and once they have printed their records
    // are gone.
    auto printed = Printed();
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(LpdFixture, RefusedRequestsAreNeverAcknowledged) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string sent;
    };
    // 5000 bytes without a newline, which is more than the command line limit.
    std::string longLine = "\x02lp" + std::string(5000, 'x');
    const Case cases[] = {
        {"abort job", "\x02lp\n\x01\n", std::string("\0\x01", 2)},
        {"unknown subcommand",
         "\x02lp\n\x07"
         "3 x\n",
         std::string("\0\x01", 2)},
        {"count beyond every number",
         "\x02lp\n\x03"
         "99999999999999999999999999 dfA1\n",
         std::string("\0\x01", 2)},
        {"count above the job limit",
         "\x02lp\n\x03"
         "1048577 dfA123x\n",
         std::string("\0\x01", 2)},
        {"control file above its limit",
         "\x02lp\n\x02"
         "4097 cfA123x\n",
         std::string("\0\x01", 2)},
        {"uncounted file past the limit",
         "\x02lp\n\x03"
         "0 dfA123x\n" +
             std::string(1048577, 'z'),
         std::string("\0\0\x01", 3)},
        {"command line without end", longLine, "\x01"},
        {"data files of one job above the job limit together",
         "\x02lp\n\x03"
         "600000 dfA123x\n" +
             std::string(600000, 'a') + '\0' +
             "\x03"
             "600000 dfB123x\n",
         std::string("\0\0\0\x01", 4)},
        {"control file name with a carriage return",
         "\x02lp\n\x02"
         "6 cfA123\rhost\n",
         std::string("\0\x01", 2)},
        {"control file name with an escape",
         "\x02lp\n\x02"
         "6 cfA123\x1bhost\n",
         std::string("\0\x01", 2)},
        {"second control file of one job",
         "\x02lp\n\x02"
         "6 cfA1\nldfA1\n" +
             std::string(1, '\0') +
             "\x02"
             "6 cfA1\nldfA1\n",
         std::string("\0\0\0\x01", 4)},
    };
    // 1 << 20 is 1048576 bytes for a job and 4096 for a control file. The cases use 1048577 and
    // 4097, one over each, and two data files of 600000 bytes, 1200000 together, where each alone
    // fits.
    CWinsockJobWnd::Limits limits{1 << 20, 4096};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryLink link;
        auto receiver = Receiver(link, "client", limits);
        // In 1000-byte reads the 1048577-byte uncounted file is refused when it passes the limit,
        // after the command and its subcommand line have been acknowledged.
        Feed(*receiver, c.bytes, 1000);
        EXPECT_TRUE(receiver->Finished());
        EXPECT_EQ(link.sent, c.sent);
    }
    // None of the refused requests prints anything or leaves spool files behind.
    EXPECT_TRUE(Printed().empty());
    EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(LpdFixture, ControlFileNeverChoosesALocalPath) {
    // A victim file beside the spool folder, and control files that try to make the server print or
    // delete it, or write outside the spool folder.
    std::string victim = (root / "victim.txt").string();
    // The victim's text must stay "secret" after every case, so it was neither overwritten nor
    // deleted.
    qrt::test::WriteFile(victim, "secret");
    struct Case {
        const char* what;
        std::string control;
        std::string dataName;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"a [ line naming a local file",
         Control("client", "joe", {"[dfA123client=" + victim, "ldfA123client"}),
         "dfA123client",
         {"data"}},
        {"a [ line for a file that was never sent",
         Control("client", "joe", {"[dfZ999client=" + victim, "ldfZ999client", "ldfA123client"}),
         "dfA123client",
         {"data"}},
        {"a data-file name that is a path",
         Control("client", "joe", {"l../../victim.txt"}),
         "../../victim.txt",
         {"data"}},
        {"a print line naming the victim", Control("client", "joe", {"l" + victim}), "dfA123client", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        MemoryLink link;
        auto receiver = Receiver(link);
        Feed(*receiver, Job("lp", c.control, {{c.dataName, "data"}}));
        receiver->PeerClosed();
        receiver.reset();
        EXPECT_EQ(Printed(), c.printed);
        EXPECT_EQ(qrt::test::ReadFile(victim), "secret");
        EXPECT_EQ(SpoolFiles(), 0u);
    }
}

TEST_F(LpdFixture, SpoolFolderThatCannotBeWrittenRefusesTheFile) {
    // A regular file stands where the spool folder's parent should be, so the spool folder cannot
    // be created.
    qrt::test::WriteFile((root / "plainfile").string(), "x");
    document->SetSpoolDirectory((root / "plainfile" / "spool").string());
    MemoryLink link;
    auto receiver = Receiver(link);
    Feed(*receiver, "\x02lp\n\x03"
                    "4 dfA123client\ndata");
    // The queue command is acknowledged; the data subcommand is answered with 0x01 because the
    // file cannot be stored.
    EXPECT_EQ(link.sent, std::string("\0\x01", 2));
    EXPECT_TRUE(receiver->Finished());
}

TEST_F(LpdFixture, QueueStateListsWaitingJobsAndRemovalNeedsTheJobsHostAndUser) {
    // Take the printer's turn so that received jobs wait.
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    ASSERT_NE(turn, nullptr);
    // Holding the event that printing waits on keeps every received job in the Spooling state
    // until SetEvent further down.
    ASSERT_EQ(WaitForSingleObject(turn, static_cast<DWORD>(qrt::test::Scaled(5000))), WAIT_OBJECT_0);

    MemoryLink empty;
    auto q = Receiver(empty);
    // A short queue listing of an empty queue is "No entries" with CR LF and a closing 0x00, 13
    // bytes in all.
    Feed(*q, "\x03lp\n");
    EXPECT_EQ(empty.sent, std::string("No entries\r\n\0", 13));
    q.reset();

    const struct {
        const char* job;
        const char* user;
    } jobs[] = {{"123", "joe"}, {"456", "joe"}, {"789", "ann"}, {"790", "ann"}};
    for (const auto& job : jobs) {
        MemoryLink link;
        // The jobs come from "Client.Example"; the removals below are sent from hosts written in
        // other cases.
        auto receiver = Receiver(link, "Client.Example");
        Feed(*receiver, Job("lp", Control("client", job.user, {std::string("ldfA") + job.job + "client"}),
                            {{std::string("dfA") + job.job + "client", job.job}}));
        receiver->PeerClosed();
    }
    const auto listing = [&] {
        MemoryLink link;
        auto receiver = Receiver(link);
        Feed(*receiver, "\x04lp\n");
        return link.sent;
    };
    // Each line gives the job number, the host as it connected, a title with the host in capitals,
    // the state and the user, each ended by CR LF, and a 0x00 after the last line.
    const std::string all =
        std::string("123\tClient.Example\tFrom CLIENT.EXAMPLE for user joe\tSpooling\tjoe\r\n"
                    "456\tClient.Example\tFrom CLIENT.EXAMPLE for user joe\tSpooling\tjoe\r\n"
                    "789\tClient.Example\tFrom CLIENT.EXAMPLE for user ann\tSpooling\tann\r\n"
                    "790\tClient.Example\tFrom CLIENT.EXAMPLE for user ann\tSpooling\tann\r\n") +
        std::string(1, '\0');
    EXPECT_EQ(listing(), all);

    struct Removal {
        const char* host;
        std::string line;
    };
    // Each refused removal sends no reply and leaves all four jobs listed.
    const Removal refused[] = {
        {"other.example", "\x05lp joe 123\n"},  // another host
        {"client.example", "\x05lp ann 123\n"}, // another user
        {"client.example", "\x05lp ann\n"}, // the agent alone: nothing prints, the agent's waiting jobs stay
        {"client.example", "\x05lp bob\n"}, // the agent alone, for an agent who has no job
    };
    for (const Removal& r : refused) {
        MemoryLink link;
        auto receiver = Receiver(link, r.host);
        Feed(*receiver, r.line);
        EXPECT_EQ(link.sent, "");
        EXPECT_EQ(listing(), all) << r.host << " " << r.line.substr(1);
    }
    // Host names compare without regard to case; a job named or a user's name removes all it names.
    for (const char* line : {"\x05lp joe 123\n", "\x05lp ann ann\n"}) {
        MemoryLink remove;
        auto r = Receiver(remove, "CLIENT.example");
        // "joe 123" removes job 123, and "ann ann" removes both of ann's jobs, 789 and 790, which
        // leaves only 456.
        Feed(*r, line);
        EXPECT_EQ(remove.sent, "");
    }

    // Releasing the printer's turn lets the one remaining job, 456, print.
    SetEvent(turn);
    CloseHandle(turn);
    EXPECT_EQ(Printed(), std::vector<std::string>{"456"});
    EXPECT_EQ(SpoolFiles(), 0u);
}

// The agent alone (what lprm sends with no job named) removes the job printing now, when it is the
// agent's from that host: never another user's, never the agent's jobs waiting their turn.
TEST_F(LpdFixture, TheAgentAloneRemovesOnlyItsOwnJobPrintingNow) {
    // A printer that is a pipe: a worker prints into it only once the test opens it to read.
    struct Pipe {
        CLpd95Doc& document;
        std::string path;
        // -1 means not opened yet; while the pipe has no reader, the worker printing into it
        // cannot proceed.
        int reader = -1;
        void Open() {
            if (reader < 0)
                reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        // However the test ends, nothing more prints and a worker in the pipe finishes.
        ~Pipe() {
            // Workers are cancelled first and the pipe is then opened for reading, so a worker
            // blocked on the pipe can finish before the idle wait and the printer's removal.
            document.CancelAllWorkers();
            Open();
            document.WaitUntilIdle(30000);
            close(reader);
            qrt::printing::RemoveFilePrinter("Slow Printer");
        }
    } slow{*document, (root / "slow").string()};
    ASSERT_EQ(mkfifo(slow.path.c_str(), 0600), 0);
    qrt::printing::AddFilePrinter("Slow Printer", slow.path);
    // The new printer is made known to the document before a queue is pointed at it.
    document->ReloadQueuesIfPrintersChanged();
    document->SetQueue({"Slow Printer", "slow", true});
    const auto send = [&](const char* job, const char* user, const std::string& data) {
        MemoryLink link;
        auto receiver = Receiver(link, "Client.Example");
        Feed(*receiver, Job("slow", Control("client", user, {std::string("ldfA") + job + "client"}),
                            {{std::string("dfA") + job + "client", data}}));
        receiver->PeerClosed();
    };
    const auto jobs = [&] {
        std::string text;
        for (const auto& entry : document->Listing("Slow Printer"))
            text += entry.job.substr(0, entry.job.find('\t')) + " " + entry.user + " " + entry.status + "\n";
        return text;
    };
    send("101", "joe", "joe's first\n");
    // Job 101 is polled for every 10 ms, for at most 30 s, until it shows Printing; it stays there
    // because the pipe has no reader.
    for (const auto deadline = qrt::test::Deadline(30000);
         jobs() != "101 joe Printing\n" && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(jobs(), "101 joe Printing\n");
    send("102", "ann", "ann's\n");
    // Jobs 102 and 103 wait behind 101.
    send("103", "joe", "joe's second\n");

    const struct {
        const char* host;
        const char* line;
        const char* left;
    } removals[] = {
        {"client.example", "\x05slow ann\n", "101 joe Printing\n102 ann Spooling\n103 joe Spooling\n"},
        {"other.example", "\x05slow joe\n", "101 joe Printing\n102 ann Spooling\n103 joe Spooling\n"},
        {"CLIENT.example", "\x05slow joe\n", "102 ann Spooling\n103 joe Spooling\n"},
    };
    for (const auto& r : removals) {
        SCOPED_TRACE(std::string(r.host) + " " + (r.line + 1));
        MemoryLink link;
        auto receiver = Receiver(link, r.host);
        Feed(*receiver, r.line);
        EXPECT_EQ(link.sent, "");
        EXPECT_EQ(jobs(), r.left);
    }

    // With the pipe opened for reading, the remaining jobs can print.
    slow.Open();
    ASSERT_TRUE(document->WaitUntilIdle(30000));
    std::string printed;
    char block[256];
    for (ssize_t n; (n = read(slow.reader, block, sizeof block)) > 0;)
        printed.append(block, static_cast<size_t>(n));
    // Job 101 was removed while printing, and none of its text reaches the pipe; the two waiting
    // jobs print in order.
    EXPECT_EQ(printed, "ann's\njoe's second\n");
    EXPECT_EQ(SpoolFiles(), 0u);
}

} // namespace
} // namespace qrt::lpd::test
