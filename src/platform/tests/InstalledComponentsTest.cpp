/*
 * Tests parsing of an installed-components table and its registration in the registry. The table
 * has ';' comment lines, blank lines, "[Parent\component]" sections and "name = value" lines,
 * where "dword:" marks a number. Parse failures report a 1-based line number that counts blank
 * lines. Registration writes below HKEY_LOCAL_MACHINE and fills per-user defaults below
 * HKEY_USERS\.Default. The tests share registry state: opening the registry has already registered
 * the shipped table, and each later test reads what the earlier ones wrote.
 */
#include "platform/InstalledComponents.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/Registry.h"

namespace {

// Returns the raw bytes the registry reports, so a REG_SZ value keeps its terminating zero
// ("qrtvt100.dll" comes back as 13 bytes). The two bracketed results tell a missing key apart from
// a missing value. When type is given, it receives the stored type.
std::string ReadString(const char* path, const char* name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[256] = {};
    // One byte less than the buffer, so the last byte stays zero whatever is stored.
    DWORD size = sizeof buffer - 1;
    LONG rc = RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // After the query, size holds the number of bytes stored, not the string length.
    return rc == ERROR_SUCCESS ? std::string(buffer, size) : "<no value>";
}

// The lower-case "keyboards" parent shows that parent names are matched without regard to case.
// PolicyID's decimal 106 is 0x6a, which the registration test reads back.
const char* const kTable = R"(; test table
[Emulators\VT100]
dll name = qrtvt100.dll
terminal type = vt100

[keyboards\VT420 PC]
dll name = qrtvt4pc.dll
[protocols\telnet]
Type = dword:0x10001
PolicyID = dword:106
)";

} // namespace

TEST(InstalledComponents, ParsesTheTableAndRejectsBadLinesByNumber) {
    std::vector<InstalledComponentKey> keys;
    CString error;
    ASSERT_TRUE(ParseInstalledComponents(kTable, keys, error)) << error;
    // Three sections give three keys, even for a section with a single value.
    ASSERT_EQ(keys.size(), 3u);
    // The parent's spelling is normalised to "Keyboards".
    EXPECT_EQ(keys[1].path, "Keyboards\\VT420 PC");
    ASSERT_EQ(keys[2].values.size(), 2u);
    EXPECT_EQ(keys[2].values[0].type, REG_DWORD);
    // A dword is stored little-endian: 0x10001 becomes 01 00 01 00.
    EXPECT_EQ(keys[2].values[0].data, (std::vector<BYTE>{0x01, 0x00, 0x01, 0x00}));
    // String data carries its terminating zero byte.
    EXPECT_EQ(keys[0].values[0].data.back(), 0);

    struct Case {
        const char* table;
        const char* error;
    } bad[] = {
        {"x = 1\n", "line 1: value outside a section"},
        {"[Emulators\\VT100]\nno equals\n", "line 2: a value line is name = value"},
        {"[Other\\VT100]\n",
         "line 1: a section names Emulators\\, Keyboards\\, protocols\\ or App Paths\\ and a component"},
        {"[Emulators\\]\n",
         "line 1: a section names Emulators\\, Keyboards\\, protocols\\ or App Paths\\ and a component"},
        {"[Emulators\\a\\b]\n", "line 1: a component name holds no backslash"},
        {"\n[protocols\\x]\nType = dword:0x100000000\n",
         "line 3: dword: takes a number from 0 to 0xFFFFFFFF"},
        {"[protocols\\x]\nType = dword:-1\n", "line 2: dword: takes a number from 0 to 0xFFFFFFFF"},
        {"[Emulators\\VT100\n", "line 1: section without ]"},
    };
    // keys still holds the three entries from the first parse, so the empty check shows that a
    // failed parse clears them.
    for (const auto& c : bad) {
        EXPECT_FALSE(ParseInstalledComponents(c.table, keys, error)) << c.table;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(keys.empty());
    }
    // The shipped table parses.
    EXPECT_TRUE(ParseInstalledComponents(InstalledComponentsData(), keys, error)) << error;
}

