// The screen rules in a session: a recorded listing with a rules file, the cells and found items the
// rules mark, the painted page, the repaints a line causes, cursor-move navigation and the rules editor's
// hand-off file.
#include <gtest/gtest.h>

#include <QImage>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "platform/FileSystem.h"
#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "rules/CParseDetails.h"
#include "rules/CSampleText.h"
#include "rules/RulesResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/rules/CRuleMarkup.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/rules/IRulesSession.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "utils/CMenuCustomData.h"

namespace {

// What `ls -l` wrote to a VT100, as recorded.
const char kListing[] = "\x1b[H\x1b[2J$ ls -l\r\n"
                        "total 12\r\n"
                        "drwxr-xr-x 2 ann staff 4096 Mar  1 10:00 docs\r\n"
                        "-rw-r--r-- 1 ann staff  220 Mar  1 10:01 README\r\n"
                        "drwxr-xr-x 5 ann staff 4096 Mar  1 10:02 src\r\n"
                        "$ ";

CActiveRule& AddRule(CParseDetails& rules, const char* find, int actionType, COLORREF background) {
    auto rule = std::make_unique<CActiveRule>();
    rule->FindText = find;
    rule->ActionType = actionType;
    rule->Appearance.BackgroundStyle = COLOUR_STYLE_CUSTOM;
    rule->Appearance.BackgroundColour = background;
    rule->PerformRuleCompilations();
    rules.Rules.push_back(std::move(rule));
    return *rules.Rules.back();
}

class ScreenRulesTest : public qrt::term::testing::ViewInFrameTest {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_NO_FATAL_FAILURE(OpenView("rules"));
    }
    void TearDown() override {
        SetProcessLauncher({});
        CloseView();
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    }
    // A rules file as the session would name it, read back into the session.
    void LoadRules(CParseDetails& rules) {
        rules.OptimizePages();
        const std::string path = std::string(getenv("HOME")) + "/listing.zzr";
        ASSERT_TRUE(rules.ArchiveToFile(path.c_str()));
        ASSERT_TRUE(m_document->ReloadRules(path.c_str(), nullptr));
    }
    // The host writes without the document: no rules pass runs.
    void HostSends(const std::string& bytes) {
        CTeData* data = m_document->GetTeData();
        std::string copy = bytes;
        data->GetEmulator()->CheckOutput(data, reinterpret_cast<BYTE*>(copy.data()),
                                         static_cast<int>(copy.size()));
    }
    CGenTePage* Page() const { return m_document->GetTeData()->GetCurrentPage(); }
    CAttributeMap* RulesAppearance(int row, int column) const {
        return Page()->GetCurrentLineInfo(row)->GetCharInfoEx(column)->GetAppearanceRulesAgent();
    }
    CActiveRule& SessionRule(int index) { return *m_document->GetSessionRules().Rules[index]; }
    void RunIdlePasses() {
        for (int i = 0; i < 1000 && m_document->RulesPass(TRUE); ++i) {
        }
    }
};

