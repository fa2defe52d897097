// Hot spots: a click on an item the screen rules found carries out its rule's action; a program named
// by screen text runs only after the user agreed; the thin-client module's rule click; a hot spot's own
// popup menu; the context menu's Character Properties of a cell and Send To; rule mark-up on marked
// cells; the view's timers for the time of a connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "engine/tests/IThinClientFake.h"
#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/Sound.h"
#include "platform/Timers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "rules/CActiveRulePage.h"
#include "rules/CParseDetails.h"
#include "rules/CParsedURL.h"
#include "rules/CSoundAction.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "utils/CMenuCustomData.h"
#include "utils/CceBase.h"

namespace {

class HotSpotTest : public qrt::term::testing::ViewInFrameTest {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_previous = SetProcessLauncher([this](const ProcessLaunchRequest& request) {
            m_launched.push_back(request.argv);
            return kLaunchStarted;
        });
        ASSERT_NO_FATAL_FAILURE(OpenView("hot spots"));
    }
    void TearDown() override {
        if (m_document->IsConnected())
            m_document->CloseConnection(TRUE);
        SetProcessLauncher(m_previous);
        CloseView();
        ExpectAutomationDone();
    }
    // One rule finding the text, with its action; the screen then shows the text at row 1 from column 5.
    CActiveRule& ShowRule(const char* find, int actionType, const CString& actionText,
                          std::string screen = {}) {
        CParseDetails rules;
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = find;
        rule->ActionType = actionType;
        rule->ActionText = actionText;
        rule->MessageBoxAction.SetTitle("Rule");
        rule->MessageBoxAction.SetMessage("Found it");
        rule->MoveCursor.SequenceNextField = "\\t";
        rule->MoveCursor.SequenceCommand = "\\r";
        rule->PerformRuleCompilations();
        rules.Rules.push_back(std::move(rule));
        // Applications show their target as a tip, sequences none.
        rules.ToolTipSource[OPERATION_APPLICATION] = 1;
        rules.ToolTipSource[OPERATION_SEQUENCE] = 0;
        rules.OptimizePages();
        const std::string path = std::string(getenv("HOME")) + "/hotspot.zzr";
        EXPECT_TRUE(rules.ArchiveToFile(path.c_str()));
        EXPECT_TRUE(m_document->ReloadRules(path.c_str(), nullptr));
        if (screen.empty())
            screen = std::string("\x1b[H\x1b[2J$ ls\r\nsee: ") + find + "  done\r\n";
        m_document->ProcessReceivedData(screen.data(), static_cast<UINT>(screen.size()));
        for (int i = 0; i < 1000 && m_document->RulesPass(TRUE); ++i) {
        }
        CParsedURL found;
        EXPECT_TRUE(m_document->GetCellParsedURL(1, 6, found));
        return *m_document->GetSessionRules().Rules[0];
    }
    POINT CellCentre(int column, int row) const {
        const POINT origin = m_view->GetScreenOrigin();
        return POINT{origin.x + column * m_view->GetCellWidth() + m_view->GetCellWidth() / 2,
                     origin.y + row * m_view->GetCellHeight() + m_view->GetCellHeight() / 2};
    }
    // A left click as the mouse mapping sees it once it cannot become a double click.
    void Click(int column, int row) {
        const POINT at = CellCentre(column, row);
        m_view->DispatchMouse(0, at.x, at.y, 0);
    }
    void Connect() {
        m_document->SetComms(&m_comms);
        m_document->GetConnectInfo()->SetProtocolName("telnet");
        m_document->GetConnectInfo()->SetHostName("host.example");
        AfxOleSetUserCtrl(FALSE);
        ASSERT_TRUE(m_document->OpenConnection());
        AfxOleSetUserCtrl(TRUE);
    }

    qrt::term::testing::TestKeyMapFactory m_keyMaps;
    qrt::term::testing::MemoryComms m_comms;
    std::vector<CStringArray> m_launched;
    ProcessLauncher m_previous;
};

