// The VT220 family's plug-ins as the engine, the dump tool and the key-map library find them: loaded by
// the Windows name the installation registers for their terminal type, bound through ordinal 1, and
// their exports for default sizes, clearing, key sequences and the parsing of key programming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulations/common/tests/EmulationPluginTest.h"
#include "emulations/vt100/tests/VT100TestSupport.h"
#include "platform/Module.h"

namespace {

using DataCall = int (*)(CTeData*);

struct Plugin {
    const char* library;
    const char* registered; // the emulator's registry name
    const char* constructor;
    const char* type;
    int lines;
    int reservedBottom;
    bool clearsLastLine; // the last line is a status line only with reserved lines
    int keys;            // 0 the VT220's key codes, 1 the VT420's, 2 the TI928's
};

const Plugin kPlugins[] = {
    {"QRTVT220.DLL", "VT220", "ConstructVT220", "vt220", 24, 0, true, 0},
    {"QRTVT320.DLL", "VT320", "ConstructVT320", "vt320", 25, 1, true, 0},
    {"QRTVT420.DLL", "VT420", "ConstructVT420", "vt420", 25, 1, true, 1},
    {"QRTTI928.DLL", "TI928", "ConstructTI928", "ti928", 25, 1, false, 2},
};

class VTFamilyPlugin : public ::testing::WithParamInterface<Plugin>, public qrt::test::EmulationPluginTest {
protected:
    VTFamilyPlugin() : EmulationPluginTest(GetParam().library) {}
};

TEST_P(VTFamilyPlugin, BindsByTerminalTypeWithItsDefaults) {
    const Plugin& plugin = GetParam();
    CGenTerminal* emulator = SharedEmulator(plugin.constructor);
    ASSERT_NE(emulator, nullptr);
    EXPECT_EQ(emulator->GetDefaultTermType(), plugin.type);
    EXPECT_EQ(CTeData::GetDefaultTermType(plugin.registered), plugin.type);

    qrt::test::RecordingViews views;
    CTeData data(&views, nullptr, 61000, 1);
    ASSERT_EQ(data.OnNewTerminal(plugin.library), 1);
    EXPECT_EQ(data.GetEmulator(), emulator);
    EXPECT_EQ(data.GetTerminalType(), plugin.type);
    EXPECT_EQ(data.GetCurrentPage()->m_nRows, plugin.lines);
    std::string bytes = "\033[2;3Hok";
    emulator->CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    EXPECT_EQ(qrt::test::RowText(data.GetCurrentPage(), 1).substr(0, 4), "  ok");

    CTeData defaults;
    ASSERT_EQ(CTeData::GetTEDefaultValues(plugin.library, &defaults), 1);
    EXPECT_EQ(defaults.m_nLines, plugin.lines);
    EXPECT_EQ(defaults.m_nColumns, 80);
    EXPECT_EQ(defaults.m_nWideColumns, 132);
    EXPECT_EQ(defaults.m_nBottomReservedLines, plugin.reservedBottom);

    // Clearing: the status line (the last line) goes only where the plug-in has one to clear.
    bytes = "\033[" + std::to_string(plugin.lines) + ";1Hlast";
    emulator->CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    const int lastRow = data.GetCurrentPage()->m_nRows - 1;
    const std::string before = qrt::test::RowText(data.GetCurrentPage(), lastRow);
    ASSERT_EQ(Export<DataCall>("ClearScreenAndStatusLines")(&data), 1);
    EXPECT_EQ(qrt::test::RowText(data.GetCurrentPage(), 1).substr(0, 4), "    ");
    const std::string after = qrt::test::RowText(data.GetCurrentPage(), lastRow);
    EXPECT_EQ(after.substr(0, 4), plugin.clearsLastLine ? "    " : before.substr(0, 4));
}

TEST_P(VTFamilyPlugin, KeySequencesAndHostKeyProgramming) {
    auto escape = Export<EscapeCode>("GetTerminalEscapeCode");
    ASSERT_NE(escape, nullptr);
    CString text;
    // The key indices of F6, Delete and Up on the plug-in's keyboard.
    const bool ti = GetParam().keys == 2;
    const int f6 = ti ? 7 : 6, del = ti ? 31 : 40, up = ti ? 91 : 81;
    escape(f6, false, false, false, text);
    EXPECT_EQ(text, "\033[17~");
    escape(del, false, false, false, text);
    EXPECT_EQ(text, "\x7f");
    escape(f6, true, false, false, text);
    EXPECT_EQ(text, "None");
    escape(up, true, true, false, text); // Ctrl+Shift reads block 5000
    EXPECT_EQ(text, "\033[A");
    escape(9999, false, false, false, text);
    EXPECT_EQ(text, "");

    auto program = Export<ProgramKey>("ProgramTerminalKey");
    ASSERT_NE(program, nullptr);
    struct Case {
        std::string text;
        int code;
        std::string left;
    };
    const std::vector<Case> vt220 = {
        {"F6'\033[17~'", 2006, "\033[17~"},
        {"help'x'", 2015, "x"},
        {"DO''", 2029, ""},
        {"F19'a'", 2019, "a"},
        {"KP0'0'", 107, "0"},
        {"NOKEY'v'", -1, "v"},
        {"HELP'", -1, "HELP'"},
        {"F6", -1, "F6"},
    };
    const std::vector<Case> vt420 = {
        {"shift-f20'\033[34~'", 2020, "\033[34~"},
        {"F6'x'", 6, "x"},
        {"ALT-F1'y'", 4001, "y"},
        {"ALT-SHIFT_HELP'z'", 6015, "z"},
        {"ALT-KPMINUS''", 4066, ""},
        {"KP5'5'", 83, "5"},
        {"HELP'", -1, "HELP'"},
        {"SHIFT-PF1'a'", -1, "a"},
    };
    const std::vector<Case> ti928 = {
        {"F6'a'", 2007, "a"}, {"f15''", 2019, ""},  {"KP0'0'", 103, "0"},
        {"UP'u'", 91, "u"},   {"HELP'x'", -1, "x"},
    };
    for (const Case& c : GetParam().keys == 2 ? ti928 : GetParam().keys == 1 ? vt420 : vt220) {
        CString value = c.text;
        EXPECT_EQ(program(value), c.code) << c.text;
        EXPECT_EQ(value, c.left) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, VTFamilyPlugin, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return std::string(info.param.registered); });

} // namespace
