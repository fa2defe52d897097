// The LPR client over an in-memory daemon: the bytes of jobs, queue states and removals as sent, the
// daemon's refusals and drops, the tables' limits and the job counter shared by processes.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include "platform/ProfileFile.h"
#include "printing/lpr/CLprClient.h"
#include "printing/lpr/LprSocketTransport.h"
#include "support/TestSupport.h"

namespace {

// What the daemon side of every link saw and what it answers: acknowledgement bytes and answers are
// read from one script; an empty script reads as a time-out, or as a closed connection once dropped.
struct DaemonScript {
    // Every byte that any link sent, appended in order. All links of one transport write here, so
    // the bytes of several handles would interleave.
    std::string sent;
    // Consumed from the front by Receive. Acknowledgements are single zero bytes; queue-state and
    // removal answers are plain text.
    std::string replies;
    // Once replies is used up, Send fails and Receive reports kLinkClosed, like a daemon that
    // closed the connection. Without it an empty script reads as a time-out (0).
    bool dropWhenEmpty = false;
    // Counts only the Connect calls that made a link; the "nowhere" host is not counted.
    int connects = 0;
};

class MemoryLink : public ILprLink {
public:
    explicit MemoryLink(DaemonScript& script) : m_script(script) {}
    // The time-out is ignored. The drop check comes before the append, so a failed send leaves no
    // bytes in sent.
    bool Send(const char* data, size_t length, int) override {
        if (m_script.dropWhenEmpty && m_script.replies.empty())
            return false;
        m_script.sent.append(data, length);
        return true;
    }
    // Hands out at most capacity bytes, so a one-byte read takes exactly one acknowledgement. For
    // example, five zero bytes serve five acknowledged steps.
    int Receive(char* buffer, size_t capacity, int) override {
        if (m_script.replies.empty())
            return m_script.dropWhenEmpty ? kLinkClosed : 0;
        const size_t n = std::min(capacity, m_script.replies.size());
        m_script.replies.copy(buffer, n);
        m_script.replies.erase(0, n);
        return static_cast<int>(n);
    }

private:
    DaemonScript& m_script;
};

class MemoryTransport : public ILprTransport {
public:
    explicit MemoryTransport(DaemonScript& script) : m_script(script) {}
    // "nowhere" gives the same code as a failed host lookup of the socket transport. Any other
    // host gets a fresh link over the shared script.
    std::unique_ptr<ILprLink> Connect(const std::string& host, int& error) override {
        if (host == "nowhere") {
            error = LPR_ERR_HOST_NOT_FOUND;
            return nullptr;
        }
        ++m_script.connects;
        return std::make_unique<MemoryLink>(m_script);
    }
    // The fixed host name and job number make the file names predictable: 7 appears as "007",
    // giving dfA007pc1 and cfA007pc1.
    std::string LocalHostName() override { return "pc1"; }
    int NextJobNumber() override { return 7; }

private:
    DaemonScript& m_script;
};

// Built with a count because a string made from the literal "\0" would be empty.
const std::string kAck(1, '\0');

class LprClientTest : public ::testing::Test {
protected:
    // Init gives the test thread its own error record. The print file holds 6 bytes, the count
    // that SendFile returns for it.
    void SetUp() override {
        ASSERT_EQ(client.Init(), 0);
        path = qrt::test::TestHome() + "/job.prn";
        qrt::test::WriteFile(path, "hello\n");
    }
    void TearDown() override { client.Deinit(); }

    // The 5-second time-out means nothing to the memory link. Failures come only from the script.
    int OpenJob(const char* queue = "lp") {
        int handle = client.Open("pc2", queue, 5);
        EXPECT_GE(handle, 0);
        return handle;
    }

