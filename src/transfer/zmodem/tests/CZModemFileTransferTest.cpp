// The ZMODEM transfer object as the terminal drives it: a receive and a send over a socket pair through
// the session's connection calls, with our own engine on the other end; what the progress dialog is
// told; a cancel from the dialog; failures reported as failures; the send options; and the options
// dialog answered through the automation hook.
#include "transfer/zmodem/CZModemFileTransfer.h"
#include "transfer/testing/FdLink.h"
#include "transfer/testing/GatedLink.h"
#include "transfer/testing/LinkComms.h"
#include "transfer/testing/ProgressRecorder.h"
#include "transfer/testing/RecordingEvents.h"
#include "transfer/zmodem/GFZmodem.h"
#include "transfer/zmodem/ZmodemResources.h"

#include "engine/CTeData.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

namespace qrt::transfer {
namespace {

namespace fs = std::filesystem;
using testing::FdLink;
using testing::FdLinkPair;
using testing::GatedLink;
using testing::LinkComms;
using testing::ProgressRecorder;
using testing::RecordingEvents;

std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/zobject-" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// A session whose connection is one end of a socket pair; the other end is the host.
struct Session {
    Session() { data.SetComms(&comms); }
    ~Session() { data.SetComms(nullptr); }

    FdLinkPair pair;
    LinkComms comms{*pair.a};
    CTeData data;
};

// Waits, as the terminal does, until the worker has let go of the object.
bool WorkerDone(const std::atomic<int>& running) {
    auto deadline = qrt::test::Deadline(60000);
    while (running.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return running.load() == 0;
}

// The host's engine on its own thread.
class Host {
public:
    template <class Body> explicit Host(Body body) : m_thread([this, body] { body(events); }) {}
    ~Host() { Stop(); }
    void Stop() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    RecordingEvents events;

private:
    std::thread m_thread;
};

// The host announces full paths: the names array holds only their last components, and the data sit in
// the private temporary folder (no folder was chosen), readable by the user alone.
TEST(ZModemObject, ReceiveListsEachCompleteFileWithItsTemporaryCopy) {
    std::string source = Folder("receive-source");
    CStringArray files = {source + "/first.bin", source + "/second.txt"};
    qrt::test::WriteFile(files[0], RandomBytes(200000, 7));
    qrt::test::WriteFile(files[1], "two\n");

    Session session;
    CStringArray names;
    ProgressRecorder progress;
    TransferResult hostResult;
    {
        SteadyTransferClock clock;
        Host host([&](RecordingEvents& events) {
            GFZmodem engine(*session.pair.b, clock, events);
            engine.SetNamesWithoutFolders(false);
            hostResult = engine.Send(files);
        });
        CZModemFileTransfer transfer(&session.data, &names, "");
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_DONE));
        EXPECT_TRUE(WorkerDone(transfer.m_bRecvRunning));
        host.Stop();
    }
    EXPECT_TRUE(hostResult.ok) << hostResult.reason;

    ASSERT_EQ(names.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(names[2 * i], fs::path(files[i]).filename().string());
        EXPECT_EQ(qrt::test::ReadFile(names[2 * i + 1]), qrt::test::ReadFile(files[i]));
        EXPECT_EQ(fs::path(names[2 * i + 1]).parent_path(), fs::path(GetPrivateTempFolder()));
        EXPECT_EQ(fs::status(names[2 * i + 1]).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(names[2 * i + 1]);
    }
    EXPECT_EQ(progress.Texts(WM_XFER_STATUS).front(), "Starting Transfer");
    EXPECT_EQ(progress.Texts(WM_XFER_FILENAME).size(), 2u);
    EXPECT_GT(progress.Count(WM_XFER_PERCENT), 0);
    EXPECT_EQ(progress.Count(WM_XFER_ABORT), 0);
    EXPECT_EQ(progress.messages.back().message, UINT(WM_XFER_DONE));

    // The worker owns the connection while it runs and hands it back while it writes to the disk.
    auto calls = session.comms.Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"state 0", "xfer 1"}));
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"state 1", "xfer 0"}));
    EXPECT_NE(std::find(calls.begin() + 2, calls.end() - 2, "state 1"), calls.end() - 2);
}