TEST_F(HotSpotTest, AClickCarriesOutTheRulesAction) {
    Connect();
    // A URL opens as one argument of the configured program; keys go to the host.
    ShowRule("example.org", OPERATION_APPLICATION, "http://example.org/a;b c");
    Click(1, 1); // beside the hot spot: nothing
    EXPECT_TRUE(m_launched.empty());
    Click(8, 1);
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0].back(), "http://example.org/a;b c");

    ShowRule("README", OPERATION_SEQUENCE, "cat README\\r");
    Click(7, 1);
    EXPECT_TRUE(qrt::term::testing::PumpUntil([&] { return m_comms.Written() == "cat README\r"; }))
        << m_comms.Written();

    ShowRule("ALERT", OPERATION_MESSAGE_BOX, "");
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    Click(6, 1);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(shown, "Found it");
}

TEST_F(HotSpotTest, AProgramNamedByScreenTextRunsOnlyWhenTheUserAgrees) {
    ShowRule("run-me", OPERATION_APPLICATION, "file:///usr/bin/true --flag");
    CString question;
    // No is the user's answer: no error follows it (a second box would be left unanswered).
    qrt::ui::ExpectMessageBox(IDNO, &question);
    Click(7, 1);
    qrt::ui::ProcessPendingEvents();
    EXPECT_NE(question.find("/usr/bin/true"), CString::npos) << question;
    EXPECT_TRUE(m_launched.empty());

    qrt::ui::ExpectMessageBox(IDYES);
    Click(7, 1);
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0], (CStringArray{"/usr/bin/true", "--flag"}));
}

TEST_F(HotSpotTest, TheThinClientsRuleClickActsOnItsCellOrSaysOutOfBounds) {
    ShowRule("example.org", OPERATION_APPLICATION, "http://example.org/");
    const auto click = [&](int column, int row) {
        m_view->SendMessage(TerminalMessages::VendrelRuleClick, 0, MAKELPARAM(row, column));
    };
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    click(80, 1);
    EXPECT_EQ(shown, "Out of bounds");
    EXPECT_TRUE(m_launched.empty());
    click(10, 1);
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0].back(), "http://example.org/");
}

TEST_F(HotSpotTest, APopupMenuHotSpotShowsItsOwnMenuAndLeavesTheSessionsAlone) {
    const std::string file = std::string(getenv("HOME")) + "/hotspot-menu.zzp";
    {
        CMenuCustomData menu(m_document->GetPopupMenu());
        menu.SetFileName(file.c_str());
        menu.SetIfFileEmbedded(FALSE);
        auto entry = std::make_unique<CceActionAs>();
        entry->SetTitle("Open the manual");
        entry->SetURL("http://example.org/manual");
        menu.GetUserEntries().push_back(std::move(entry));
        ASSERT_TRUE(menu.WriteToFile());
    }
    const std::size_t sessionEntries = m_document->GetPopupMenu().GetUserEntries().size();
    ShowRule("MENU", OPERATION_POPUP_MENU, file.c_str());
    CString items;
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-hotspot-menu.png";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [&](qrt::ui::ModalWindow& menu) {
                             items = menu.Text();
                             menu.SaveImage(png.c_str());
                             EXPECT_TRUE(menu.Press(m_document->GetPopupMenu().GetBaseCommandID()));
                         });
    Click(7, 1);
    EXPECT_NE(items.find("Open the manual"), CString::npos) << items;
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0].back(), "http://example.org/manual");
    EXPECT_EQ(m_document->GetPopupMenu().GetUserEntries().size(), sessionEntries);
}

