// The key map's look-ups (modifiers, NumLock, the Alt fall-back, item iteration), key texts through the
// UK and US PC layouts, copying and clearing.
#include <gtest/gtest.h>

#include "KeyMapTestSupport.h"
#include "platform/CException.h"

namespace qrt::test {
namespace {

constexpr UINT kF1 = 59, kF5 = 63, kF6 = 64, kF7 = 65, kA = 30, kKeypad7 = 71, kHome = 0x147;

std::unique_ptr<CKeyMapInfo> LookUpFixture() {
    return MapOf({
        {{Key(kF5)}, {Item("F5")}},
        {{kShift, Key(kF5)}, {Item("Shift-F5")}},
        {{Key(kKeypad7 | CHotSpot::kNumLockBit)}, {Item("KP7 on")}},
        {{Key(kKeypad7)}, {Item("KP7 off")}},
        {{Key(kHome)}, {Item("Home")}},
        {{Key(kF6)}, {}},
        {{Key(kF7)}, {Item("first"), Item("second")}},
        {{kAltGr, Key(kA)}, {Item("AltGr A")}},
        {{kCtrl, kAlt, Key(kF1)}, {Item("Ctrl Alt F1")}},
    });
}

TEST(KeyMapLookUp, CombinationsModifiersNumLockAndAltFallBack) {
    auto map = LookUpFixture();
    struct Case {
        UINT code;
        int shift, ctrl, alt, altGr, numLock;
        const char* expected;
    };
    const Case cases[] = {
        {kF5, 0, 0, 0, 0, 0, "F5|0"},
        {kF5, 1, 0, 0, 0, 0, "Shift-F5|0"},
        {kF5, 0, 0, 1, 0, 0, "F5|0"},          // Alt not mapped: the key without Alt
        {kF5, 1, 0, 1, 0, 0, "Shift-F5|0"},    // Alt+Shift falls back to Shift
        {kF5, 0, 1, 1, 0, 0, "|1"},            // Ctrl+Alt does not fall back
        {kF5, 0, 1, 0, 0, 0, "|1"},            // Ctrl is not mapped
        {kKeypad7, 0, 0, 0, 0, 1, "KP7 on|0"}, // a keypad key with NumLock on gets bit 16
        {kKeypad7, 0, 0, 0, 0, 0, "KP7 off|0"},
        {kHome, 0, 0, 0, 0, 1, "Home|0"},       // the extended Home key is never a keypad key
        {kF6, 0, 0, 0, 0, 0, "|0"},             // mapped to nothing
        {kF7, 0, 0, 0, 0, 0, "first+second|0"}, // items in order
        {kA, 0, 0, 0, 1, 0, "AltGr A|0"},
        {kA, 0, 0, 0, 0, 0, "|1"},
        {kF1, 0, 1, 1, 0, 0, "Ctrl Alt F1|0"},
        {kF1, 0, 0, 1, 0, 0, "|1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Items(*map, c.code, c.shift, c.ctrl, c.alt, c.altGr, c.numLock), c.expected)
            << "code " << c.code << " shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt
            << " altGr " << c.altGr << " numLock " << c.numLock;
}

TEST(KeyMapLookUp, RecordsIndexAndBounds) {
    auto map = MapOf({{{Key(kF5)}, {Item("one")}}, {{Key(kF5), kShift}, {Item("two")}}});
    EXPECT_EQ(map->GetNumberOfMapItems(), 2);
    // Two records whose first hot spots share a scan code are both found by combination.
    EXPECT_EQ(map->LookUpMapData(kF5, 0, 0, 0, 0, 0), map->GetMapData(0));
    EXPECT_EQ(map->LookUpMapData(kF5, 1, 0, 0, 0, 0), map->GetMapData(1));
    EXPECT_THROW(map->GetMapData(2), CInvalidArgException);
    EXPECT_THROW(map->GetMapData(-1), CInvalidArgException);
    EXPECT_FALSE(map->IsNumLockProgrammed());
}

TEST(KeyMapLookUp, KeyTextsThroughThePCLayouts) {
    auto map = MapOf({
        {{kCtrl, kAlt, Key(kF1)}, {}},
        {{kShift, kAltGr, Key(kA)}, {}},
        {{Key(28)}, {}},
        {{Key(43)}, {}},
    });
    EXPECT_EQ(map->GetPCKeyText(map->GetMapData(0)), "Ctrl-Alt-F1");
    EXPECT_EQ(map->GetPCKeyText(map->GetMapData(1)), "Shift-Alt Gr-A");
    // The UK keypad 7 reads the Home key's text without NumLock, its own with NumLock.
    EXPECT_EQ(map->LoadPCDLLString(kKeypad7, 1), "7\nKeypad 7");
    EXPECT_EQ(map->GetPCKeyDisplayText(kKeypad7), "Keypad 7");
    EXPECT_EQ(map->GetPCKeyDisplayText(kF5), "F5");
    EXPECT_EQ(map->GetPCKeyText(map->GetMapData(2)), "Enter");
    EXPECT_EQ(map->GetPCKeyText(map->GetMapData(3)), "Hash");
    EXPECT_EQ(map->IsPCKeyPadKey(kKeypad7), 1);
    EXPECT_EQ(map->IsPCKeyPadKey(74), 0); // keypad minus
    EXPECT_EQ(map->IsPCKeyPadKey(kHome), 0);

    // The US layout differs in the keys 28 and 43.
    qrt::keymap::KeyMapArchiveWriter us;
    us.KeyMap("", "", "qrtkeyus.dll", {{{Key(43)}, {}}});
    CKeyMapInfo usMap;
    ReadInto(usMap, us.Bytes());
    EXPECT_EQ(usMap.GetPCKeyText(usMap.GetMapData(0)), "Back Slash");
    EXPECT_EQ(usMap.LoadPCDLLString(28, 1), "Enter");
    EXPECT_EQ(map->LoadPCDLLString(28, 1), "\"IDB_ENTER\"\nEnter");
}

TEST(KeyMapLookUp, WithoutAPCLayoutNothingIsAKeypadKeyAndTextsAreEmpty) {
    qrt::keymap::KeyMapArchiveWriter writer;
    writer.KeyMap("", "", "nosuchlayout.dll", {{{Key(kKeypad7 | CHotSpot::kNumLockBit)}, {Item("x")}}});
    CKeyMapInfo map;
    ReadInto(map, writer.Bytes());
    EXPECT_EQ(map.GetPCDLLInstance(), nullptr);
    EXPECT_EQ(map.IsPCKeyPadKey(kKeypad7), 0);
    EXPECT_EQ(map.GetPCKeyDisplayText(kKeypad7), "");
    EXPECT_EQ(map.IsPCKeyboardStyle(), 0);
    // NumLock cannot mark the key, so the NumLock-on record is not reached.
    EXPECT_EQ(Items(map, kKeypad7, 0, 0, 0, 0, 1), "|1");
}

TEST(KeyMapLookUp, CopyIsDeepAndClearingKeepsNames) {
    auto source = MapOf({{{kNumLock}, {Item("PF1", "\\EOP")}}, {{Key(kF5)}, {Item("F5", "x")}}});
    EXPECT_TRUE(source->IsNumLockProgrammed());
    source->SetIfFileEmbedded(FALSE);
    source->SetProcessTerminalAltKey(TRUE);

    CKeyMapInfo copy;
    copy.LoadContents(*source);
    EXPECT_EQ(copy.GetNumberOfMapItems(), 2);
    EXPECT_NE(copy.GetMapData(0), source->GetMapData(0));
    EXPECT_TRUE(copy.IsNumLockProgrammed());
    EXPECT_EQ(copy.GetPCDLLName(), "qrtkeyuk.dll");
    EXPECT_EQ(copy.GetPCDLLInstance(), source->GetPCDLLInstance());
    EXPECT_TRUE(copy.GetProcessTerminalAltKey());
    EXPECT_TRUE(copy.GetIfFileEmbedded()); // the embedded flag is not copied
    source->GetMapData(1)->GetMapItem(0)->SetText("changed");
    EXPECT_EQ(Items(copy, kF5, 0, 0, 0, 0, 0), "F5|0");

    copy.ClearArray();
    EXPECT_EQ(copy.GetNumberOfMapItems(), 0);
    EXPECT_FALSE(copy.IsNumLockProgrammed());
    EXPECT_EQ(copy.GetPCDLLName(), "qrtkeyuk.dll");
    EXPECT_EQ(Items(copy, kF5, 0, 0, 0, 0, 0), "|1");
}

} // namespace
} // namespace qrt::test
