// The character properties bar and the rules editor bar in a frame: what a cell shows, and which rule
// page the bar's list keeps chosen when it is filled again.
#include <gtest/gtest.h>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/toolbars/CToolbarCellProperties.h"
#include "terminal/toolbars/CToolbarRulesEditor.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/TextColours.h"

namespace {

using namespace qrt::term::toolbars;

// Each test gets a new fixture object, so the document, frame and both bars are built fresh in
// SetUp and no setting made by one test reaches another.
class FrameBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Automation is reset before any window exists, and again in TearDown once the frame is
        // gone.
        qrt::ui::ResetAutomation();
        // The document is initialised before the bars are created, and the page is read from its
        // terminal data last; each ASSERT stops SetUp at the first failed step.
        ASSERT_TRUE(m_document.OnNewDocument());
        ASSERT_TRUE(m_frame->Create(nullptr, "Bars"));
        ASSERT_TRUE(m_cell.Create(m_frame));
        ASSERT_TRUE(m_rules.Create(m_frame));
        m_page = m_document.GetTeData()->GetCurrentPage();
        ASSERT_NE(m_page, nullptr);
    }
    void TearDown() override {
        // Destroying the frame also destroys the bars' windows, which were created as its
        // children; pending events are then processed before automation is reset.
        m_frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        qrt::ui::ResetAutomation();
    }
    // Reads the text of a control on the cell properties bar by its dialog ID.
    CString Field(int id) { return m_cell.GetDlgItemTextString(id); }
    // Reads one item of the rules bar's page combo box by zero-based index.
    CString RuleListText(int index) {
        CString text;
        static_cast<CComboBox*>(m_rules.GetDlgItem(IDC_RULE_PAGES))->GetLBText(index, text);
        return text;
    }
    int RuleListCount() { return static_cast<CComboBox*>(m_rules.GetDlgItem(IDC_RULE_PAGES))->GetCount(); }

    // Members are built in declaration order and destroyed in reverse, so the application object
    // exists before the document and windows and outlives them.
    CWinApp m_app{"Bars"};
    CZnltermDoc m_document;
    CFrameWnd* m_frame = new CFrameWnd; // the window deletes its object
    CToolbarCellProperties m_cell;
    CToolbarRulesEditor m_rules;
    // The document's current page; tests write characters, attributes and colours into it and pass
    // it to SetCell.
    CGenTePage* m_page = nullptr;
};

// Both bars are created hidden, carry their captions and are registered with the frame under the
// two control-bar IDs shown.
TEST_F(FrameBarsTest, BarsAreMadeHiddenWithTheirTitles) {
    EXPECT_FALSE(m_cell.IsVisible());
    EXPECT_FALSE(m_rules.IsVisible());
    EXPECT_EQ(m_cell.GetWindowTextString(), "Char. Properties");
    EXPECT_EQ(m_rules.GetWindowTextString(), "Rules Editor Info.");
    EXPECT_EQ(m_frame->GetControlBar(59406), &m_cell);
    EXPECT_EQ(m_frame->GetControlBar(59403), &m_rules);
}

// Each case writes a character and an attribute into the page, then checks that SetCell shows a
// one-based column and line, the attribute token and the character's decimal code; column 5, row 2
// shows "6" and "3", and 0xE9 shows 233.
TEST_F(FrameBarsTest, ACellShowsItsPlaceAttributesColoursAndCode) {
    struct Case {
        int column, row;
        WCHAR character;
        DWORD attribute;
        CString token, code;
    };
    // The expected token lists its letters alphabetically whatever bits set them; 0x3F sets all
    // six letters.
    const Case cases[] = {
        {0, 0, L'A', 0, "<AT=>", "65"},
        {5, 2, 0xE9, 0x10 | 0x04, "<AT=BU>", "233"},
        {7, 3, L'x', 0x01 | 0x02, "<AT=KR>", "120"},
        {1, 1, L'y', 0x3F, "<AT=BDIKRU>", "121"},
    };
    for (const Case& c : cases) {
        m_page->SetCharacterValues(c.row, c.column, c.character);
        m_page->Set_Char_Attr(c.row, c.column, c.attribute);
        m_cell.SetCell(c.column, c.row, m_page, "vt420", FALSE);
        EXPECT_EQ(Field(IDC_CELL_COLUMN), std::to_string(c.column + 1));
        EXPECT_EQ(Field(IDC_CELL_LINE), std::to_string(c.row + 1));
        EXPECT_EQ(Field(IDC_CELL_TOKEN), c.token);
        EXPECT_EQ(Field(IDC_CELL_CODE), c.code);
    }
    // The last case was column 1, row 1, so the bar remembers that cell.
    EXPECT_EQ(m_cell.GetLastColumn(), 1);
    EXPECT_EQ(m_cell.GetLastRow(), 1);
    // The screen shrank under the last cell: a repaint repeating it shows nothing instead of failing.
    m_cell.SetCell(m_page->m_nColumns, 0, m_page, "vt420", FALSE);
    // A column equal to m_nColumns is one past the last, so the remembered cell becomes -1 and the
    // token field is emptied.
    EXPECT_EQ(m_cell.GetLastRow(), -1);
    EXPECT_EQ(Field(IDC_CELL_TOKEN), "");
    m_cell.SetCell(1, 1, m_page, "vt420", FALSE);
    // A row equal to m_nRows is out of range in the same way; the cell at 1,1 is set first so that
    // the drop to -1 can be seen.
    m_cell.SetCell(0, m_page->m_nRows, m_page, "vt420", FALSE);
    EXPECT_EQ(m_cell.GetLastColumn(), -1);
    m_cell.SetCell(1, 1, m_page, "vt420", FALSE);
    // ClearCell forgets the cell and empties the fields, as an out-of-range cell does.
    m_cell.ClearCell();
    EXPECT_EQ(m_cell.GetLastRow(), -1);
    EXPECT_EQ(Field(IDC_CELL_TOKEN), "");
}

