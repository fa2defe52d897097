// The Kermit transfer object as the terminal drives it: a receive and a send over a socket pair through
// the session's connection calls with our own engine as the host, the reader hold, failures and a cancel
// reported as failures, and the server commands against a scripted server. The library's waits for the
// reader and the host run on a manual clock, so they take no real time (but where the host holds an
// answer).
#include "transfer/kermit/CKermitFileTransfer.h"
#include "transfer/kermit/KermitEngine.h"
#include "transfer/kermit/KermitResources.h"
#include "transfer/kermit/KermitStoredSettings.h"
#include "transfer/testing/FdLink.h"
#include "transfer/testing/GatedLink.h"
#include "transfer/testing/LinkComms.h"
#include "transfer/testing/ProgressRecorder.h"
#include "transfer/testing/RecordingEvents.h"

#include "engine/CTeData.h"
#include "platform/Clock.h"
#include "platform/Synchronization.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <thread>

namespace qrt::transfer {
namespace {

namespace fs = std::filesystem;
using testing::FdLinkPair;
using testing::GatedLink;
using testing::LinkComms;
using testing::ProgressMessage;
using testing::ProgressRecorder;
using testing::RecordingEvents;

std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/kobject-" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::string SampleBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size)
        bytes.append(random() % 8 == 0 ? 1 + random() % 120 : 1, static_cast<char>(random()));
    bytes.resize(size);
    return bytes;
}

void ClearKermitSettings() {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const char* name : {"Timeout", "Error", "RecvBufSize", "BlockCheck", "ServerCmd", "GetMode"})
            DeleteRegValue(hive, "Common\\Kermit", name, 1);
}

void SetDword(HKEY hive, const char* name, DWORD value) {
    SetRegValue(hive, "Common\\Kermit", name, REG_DWORD, &value, 0, 1);
}

// A session whose connection is one end of a socket pair; the other end is the host. The terminal's
// reader hold and resume events are given to the object.
struct Session {
    Session() {
        data.SetComms(&comms);
        hold = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        resume = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    }
    ~Session() {
        data.SetComms(nullptr);
        CloseHandle(hold);
        CloseHandle(resume);
    }
    static bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

    FdLinkPair pair;
    LinkComms comms{*pair.a};
    CTeData data;
    HANDLE hold = nullptr;
    HANDLE resume = nullptr;
};

class Host {
public:
    explicit Host(std::function<void(RecordingEvents&)> body) : m_thread([this, body] { body(events); }) {}
    ~Host() { Stop(); }
    void Stop() {
        if (m_thread.joinable())
            m_thread.join();
    }
    RecordingEvents events;

private:
    std::thread m_thread;
};

// The host's end of the link, whose answers wait once `hold` says so until the test opens the gate.
class HeldAnswers final : public ITransferLink {
public:
    HeldAnswers(ITransferLink& inner, std::function<bool()> hold, std::shared_future<void> open)
        : m_inner(inner), m_hold(std::move(hold)), m_open(std::move(open)) {}
    int Write(const BYTE* data, size_t length) override {
        if (m_hold())
            m_open.wait_for(std::chrono::milliseconds(qrt::test::Scaled(60000)));
        return m_inner.Write(data, length);
    }
    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
        return m_inner.Read(buffer, capacity, timeoutMs);
    }
    void PurgeInput() override { m_inner.PurgeInput(); }
    void PurgeOutput() override { m_inner.PurgeOutput(); }
    void Cancel() override { m_inner.Cancel(); }

private:
    ITransferLink& m_inner;
    std::function<bool()> m_hold;
    std::shared_future<void> m_open;
};

class KermitObject : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = qrt::SetClock(&clock);
        ClearKermitSettings();
        ui::ResetAutomation();
    }
    void TearDown() override {
        for (const CString& failure : ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(ui::PendingScripts(), 0u);
        ui::ResetAutomation();
        qrt::SetClock(m_previous);
    }

    qrt::ManualClock clock;
    SteadyTransferClock hostClock;

private:
    qrt::Clock* m_previous = nullptr;
};

