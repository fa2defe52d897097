// ZMODEM started from the view's menu command against lrzsz's sz: the reader is held, the progress
// dialog runs the transfer, and the received file lands where the user chose.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "engine/ITeComms.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "transfer/testing/PeerProcess.h"

namespace {

namespace fs = std::filesystem;

// The session's connection is the peer's socket.
class PeerComms final : public ITeComms {
public:
    explicit PeerComms(qrt::transfer::testing::FdLink& link) : m_link(link) {}
    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD* handle, int* invokeHSS, int) override {
        *handle = 1;
        *invokeHSS = 0;
        return TRUE;
    }
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override { return TRUE; }
    BOOL ReadConnection(DWORD, void* buffer, unsigned long size, unsigned long* read) override {
        *read = 0;
        const int n = m_link.Read(static_cast<BYTE*>(buffer), size, 5);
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
    unsigned long GetRXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long GetTXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long NumberOfDataBits(DWORD, unsigned long* bits) override { return *bits = 8; }
    unsigned long TelnetBinaryMode(DWORD, int) override { return 0; }
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra*) override { return FALSE; }
    BOOL InvokeProtocolExtra(DWORD, unsigned long) override { return FALSE; }

private:
    qrt::transfer::testing::FdLink& m_link;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The waits end as soon as the transfer does; their bounds are generous, as a loaded machine slows the
// peer and the worker alike.
constexpr auto kPatience = std::chrono::seconds(180);

// Runs the view's ZMODEM receive against sz sending the files of the host folder; the progress dialog
// is left to run, and `answers` queues the answers to what comes after it.
void ReceiveFromSz(const fs::path& root, const std::vector<std::string>& files,
                   const std::function<void()>& answers) {
    qrt::transfer::testing::PeerProcess sz;
    std::vector<std::string> argv{"sz", "-q"};
    argv.insert(argv.end(), files.begin(), files.end());
    ASSERT_TRUE(sz.Start(argv, (root / "host").string(),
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

    qrt::ui::ExpectModal({qrt::ui::ModalKind::Dialog, 0, "Receiving File(s)"},
                         [&](qrt::ui::ModalWindow& progress) {
                             const auto deadline = std::chrono::steady_clock::now() + kPatience;
                             while (progress.IsOpen() && std::chrono::steady_clock::now() < deadline) {
                                 qrt::ui::ProcessPendingEvents();
                                 // Sleeps until the worker posts its next message (or a short while), rather
                                 // than spinning against the threads it waits for.
                                 pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
                                 if (poll(&wake, 1, 10) > 0)
                                     qrt::AcknowledgeMessageQueueWake();
                             }
                         });
    answers();
    ASSERT_TRUE(document->IsConnected());
    view->SendMessage(WM_COMMAND, CZnltermView::kCommandZmodemReceive, 0);
    EXPECT_EQ(sz.Wait(static_cast<int>(std::chrono::milliseconds(kPatience).count())), 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
}

fs::path FreshFolders(const char* name) {
    const fs::path root = fs::path(QRT_TEST_ARTEFACTS) / (std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::create_directories(root / "local");
    return root;
}

TEST(ViewTransfers, ZmodemReceiveFromTheMenuPutsTheFileWhereTheUserChose) {
    if (!qrt::transfer::testing::PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const fs::path root = FreshFolders("zmodem-view");
    std::string content;
    for (int i = 0; i < 40000; ++i)
        content.push_back(static_cast<char>((i * 7919) >> 3));
    std::ofstream(root / "host" / "data.bin", std::ios::binary) << content;

    const fs::path destination = root / "local" / "chosen.bin";
    CString offered;
    ASSERT_NO_FATAL_FAILURE(ReceiveFromSz(root, {"data.bin"}, [&] {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](qrt::ui::ModalWindow& w) {
                                 offered = w.Caption();
                                 w.ChooseFiles({destination.string()});
                             });
    }));
    EXPECT_EQ(offered, "Select destination for the received file(s)");
    EXPECT_TRUE(ReadAll(destination) == content);
    fs::remove_all(root);
}

// The files after the first go into the first one's folder when the user says so; one named like a
// file the user keeps there takes a new name, the user's file stays as it was (mode included) and the
// user is told.
TEST(ViewTransfers, FilesCopiedIntoTheFolderNeverReplaceTheUsersFiles) {
    if (!qrt::transfer::testing::PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const fs::path root = FreshFolders("zmodem-view-keep");
    std::ofstream(root / "host" / "first.bin", std::ios::binary) << "the first file";
    std::ofstream(root / "host" / "notes.txt", std::ios::binary) << "the host's notes\n";
    const fs::path own = root / "local" / "notes.txt";
    std::ofstream(own, std::ios::binary) << "the user's own notes\n";
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(own, mode);

    CString asked;
    CString told;
    ASSERT_NO_FATAL_FAILURE(ReceiveFromSz(root, {"first.bin", "notes.txt"}, [&] {
        qrt::ui::ExpectModal(
            qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
            [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "local" / "first.bin").string()}); });
        qrt::ui::ExpectMessageBox(IDYES, &asked);
        qrt::ui::ExpectMessageBox(IDOK, &told);
    }));
    EXPECT_NE(asked.find("More than one file"), CString::npos) << asked;
    EXPECT_EQ(ReadAll(root / "local" / "first.bin"), "the first file");
    EXPECT_EQ(ReadAll(own), "the user's own notes\n");
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, mode);
    const fs::path renamed = root / "local" / "notes (1).txt";
    EXPECT_EQ(ReadAll(renamed), "the host's notes\n");
    EXPECT_NE(told.find(renamed.string()), CString::npos) << told;
    fs::remove_all(root);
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
    EXPECT_EQ(ReadAll(received), "the host's data");
    EXPECT_NE(told.find(received.string()), CString::npos) << told;
    EXPECT_NE(told.find(destination.string()), CString::npos) << told;

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
    fs::remove_all(root);
}

} // namespace