TEST_F(ScreenRulesTest, ARecordedListingIsMarkedFoundAndPainted) {
    CParseDetails rules;
    AddRule(rules, "drwx", OPERATION_NONE, RGB(255, 0, 0));
    AddRule(rules, "README", OPERATION_SEQUENCE, RGB(0, 0, 255)).ActionText = "cat README\\r";
    LoadRules(rules);
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    // The rules wait for idle time.
    EXPECT_EQ(RulesAppearance(2, 0), nullptr);
    RunIdlePasses();
    EXPECT_FALSE(m_document->RulesPass(TRUE));
    CAttributeMap* directory = &SessionRule(0).Appearance;
    CAttributeMap* readme = &SessionRule(1).Appearance;
    struct Cell {
        int row, column;
        CAttributeMap* appearance;
        const char* item;
    };
    const Cell cells[] = {{2, 0, directory, "drwx"}, {2, 3, directory, "drwx"}, {2, 4, nullptr, nullptr},
                          {3, 41, readme, "README"}, {3, 46, readme, "README"}, {3, 47, nullptr, nullptr},
                          {4, 0, directory, "drwx"}, {1, 0, nullptr, nullptr},  {3, 0, nullptr, nullptr}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_EQ(RulesAppearance(c.row, c.column), c.appearance);
        CParsedURL found;
        EXPECT_EQ(m_document->GetCellParsedURL(c.row, c.column, found), c.item != nullptr);
        if (c.item) {
            EXPECT_EQ(found.GetURL(), c.item);
        }
    }
    // The sequence rule's cells answer a click; the look-only rule's do not.
    EXPECT_TRUE(Page()->GetURLClickable(3, 42));
    EXPECT_FALSE(Page()->GetURLClickable(2, 1));

    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-rules.png";
    CTeData* data = m_document->GetTeData();
    data->m_dwConnection = 1; // shown as connected: not greyed
    ASSERT_TRUE(qrt::ui::SaveWindowImage(m_view->GetSafeHwnd(), png.c_str()));
    data->m_dwConnection = 0;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    auto cellColour = [&](int row, int column) {
        // The top left corner of the cell: no glyph reaches it (hot spots are underlined at the bottom).
        const RECT r = m_view->CellRectToPixels(row, column, 1, 1);
        return image.pixel(r.left + 1, r.top + 1) & 0xFFFFFFu;
    };
    EXPECT_EQ(cellColour(2, 1), 0xFF0000u);
    EXPECT_EQ(cellColour(4, 2), 0xFF0000u);
    EXPECT_EQ(cellColour(3, 43), 0x0000FFu);
    EXPECT_EQ(cellColour(2, 5), 0u);
    EXPECT_EQ(cellColour(3, 1), 0u);
}

TEST_F(ScreenRulesTest, OverlappingRulesKeepTheFirstClaimUntilMoved) {
    CParseDetails rules;
    AddRule(rules, "README", OPERATION_NONE, RGB(255, 0, 0));
    AddRule(rules, "READ", OPERATION_NONE, RGB(0, 0, 255));
    auto onPage = std::make_unique<CActiveRule>();
    onPage->FindText = "ann";
    onPage->RuleType = RULE_TYPE_AFTER_PAGES;
    onPage->PerformRuleCompilations();
    rules.Rules.push_back(std::move(onPage));
    LoadRules(rules);
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    RunIdlePasses();
    EXPECT_EQ(RulesAppearance(3, 41), &SessionRule(0).Appearance);
    EXPECT_EQ(RulesAppearance(3, 46), &SessionRule(0).Appearance);

    // Not before the first rule, nor into another section.
    EXPECT_FALSE(m_document->CanMoveRule(41, 3, -1));
    EXPECT_TRUE(m_document->CanMoveRule(41, 3, +1));
    EXPECT_FALSE(m_document->CanMoveRule(13, 3, -1));
    m_document->SetModifiedFlag(FALSE);
    m_document->MoveRule(41, 3, +1);
    EXPECT_TRUE(m_document->IsModified());
    RunIdlePasses();
    EXPECT_EQ(SessionRule(0).FindText, "READ");
    EXPECT_EQ(RulesAppearance(3, 41), &SessionRule(0).Appearance);
    EXPECT_EQ(RulesAppearance(3, 46), nullptr);
}

TEST_F(ScreenRulesTest, APageSwitchingRuleBringsItsPagesRulesWhileItsTextShows) {
    CParseDetails rules;
    CActiveRule& switching = AddRule(rules, "total", OPERATION_SWITCH_PAGE_TEMPORARY, RGB(0, 255, 0));
    switching.RuleType = RULE_TYPE_PAGE_SWITCHING;
    switching.ActionText = "Listing";
    switching.CompiledAction.clear();
    switching.PerformRuleCompilations();
    CActiveRule& onPage = AddRule(rules, "staff", OPERATION_NONE, RGB(255, 0, 0));
    onPage.RuleType = RULE_TYPE_ON_PAGE;
    onPage.PageName = "Listing";
    auto page = std::make_unique<CActiveRulePage>();
    page->SetPageTitle("Listing");
    // While the listing shows, the built-in popup menu and no toolbar.
    page->SetStylePopup(PAGED_SWAP_BASIC);
    page->SetStyleToolbar(PAGED_SWAP_NONE);
    rules.Pages.push_back(std::move(page));
    LoadRules(rules);
    CParseDetails& session = m_document->GetSessionRules();
    ASSERT_EQ(session.GetPageSelRulesCount(), 1);
    EXPECT_EQ(m_document->GetCurrentToolbar(), &m_document->GetConfigToolbar());

    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    RunIdlePasses();
    ASSERT_NE(session.GetSwitchedPage(), nullptr);
    EXPECT_EQ(session.GetSwitchedPage()->GetPageTitle(), "Listing");
    EXPECT_EQ(RulesAppearance(2, 17), &SessionRule(1).Appearance);
    EXPECT_EQ(m_document->GetCurrentToolbar(), nullptr);
    ASSERT_NE(m_document->GetCurrentPopupMenu(), nullptr);
    EXPECT_NE(m_document->GetCurrentPopupMenu(), &m_document->GetPopupMenu());

    // The listing scrolls away: the temporary switch ends and the page's rules with it.
    const char kOther[] = "\x1b[H\x1b[2Jann staff\r\n";
    m_document->ProcessReceivedData(kOther, sizeof kOther - 1);
    RunIdlePasses();
    EXPECT_EQ(session.GetSwitchedPage(), nullptr);
    EXPECT_EQ(session.GetActivePageStatus(0), ACTIVE_STATUS_INACTIVE);
    EXPECT_EQ(RulesAppearance(0, 4), nullptr);
}