TEST_F(KermitObject, ReceiveListsEachCompleteFileAndHoldsTheReaderMeanwhile) {
    std::string source = Folder("receive-source");
    CStringArray files = {source + "/one.bin", source + "/two.txt"};
    qrt::test::WriteFile(files[0], SampleBytes(30000, 5));
    qrt::test::WriteFile(files[1], "two\r\n");
    SetDword(HKEY_CURRENT_USER, "RecvBufSize", 2000); // long packets

    Session session;
    CStringArray names;
    ProgressRecorder progress;
    TransferResult hostResult;
    {
        Host host([&](RecordingEvents& events) {
            KermitEngine engine(*session.pair.b, hostClock, events, KermitSettings());
            hostResult = engine.Send(files);
        });
        CKermitFileTransfer transfer(&session.data, &names);
        transfer.SetXferHoldEvents(session.hold, session.resume);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_DONE));
        host.Stop();
    }
    EXPECT_TRUE(hostResult.ok) << hostResult.reason;
    ASSERT_EQ(names.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(names[2 * i], fs::path(files[i]).filename().string());
        EXPECT_EQ(qrt::test::ReadFile(names[2 * i + 1]), qrt::test::ReadFile(files[i]));
        fs::remove(names[2 * i + 1]);
    }
    ASSERT_GE(progress.messages.size(), 2u);
    EXPECT_EQ(progress.messages[0].message, UINT(WM_XFER_NO_BAR));
    EXPECT_EQ(progress.messages[1].text, "Waiting for host to start transfer");
    EXPECT_EQ(progress.Texts(WM_XFER_FILENAME), (CStringArray{"one.bin", "two.txt"}));
    EXPECT_EQ(progress.Count(WM_XFER_PERCENT), 0) << "a receive does not know the total";
    EXPECT_EQ(progress.messages.back().message, UINT(WM_XFER_DONE));
    EXPECT_TRUE(Session::Signalled(session.hold));
    EXPECT_TRUE(Session::Signalled(session.resume));
    EXPECT_EQ(session.comms.Calls(), (std::vector<std::string>{"state 0", "xfer 1", "state 1", "xfer 0"}));
}

TEST_F(KermitObject, SendTakesTheFilesOfTheFolderLayout) {
    std::string source = Folder("send-source");
    std::string target = Folder("send-target");
    qrt::test::WriteFile(source + "/a.txt", "alpha\n");
    qrt::test::WriteFile(source + "/b.bin", SampleBytes(20000, 9));
    CStringArray names = {source + "/", "a.txt", "b.bin"};

    Session session;
    ProgressRecorder progress;
    TransferResult hostResult;
    std::vector<ReceivedFile> hostFiles;
    {
        Host host([&](RecordingEvents& events) {
            KermitSettings settings;
            settings.receiveFolder = target;
            KermitEngine engine(*session.pair.b, hostClock, events, settings);
            hostResult = engine.Receive();
        });
        CKermitFileTransfer transfer(&session.data, &names);
        EXPECT_EQ(transfer.m_strFolder, source);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(transfer.SendFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_DONE));
        host.Stop();
        hostFiles = host.events.received;
    }
    EXPECT_TRUE(hostResult.ok) << hostResult.reason;
    ASSERT_EQ(hostFiles.size(), 2u);
    EXPECT_EQ(hostFiles[0].announced, "a.txt");
    EXPECT_EQ(qrt::test::ReadFile(hostFiles[1].path), qrt::test::ReadFile(source + "/b.bin"));
    EXPECT_EQ(progress.Texts(WM_XFER_STATUS).front(), "Starting transfer");
    EXPECT_EQ(progress.Texts(WM_XFER_FILENAME), (CStringArray{source + "/a.txt", source + "/b.bin"}));
    EXPECT_GT(progress.Count(WM_XFER_PERCENT), 0);
    EXPECT_EQ(names.size(), 3u) << "a send leaves the array as it was";
}

