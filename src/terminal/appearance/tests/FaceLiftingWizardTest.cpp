// The face-lifting wizard driven as a person would, on a session shown in a headless frame: every step
// forwards and back, Finish keeping what each step did to the session (seen on the painted page), and
// Cancel putting it all back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QImage>

#include <algorithm>
#include <string>

#include "engine/CTeData.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Help.h"
#include "platform/ui/LayoutCheck.h"
#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/appearance/CAppearanceOptionsSheet.h"
#include "terminal/appearance/FaceLiftingWizard.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "support/TestSupport.h"
#include "terminal/view/tests/ViewInFrame.h"

namespace qrt::term::appearance {
namespace {

using qrt::ui::ModalWindow;

// ParseLines reads a typed range into first and last line, with -1 standing for an open end, and
// FormatLines writes the pair back the way the rules step shows it. For example, "3-1" is read as
// 1 to 3 and shown as "1 - 3".
TEST(FaceLiftingLines, RangesReadAndShowAsTheStepDoes) {
    struct Case {
        const char* typed;
        int first, last;
        const char* shown;
    };
    // Words such as "lines" and "to" are skipped, and a reversed range is put in order. In "1-2-3"
    // the digits after the first dash run together, so it is read as 1 to 23.
    const Case cases[] = {
        {"*", -1, -1, "*"},         {"3", 3, 3, "3"},      {"3-1", 1, 3, "1 - 3"},
        {"- 5", -1, 5, "- 5"},      {"2 -", 2, -1, "2 -"}, {"lines 4 to-9", 4, 9, "4 - 9"},
        {"1-2-3", 1, 23, "1 - 23"},
    };
    for (const Case& c : cases) {
        // Both values start at 0, so the -1 cases show that ParseLines wrote the open ends itself.
        int first = 0, last = 0;
        CppFLWIZRulesAgent::ParseLines(c.typed, &first, &last);
        EXPECT_EQ(first, c.first) << c.typed;
        EXPECT_EQ(last, c.last) << c.typed;
        EXPECT_EQ(CppFLWIZRulesAgent::FormatLines(first, last), c.shown) << c.typed;
    }
}

// Collects the user entries' titles in menu order, so that a whole menu can be compared with one
// expectation.
std::vector<CString> Titles(const CMenuCustomData& menu) {
    std::vector<CString> titles;
    for (const auto& entry : menu.GetUserEntries())
        titles.push_back(entry->GetTitle());
    return titles;
}

// Gives each wizard rule kind once, in ascending order, and skips rules whose wizard ID is 0 or
// less. For example, rules with IDs 3, 0, 2, 3 and 4 give {2, 3, 4}.
std::vector<int> WizardRuleKinds(CParseDetails& rules) {
    std::vector<int> kinds;
    for (const auto& rule : rules.Rules)
        if (rule->GetFLWizID() > 0 &&
            std::find(kinds.begin(), kinds.end(), rule->GetFLWizID()) == kinds.end())
            kinds.push_back(rule->GetFLWizID());
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// Pages with a title (a copied rules document always has the untitled main page).
std::size_t TitledPages(const CParseDetails& rules) {
    return static_cast<std::size_t>(std::count_if(rules.Pages.begin(), rules.Pages.end(),
                                                  [](const auto& page) { return !page->PageTitle.empty(); }));
}

// Each test gets a session view in a headless frame with a small screen already received, so the
// wizard's rules steps have menu and function-key lines to work on.
class FaceLiftingWizardTest : public qrt::term::testing::ViewInFrameTest {
protected:
    void SetUp() override {
        // Clears any queued modal and message-box expectations before the view opens, so that
        // nothing carries over from an earlier test.
        qrt::ui::ResetAutomation();
        ASSERT_NO_FATAL_FAILURE(OpenView("wizard"));
        // The ANSI sequences home the cursor and clear the screen. Then come three rows: menu
        // words on row 0, function keys on row 1 and a bracketed field on row 2.
        const char text[] = "\x1b[H\x1b[2JMain  Orders  Stock  Exit\r\nF1 Help  F3 Quit\r\n[Name      ]";
        // The length leaves out the array's terminating NUL.
        m_document->ProcessReceivedData(text, sizeof text - 1);
    }
    void TearDown() override {
        // The view is closed before the automation check, so that any expectation the test left
        // unused is reported.
        CloseView();
        ExpectAutomationDone();
    }
    // Saves the window's picture under the artefacts directory and reports every layout problem as
    // a separate failure. The test goes on either way.
    void Keep(const ModalWindow& w, const std::string& name) {
        EXPECT_TRUE(w.SaveImage((std::string(QRT_TEST_ARTEFACTS) + "/" + name + ".png").c_str())) << name;
        for (const CString& problem : qrt::ui::CheckWindowLayout(w.Handle()))
            ADD_FAILURE() << name << ": " << problem;
    }
    // The colour the view paints a blank cell's top left corner in.
    unsigned CellColour(int row, int column) {
        // Runs rules passes until RulesPass returns FALSE, but never more than 1000, so the
        // picture shows what the rules did to the page.
        for (int pass = 0; pass < 1000 && m_document->RulesPass(TRUE); ++pass) {
        }
        const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/face-lifted-session.png";
        CTeData* data = m_document->GetTeData();
        data->m_dwConnection = 1; // shown as connected: not greyed
        EXPECT_TRUE(qrt::ui::SaveWindowImage(m_view->GetSafeHwnd(), png.c_str()));
        // The connection state is put back to 0 once the picture has been taken.
        data->m_dwConnection = 0;
        QImage image(QString::fromStdString(png));
        // The pixel is read one inside the cell's top left corner. The mask keeps only the low 24
        // bits of the QImage pixel, dropping alpha, so the value compares directly with 0xRRGGBB.
        const RECT r = m_view->CellRectToPixels(row, column, 1, 1);
        return image.pixel(r.left + 1, r.top + 1) & 0xFFFFFFu;
    }
};

TEST_F(FaceLiftingWizardTest, EveryStepForwardAndBackThenFinishKeepsTheChoices) {
    CTeData* data = m_document->GetTeData();
    // The popup entry count is taken before the wizard, so the four entries added by the UNIX kind
    // can be checked at the end.
    const std::size_t popupBefore = m_document->GetPopupMenu().GetUserEntries().size();
    // The handler runs once the wizard's property sheet opens inside RunFaceLiftingWizard below.
    // Each Press returns false when the button cannot act.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PropertySheet), [&](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Face-Lifting Wizard - Introduction");
        EXPECT_FALSE(w.Press(ID_WIZBACK));
        Keep(w, "face-lifting-intro");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));

