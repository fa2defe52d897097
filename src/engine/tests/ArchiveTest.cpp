// The stored forms: the terminal data block of every version (hand-built fixtures, written back byte for
// byte), appearances and mouse mappings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "EngineTestSupport.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CMemFile.h"
#include "utils/RegistryHelpers.h"

namespace {

std::string Store(CObject& object) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        object.Serialize(ar);
        ar.Close();
    }
    const auto length = static_cast<std::size_t>(file.GetLength());
    BYTE* bytes = file.Detach();
    std::string result(reinterpret_cast<char*>(bytes), length);
    std::free(bytes);
    return result;
}

void Load(CObject& object, std::string bytes) {
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
}

// Little-endian bytes as the archive writes them, built by hand.
struct Bytes {
    std::string s;
    Bytes& u16(WORD v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
        return *this;
    }
    Bytes& u32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& str(const std::string& text) {
        s += static_cast<char>(text.size()); // every text here is below 255 characters
        s += text;
        return *this;
    }
};

// The object tag of an appearance: the class record for the first one, a reference to it afterwards.
void MapTag(Bytes& b, bool first) {
    if (first)
        b.u16(0xFFFF).u16(0).u16(13).s += "CAttributeMap";
    else
        b.u16(0x8001);
}

// An appearance record of version 6 whose values all derive from a seed.
void MapRecord(Bytes& b, DWORD key, int seed) {
    b.u32(static_cast<DWORD>(-999)).u32(6).u32(key);
    for (int i = 0; i < 16; ++i) // Underline .. MergeHorizontalDifferent
        b.u32(static_cast<DWORD>((seed + i) % 3));
    b.u32(seed % 2).u32((seed + 1) % 2); // the permanence flags
    b.u32(seed % 3).u32(seed % 2);       // BaseChangesOn, BorderBehindText
    b.u32(seed % 3).u32(seed % 2).u32(seed % 4).str(seed % 5 ? "" : "img" + std::to_string(seed) + ".bmp");
    b.u32(seed % 2).str(seed % 7 ? "" : "sub").u32(seed % 3);
}

// The values of one hand-built block.
struct Fixture {
    DWORD version = 61000;
    bool marker = true;
    DWORD oldForeground = 0xFFFFFFFF;
    DWORD oldBackground = 0xFFFFFFFF;
    int mapCount = 80;
    bool firstFormMaps = false;
    DWORD columns = 80; // the single column count of older blocks
    const char* lineStyle = "Curved";
};

