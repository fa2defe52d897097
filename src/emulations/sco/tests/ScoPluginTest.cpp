// The plug-in as the engine and the keyboard mapping find it: registered for the terminal type
// "scoansi", bound through the ordinal-1 constructor, and its exports for default sizes, clearing, key
// sequences and the parsing of the host's function-key definitions.
#include <gtest/gtest.h>

#include <string>

#include "ScoTestSupport.h"
#include "emulations/common/tests/EmulationPluginTest.h"
#include "platform/Module.h"
#include "platform/Resources.h"

namespace {

// The fixture is built on the plug-in's module name, and the tests reach its exports, emulator and
// resources through the base class.
class ScoPlugin : public qrt::test::EmulationPluginTest {
protected:
    ScoPlugin() : EmulationPluginTest("QRTSCO.DLL") {}
};

TEST_F(ScoPlugin, BindsByTerminalType) {
    CGenTerminal* emulator = SharedEmulator("ConstructTerm");
    ASSERT_NE(emulator, nullptr);
    // The emulator's own default type is "ansi", but the engine's lookup takes the upper-case
    // "SCOANSI" and answers "scoansi".
    EXPECT_EQ(emulator->GetDefaultTermType(), "ansi");
    EXPECT_EQ(CTeData::GetDefaultTermType("SCOANSI"), "scoansi");

    qrt::test::RecordingViews views;
    CTeData data(&views, nullptr, 61000, 1);
    // The 100 by 30 asked for here does not survive binding: the checks below find the plug-in's
    // 80 by 24.
    data.SetDimensions(100, 30);
    ASSERT_EQ(data.OnNewTerminal("QRTSCO.DLL"), 1);
    EXPECT_EQ(data.GetEmulator(), emulator);
    EXPECT_EQ(data.GetCurrentPage()->m_nColumns, 80);
    EXPECT_EQ(data.GetCurrentPage()->m_nRows, 24);
    // CSI 2;3 H counts from 1, so it puts the cursor at row index 1, column index 2. CSI 12 m
    // changes how the Z that follows is shown. The first five bytes of row 1 are the two blank
    // cells and the three UTF-8 bytes of the corner.
    std::string bytes = "\033[2;3H\033[12mZ";
    emulator->CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    EXPECT_EQ(qrt::test::RowText(data.GetCurrentPage(), 1).substr(0, 5), "  ┌");

    CTeData defaults;
    defaults.m_nLines = 40;
    // The 40 preset in m_nLines shows that the export overwrites the field with 24 instead of
    // leaving it.
    ASSERT_EQ(CTeData::GetTEDefaultValues("QRTSCO.DLL", &defaults), 1);
    EXPECT_EQ(defaults.m_nLines, 24);
    EXPECT_EQ(defaults.m_nWideColumns, 132);
}

TEST_F(ScoPlugin, DefaultSequencesOfTheTerminalKeys) {
    // Key 2 holds a different sequence for each Shift and Ctrl combination. The Alt entry is the
    // literal text "None". An index with no entry, such as 99, gives an empty string.
    auto escapeCode = Export<EscapeCode>("GetTerminalEscapeCode");
    ASSERT_NE(escapeCode, nullptr);
    struct Case {
        int key;
        bool shift, ctrl, alt;
        std::string sequence;
    } cases[] = {
        {2, false, false, false, "\033[M"},  {13, false, false, false, "\033[X"},
        {2, true, false, false, "\033[Y"},   {2, false, true, false, "\033[k"},
        {2, true, true, false, "\033[w"},    {2, false, false, true, "None"},
        {23, false, false, false, "\x7f"},   {24, false, false, false, "\b"},
        {14, false, false, false, "\033[A"}, {99, false, false, false, ""},
    };
    for (const Case& c : cases) {
        CString result;
        escapeCode(c.key, c.shift, c.ctrl, c.alt, result);
        // Streaming the key index makes a failure name the case that broke.
        EXPECT_EQ(result, c.sequence) << c.key;
    }
}

TEST_F(ScoPlugin, ProgramTerminalKeyReadsFunctionKeyDefinitions) {
    // The byte after ESC Q picks the key. '/' to ';' give 1 to 13, so ';' is 11 after '0' and
    // gives 13. '<' to 'G' repeat that run with 2000 added. 'H' gives -1 but its text is still
    // taken. Any delimiter may enclose the text, and ^a and ^[ become control bytes.
    auto program = Export<ProgramKey>("ProgramTerminalKey");
    ASSERT_NE(program, nullptr);
    struct Case {
        std::string definition;
        int code;
        std::string value; // the key definition afterwards
    } cases[] = {
        {"\033Q0'abc'", 2, "abc"},
        {"\033Q;'x'", 13, "x"},
        {"\033Q<'x'", 2002, "x"},
        {"\033QG'x'", 2013, "x"},
        {"\033QH'x'", -1, "x"},
        {"\033Q  1 |^a^[[B|  ", 3, "\x01\033[B"},
        {"\033Q/'x'", 1, "x"},
        {"\033Q0'abc", -1, "\033Q0'abc"},
        {"\033Q0'a'b'", -1, "\033Q0'a'b'"},
        {"Q0'abc'", -1, "Q0'abc'"},
        {"\033Q", -1, "\033Q"},
    };
    for (const Case& c : cases) {
        CString definition = c.definition;
        // On success the definition is rewritten in place to the key's text. Every failing case
        // leaves it unchanged.
        EXPECT_EQ(program(definition), c.code) << c.definition;
        EXPECT_EQ(definition, c.value) << c.definition;
    }
}

TEST_F(ScoPlugin, CarriesItsKeyboard) {
    EXPECT_NE(FindResource(module, "IDR_DEFAULT", "Keymap"), nullptr);
    EXPECT_NE(FindResource(module, "IDR_HOTSPOT", "Hotspot"), nullptr);
    EXPECT_NE(FindResource(module, "IDB_TERMINAL_GRAPHIC", RT_BITMAP), nullptr);
    EXPECT_NE(FindResource(module, "IDB_BACKSPACE", RT_BITMAP), nullptr);
    EXPECT_NE(FindResource(module, "IDB_BACKSPACE_DISABLED", RT_BITMAP), nullptr);
    // String 2 is "F1", the same index that F1 has in the key tables.
    EXPECT_EQ(LoadResourceString(module, 2), "F1");
}

} // namespace