// The host's output that comes in one read with the last packet (the shell's prompt after its Kermit
// ends) is the session's: the object hands it back, in order, in both directions.
TEST_F(KermitObject, WhatFollowsTheLastPacketIsHandedBackToTheSession) {
    const std::string after = "AFTER1\r\nAFTER2\r\n$ ";
    std::string source = Folder("after-source");
    qrt::test::WriteFile(source + "/a.txt", "alpha");
    for (bool sending : {false, true}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        Session session;
        CStringArray names;
        if (sending)
            names = {source, "a.txt"};
        ProgressRecorder progress;
        {
            // The host's Kermit played by hand: MAXL 94, TIME 10, no padding, EOL CR, QCTL '#', QBIN 'Y',
            // block check 1, REPT '~'.
            Host host([&](RecordingEvents&) {
                ITransferLink& link = *session.pair.b;
                KermitPacketReader reader(link, hostClock, 94);
                KermitPacket packet;
                auto write = [&link](const std::string& bytes) {
                    link.Write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
                };
                if (sending) {
                    for (int got; (got = reader.Read(packet, 10000, 1, false)) > 0;) {
                        std::string answer =
                            KermitBuildPacket('Y', packet.sequence, got == 'S' ? "~* @-#Y1~" : "", 1, 13);
                        write(got == 'B' ? answer + after : answer);
                        if (got == 'B')
                            break;
                    }
                    return;
                }
                const std::pair<char, std::string> packets[] = {
                    {'S', "~* @-#Y1~"}, {'F', "A.TXT"}, {'D', "ab"}, {'Z', ""}, {'B', ""}};
                int sequence = 0;
                for (const auto& [type, data] : packets) {
                    const std::string bytes = KermitBuildPacket(type, sequence++, data, 1, 13);
                    write(type == 'B' ? bytes + after : bytes);
                    if (reader.Read(packet, 10000, 1, false) != 'Y')
                        break;
                }
            });
            CKermitFileTransfer transfer(&session.data, &names);
            transfer.SetReceiveFolder(Folder("after-received"));
            transfer.SetProgressDialog(progress.Window());
            ASSERT_EQ(sending ? transfer.SendFiles() : transfer.RecvFiles(), 1);
            EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_DONE));
            host.Stop();
            std::string rest = transfer.TakeUnreadInput();
            char buffer[256];
            unsigned long count = 0;
            while (rest.size() < after.size() && session.data.ReadConnection(buffer, sizeof buffer, &count) &&
                   count > 0)
                rest.append(buffer, count);
            EXPECT_EQ(rest, after);
        }
    }
}

TEST_F(KermitObject, FailuresAreReportedAsFailures) {
    std::string source = Folder("fail-source");
    struct Case {
        const char* name;
        bool sending;
        bool hostGone;
        CString reason;
        std::string fault; // thrown inside the worker by the connection's code
    };
    const Case cases[] = {
        {"missing file", true, false, "Cannot open '" + source + "/missing.txt'", ""},
        {"host gone, send", true, true, "", ""},
        {"host gone, receive", false, true, "", ""},
        {"fault inside the worker, send", true, false, "connection plug-in fault",
         "connection plug-in fault"},
        {"fault inside the worker, receive", false, true, "connection plug-in fault",
         "connection plug-in fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.comms.readFault = c.fault;
        CStringArray names;
        if (c.sending)
            names = {source, "missing.txt"};
        std::unique_ptr<Host> host;
        if (c.hostGone) {
            session.pair.b->Close();
        } else {
            host = std::make_unique<Host>([&](RecordingEvents& events) {
                KermitSettings settings;
                settings.receiveFolder = source;
                KermitEngine(*session.pair.b, hostClock, events, settings).Receive();
            });
        }
        ProgressRecorder progress;
        CKermitFileTransfer transfer(&session.data, &names);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(c.sending ? transfer.SendFiles() : transfer.RecvFiles(), 1);
        if (host)
            progress.onMessage = [&](const ProgressMessage& m) {
                if (m.message == WM_XFER_ABORT)
                    session.pair.b->Cancel(); // the host need not wait for more
            };
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_ABORT));
        ASSERT_EQ(progress.Texts(WM_XFER_ABORT).size(), 1u);
        if (c.reason.empty())
            EXPECT_FALSE(progress.Texts(WM_XFER_ABORT)[0].empty());
        else
            EXPECT_EQ(progress.Texts(WM_XFER_ABORT)[0], c.reason);
        EXPECT_EQ(progress.Count(WM_XFER_DONE), 0);
        EXPECT_EQ(session.comms.Calls().back(), "xfer 0");
        if (host) {
            session.pair.a->Close();
            host->Stop();
        }
    }
}

