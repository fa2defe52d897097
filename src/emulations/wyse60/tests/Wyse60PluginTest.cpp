// The plug-in as the engine, the key map and the keyboard mapping program find it: loaded by its Windows
// name, bound through the ordinal-1 constructor and by the registered terminal type, and its named
// exports for default sizes, clearing, key sequences, key programming and key-map items.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "Wyse60TestSupport.h"
#include "emulations/common/tests/EmulationPluginTest.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "utils/CMapItem.h"
#include "utils/RegistryHelpers.h"

namespace {

using Configure = int (*)(CMapItem*);

class Wyse60Plugin : public qrt::test::EmulationPluginTest {
protected:
    Wyse60Plugin() : EmulationPluginTest("QRTWY60.DLL") {}
};

TEST_F(Wyse60Plugin, ConstructsTheSharedEmulatorAndBindsItByTerminalType) {
    CGenTerminal* emulator = SharedEmulator("ConstructTerm");
    ASSERT_NE(emulator, nullptr);
    EXPECT_EQ(emulator->GetDefaultTermType(), "wyse60");

    // The installation registers the emulator as "WY60" with the terminal type the host is told.
    CString library;
    GetRegValue(HKEY_LOCAL_MACHINE, "Common\\Emulators\\WY60", "dll name", REG_SZ + REG_CSTRING, &library, 0,
                1);
    EXPECT_EQ(library, "QRTWY60.DLL");
    EXPECT_EQ(CTeData::GetDefaultTermType("WY60"), "wy60");

    qrt::test::RecordingViews views;
    CTeData data(&views, nullptr, 61000, 1);
    ASSERT_EQ(data.OnNewTerminal(library.c_str()), 1);
    EXPECT_EQ(data.GetEmulator(), emulator);
    EXPECT_EQ(data.GetCurrentPage()->m_nRows, 26);
    EXPECT_EQ(data.GetCurrentPage()->m_nColumns, 80);
    std::string bytes = "\033=$*ok";
    data.GetEmulator()->CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
    EXPECT_EQ(qrt::test::RowText(data.GetCurrentPage(), 5).substr(10, 2), "ok");
}

TEST_F(Wyse60Plugin, DefaultValuesAndClearingOfBothReservedLines) {
    CTeData data;
    data.m_nLines = 40;
    ASSERT_EQ(CTeData::GetTEDefaultValues("QRTWY60.DLL", &data), 1);
    EXPECT_EQ(data.m_nColumns, 80);
    EXPECT_EQ(data.m_nWideColumns, 132);
    EXPECT_EQ(data.m_nLines, 26);
    EXPECT_EQ(data.m_nTopReservedLines, 1);
    EXPECT_EQ(data.m_nBottomReservedLines, 1);

    qrt::test::Wyse60Terminal t;
    t.Feed("\033=$*text\033z(labels\r\033Fmessage\r");
    ASSERT_NE(t.Row(25), "");
    ASSERT_EQ(t.data->ClearTEScreenAndStatusLines("QRTWY60.DLL"), 1);
    for (int row = 0; row < 26; ++row)
        EXPECT_EQ(t.Row(row), "") << row;
    EXPECT_EQ(t.Cursor(), std::make_pair(1, 0));
}

TEST_F(Wyse60Plugin, KeySequencesProgrammingAndFunctionKeyItems) {
    auto escapeCode = Export<EscapeCode>("GetTerminalEscapeCode");
    ASSERT_NE(escapeCode, nullptr);
    struct Sequence {
        int key;
        bool shift;
        std::string sequence;
    } sequences[] = {
        {2, false, "\x01@\r"}, {2, true, "\x01`\r"}, {27, false, "\b"},
        {85, false, "\x0b"},   {1, false, "\033"},   {90, false, ""},
    };
    for (const Sequence& c : sequences) {
        CString result = "stale";
        escapeCode(c.key, c.shift, false, false, result);
        EXPECT_EQ(result, c.sequence) << c.key;
    }
    // The blocks of the other modifiers say that a key sends nothing there.
    for (const auto& [key, ctrl, alt] : {std::tuple{2, true, false}, {97, true, true}, {51, false, true}}) {
        CString result;
        escapeCode(key, true, ctrl, alt, result);
        EXPECT_EQ(result, "None") << key;
    }

    auto program = Export<ProgramKey>("ProgramTerminalKey");
    ASSERT_NE(program, nullptr);
    struct Program {
        std::string text;
        int code;
        std::string left;
    } programs[] = {
        {"@\x7f", 2, "\x01@\r"},
        {"!XYZ\x7f", 35, "XYZ"},
        {"k\x7f", 2013, "\x01k\r"},
        {"#\x7f", 49,
         "\x0f"
         "7"},
        {"5\x7f", 49, "\033W"},
        {"6\x7f", 2049, "\033R"},
        {"qab\x7f", 28, "ab"},
        {"L\x7f", -1, ""},
        {"~xy\x7f", -1, "xy"},
    };
    for (const Program& c : programs) {
        CString text = c.text;
        EXPECT_EQ(program(text), c.code) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }

    // The keyboard description the keyboard mapping program reads.
    const std::pair<const char*, const char*> resources[] = {{"IDR_DEFAULT", "Keymap"},
                                                             {"IDR_HOTSPOT", "Hotspot"},
                                                             {"IDB_TERMINAL_GRAPHIC", RT_BITMAP},
                                                             {"IDB_TERM_MASK", RT_BITMAP},
                                                             {"IDB_ENTER", RT_BITMAP}};
    for (const auto& [name, type] : resources) {
        HRSRC resource = FindResource(module, name, type);
        ASSERT_NE(resource, nullptr) << name;
        EXPECT_GT(SizeofResource(module, resource), 0u) << name;
    }

    auto configure = Export<Configure>("ConfigureMapItem");
    ASSERT_NE(configure, nullptr);
    CMapItem function("Shift-F3", CMapItem::typeTerminalKey, "x", 1);
    CMapItem other("Up", CMapItem::typeTerminalKey, "x", 1);
    EXPECT_EQ(configure(&function), 1);
    EXPECT_TRUE(function.IsFunctionKey() && function.IsLocalBypass());
    EXPECT_EQ(configure(&other), 0);
    EXPECT_FALSE(other.IsFunctionKey() || other.IsLocalBypass());
}

} // namespace