// A rules set whose first page names its own popup menu and toolbar, with no rule that switches pages:
// the page's menus are there as soon as the session opens.
TEST_F(ScreenRulesTest, TheFirstPagesMenusShowWithoutPageSwitchingRules) {
    const CString home = getenv("HOME");
    CMenuCustomData toolbar;
    toolbar.SetKind(CMenuCustomData::kindToolbar);
    auto* send = new CceSendSequence;
    send->SetSequence("ls\\r");
    send->SetTitle("List");
    toolbar.GetUserEntries().push_back(std::unique_ptr<CceBase>(send));
    const CString toolbarFile = home + "/first-page.zzb";
    toolbar.SetFileName(toolbarFile.c_str());
    ASSERT_TRUE(toolbar.WriteToFile());

    CParseDetails rules;
    rules.ClearRules(); // a rules set as the editor makes it: its first page is the global rules' page
    AddRule(rules, "drwx", OPERATION_NONE, RGB(255, 0, 0));
    ASSERT_FALSE(rules.Pages.empty());
    CActiveRulePage& first = *rules.Pages.front();
    first.SetStylePopup(PAGED_SWAP_NONE);
    first.SetStyleToolbar(PAGED_SWAP_OPEN);
    first.SetFilenameToolbar(toolbarFile);
    LoadRules(rules);
    CParseDetails& session = m_document->GetSessionRules();
    ASSERT_EQ(session.GetPageSelRulesCount(), 0);
    session.SetFilename(home + "/listing.zzr");
    session.SetIfFilename(TRUE);
    const CString sessionFile = home + "/first-page.zzt";
    ASSERT_TRUE(m_document->OnSaveDocument(sessionFile.c_str()));

    ASSERT_TRUE(m_document->OnOpenDocument(sessionFile.c_str()));
    ASSERT_NE(m_document->GetCurrentToolbar(), nullptr);
    EXPECT_EQ(m_document->GetCurrentToolbar()->GetFileName(), toolbarFile);
    EXPECT_EQ(m_document->GetCurrentToolbar()->GetBaseCommandID(), 34050);
    EXPECT_EQ(m_document->GetCurrentPopupMenu(), nullptr);
}

TEST_F(ScreenRulesTest, ACellsRuleIsEditedInItsCharacterEffectsPage) {
    CParseDetails rules;
    AddRule(rules, "README", OPERATION_NONE, RGB(255, 0, 0));
    LoadRules(rules);
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    RunIdlePasses();
    m_document->SetModifiedFlag(FALSE);
    EXPECT_FALSE(m_document->EditCellRuleEffects(1, 3)); // no rule painted it: no sheet
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](qrt::ui::ModalWindow& w) { w.Press(IDCANCEL); });
    EXPECT_FALSE(m_document->EditCellRuleEffects(42, 3));
    EXPECT_FALSE(m_document->IsModified());
    // The sample shows the terminal's own face.
    LOGFONTA terminal{};
    std::memcpy(&terminal, m_document->GetTeData()->m_TerminalFont.bytes.data(), sizeof terminal);
    LOGFONTA sample{};
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& w) {
        auto* control = dynamic_cast<CSampleText*>(CWnd::FromHandlePermanent(w.Item(IDC_CE_SAMPLE)));
        if (control && control->GetFontHandles() && control->GetFontHandles()[0])
            CFont::FromHandle(control->GetFontHandles()[0])->GetLogFont(&sample);
        w.Press(IDOK);
    });
    EXPECT_TRUE(m_document->EditCellRuleEffects(42, 3));
    EXPECT_STREQ(sample.lfFaceName, terminal.lfFaceName);
    EXPECT_EQ(sample.lfHeight, 16);
    EXPECT_TRUE(m_document->IsModified());
    EXPECT_EQ(SessionRule(0).Appearance.BackgroundColour, RGB(255, 0, 0));
    RunIdlePasses();
    EXPECT_EQ(RulesAppearance(3, 42), &SessionRule(0).Appearance);
}

