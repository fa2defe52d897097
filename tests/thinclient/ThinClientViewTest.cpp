// The terminal view with a recording thin-client session, headless: the requests the session object
// sends to the view's window, the region of changed cells and the scrolling it hands to the client, and
// what goes to the client instead of this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "engine/tests/IThinClientFake.h"
#include "platform/Transport.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/KeyCodes.h"
#include "rules/CMessageBoxAction.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "utils/CMapItem.h"

using namespace qrt::term::testing;

namespace {

class ThinClientViewTest : public qrt::term::testing::ViewInFrameTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenView("view")); }
    void TearDown() override {
        if (m_document->IsConnected())
            m_document->CloseConnection(TRUE);
        Data()->m_pThinClient = nullptr;
        CloseView();
    }
    CTeData* Data() const { return m_document->GetTeData(); }
    void Connect() {
        m_document->SetComms(&m_comms);
        GiveConnection(*m_document);
        AfxOleSetUserCtrl(FALSE); // no connect-progress window without a main window
        ASSERT_TRUE(m_document->OpenConnection());
        AfxOleSetUserCtrl(TRUE);
    }
    void HostSends(const std::string& bytes) {
        std::string copy = bytes;
        Data()->GetEmulator()->CheckOutput(Data(), reinterpret_cast<BYTE*>(copy.data()),
                                           static_cast<int>(copy.size()));
    }
    // Runs the screen rules' sweep to its end, as idle time does: its end sends the screen to the client.
    void FinishRulesSweep() {
        for (int pass = 0; pass < 1000 && m_document->RulesPass(TRUE); ++pass) {
        }
    }
    // The calls recorded since the last look, by name.
    std::vector<std::string> NewCalls(const std::string& prefix = "") {
        std::vector<std::string> texts = m_client.Texts();
        std::vector<std::string> fresh;
        for (std::size_t i = m_seen; i < texts.size(); ++i)
            if (texts[i].rfind(prefix, 0) == 0)
                fresh.push_back(texts[i]);
        m_seen = texts.size();
        return fresh;
    }

    TestKeyMapFactory m_keyMaps;
    MemoryComms m_comms;
    qrt::test::FakeThinClient m_client;
    std::size_t m_seen = 0;
};

TEST_F(ThinClientViewTest, MouseMessagesBecomeReportsAtTheClientsCell) {
    Connect();
    Data()->m_strReplyPrefix = "<";
    Data()->m_strReplyTerminator = ">";
    Data()->m_nMouseMessaging = {1, 1, 1, 0, 0}; // left button, press and release, modifiers
    Data()->m_pThinClient = &m_client;
    struct Case {
        WPARAM flags;
        const char* report;
    };
    const Case cases[] = {
        {0x1 | 0x100, "<wLxxd005012-->"},        // press
        {0x1 | 0x200 | 0x4, "<wLxxu005012s->"},  // release with Shift
        {0x1 | 0x20 | 0x8, "<wLxxS005012-c>"},   // single click with Control
        {0x1 | 0x40, "<wLxxD005012-->"},         // double click
        {0x1 | 0x40 | 0x100, "<wLxxD005012-->"}, // the click flags come first
        {0x1, "<wLxxS005012-->"},                // no event: a single click
        {0x0, "<wLxxS005012-->"},                // no button: a single click
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::size_t before = m_comms.Written().size();
        EXPECT_EQ(m_view->SendMessage(TerminalMessages::VendrelMouseMessage, c.flags, MAKELPARAM(5, 12)), 0);
        EXPECT_EQ(m_comms.Written().substr(before), c.report);
    }
    Data()->m_nMouseMessaging = {0, 0, 0, 0, 0};
}

TEST_F(ThinClientViewTest, KeysTakeTheModifiersTheClientHolds) {
    Connect();
    auto& keyMap = *static_cast<TestKeyMap*>(m_document->GetKeyMap());
    const auto item = [](const char* text) {
        return std::make_shared<CMapItem>("F1", CMapItem::typeSequence, text, CMapItem::directionHost);
    };
    keyMap.Map(0x3B, 0, 0, 0, {item("plain")});
    keyMap.Map(0x3B, 1, 1, 0, {item("shift-ctrl")}); // Alt only counts with the key map's option
    Data()->m_pThinClient = &m_client;
    for (const BOOL held : {FALSE, TRUE}) {
        m_client.object->keyPressed = held;
        const std::size_t before = m_comms.Written().size();
        EXPECT_TRUE(m_document->ProcessKey(VK_F1, 0x3B, WM_KEYDOWN));
        EXPECT_EQ(m_comms.Written().substr(before), held ? "shift-ctrl" : "plain");
    }
    EXPECT_EQ(NewCalls("GetRemoteKeyPressed").size(), 6u); // Shift, Ctrl and NumLock, twice

    // Alt with a function key: the client's Alt leaves it to the menus, unless Alt is not held.
    for (const BOOL held : {TRUE, FALSE}) {
        m_client.object->keyPressed = held;
        const std::size_t before = m_comms.Written().size();
        m_view->SendMessage(WM_SYSKEYDOWN, VK_F1, LPARAM(0x3B) << 16);
        EXPECT_EQ(m_comms.Written().substr(before), held ? "" : "plain");
    }
}