// A hot spot's menu is shown whatever popup menu the active rule page gave the screen: the built-in one,
// or none at all; afterwards the page's choice stands again.
TEST_F(HotSpotTest, AHotSpotsMenuShowsWhateverPopupTheRulePageChose) {
    const std::string file = std::string(getenv("HOME")) + "/hotspot-page-menu.zzp";
    {
        CMenuCustomData menu(m_document->GetPopupMenu());
        menu.SetFileName(file.c_str());
        menu.SetIfFileEmbedded(FALSE);
        auto entry = std::make_unique<CceActionAs>();
        entry->SetTitle("Open the order");
        entry->SetURL("http://example.org/order");
        menu.GetUserEntries().push_back(std::move(entry));
        ASSERT_TRUE(menu.WriteToFile());
    }
    ShowRule("MENU", OPERATION_POPUP_MENU, file.c_str());
    for (const int style : {PAGED_SWAP_NONE, PAGED_SWAP_BASIC}) {
        SCOPED_TRACE(style);
        CActiveRulePage page;
        page.SetStylePopup(style);
        m_document->ApplyRulePageMenus(page);
        CMenuCustomData* pageMenu = m_document->GetCurrentPopupMenu();
        m_launched.clear();
        CString items;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                             [&](qrt::ui::ModalWindow& menu) {
                                 items = menu.Text();
                                 EXPECT_TRUE(menu.Press(m_document->GetPopupMenu().GetBaseCommandID()));
                             });
        Click(7, 1);
        EXPECT_NE(items.find("Open the order"), CString::npos) << items;
        ASSERT_EQ(m_launched.size(), 1u);
        EXPECT_EQ(m_launched[0].back(), "http://example.org/order");
        EXPECT_EQ(m_document->GetCurrentPopupMenu(), pageMenu);
    }
}

// A click on a field of a form moves the host's cursor there with the form's own keys.
TEST_F(HotSpotTest, AClickOnAFormFieldStartsCursorNavigation) {
    Connect();
    ShowRule("____", OPERATION_SMART_CURSOR, "", "\x1b[H\x1b[2J\r\nName: ____  City: ____\x1b[2;7H");
    Click(19, 1);
    EXPECT_TRUE(m_document->GetScreenRules().IsNavigating());
    EXPECT_TRUE(qrt::term::testing::PumpUntil([&] { return m_comms.Written() == "\t"; }))
        << m_comms.Written();
    // The host moves into the clicked field: the command follows and the navigation ends.
    m_comms.HostSends("\x1b[2;19H");
    EXPECT_TRUE(qrt::term::testing::PumpUntil([&] { return m_comms.Written() == "\t\r"; }))
        << m_comms.Written();
    EXPECT_FALSE(m_document->GetScreenRules().IsNavigating());
}

TEST_F(HotSpotTest, AHotSpotsTipCoversItsTextAndOnlyAHotSpotWithATipShowsOne) {
    ShowRule("example.org", OPERATION_APPLICATION, "http://example.org/");
    CString tip;
    RECT area{};
    EXPECT_EQ(m_view->OnToolHitTest(CellCentre(2, 1), tip, area), -1);
    const POINT over = CellCentre(9, 1);
    ASSERT_EQ(m_view->OnToolHitTest(over, tip, area), 1);
    EXPECT_EQ(tip, "http://example.org/");
    const POINT origin = m_view->GetScreenOrigin();
    EXPECT_EQ(area.left, origin.x + 5 * m_view->GetCellWidth());
    EXPECT_EQ(area.right, area.left + 11 * m_view->GetCellWidth());
    EXPECT_EQ(area.top, origin.y + m_view->GetCellHeight());
    EXPECT_EQ(area.bottom, area.top + m_view->GetCellHeight() - 1);
    m_view->UpdateHotSpotCursor(&over);
    EXPECT_EQ(m_view->GetShownToolTip(), "http://example.org/");
    const POINT beside = CellCentre(2, 1);
    m_view->UpdateHotSpotCursor(&beside);
    EXPECT_EQ(m_view->GetShownToolTip(), "");

    ShowRule("README", OPERATION_SEQUENCE, "cat README\\r");
    EXPECT_EQ(m_view->OnToolHitTest(CellCentre(7, 1), tip, area), 1);
    EXPECT_EQ(tip, "");
}