TEST_F(ScreenRulesTest, RulesSwitchedOffLeaveTheScreenAlone) {
    CParseDetails rules;
    AddRule(rules, "drwx", OPERATION_NONE, RGB(255, 0, 0));
    rules.SetIfActiveChecking(FALSE);
    LoadRules(rules);
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    EXPECT_FALSE(m_document->RulesPass(TRUE));
    EXPECT_EQ(RulesAppearance(2, 0), nullptr);
}

TEST_F(ScreenRulesTest, ImmediateFaceLiftingRunsTheRulesWithTheReceivedData) {
    CParseDetails rules;
    AddRule(rules, "drwx", OPERATION_NONE, RGB(255, 0, 0));
    rules.SetFaceLiftImmediate(TRUE);
    LoadRules(rules);
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    EXPECT_EQ(RulesAppearance(2, 0), &SessionRule(0).Appearance);
    EXPECT_FALSE(m_document->RulesPass(TRUE));
}

// Records what the rules ask of the session, over the document's own terminal data and rules.
class RecordingSession final : public qrt::term::IRulesSession {
public:
    explicit RecordingSession(CZnltermDoc& document) : m_document(document) {}
    CTeData* GetRulesTeData() override { return m_document.GetTeData(); }
    CParseDetails* GetRulesDocument() override { return &m_document.GetSessionRules(); }
    void RepaintRuleCells(int column, int row, int width, int height) override {
        repaints.push_back({column, row, width, height});
    }
    void RepaintRuleLine(int row) override { lines.push_back(row); }
    BOOL IsRulesInputPending() override { return FALSE; }
    void SendRuleSequence(const CString& readable) override { sent.push_back(readable); }
    BOOL ApplyRulePage(CActiveRulePage*) override {
        ++pagesApplied;
        return pageShowsBox;
    }
    void SetNavigationTimer(BOOL run) override { timer = run; }
    void EnableRulesView(BOOL enable) override { viewEnabled = enable; }
    void NavigationFinished() override { ++finished; }

    struct Repaint {
        int column, row, width, height;
        bool operator==(const Repaint&) const = default;
    };
    std::vector<Repaint> repaints;
    std::vector<int> lines;
    std::vector<CString> sent;
    BOOL timer = FALSE;
    BOOL viewEnabled = TRUE;
    int finished = 0;
    int pagesApplied = 0;
    BOOL pageShowsBox = FALSE;

private:
    CZnltermDoc& m_document;
};

TEST_F(ScreenRulesTest, ALineRepaintsOnlyTheCellsWhoseRulesChanged) {
    CParseDetails rules;
    AddRule(rules, "docs", OPERATION_NONE, RGB(255, 0, 0));
    AddRule(rules, "ann", OPERATION_NONE, RGB(0, 255, 0));
    LoadRules(rules);
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    RunIdlePasses();
    RecordingSession session(*m_document);
    qrt::term::CScreenRules screen(session);

    // Applied again, nothing changed: no repaint.
    screen.ApplyRulesToLine(2);
    EXPECT_TRUE(session.repaints.empty());

    // One rule gone: its cells and their neighbours, as one run.
    m_document->GetSessionRules().Rules[0]->FindText = "nothing here";
    m_document->GetSessionRules().Rules[0]->CompiledFind.clear();
    m_document->GetSessionRules().Rules[0]->PerformRuleCompilations();
    screen.ApplyRulesToLine(2);
    using Repaint = RecordingSession::Repaint;
    EXPECT_EQ(session.repaints, (std::vector<Repaint>{{40, 2, 6, 1}}));
    EXPECT_EQ(RulesAppearance(2, 41), nullptr);
    EXPECT_EQ(RulesAppearance(2, 13), &SessionRule(1).Appearance);

    // Merged vertical borders repaint the cells above and below at once, but never below the last row.
    session.repaints.clear();
    screen.SetMergeVerticalBorders(TRUE);
    HostSends("\x1b[24;1Hann");
    screen.ApplyRulesToLine(23);
    EXPECT_EQ(session.repaints,
              (std::vector<Repaint>{{0, 22, 1, 1}, {1, 22, 1, 1}, {2, 22, 1, 1}, {0, 23, 4, 1}}));

    // The whole-line option invalidates the row instead.
    session.repaints.clear();
    m_document->GetSessionRules().SinglePassFaceLifting = 1;
    HostSends("\x1b[24;1Hxyz");
    screen.ApplyRulesToLine(23);
    EXPECT_TRUE(session.repaints.empty());
    EXPECT_EQ(session.lines, std::vector<int>{23});
}

