// The plug-in as the engine and the keyboard mapping find it: loaded by its Windows name, bound through
// the ordinal-1 constructor, and its named exports for default sizes, clearing, key sequences and the
// parsing of key programming.
#include <gtest/gtest.h>

#include <string>

#include "VT100TestSupport.h"
#include "emulations/common/tests/EmulationPluginTest.h"
#include "platform/Module.h"

namespace {

// Fixture that has the base class load the plug-in by the name "QRTVT100.DLL"; SharedEmulator and
// Export used below come from that base.
class VT100Plugin : public qrt::test::EmulationPluginTest {
protected:
    VT100Plugin() : EmulationPluginTest("QRTVT100.DLL") {}
};

// The object returned by the ConstructTerm export must be the same emulator a CTeData binds when
// OnNewTerminal loads the plug-in by name. Binding replaces the 100x30 size set beforehand with
// the VT100's 80x24, turns deferred wrap on and turns erasing in the current attributes off.
TEST_F(VT100Plugin, ConstructsTheSharedEmulatorAndBindsIt) {
    CGenTerminal* emulator = SharedEmulator("ConstructTerm");
    ASSERT_NE(emulator, nullptr);
    EXPECT_EQ(emulator->GetDefaultTermType(), "vt100");

    qrt::test::RecordingViews views;
    CTeData data(&views, nullptr, 61000, 1);
    data.SetDimensions(100, 30);
    ASSERT_EQ(data.OnNewTerminal("QRTVT100.DLL"), 1);
    EXPECT_EQ(data.GetEmulator(), emulator);
    EXPECT_EQ(data.GetTerminalType(), "vt100");
    EXPECT_EQ(data.GetCurrentPage()->m_nColumns, 80);
    EXPECT_EQ(data.GetCurrentPage()->m_nRows, 24);
    EXPECT_EQ(data.m_bDeferredWrap, 1);
    EXPECT_EQ(data.m_bEraseInCurrentAttributes, 0);
    // The one-based "2;3H" is zero-based row 1, column 2, so "ok" fills columns 2-3 and the first
    // four cells read as two spaces then "ok".
    std::string bytes = "\033[2;3Hok";
    data.GetEmulator()->CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
    EXPECT_EQ(qrt::test::RowText(data.GetCurrentPage(), 1).substr(0, 4), "  ok");
    // The installation registers the emulator under its terminal type.
    EXPECT_EQ(CTeData::GetDefaultTermType("VT100"), "vt100");
}

// The defaults export overwrites the 40 lines and 2 bottom reserved lines set beforehand with 24
// and 0, and fills in 80 and 132 columns.
TEST_F(VT100Plugin, DefaultValuesAndClearing) {
    CTeData data;
    data.m_nLines = 40;
    data.m_nBottomReservedLines = 2;
    ASSERT_EQ(CTeData::GetTEDefaultValues("QRTVT100.DLL", &data), 1);
    EXPECT_EQ(data.m_nColumns, 80);
    EXPECT_EQ(data.m_nWideColumns, 132);
    EXPECT_EQ(data.m_nLines, 24);
    EXPECT_EQ(data.m_nBottomReservedLines, 0);

    CTeData screen;
    const WORD text[] = {'x', 0};
    const BYTE raw[] = {'x', 0};
    // Writes an 'x' away from the home position, so the clearing export is shown both to erase
    // text and to move the cursor back to 0,0.
    screen.DoCursorMotion(screen.GetCurrentPage(), 3, 3, 1);
    screen.TextAction(text, raw);
    ASSERT_EQ(screen.ClearTEScreenAndStatusLines("QRTVT100.DLL"), 1);
    EXPECT_EQ(qrt::test::ScreenText(screen.GetCurrentPage()).find('x'), std::string::npos);
    EXPECT_EQ(screen.GetCurrentPage()->m_nCursorRow, 0);
    EXPECT_EQ(screen.GetCurrentPage()->m_nCursorCol, 0);
}

// Each case is a key code with Shift, Ctrl and Alt flags. The result starts as "stale", so an
// expected empty sequence shows the export wrote an empty value and did not leave the string
// untouched. Key 1 gives the literal text "None".
TEST_F(VT100Plugin, DefaultSequencesOfTheTerminalKeys) {
    auto escapeCode = Export<EscapeCode>("GetTerminalEscapeCode");
    ASSERT_NE(escapeCode, nullptr);
    struct Case {
        int key;
        bool shift, ctrl, alt;
        std::string sequence;
    } cases[] = {
        {2, false, false, false, "\033[A"},
        {6, false, false, false, "\033OP"},
        {43, true, false, false, "\r"},
        {40, false, false, false, "\x7f"},
        {41, false, true, false, "\b"},
        {60, false, false, false, " "},
        {60, false, true, false, std::string(1, '\0')},
        {60, true, true, false, std::string(1, '\0')}, // Ctrl+Shift reads block 5000
        {1, false, false, false, "None"},
        {2, false, false, true, ""}, // Alt reads block 4000, which the VT100 leaves empty
        {91, false, false, false, ""},
    };
    for (const Case& c : cases) {
        CString result = "stale";
        escapeCode(c.key, c.shift, c.ctrl, c.alt, result);
        EXPECT_EQ(result, c.sequence) << c.key;
    }
}

// The text has the form NAME'value'. A known name returns its key code and leaves only the value.
// An unknown name returns -1 but is still stripped, e.g. "F1'x'" leaves "x". A missing opening or
// closing apostrophe returns -1 and leaves the text as it was.
TEST_F(VT100Plugin, ParsesKeyProgramming) {
    auto program = Export<ProgramKey>("ProgramTerminalKey");
    ASSERT_NE(program, nullptr);
    struct Case {
        std::string text;
        int code;
        std::string left;
    } cases[] = {
        {"UP'\033OA'", 2, "\033OA"},
        {"KP0'0'", 85, "0"},
        {"KPENTER'\r'", 65, "\r"},
        {"PF4''", 9, ""},
        {"F1'x'", -1, "x"},           // unknown name: the value is still given back
        {"UP\033OA", -1, "UP\033OA"}, // no apostrophe
        {"UP'\033OA", -1, "UP'\033OA"},
    };
    for (const Case& c : cases) {
        CString text = c.text;
        EXPECT_EQ(program(text), c.code) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }
}

} // namespace