TEST_F(HotSpotTest, CharacterPropertiesShowTheCellUnderTheContextMenu) {
    const std::string screen = "\x1b[H\x1b[2J\r\nab\x1b[1;4mX\x1b[m";
    m_document->ProcessReceivedData(screen.data(), static_cast<UINT>(screen.size()));
    // The view fits its own window, as it does on the screen, before the point is taken.
    RECT client{};
    m_view->GetClientRect(&client);
    ASSERT_TRUE(m_view->FitToWindow(client.right, client.bottom));
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-character-properties.png";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [&](qrt::ui::ModalWindow& menu) {
                             EXPECT_TRUE(menu.Press(CZnltermView::kCommandCharacterProperties));
                         });
    qrt::ui::ExpectDialog(251, [&](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.GetText(2485), "88"); // "X"
        EXPECT_EQ(w.GetText(2483), "2");
        EXPECT_EQ(w.GetText(2484), "3");
        EXPECT_EQ(w.GetCheck(2491), 1); // bold
        EXPECT_EQ(w.GetCheck(2489), 1); // underline
        EXPECT_TRUE(w.SaveImage(png.c_str()));
        w.Press(IDOK);
    });
    const POINT at = CellCentre(2, 1);
    m_view->ShowContextMenu(at.x, at.y, FALSE);
}

bool Enabled(CCmdTarget* target, UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_bEnableChanged = FALSE;
    ui.DoUpdate(target, FALSE);
    return ui.m_bEnabled != FALSE;
}

TEST_F(HotSpotTest, MarkedCellsBecomeARuleAndGoAgainInRuleMarkup) {
    const std::string screen = "\x1b[H\x1b[2J$ ls\r\nREADME  src\r\n";
    m_document->ProcessReceivedData(screen.data(), static_cast<UINT>(screen.size()));
    RECT client{};
    m_view->GetClientRect(&client);
    ASSERT_TRUE(m_view->FitToWindow(client.right, client.bottom));
    const auto mark = [&](int fromColumn, int fromRow, int toColumn, int toRow) {
        // Cell edges: a selection takes the cells between the nearest boundaries.
        const auto edge = [&](int column, int row) {
            const POINT centre = CellCentre(column, row);
            return POINT{centre.x - m_view->GetCellWidth() / 2 + 1, centre.y};
        };
        const POINT from = edge(fromColumn, fromRow);
        const POINT to = edge(toColumn, toRow);
        m_view->DispatchMouse(CZnltermView::kMouseLeftDown, from.x, from.y, MK_LBUTTON);
        m_view->DispatchMouse(CZnltermView::kMouseLeftMove, to.x, to.y, MK_LBUTTON);
        m_view->DispatchMouse(CZnltermView::kMouseLeftUp, to.x, to.y, 0);
    };
    const std::size_t rules = m_document->GetSessionRules().Rules.size();
    mark(0, 1, 6, 1);
    ASSERT_EQ(m_view->GetSelectionText(), L"README");
    EXPECT_FALSE(Enabled(m_view, CZnltermView::kCommandCreateButton)) << "not in rule mark-up";

    m_document->ToggleRuleMarkup();
    EXPECT_TRUE(Enabled(m_view, CZnltermView::kCommandCreateButton));
    EXPECT_TRUE(Enabled(m_view, CZnltermView::kCommandCreatePage));
    EXPECT_FALSE(Enabled(m_view, CZnltermView::kCommandDeleteRule));
    CString question;
    qrt::ui::ExpectMessageBox(IDYES, &question); // no rule page is chosen: the global section
    qrt::ui::ExpectDialog(22111, [](qrt::ui::ModalWindow& w) { w.Press(IDOK); }); // the button's keys
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandCreateButton, 0);
    EXPECT_NE(question.find("Global rules section"), CString::npos) << question;
    EXPECT_EQ(m_document->GetSessionRules().Rules.size(), rules + 1);
    EXPECT_FALSE(Enabled(m_view, CZnltermView::kCommandCreateButton)) << "the area has its rule";
    EXPECT_TRUE(Enabled(m_view, CZnltermView::kCommandDeleteRule));
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandDeleteRule, 0);
    EXPECT_EQ(m_document->GetSessionRules().Rules.size(), rules);

    // A line selection over two rows fits no rule.
    mark(2, 0, 3, 1);
    EXPECT_FALSE(Enabled(m_view, CZnltermView::kCommandCreateEditField));
    m_document->ToggleRuleMarkup();
}