std::string Block(const Fixture& f) {
    Bytes b;
    if (f.marker)
        b.u32(0x01FFFFFE).u32(f.version);
    const DWORD v = f.version;
    if (v < 12)
        b.u32(f.oldForeground).u32(f.oldBackground);
    b.u32(static_cast<DWORD>(f.mapCount));
    for (int i = 0; i < f.mapCount; ++i) {
        MapTag(b, i == 0);
        if (f.firstFormMaps)
            b.u32(i % 2).u32(0).u32(0x0000FF + static_cast<DWORD>(i)).u32(7);
        else
            MapRecord(b, i < 80 ? CTeData::kAttributeMapKeys[static_cast<std::size_t>(i)] : 0x40, i);
    }
    b.u32(1).u32(0).u32(250).u32(30); // steady cursor, underline cursor, blink interval, lines
    if (v >= 42100)
        b.u32(90).u32(150).u32(1);
    else
        b.u32(f.columns);
    b.u32(500).str("vt-test");
    if (v >= 3) {
        b.str("answer").u32(0);
        if (v == 4 || v == 5)
            b.u32(0);
    }
    if (v >= 5)
        b.u32(2).str("German");
    if (v >= 6)
        b.u32(1).u32(1);
    if (v >= 7) {
        // A LOGFONT: height -20, width 120 (tenths of a point), weight 700, the other bytes by their
        // place.
        b.str("printer").u32(9).u32(60).u32(static_cast<DWORD>(-20)).u32(120);
        for (int i = 8; i < 16; ++i)
            b.s += static_cast<char>(i);
        b.u32(700);
        for (int i = 20; i < 60; ++i)
            b.s += static_cast<char>(i);
    }
    if (v >= 8)
        b.u32(1);
    if (v >= 9)
        b.str("DEC Multinational");
    if (v >= 10) {
        // Height -16, width 8, then bytes by their place (the weight among them, 0x36332D2A, too heavy:
        // overwritten with 400).
        b.u32(156).u32(static_cast<DWORD>(-16)).u32(8);
        for (int i = 8; i < 156; ++i)
            b.s += static_cast<char>(i >= 16 && i < 20 ? (i == 16 ? 0x90 : i == 17 ? 0x01 : 0) : i * 3);
        b.u32(1);
    }
    if (v >= 11) {
        b.str("Line set").u32(1);
        if (v >= 19)
            b.u32(1);
        else
            b.str(f.lineStyle);
        b.u32(2);
    }
    if (v >= 13) {
        for (int i = 0; i < 9; ++i) {
            b.u32(1).u32(i % 2 + 1);
            for (int d = 0; d < 4; ++d)
                b.str(i == 3 ? "\x1b[" + std::to_string(d) : "");
        }
    }
    if (v >= 14)
        b.u32(1).u32(1).u32(3).str("rz -e");
    if (v >= 15)
        b.u32(0);
    if (v >= 16)
        b.u32(7);
    if (v >= 17)
        b.u32(0);
    if (v >= 18)
        b.u32(1);
    if (v >= 40010)
        b.u32(1);
    if (v >= 41010)
        b.u32(1);
    if (v >= 42010)
        b.u32(1);
    if (v >= 42020)
        b.u32(1);
    if (v >= 60000)
        b.u32(1);
    if (v >= 61000)
        b.u32(2);
    return b.s;
}

// Where two byte strings first differ; npos when equal. Reports stay short for blocks of kilobytes.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return a.size() == b.size() ? std::string::npos : n;
}

} // namespace

TEST(TerminalDataArchive, WrittenBlockStartsWithMarkerVersionAndCount) {
    CTeData data;
    const std::string bytes = Store(data);
    EXPECT_EQ(bytes.substr(0, 12), std::string("\xFE\xFF\xFF\x01\x48\xEE\x00\x00\x50\x00\x00\x00", 12));

    CTeData copy;
    copy.m_nLines = 99;
    copy.m_strTerminalType = "changed";
    copy.m_AttributeMaps[4].Underline = 2;
    Load(copy, bytes);
    EXPECT_EQ(FirstDifference(Store(copy), bytes), std::string::npos);
    EXPECT_EQ(copy.m_nLines, 24);
    EXPECT_EQ(copy.m_strTerminalType, "");
    EXPECT_TRUE(copy.m_AttributeMaps[4].IsEqualTo(&data.m_AttributeMaps[4], 0));
    EXPECT_EQ(CTeData::m_dwDocVersion, 61000u);
}