TEST_F(ScreenRulesTest, NavigationSendsNextFieldUntilTheCursorIsInTheClickedField) {
    CParseDetails rules;
    CActiveRule& field = AddRule(rules, "____", OPERATION_SMART_CURSOR, RGB(255, 255, 0));
    field.MoveCursor.SequenceNextField = "\\t";
    field.MoveCursor.SequenceCommand = "\\r";
    field.MoveCursor.SequenceFirstField = "\\x1b[H";
    LoadRules(rules);
    HostSends("\x1b[H\x1b[2JName: ____  City: ____  Zip: ____\x1b[1;7H");
    RecordingSession session(*m_document);
    qrt::term::CScreenRules screen(session);
    for (int row = 0; row < Page()->m_nRows; ++row)
        screen.ApplyRulesToLine(row);
    ASSERT_EQ(RulesAppearance(0, 19), &SessionRule(0).Appearance);

    // The cursor sits in the first field; the user clicks the third.
    screen.StartSmartCursor(32, 0);
    EXPECT_TRUE(screen.IsNavigating());
    EXPECT_TRUE(screen.HoldsDisplay()) << "the rules do not show the navigation's updates";
    EXPECT_FALSE(session.viewEnabled);
    EXPECT_TRUE(session.timer);
    EXPECT_EQ(session.sent, std::vector<CString>{"\\t"});

    // The host moves to the second field: one more next-field key.
    HostSends("\x1b[1;19H");
    screen.ContinueCursorMove();
    EXPECT_EQ(session.sent, (std::vector<CString>{"\\t", "\\t"}));
    // The host reaches the third: the command, and the navigation ends.
    HostSends("\x1b[1;32H");
    screen.ContinueCursorMove();
    EXPECT_EQ(session.sent, (std::vector<CString>{"\\t", "\\t", "\\r"}));
    EXPECT_FALSE(screen.IsNavigating());
    EXPECT_FALSE(screen.HoldsDisplay());
    EXPECT_EQ(session.finished, 1) << "the views draw what waited";
    EXPECT_TRUE(session.viewEnabled);

    // Clicking the field the cursor is already in sends only the command.
    session.sent.clear();
    screen.StartSmartCursor(30, 0);
    EXPECT_EQ(session.sent, std::vector<CString>{"\\r"});
    EXPECT_FALSE(screen.IsNavigating());

    // A host that does not move: the first-field keys once after the time-out, then the end.
    session.sent.clear();
    screen.StartSmartCursor(7, 0);
    screen.SmartCursorStep(qrt::term::CScreenRules::StepTimeOut);
    EXPECT_EQ(session.sent, (std::vector<CString>{"\\t", "\\x1b[H"}));
    EXPECT_TRUE(screen.IsNavigating());
    screen.SmartCursorStep(qrt::term::CScreenRules::StepTimeOut);
    EXPECT_FALSE(screen.IsNavigating());
    EXPECT_TRUE(session.viewEnabled);

    // Rules that show the navigation's updates leave the display alone.
    m_document->GetSessionRules().ShowSmartCursorUpdates = 1;
    screen.StartSmartCursor(7, 0);
    EXPECT_TRUE(screen.IsNavigating());
    EXPECT_FALSE(screen.HoldsDisplay());
    screen.SmartCursorStep(qrt::term::CScreenRules::StepFinish);
}