TEST_F(KermitObject, CancelledReceiveEndsWithTheUsersReasonAndNoPartialFile) {
    std::string source = Folder("cancel-source");
    CStringArray files = {source + "/big.bin"};
    qrt::test::WriteFile(files[0], SampleBytes(200000, 1));

    Session session;
    CStringArray names;
    ProgressRecorder progress;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    TransferResult hostResult;
    {
        Host host([&](RecordingEvents& events) {
            GatedLink link(*session.pair.b, 200, open); // a few acknowledgements in
            // Short waits: a host left without the request to stop gives up soon and the test fails.
            KermitEngine engine(link, hostClock, events, {.timeoutSeconds = 2, .retryLimit = 2});
            hostResult = engine.Send(files);
        });
        CKermitFileTransfer transfer(&session.data, &names);
        transfer.SetProgressDialog(progress.Window());
        bool pressed = false;
        progress.onMessage = [&](const ProgressMessage& m) {
            if (m.message == WM_XFER_FILENAME && !pressed) {
                pressed = true;
                transfer.CancelTransfer();
                gate.set_value();
            }
        };
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_ABORT));
        host.Stop(); // the host ends by itself: it was told to stop
        session.pair.a->Close();
    }
    EXPECT_FALSE(hostResult.ok);
    EXPECT_EQ(hostResult.reason, "Transfer aborted.") << "the host was not asked to stop";
    EXPECT_EQ(progress.Texts(WM_XFER_ABORT), CStringArray{"Transfer aborted at user request"});
    EXPECT_TRUE(names.empty()) << "a partial file is not presented as received";
}

// A cancelled send says, after the user's reason, that the part of the file sent so far may stay on the
// host (C-Kermit keeps it, whatever it is asked).
TEST_F(KermitObject, CancelledSendSaysThePartMayStayOnTheHost) {
    std::string source = Folder("cancel-send-source");
    qrt::test::WriteFile(source + "/big.bin", SampleBytes(200000, 2));
    CStringArray names = {source + "/", "big.bin"};

    // The object waits for the host's answers by the real clock: on the manual one its waits would run
    // out at once while the host holds an answer.
    qrt::SetClock(nullptr);
    Session session;
    ProgressRecorder progress;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    {
        // From a tenth of the file on, the host holds its answer until the user's cancel has landed, so
        // that the cancel comes in the middle of the file however late the progress that asks for it is
        // handled.
        Host host([&](RecordingEvents& events) {
            HeldAnswers link(*session.pair.b, [&] { return events.lastProgress >= 20000; }, open);
            KermitSettings settings;
            settings.receiveFolder = Folder("cancel-send-target");
            KermitEngine(link, hostClock, events, settings).Receive();
        });
        CKermitFileTransfer transfer(&session.data, &names);
        transfer.SetProgressDialog(progress.Window());
        bool pressed = false;
        progress.onMessage = [&](const ProgressMessage& m) {
            if (m.message == WM_XFER_PERCENT && m.wParam > 0 && !pressed) {
                pressed = true;
                transfer.CancelTransfer();
                gate.set_value();
            }
        };
        ASSERT_EQ(transfer.SendFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_ABORT));
        host.Stop();
    }
    EXPECT_EQ(
        progress.Texts(WM_XFER_ABORT),
        CStringArray{"Transfer aborted at user request\n\nThe part of 'big.bin' sent so far may stay on the "
                     "host (C-Kermit keeps it unless SET FILE INCOMPLETE DISCARD is in effect there)."});
}

// A Kermit server on the host's end: reads each packet and answers as the test says.
class ScriptedServer {
public:
    using Answer = std::function<std::string(const KermitPacket& packet)>;