TEST(InstalledComponents, RegistersOncePerTableUnlessForced) {
    // The trailing backslash lets parent and section names be appended directly.
    const char* root = "Software\\Corvane\\Quorbis 2007\\Common\\";
    // Opening the registry ran the first-run step with the shipped table.
    EXPECT_NE(ReadString("Software\\Corvane\\Quorbis 2007\\Common", kInstalledComponentsMarker),
              "<no value>");
    for (const char* parent : {"Emulators", "Keyboards", "protocols"}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::string(root) + parent).c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Not forced, yet this writes: the marker left by the first run stands for the shipped table,
    // not for kTable.
    ASSERT_TRUE(RegisterInstalledComponents(kTable, false));
    DWORD type = 0;
    EXPECT_EQ(ReadString((std::string(root) + "Emulators\\VT100").c_str(), "dll name", &type),
              std::string("qrtvt100.dll\0", 13));
    EXPECT_EQ(type, REG_SZ);
    // dword:106 reads back as 0x6a, little-endian.
    EXPECT_EQ(ReadString((std::string(root) + "protocols\\telnet").c_str(), "PolicyID", &type),
              std::string("\x6a\0\0\0", 4));
    EXPECT_EQ(type, REG_DWORD);

    // A second run with the same table leaves the user's changes alone; a forced run writes again.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::string(root) + "Emulators\\VT100").c_str(), 0, KEY_WRITE,
                           &key),
              ERROR_SUCCESS);
    // Two bytes, "x" and its zero, as a user's own edit would leave them.
    ASSERT_EQ(RegSetValueEx(key, "dll name", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Same table and not forced: the user's value survives.
    ASSERT_TRUE(RegisterInstalledComponents(kTable, false));
    EXPECT_EQ(ReadString((std::string(root) + "Emulators\\VT100").c_str(), "dll name"),
              std::string("x\0", 2));
    ASSERT_TRUE(RegisterInstalledComponents(kTable, true));
    EXPECT_EQ(ReadString((std::string(root) + "Emulators\\VT100").c_str(), "dll name"),
              std::string("qrtvt100.dll\0", 13));

    // "bad" names neither a known parent nor a component, so even a forced run fails.
    EXPECT_FALSE(RegisterInstalledComponents("[bad]\n", true));

    // A program registered by its Windows name lands under App Paths, "@" naming the key's default value.
    ASSERT_TRUE(RegisterInstalledComponents("[App Paths\\QRTTWIZ.EXE]\n@ = qrtwizte\n", true));
    // The App Paths parent maps to the Windows App Paths key, and an empty name reads the default
    // value written for "@".
    EXPECT_EQ(ReadString("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QRTTWIZ.EXE", "", &type),
              std::string("qrtwizte\0", 9));
    // The ping program's services lie below the product root.
    ASSERT_TRUE(RegisterInstalledComponents("[Ping\\Services\\telnet]\nPortNumber = dword:23\n", true));
    // The Ping parent lands beside Common, directly below the product root.
    EXPECT_EQ(ReadString("Software\\Corvane\\Quorbis 2007\\Ping\\Services\\telnet", "PortNumber", &type),
              std::string("\x17\0\0\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
}

// Registration sets the .Default user's Emulators default value to VT100 only while none is set,
// so a forced run keeps a user's choice.
TEST(InstalledComponents, TheDefaultUserTakesTheVT100UnlessATypeIsSet) {
    const char* path = ".Default\\Software\\Corvane\\Quorbis 2007\\Common\\Emulators";
    // std::string(text) stops at the first zero, so unlike ReadString the result carries no
    // terminator.
    auto defaultType = [&] {
        HKEY key = nullptr;
        char text[64] = "";
        DWORD size = sizeof text;
        if (RegOpenKeyEx(HKEY_USERS, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::string("<no key>");
        const bool found =
            RegQueryValueEx(key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found ? std::string(text) : std::string("<no value>");
    };
    ASSERT_TRUE(RegisterInstalledComponents(kTable, true));
    EXPECT_EQ(defaultType(), "VT100");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_USERS, path, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    // Five bytes: "WY60" and its zero.
    ASSERT_EQ(RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("WY60"), 5), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(RegisterInstalledComponents(kTable, true));
    EXPECT_EQ(defaultType(), "WY60");
}

// MRU Protocol follows the same rule: telnet is written only when no protocol is set.
TEST(InstalledComponents, TheDefaultUserConnectsWithTelnetUnlessAProtocolIsSet) {
    const char* common = ".Default\\Software\\Corvane\\Quorbis 2007\\Common";
    auto protocol = [&] {
        HKEY key = nullptr;
        char text[64] = "";
        DWORD size = sizeof text;
        if (RegOpenKeyEx(HKEY_USERS, common, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::string("<no key>");
        const bool found = RegQueryValueEx(key, "MRU Protocol", nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found ? std::string(text) : std::string("<no value>");
    };
    ASSERT_TRUE(RegisterInstalledComponents(kTable, true));
    EXPECT_EQ(protocol(), "telnet");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_USERS, common, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    // Four bytes: "ssh" and its zero.
    ASSERT_EQ(RegSetValueEx(key, "MRU Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>("ssh"), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(RegisterInstalledComponents(kTable, true));
    EXPECT_EQ(protocol(), "ssh");
}