TEST_F(HotSpotTest, SendToHandsTheMarkedTextToTheMailProgramInAPrivateFile) {
    const std::string screen = "\x1b[H\x1b[2J$ ls\r\nREADME  src\r\n";
    m_document->ProcessReceivedData(screen.data(), static_cast<UINT>(screen.size()));
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandSelectVisible, 0);
    ASSERT_NE(m_view->GetFinishedSelection(), 0);
    WriteProfileString("MAIL", "MAPI", "0");
    EXPECT_FALSE(Enabled(m_view, CZnltermView::kCommandSendTo)) << "no mail system";
    WriteProfileString("MAIL", "MAPI", "1");
    EXPECT_TRUE(Enabled(m_view, CZnltermView::kCommandSendTo));

    // Without the installation's mail program: the desktop's composer gets the text as one argument.
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandSendTo, 0);
    ASSERT_EQ(m_launched.size(), 1u);
    ASSERT_EQ(m_launched[0].size(), 3u);
    EXPECT_EQ(m_launched[0][0], "xdg-email");
    EXPECT_NE(m_launched[0][2].find("README  src"), CString::npos);
    WriteProfileString("MAIL", "MAPI", nullptr);
}

// A clock drawn at the timer's fall (the Wyse 60 status line's) shows the minute it is.
TEST(EmulatorTimer, FallsAtTheNextWholeMinute) {
    const struct {
        unsigned long long at;
        UINT delay;
    } cases[] = {{0, 60000}, {1, 59999}, {59999, 1}, {60000, 60000}, {1766000000123ull, 39877}};
    for (const auto& c : cases)
        EXPECT_EQ(CZnltermView::MillisecondsToNextMinute(c.at), c.delay) << c.at;
}

TEST_F(HotSpotTest, TheEmulationsTimerRunsForTheTimeOfAConnection) {
    const HWND view = m_view->GetSafeHwnd();
    EXPECT_FALSE(KillTimer(view, CZnltermView::kEmulatorTimer));
    Connect();
    EXPECT_TRUE(KillTimer(view, CZnltermView::kEmulatorTimer)) << "started with the connection";
    SetTimer(view, CZnltermView::kEmulatorTimer, 60000, nullptr);
    m_document->CloseConnection(TRUE);
    EXPECT_FALSE(KillTimer(view, CZnltermView::kEmulatorTimer)) << "stopped with it";
}

TEST_F(HotSpotTest, AHotSpotsMenuEntriesTakeTheHotSpotsParameters) {
    const std::string file = std::string(getenv("HOME")) + "/parameter-menu.zzp";
    {
        CMenuCustomData menu(m_document->GetPopupMenu());
        menu.SetFileName(file.c_str());
        menu.SetIfFileEmbedded(FALSE);
        auto entry = std::make_unique<CceActionAs>();
        entry->SetTitle("Look it up");
        entry->SetURL("http://example.org/<P1>");
        menu.GetUserEntries().push_back(std::move(entry));
        ASSERT_TRUE(menu.WriteToFile());
    }
    CParsedURL item;
    item.SetActionType(OPERATION_POPUP_MENU);
    item.SetFullURL(file.c_str(), FALSE);
    item.GetParameters() = CStringArray{"whole", "grep"};
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [&](qrt::ui::ModalWindow& menu) {
                             // Nothing is marked: the entry is offered for the hot spot's own parameter.
                             EXPECT_TRUE(menu.Press(m_document->GetPopupMenu().GetBaseCommandID()));
                         });
    const POINT at = CellCentre(3, 3);
    m_view->PerformURLAction(&item, &at);
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0].back(), "http://example.org/grep");
}

