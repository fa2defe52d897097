// The screen's hot-list and briefcase commands reach the organiser attached through the control
// interface: a hot spot under the context menu gives its found text and URL, else the marked word.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "rules/CParseDetails.h"
#include "rules/CParsedURL.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CZnltermDocDispatch.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term;

namespace {

// Each hot-list or briefcase call is recorded as its kind, its text and its URL, in the order they
// arrive. The other members only return S_OK.
class Organiser final : public CComObjectImpl<Organiser, IOrganiser> {
public:
    HRESULT SessionConnected(LPCSTR, LPCSTR, LPCSTR, LONG) override { return S_OK; }
    HRESULT AddToHotlist(LPCSTR text, LPCSTR url) override {
        added.push_back({"hotlist", text, url});
        return S_OK;
    }
    HRESULT AddToBriefcase(LPCSTR text, LPCSTR url) override {
        added.push_back({"briefcase", text, url});
        return S_OK;
    }
    HRESULT Reserved4() override { return S_OK; }
    HRESULT OpenURL(LPCSTR) override { return S_OK; }
    std::vector<std::vector<CString>> added;
};

bool Enabled(CCmdTarget* target, UINT id) {
    // A CCmdUI for the command is run through the target's update handlers. The FALSE argument
    // stops a command with no handler from being disabled, so only a handler can switch it off.
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_bEnableChanged = FALSE;
    ui.DoUpdate(target, FALSE);
    return ui.m_bEnabled != FALSE;
}

class OrganiserCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        // Session automation is installed before the document exists, so Control() can find this
        // document's automation object.
        CSessionAutomation::Install();
        m_document = new CZnltermDoc;
        m_document->m_bAutoDelete = FALSE;
        ASSERT_TRUE(m_document->OnNewDocument());
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CZnltermView);
        context.m_pCurrentDoc = m_document;
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, "organiser", WS_OVERLAPPEDWINDOW, RECT{0, 0, 700, 500}, nullptr,
                                    nullptr, 0, &context));
        m_frame->InitialUpdateFrame(m_document, TRUE);
        m_view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
        ASSERT_NE(m_view, nullptr);
        qrt::ui::ProcessPendingEvents();
        RECT client{};
        m_view->GetClientRect(&client);
        // Fitting the view to its client area fixes the cell size and the origin that CellCentre
        // uses.
        ASSERT_TRUE(m_view->FitToWindow(client.right, client.bottom));
        m_organiser.Attach(new Organiser);
        m_organiser.p->AddRef();
    }
    void TearDown() override {
        // Running embedded is a static setting, so it is cleared here and later tests start
        // outside a container.
        CZnltermDocDispatch::SetRunningEmbedded(FALSE);
        m_document->SetModifiedFlag(FALSE);
        m_frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        delete m_document;
        CZnltermDoc::SetSessionWatcherFactory(nullptr);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        // Every script registered with ExpectModal must have been used by the end of the test.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    }
    CComPtr<IControl> Control() const { return CSessionAutomation::Find(*m_document)->GetControl(); }
    POINT CellCentre(int column, int row) const {
        const POINT origin = m_view->GetScreenOrigin();
        // For column 2 with cells 8 wide, x is origin.x + 16 + 4, the middle of the cell.
        return POINT{origin.x + column * m_view->GetCellWidth() + m_view->GetCellWidth() / 2,
                     origin.y + row * m_view->GetCellHeight() + m_view->GetCellHeight() / 2};
    }
    void Show(const std::string& screen) {
        m_document->ProcessReceivedData(screen.data(), static_cast<UINT>(screen.size()));
        // Rule passes repeat until a pass returns FALSE, capped at 1000 so a pass that keeps
        // returning TRUE cannot hang the test.
        for (int i = 0; i < 1000 && m_document->RulesPass(TRUE); ++i) {
        }
    }
    void MarkWord(int column, int row) {
        const POINT at = CellCentre(column, row);
        m_view->SelectWord(at.x, at.y);
    }
    // Opens the context menu at a cell, leaves it, and then gives the command as the session's menu
    // entry or a toolbar button does (the session's popup-menu data chooses which built-in commands the
    // menu itself lists).
    void Choose(UINT command, int column, int row, BOOL fromHotSpot, const char* png = nullptr) {
        // The script is registered before the menu opens. It ends the popup with 0, so nothing is
        // picked from it, and the command is then sent on its own.
        qrt::ui::ExpectModal(
            qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [&](qrt::ui::ModalWindow& menu) {
                if (png) {
                    EXPECT_TRUE(menu.SaveImage((std::string(QRT_TEST_ARTEFACTS) + png).c_str()));
                }
                menu.End(0);
            });
        const POINT at = CellCentre(column, row);
        m_view->ShowContextMenu(at.x, at.y, fromHotSpot);
        m_view->SendMessage(WM_COMMAND, command, 0);
    }

    qrt::term::testing::TestKeyMapFactory m_keyMaps;
    CZnltermDoc* m_document = nullptr;
    CFrameWnd* m_frame = nullptr;
    CZnltermView* m_view = nullptr;
    CComPtr<Organiser> m_organiser;
};