    ScriptedServer(ITransferLink& link, Answer answer)
        : m_thread([this, &link, answer] {
              SteadyTransferClock clock;
              KermitPacketReader reader(link, clock, 9024);
              for (;;) {
                  KermitPacket packet;
                  int got = reader.Read(packet, 20000, 1, false);
                  if (got <= 0)
                      break;
                  packets.push_back(packet);
                  std::string reply = answer(packet);
                  if (!reply.empty())
                      link.Write(reinterpret_cast<const BYTE*>(reply.data()), reply.size());
              }
          }) {}
    ~ScriptedServer() { Stop(); }
    void Stop() {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<KermitPacket> packets;

private:
    std::thread m_thread;
};

std::string Ack(const KermitPacket& packet) {
    return KermitBuildPacket('Y', packet.sequence, "", 1, '\r');
}

TEST_F(KermitObject, GetSetsTheFileTypeFirstAndAsksOnlyWhenTheServerTookIt) {
    struct Case {
        int binary;
        bool serverTakesIt;
        const char* setData;
    };
    for (const Case& c : {Case{0, true, "S##300!0"}, Case{1, true, "S##300!1"}, Case{0, false, "S##300!0"}}) {
        SCOPED_TRACE(::testing::Message() << "binary " << c.binary << " taken " << c.serverTakesIt);
        Session session;
        int result = -1;
        std::vector<KermitPacket> packets;
        {
            ScriptedServer server(*session.pair.b, [&](const KermitPacket& p) {
                return p.type == 'G' && !c.serverTakesIt ? KermitBuildPacket('E', p.sequence, "no", 1, '\r')
                       : p.type == 'G'                   ? Ack(p)
                                                         : std::string();
            });
            CKermitFileTransfer transfer(&session.data, nullptr);
            transfer.m_strGetNames = "*.txt";
            transfer.m_bBinaryMode = c.binary;
            result = transfer.SendGetCommand();
            session.pair.a->Close();
            server.Stop();
            packets = server.packets;
        }
        EXPECT_EQ(result, c.serverTakesIt ? 1 : 0);
        ASSERT_GE(packets.size(), 1u);
        EXPECT_EQ(packets[0].type, 'G');
        EXPECT_EQ(packets[0].data, c.setData);
        if (c.serverTakesIt) {
            ASSERT_EQ(packets.size(), 2u);
            EXPECT_EQ(packets[1].type, 'R');
            EXPECT_EQ(packets[1].data, "*.txt");
        } else {
            EXPECT_EQ(packets.size(), 1u) << "no R packet after a refused SET";
        }
        EXPECT_EQ(session.comms.Calls().front(), "state 0");
    }
}

TEST_F(KermitObject, StartingAndFinishingTheServerHoldTheReaderAroundTheExchange) {
    Session session;
    CKermitFileTransfer transfer(&session.data, nullptr);
    transfer.SetXferHoldEvents(session.hold, session.resume);

    // An empty "ServerCmd" leaves the default command.
    SetRegValue(HKEY_CURRENT_USER, "Common\\Kermit", "ServerCmd", REG_SZ, "", 0, 1);
    ASSERT_TRUE(transfer.RunKermitServer());
    BYTE typed[64] = {};
    int n = session.pair.b->Read(typed, sizeof typed, 5000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(typed), n > 0 ? size_t(n) : 0), "kermit -x\r");
    EXPECT_TRUE(Session::Signalled(session.hold));
    EXPECT_FALSE(Session::Signalled(session.resume));
    EXPECT_EQ(session.comms.Calls(), std::vector<std::string>{"state 0"});

    std::vector<KermitPacket> packets;
    {
        ScriptedServer server(*session.pair.b, Ack);
        EXPECT_EQ(transfer.SendFinish(), 1);
        session.pair.a->Close();
        server.Stop();
        packets = server.packets;
    }
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, 'G');
    EXPECT_EQ(packets[0].data, "F");
    EXPECT_TRUE(Session::Signalled(session.hold));
    EXPECT_TRUE(Session::Signalled(session.resume));
    EXPECT_EQ(session.comms.Calls(), (std::vector<std::string>{"state 0", "state 1"}));
}