TEST_F(ThinClientViewTest, AFailedConnectTellsTheClientAndEndsItsSession) {
    qrt::ui::ResetAutomation();
    Data()->m_pThinClient = &m_client;
    m_document->SetComms(&m_comms);
    GiveConnection(*m_document);
    m_comms.FailOpenWith(static_cast<int>(TRANSPORT_ERROR_REFUSED));
    qrt::ui::ExpectMessageBox(IDOK);
    AfxOleSetUserCtrl(FALSE);
    EXPECT_EQ(m_document->OpenConnection(), 0);
    AfxOleSetUserCtrl(TRUE);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    const std::vector<std::string> calls = NewCalls();
    const std::vector<std::string> ending(calls.end() - std::min<std::size_t>(calls.size(), 2), calls.end());
    EXPECT_EQ(ending,
              (std::vector<std::string>{
                  "SendMessageBox(Server Error,Failed to connect to remote system,16,0)", "ServerExit()"}));
}

TEST_F(ThinClientViewTest, ChangedCellsAndScrollingReachTheClientAtTheFlush) {
    Data()->m_pThinClient = &m_client;
    HostSends("\x1b[2J\x1b[6;3Hab");
    RECT box{};
    ASSERT_TRUE(m_view->GetThinClientRegionBox(&box));
    EXPECT_LE(box.top, 5);
    EXPECT_GE(box.bottom, 6);

    // A line feed on the last row scrolls the screen up: the pending cells move up with it.
    HostSends("\x1b[24;1H\n");
    EXPECT_EQ(m_view->GetThinClientScrollLines(), -1);
    RECT moved{};
    ASSERT_TRUE(m_view->GetThinClientRegionBox(&moved));
    EXPECT_LE(moved.top, 4);
    NewCalls();
    // Nothing goes before the rules have swept the screen, then all of it at once.
    m_view->FlushThinClient();
    EXPECT_TRUE(NewCalls().empty());
    FinishRulesSweep();
    const std::vector<std::string> calls = NewCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("SetDefaultColours(", 0), 0u);
    EXPECT_EQ(calls[1], "ClientScrollLines(0,23,1)");
    // The scrolled "ab" now on row 4 is among the cells sent.
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [](const std::string& call) { return call.rfind("UpdateCell(4,2,97,", 0) == 0; }),
              calls.end());
    EXPECT_FALSE(m_view->GetThinClientRegionBox(nullptr));
    EXPECT_EQ(m_view->GetThinClientScrollLines(), 0);

    // Nothing pending: a flush sends nothing.
    m_view->FlushThinClient();
    EXPECT_TRUE(NewCalls().empty());
}

TEST_F(ThinClientViewTest, RequestsAndLaunchesGoToTheClient) {
    // Without a session, typed text is not asked for and nothing reaches the host.
    Connect();
    m_view->SendMessage(TerminalMessages::VendrelSendText, 0, 0);
    EXPECT_EQ(m_comms.Written(), "");

    // A session made while the screen shows something: the client gets the window, the toolbar and the
    // screen as it is.
    HostSends("\x1b[2J\x1b[1;1Hready");
    Data()->m_pThinClient = &m_client;
    m_view->OnUpdate(nullptr, CZnltermView::kHintThinClientCreated, nullptr);
    FinishRulesSweep();
    const std::string window = std::to_string(reinterpret_cast<intptr_t>(m_view->GetSafeHwnd()));
    const std::vector<std::string> created = NewCalls();
    ASSERT_GE(created.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(created.begin(), created.begin() + 2),
              (std::vector<std::string>{"SetServerWindow(" + window + ")", "SendToolbar(vt13)"}));
    EXPECT_NE(std::find_if(created.begin(), created.end(),
                           [](const std::string& call) { return call.rfind("UpdateCell(0,0,114,", 0) == 0; }),
              created.end());

    // The popup menu is sent as the session's own, not shown here.
    EXPECT_EQ(m_view->SendMessage(TerminalMessages::VendrelPopupRequest, 0, 0), 0);
    EXPECT_EQ(NewCalls(), (std::vector<std::string>{"SendPopup(vt13,1)"}));

    EXPECT_TRUE(m_view->OpenURL("http://docs.example.test/", m_view->GetSafeHwnd(), 0));
    EXPECT_EQ(NewCalls(), (std::vector<std::string>{"SendExecuteURL(http://docs.example.test/)"}));

    // A rule's message box goes to the client, not to this screen.
    EXPECT_TRUE(m_document->IsRemoteControlled());
    CMessageBoxAction box;
    box.SetTitle("Alert");
    box.SetMessage("Disk full");
    box.SetIconID(MB_ICONEXCLAMATION);
    box.SetRestoreWindow(TRUE);
    qrt::ui::ResetAutomation();
    m_document->ShowRuleMessageBox(box);
    qrt::ui::ProcessPendingEvents();
    // The caret may report its place meanwhile; only the box matters here.
    EXPECT_EQ(NewCalls("SendMessageBox"), (std::vector<std::string>{"SendMessageBox(Alert,Disk full,48,1)"}));
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());

    // The caret's place goes to the client.
    HostSends("\x1b[3;7H");
    EXPECT_EQ(NewCalls("UpdateCursorPos").back(), "UpdateCursorPos(2,6)");
}

} // namespace