TEST_F(HotSpotTest, AThinClientHearsNoServerSoundsFillsTheMarkedTextAndGetsASwitchedToolbar) {
    qrt::test::FakeThinClient client;
    CTeData* data = m_document->GetTeData();

    // A hot spot's sound plays where the user is: not at the server of a thin client.
    CParsedURL item;
    item.GetSoundEvent()->SetSoundAction(SOUND_ACTION_SPEECH);
    item.GetSoundEvent()->SetTextToSpeech("found");
    const std::string capture = std::string(getenv("HOME")) + "/hot-spot.wav";
    SetWaveOutCapture(capture.c_str());
    m_view->PerformURLAction(&item, nullptr);
    EXPECT_EQ(GetWaveOutCaptureCount(), 1);
    data->m_pThinClient = &client;
    m_view->PerformURLAction(&item, nullptr);
    EXPECT_EQ(GetWaveOutCaptureCount(), 1);
    SetWaveOutCapture(nullptr);
    TerminateSoundActions();

    // An entry that takes the marked text waits for some, unless the client gives it.
    CMenuCustomData& menu = m_document->GetPopupMenu();
    for (const char* url : {"http://example.org/<P1>", "http://example.org/<P2>"}) {
        auto entry = std::make_unique<CceActionAs>();
        entry->SetURL(url);
        menu.GetUserEntries().push_back(std::move(entry));
    }
    const UINT p1 = static_cast<UINT>(menu.GetBaseCommandID());
    EXPECT_TRUE(Enabled(m_view, p1));
    EXPECT_FALSE(Enabled(m_view, p1 + 1)) << "the client gives one text only";
    data->m_pThinClient = nullptr;
    EXPECT_FALSE(Enabled(m_view, p1)) << "nothing marked";

    // A rule page that switches the toolbar sends the client the new one.
    data->m_pThinClient = &client;
    client.object->calls.clear();
    CActiveRulePage page;
    page.SetStyleToolbar(PAGED_SWAP_NONE);
    m_document->ApplyRulePageMenus(page);
    const auto texts = client.Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.rfind("SendToolbar", 0) == 0; }),
              1);
    data->m_pThinClient = nullptr;
}

} // namespace

namespace {

// While a thin client drives the session its user sits at the client: a hot spot's URL and message box
// go there, and a sequence's mouse tokens take the cell of the client's rule click (once).
TEST_F(HotSpotTest, AThinClientsHotSpotsOpenAtTheClient) {
    Connect();
    qrt::test::FakeThinClient client;
    CTeData* data = m_document->GetTeData();
    data->m_pThinClient = &client;
    const auto called = [&](const char* name) {
        const auto texts = client.Texts();
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& text) { return text.rfind(name, 0) == 0; });
    };

    ShowRule("example.org", OPERATION_APPLICATION, "http://example.org/page");
    m_view->SendMessage(TerminalMessages::VendrelRuleClick, 0, MAKELPARAM(1, 8));
    EXPECT_EQ(called("SendExecuteURL(http://example.org/page"), 1);
    EXPECT_TRUE(m_launched.empty()) << "nothing opens at the server";

    ShowRule("ALERT", OPERATION_MESSAGE_BOX, "");
    m_view->SendMessage(TerminalMessages::VendrelRuleClick, 0, MAKELPARAM(1, 6));
    EXPECT_EQ(called("SendMessageBox(Rule,Found it"), 1);

    // <MX0> and <MY0>: the column and row of the click, counted from 0; a second use finds no cell.
    m_view->SendMessage(TerminalMessages::VendrelRuleClick, 0, MAKELPARAM(1, 30));
    EXPECT_EQ(m_view->SubstituteMouseTokens("c<MX0>r<MY0>"), "c30r1");
    EXPECT_EQ(m_view->SubstituteMouseTokens("c<MX0>r<MY0>"), "cr");
    data->m_pThinClient = nullptr;
}

} // namespace