// A rule page that shows its message box when it becomes active ends that pass: the lines wait for the
// next one. A sweep's end is told once.
TEST_F(ScreenRulesTest, APagesMessageBoxEndsThePassAndASweepEndsOnce) {
    CParseDetails rules;
    CActiveRule& switching = AddRule(rules, "total", OPERATION_SWITCH_PAGE_TEMPORARY, RGB(0, 255, 0));
    switching.RuleType = RULE_TYPE_PAGE_SWITCHING;
    switching.ActionText = "Listing";
    switching.CompiledAction.clear();
    switching.PerformRuleCompilations();
    AddRule(rules, "staff", OPERATION_NONE, RGB(255, 0, 0));
    auto page = std::make_unique<CActiveRulePage>();
    page->SetPageTitle("Listing");
    rules.Pages.push_back(std::move(page));
    LoadRules(rules);
    HostSends(kListing);
    RecordingSession session(*m_document);
    session.pageShowsBox = TRUE;
    qrt::term::CScreenRules screen(session);
    screen.NoteReceived();
    EXPECT_TRUE(screen.RulesPass(FALSE));
    EXPECT_EQ(session.pagesApplied, 1);
    EXPECT_EQ(RulesAppearance(2, 17), nullptr) << "no line was face-lifted in that pass";
    int passes = 0;
    int sweeps = 0;
    while (screen.RulesPass(FALSE) && ++passes < 1000)
        sweeps += screen.TakeSweepFinished() ? 1 : 0;
    sweeps += screen.TakeSweepFinished() ? 1 : 0;
    EXPECT_EQ(RulesAppearance(2, 17), &SessionRule(1).Appearance);
    EXPECT_EQ(sweeps, 1);
    EXPECT_FALSE(screen.RulesPass(TRUE));
    EXPECT_FALSE(screen.TakeSweepFinished());
}