        EXPECT_EQ(w.Caption(), "Face-Lifting Wizard - Step 1 - Appearance");
        // Eight schemes are offered, and the first is selected on arrival.
        EXPECT_EQ(w.ItemCount(IDC_FLWIZ_SCHEMES), 8);
        EXPECT_EQ(w.Selection(IDC_FLWIZ_SCHEMES), 0);
        // Picking a scheme changes the session data at once: the default scheme has no
        // line-drawing alternatives and Shades of Red has them.
        ASSERT_TRUE(w.SelectText(IDC_FLWIZ_SCHEMES, "Quorbis Default"));
        EXPECT_EQ(data->m_bLineDrawingAlternatives, 0);
        ASSERT_TRUE(w.SelectText(IDC_FLWIZ_SCHEMES, "Shades of Red"));
        EXPECT_EQ(data->m_bLineDrawingAlternatives, 1);
        Keep(w, "face-lifting-appearance");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));

        EXPECT_EQ(w.Caption(), "Face-Lifting Wizard - Step 2 - Toolbar and Popup");
        // The terminal keys popup box is hidden in this test's session.
        EXPECT_FALSE(w.IsVisible(IDC_FLWIZ_POP_TERMINAL_KEYS));
        // Ticked, cleared and ticked again: the kind's entries once, its separator dropped at the ends.
        for (int state : {1, 0, 1})
            ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_TB_ACCESSORIES, state));
        ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_POP_UNIX, 1));
        Keep(w, "face-lifting-toolbar");
        // Back remembers the scheme; the toolbar step shows what the menus hold.
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        // Going back shows the Red scheme still selected; coming forward again rebuilds the ticks
        // from the menus.
        EXPECT_EQ(w.Selection(IDC_FLWIZ_SCHEMES), CppFLWIZAppearance::kRed);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(w.GetCheck(IDC_FLWIZ_TB_ACCESSORIES), 1);
        EXPECT_EQ(w.GetCheck(IDC_FLWIZ_POP_UNIX), 1);
        EXPECT_EQ(w.GetCheck(IDC_FLWIZ_POP_ACCESSORIES), 0);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));

        EXPECT_EQ(w.Caption(), "Face-Lifting Wizard - Step 3 - Rules Agent");
        // The rules step starts with line "1" for the menu and "*" (every line) for the function
        // keys.
        EXPECT_EQ(w.GetText(IDC_FLWIZ_MENU_LINES), "1");
        EXPECT_EQ(w.GetText(IDC_FLWIZ_FKEY_LINES), "*");
        ASSERT_TRUE(w.SetText(IDC_FLWIZ_MENU_LINES, "3-1"));
        ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_MENU_RULE, 1));
        ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_FKEY_RULE, 1));
        ASSERT_TRUE(w.Press(IDC_FLWIZ_FURTHER));
        ASSERT_TRUE(IsFurtherOptionsOpen());
        // The Further Options window is wrapped so it can be driven and pictured like the sheet.
        ModalWindow further(qrt::ui::ModalKind::Dialog, FurtherOptionsWindow());
        EXPECT_EQ(further.Caption(), "Rules Agent - Further Options");
        Keep(further, "face-lifting-further-options");
        ASSERT_TRUE(further.SetCheck(IDC_FLWIZ_WEB_RULE, 1));
        // The step takes the system-wide rules away until they are asked for again.
        EXPECT_FALSE(m_document->GetSessionRules().GetIfAddSystemAdvanced());
        ASSERT_TRUE(further.SetCheck(IDC_FLWIZ_SYSTEM_RULES, 1));
        EXPECT_TRUE(m_document->GetSessionRules().GetIfAddSystemAdvanced());
        Keep(w, "face-lifting-rules");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        // Leaving the rules step closes its Further Options window.
        EXPECT_FALSE(IsFurtherOptionsOpen());

        EXPECT_EQ(w.Caption(), "Face-Lifting Wizard - Finish");
        // Next does nothing on the last page; only Finish and Back act there.
        EXPECT_FALSE(w.Press(ID_WIZNEXT));
        Keep(w, "face-lifting-finish");
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        // The typed range comes back in order.
        EXPECT_EQ(w.GetText(IDC_FLWIZ_MENU_LINES), "1 - 3");
        EXPECT_EQ(w.GetCheck(IDC_FLWIZ_MENU_RULE), 1);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.Press(ID_WIZFINISH));
    });
    // RunFaceLiftingWizard returns true after Finish, and the document is left modified.
    EXPECT_TRUE(RunFaceLiftingWizard(m_document, m_frame));
    EXPECT_TRUE(m_document->IsModified());

    const CAttributeMap& text = *data->GetAttributeMap(0);
    EXPECT_EQ(text.BackgroundStyle, COLOUR_STYLE_CUSTOM);
    // RGB(192, 0, 128) is the same colour as the 0xC00080 read from the picture below.
    EXPECT_EQ(text.BackgroundColour, RGB(192, 0, 128));
    EXPECT_EQ(text.ForegroundColour, RGB(255, 255, 255));
    EXPECT_EQ(data->m_dwBorderBackground, static_cast<DWORD>(RGB(192, 0, 128)));
    // Cell (5, 10) lies below the received text, so it shows the scheme's custom background.
    EXPECT_EQ(CellColour(5, 10), 0xC00080u); // the picture's 0xRRGGBB
    // The ring menu rule draws the first line's words as buttons.
    EXPECT_NE(CellColour(0, 1), 0xC00080u);
    EXPECT_EQ(Titles(m_document->GetConfigToolbar()),
              (std::vector<CString>{"Notepad", "Calculator", "Wordpad"}));
    const auto popup = Titles(m_document->GetPopupMenu());
    // The UNIX kind adds four entries after the existing ones, ending with "Printer Status".
    ASSERT_EQ(popup.size(), popupBefore + 4);
    EXPECT_EQ(popup.back(), "Printer Status");
    EXPECT_EQ(m_document->m_Session.configToolbarShown, 1u);

    CParseDetails& rules = m_document->GetSessionRules();
    // The menu rule, the function-key rule and the web rule leave three kinds.
    EXPECT_EQ(WizardRuleKinds(rules), (std::vector<int>{2, 3, 4}));
    for (const auto& rule : rules.Rules)
        if (rule->GetFLWizID() == 2) {
            EXPECT_EQ(rule->FirstLine, 1);
            EXPECT_EQ(rule->LastLine, 3);
        }
}

