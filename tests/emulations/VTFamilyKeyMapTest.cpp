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

} // namespace
} // namespace qrt::test