TEST(TerminalDataArchive, CurrentBlockReadsEveryFieldAndWritesBackByteForByte) {
    const std::string fixture = Block(Fixture{});
    CTeData data;
    Load(data, fixture);
    EXPECT_EQ(FirstDifference(Store(data), fixture), std::string::npos);

    EXPECT_EQ(data.m_bSteadyCursor, 1);
    EXPECT_EQ(data.m_bBlockCursor, 0);
    EXPECT_EQ(data.m_nCursorBlinkInterval, 250);
    EXPECT_EQ(data.m_nLines, 30);
    EXPECT_EQ(data.m_nNormalColumns, 90);
    EXPECT_EQ(data.m_nWideColumns, 150);
    EXPECT_EQ(data.m_nColumns, 150);
    EXPECT_EQ(data.m_bWideColumnsInUse, 1);
    EXPECT_EQ(data.m_nScrollbackSize, 500);
    EXPECT_EQ(data.m_strAnswerBack, "answer");
    EXPECT_EQ(data.m_strNationalSet, "German");
    EXPECT_EQ(data.m_Printer.m_byCloseDelay, 9);
    ASSERT_NE(data.m_Printer.GetFontBlock(), nullptr);
    EXPECT_EQ((*data.m_Printer.GetFontBlock())[59], 59);
    EXPECT_EQ(data.m_Printer.m_bRawMode, 1);
    EXPECT_EQ(data.m_Printer.m_bUseDefaultPrinter, 0);
    EXPECT_EQ(data.m_Printer.m_nPaperOrientation, 2);
    EXPECT_EQ(data.m_nLineDrawingStyle, 1);
    EXPECT_EQ(data.m_MouseMappings[3].m_strUser[2], "\x1b[2");
    EXPECT_EQ(data.m_MouseMappings[1].m_nMappingKind, 2);
    EXPECT_EQ(data.m_strZmodemReceiveCommand, "rz -e");
    EXPECT_EQ(data.m_nSessionOption, 7);
    EXPECT_EQ(data.m_bVTResetSetsNationalMode, 1);
    EXPECT_EQ(data.m_AttributeMaps[5].SubstitutionText, "");
    EXPECT_EQ(data.m_AttributeMaps[7].SubstitutionText, "sub");
}

TEST(TerminalDataArchive, MarkerlessVersion5KeptExplicitColours) {
    Fixture f;
    f.marker = false;
    f.version = 5;
    f.oldForeground = 0x00C0C0C0;
    f.mapCount = 3;
    f.firstFormMaps = true;
    CTeData data;
    data.m_nLineDrawingSize = 7; // not in such a block: kept
    Load(data, Block(f));
    EXPECT_EQ(CTeData::m_dwDocVersion, 5u);
    EXPECT_EQ(data.m_AttributeMaps[0].ForegroundStyle, 2);
    EXPECT_EQ(data.m_AttributeMaps[0].ForegroundColour, 0xC0C0C0u);
    EXPECT_EQ(data.m_dwDefaultForeground, 0x1000019u);
    EXPECT_EQ(data.m_dwDefaultBackground, 0x1000001u);
    EXPECT_EQ(data.m_dwBorderBackground, 0x1000001u);
    // The stored maps start at index 1 and take the keys of their places.
    EXPECT_EQ(data.m_AttributeMaps[1].AttributeKey, 0x1);
    EXPECT_EQ(data.m_AttributeMaps[1].ForegroundStyle, 0);
    EXPECT_EQ(data.m_AttributeMaps[1].Reverse, 1);
    EXPECT_EQ(data.m_AttributeMaps[2].AttributeKey, 0x4);
    EXPECT_EQ(data.m_AttributeMaps[2].ForegroundStyle, 2);
    EXPECT_EQ(data.m_AttributeMaps[2].ForegroundColour, 0x0000FFu + 1);
    EXPECT_EQ(data.m_strAnswerBack, "answer");
    EXPECT_EQ(data.m_nNationalMode, 2);
    EXPECT_EQ(data.m_nColumns, 80);
    EXPECT_EQ(data.m_nLineDrawingSize, 7);

    // An explicit old background also colours the border.
    f.oldBackground = 0x00102030;
    CTeData withBackground;
    Load(withBackground, Block(f));
    EXPECT_EQ(withBackground.m_AttributeMaps[0].BackgroundColour, 0x102030u);
    EXPECT_EQ(withBackground.m_dwDefaultBackground, 0x100001Bu);
    EXPECT_EQ(withBackground.m_dwBorderBackground, 0x100001Bu);
}

TEST(TerminalDataArchive, Version18StoresTheLineStyleAsText) {
    Fixture f;
    f.version = 18;
    CTeData data;
    data.m_bBitmapFont = 1;
    Load(data, Block(f));
    EXPECT_EQ(data.m_nLineDrawingStyle, 1);
    EXPECT_EQ(data.m_bResetColoursOnAttributeReset, 1);
    EXPECT_EQ(data.m_bBitmapFont, 0); // not stored before 40010: off
    f.lineStyle = "Standard";
    Load(data, Block(f));
    EXPECT_EQ(data.m_nLineDrawingStyle, 0);
    f.lineStyle = "Wavy";
    data.m_nLineDrawingStyle = 1;
    Load(data, Block(f));
    EXPECT_EQ(data.m_nLineDrawingStyle, 1);
}

