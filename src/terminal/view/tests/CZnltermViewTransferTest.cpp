// ZMODEM started from the view's menu command against lrzsz's sz: the reader is held, the progress
// dialog runs the transfer, and the received files land where the user chose, an existing one replaced
// only as the session's overwrite option says.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "engine/CTheosFileTransfer.h"
#include "engine/ITeComms.h"
#include "platform/MessageQueue.h"
#include "platform/tests/OtherUsers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "support/TestSupport.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "transfer/testing/PeerProcess.h"
#include "transfer/zmodem/ZmodemFrames.h"
#include "transfer/zmodem/ZmodemResources.h"
#include "utils/DataFolders.h"

namespace {

namespace fs = std::filesystem;
using qrt::term::testing::ScreenText;

// The session's connection is the peer's socket; or, split, that socket as a relay passes it on that
// splits what it carries at every byte: one byte a read, what is waiting counted as a network
// connection counts it.
class PeerComms final : public ITeComms {
public:
    explicit PeerComms(qrt::transfer::testing::FdLink& link, bool split = false)
        : m_link(link), m_split(split) {}
    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD* handle, int* invokeHSS, int) override {
        *handle = 1;
        *invokeHSS = 0;
        return TRUE;
    }
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override { return TRUE; }
    BOOL ReadConnection(DWORD, void* buffer, unsigned long size, unsigned long* read) override {
        *read = 0;
        const int n = m_link.Read(static_cast<BYTE*>(buffer), m_split ? 1 : size, 5);
        if (n < 0)
            return FALSE;
        *read = static_cast<unsigned long>(n);
        return TRUE;
    }
    BOOL WriteConnection(DWORD, const void* data, unsigned long length, unsigned long* written) override {
        const int n = m_link.Write(static_cast<const BYTE*>(data), length);
        *written = n > 0 ? static_cast<unsigned long>(n) : 0;
        return n == static_cast<int>(length);
    }
    void SetConnectionState(DWORD, int) override {}
    BOOL IsParitySet(DWORD, BYTE*) override { return FALSE; }
    BOOL SetXferFlag(DWORD, int) override { return TRUE; }
    BOOL ClearBuffer(DWORD, unsigned long) override { return TRUE; }
    unsigned long GetRXCount(DWORD, unsigned long, unsigned long* count) override {
        int waiting = 0;
        if (!m_split || ioctl(m_link.Fd(), FIONREAD, &waiting) != 0)
            waiting = 0;
        *count = static_cast<unsigned long>(waiting);
        return m_split ? 1 : 0;
    }
    unsigned long GetTXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long NumberOfDataBits(DWORD, unsigned long* bits) override { return *bits = 8; }
    unsigned long TelnetBinaryMode(DWORD, int) override { return 0; }
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra*) override { return FALSE; }
    BOOL InvokeProtocolExtra(DWORD, unsigned long) override { return FALSE; }

private:
    qrt::transfer::testing::FdLink& m_link;
    bool m_split;
};

// Answers a progress dialog: waits until the transfer ends it, or presses its Cancel once patience is
// out (a transfer that never ends is cancelled, so that the test goes on to fail).
void RunProgress(qrt::ui::ModalWindow& progress, std::chrono::milliseconds patience) {
    const auto deadline = qrt::test::Deadline(static_cast<int>(patience.count()));
    bool cancelled = false;
    while (progress.IsOpen()) {
        if (!cancelled && std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the transfer did not end by itself";
            cancelled = progress.Press(IDCANCEL);
        }
        qrt::ui::ProcessPendingEvents();
        pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
        if (poll(&wake, 1, 10) > 0)
            qrt::AcknowledgeMessageQueueWake();
    }
}

