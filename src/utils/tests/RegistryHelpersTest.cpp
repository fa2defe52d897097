#include "utils/RegistryHelpers.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/TestSupport.h"

namespace {

const char* const kUserCommon = "Software\\Corvane\\Quorbis 2007\\Common";
const char* const kDefaultCommon = ".Default\\Software\\Corvane\\Quorbis 2007\\Common";

void Put(HKEY root, const char* path, const char* name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string Stored(HKEY root, const char* path, const char* name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[256];
    DWORD size = sizeof buffer;
    LONG rc = RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(buffer, size) : "<no value>";
}

std::string Sz(const char* text) {
    return std::string(text) + '\0';
}

} // namespace

TEST(RegistryHelpers, ReadsFallBackToTheDefaultUserOnlyWhenMissingOrEmpty) {
    Put(HKEY_USERS, kDefaultCommon, "OnlyDefault", REG_SZ, Sz("from default"));
    Put(HKEY_USERS, kDefaultCommon, "EmptyInUser", REG_SZ, Sz("default text"));
    Put(HKEY_CURRENT_USER, kUserCommon, "EmptyInUser", REG_SZ, Sz(""));
    Put(HKEY_CURRENT_USER, kUserCommon, "EmptyNowhere", REG_SZ, Sz(""));
    Put(HKEY_USERS, kDefaultCommon, "EmptyBoth", REG_SZ, Sz(""));
    Put(HKEY_CURRENT_USER, kUserCommon, "EmptyBoth", REG_SZ, Sz(""));
    // The default user has no such key at all.
    Put(HKEY_CURRENT_USER, (std::string(kUserCommon) + "\\OnlyUserKey").c_str(), "Blank", REG_SZ, Sz(""));
    Put(HKEY_USERS, kDefaultCommon, "Expand", REG_SZ, Sz("fallback"));
    Put(HKEY_CURRENT_USER, kUserCommon, "Expand", REG_EXPAND_SZ, Sz("%HOME%"));
    Put(HKEY_USERS, (std::string(kDefaultCommon) + "\\OnlyDefaultKey").c_str(), "v", REG_SZ, Sz("deep"));
    Put(HKEY_LOCAL_MACHINE, kUserCommon, "Machine", REG_SZ, Sz("machine"));

    struct Case {
        HKEY root;
        const char* subKey;
        const char* name;
        int type;
        UINT result;
        const char* text; // the CString afterwards (it starts as "keep")
    } cases[] = {
        {HKEY_CURRENT_USER, "Common", "OnlyDefault", REG_SZ + REG_CSTRING, 13, "from default"},
        {HKEY_CURRENT_USER, "Common", "EmptyInUser", REG_SZ + REG_CSTRING, 13, "default text"},
        {HKEY_CURRENT_USER, "Common", "EmptyNowhere", REG_SZ + REG_CSTRING, 0, ""},
        {HKEY_CURRENT_USER, "Common", "EmptyBoth", REG_SZ + REG_CSTRING, 1, ""},
        {HKEY_CURRENT_USER, "Common\\OnlyUserKey", "Blank", REG_SZ + REG_CSTRING, 0, ""},
        {HKEY_CURRENT_USER, "Common", "Expand", REG_SZ + REG_CSTRING, 0, "keep"},
        {HKEY_CURRENT_USER, "Common", "Expand", REG_EXPAND_SZ + REG_CSTRING, 7, "%HOME%"},
        {HKEY_CURRENT_USER, "Common\\", "Expand", REG_EXPAND_SZ + REG_CSTRING, 7, "%HOME%"},
        {HKEY_CURRENT_USER, "Common\\OnlyDefaultKey", "v", REG_SZ + REG_CSTRING, 5, "deep"},
        {HKEY_CURRENT_USER, "Common", "Nowhere", REG_SZ + REG_CSTRING, 0, "keep"},
        {HKEY_LOCAL_MACHINE, "Common", "Machine", REG_SZ + REG_CSTRING, 8, "machine"},
        {HKEY_LOCAL_MACHINE, "Common", "OnlyDefault", REG_SZ + REG_CSTRING, 0, "keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.subKey) + " " + c.name);
        CString text = "keep";
        EXPECT_EQ(GetRegValue(c.root, c.subKey, c.name, c.type, &text, 0, 1), c.result);
        EXPECT_EQ(text, c.text);
    }
    // Read together, the values of one key come out as read one by one, the fall-back included.
    std::vector<CString> texts;
    std::vector<RegValueRead> batch;
    std::vector<const Case*> batched;
    for (const auto& c : cases)
        if (c.root == HKEY_CURRENT_USER && std::string(c.subKey) == "Common")
            batched.push_back(&c);
    texts.assign(batched.size(), "keep");
    for (std::size_t i = 0; i < batched.size(); ++i)
        batch.push_back({batched[i]->name, batched[i]->type, &texts[i], 0, 99});
    GetRegValues(HKEY_CURRENT_USER, "Common", batch.data(), static_cast<UINT>(batch.size()), 1);
    for (std::size_t i = 0; i < batched.size(); ++i) {
        SCOPED_TRACE(std::string("together: ") + batched[i]->name);
        EXPECT_EQ(batch[i].result, batched[i]->result);
        EXPECT_EQ(texts[i], batched[i]->text);
    }
    // Without the prefix flag the path is taken as it is.
    CString text;
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kUserCommon, "Machine", REG_SZ + REG_CSTRING, &text, 0, 0), 8u);
    // A size query answers whatever the type and does not fall back.
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common", "Expand", REG_DWORD, nullptr, 0, 1), 7u);
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common", "OnlyDefault", REG_SZ, nullptr, 0, 1), 0u);
}