TEST(TerminalDataArchive, Version41010KeepsTheRegistryAutoWrapSetting) {
    const DWORD one = 1;
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\Advanced", "IgnoreAutoWrapMode", REG_DWORD,
                            &one, 4, 1));
    Fixture f;
    f.version = 41010;
    CTeData data;
    Load(data, Block(f));
    EXPECT_EQ(data.m_bIgnoreAutoWrapMode, 1);
    EXPECT_EQ(data.m_bUseNationalReplacement, 1);
    EXPECT_EQ(data.m_bBitmapFont, 1);
    DeleteRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\Advanced", "IgnoreAutoWrapMode", 1);
}

TEST(TerminalDataArchive, Version42000StoresOneColumnCount) {
    Fixture f;
    f.version = 42000;
    f.columns = 132;
    CTeData wide;
    Load(wide, Block(f));
    EXPECT_EQ(wide.m_nColumns, 132);
    EXPECT_EQ(wide.m_bWideAtSave, 1);
    EXPECT_EQ(wide.m_bWideColumnsInUse, 1);
    EXPECT_EQ(wide.m_nNormalColumns, 80);

    f.columns = 100;
    CTeData normal;
    Load(normal, Block(f));
    EXPECT_EQ(normal.m_nColumns, 100);
    EXPECT_EQ(normal.m_nNormalColumns, 100);
    EXPECT_EQ(normal.m_bWideColumnsInUse, 0);

    // Column counts beyond the tables are capped.
    f.columns = 5000;
    CTeData huge;
    Load(huge, Block(f));
    EXPECT_EQ(huge.m_nColumns, TE_MAX_COLUMNS);
}