const std::string kNoBytes;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ViewTransfers, ZmodemReceiveFromTheMenuPutsTheFileWhereTheUserChose) {
    if (!qrt::transfer::testing::PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("zmodem-view-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::create_directories(root / "local");
    std::string content;
    for (int i = 0; i < 40000; ++i)
        content.push_back(static_cast<char>((i * 7919) >> 3));
    std::ofstream(root / "host" / "data.bin", std::ios::binary) << content;
    // A second file, copied beside the first, meets a file of its name there.
    std::ofstream(root / "host" / "notes.txt", std::ios::binary) << "the host's notes";
    std::ofstream(root / "local" / "notes.txt", std::ios::binary) << "the user's notes";

    qrt::transfer::testing::PeerProcess sz;
    ASSERT_TRUE(sz.Start({"sz", "-q", "data.bin", "notes.txt"}, (root / "host").string(),
                         qrt::transfer::testing::PeerProcess::Wiring::SocketPair,
                         (root / "sz.log").string()));
    PeerComms comms(sz.Link());

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);

    const fs::path destination = root / "local" / "chosen.bin";
    // The waits end as soon as the transfer does; their bounds are generous, as a loaded machine slows
    // the peer and the worker alike.
    constexpr auto kPatience = std::chrono::seconds(180);
    qrt::ui::ExpectModal(
        {qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"}, [&](qrt::ui::ModalWindow& progress) {
            const auto deadline =
                qrt::test::Deadline(static_cast<int>(std::chrono::milliseconds(kPatience).count()));
            while (progress.IsOpen() && std::chrono::steady_clock::now() < deadline) {
                qrt::ui::ProcessPendingEvents();
                // Sleeps until the worker posts its next message (or a short while), rather
                // than spinning against the threads it waits for.
                pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
                if (poll(&wake, 1, 10) > 0)
                    qrt::AcknowledgeMessageQueueWake();
            }
        });
    CString offered;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) {
                             offered = w.Caption();
                             w.ChooseFiles({destination.string()});
                         });
    qrt::ui::ExpectMessageBox(IDYES); // the other files into the same folder
    CString asked;
    qrt::ui::ExpectMessageBox(IDNO, &asked); // "Overwrite existing file" is off: asked, and kept
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "local" / "notes-host.txt").string()}); });
    ASSERT_TRUE(document->IsConnected());
    view->SendMessage(WM_COMMAND, CZnltermView::kCommandZmodemReceive, 0);
    EXPECT_EQ(sz.Wait(static_cast<int>(std::chrono::milliseconds(kPatience).count())), 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_EQ(offered, "Select destination for the received file(s)");
    EXPECT_TRUE(ReadAll(destination) == content);
    EXPECT_EQ(asked, "Overwrite file " + (root / "local" / "notes.txt").string());
    EXPECT_EQ(ReadAll(root / "local" / "notes.txt"), "the user's notes");
    EXPECT_EQ(ReadAll(root / "local" / "notes-host.txt"), "the host's notes");

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// A Kermit receive from the view's menu against gkermit: the second file is copied beside the first and
// meets a file the user keeps there; the user allows it to be replaced, and the file keeps its mode.
TEST(ViewTransfers, KermitReceiveReplacesAUsersFileOnlyWhenAllowedAndKeepsItsMode) {
    if (!qrt::transfer::testing::PeerProcess::Available("gkermit"))
        GTEST_SKIP() << "gkermit is not installed (scripts/setup installs it)";
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("kermit-view-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::create_directories(root / "local");
    std::ofstream(root / "host" / "first.bin", std::ios::binary) << "the first file";
    std::ofstream(root / "host" / "notes.txt", std::ios::binary) << "the host's notes";
    const fs::path own = root / "local" / "notes.txt";
    std::ofstream(own, std::ios::binary) << "the user's notes";
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(own, mode);

    qrt::transfer::testing::PeerProcess gkermit;
    ASSERT_TRUE(gkermit.Start(
        {"gkermit", "-q", "-i", "-s", "first.bin", "notes.txt"}, (root / "host").string(),
        qrt::transfer::testing::PeerProcess::Wiring::SocketPair, (root / "gkermit.log").string()));
    PeerComms comms(gkermit.Link());
    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);

    constexpr auto kPatience = std::chrono::seconds(180);
    qrt::ui::ExpectModal(
        {qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"}, [&](qrt::ui::ModalWindow& progress) {
            const auto deadline =
                qrt::test::Deadline(static_cast<int>(std::chrono::milliseconds(kPatience).count()));
            while (progress.IsOpen() && std::chrono::steady_clock::now() < deadline) {
                qrt::ui::ProcessPendingEvents();
                pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
                if (poll(&wake, 1, 10) > 0)
                    qrt::AcknowledgeMessageQueueWake();
            }
        });
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "local" / "first.bin").string()}); });
    qrt::ui::ExpectMessageBox(IDYES); // the other files into the same folder
    CString asked;
    qrt::ui::ExpectMessageBox(IDYES, &asked); // "Overwrite existing file" is off: asked, and allowed
    ASSERT_TRUE(document->IsConnected());
    view->SendMessage(WM_COMMAND, CZnltermView::kCommandKermitReceive, 0);
    EXPECT_EQ(gkermit.Wait(static_cast<int>(std::chrono::milliseconds(kPatience).count())), 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_EQ(ReadAll(root / "local" / "first.bin"), "the first file");
    EXPECT_EQ(asked, "Overwrite file " + own.string());
    EXPECT_EQ(ReadAll(own), "the host's notes");
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, mode);

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// With automatic downloads on, a host that starts sending (sz in the session) is answered without a
// command: the receive runs, the file lands where the user chose, and the next announcement is heard.
TEST(ViewTransfers, AutomaticDownloadReceivesWhatTheHostStartsToSend) {
    if (!qrt::transfer::testing::PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("zmodem-auto-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::create_directories(root / "local");
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content.push_back(static_cast<char>((i * 7717) >> 2));
    std::ofstream(root / "host" / "sent.bin", std::ios::binary) << content;

    qrt::transfer::testing::PeerProcess sz;
    ASSERT_TRUE(sz.Start({"sz", "-q", "sent.bin"}, (root / "host").string(),
                         qrt::transfer::testing::PeerProcess::Wiring::SocketPair,
                         (root / "sz.log").string()));
    PeerComms comms(sz.Link());

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    CTeData* data = document->GetTeData();
    data->m_bZmodemDetection = 1;

    const fs::path destination = root / "local" / "arrived.bin";
    constexpr auto kPatience = std::chrono::seconds(180);
    bool offered = false;
    qrt::ui::ExpectModal({qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
                         [&](qrt::ui::ModalWindow& progress) {
                             offered = true;
                             const auto deadline = qrt::test::Deadline(
                                 static_cast<int>(std::chrono::milliseconds(kPatience).count()));
                             while (progress.IsOpen() && std::chrono::steady_clock::now() < deadline) {
                                 qrt::ui::ProcessPendingEvents();
                                 pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
                                 if (poll(&wake, 1, 10) > 0)
                                     qrt::AcknowledgeMessageQueueWake();
                             }
                         });
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({destination.string()}); });
    // The reader hands the host's announcement to the screen, which offers the receive by itself.
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    const auto deadline = qrt::test::Deadline(static_cast<int>(std::chrono::milliseconds(kPatience).count()));
    while ((qrt::ui::PendingScripts() != 0 || data->m_bZmodemPromptPending) &&
           std::chrono::steady_clock::now() < deadline) {
        qrt::ui::ProcessPendingEvents();
        pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
        if (poll(&wake, 1, 10) > 0)
            qrt::AcknowledgeMessageQueueWake();
    }
    EXPECT_TRUE(offered);
    EXPECT_EQ(sz.Wait(static_cast<int>(std::chrono::milliseconds(kPatience).count())), 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_TRUE(ReadAll(destination) == content);
    EXPECT_EQ(data->m_bZmodemPromptPending, 0);
    // Nothing of the sender's start ("rz" for a receiver, its ZRQINIT) or end stays on the screen.
    const std::string screen = ScreenText(data);
    EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("**"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("000"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("OO"), std::string::npos) << screen;

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// A sender that gives up at once (sz of a missing file) announces itself, says why and cancels, all at
// once, and is gone. With automatic downloads on, the receive its announcement starts reads what came
// with it before it answers, finds the cancel there and ends, saying so: the shell, which sz has given
// back, gets nothing at all. The screen shows sz's words, and nothing of its framing: whether the
// connection hands on what it carries whole or a byte at a time.
TEST(ViewTransfers, AnAutomaticDownloadEndsAtTheCancelThatCameWithItsStart) {
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "a byte a read" : "whole");
        qrt::transfer::testing::FdLinkPair line;
        PeerComms comms(*line.a, split);
        const std::string cancel = std::string(10, '\x18') + std::string(10, '\b');
        const std::string sz = "rz\r**\x18"
                               "B00000000000000\r\x8a\x11"
                               "sz: cannot open nothing.bin: No such file or directory\n" +
                               cancel + "\r\nCan't open any requested files.\r\n" + cancel + "$ ";
        ASSERT_EQ(line.b->Write(reinterpret_cast<const BYTE*>(sz.data()), sz.size()),
                  static_cast<int>(sz.size()));

        CZnltermDoc* document = nullptr;
        CFrameWnd* frame = nullptr;
        CZnltermView* view = nullptr;
        ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
        document->SetComms(&comms);
        document->GetConnectInfo()->SetProtocolName("telnet");
        document->GetConnectInfo()->SetHostName("host.example");
        CTeData* data = document->GetTeData();
        data->m_bZmodemDetection = 1;
        qrt::ui::ExpectModal(
            {qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
            [](qrt::ui::ModalWindow& progress) { RunProgress(progress, std::chrono::seconds(30)); });
        CString told;
        qrt::ui::ExpectMessageBox(IDOK, &told);
        AfxOleSetUserCtrl(FALSE);
        ASSERT_TRUE(document->OpenConnection());
        AfxOleSetUserCtrl(TRUE);
        EXPECT_TRUE(qrt::term::testing::PumpUntil(
            [&] { return qrt::ui::PendingScripts() == 0 && !data->m_bZmodemPromptPending; }, 60000));
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
        EXPECT_NE(told.find("cancelled by the other side"), CString::npos) << told;
        EXPECT_TRUE(
            qrt::term::testing::PumpUntil([&] { return ScreenText(data).find("$") != std::string::npos; }));
        const std::string screen = ScreenText(data);
        EXPECT_EQ(screen.find("**"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("000"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("rz"), std::string::npos) << screen;
        EXPECT_EQ(screen.rfind("r\n", 0), std::string::npos) << screen;
        EXPECT_NE(screen.find("sz: cannot open nothing.bin: No such file or directory"), std::string::npos)
            << screen;
        EXPECT_NE(screen.find("Can't open any requested files."), std::string::npos) << screen;

        std::string answered;
        BYTE buffer[256];
        for (int n; (n = line.b->Read(buffer, sizeof buffer, 200)) > 0;)
            answered.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        EXPECT_EQ(answered, "") << ::testing::PrintToString(answered);

        document->CloseConnection(TRUE);
        document->SetModifiedFlag(FALSE);
        frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        delete document;
    }
}

// A sender's output that reaches the terminal a byte at a time, each byte a block of its own, with
// automatic downloads on: its start ("rz", pads, the announcement) goes to the receive and nothing of it
// stays on the screen, whichever block completes the announcement; its closing "OO" that comes only after
// the receive has ended is dropped, and the shell's output after it shown.
TEST(ViewTransfers, AStartAndAnEndSplitAtEveryByteStayOffTheScreen) {
    using namespace qrt::transfer::zmodem;
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("zmodem-split-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    qrt::transfer::testing::FdLinkPair line;
    PeerComms comms(*line.a, true);
    auto write = [&](const std::string& bytes) {
        ASSERT_EQ(line.b->Write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()),
                  static_cast<int>(bytes.size()));
    };
    std::string answered;
    auto readUntil = [&](const std::string& wanted) {
        BYTE buffer[256];
        const auto deadline = qrt::test::Deadline(20000);
        while (answered.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            if (const int n = line.b->Read(buffer, sizeof buffer, 50); n > 0)
                answered.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        const bool found = answered.find(wanted) != std::string::npos;
        answered.erase(0, answered.find(wanted) + wanted.size());
        return found;
    };
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    auto header = [&](int type, ULONGLONG position = 0) {
        BYTE where[4];
        StorePosition(position, where);
        return std::string(reinterpret_cast<char*>(out), encoder.BinaryHeader(type, where, false, out));
    };
    auto subpacket = [&](const std::string& data, BYTE end) {
        return std::string(
            reinterpret_cast<char*>(out),
            encoder.Subpacket(reinterpret_cast<const BYTE*>(data.data()), data.size(), end, false, out));
    };
    const std::string finish(reinterpret_cast<char*>(out), encoder.HexHeader(ZFIN, zero, out));

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    CTeData* data = document->GetTeData();
    data->m_bZmodemDetection = 1;
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    qrt::term::CReadThread* reader = document->GetReadThread();
    ASSERT_NE(reader, nullptr);
    // Each byte is written once the reader has read the one before: no block holds two.
    auto trickle = [&](const std::string& bytes, const bool* until) {
        for (char c : bytes) {
            if (until && *until)
                return;
            const unsigned long long read = reader->BytesRead();
            write(std::string(1, c));
            EXPECT_TRUE(qrt::term::testing::PumpUntil(
                [&] { return reader->BytesRead() > read || (until && *until); }));
        }
    };
    trickle("$ sz a.txt\r\n", nullptr);

    const std::string start = "rz\r**\x18"
                              "B00000000000000\r\x8a\x11";
    std::size_t started = 0; // bytes of the start written
    bool offered = false;
    const fs::path destination = root / "arrived.txt";
    qrt::ui::ExpectModal({qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
                         [&](qrt::ui::ModalWindow& progress) {
                             offered = true;
                             write(start.substr(started));
                             EXPECT_TRUE(readUntil("\x18"
                                                   "B01"));
                             write(header(ZFILE) + subpacket(std::string("a.txt\0", 6) + "5", ZCRCW));
                             EXPECT_TRUE(readUntil("\x18"
                                                   "B09"));
                             write(header(ZDATA) + subpacket("hello", ZCRCE) + header(ZEOF, 5));
                             EXPECT_TRUE(readUntil("\x18"
                                                   "B01"));
                             write(finish);
                             EXPECT_TRUE(readUntil("\x18"
                                                   "B08"));
                             RunProgress(progress, std::chrono::seconds(30));
                         });
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({destination.string()}); });
    while (started < start.size() && !offered)
        trickle(start.substr(started++, 1), &offered);
    EXPECT_TRUE(qrt::term::testing::PumpUntil(
        [&] { return offered && qrt::ui::PendingScripts() == 0 && !data->m_bZmodemPromptPending; }, 60000));
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_EQ(ReadAll(destination), "hello");

    // The receive has ended; the sender's "OO" comes now, then the shell's.
    trickle("OO" + std::string("rc=0\r\n$ "), nullptr);
    EXPECT_TRUE(
        qrt::term::testing::PumpUntil([&] { return ScreenText(data).find("rc=0\n$") != std::string::npos; }));
    const std::string screen = ScreenText(data);
    EXPECT_EQ(screen.find("$ sz a.txt\nrc=0\n$"), 0u) << screen;

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// sz ends by emptying its terminal's queues, and the host may drop any tail of what it wrote, its start
// included: the shell's prompt then follows a start cut short, whose pieces came in blocks of their own
// (a relay may split anywhere). With automatic downloads on, nothing of such a start stays on the
// screen, whether it was shown already or held back as the beginning of an announcement; the host's
// own text that only looks like one is shown as it came. No receive starts, so nothing is answered.
TEST(ViewTransfers, ASendersStartCutShortLeavesNothingOnThePromptsLine) {
    const struct {
        std::vector<std::string> blocks;
        const char* screen; // the first lines, after "$ sz nosuch"
    } cases[] = {
        {{"rz\r*", "# "}, "#"},
        {{"rz\r**", "# "}, "#"},
        {{"rz\r", "**", "# "}, "#"},
        {{"rz\r**\x18", "# "}, "#"},
        {{"rz\r**\x18"
          "B",
          "# "},
         "#"},
        {{"rz\r**\x18"
          "B0",
          "# "},
         "#"},
        {{"rz\r",
          "**\x18"
          "B0",
          "\r\n# "},
         "\n#"},
        {{"rz\r**\x18"
          "B# "},
         "#"},
        {{"rz\r**\x18", "B", "0", "# "}, "#"},
        // The host's own text.
        {{"echo rz\r\n", "rz\r\n# "}, "echo rz\nrz\n#"},
        {{"a**b\r\n# "}, "a**b\n#"},
        {{"ab\x18", "B1\r\n# "}, "abB1\n#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.blocks));
        qrt::transfer::testing::FdLinkPair line;
        PeerComms comms(*line.a);
        CZnltermDoc* document = nullptr;
        CFrameWnd* frame = nullptr;
        CZnltermView* view = nullptr;
        ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
        document->SetComms(&comms);
        document->GetConnectInfo()->SetProtocolName("telnet");
        document->GetConnectInfo()->SetHostName("host.example");
        CTeData* data = document->GetTeData();
        data->m_bZmodemDetection = 1;
        AfxOleSetUserCtrl(FALSE);
        ASSERT_TRUE(document->OpenConnection());
        AfxOleSetUserCtrl(TRUE);
        qrt::term::CReadThread* reader = document->GetReadThread();
        ASSERT_NE(reader, nullptr);
        // Each block is written once the reader has read the one before.
        std::vector<std::string> blocks{"$ sz nosuch\r\n"};
        blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
        for (const std::string& block : blocks) {
            const unsigned long long read = reader->BytesRead();
            ASSERT_EQ(line.b->Write(reinterpret_cast<const BYTE*>(block.data()), block.size()),
                      static_cast<int>(block.size()));
            EXPECT_TRUE(
                qrt::term::testing::PumpUntil([&] { return reader->BytesRead() >= read + block.size(); }));
        }
        const std::string wanted = std::string("$ sz nosuch\n") + c.screen + "\n";
        EXPECT_TRUE(qrt::term::testing::PumpUntil([&] { return ScreenText(data).rfind(wanted, 0) == 0; }))
            << ::testing::PrintToString(ScreenText(data));
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_EQ(qrt::ui::AutomationFailures().size(), 0u);
        std::string answered;
        BYTE buffer[256];
        for (int n; (n = line.b->Read(buffer, sizeof buffer, 200)) > 0;)
            answered.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        EXPECT_EQ(answered, "") << ::testing::PrintToString(answered);
        qrt::ui::ResetAutomation();

        document->CloseConnection(TRUE);
        document->SetModifiedFlag(FALSE);
        frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        delete document;
    }
}

// sz typed at a shell whose output reaches the terminal through a relay that splits it at every byte,
// with automatic downloads on: of a missing file, an empty one and a large one. Nothing reaches the
// shell once sz has gone (it would take a header for a command line), nothing of a transfer's framing
// stays on the screen, sz's own words are shown, and every file arrives whole.
TEST(ViewTransfers, SzAtAShellThroughALinkThatSplitsEveryByteLeavesNothingBehind) {
    using qrt::transfer::testing::PeerProcess;
    if (!PeerProcess::Available("sz") || !PeerProcess::Available("bash") || !PeerProcess::Available("socat"))
        GTEST_SKIP() << "lrzsz, socat or bash is not installed (scripts/setup installs them)";
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("zmodem-shell-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::create_directories(root / "local");
    std::string large;
    for (unsigned i = 0; i < 300000; ++i)
        large.push_back(static_cast<char>((i * 7717u + (i >> 9)) >> 3));
    std::ofstream(root / "host" / "empty.bin", std::ios::binary).flush();
    std::ofstream(root / "host" / "large.bin", std::ios::binary) << large;

    // The shell on a pseudo-terminal that socat reads at once, as a Telnet server does: sz empties the
    // terminal's queues as it ends, and what nobody had read by then would be lost. The prompt begins a
    // line of its own, so that nothing left on sz's line is written over.
    std::ofstream(root / "host" / "shell.sh") << "stty sane cols 80 rows 24\n"
                                                 "export PS1='\\n$ '\n"
                                                 "exec bash --norc --noprofile +o history -i 2>&1\n";
    PeerProcess shell;
    ASSERT_TRUE(shell.Start({"socat", "STDIO", "SYSTEM:sh shell.sh,pty,setsid,ctty,stderr"},
                            (root / "host").string(), PeerProcess::Wiring::SocketPair,
                            (root / "shell.log").string()));
    PeerComms comms(shell.Link(), true);
    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    CTeData* data = document->GetTeData();
    data->m_bZmodemDetection = 1;
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    auto type = [&](const std::string& line) {
        ASSERT_EQ(shell.Link().Write(reinterpret_cast<const BYTE*>(line.data()), line.size()),
                  static_cast<int>(line.size()));
    };
    ASSERT_TRUE(
        qrt::term::testing::PumpUntil([&] { return ScreenText(data).find('$') != std::string::npos; }, 60000))
        << ScreenText(data);

    // sz ends by emptying its terminal's queues, and Linux then drops what it wrote that the terminal had
    // not passed on yet: on a busy machine its last words, or all after its start, cancel included. Given
    // no terminal to read from, sz of a missing file leaves them be; everything it writes reaches us.
    const struct {
        const char* name;
        const std::string* content; // none: the file is missing
        const char* input;
    } cases[] = {
        {"missing.bin", nullptr, " </dev/null"}, {"empty.bin", &kNoBytes, ""}, {"large.bin", &large, ""}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const fs::path destination = root / "local" / c.name;
        qrt::ui::ExpectModal(
            {qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
            [](qrt::ui::ModalWindow& progress) { RunProgress(progress, std::chrono::seconds(120)); });
        CString told;
        if (c.content)
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                                 [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({destination.string()}); });
        else
            qrt::ui::ExpectMessageBox(IDOK, &told);
        type(std::string("sz ") + c.name + c.input + "\r");
        EXPECT_TRUE(qrt::term::testing::PumpUntil(
            [&] { return qrt::ui::PendingScripts() == 0 && !data->m_bZmodemPromptPending; }, 180000));
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
        // The shell has read everything sent to it before this line by the time it answers it.
        const std::string marker = "ROUND-" + std::to_string(100 + round);
        type("echo ROUND-$((100+" + std::to_string(round) + "))\r");
        EXPECT_TRUE(qrt::term::testing::PumpUntil(
            [&] { return ScreenText(data).find(marker) != std::string::npos; }, 60000));
        std::string screen = ScreenText(data);
        screen.erase(0, screen.rfind(std::string("$ sz ") + c.name));
        EXPECT_EQ(screen.find("command not found"), std::string::npos) << screen;
        for (const char* framing : {"**", "OO", "B0", "\nr\n", "\nrz\n", "\n*"})
            EXPECT_EQ(screen.find(framing), std::string::npos) << framing << " in\n" << screen;
        if (c.content) {
            EXPECT_TRUE(ReadAll(destination) == *c.content);
        } else {
            EXPECT_NE(told.find("cancelled by the other side"), CString::npos) << told;
            EXPECT_NE(screen.find("sz: cannot open missing.bin: No such file or directory"),
                      std::string::npos)
                << screen;
            EXPECT_NE(screen.find("Can't open any requested files."), std::string::npos) << screen;
        }
    }

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// What a sender has on its way when its receive is cancelled may come long after the line went quiet
// (a stalled link): it reaches neither the screen nor the shell, draws no answer and starts no receive,
// until the host's own output follows; a new sender's start after that is heard. The sender's "rz", shown
// by itself before its start came, is taken off the screen.
TEST(ViewTransfers, WhatAStoppedSenderSendsAfterAQuietLineStaysOffTheScreen) {
    using namespace qrt::transfer::zmodem;
    qrt::transfer::testing::FdLinkPair line;
    PeerComms comms(*line.a);
    auto write = [&](const std::string& bytes) {
        ASSERT_EQ(line.b->Write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()),
                  static_cast<int>(bytes.size()));
    };
    std::string answered;
    auto readWaiting = [&] {
        BYTE buffer[256];
        for (int n; (n = line.b->Read(buffer, sizeof buffer, 200)) > 0;)
            answered.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    };
    auto readUntil = [&](const std::string& wanted) {
        BYTE buffer[256];
        const auto deadline = qrt::test::Deadline(20000);
        while (answered.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            if (const int n = line.b->Read(buffer, sizeof buffer, 50); n > 0)
                answered.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        return answered.find(wanted) != std::string::npos;
    };
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    auto header = [&](int type) {
        return std::string(reinterpret_cast<char*>(out), encoder.BinaryHeader(type, zero, false, out));
    };
    auto subpacket = [&](const std::string& data, BYTE end) {
        return std::string(
            reinterpret_cast<char*>(out),
            encoder.Subpacket(reinterpret_cast<const BYTE*>(data.data()), data.size(), end, false, out));
    };
    std::string filler; // no text, and nothing the screen takes for a control
    for (int i = 0; i < 1024; ++i)
        filler.push_back(static_cast<char>(0xA0 + (i * 37) % 96));
    // The file's data as the screen would take it: a request for the terminal's identity, a shell's
    // words, and a control byte that a sender escaping controls sends as ZDLE "B", here before "00".
    std::string residue =
        subpacket(filler.substr(0, 300) + "\x1b[c\r\n0c1\r\n" + filler.substr(300, 300), ZCRCG);
    std::string announce = subpacket(filler.substr(600, 100) +
                                         "\x02"
                                         "00000000000000" +
                                         filler.substr(700),
                                     ZCRCG);
    announce.replace(announce.find('\x02'), 1,
                     "\x18"
                     "B");
    residue += announce + subpacket(filler, ZCRCW);

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    CTeData* data = document->GetTeData();
    data->m_bZmodemDetection = 1;
    qrt::ui::ExpectModal({qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
                         [&](qrt::ui::ModalWindow& progress) {
                             EXPECT_TRUE(readUntil("\x18"
                                                   "B01"));
                             write(header(ZFILE) + subpacket(std::string("big.bin\0", 8) + "100000", ZCRCW));
                             EXPECT_TRUE(readUntil("\x18"
                                                   "B09"));
                             write(header(ZDATA) + subpacket(filler, ZCRCG));
                             progress.Press(IDCANCEL);
                             RunProgress(progress, std::chrono::seconds(30));
                         });
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    write("$ sz big.bin\r\nrz\r");
    ASSERT_TRUE(
        qrt::term::testing::PumpUntil([&] { return ScreenText(data).find("rz") != std::string::npos; }));
    write("**\x18"
          "B00000000000000\r\x8a\x11");
    EXPECT_TRUE(qrt::term::testing::PumpUntil(
        [&] { return qrt::ui::PendingScripts() == 0 && !data->m_bZmodemPromptPending; }, 60000));
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_NE(told.find("big.bin"), CString::npos) << told;
    EXPECT_EQ(ScreenText(data).find("rz"), std::string::npos) << ScreenText(data);

    // The line was quiet after the cancel; the rest of the sender's stream comes now, then the shell's.
    readWaiting();
    answered.clear();
    write(residue);
    write("rc=1\r\n$ ");
    EXPECT_TRUE(
        qrt::term::testing::PumpUntil([&] { return ScreenText(data).find("rc=1") != std::string::npos; }));
    const std::string screen = ScreenText(data);
    EXPECT_EQ(screen.find("0c1"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("00000"), std::string::npos) << screen;
    readWaiting();
    EXPECT_EQ(answered, "") << ::testing::PrintToString(answered);
    EXPECT_EQ(qrt::ui::AutomationFailures().size(), 0u);

    // A new sender is heard.
    bool offered = false;
    qrt::ui::ExpectModal({qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
                         [&](qrt::ui::ModalWindow& progress) {
                             offered = true;
                             progress.Press(IDCANCEL);
                             RunProgress(progress, std::chrono::seconds(30));
                         });
    qrt::ui::ExpectMessageBox(IDOK);
    write("sz more.bin\r\nrz\r**\x18"
          "B00000000000000\r\x8a\x11");
    EXPECT_TRUE(
        qrt::term::testing::PumpUntil([&] { return offered && qrt::ui::PendingScripts() == 0; }, 60000));
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
}

// The host's Kermit started first (kermit -s): its first packet arrives before the user chooses Receive
// and is not shown; the receive then takes it and the file arrives.
TEST(ViewTransfers, AKermitReceiveChosenAfterTheSenderStartedTakesItsFirstPacketOffTheScreen) {
    if (!qrt::transfer::testing::PeerProcess::Available("gkermit"))
        GTEST_SKIP() << "gkermit is not installed (scripts/setup installs it)";
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("kermit-late-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::create_directories(root / "local");
    std::ofstream(root / "host" / "late.txt", std::ios::binary) << "sent before the receive was chosen";
    qrt::transfer::testing::PeerProcess gkermit;
    ASSERT_TRUE(gkermit.Start({"gkermit", "-q", "-i", "-s", "late.txt"}, (root / "host").string(),
                              qrt::transfer::testing::PeerProcess::Wiring::SocketPair,
                              (root / "gkermit.log").string()));
    PeerComms comms(gkermit.Link());
    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    // The packet has come and been handled as the screen's.
    ASSERT_TRUE(qrt::term::testing::PumpUntil([&] { return document->GetReadThread()->BlocksPosted() > 0; }));
    qrt::ui::ProcessPendingEvents();
    const std::string before = ScreenText(document->GetTeData());
    EXPECT_EQ(before.find_first_not_of(" \n"), std::string::npos) << before;

    qrt::ui::ExpectModal(
        {qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
        [](qrt::ui::ModalWindow& progress) { RunProgress(progress, std::chrono::seconds(180)); });
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "local" / "late.txt").string()}); });
    view->SendMessage(WM_COMMAND, CZnltermView::kCommandKermitReceive, 0);
    EXPECT_EQ(gkermit.Wait(qrt::test::Scaled(180000)), 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_EQ(ReadAll(root / "local" / "late.txt"), "sent before the receive was chosen");

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// A send whose every file the host keeps its own copy of (rz skips them): the user is told that nothing
// was sent, and which files were skipped.
TEST(ViewTransfers, AZmodemSendSaysWhichFilesTheHostSkipped) {
    if (!qrt::transfer::testing::PeerProcess::Available("rz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("zmodem-skipped-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::create_directories(root / "local");
    for (const char* name : {"first.txt", "second.txt"}) {
        std::ofstream(root / "local" / name, std::ios::binary) << "the user's " << name;
        std::ofstream(root / "host" / name, std::ios::binary) << "the host's own " << name;
    }
    qrt::transfer::testing::PeerProcess rz;
    ASSERT_TRUE(rz.Start({"rz", "-q"}, (root / "host").string(),
                         qrt::transfer::testing::PeerProcess::Wiring::SocketPair,
                         (root / "rz.log").string()));
    PeerComms comms(rz.Link());
    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);

    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog), [&](qrt::ui::ModalWindow&
                                                                                          w) {
        w.ChooseFiles({(root / "local" / "first.txt").string(), (root / "local" / "second.txt").string()});
    });
    qrt::ui::ExpectModal(
        {qrt::ui::ModalKind::Dialog, 0, "Sending File(s)"},
        [](qrt::ui::ModalWindow& progress) { RunProgress(progress, std::chrono::seconds(180)); });
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    view->SendMessage(WM_COMMAND, CZnltermView::kCommandZmodemSend, 0);
    rz.Wait(qrt::test::Scaled(180000));
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_NE(told.find("No file was transferred"), CString::npos) << told;
    EXPECT_NE(told.find("first.txt\nsecond.txt"), CString::npos) << told;
    EXPECT_EQ(ReadAll(root / "host" / "first.txt"), "the host's own first.txt");

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// A received file whose copy failed is kept under its own name among the user's documents, not left to
// the temporary folder's cleaning, and the box names it there; the kept copy is removed afterwards.
void ExpectKeptInDocuments(const CString& told, const std::string& name, const std::string& content) {
    const std::string keptAs = "It has been kept as\n\"";
    const std::size_t at = told.find(keptAs);
    ASSERT_NE(at, CString::npos) << told;
    const CString kept = told.substr(at + keptAs.size(), told.rfind('"') - at - keptAs.size());
    CString documents;
    InitPersonalFolder(&documents);
    EXPECT_EQ(fs::path(kept.c_str()).parent_path(), fs::path(documents.c_str())) << told;
    EXPECT_EQ(fs::path(kept.c_str()).filename().string().rfind(name, 0), 0u) << told;
    EXPECT_EQ(ReadAll(kept.c_str()), content);
    fs::remove(kept.c_str());
}

// A copy that cannot be made (the chosen folder is gone) keeps the received file and says where it is.
TEST(ViewTransfers, AReceivedFileWhoseCopyFailsIsKeptAndTheUserToldWhere) {
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("received-kept-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path received = root / "received.tmp";
    std::ofstream(received, std::ios::binary) << "the host's data";

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    const fs::path destination = root / "no such folder" / "data.bin";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({destination.string()}); });
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    view->PlaceReceivedFiles({"data.bin", received.string()});
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_NE(told.find(destination.string()), CString::npos) << told;
    ExpectKeptInDocuments(told, "data", "the host's data");
    EXPECT_FALSE(fs::exists(received));

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// A received file kept over a name the user chose is saved there as every save is: through the user's
// link to the file it leads to, which keeps its mode and group; never as a set-user-ID program (the user
// is told what could not be kept); never through another user's link in /tmp, which is refused with the
// reason while the received file is kept among the user's documents.
TEST(ViewTransfers, AReceivedFileKeptOverANameIsSavedAsEverySaveIs) {
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("received-over-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    const auto received = [&root](const std::string& name) {
        std::ofstream(root / name, std::ios::binary) << "the host's " << name;
        fs::permissions(root / name, fs::perms(0600));
        return (root / name).string();
    };
    // A group of the user's other than the one new files get, where there is one.
    gid_t group = getegid();
    if (geteuid() == 0) {
        group = 100;
    } else {
        gid_t groups[64];
        const int count = getgroups(64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != getegid())
                group = groups[i];
    }
    std::ofstream(root / "folder" / "shared.txt") << "the group's";
    ASSERT_EQ(chown((root / "folder" / "shared.txt").c_str(), static_cast<uid_t>(-1), group), 0);
    fs::permissions(root / "folder" / "shared.txt", fs::perms(0640));
    fs::create_symlink(root / "folder" / "shared.txt", root / "link.txt");
    std::ofstream(root / "folder" / "tool") << "a program";
    ASSERT_EQ(chmod((root / "folder" / "tool").c_str(), 04755), 0);

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    const auto place = [&](const std::string& destination, const CString& temporary, CString* told) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [destination](qrt::ui::ModalWindow& w) { w.ChooseFiles({destination}); });
        if (told)
            qrt::ui::ExpectMessageBox(IDOK, told);
        view->PlaceReceivedFiles({"data.txt", temporary});
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    };

    place((root / "link.txt").string(), received("a.tmp"), nullptr);
    EXPECT_TRUE(fs::is_symlink(root / "link.txt"));
    EXPECT_EQ(ReadAll(root / "folder" / "shared.txt"), "the host's a.tmp");
    struct stat status {};
    ASSERT_EQ(stat((root / "folder" / "shared.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_gid, group);

    CString told;
    place((root / "folder" / "tool").string(), received("b.tmp"), &told);
    EXPECT_EQ(ReadAll(root / "folder" / "tool"), "the host's b.tmp");
    ASSERT_EQ(stat((root / "folder" / "tool").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_NE(told.find("set-user-ID"), CString::npos) << told;

    if (geteuid() == 0) {
        const qrt::test::SharedFolders folders;
        const std::string roots = folders["private"] + "/roots.txt";
        std::ofstream(roots) << "root's";
        chmod(roots.c_str(), 0600);
        const std::string planted = folders["tmp"] + "/data.txt";
        fs::create_symlink(roots, planted);
        ASSERT_EQ(lchown(planted.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
        const CString temporary = received("c.tmp");
        told.clear();
        place(planted, temporary, &told);
        EXPECT_EQ(ReadAll(roots), "root's");
        EXPECT_NE(told.find("a link that another user made in a shared folder"), CString::npos) << told;
        ExpectKeptInDocuments(told, "data", "the host's c.tmp");
        EXPECT_FALSE(fs::exists(temporary.c_str()));
    }

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// Files of a ZMODEM receive copied into the first one's folder meet existing files as the session's
// overwrite option says: No to replacing the user's file offers the received one a place of its own.
// Names outside the rules' pattern are not put there unasked.
// The ZMODEM options live in the session: a change made in their dialog must make closing ask to save,
// or Exit drops it unasked; Cancel or an OK that changed nothing leaves the session as it was.
TEST(ViewTransfers, ZmodemOptionsChangedInTheirDialogMarkTheSessionChanged) {
    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    const struct {
        const char* what;
        bool change;
        int answer;
        bool modified;
    } cases[] = {
        {"Cancel after a change", true, IDCANCEL, false},
        {"OK without a change", false, IDOK, false},
        {"OK after a change", true, IDOK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        document->SetModifiedFlag(FALSE);
        qrt::ui::ExpectDialog(IDD_CONFIGURE_ZMODEM, [&](qrt::ui::ModalWindow& w) {
            if (c.change)
                w.SetCheck(IDC_ZMODEM_OVERWRITE,
                           w.GetCheck(IDC_ZMODEM_OVERWRITE) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            w.Press(c.answer);
        });
        view->SendMessage(WM_COMMAND, CZnltermView::kCommandZmodemConfigure, 0);
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
        EXPECT_EQ(document->IsModified() != FALSE, c.modified);
    }

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
}

TEST(ViewTransfers, ReceivedFilesCopiedIntoOneFolderAskBeforeReplacingUnlessOverwriteIsOn) {
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("received-rules-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    auto received = [&root](const std::string& name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary) << text;
        return (root / name).string();
    };
    std::ofstream(root / "folder" / "b.txt", std::ios::binary) << "the user's own";

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    CTheosFileTransfer rules;
    rules.m_strFirstName = "*.TXT";
    rules.m_byReceiveFlags = CTheosFileTransfer::AskBeforeOverwrite;
    auto place = [&] {
        view->PlaceReceivedFiles({"a.txt", received("a.tmp", "first"), "b.txt", received("b.tmp", "second"),
                                  "c.bin", received("c.tmp", "third")},
                                 &rules);
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    };
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "folder" / "a.txt").string()}); });
    qrt::ui::ExpectMessageBox(IDYES); // the rest into that folder
    CString asked;
    qrt::ui::ExpectMessageBox(IDNO, &asked);
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "folder" / "b-received.txt").string()}); });
    // Outside the pattern: the user is asked where, cancels, and drops it.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
    qrt::ui::ExpectMessageBox(IDYES);
    place();
    EXPECT_EQ(asked, "Overwrite file " + (root / "folder" / "b.txt").string());
    EXPECT_EQ(ReadAll(root / "folder" / "a.txt"), "first");
    EXPECT_EQ(ReadAll(root / "folder" / "b.txt"), "the user's own");
    EXPECT_EQ(ReadAll(root / "folder" / "b-received.txt"), "second");
    EXPECT_FALSE(fs::exists(root / "folder" / "c.bin"));
    for (const char* temporary : {"a.tmp", "b.tmp", "c.tmp"})
        EXPECT_FALSE(fs::exists(root / temporary)) << temporary;

    rules.m_byReceiveFlags = 0; // "Overwrite existing file"
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "folder" / "a.txt").string()}); });
    qrt::ui::ExpectMessageBox(IDYES);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
    qrt::ui::ExpectMessageBox(IDYES);
    place();
    EXPECT_EQ(ReadAll(root / "folder" / "b.txt"), "second");

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// Every received file is made by one rule, whichever way it reached its place: a new file gets the
// permissions a new file of the user's gets and the time the sender gave it; a file replaced keeps its
// own permissions and also takes the sender's time. The received copies themselves are private (0600).
TEST(ViewTransfers, ReceivedFilesTakeTheUsersNewFileModeAndTheSendersTime) {
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("received-modes-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    const auto sendersTime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    auto received = [&](const std::string& name) {
        std::ofstream(root / name, std::ios::binary) << name;
        fs::permissions(root / name, fs::perms(0600));
        fs::last_write_time(root / name, sendersTime);
        return (root / name).string();
    };
    std::ofstream(root / "folder" / "b.txt", std::ios::binary) << "the user's own";
    fs::permissions(root / "folder" / "b.txt", fs::perms(0640));
    const mode_t mask = umask(0);
    umask(mask);
    const fs::perms fresh = fs::perms(0666 & ~mask);

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    CTheosFileTransfer rules;
    rules.m_strFirstName = "*";
    rules.m_byReceiveFlags = 0; // "Overwrite existing file"
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "folder" / "a.txt").string()}); });
    qrt::ui::ExpectMessageBox(IDYES); // the rest into that folder
    view->PlaceReceivedFiles(
        {"a.txt", received("a.tmp"), "b.txt", received("b.tmp"), "c.txt", received("c.tmp")}, &rules);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    const struct {
        const char* name;
        fs::perms mode;
        const char* how;
    } expected[] = {
        {"a.txt", fresh, "saved where the user chose"},
        {"b.txt", fs::perms(0640), "replacing the user's file"},
        {"c.txt", fresh, "copied into the same folder"},
    };
    for (const auto& file : expected) {
        const fs::path path = root / "folder" / file.name;
        EXPECT_EQ(ReadAll(path), std::string(file.name, 1) + ".tmp") << file.how;
        EXPECT_EQ(fs::status(path).permissions(), file.mode) << file.how;
        EXPECT_EQ(
            std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(path) - sendersTime).count(),
            0)
            << file.how;
    }

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// A name longer than a file may have (a host may announce one) is offered shortened, its extension
// kept, rather than dropped with every file after it.
TEST(ViewTransfers, AReceivedFileWithANameTooLongForAFileIsOfferedShortened) {
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("received-long-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    std::ofstream(root / "long.tmp", std::ios::binary) << "long";
    std::ofstream(root / "next.tmp", std::ios::binary) << "next";
    const std::string longName = std::string(600, 'n') + "\xC3\xBC.txt";

    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "folder" / "kept.txt").string()}); });
    qrt::ui::ExpectMessageBox(IDNO); // a dialog for each file
    qrt::ui::ExpectModal(
        qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
        [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "folder" / "next.txt").string()}); });
    view->PlaceReceivedFiles(
        {longName, (root / "long.tmp").string(), "next.txt", (root / "next.tmp").string()});
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_EQ(ReadAll(root / "folder" / "kept.txt"), "long");
    EXPECT_EQ(ReadAll(root / "folder" / "next.txt"), "next");

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