namespace {

// A host that reports the left button still leaves a click on a clickable hot spot to the hot spot; a
// click beside it is the host's.
TEST_F(HotSpotTest, AClickOnAHotSpotActsWhileTheHostReportsTheLeftButton) {
    Connect();
    ShowRule("example.org", OPERATION_APPLICATION, "http://example.org/reported");
    CTeData* data = m_document->GetTeData();
    data->m_nMouseMessaging = {1, 0, 1, 0, 0}; // the left button, pressed and released
    for (const BOOL immediate : {FALSE, TRUE}) {
        SCOPED_TRACE(immediate ? "clicks act at once" : "clicks wait for the double-click time");
        data->m_bMouseMappingOn = immediate;
        m_launched.clear();
        const auto click = [&](int column, int row) {
            const POINT at = CellCentre(column, row);
            m_view->DispatchMouse(CZnltermView::kMouseLeftDown, at.x, at.y, MK_LBUTTON);
            m_view->DispatchMouse(CZnltermView::kMouseLeftUp, at.x, at.y, 0);
            if (!immediate)
                m_view->SendMessage(WM_TIMER, CZnltermView::kLeftClickTimer, 0);
        };
        const std::size_t before = m_comms.Written().size();
        click(20, 5);
        // The host's single click follows once no double click can come.
        if (immediate)
            m_view->SendMessage(WM_TIMER, CZnltermView::kLeftClickTimer, 0);
        EXPECT_TRUE(m_launched.empty());
        EXPECT_NE(m_comms.Written().find("Lxxu020005", before), std::string::npos)
            << "the host has the release beside the hot spot: " << m_comms.Written();

        const std::size_t after = m_comms.Written().size();
        click(8, 1);
        ASSERT_EQ(m_launched.size(), 1u) << "the hot spot acts, once";
        EXPECT_EQ(m_launched[0].back(), "http://example.org/reported");
        EXPECT_EQ(m_comms.Written().find("u008001", after), std::string::npos)
            << "the release on the hot spot was not the host's";
    }
    data->m_nMouseMessaging = {0, 0, 0, 0, 0};
}

// With a thin client driving, a toolbar or popup entry's URL opens at the client; a popup entry's URL and
// script name lose their escapes as a hot spot's do.
TEST_F(HotSpotTest, MenuAndToolbarEntriesOpenWhereTheUserSitsAndUnescapeAsHotSpotsDo) {
    qrt::test::FakeThinClient client;
    CTeData* data = m_document->GetTeData();
    CMenuCustomData& toolbar = m_document->GetConfigToolbar();
    auto button = std::make_unique<CceActionAs>();
    button->SetURL("http://example.org/button");
    toolbar.GetUserEntries().push_back(std::move(button));
    CMenuCustomData& menu = m_document->GetPopupMenu();
    auto entry = std::make_unique<CceActionAs>();
    entry->SetURL("http://example.org/\\<escaped\\>");
    menu.GetUserEntries().push_back(std::move(entry));
    const UINT buttonId = static_cast<UINT>(toolbar.GetBaseCommandID());
    const UINT entryId = static_cast<UINT>(menu.GetBaseCommandID());

    m_view->SendMessage(WM_COMMAND, entryId, 0);
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0].back(), "http://example.org/<escaped>");

    data->m_pThinClient = &client;
    const auto opened = [&](const char* url) {
        const std::string call = std::string("SendExecuteURL(") + url;
        const auto texts = client.Texts();
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& text) { return text.rfind(call, 0) == 0; });
    };
    m_view->SendMessage(WM_COMMAND, buttonId, 0);
    m_view->SendMessage(WM_COMMAND, entryId, 0);
    data->m_pThinClient = nullptr;
    EXPECT_EQ(m_launched.size(), 1u) << "nothing more opens at the server";
    EXPECT_EQ(opened("http://example.org/button"), 1);
    EXPECT_EQ(opened("http://example.org/<escaped>"), 1);
}

} // namespace