TEST_F(ScreenRulesTest, EditingTheHandOffFileChangesTheSession) {
    CParseDetails rules;
    AddRule(rules, "drwx", OPERATION_NONE, RGB(255, 0, 0));
    AddRule(rules, "staff", OPERATION_NONE, RGB(0, 0, 255));
    LoadRules(rules);
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    RunIdlePasses();
    ASSERT_NE(RulesAppearance(2, 0), nullptr);
    EXPECT_TRUE(m_document->CanMoveRule(0, 2, +1));

    // The editor is started with the file as its own argument; the stand-in keeps its end event.
    std::vector<CString> argv;
    HANDLE editorEnded = nullptr;
    SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        argv = request.argv;
        editorEnded = request.ended;
        return kLaunchStarted;
    });
    m_document->SetModifiedFlag(FALSE);
    m_document->OnRulesEditor();
    const CString file = m_document->GetRulesEditorFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(argv, (std::vector<CString>{"qrtruled", file}));
    EXPECT_EQ(file.substr(file.size() - 4), ".ZZR");
    // The rules are the editor's while it has them: the mark-up bar moves none of them.
    EXPECT_FALSE(m_document->CanMoveRule(0, 2, +1));
    m_document->MoveRule(0, 2, +1);
    EXPECT_EQ(SessionRule(0).FindText, "drwx");
    EXPECT_FALSE(m_document->IsModified());
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(m_document->IsModified());
    EXPECT_EQ(m_document->GetScreenRules().GetMarkupState(), 1);
    // The session stays while the editor works on its rules.
    CString refused;
    qrt::ui::ExpectMessageBox(IDOK, &refused);
    EXPECT_FALSE(m_document->OnNewDocument());
    EXPECT_EQ(refused,
              "You currently have the Rules Agent Editor open for this session.\nThis must be closed "
              "before this operation can be performed.");
    // Asked again, the editor that runs is used: no second file, and its announced window comes back.
    auto* editorWindow = new CFrameWnd; // the window deletes its object
    ASSERT_TRUE(editorWindow->Create(nullptr, "Rules Editor", WS_OVERLAPPEDWINDOW));
    const HWND editor = editorWindow->GetSafeHwnd();
    const auto commandEnabled = [&] {
        CCmdUI command;
        command.m_nID = CZnltermDoc::kCommandRulesEditor;
        command.DoUpdate(m_document, TRUE);
        return command.m_bEnabled;
    };
    EXPECT_FALSE(commandEnabled()); // until the editor has announced its window
    m_document->OnRulesEditorWindow(editor);
    EXPECT_TRUE(commandEnabled());
    ASSERT_FALSE(::IsWindowVisible(editor));
    m_document->OnRulesEditor();
    EXPECT_EQ(m_document->GetRulesEditorFile(), file);
    EXPECT_TRUE(::IsWindowVisible(editor));
    editorWindow->DestroyWindow();

    // The editor saves other rules: the session takes them at idle time and face-lifts again.
    CParseDetails edited;
    ASSERT_TRUE(edited.ArchiveFromFile(file.c_str()));
    edited.Rules.clear();
    AddRule(edited, "README", OPERATION_NONE, RGB(0, 0, 255));
    edited.OptimizePages();
    ASSERT_TRUE(edited.ArchiveToFile(file.c_str()));
    RunIdlePasses();
    EXPECT_TRUE(m_document->IsModified());
    EXPECT_EQ(RulesAppearance(2, 0), nullptr);
    EXPECT_EQ(RulesAppearance(3, 41), &SessionRule(0).Appearance);
    EXPECT_EQ(SessionRule(0).FindText, "README");

    // The editor closes: the link ends and the file goes.
    ASSERT_NE(editorEnded, nullptr);
    SetEvent(editorEnded);
    RunIdlePasses();
    EXPECT_EQ(m_document->GetRulesEditorFile(), "");
    EXPECT_EQ(m_document->GetRulesEditorWindow(), nullptr);
    EXPECT_EQ(m_document->GetScreenRules().GetMarkupState(), 0);
    EXPECT_EQ(GetFileAttributes(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ScreenRulesTest, AnEditorThatCannotStartLinksNothing) {
    SetProcessLauncher([](const ProcessLaunchRequest&) { return SE_ERR_FNF; });
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    m_document->OnRulesEditor();
    EXPECT_EQ(shown,
              "The Rules Agent Editor is either missing or corrupt.\nPlease ensure this module has been "
              "installed.");
    EXPECT_EQ(m_document->GetRulesEditorFile(), "");
    EXPECT_EQ(m_document->GetScreenRules().GetMarkupState(), 0);
}

// The Rule Markup command shows whether mark-up is on, and is shut while the rules editor has the rules.
TEST_F(ScreenRulesTest, RuleMarkupIsCheckedWhileOnAndShutWhileTheEditorHasTheRules) {
    const auto state = [&] {
        CCmdUI command;
        command.m_nID = CZnltermDoc::kCommandRuleMarkup;
        command.DoUpdate(m_document, TRUE);
        return std::pair{command.m_bEnabled != FALSE, command.m_nCheck};
    };
    EXPECT_EQ(state(), std::pair(true, 0));
    m_document->ToggleRuleMarkup();
    EXPECT_EQ(state(), std::pair(true, 1));
    m_document->ToggleRuleMarkup();
    EXPECT_EQ(state(), std::pair(true, 0));
    m_document->GetScreenRules().SetMarkupState(1); // the rules editor holds the rules
    EXPECT_FALSE(state().first);
    m_document->GetScreenRules().SetMarkupState(0);
}

TEST_F(ScreenRulesTest, MarkupAddsFindsAndDeletesNonConditionalRules) {
    m_document->ProcessReceivedData(kListing, sizeof kListing - 1);
    const RECT docs{41, 2, 45, 3}; // "docs" on the third row
    CParseDetails& rules = m_document->GetSessionRules();

    // The global section is asked about first; No adds nothing.
    CString asked;
    qrt::ui::ExpectMessageBox(IDNO, &asked);
    EXPECT_FALSE(m_document->AddNonConditionalRule(docs, qrt::term::ID_MARKUP_EDIT_FIELD, "docs"));
    EXPECT_EQ(asked, "You are about to add a Non-Conditional rule to the Global rules section\nProceed?");
    EXPECT_TRUE(rules.Rules.empty());

    qrt::ui::ExpectMessageBox(IDYES);
    ASSERT_TRUE(m_document->AddNonConditionalRule(docs, qrt::term::ID_MARKUP_EDIT_FIELD, "docs"));
    ASSERT_EQ(rules.Rules.size(), 1u);
    const CActiveRule& field = *rules.Rules[0];
    EXPECT_EQ(field.RuleSubType, RULE_SUBTYPE_NON_CONDITIONAL);
    EXPECT_EQ(field.FirstLine, 3);
    EXPECT_EQ(field.LastLine, 3);
    EXPECT_EQ(field.FirstColumn, 41);
    EXPECT_EQ(field.LastColumn, 44);
    EXPECT_TRUE(m_document->IsModified());
    RunIdlePasses();
    EXPECT_EQ(RulesAppearance(2, 41), &field.Appearance);
    EXPECT_EQ(RulesAppearance(2, 44), &field.Appearance);
    EXPECT_EQ(RulesAppearance(2, 45), nullptr);

    // A button on "  OK" offers the letter O as its key.
    CString preset;
    qrt::ui::ExpectMessageBox(IDYES);
    qrt::ui::ExpectDialog(22111, [&](qrt::ui::ModalWindow& w) {
        preset = w.GetText(22118);
        w.Press(IDOK);
    });
    ASSERT_TRUE(m_document->AddNonConditionalRule(RECT{0, 5, 4, 7}, qrt::term::ID_MARKUP_BUTTON, "  OK"));
    EXPECT_EQ(preset, "O");
    EXPECT_EQ(rules.Rules.size(), 2u);
    // A button over two rows merges its borders: the session's option is switched on.
    EXPECT_EQ(m_document->m_Session.mergeBorders, 1u);

    int index = -1;
    EXPECT_TRUE(m_document->FindNonConditionalRule(docs, &index));
    EXPECT_EQ(rules.Rules[static_cast<std::size_t>(index)]->FirstColumn, 41);
    // A selection that is no rule's area changes nothing.
    m_document->DeleteNonConditionalRule(RECT{40, 2, 45, 3});
    EXPECT_EQ(rules.Rules.size(), 2u);
    m_document->DeleteNonConditionalRule(docs);
    EXPECT_EQ(rules.Rules.size(), 1u);
    EXPECT_FALSE(m_document->FindNonConditionalRule(docs, nullptr));
    RunIdlePasses();
    EXPECT_EQ(RulesAppearance(2, 41), nullptr);
}

TEST_F(ScreenRulesTest, ARulePageIsRefusedANameThatExists) {
    CParseDetails& rules = m_document->GetSessionRules();
    auto existing = std::make_unique<CActiveRulePage>();
    existing->SetPageTitle("docs");
    rules.Pages.push_back(std::move(existing));
    CString refused;
    qrt::ui::ExpectDialog(22420, [](qrt::ui::ModalWindow& w) { w.Press(IDOK); });
    qrt::ui::ExpectMessageBox(IDOK, &refused);
    qrt::ui::ExpectDialog(22420, [](qrt::ui::ModalWindow& w) {
        w.SetText(1028, "<docs>");
        w.Press(IDOK);
    });
    ASSERT_TRUE(m_document->CreateRulePage(RECT{41, 2, 45, 3}, "docs"));
    EXPECT_EQ(refused, "A page already exists with that name.");
    ASSERT_NE(rules.FindPageData("<docs>"), nullptr);
    const CActiveRule& switching = *rules.Rules[0];
    EXPECT_EQ(switching.RuleType, RULE_TYPE_PAGE_SWITCHING);
    EXPECT_EQ(switching.ActionType, OPERATION_ADD_PAGE_TEMPORARY);
    EXPECT_EQ(switching.ActionText, "<docs>");
    EXPECT_EQ(switching.FindText, "docs");
    EXPECT_EQ(switching.FirstLine, 3);
    EXPECT_EQ(switching.FirstColumn, 41);
}

} // namespace

namespace {

// The mark-up bar's Configure Default Appearances edits the session rules' defaults.
TEST_F(ScreenRulesTest, ConfigureDefaultAppearancesEditsTheSessionsDefaults) {
    m_document->SetModifiedFlag(FALSE);
    qrt::ui::ExpectDialog(IDD_DEFAULT_APPEARANCE, [](qrt::ui::ModalWindow& w) { w.Press(IDCANCEL); });
    m_frame->SendMessage(WM_COMMAND, CZnltermDoc::kCommandDefaultAppearances, 0);
    EXPECT_FALSE(m_document->IsModified());
    qrt::ui::ExpectDialog(IDD_DEFAULT_APPEARANCE, [](qrt::ui::ModalWindow& w) { w.Press(IDOK); });
    m_frame->SendMessage(WM_COMMAND, CZnltermDoc::kCommandDefaultAppearances, 0);
    EXPECT_TRUE(m_document->IsModified());
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
}

} // namespace