TEST(RegistryHelpers, RawReadsStayInsideTheCallersBuffer) {
    std::string sixty(60, '\x5A');
    Put(HKEY_CURRENT_USER, kUserCommon, "Binary", REG_BINARY, sixty);
    Put(HKEY_CURRENT_USER, kUserCommon, "Dword", REG_DWORD, std::string("\x2A\0\0\0", 4));
    Put(HKEY_CURRENT_USER, kUserCommon, "Text", REG_SZ, Sz("user"));

    struct Case {
        const char* name;
        int type;
        UINT size;
        UINT result;
        size_t written; // bytes changed at the start of the buffer
    } cases[] = {
        {"Binary", REG_BINARY, 50, 60, 0}, // too small: the size tells, the buffer is untouched
        {"Binary", REG_BINARY, 60, 60, 60}, {"Dword", REG_DWORD, 0, 4, 4}, // size 0: a DWORD's four bytes
        {"Dword", REG_DWORD, 4, 4, 4},      {"Dword", REG_DWORD, 2, 0, 0}, {"Text", REG_SZ, 5, 5, 5},
        {"Text", REG_SZ, 4, 0, 0},          {"Text", REG_SZ, 0, 0, 0}, // no size, no idea of the buffer:
                                                                       // nothing is written
        {"Dword", REG_SZ, 64, 0, 0},                                   // type mismatch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.size));
        std::string buffer(64, '?');
        EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common", c.name, c.type, buffer.data(), c.size, 1),
                  c.result);
        EXPECT_EQ(buffer.find_first_of('?'), c.written);
    }
    // Values longer than the helper reads at once keep the same rules.
    const std::string long600(600, '\x4C');
    Put(HKEY_CURRENT_USER, kUserCommon, "LongBinary", REG_BINARY, long600);
    Put(HKEY_CURRENT_USER, kUserCommon, "LongText", REG_SZ, Sz(std::string(599, 't').c_str()));
    std::string buffer(700, '?');
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common", "LongBinary", REG_BINARY, buffer.data(), 599, 1),
              600u);
    EXPECT_EQ(buffer, std::string(700, '?'));
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common", "LongBinary", REG_BINARY, buffer.data(), 700, 1),
              600u);
    EXPECT_EQ(buffer, long600 + std::string(100, '?'));
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common", "LongText", REG_BINARY, buffer.data(), 700, 1), 0u);
    CString text;
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common", "LongText", REG_SZ + REG_CSTRING, &text, 0, 1), 600u);
    EXPECT_EQ(text, std::string(599, 't'));
}