// The colour fields and their label are enabled only for the emulators marked TRUE; the test then
// checks that a foreground with no palette index leaves the previous index in the field.
TEST_F(FrameBarsTest, ColourFieldsFollowTheEmulationAndKeepTheirIndexForRgbColours) {
    struct Case {
        const char* emulator;
        BOOL enabled;
    };
    // The emulators as the installation names them.
    for (const Case& c : {Case{"vt220", FALSE}, Case{"vt420", TRUE}, Case{"ScoAnsi", TRUE},
                          Case{"WY60", FALSE}, Case{"AT386", TRUE}}) {
        m_cell.SetCell(0, 0, m_page, c.emulator, FALSE);
        // The streamed emulator name labels any failing case.
        EXPECT_EQ(m_cell.GetDlgItem(IDC_CELL_FOREGROUND)->IsWindowEnabled(), c.enabled) << c.emulator;
        EXPECT_EQ(m_cell.GetDlgItem(IDC_CELL_COLOUR_LABEL)->IsWindowEnabled(), c.enabled) << c.emulator;
    }
    m_page->Set_Char_FColor(0, 0, ColourIndex2Palette(4));
    m_page->Set_Char_BColor(0, 0, ColourIndex2Palette(12));
    m_cell.SetCell(0, 0, m_page, "VT420", FALSE);
    EXPECT_EQ(Field(IDC_CELL_FOREGROUND), "4");
    EXPECT_EQ(Field(IDC_CELL_BACKGROUND), "12");
    // The page takes row first and SetCell takes column first, so row 0, column 1 is the cell that
    // SetCell(1, 0, ...) reads.
    m_page->Set_Char_FColor(0, 1, RGB(1, 2, 3)); // no palette colour
    m_page->Set_Char_BColor(0, 1, ColourIndex2Palette(7));
    m_cell.SetCell(1, 0, m_page, "VT420", FALSE);
    // RGB(1, 2, 3) has no index, so the field still shows 4 from the previous cell while the
    // background field changes to 7.
    EXPECT_EQ(Field(IDC_CELL_FOREGROUND), "4");
    EXPECT_EQ(Field(IDC_CELL_BACKGROUND), "7");
}

// With one reserved top line, lineZero TRUE shows the row as it is (row 0 is line "0"), and FALSE
// shows it one-based.
TEST_F(FrameBarsTest, ATopStatusLineIsLineZeroWhenTheRulesSaySo) {
    m_document.GetTeData()->m_nTopReservedLines = 1;
    struct Case {
        int row;
        BOOL lineZero;
        const char* line;
    };
    for (const Case& c : {Case{0, TRUE, "0"}, Case{1, TRUE, "1"}, Case{0, FALSE, "1"}, Case{1, FALSE, "2"}}) {
        m_cell.SetCell(0, c.row, m_page, "VT420", c.lineZero);
        EXPECT_EQ(Field(IDC_CELL_LINE), c.line) << c.row << " " << c.lineZero;
    }
    // Puts the reserved line count back to 0 after the cases.
    m_document.GetTeData()->m_nTopReservedLines = 0;
}

TEST_F(FrameBarsTest, TheRulePageListKeepsTheChosenPageByItsWholeTitle) {
    // With no list, the combo box holds the single "(None)" item and the selection reads back
    // empty, replacing the "x".
    m_rules.FillRuleList(nullptr, FALSE);
    ASSERT_EQ(RuleListCount(), 1);
    EXPECT_EQ(RuleListText(0), "(None)");
    CString chosen = "x";
    m_rules.GetSelectedRule(chosen);
    EXPECT_EQ(chosen, "");

    struct Case {
        std::vector<CString> before;
        CString chosenBefore;
        std::vector<CString> after;
        CString chosenAfter;
    };
    // Each case fills the list, selects a title, refills it with TRUE and expects the choice kept
    // by its whole title; a title that is missing, or only partly given as "Men", leaves the first
    // page, "Logon", chosen.
    const Case cases[] = {
        {{"Page 1", "Page 10"}, "Page 10", {"Page 1", "Page 10"}, "Page 10"},
        // A title that begins another is still its own page.
        {{"Page 10", "Page 1"}, "Page 1", {"Page 10", "Page 1"}, "Page 1"},
        {{"Page 10", "Page 1"}, "page 1", {"Page 1", "Page 10"}, "Page 1"},
        {{"Logon", "Menu"}, "Menu", {"Logon", "Mail"}, "Logon"},
        {{"Logon", "Menu"}, "Men", {"Logon", "Menu"}, "Logon"},
    };
    for (const Case& c : cases) {
        m_rules.FillRuleList(&c.before, FALSE);
        m_rules.SelectRule(c.chosenBefore);
        m_rules.FillRuleList(&c.after, TRUE);
        m_rules.GetSelectedRule(chosen);
        EXPECT_EQ(chosen, c.chosenAfter) << c.chosenBefore;
    }
    // An empty title chooses nothing new, so "Logon", chosen by the last case, stays selected.
    m_rules.SelectRule("");
    m_rules.GetSelectedRule(chosen);
    EXPECT_EQ(chosen, "Logon");
}

} // namespace