TEST_F(FaceLiftingWizardTest, CancelPutsBackWhatTheVisitedStepsChanged) {
    CTeData* data = m_document->GetTeData();
    // The text attributes, border, line drawing, popup titles, rule count and titled pages are all
    // taken before the wizard, so that Cancel can be checked against them.
    const CAttributeMap before = *data->GetAttributeMap(0);
    const DWORD borderBefore = data->m_dwBorderBackground;
    const int lineDrawingBefore = data->m_bLineDrawingAlternatives;
    const auto popupBefore = Titles(m_document->GetPopupMenu());
    const std::size_t rulesBefore = m_document->GetSessionRules().Rules.size();
    const std::size_t pagesBefore = TitledPages(m_document->GetSessionRules());
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PropertySheet), [&](ModalWindow& w) {
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.SelectText(IDC_FLWIZ_SCHEMES, "Green on Black Terminal"));
        EXPECT_EQ(data->GetAttributeMap(0)->ForegroundColour, RGB(0, 255, 0));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_POP_INTERNET, 1));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_EDIT_RULES, 1));
        // Ticking a rule box adds its rules to the session straight away, not only at Finish.
        EXPECT_GT(m_document->GetSessionRules().Rules.size(), rulesBefore);
        // The first wizard rule brings the wizard's page; removing the last takes it away again.
        EXPECT_EQ(TitledPages(m_document->GetSessionRules()), pagesBefore + 1);
        ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_EDIT_RULES, 0));
        EXPECT_EQ(TitledPages(m_document->GetSessionRules()), pagesBefore);

        // The rules are ticked again before Cancel, so Cancel has to remove rules that are really
        // there.
        ASSERT_TRUE(w.SetCheck(IDC_FLWIZ_EDIT_RULES, 1));
        ASSERT_TRUE(w.Press(IDCANCEL));
    });
    // Cancel makes RunFaceLiftingWizard return false. Every change below must be back to its
    // snapshot.
    EXPECT_FALSE(RunFaceLiftingWizard(m_document, m_frame));
    const CAttributeMap& text = *data->GetAttributeMap(0);
    EXPECT_EQ(text.ForegroundStyle, before.ForegroundStyle);
    EXPECT_EQ(text.BackgroundStyle, before.BackgroundStyle);
    EXPECT_EQ(text.ForegroundColour, before.ForegroundColour);
    EXPECT_EQ(data->m_dwBorderBackground, borderBefore);
    EXPECT_EQ(data->m_bLineDrawingAlternatives, lineDrawingBefore);
    EXPECT_EQ(Titles(m_document->GetPopupMenu()), popupBefore);
    EXPECT_EQ(m_document->GetSessionRules().Rules.size(), rulesBefore);
    EXPECT_EQ(TitledPages(m_document->GetSessionRules()), pagesBefore);
    // No rule with a wizard kind is left behind.
    EXPECT_TRUE(WizardRuleKinds(m_document->GetSessionRules()).empty());
}