TEST_F(OrganiserCommandsTest, MarkedWordGoesToTheOrganiserOnlyWhenOneIsAttached) {
    // The screen is cleared, leaving "README  src/main.c" on row 1, and column 2 falls inside
    // README.
    Show("\x1b[H\x1b[2J$ ls\r\nREADME  src/main.c\r\n");
    MarkWord(2, 1);
    ASSERT_EQ(m_view->GetSelectionText(), L"README");
    EXPECT_FALSE(Enabled(m_view, CZnltermView::kCommandAddToHotlist)) << "no organiser";
    // With no organiser the command is disabled, and sending it anyway records nothing.
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandAddToHotlist, 0);

    ASSERT_EQ(Control()->SetOrganiser(m_organiser), S_OK);
    EXPECT_TRUE(Enabled(m_view, CZnltermView::kCommandAddToHotlist));
    EXPECT_TRUE(Enabled(m_view, CZnltermView::kCommandAddToBriefcase));
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandAddToHotlist, 0);
    EXPECT_TRUE(m_organiser->added.empty()) << "a session that is not embedded keeps them";

    CZnltermDocDispatch::SetRunningEmbedded(TRUE);
    Choose(CZnltermView::kCommandAddToBriefcase, 2, 1, FALSE, "/terminal-context-organiser.png");
    Choose(CZnltermView::kCommandAddToHotlist, 2, 1, FALSE);
    using Entry = std::vector<CString>;
    // A marked word gives the same string as its text and as its URL.
    EXPECT_EQ(m_organiser->added,
              (std::vector<Entry>{{"briefcase", "README", "README"}, {"hotlist", "README", "README"}}));

    // Two rows, or a text with a blank, is no address.
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandSelectVisible, 0);
    EXPECT_FALSE(Enabled(m_view, CZnltermView::kCommandAddToHotlist));
}

TEST_F(OrganiserCommandsTest, AHotSpotUnderTheMenuGivesItsTextAndUrl) {
    CParseDetails rules;
    auto rule = std::make_unique<CActiveRule>();
    rule->FindText = "example.org";
    rule->ActionType = OPERATION_APPLICATION;
    rule->ActionText = "http://example.org/start";
    rule->PerformRuleCompilations();
    rules.Rules.push_back(std::move(rule));
    rules.OptimizePages();
    // The rule set is written to a file and loaded from it, as the session loads its rules.
    const std::string path = std::string(getenv("HOME")) + "/organiser.zzr";
    ASSERT_TRUE(rules.ArchiveToFile(path.c_str()));
    ASSERT_TRUE(m_document->ReloadRules(path.c_str(), nullptr));
    Show("\x1b[H\x1b[2J$ ls\r\nsee: example.org  done\r\n");
    CParsedURL found;
    // This is the cell in column 8 of row 1, inside the found text. Its parsed result gives the
    // values expected from the menu.
    ASSERT_TRUE(m_document->GetCellParsedURL(1, 8, found));
    ASSERT_EQ(Control()->SetOrganiser(m_organiser), S_OK);
    CZnltermDocDispatch::SetRunningEmbedded(TRUE);

    // Opened from the hot spot, the menu gives the found text, and the URL is built from the
    // rule's action text.
    Choose(CZnltermView::kCommandAddToHotlist, 8, 1, TRUE);
    ASSERT_EQ(m_organiser->added.size(), 1u);
    EXPECT_EQ(m_organiser->added[0],
              (std::vector<CString>{"hotlist", found.GetURL(), found.GetFullURL(FALSE)}));
    EXPECT_EQ(m_organiser->added[0][1], "example.org");
    EXPECT_NE(m_organiser->added[0][2].find("http://example.org/start"), CString::npos);
}

} // namespace
