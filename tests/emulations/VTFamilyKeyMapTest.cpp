// The VT220 family's keyboards in the session's real key map: the plug-ins' default maps load for their
// keyboard types, the PC keys send the LK201 sequences, and what the host programs (the cursor-key mode,
// DECUDK's shifted function keys) reaches the PC keys that stand for those keys.
#include <gtest/gtest.h>

#include "emulations/vt220/CVT220TE.h"
#include "emulations/vt420/CVT420TE.h"
#include "engine/CTeData.h"
#include "keymap/tests/KeyMapTestSupport.h"

namespace qrt::test {
namespace {

constexpr UINT kF6 = 64, kF7 = 65, kInsert = 0x152, kUp = 0x148;

template <class Emulator> void CheckHostProgramming(const char* library, const char* keyboard) {
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults(library, keyboard));
    EXPECT_EQ(Sends(map, kF6), "\x1b[17~");
    EXPECT_EQ(Sends(map, kInsert), "\x1b[2~");
    EXPECT_EQ(Sends(map, kUp), "\x1b[A");
    EXPECT_EQ(Sends(map, kF6, 1), ""); // a user-defined key sends nothing until the host defines it

    CTeData data(nullptr, &map, 61000, 1);
    Emulator emulator;
    data.m_pEmulator = &emulator;
    emulator.InitialiseTerminal(&data);
    std::string bytes = "\033[?1h\033P1;1|17/4142;18/43\033\\";
    emulator.CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    EXPECT_EQ(Sends(map, kUp), "\x1bOA");
    EXPECT_EQ(Sends(map, kF6, 1), "AB");
    EXPECT_EQ(Sends(map, kF7, 1), "C");
    EXPECT_EQ(Sends(map, kF6), "\x1b[17~"); // the unshifted key keeps its code
}

TEST(VTFamilyKeyMap, VT220HostProgrammingReachesThePCKeys) {
    CheckHostProgramming<CVT220TE>("qrtvt220.dll", "VT220");
}

TEST(VTFamilyKeyMap, VT420HostProgrammingReachesThePCKeys) {
    CheckHostProgramming<CVT420TE>("qrtvt420.dll", "VT420");
}

// On the VT420 PC keyboard the host's keypad modes program the keypad, never the editing keys beside it,
// and its user-defined keys land on the PC combinations that name them.
TEST(VTFamilyKeyMap, VT420PCKeyboardFollowsTheHostsKeypadModesAndKeys) {
    constexpr UINT kDelete = 0x153, kKeypad7 = 71, kKeypadPoint = 83, kF3 = 61;
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults("qrtvt420.dll", "VT420 PC"));
    CTeData data(nullptr, &map, 61000, 1);
    CVT420TE emulator;
    data.m_pEmulator = &emulator;
    emulator.InitialiseTerminal(&data);
    auto feed = [&](std::string bytes) {
        emulator.CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    };
    feed("\033="); // what vim's smkx sends under TERM=vt420
    EXPECT_EQ(Sends(map, kKeypad7), "\x1bOw");
    EXPECT_EQ(Sends(map, kKeypadPoint, 0, 0, 0, 0), "\x1bOn");
    EXPECT_EQ(Sends(map, kDelete), "\x1b[3~");
    feed("\033>");
    EXPECT_EQ(Sends(map, kKeypad7), "7");
    EXPECT_EQ(Sends(map, kKeypadPoint, 0, 0, 0, 0), "\x7f");
    EXPECT_EQ(Sends(map, kDelete), "\x1b[3~"); // Remove is not the keypad's Delete

    // Key 17 (F6) unshifted, key 25 (F13) with Alt: the PC keyboard's names F6 and ALT-F3.
    feed("\033P1;1;1|17/4142\033\\\033P1;1;3|25/43\033\\");
    EXPECT_EQ(Sends(map, kF6), "AB");
    EXPECT_EQ(Sends(map, kF3, 0, 0, 1), "C");
    EXPECT_EQ(Sends(map, kF3, 1), "\x1b[25~"); // Shift+F3 stays F13
}

} // namespace
} // namespace qrt::test
