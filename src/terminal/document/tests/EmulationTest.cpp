// Choosing the emulation plug-in, with the VT100 plug-in as the fall-back, and applying edited settings.
#include <gtest/gtest.h>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "platform/ui/Automation.h"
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
        CTeData* data = m_document.GetTeData();
        std::string echo = "$ echo PARTIAL-LINE-RAN";
        data->GetEmulator()->CheckOutput(data, reinterpret_cast<BYTE*>(echo.data()),
                                         static_cast<int>(echo.size()));
        ASSERT_NE(ScreenText(data).find("PARTIAL"), std::string::npos);
        // As the Terminal page applies what the user chose.
        CTerminalSettings record;
        m_document.GetTerminalSettings(record);
        CTeData edited;
        edited.CopySettings(data);
        edited.SetTerminalType(change.term);
        record.SetTeData(&edited);
        record.SetEmulatorName(change.type);
        const std::string before = comms.Written();
        m_document.ApplyTerminalSettings(&record);
        EXPECT_EQ(comms.Written().substr(before.size()), "");
        EXPECT_EQ(m_document.GetTeData()->GetTerminalType(), change.term);
        EXPECT_EQ(ScreenText(m_document.GetTeData()).find("PARTIAL"), std::string::npos)
            << "the screen is cleared";
    }
    m_document.CloseConnection(TRUE);
}

} // namespace