TEST(RegistryHelpers, WritesCreateKeysWithTheirClassAndCountBytesByType) {
    DWORD number = 7;
    const char* text = "abc\0def\0";
    CString string = "from a string";
    struct Case {
        const char* name;
        int type;
        const void* data;
        UINT size;
        DWORD storedType;
        std::string stored;
    } cases[] = {
        {"dword", REG_DWORD, &number, 100, REG_DWORD, std::string("\x07\0\0\0", 4)},
        {"none", REG_NONE, text, 8, REG_NONE, ""},
        {"sz", REG_SZ, text, 0, REG_SZ, Sz("abc")},
        {"multi", REG_MULTI_SZ, text, 9, REG_MULTI_SZ, Sz("abc")},
        {"binary", REG_BINARY, text, 6, REG_BINARY, std::string("abc\0de", 6)},
        {"string", REG_EXPAND_SZ + REG_CSTRING, &string, 0, REG_EXPAND_SZ, Sz("from a string")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, "Common\\Written", c.name, c.type, c.data, c.size, 1));
        DWORD type = 0;
        EXPECT_EQ(
            Stored(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Written", c.name, &type),
            c.stored);
        EXPECT_EQ(type, c.storedType);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Written", 0, KEY_READ,
                           &key),
              ERROR_SUCCESS);
    char keyClass[8];
    DWORD classSize = sizeof keyClass;
    ASSERT_EQ(RegQueryInfoKey(key, keyClass, &classSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(keyClass, "KV95");
    RegCloseKey(key);

    DeleteRegValue(HKEY_CURRENT_USER, "Common\\Written", "DWORD", 1);
    DeleteRegValue(HKEY_CURRENT_USER, "Common\\Missing", "dword", 1); // nothing to report
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, "Common\\Written", "dword", REG_DWORD, &number, 4, 1), 0u);

    struct DataSize {
        int type;
        const void* data;
        DWORD bytes;
    } sizes[] = {{REG_SZ, "abc", 4},
                 {REG_EXPAND_SZ, "", 1},
                 {REG_MULTI_SZ, text, 4},
                 {REG_DWORD, nullptr, 4},
                 {REG_DWORD_BIG_ENDIAN, &number, 4},
                 {REG_BINARY, text, 0},
                 {REG_NONE, text, 0},
                 {REG_SZ, nullptr, 0}};
    for (const auto& s : sizes)
        EXPECT_EQ(GetRegDataSize(s.type, s.data), s.bytes) << s.type;
}

TEST(RegistryHelpers, ServerAndSharedVariantsUseTheirBranchesWithoutFallBack) {
    DWORD value = 5;
    ASSERT_TRUE(SetServerRegValue(HKEY_CURRENT_USER, "Ports", "count", REG_DWORD, &value, 4, 1));
    value = 6;
    ASSERT_TRUE(SetSharedRegValue(HKEY_CURRENT_USER, "Ports", "count", REG_DWORD, &value, 4, 1));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Server\\Ports", "count"),
              std::string("\x05\0\0\0", 4));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Shared\\Ports", "count"),
              std::string("\x06\0\0\0", 4));
    DWORD read = 0;
    EXPECT_EQ(GetServerRegValue(HKEY_CURRENT_USER, "Ports", "count", REG_DWORD, &read, 4, 1), 4u);
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(GetSharedRegValue(HKEY_CURRENT_USER, "Ports", "count", REG_DWORD, &read, 4, 1), 4u);
    EXPECT_EQ(read, 6u);

    Put(HKEY_USERS, ".Default\\Software\\Corvane\\Quorbis 2007\\Server\\Ports", "only default", REG_DWORD,
        std::string(4, '\1'));
    EXPECT_EQ(GetServerRegValue(HKEY_CURRENT_USER, "Ports", "only default", REG_DWORD, &read, 4, 1), 0u);
    EXPECT_EQ(GetServerRegValue(HKEY_CURRENT_USER, "Ports\\", "count", REG_DWORD, &read, 4, 1), 4u);

    std::unique_ptr<CStringArray> names(EnumServerRegKey(HKEY_CURRENT_USER, "", 1));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, CStringArray{"Ports"});
    names.reset(EnumSharedRegKey(HKEY_CURRENT_USER, "Ports", 1));
    EXPECT_FALSE(names);
    DeleteSharedRegValue(HKEY_CURRENT_USER, "Ports", "count", 1);
    DeleteServerRegValue(HKEY_CURRENT_USER, "Ports", "count", 1);
    EXPECT_EQ(GetSharedRegValue(HKEY_CURRENT_USER, "Ports", "count", REG_DWORD, nullptr, 0, 1), 0u);
    EXPECT_EQ(GetServerRegValue(HKEY_CURRENT_USER, "Ports", "count", REG_DWORD, nullptr, 0, 1), 0u);
}