    DaemonScript script;
    // Declared after script, so it is destroyed first: its links hold references into script until
    // then.
    CLprClient client{std::make_unique<MemoryTransport>(script)};
    std::string path;
};

TEST_F(LprClientTest, JobIsSentAsRfc1179CommandsDataFileAndControlFile) {
    // Five acknowledgements, one per step: the receive-job command, the data file line, the data's
    // closing zero byte, the control file line and the control file's closing zero byte.
    script.replies = kAck + kAck + kAck + kAck + kAck;
    int handle = OpenJob();
    // The setter returns the type it stored. 9 selects 'l', the tenth letter of kPrintTypeLetters.
    EXPECT_EQ(client.SetPrintType(handle, 9), 9);
    EXPECT_EQ(client.SetUser(handle, "u"), 0);
    EXPECT_EQ(client.SendFile(handle, path.c_str()), 6);
    EXPECT_EQ(client.Close(handle), 0);

    // H is the local host and P and L carry the user. Then come the print line, the U line and N,
    // which names the local path because SendFile gives no other name.
    const std::string control = "Hpc1\nPu\nLu\nldfA007pc1\nUdfA007pc1\nN" + path + "\n";
    // Each kAck inside this expected string is the zero byte the client sends to end a file, not a
    // daemon answer.
    EXPECT_EQ(script.sent, "\2lp\n"
                           "\3"
                           "6 dfA007pc1\n"
                           "hello\n" +
                               kAck + "\2" + std::to_string(control.size()) + " cfA007pc1\n" + control +
                               kAck);
    // An empty script afterwards shows that the client read every acknowledgement and asked for no
    // extra one.
    EXPECT_TRUE(script.replies.empty());
}

TEST_F(LprClientTest, DataFilesTakeSuccessiveLettersAndTheControlFileAlwaysA) {
    // The job needs seven acknowledgements: one for the command, two for each of the two data
    // files, and two for the control file.
    script.replies = std::string(7, '\0');
    int handle = OpenJob();
    client.SetJobName(handle, "report");
    client.SetClass(handle, "cls");
    client.SetMail(handle, "m@pc1");
    client.SetIndent(handle, 4);
    client.SetWidth(handle, 132);
    client.SetPrintType(handle, 1);
    client.SetTitle(handle, "Title");
    ASSERT_EQ(client.SendFile(handle, path.c_str()), 6);
    ASSERT_EQ(client.SendFile(handle, path.c_str()), 6);
    ASSERT_EQ(client.Close(handle), 0);
    // I, W, T and the print line (type 1 is 'p') are repeated for each data file. The job lines J,
    // H, M and C appear once, before them.
    const std::string perFile = "I4\nW132\nTTitle\npdf%c007pc1\nUdf%c007pc1\nN" + path + "\n";
    std::string lines;
    for (char letter : {'A', 'B'}) {
        std::string l = perFile;
        l.replace(l.find("%c"), 2, 1, letter);
        l.replace(l.find("%c"), 2, 1, letter);
        lines += l;
    }
    const std::string control = "Jreport\nHpc1\nMm@pc1\nCcls\n" + lines;
    EXPECT_NE(script.sent.find("\3"
                               "6 dfB007pc1\n"),
              std::string::npos);
    EXPECT_NE(script.sent.find(" cfA007pc1\n" + control + kAck), std::string::npos) << script.sent;
}

TEST_F(LprClientTest, EmptyFileIsAnnouncedWithSizeZeroAndEndedAtOnce) {
    qrt::test::WriteFile(path, "");
    // Even a zero-byte file needs both of its acknowledgements, the one for its line and the one
    // for its closing zero byte.
    script.replies = std::string(5, '\0');
    int handle = OpenJob();
    EXPECT_EQ(client.SendFile(handle, path.c_str()), 0);
    // The size line is followed at once by the closing zero byte, with no data in between.
    EXPECT_NE(script.sent.find("\3"
                               "0 dfA007pc1\n" +
                               kAck),
              std::string::npos);
    EXPECT_EQ(client.Close(handle), 0);
}

TEST_F(LprClientTest, RefusedOrDroppedJobNeverReportsPrinted) {
    // A host that does not answer in time is reported apart (1011) from one that refused or broke off.
    struct Case {
        const char* name;
        std::string replies;
        bool drop;
        long sendResult;
        int sendError;
        int closeError;
    };
    // Each case lists the replies, the drop flag, what SendFile returns and records, and Close's
    // code. Close never returns 0 here. A time-out is reported as 1011 only by the step that
    // waited, and a Close after a failed send reports LPR_ERR_PROTOCOL.
    const Case cases[] = {
        {"queue refused", "\1", false, -1, LPR_ERR_PROTOCOL, LPR_ERR_PROTOCOL},
        {"data file refused", kAck + "\1", false, -1, LPR_ERR_PROTOCOL, LPR_ERR_PROTOCOL},
        {"no answer in time", kAck, false, -1, LPR_ERR_ACKNOWLEDGEMENT, LPR_ERR_PROTOCOL},
        {"no answer to the command", "", false, -1, LPR_ERR_ACKNOWLEDGEMENT, LPR_ERR_PROTOCOL},
        {"dropped after the command", kAck, true, -1, LPR_ERR_PROTOCOL, LPR_ERR_PROTOCOL},
        {"control file refused", kAck + kAck + kAck + kAck + "\1", false, 6, 0, LPR_ERR_PROTOCOL},
        {"control file not answered in time", kAck + kAck + kAck + kAck, false, 6, 0,
         LPR_ERR_ACKNOWLEDGEMENT},
        {"dropped before the control file", kAck + kAck + kAck, true, 6, 0, LPR_ERR_PROTOCOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the script gives each case an empty record of sent bytes and its own replies.
        script = DaemonScript{};
        script.replies = c.replies;
        script.dropWhenEmpty = c.drop;
        int handle = OpenJob();
        EXPECT_EQ(client.SendFile(handle, path.c_str()), c.sendResult);
        if (c.sendError) {
            EXPECT_EQ(client.GetLastError(), c.sendError);
        }
        // Compared after Close to show that a refused send left nothing more on the wire.
        const size_t sentBeforeClose = script.sent.size();
        EXPECT_EQ(client.Close(handle), -1);
        EXPECT_EQ(client.GetLastError(), c.closeError);
        if (c.sendError) { // a refused job gets no control file naming data the daemon never took
            EXPECT_EQ(script.sent.size(), sentBeforeClose);
        }
    }
}

TEST_F(LprClientTest, SettersCheckLengthsAndLineBreaks) {
    int handle = OpenJob();
    // The limits checked here: user up to 31 characters, class under 32, job name up to 99, mail
    // under 128, title under 80, queue under 128. A line break or a blank also fails with
    // LPR_ERR_TOO_LONG.
    EXPECT_EQ(client.SetUser(handle, std::string(31, 'u').c_str()), 0);
    EXPECT_EQ(client.SetUser(handle, std::string(32, 'u').c_str()), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_TOO_LONG);
    EXPECT_EQ(client.SetClass(handle, std::string(32, 'c').c_str()), -1);
    EXPECT_EQ(client.SetJobName(handle, std::string(100, 'j').c_str()), -1);
    EXPECT_EQ(client.SetJobName(handle, std::string(99, 'j').c_str()), 0);
    EXPECT_EQ(client.SetMail(handle, std::string(128, 'm').c_str()), -1);
    EXPECT_EQ(client.SetTitle(handle, std::string(80, 't').c_str()), -1);
    EXPECT_EQ(client.SetUser(handle, "u\nH evil"), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_TOO_LONG);
    // No Open returned 99, so that slot is empty and the handle is refused.
    EXPECT_EQ(client.SetUser(99, "u"), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_HANDLE);
    EXPECT_EQ(client.Open("pc2", std::string(128, 'q').c_str(), 5), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_TOO_LONG);
    EXPECT_EQ(client.Open("pc2", "lp\n\1other", 5), -1);
    // A blank would end the queue's field early in a queue-state or removal line.
    EXPECT_EQ(client.Open("pc2", "lp other", 5), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_TOO_LONG);
    EXPECT_EQ(client.Open("nowhere", "lp", 5), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_HOST_NOT_FOUND);
    client.Abort(handle);
}

TEST_F(LprClientTest, PrintTypeOutsideTheLettersFailsTheNextDataFile) {
    // 15 is one past the last index of the 15 letters, and -1 is below the first. The setter takes
    // both; only the next data file fails.
    for (int type : {15, -1}) {
        script = DaemonScript{};
        script.replies = kAck;
        int handle = OpenJob();
        EXPECT_EQ(client.SetPrintType(handle, type), type);
        EXPECT_EQ(client.SendFile(handle, path.c_str()), -1);
        EXPECT_EQ(client.GetLastError(), LPR_ERR_PROTOCOL);
        // The receive-job command went out and was acknowledged, but no data file line followed
        // the bad type.
        EXPECT_EQ(script.sent, "\2lp\n"); // no data file announced
        client.Close(handle);
    }
}

TEST_F(LprClientTest, StateAndOrderErrors) {
    int handle = OpenJob();
    // Close right after Open sends nothing, returns 0 and frees the handle, so the second Close
    // finds no job.
    EXPECT_EQ(client.Close(handle), 0); // right after open: nothing sent
    EXPECT_EQ(script.sent, "");
    EXPECT_EQ(client.Close(handle), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_HANDLE);

    script.replies = kAck;
    handle = OpenJob();
    EXPECT_EQ(client.SendFile(handle, (path + ".missing").c_str()), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_FILE);
    // Close without any data file fails, yet it still frees the handle; the SetUser below shows
    // this.
    EXPECT_EQ(client.Close(handle), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_NO_DATA_FILE);
    EXPECT_EQ(client.SetUser(handle, "u"), -1); // freed

    handle = OpenJob();
    // The size is announced once per data file. A second SetSize fails, and so does SendFile while
    // that size is pending.
    EXPECT_EQ(client.SetSize(handle, 10), 10);
    EXPECT_EQ(client.SetSize(handle, 5), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_SIZE_ANNOUNCED);
    EXPECT_EQ(client.SendFile(handle, path.c_str()), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_SIZE_ANNOUNCED);
    // One list command per handle: the second meets a handle already in the list state.
    EXPECT_EQ(client.ShortList(handle, ""), 0);
    EXPECT_EQ(client.ShortList(handle, ""), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_STATE);
    client.Abort(handle);

    handle = OpenJob();
    EXPECT_EQ(client.Remove(handle, "12"), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_NO_USER);
    EXPECT_EQ(client.RecvListBuffer(handle, nullptr, 0), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_STATE);
    client.Abort(handle);

    // This client never ran Init, so its failure goes to the library slot rather than to a record
    // of the thread.
    CLprClient fresh(std::make_unique<MemoryTransport>(script));
    EXPECT_EQ(fresh.Deinit(), -1);
    EXPECT_EQ(fresh.GetLastError(), LPR_ERR_NOT_INITIALISED);
    EXPECT_EQ(fresh.GetLastError(), 0); // the library slot clears when read
}

TEST_F(LprClientTest, AnnouncedDataFromBufferAndProducer) {
    script.replies = std::string(8, '\0');
    int handle = OpenJob();
    // Buffer data needs a size announced first with SetSize.
    EXPECT_EQ(client.SendDataBuffer(handle, "abc", 3), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_NO_SIZE);
    EXPECT_EQ(client.SetSize(handle, 10), 10);
    // Results are running totals of the announced file: 4, then 4 + 6 = 10. The 7-byte call would
    // reach 11 > 10, so it is refused and sends nothing.
    EXPECT_EQ(client.SendDataBuffer(handle, "abcd", 4), 4);
    EXPECT_EQ(client.SendDataBuffer(handle, "0123456", 7), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_MORE_THAN_SIZE);
    EXPECT_EQ(client.SendDataBuffer(handle, "efghij", 6), 10);
    EXPECT_NE(script.sent.find("\3"
                               "10 dfA007pc1\nabcdefghij" +
                               kAck),
              std::string::npos);

    // Static because the producer must be a captureless lambda to convert to LprProducer.
    static std::string produced;
    produced = std::string(300, 'p');
    EXPECT_EQ(client.SetSize(handle, 300), 300);
    // Checks the mode and capacity the client passes in. Returning 0 once produced is drained
    // would end the data.
    auto producer = [](int, char* buffer, int capacity, int mode) -> int {
        EXPECT_EQ(mode, 2);
        EXPECT_LE(capacity, 128);
        const int n = std::min<int>(capacity, static_cast<int>(produced.size()));
        produced.copy(buffer, static_cast<size_t>(n));
        produced.erase(0, static_cast<size_t>(n));
        return n;
    };
    EXPECT_EQ(client.SendDataCallback(handle, producer), 300);
    EXPECT_NE(script.sent.find("\3"
                               "300 dfB007pc1\n" +
                               std::string(300, 'p') + kAck),
              std::string::npos);
    EXPECT_EQ(client.Close(handle), 0);
    // Files from a buffer or a producer get an empty N line, and the print line uses the default
    // 'f'.
    EXPECT_NE(script.sent.find("fdfA007pc1\nUdfA007pc1\nN\nfdfB007pc1\n"), std::string::npos);
}

TEST_F(LprClientTest, CloseOrAbortWithDataMissingPadsItAndAbortsTheJob) {
    for (bool abort : {false, true}) {
        script = DaemonScript{};
        // Three acknowledgements cover the command, the data file line and its closing zero byte.
        // The 9 bytes checked are "ab", 4 zeros padding to the announced 6, the closing zero byte
        // and the abort subcommand "\1\n".
        script.replies = std::string(3, '\0');
        int handle = OpenJob();
        client.SetSize(handle, 6);
        ASSERT_EQ(client.SendDataBuffer(handle, "ab", 2), 2);
        EXPECT_EQ(abort ? client.Abort(handle) : client.Close(handle), 0);
        // The missing bytes as zeros, the end of the data file, then the abort subcommand.
        EXPECT_EQ(script.sent.substr(script.sent.size() - 9), std::string("ab\0\0\0\0\0\1\n", 9));
        EXPECT_EQ(script.sent.find("cfA"), std::string::npos);
    }
}

TEST_F(LprClientTest, QueueStateAndRemovalLines) {
    int handle = OpenJob("laser");
    // Command 4 is the long queue state. The queue name comes first, then the list as given.
    EXPECT_EQ(client.LongList(handle, "u 12"), 0);
    script.replies = "laser is ready\nno entries\n";
    std::string listing;
    // A static pointer lets the captureless consumer lambda reach the local listing.
    static std::string* consumed;
    consumed = &listing;
    EXPECT_EQ(client.RecvListCallback(handle,
                                      [](int, const char* text, int length, int state) {
                                          EXPECT_EQ(state, 4);
                                          EXPECT_EQ(text[length], '\0');
                                          consumed->append(text, static_cast<size_t>(length));
                                          return length;
                                      }),
              26);
    EXPECT_EQ(listing, "laser is ready\nno entries\n");
    client.Close(handle);

    handle = OpenJob("laser");
    client.SetUser(handle, "u");
    EXPECT_EQ(client.Remove(handle, "12 13"), 0);
    EXPECT_EQ(client.Remove(handle, nullptr), 0);
    script.replies = "dequeued\n";
    char buffer[64];
    // 9 is the length of "dequeued\n". The second call gets 0 because the empty script reads as a
    // time-out.
    EXPECT_EQ(client.RemoveResponseBuffer(handle, buffer, sizeof buffer), 9);
    EXPECT_EQ(client.RemoveResponseBuffer(handle, buffer, sizeof buffer), 0); // nothing more in time
    client.Close(handle);
    // The script was not reset between the two handles, so this string holds the list line and the
    // removal bytes together.
    EXPECT_EQ(script.sent, "\4laser u 12\n\5laser u 12 13\nu\n");

    // A user with a blank names no agent: its second word would become a job to remove.
    script = DaemonScript{};
    handle = OpenJob("laser");
    // The user is accepted by SetUser; it is Remove that refuses it, before anything is sent.
    client.SetUser(handle, "J Doe");
    EXPECT_EQ(client.Remove(handle, "12"), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_TOO_LONG);
    client.Close(handle);
    EXPECT_EQ(script.sent, "");
}

TEST_F(LprClientTest, HandlesRunOutAtOneHundred) {
    std::vector<int> handles;
    for (int i = 0; i < CLprClient::kTableSize; ++i)
        handles.push_back(client.Open("pc2", "lp", 5));
    // 100 opens give 100 distinct handles, and the 101st finds no free slot.
    EXPECT_EQ(std::set<int>(handles.begin(), handles.end()).size(), 100u);
    EXPECT_EQ(client.Open("pc2", "lp", 5), -1);
    EXPECT_EQ(client.GetLastError(), LPR_ERR_HANDLE);
    for (int h : handles)
        client.Close(h);
    // Closing frees the slots, so Open succeeds again.
    EXPECT_GE(client.Open("pc2", "lp", 5), 0);
}

TEST_F(LprClientTest, ThreadsOpenAndCloseTheirOwnHandlesAtOnce) {
    // Links of this fake share one script, so the threads only open and close (nothing is sent).
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread's Init gives it its own error record. Each thread holds one handle at a
            // time, so at most 8 are live, far below the 100 slots.
            client.Init();
            for (int i = 0; i < 200; ++i) {
                int handle = client.Open("pc2", "lp", 5);
                if (handle < 0 || client.SetUser(handle, "u") != 0 || client.Close(handle) != 0)
                    ++failures;
            }
            client.Deinit();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

TEST(LprJobNumbers, CountUpToNineHundredNinetyNineThenStartAgain) {
    CLprSocketTransport transport;
    // Deleting the key makes the counter read 0, so the next number is 1. From 998 comes 999, and
    // the one after wraps to 1, which is also what gets stored. This test uses the real win.ini of
    // the user running it.
    WriteProfileString("LPR", "PrintId", nullptr);
    EXPECT_EQ(transport.NextJobNumber(), 1);
    WriteProfileString("LPR", "PrintId", "998");
    EXPECT_EQ(transport.NextJobNumber(), 999);
    EXPECT_EQ(transport.NextJobNumber(), 1);
    EXPECT_EQ(GetProfileInt("LPR", "PrintId", 0), 1u);
}

// Body of a child process that takes the count from its first argument. It exits with 1 as soon as
// a number cannot be had.
QRT_TEST_CHILD(TakeJobNumbers) {
    CLprSocketTransport transport;
    for (int i = 0; i < std::stoi(args.at(0)); ++i)
        if (transport.NextJobNumber() < 1)
            return 1;
    return 0;
}

TEST(LprJobNumbers, ProcessesNeverTakeTheSameNumber) {
    // Four children take 100 numbers each, starting from 0. The total of 400 stays under the wrap
    // at 1000.
    WriteProfileString("LPR", "PrintId", "0");
    std::vector<int> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(qrt::test::StartChild("TakeJobNumbers", {"100"}));
    for (int pid : children)
        EXPECT_EQ(qrt::test::WaitChild(pid), 0);
    // 400 numbers taken one at a time end at 400: none was read twice.
    EXPECT_EQ(GetProfileInt("LPR", "PrintId", 0), 400u);
}

} // namespace
