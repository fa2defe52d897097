// Programmable terminal keys: the defaults from a terminal keyboard layout, the host's programming of a
// key and of the PC keys titled with it, key descriptions and the key tokens of send strings.
#include <gtest/gtest.h>

#include "KeyMapTestSupport.h"

namespace qrt::test {
namespace {

constexpr UINT kF5 = 63, kF6 = 64;

// A map on the VT420 PC keyboard with PC keys titled after its terminal keys.
std::unique_ptr<CKeyMapInfo> VTMap() {
    auto map = std::make_unique<CKeyMapInfo>();
    ReadInto(*map, KeyMapBytes(
                       {
                           {{Key(kF6)}, {Item("F6", "\\E[17~")}},
                           {{Key(kF6), kShift}, {Item("Shift-F6", "\\E[29~")}},
                           {{Key(kF6), kAlt}, {Item("Alt-F6", "x")}},
                           {{Key(kF5)},
                            {Item("one", "A"), Item("script.zzs", "", CMapItem::typeScript),
                             Item("two", "B", CMapItem::typeSequence)}},
                       },
                       "VT420 PC", "qrtvt420.dll"));
    return map;
}

TEST(TerminalKeys, DefaultsComeFromTheLayoutsNamedKeys) {
    auto map = VTMap();
    const CTerminalKeyMappings& keys = map->GetTerminalKeyMappings();
    ASSERT_NE(keys.FindMapping("F6", 0), nullptr);
    EXPECT_EQ(keys.FindMapping("F6", 0)->m_Sequence.GetRealSequence(), "\x1b[17~");
    EXPECT_EQ(keys.FindMapping("F6", 1)->m_Sequence.GetRealSequence(), "\x1b[29~");
    EXPECT_EQ(keys.FindMapping("F6", 2), nullptr); // the layout has no Ctrl-F6
    // Long names reach the layout's texts; labels outside the name table get no mapping.
    EXPECT_EQ(keys.FindMapping("UP", 0)->m_Sequence.GetRealSequence(), "\x1b[A");
    EXPECT_EQ(keys.FindMapping("REMOVE", 0)->m_Sequence.GetRealSequence(), "\x1b[3~");
    EXPECT_EQ(keys.FindMapping("7", 0), nullptr);
    EXPECT_EQ(keys.FindMapping("F6", 0)->m_dwProgramValue, 1u);
}

TEST(TerminalKeys, TheHostProgramsTheKeyAndThePCKeysTitledWithIt) {
    auto map = VTMap();
    EXPECT_EQ(map->ProgramKey("shift-f6'\x1b[99~'", 1), 0);
    EXPECT_EQ(map->LookUpKeyByDescription("Shift-F6")->m_Sequence.GetRealSequence(), "\x1b[99~");
    EXPECT_EQ(Sends(*map, kF6, 1), "\x1b[99~");
    EXPECT_EQ(Sends(*map, kF6), "\x1b[17~");
    CString text = "<KEY(shift - f6)>";
    map->DeTokenizeSendKeys(text);
    EXPECT_EQ(text, "\x1b[99~");

    // The Alt block, and a value with the notation's own characters, which stay bytes; direction 2
    // feeds the terminal.
    map->ProgramKey("ALT-F6'^A\\x'", 2);
    EXPECT_EQ(Sends(*map, kF6, 0, 0, 1), "^A\\x");
    EXPECT_EQ(map->LookUpMapData(kF6, 0, 0, 1, 0, 0)->GetMapItem(0)->GetDirection(), 2u);

    // Keys the layout does not know, malformed texts and a layout without the export change nothing.
    for (const char* refused : {"NOSUCH'x'", "F6'x", "F6'x'y'", "F6"})
        map->ProgramKey(refused, 1);
    EXPECT_EQ(Sends(*map, kF6), "\x1b[17~");
    auto withoutLayout = MapOf({{{Key(kF6)}, {Item("F6", "\\E[17~")}}});
    withoutLayout->ProgramKey("F6'x'", 1);
    EXPECT_EQ(Sends(*withoutLayout, kF6), "\x1b[17~");

    // Reading the map again rebuilds the keys from the layout and drops the host's programming.
    ReadInto(*map, Store([&](CArchive& ar) { map->Serialize(ar); }));
    EXPECT_EQ(Sends(*map, kF6, 1), "\x1b[29~");
    EXPECT_EQ(map->LookUpKeyByDescription("SHIFT-F6")->m_Sequence.GetRealSequence(), "\x1b[29~");
}

TEST(TerminalKeys, DescriptionsNameStatesAndKeys) {
    auto map = VTMap();
    struct Case {
        const char* description;
        const char* name; // the mapping found, or null
        int state;
    };
    const Case cases[] = {
        {"Shift-F6", "F6", 1},   {"shift - f6", "F6", 1},       {"F6", "F6", 0},     {"Up", "\"IDB_UP\"", 0},
        {"Ctrl-F6", nullptr, 2}, {"Ctrl-Shift-F6", nullptr, 3}, {"F99", nullptr, 0},
    };
    for (const Case& c : cases) {
        const CSingleTerminalKeyMapping* found = map->LookUpKeyByDescription(c.description);
        if (!c.name) {
            EXPECT_EQ(found, nullptr) << c.description;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.description;
        EXPECT_EQ(found->m_strIdentifier, c.name);
        EXPECT_EQ(found->m_nShiftState, c.state);
    }
}

TEST(TerminalKeys, SendStringTokens) {
    auto map = VTMap();
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"ls<KEY(F6)>done", "ls\x1b[17~done"},
        {"<KEY(F6) >x", "\x1b[17~x"},      // one blank before the ">" goes with it
        {"<KEY(F6)x", "\x1b[17~x"},        // the ">" is optional
        {"a<KEY(F6", "a!!ERROR!!F6"},      // no ")": marked, and the rest follows
        {"<KEY(nothing)>z", "z"},          // an unknown key sends nothing
        {"<PCKEY(F5)>", "AB"},             // the items that send, in order
        {"<PCKEY(Shift-F6)>", "\x1b[17~"}, // modifiers are cut off: the plain F6 key
        {"<PCKEY(F1)>", "\x1bOP"},         // no PC key of that name: the terminal key
        {"<PCKEY(F6)><KEY(Up)>", "\x1b[17~\x1b[A"},
        {"no tokens", "no tokens"},
    };
    for (const Case& c : cases) {
        CString text = c.text;
        map->DeTokenizeSendKeys(text);
        EXPECT_EQ(text, c.expanded) << c.text;
    }
    CString out;
    EXPECT_TRUE(map->LookUpKeyMapDataEscSequenceByDescription("alt - f5", out));
    EXPECT_EQ(out, "AB");
}

TEST(TerminalKeys, WholeSequenceTokensBecomeTheirBytes) {
    // The VT100 plug-in's Delete key sends "<DEL>", which a "<KEY(" token turns into DEL.
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults("qrtvt100.dll", "VT100"));
    CString text = "<KEY(Delete)><KEY(Ctrl-Delete)>";
    map.DeTokenizeSendKeys(text);
    EXPECT_EQ(text, "\x7f\x7f");
}

} // namespace
} // namespace qrt::test