TEST(RegistryHelpers, EnumerationDeletionAndSaving) {
    std::unique_ptr<CStringArray> names(EnumRegKey(HKEY_CURRENT_USER, "Common\\Enum", 1));
    EXPECT_FALSE(names); // missing
    DWORD one = 1;
    for (const char* key : {"Common\\Enum\\b", "Common\\Enum\\A", "Common\\Enum\\c"})
        ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, key, "z", REG_DWORD, &one, 4, 1));
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, "Common\\Enum\\b", "a", REG_DWORD, &one, 4, 1));
    names.reset(EnumRegKey(HKEY_CURRENT_USER, "Common\\Enum", 1));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (CStringArray{"A", "b", "c"}));
    names.reset(EnumRegKey(HKEY_CURRENT_USER, "Common\\Enum\\b", 1));
    EXPECT_FALSE(names); // no subkeys
    names.reset(EnumRegValues(HKEY_CURRENT_USER, "Common\\Enum\\b", 1));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (CStringArray{"z", "a"}));

    std::string file = qrt::test::TestHome() + "/enum.qrtreg";
    EXPECT_EQ(SaveRegistryBranch(HKEY_CURRENT_USER, "Common\\Enum", file.c_str(), 1), ERROR_SUCCESS);
    EXPECT_EQ(qrt::test::ReadFile(file).substr(0, 9), "QRTREG 1\n");
    EXPECT_EQ(SaveRegistryBranch(HKEY_CURRENT_USER, "Common\\Enum", file.c_str(), 1), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(SaveRegistryBranch(HKEY_CURRENT_USER, "Common\\Nothing", file.c_str(), 1),
              ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, "Common\\Enum", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, "Common\\Enum\\A", 1), ERROR_SUCCESS);
    EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, "Common\\Enum\\A", 1), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(IsRegistryWriteable(HKEY_CLASSES_ROOT));
    // The probe key is gone again (the installation's own classes stay).
    names.reset(EnumRegKey(HKEY_CLASSES_ROOT, "", 0));
    const CString probe = "QRTTEST" + std::to_string(getpid());
    if (names) {
        for (const CString& name : *names)
            EXPECT_NE(name, probe);
    }
}

TEST(RegistryHelpers, UpgradeUserLevelTurnsTextIntoANumberOnce) {
    const char* emulators = ".Default\\Software\\Corvane\\Quorbis 2007\\Common\\Emulators";
    const char* userEmulators = "Software\\Corvane\\Quorbis 2007\\Common\\Emulators";
    Put(HKEY_USERS, emulators, "user level", REG_SZ, Sz("1"));
    Put(HKEY_CURRENT_USER, userEmulators, "user level", REG_SZ, Sz("0"));
    for (int run = 0; run < 2; ++run) {
        UpgradeUserLevel();
        DWORD type = 0;
        EXPECT_EQ(Stored(HKEY_USERS, emulators, "user level", &type), std::string("\0\0\0\0", 4));
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(Stored(HKEY_CURRENT_USER, userEmulators, "user level", &type), std::string("\3\0\0\0", 4));
        EXPECT_EQ(type, REG_DWORD);
    }
    // Not a number counts as 0.
    Put(HKEY_CURRENT_USER, userEmulators, "user level", REG_SZ, Sz("admin"));
    UpgradeUserLevel();
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, userEmulators, "user level"), std::string("\3\0\0\0", 4));
}

TEST(RegistryHelpers, InstalledEmulatorsAndProtocolsAreFoundByLibraryName) {
    const char* emulators = "Software\\Corvane\\Quorbis 2007\\Common\\Emulators";
    Put(HKEY_LOCAL_MACHINE, (std::string(emulators) + "\\VT220").c_str(), "dll name", REG_SZ,
        Sz("qrtvt220.dll"));
    Put(HKEY_LOCAL_MACHINE, (std::string(emulators) + "\\VT100").c_str(), "dll name", REG_SZ,
        Sz("QRTVT100.DLL"));
    Put(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis 2007\\Common\\protocols\\telnet", "dll name", REG_SZ,
        Sz("qrttlnet.dll"));

    struct Case {
        const char* library;
        const char* name;
    } cases[] = {{"qrtvt100.dll", "VT100"}, {"QrtVt220.DLL", "VT220"}, {"qrtnosuch.dll", "unchanged"}};
    for (const auto& c : cases) {
        CString name = "unchanged";
        EXPECT_TRUE(GetTerminalNameFromDLLName(c.library, &name));
        EXPECT_EQ(name, c.name) << c.library;
    }

    char buffer[8];
    std::memset(buffer, '?', sizeof buffer);
    EXPECT_TRUE(GetProtocolDLLName("TELNET", buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("qrttlne\0", 8));
    char large[64] = "untouched";
    EXPECT_TRUE(GetProtocolDLLName("telnet", large, sizeof large));
    EXPECT_STREQ(large, "qrttlnet.dll");
    std::strcpy(large, "untouched");
    EXPECT_FALSE(GetProtocolDLLName("rlogin", large, sizeof large)); // not installed
    EXPECT_FALSE(GetProtocolDLLName("telnet", large, 0));
    EXPECT_STREQ(large, "untouched");
}

TEST(RegistryHelpers, InstallationDirectoryIsTheProgramFolder) {
    CString directory;
    EXPECT_EQ(GetInstallationDirectory(&directory), 0);
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    EXPECT_EQ(std::filesystem::weakly_canonical(directory),
              std::filesystem::weakly_canonical(qrt::test::BinaryDir() + "/"));
}