TEST(TerminalDataArchive, DamagedBlocks) {
    const std::string fixture = Block(Fixture{});
    CTeData data;
    EXPECT_THROW(Load(data, fixture.substr(0, fixture.size() - 2)), CArchiveException);
    // A printer font block of an unknown size is skipped whole; one larger than the data is an error.
    Fixture odd;
    odd.version = 7;
    std::string block = Block(odd);
    const std::size_t at = block.find(std::string("printer") + '\x09');
    ASSERT_NE(at, std::string::npos);
    const std::size_t count = at + 7 + 4;
    std::string shorter = block;
    shorter.replace(count, 4 + 60, std::string("\x0A\0\0\0", 4) + std::string(10, 'x'));
    CTeData skipped;
    Load(skipped, shorter);
    EXPECT_EQ(skipped.m_Printer.GetFontBlock(), nullptr);
    std::string huge = block;
    huge.replace(count, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    CTeData failed;
    EXPECT_THROW(Load(failed, huge), CArchiveException);

    // More than 80 maps: the extra ones are read and dropped.
    Fixture many;
    many.mapCount = 81;
    CTeData extra;
    Load(extra, Block(many));
    EXPECT_EQ(extra.m_nLines, 30);
}

std::string ReadFixtureFile(const char* name) {
    std::ifstream in(std::string(QRT_ENGINE_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Crafted files whose map list names an object that has an owner already: each is refused with an
// archive error, and every object is freed exactly once (the sanitizer build sees a second free).
TEST(TerminalDataArchive, MapListNamingAnOwnedObjectIsRefused) {
    {
        // The list names the terminal data object being read.
        std::string bytes = ReadFixtureFile("archive-map-names-own-block.bin");
        ASSERT_EQ(bytes.size(), 27u);
        CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(CTeData)), CArchiveException);
    }
    {
        // The list names an object read before the block, which its reader owns.
        std::string bytes = ReadFixtureFile("archive-map-names-earlier-object.bin");
        ASSERT_FALSE(bytes.empty());
        CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> earlier(ar.ReadObject(RUNTIME_CLASS(CAttributeMap)));
        ASSERT_NE(earlier, nullptr);
        CTeData data;
        EXPECT_THROW(data.Serialize(ar), CArchiveException);
    }
    {
        // An object after the block names a map of the block, which the block copied and freed.
        std::string bytes = ReadFixtureFile("archive-later-reference-to-map.bin");
        ASSERT_FALSE(bytes.empty());
        CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        CTeData data;
        data.Serialize(ar);
        EXPECT_EQ(data.m_nLines, 24);
        EXPECT_EQ(data.m_strZmodemReceiveCommand, "rz");
        EXPECT_THROW(ar.ReadObject(nullptr), CArchiveException);
    }
}

// Every value is checked on reading: counts are cut to what the terminal holds, flags become 0 or 1,
// choices outside their list keep the value in force.
TEST(TerminalDataArchive, ValuesOutOfRangeAreCheckedOnReading) {
    std::string block = Block(Fixture{});
    auto put = [&block](std::size_t at, DWORD value) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The fixed fields after the maps: steady, block, blink, lines, normal, wide, wide at save, scroll-back.
    const std::size_t after = block.find(std::string("\x01\0\0\0\0\0\0\0\xFA\0\0\0\x1E\0\0\0", 16));
    ASSERT_NE(after, std::string::npos);
    put(after, 7);                           // steady cursor
    put(after + 8, static_cast<DWORD>(-5));  // blink interval
    put(after + 12, 0);                      // lines
    put(after + 28, static_cast<DWORD>(-1)); // scroll-back
    const std::size_t national = block.find(std::string("German"));
    ASSERT_NE(national, std::string::npos);
    put(national - 5, 9);                      // national mode
    put(national + 6, static_cast<DWORD>(-3)); // top reserved lines
    put(national + 10, 0x7FFFFFFF);            // bottom reserved lines
    const std::size_t style = block.find(std::string("Line set"));
    ASSERT_NE(style, std::string::npos);
    put(style + 12, 40);                     // line-drawing style
    put(style + 16, static_cast<DWORD>(-1)); // line-drawing size
    put(block.size() - 4, 17);               // paper orientation
    const std::size_t printerFont = block.find("printer") + 7 + 8;
    put(printerFont, 0x80000000u);    // height
    put(printerFont + 4, 0x7FFFFFFF); // width, tenths of a point
    const std::size_t terminalFont = block.find("DEC Multinational") + 17 + 4;
    put(terminalFont, 0x7FFFFFFF);                 // height
    put(terminalFont + 4, static_cast<DWORD>(-7)); // width
    put(terminalFont + 16, 5000);                  // weight

    CTeData data;
    Load(data, block);
    EXPECT_EQ(data.m_bSteadyCursor, 1);
    EXPECT_EQ(data.m_nCursorBlinkInterval, 0);
    EXPECT_EQ(data.m_nLines, 1);
    EXPECT_EQ(data.m_nScrollbackSize, 0);
    EXPECT_EQ(data.m_nNationalMode, 0);
    EXPECT_EQ(data.m_nTopReservedLines, 0);
    EXPECT_EQ(data.m_nBottomReservedLines, 0);
    EXPECT_EQ(data.m_nLineDrawingStyle, 0);
    EXPECT_EQ(data.m_nLineDrawingSize, 0);
    EXPECT_EQ(data.m_Printer.m_nPaperOrientation, TE_ORIENTATION_DEFAULT);
    auto field = [](const BYTE* bytes, std::size_t offset) {
        LONG value = 0;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    };
    ASSERT_NE(data.m_Printer.GetFontBlock(), nullptr);
    EXPECT_EQ(field(data.m_Printer.GetFontBlock()->data(), 0), -1000);
    EXPECT_EQ(field(data.m_Printer.GetFontBlock()->data(), 4), 10000);
    EXPECT_EQ(field(data.m_TerminalFont.bytes.data(), 0), 1000);
    EXPECT_EQ(field(data.m_TerminalFont.bytes.data(), 4), 0);
    EXPECT_EQ(field(data.m_TerminalFont.bytes.data(), 16), 1000);

    // Large counts: the scroll-back and the reserved lines stay within the screen and the pages' reach.
    put(after + 12, 30);
    put(after + 28, 0x7FFFFFFF);
    put(national + 6, 29);
    put(national + 10, 5);
    CTeData large;
    Load(large, block);
    EXPECT_EQ(large.m_nScrollbackSize, 5000);
    EXPECT_EQ(large.m_nTopReservedLines, 29);
    EXPECT_EQ(large.m_nBottomReservedLines, 0);
}

// ---- Appearances and mouse mappings ----

TEST(AttributeMap, DefaultsByKey) {
    CAttributeMap rule;
    rule.AttributeKey = CAttributeMap::KeyRule;
    rule.SetToDefault();
    EXPECT_EQ(rule.Underline, 1);
    EXPECT_EQ(rule.ForegroundStyle, 2);
    EXPECT_EQ(rule.ForegroundColour, RGB(0, 255, 0));
    EXPECT_EQ(rule.BackgroundColour, RGB(0, 0, 0));

    CAttributeMap combination;
    combination.AttributeKey = 21;
    combination.SetToDefault();
    EXPECT_EQ(combination.Reverse, 1);
    EXPECT_EQ(combination.Underline, 1);
    EXPECT_EQ(combination.Brighter, 1);
    EXPECT_EQ(combination.Blink, 0);
    EXPECT_EQ(combination.BaseChangesOn, 2);
    EXPECT_EQ(combination.ImageMode, 2);

    CAttributeMap plain;
    plain.AttributeKey = 0;
    plain.SetToDefault();
    CAttributeMap fresh;
    fresh.AttributeKey = 0;
    EXPECT_TRUE(plain.IsEqualTo(&fresh, 0));
    fresh.BorderBehindText = 0;
    EXPECT_FALSE(plain.IsEqualTo(&fresh, 0));
    EXPECT_TRUE(plain.IsEqualTo(&fresh, 1));
}

TEST(AttributeMap, OlderRecordForms) {
    CAttributeMap first;
    Load(first, Bytes().u32(1).u32(0).u32(255).u32(7).s);
    EXPECT_EQ(first.ForegroundStyle, 2);
    EXPECT_EQ(first.ForegroundColour, 255u);
    EXPECT_EQ(first.BackgroundStyle, 0);
    EXPECT_EQ(first.BackgroundColour, 0u);

    Bytes v3;
    v3.u32(static_cast<DWORD>(-999)).u32(3).u32(5);
    for (int i = 0; i < 18; ++i)
        v3.u32(1);
    v3.u32(2); // BaseChangesOn
    CAttributeMap third;
    Load(third, v3.s);
    EXPECT_EQ(third.AttributeKey, 5);
    EXPECT_EQ(third.BaseChangesOn, 2);
    EXPECT_EQ(third.BorderBehindText, 0);
    EXPECT_EQ(third.ImageStyle, 1); // not in the record: kept
}

TEST(MouseMapping, StoresKindAndUserStringsOnly) {
    CMouseMappingInfo mapping;
    mapping.m_nMappingKind = 2;
    mapping.m_strUser = {"l", "r", "u", "d"};
    mapping.m_strHost = {"L", "R", "U", "D"};
    mapping.m_bHostProgrammed = 1;
    const std::string bytes = Store(mapping);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\0\0\x02\0\0\0", 8));

    CMouseMappingInfo loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.m_nMappingKind, 2);
    EXPECT_EQ(loaded.m_strUser[3], "d");
    EXPECT_EQ(loaded.m_strHost[0], "");
    EXPECT_EQ(loaded.m_bHostProgrammed, 0);

    std::string version2 = bytes;
    version2[0] = 2;
    CMouseMappingInfo later;
    Load(later, version2);
    EXPECT_EQ(later.m_strUser[1], "r");

    CMouseMappingInfo assigned;
    assigned = mapping;
    EXPECT_EQ(assigned.m_strHost[2], "U");
    EXPECT_EQ(assigned.m_bHostProgrammed, 1);
}