TEST(ZModemObject, SendAnnouncesTheSendAsNameAndConvertsTextForTheHost) {
    struct Case {
        const char* name;
        CString sendAs;
        BYTE hostFlags;
        const char* expectedName;
        const char* expectedData;
    };
    const Case cases[] = {
        {"own name", "", 0, "notes.txt", "a\r\nb\r\n"},
        {"send-as name", "C:\\host\\REPORT.TXT", 0, "REPORT.TXT", "a\r\nb\r\n"},
        {"CR LF to LF", "", CTheosFileTransfer::ConvertLineEnds, "notes.txt", "a\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = Folder("send-source");
        std::string target = Folder("send-target");
        CStringArray names = {source + "/notes.txt"};
        qrt::test::WriteFile(names[0], "a\r\nb\r\n");

        Session session;
        session.data.m_HostFileTransfer.m_byReceiveFlags = c.hostFlags;
        ProgressRecorder progress;
        TransferResult hostResult;
        {
            SteadyTransferClock clock;
            Host host([&](RecordingEvents& events) {
                GFZmodem engine(*session.pair.b, clock, events);
                engine.SetReceiveFolder(target);
                hostResult = engine.Receive();
            });
            CZModemFileTransfer transfer(&session.data, &names, c.sendAs);
            transfer.SetProgressDialog(progress.Window());
            ASSERT_EQ(transfer.SendFiles(), 1);
            EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_DONE));
            EXPECT_TRUE(WorkerDone(transfer.m_bSendRunning));
            host.Stop();
        }
        EXPECT_TRUE(hostResult.ok) << hostResult.reason;
        EXPECT_EQ(qrt::test::ReadFile(target + "/" + c.expectedName), c.expectedData);
        EXPECT_EQ(progress.Texts(WM_XFER_FILENAME), CStringArray{"notes.txt"});
    }
}

TEST(ZModemObject, CancelFromTheDialogStopsTheSendAndReportsIt) {
    std::string source = Folder("cancel-source");
    std::string target = Folder("cancel-target");
    CStringArray names = {source + "/big.bin"};
    qrt::test::WriteFile(names[0], RandomBytes(4 << 20, 3));

    Session session;
    ProgressRecorder progress;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    TransferResult hostResult;
    size_t hostReceived = 0;
    {
        SteadyTransferClock clock;
        Host host([&](RecordingEvents& events) {
            GatedLink link(*session.pair.b, 32768, open);
            GFZmodem engine(link, clock, events);
            engine.SetReceiveFolder(target);
            hostResult = engine.Receive();
        });
        CZModemFileTransfer transfer(&session.data, &names, "");
        transfer.SetProgressDialog(progress.Window());
        bool pressed = false;
        progress.onMessage = [&](const testing::ProgressMessage& m) {
            if (m.message == WM_XFER_PERCENT && !pressed) {
                pressed = true;
                transfer.CancelTransfer(); // the dialog's Cancel button
                gate.set_value();
            }
        };
        ASSERT_EQ(transfer.SendFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_ABORT));
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(WorkerDone(transfer.m_bSendRunning));
        host.Stop();
        hostReceived = host.events.received.size();
    }
    EXPECT_FALSE(hostResult.ok);
    EXPECT_EQ(hostReceived, 0u);
    CStringArray statuses = progress.Texts(WM_XFER_STATUS);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Waiting for host to stop transfer"),
              statuses.end());
    EXPECT_EQ(progress.Count(WM_XFER_NO_CANCEL), 1);
    EXPECT_EQ(progress.Texts(WM_XFER_ABORT), CStringArray{"Transfer aborted at user request"});
    EXPECT_EQ(progress.Count(WM_XFER_DONE), 0);
}

TEST(ZModemObject, AFailedTransferIsReportedAsFailedInBothDirections) {
    for (bool sending : {true, false}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        std::string source = Folder("fail-source");
        CStringArray names;
        if (sending) {
            names.push_back(source + "/file.bin");
            qrt::test::WriteFile(names[0], "data");
        }
        const CStringArray before = names;
        Session session;
        session.pair.b->Close(); // the host went away
        ProgressRecorder progress;
        CZModemFileTransfer transfer(&session.data, &names, "");
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(sending ? transfer.SendFiles() : transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_ABORT));
        EXPECT_TRUE(WorkerDone(sending ? transfer.m_bSendRunning : transfer.m_bRecvRunning));
        ASSERT_EQ(progress.Texts(WM_XFER_ABORT).size(), 1u);
        EXPECT_FALSE(progress.Texts(WM_XFER_ABORT)[0].empty());
        EXPECT_EQ(progress.Count(WM_XFER_DONE), 0);
        EXPECT_EQ(names, before);
        // The connection is given back after a failure too.
        EXPECT_EQ(session.comms.Calls().back(), "xfer 0");
    }
}

// A fault that throws inside the worker ends the transfer, never the process.
TEST(ZModemObject, AFaultInsideTheWorkerEndsTheTransferAsFailedWithItsReason) {
    for (bool sending : {true, false}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        std::string source = Folder("fault-source");
        CStringArray names;
        if (sending) {
            names.push_back(source + "/file.bin");
            qrt::test::WriteFile(names[0], "data");
        }
        Session session;
        session.comms.readFault = "connection plug-in fault";
        ProgressRecorder progress;
        CZModemFileTransfer transfer(&session.data, &names, "");
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(sending ? transfer.SendFiles() : transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_ABORT));
        EXPECT_TRUE(WorkerDone(sending ? transfer.m_bSendRunning : transfer.m_bRecvRunning));
        EXPECT_EQ(progress.Texts(WM_XFER_ABORT), CStringArray{"connection plug-in fault"});
        // The connection is given back to the terminal.
        EXPECT_EQ(session.comms.Calls().back(), "xfer 0");
    }
}

