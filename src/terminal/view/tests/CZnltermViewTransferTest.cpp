// ZMODEM started from the view's menu command against lrzsz's sz: the reader is held, the progress
// dialog runs the transfer, and the received file lands where the user chose.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

    qrt::transfer::testing::PeerProcess sz;
    ASSERT_TRUE(sz.Start({"sz", "-q", "data.bin"}, (root / "host").string(),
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
    CString offered;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) {
                             offered = w.Caption();
                             w.ChooseFiles({destination.string()});
                         });
    ASSERT_TRUE(document->IsConnected());
    view->SendMessage(WM_COMMAND, CZnltermView::kCommandZmodemReceive, 0);
    EXPECT_EQ(sz.Wait(static_cast<int>(std::chrono::milliseconds(kPatience).count())), 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
    EXPECT_EQ(offered, "Select destination for the received file(s)");
    EXPECT_TRUE(ReadAll(destination) == content);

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
                             const auto deadline = std::chrono::steady_clock::now() + kPatience;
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
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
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

    document->CloseConnection(TRUE);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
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