// Each step's Help asks for that step's topic, which the terminal keeps as a context request.
TEST_F(FaceLiftingWizardTest, EveryStepsHelpAsksForItsTopic) {
    // Only help requests made during this run are recorded.
    qrt::ui::ClearHelpRequests();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PropertySheet), [&](ModalWindow& w) {
        // There are five pages: the introduction, three steps and the finish page. Help is pressed
        // on each, and Next on all but the last.
        for (int step = 0; step < 5; ++step) {
            ASSERT_TRUE(w.IsEnabled(IDHELP)) << step;
            ASSERT_TRUE(w.Press(IDHELP));
            if (step < 4) {
                ASSERT_TRUE(w.Press(ID_WIZNEXT));
            }
        }
        ASSERT_TRUE(w.Press(IDCANCEL));
    });
    // The return value is not checked here; the outcome is read from the recorded help requests.
    RunFaceLiftingWizard(m_document, m_frame);
    std::vector<DWORD_PTR> asked;
    for (const qrt::ui::HelpRequest& request : qrt::ui::HelpRequests()) {
        EXPECT_EQ(request.command, static_cast<UINT>(HELP_CONTEXT));
        asked.push_back(request.data);
    }
    // One context ID is recorded per page, in page order.
    EXPECT_EQ(asked, (std::vector<DWORD_PTR>{0x20851, 0x20850, 0x2006B, 0x20853, 0x20075}));
}

