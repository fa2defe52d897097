// A transfer taking the connection from the reader: the hold returns only once the reader has paused,
// and the bytes it read before pausing go to the transfer, not to the screen.
#include <gtest/gtest.h>

#include <string>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/view/tests/ViewInFrame.h"

namespace {

using qrt::term::testing::PumpUntil;
using qrt::term::testing::ScreenText;

class TransferHandOverTest : public qrt::term::testing::ViewInFrameTest {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_NO_FATAL_FAILURE(OpenView("hand-over"));
        m_document->SetComms(&m_comms);
        m_document->GetConnectInfo()->SetProtocolName("telnet");
        m_document->GetConnectInfo()->SetHostName("host.example");
        AfxOleSetUserCtrl(FALSE);
        ASSERT_TRUE(m_document->OpenConnection());
        AfxOleSetUserCtrl(TRUE);
        // The reader is inside its read, so it cannot pause before the host's next bytes are read.
        ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
        m_hostWindow = qrt::NewWindowHandle();
        qrt::RegisterMessageTarget(m_hostWindow, GetCurrentThreadId(), [this](HWND, UINT, WPARAM, LPARAM) {
            m_comms.HostSends(m_hostSends);
            return LRESULT{0};
        });
    }
    void TearDown() override {
        qrt::UnregisterMessageTarget(m_hostWindow);
        if (m_document->IsConnected())
            m_document->CloseConnection(TRUE);
        CloseView();
        ExpectAutomationDone();
    }
    // The host sends while the hold is already waiting for the reader.
    void HostSendsDuringTheHold(const std::string& bytes) {
        m_hostSends = bytes;
        PostMessage(m_hostWindow, WM_USER, 0, 0);
    }
    std::string ReadAsTheTransfer(unsigned long size) {
        std::string bytes(size, '\0');
        unsigned long count = 0;
        EXPECT_TRUE(m_document->GetTeData()->ReadConnection(bytes.data(), size, &count));
        bytes.resize(count);
        return bytes;
    }

    qrt::term::testing::TestKeyMapFactory m_keyMaps;
    qrt::term::testing::MemoryComms m_comms;
    HWND m_hostWindow = nullptr;
    std::string m_hostSends;
};

TEST_F(TransferHandOverTest, BytesTheReaderHeldGoToTheTransferAndItsLeftoversToTheScreen) {
    HostSendsDuringTheHold("HANDOVER-LEFT");
    ASSERT_TRUE(m_view->SetTransferHold(TRUE));
    EXPECT_EQ(m_document->GetReadThread()->State(), qrt::term::ReaderShared::State::Paused);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(ScreenText(m_document->GetTeData()).find("HANDOVER"), std::string::npos);
    EXPECT_EQ(ReadAsTheTransfer(9), "HANDOVER-");

    // What the transfer did not read is shown once it lets go, and the session reads as before.
    ASSERT_TRUE(m_view->SetTransferHold(FALSE));
    EXPECT_EQ(m_document->GetTeData()->GetComms(), &m_comms);
    const std::string screen = ScreenText(m_document->GetTeData());
    EXPECT_NE(screen.find("LEFT"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("HANDOVER"), std::string::npos) << screen;
    m_comms.HostSends(" AFTER");
    EXPECT_TRUE(PumpUntil(
        [&] { return ScreenText(m_document->GetTeData()).find("LEFT AFTER") != std::string::npos; }));
}

// A transfer that read past its own end (the host printed at once after it) gives those bytes back: they
// reach the screen before what it left unread, in the order the host sent them.
TEST_F(TransferHandOverTest, WhatATransferReadPastItsEndReachesTheScreenInOrder) {
    HostSendsDuringTheHold("ZEND-AFTER1-AFTER2");
    ASSERT_TRUE(m_view->SetTransferHold(TRUE));
    EXPECT_EQ(ReadAsTheTransfer(11), "ZEND-AFTER1");
    m_view->ReturnUnreadInput("AFTER1"); // the protocol ended with "ZEND-"
    ASSERT_TRUE(m_view->SetTransferHold(FALSE));
    const std::string screen = ScreenText(m_document->GetTeData());
    EXPECT_NE(screen.find("AFTER1-AFTER2"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("ZEND"), std::string::npos) << screen;
}

} // namespace