// Get types the server command and asks for the names at once; before its first packet it waits only
// for what is left of the host's start time, then holds the reader and takes the connection, once.
TEST_F(KermitObject, TheServerStartsWhileTheNamesAreAskedForAndIsAwaitedOnce) {
    const struct {
        ULONGLONG namingTook;
        ULONGLONG waited;
    } cases[] = {{0, CKermitFileTransfer::kServerStartMs},
                 {400, CKermitFileTransfer::kServerStartMs - 400},
                 {CKermitFileTransfer::kServerStartMs + 3000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.namingTook);
        Session session;
        CKermitFileTransfer transfer(&session.data, nullptr);
        transfer.SetXferHoldEvents(session.hold, session.resume);
        ASSERT_TRUE(transfer.StartKermitServer());
        BYTE typed[64] = {};
        const int n = session.pair.b->Read(typed, sizeof typed, 5000);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(typed), n > 0 ? size_t(n) : 0), "kermit -x\r");
        EXPECT_FALSE(Session::Signalled(session.hold)) << "the reader runs on while the names are asked for";
        EXPECT_TRUE(session.comms.Calls().empty());

        clock.Advance(c.namingTook);
        ULONGLONG before = clock.Now();
        transfer.AwaitKermitServer();
        EXPECT_EQ(clock.Now() - before, c.waited + CKermitFileTransfer::kHoldSettleMs);
        EXPECT_TRUE(Session::Signalled(session.hold));
        EXPECT_EQ(session.comms.Calls(), std::vector<std::string>{"state 0"});

        before = clock.Now();
        transfer.AwaitKermitServer();
        EXPECT_EQ(clock.Now(), before);
        EXPECT_FALSE(Session::Signalled(session.hold));
        EXPECT_EQ(session.comms.Calls().size(), 1u);
    }
}

// Runs the server-start dialog's loop until it ends, pressing Cancel once it is enabled when asked.
ui::ModalScript WaitForTheServer(bool pressCancel, bool* cancelWasEnabled) {
    return [=](ui::ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Status");
        EXPECT_FALSE(w.IsEnabled(IDCANCEL)) << "Cancel waits until the command was typed";
        bool pressed = false;
        auto deadline = qrt::test::Deadline(60000);
        while (w.IsOpen() && std::chrono::steady_clock::now() < deadline) {
            ui::ProcessPendingEvents();
            if (w.IsOpen() && w.IsEnabled(IDCANCEL)) {
                *cancelWasEnabled = true;
                if (pressCancel && !pressed)
                    pressed = w.Press(IDCANCEL);
            }
            std::this_thread::yield();
        }
    };
}

TEST_F(KermitObject, ServerStartDialogEndsWithTheServersAnswer) {
    struct Case {
        const char* name;
        char answer; // 0: none
        bool pressCancel;
        int result;
        bool failureBox;
    };
    const Case cases[] = {
        {"answered", 'Y', false, 1, false},
        {"refused", 'E', false, 0, true},
        {"cancelled", 0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        std::vector<KermitPacket> packets;
        bool cancelWasEnabled = false;
        CString box;
        int result = -1;
        {
            ScriptedServer server(*session.pair.b, [&](const KermitPacket& p) {
                return c.answer ? KermitBuildPacket(c.answer, p.sequence, "", 1, '\r') : std::string();
            });
            CKermitFileTransfer transfer(&session.data, nullptr);
            ui::ExpectDialog(IDD_KERMIT_SERVER_INIT, WaitForTheServer(c.pressCancel, &cancelWasEnabled));
            if (c.failureBox)
                ui::ExpectMessageBox(IDOK, &box);
            result = transfer.InitServer();
            session.pair.a->Close();
            server.Stop();
            packets = server.packets;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(box, c.failureBox ? "Remote Kermit server failed to start" : "");
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(packets[0].type, 'I');
        if (c.pressCancel) {
            EXPECT_TRUE(cancelWasEnabled);
        }
        EXPECT_EQ(session.comms.Calls().front(), "state 0");
    }
}

} // namespace
} // namespace qrt::transfer