TEST_F(FaceLiftingWizardTest, StartedForANewSessionEveryStepIsFilledWithSamples) {
    // A desktop with no office programs: the Office entries are reported as ineffective.
    const std::string programs = qrt::test::TestHome() + "/no-office";
    // An empty directory becomes the only PATH entry, so no office program can be found.
    std::filesystem::create_directories(programs);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    setenv("PATH", programs.c_str(), 1);
    // The old PATH comes back when the test leaves the scope, even through an ASSERT's early
    // return.
    struct RestorePath {
        std::string path;
        ~RestorePath() { setenv("PATH", path.c_str(), 1); }
    } restore{savedPath};
    CString question, office;
    // Answers Yes to the question asked before the wizard starts, and keeps its text for the check
    // below.
    qrt::ui::ExpectMessageBox(IDYES, &question);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PropertySheet), [&](ModalWindow& w) {
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        // A scheme other than the original, chosen at random.
        EXPECT_GE(w.Selection(IDC_FLWIZ_SCHEMES), CppFLWIZAppearance::kDefault);
        // The toolbar step adds the Office entries and reports the applications this machine lacks.
        qrt::ui::ExpectMessageBox(IDOK, &office);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        // For a new session every toolbar and popup kind shown is ticked.
        for (int box : {IDC_FLWIZ_TB_INTERNET, IDC_FLWIZ_TB_OFFICE, IDC_FLWIZ_TB_ACCESSORIES,
                        IDC_FLWIZ_TB_UNIX, IDC_FLWIZ_POP_INTERNET, IDC_FLWIZ_POP_OFFICE, IDC_FLWIZ_POP_UNIX})
            EXPECT_EQ(w.GetCheck(box), 1) << box;
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(w.GetCheck(IDC_FLWIZ_MENU_RULE), 1);
        EXPECT_EQ(w.GetCheck(IDC_FLWIZ_FKEY_RULE), 1);
        EXPECT_EQ(w.GetCheck(IDC_FLWIZ_EDIT_RULES), 1);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.Press(ID_WIZFINISH));
    });
    // OfferFaceLiftingWizard asks first, and returns true after Yes and Finish.
    EXPECT_TRUE(OfferFaceLiftingWizard(m_document, m_frame));
    EXPECT_EQ(question, "Would you like to start the Quorbis Face-Lifting Wizard?");
    // The office message lists the missing Word, Excel and Access, one per line.
    EXPECT_NE(office.find("Microsoft Word\nMicrosoft Excel\nMicrosoft Access\n"), CString::npos) << office;
    // With every rule ticked, all five wizard kinds are present.
    EXPECT_EQ(WizardRuleKinds(m_document->GetSessionRules()), (std::vector<int>{1, 2, 3, 4, 5}));
    // Every kind once; the separators between kinds stay, those at the ends go.
    const auto toolbar = Titles(m_document->GetConfigToolbar());
    EXPECT_EQ(std::count(toolbar.begin(), toolbar.end(), "Notepad"), 1);
    EXPECT_EQ(toolbar.front(), "Notepad");
    EXPECT_EQ(toolbar.back(), "Microsoft Access");
}

// Each command opens the same six-page Application Appearance sheet, with its own page active.
// Font is always the sixth page.
TEST_F(FaceLiftingWizardTest, AppearanceCommandsOpenTheirPages) {
    struct Case {
        UINT command;
        const char* page;
    };
    for (const Case& c :
         {Case{ID_APPEARANCE, "Line Drawing Alternatives"}, Case{ID_BRIGHTNESS_BUTTON, "Color Intensity"},
          Case{ID_ATTRIBUTE_MAPPING, "Attribute Mapping"}}) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](ModalWindow& w) {
            EXPECT_EQ(w.PageCaption(w.ActivePage()), c.page);
            EXPECT_EQ(w.PageCount(), 6);
            EXPECT_EQ(w.PageCaption(5), "Font");
            if (c.command == ID_ATTRIBUTE_MAPPING)
                Keep(w, "appearance-attribute-mapping-session"); // the sample in the view's colours
            w.Press(IDCANCEL);
        });
        // Cancelling the sheet makes RunAppearanceCommand return false for each command.
        EXPECT_FALSE(RunAppearanceCommand(m_document, m_frame, c.command));
    }
}

} // namespace
} // namespace qrt::term::appearance
