// Choosing the emulation plug-in, with the VT100 plug-in as the fall-back, and applying edited settings.
#include <gtest/gtest.h>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::testing;

namespace {

class EmulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_TRUE(m_document.OnNewDocument());
    }
    void TearDown() override { EXPECT_TRUE(qrt::ui::AutomationFailures().empty()); }
    // As the Terminal page applies the type the user chose.
    void Choose(const char* type, const char* term) {
        CTerminalSettings record;
        m_document.GetTerminalSettings(record);
        CTeData edited;
        edited.CopySettings(m_document.GetTeData());
        edited.SetTerminalType(term);
        record.SetTeData(&edited);
        record.SetEmulatorName(type);
        m_document.ApplyTerminalSettings(&record);
    }
    void Feed(std::string bytes) {
        CTeData* data = m_document.GetTeData();
        data->GetEmulator()->CheckOutput(data, reinterpret_cast<BYTE*>(bytes.data()),
                                         static_cast<int>(bytes.size()));
    }
    TestKeyMapFactory m_keyMaps;
    CZnltermDoc m_document;
};

TEST_F(EmulationTest, NewSessionRunsTheInstallationsDefaultEmulation) {
    EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetEmulatorName(), "VT100");
    EXPECT_NE(m_document.GetTeData()->GetEmulator(), nullptr);
    EXPECT_EQ(m_document.GetTeData()->GetTerminalType(), "vt100");
    EXPECT_EQ(CZnltermDoc::GetEmulatorDllName("VT100"), "QRTVT100.DLL");
    EXPECT_EQ(CZnltermDoc::GetEmulatorDllName("Unknown"), "qrtvt100.dll");
}

TEST_F(EmulationTest, AnEmulationThatDoesNotLoadFallsBackToVT100WithAMessage) {
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    m_document.LoadEmulator("Nonesuch", "nonesuch-term");
    EXPECT_EQ(shown, "Failed to load emulation DLL.");
    EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetEmulatorName(), "VT100");
    EXPECT_NE(m_document.GetTeData()->GetEmulator(), nullptr);
    EXPECT_EQ(m_document.GetTeData()->GetTerminalType(), "nonesuch-term");
}

TEST_F(EmulationTest, VT100WithoutItsLibraryNameLoadsSilently) {
    const CString empty;
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\Emulators\\VT100", "dll name", REG_SZ + REG_CSTRING, &empty, 0,
                1);
    m_document.LoadEmulator("VT100", nullptr);
    EXPECT_NE(m_document.GetTeData()->GetEmulator(), nullptr);
    const CString name = "QRTVT100.DLL";
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\Emulators\\VT100", "dll name", REG_SZ + REG_CSTRING, &name, 0,
                1);
}

TEST_F(EmulationTest, AppliedSettingsAreCopiedIntoTheSession) {
    CTeData edited;
    edited.SetTerminalType(m_document.GetTeData()->GetTerminalType().c_str());
    edited.m_strAnswerBack = "edited answer";
    CTerminalSettings record;
    m_document.GetTerminalSettings(record);
    record.SetTeData(&edited);
    m_document.GetTeData()->m_strAnswerBack = "before";
    m_document.ApplyTerminalSettings(&record);
    EXPECT_EQ(m_document.GetTeData()->GetAnswerBackMessage(), "edited answer");
    EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetTeData(), m_document.GetTeData());
}

// A change of type, or of the TERM name alone, on an open connection clears the screen and sends the host
// nothing: a line end would run the command the user had typed but not sent.
TEST_F(EmulationTest, ATypeChangeOnAnOpenConnectionSendsNothing) {
    MemoryComms comms;
    m_document.SetComms(&comms);
    GiveConnection(m_document);
    ASSERT_EQ(m_document.OpenConnection(), 1);
    const struct {
        const char* type;
        const char* term;
    } changes[] = {{"VT220", "vt220"}, {"VT320", "vt320"},     {"VT420", "vt420"}, {"TI928", "ti928"},
                   {"WY60", "wy60"},   {"SCOANSI", "scoansi"}, {"AT386", "at386"}, {"TVI955", "tvi955"},
                   {"VT100", "vt100"}, {"VT100", "vt100-am"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.term);
        Feed("$ echo PARTIAL-LINE-RAN");
        ASSERT_NE(ScreenText(m_document.GetTeData()).find("PARTIAL"), std::string::npos);
        const std::string before = comms.Written();
        Choose(change.type, change.term);
        EXPECT_EQ(comms.Written().substr(before.size()), "");
        EXPECT_EQ(m_document.GetTeData()->GetTerminalType(), change.term);
        EXPECT_EQ(ScreenText(m_document.GetTeData()).find("PARTIAL"), std::string::npos)
            << "the screen is cleared";
    }
    m_document.CloseConnection(TRUE);
}

// A Wyse 60 chosen again after a TVI955 gives the host its 24 rows, also when a full-screen program had
// switched the Wyse 60's display pages (vim's and htop's ESC w 0 ... ESC w 1): the page shown then kept
// the TVI955's 24 lines with the status and label lines inside them, leaving the host 22 rows.
TEST_F(EmulationTest, AWyse60ChosenAfterATVI955GivesTheHost24Rows) {
    Choose("WY60", "wy60");
    Feed("\x1bw0full screen\x1bw1");
    Choose("TVI955", "tvi955");
    Choose("WY60", "wy60");
    Feed("\x1b=7 BOTTOM"); // row 24, column 1
    CGenTePage* page = m_document.GetTeData()->GetCurrentPage();
    EXPECT_EQ(page->m_nRows - page->m_nReservedTop - page->m_nReservedBottom, 24);
    EXPECT_EQ(page->m_nCursorRow - page->m_nReservedTop, 23);
}

// Another emulation chosen with the TERM name left as it was is a type change: the new emulation draws
// the screen (its cursor moves place the text), whether the Terminal page or a terminal settings file
// brings it.
TEST_F(EmulationTest, AnotherEmulationUnderTheSameTermNameTakesTheScreen) {
    const struct {
        const char* from;
        const char* term;
        const char* to;
        const char* move; // to row 5, column 10 in the new emulation's words
        bool fromFile;
    } changes[] = {{"WY60", "wy60", "VT220", "\x1b[5;10H", false},
                   {"VT420", "vt420", "WY60", "\x1b=$)", false},
                   {"WY60", "wy60", "VT100", "\x1b[5;10H", true}};
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string(change.from) + " -> " + change.to);
        Choose(change.from, change.term);
        if (change.fromFile) {
            CTerminalSettings record;
            m_document.GetTerminalSettings(record);
            record.SetEmulatorName(change.to);
            const std::string file = qrt::test::TestHome() + "/same-term.zze";
            ASSERT_TRUE(record.SaveToFile(file.c_str()));
            ASSERT_EQ(m_document.OpenURL(file.c_str()), 1);
        } else {
            Choose(change.to, change.term);
        }
        EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetEmulatorName(), change.to);
        EXPECT_EQ(m_document.GetTeData()->GetTerminalType(), change.term);
        Feed(std::string(change.move) + "MARK");
        const CGenTePage* page = m_document.GetTeData()->GetCurrentPage();
        EXPECT_EQ(page->m_nCursorRow - page->m_nReservedTop, 4) << ScreenText(m_document.GetTeData());
        EXPECT_EQ(page->m_nCursorCol, 13) << ScreenText(m_document.GetTeData());
    }
}

} // namespace