TEST(ZModemObject, SendOptionsFollowTheOverwriteOptionAndTheHostDrivenState) {
    struct Case {
        int overwrite;
        int mode;
        BYTE flags;
        int management;
        bool convert;
    };
    using F = CTheosFileTransfer;
    const Case cases[] = {
        {0, 0, 0, 0, false},
        {1, 0, 0, 3, false},
        {0, 0, F::ReplaceIfNewer, 0, false}, // not host-driven: the flags choose nothing
        {0, 1, F::ReplaceIfNewer, 6, false},
        {1, 1, F::ReplaceIfNewer, 6, false},
        {1, 1, F::ReplaceIfNewer | F::KeepExisting, 3, false},
        {0, 1, F::ReplaceIfNewer | F::RefuseExisting, 0, false},
        {0, 2, F::ConvertLineEnds, 0, true}, // conversion whatever the mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "overwrite " << c.overwrite << " mode " << c.mode << " flags " << int(c.flags));
        CTeData data;
        data.m_nZmodemOption = c.overwrite;
        data.m_HostFileTransfer.m_nValue2 = c.mode;
        data.m_HostFileTransfer.m_byReceiveFlags = c.flags;
        ZmodemSendOptions options = GetZmodemSendOptions(data);
        EXPECT_EQ(options.management, c.management);
        EXPECT_EQ(options.convertCrLf, c.convert);
    }
}

class ZModemOptionsDialog : public ::testing::Test {
protected:
    void SetUp() override { ui::ResetAutomation(); }
    void TearDown() override {
        for (const CString& failure : ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(ui::PendingScripts(), 0u);
        ui::ResetAutomation();
    }
};

TEST_F(ZModemOptionsDialog, ShowsTheSessionsOptionsAndStoresThemOnlyOnOk) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        CTeData data;
        data.m_bZmodemAutoStart = 0;
        data.m_strZmodemReceiveCommand = "rz";
        data.m_nZmodemOption = 1;
        data.m_bZmodemDetection = 0;
        ui::ExpectDialog(IDD_CONFIGURE_ZMODEM, [&](ui::ModalWindow& w) {
            EXPECT_EQ(w.Caption(), "Configure Zmodem File Transfer");
            EXPECT_EQ(w.GetCheck(IDC_ZMODEM_LOAD_RZ), BST_UNCHECKED);
            EXPECT_EQ(w.GetText(IDC_ZMODEM_RZ_NAME), "rz");
            EXPECT_EQ(w.GetCheck(IDC_ZMODEM_OVERWRITE), BST_CHECKED);
            EXPECT_EQ(w.GetCheck(IDC_ZMODEM_AUTO_DOWNLOAD), BST_UNCHECKED);
            // The name can be edited only while loading the program is on.
            EXPECT_FALSE(w.IsEnabled(IDC_ZMODEM_RZ_NAME));
            EXPECT_FALSE(w.IsEnabled(IDC_ZMODEM_RZ_NAME_LABEL));
            w.SetCheck(IDC_ZMODEM_LOAD_RZ, BST_CHECKED);
            EXPECT_TRUE(w.IsEnabled(IDC_ZMODEM_RZ_NAME));
            EXPECT_TRUE(w.IsEnabled(IDC_ZMODEM_RZ_NAME_LABEL));
            w.SetText(IDC_ZMODEM_RZ_NAME, "lrz -y");
            w.SetCheck(IDC_ZMODEM_OVERWRITE, BST_UNCHECKED);
            w.SetCheck(IDC_ZMODEM_AUTO_DOWNLOAD, BST_CHECKED);
            w.Press(answer);
        });
        CStringArray names;
        CZModemFileTransfer transfer(&data, &names, "");
        EXPECT_EQ(transfer.Configure(), 1);
        const bool stored = answer == IDOK;
        EXPECT_EQ(data.m_bZmodemAutoStart, stored ? 1 : 0);
        EXPECT_EQ(data.m_strZmodemReceiveCommand, stored ? "lrz -y" : "rz");
        EXPECT_EQ(data.m_nZmodemOption, stored ? 0 : 1);
        EXPECT_EQ(data.m_bZmodemDetection, stored ? 1 : 0);
    }
}

TEST_F(ZModemOptionsDialog, WithoutASessionTheDialogStillRuns) {
    ui::ExpectDialog(IDD_CONFIGURE_ZMODEM, [](ui::ModalWindow& w) { w.Press(IDOK); });
    CZModemFileTransfer transfer;
    EXPECT_EQ(transfer.Configure(), 1);
}

} // namespace
} // namespace qrt::transfer