// A batch keeps every file the user did not refuse: Cancel in one file's save box drops that file alone
// once the user says so (No offers the box again: the Cancel may have been a key meant for another
// window), and the next is still offered; Cancel to the question about the rest drops those, and the
// user is told their names.
TEST(ViewTransfers, ABatchKeepsEveryFileTheUserDidNotRefuse) {
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / ("received-batch-" + std::to_string(getpid()));
    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    auto chooseFile = [&](const char* name) {
        qrt::ui::ExpectModal(
            qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
            [&root, name](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "folder" / name).string()}); });
    };
    auto cancelFile = [](int drop) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
        qrt::ui::ExpectMessageBox(drop);
    };
    auto place = [&] {
        fs::remove_all(root);
        fs::create_directories(root / "folder");
        CStringArray names;
        for (const char* name : {"f1.txt", "f2.txt", "f3.txt"}) {
            std::ofstream(root / (std::string(name) + ".tmp"), std::ios::binary) << name;
            names.push_back(name);
            names.push_back((root / (std::string(name) + ".tmp")).string());
        }
        CTheosFileTransfer rules;
        rules.m_strFirstName = "*";
        rules.m_byReceiveFlags = CTheosFileTransfer::AskBeforeOverwrite;
        view->PlaceReceivedFiles(names, &rules);
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
        for (const char* name : {"f1.txt", "f2.txt", "f3.txt"})
            EXPECT_FALSE(fs::exists(root / (std::string(name) + ".tmp"))) << name;
    };

    chooseFile("f1.txt");
    qrt::ui::ExpectMessageBox(IDNO); // a box for each file
    cancelFile(IDYES);
    cancelFile(IDNO);
    chooseFile("f3.txt");
    place();
    EXPECT_EQ(ReadAll(root / "folder" / "f1.txt"), "f1.txt");
    EXPECT_FALSE(fs::exists(root / "folder" / "f2.txt"));
    EXPECT_EQ(ReadAll(root / "folder" / "f3.txt"), "f3.txt");

    // The first refused: the question comes once a file has a place.
    cancelFile(IDYES);
    chooseFile("f2.txt");
    qrt::ui::ExpectMessageBox(IDYES);
    place();
    EXPECT_FALSE(fs::exists(root / "folder" / "f1.txt"));
    EXPECT_EQ(ReadAll(root / "folder" / "f3.txt"), "f3.txt");

    chooseFile("f1.txt");
    qrt::ui::ExpectMessageBox(IDCANCEL);
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    place();
    EXPECT_EQ(ReadAll(root / "folder" / "f1.txt"), "f1.txt");
    EXPECT_NE(told.find("f2.txt\nf3.txt"), CString::npos) << told;

    // A name outside the pattern the host asked for is offered in its own box, never dropped unasked.
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    std::ofstream(root / "a.tmp", std::ios::binary) << "a";
    std::ofstream(root / "b.tmp", std::ios::binary) << "b";
    CTheosFileTransfer rules;
    rules.m_strFirstName = "*.TXT";
    chooseFile("a.txt");
    qrt::ui::ExpectMessageBox(IDYES);
    chooseFile("b.bin");
    view->PlaceReceivedFiles({"a.txt", (root / "a.tmp").string(), "b.bin", (root / "b.tmp").string()},
                             &rules);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_EQ(ReadAll(root / "folder" / "b.bin"), "b");

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

} // namespace
