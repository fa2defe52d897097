#include "platform/Registry.h"
#include "platform/RegistryTransaction.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestSupport.h"

namespace {

// A key below HKEY_CURRENT_USER, created for one test and closed at the end.
struct TestKey {
    HKEY key = nullptr;
    explicit TestKey(const char* path, DWORD options = REG_OPTION_NON_VOLATILE,
                     REGSAM access = KEY_ALL_ACCESS, const char* keyClass = nullptr) {
        EXPECT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, keyClass, options, access, nullptr, &key, nullptr),
            ERROR_SUCCESS)
            << path;
    }
    ~TestKey() { RegCloseKey(key); }
    operator HKEY() const { return key; }
};

LONG SetString(HKEY key, const char* name, const std::string& text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
}

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        LONG rc = RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            return names;
        }
        EXPECT_EQ(size, std::string(name).size());
        names.push_back(name);
    }
}

std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        LONG rc = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.push_back(name);
    }
}

LONG OpenCurrentUser(const char* path, HKEY* key, REGSAM access = KEY_READ) {
    return RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, access, key);
}

} // namespace

TEST(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
    TestKey key("Case\\MixedCase");
    HKEY other = nullptr;
    ASSERT_EQ(OpenCurrentUser("CASE\\mixedcase", &other), ERROR_SUCCESS);
    RegCloseKey(other);
    TestKey utf8("Case\\Größe");
    ASSERT_EQ(OpenCurrentUser("case\\GRößE", &other), ERROR_SUCCESS);
    RegCloseKey(other);

    TestKey parent("Case");
    EXPECT_EQ(SubkeyNames(parent), (std::vector<std::string>{"Größe", "MixedCase"}));

    ASSERT_EQ(SetString(key, "Value Name", "first"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "VALUE NAME", "second"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{"Value Name"});
    char text[16];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(key, "value name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "second");
}

TEST(Registry, SubkeysEnumerateInNameOrderAndValuesInCreationOrder) {
    TestKey key("Order");
    for (const char* name : {"b", "C", "a", "_x", "B2"})
        TestKey sub((std::string("Order\\") + name).c_str());
    // Names are ordered upper-cased, so '_' (after 'Z') follows the letters.
    EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"a", "b", "B2", "C", "_x"}));

    for (const char* name : {"z", "a", "M"})
        ASSERT_EQ(SetString(key, name, name), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "a", "rewritten keeps its place"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"z", "a", "M"}));

    char name[2];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    size = 2;
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    size = 1;
    EXPECT_EQ(RegEnumValue(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST(Registry, ValuesKeepTypeAndBytesAndReportTheirSize) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"sz", REG_SZ, std::string("text\0", 5)},
        {"expand", REG_EXPAND_SZ, std::string("%HOME%\\x\0", 9)},
        {"binary", REG_BINARY, std::string("\x00\x01\xff\x80", 4)},
        {"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {"bigendian", REG_DWORD_BIG_ENDIAN, std::string("\x12\x34\x56\x78", 4)},
        {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"none", REG_NONE, std::string()},
        {"", REG_SZ, std::string("default value\0", 14)},
    };
    TestKey key("Types");
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueEx(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS)
            << c.name;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 99, size = 0;
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.bytes.size());

        std::string buffer(c.bytes.size() + 4, '?');
        size = static_cast<DWORD>(buffer.size());
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(buffer.substr(0, size), c.bytes);

        if (!c.bytes.empty()) {
            std::string small(c.bytes.size() - 1, '?');
            size = static_cast<DWORD>(small.size());
            EXPECT_EQ(
                RegQueryValueEx(key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(small.data()), &size),
                ERROR_MORE_DATA);
            EXPECT_EQ(size, c.bytes.size());
            EXPECT_EQ(small, std::string(c.bytes.size() - 1, '?'));
        }
    }
    // NULL and "" both name the default value.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "sz"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, "sz", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, QueryInfoKeyCountsAndLongestNames) {
    TestKey key("Info", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, "KV95");
    TestKey a("Info\\short", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, "class");
    TestKey b("Info\\a longer name");
    ASSERT_EQ(SetString(key, "v", "12345678"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "longest value name", ""), ERROR_SUCCESS);

    char keyClass[8];
    DWORD classSize = sizeof keyClass, subKeys = 0, maxSubKey = 0, maxClass = 0, values = 0, maxName = 0,
          maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key, keyClass, &classSize, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                              &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(keyClass, "KV95");
    EXPECT_EQ(classSize, 4u);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 13u);
    EXPECT_EQ(maxClass, 5u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 18u);
    EXPECT_EQ(maxData, 9u);

    TestKey empty("Info\\short\\empty");
    ASSERT_EQ(RegQueryInfoKey(empty, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                              &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys + maxSubKey + values + maxName + maxData, 0u);
}

TEST(Registry, PathsDispositionAndTheDefaultUser) {
    struct Case {
        const char* path;
        LONG open;
    } cases[] = {
        {"Paths\\Leaf", ERROR_SUCCESS},
        {"Paths\\Leaf\\", ERROR_SUCCESS},
        {"paths\\LEAF", ERROR_SUCCESS},
        {"Paths\\Missing", ERROR_FILE_NOT_FOUND},
        {"\\Paths\\Leaf", ERROR_BAD_PATHNAME},
        {"Paths\\\\Leaf", ERROR_BAD_PATHNAME},
        {"", ERROR_SUCCESS},
    };
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Paths\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "PATHS\\leaf\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    for (const auto& c : cases) {
        EXPECT_EQ(OpenCurrentUser(c.path, &key), c.open) << c.path;
        if (c.open == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    std::string tooLong(256, 'x');
    EXPECT_EQ(OpenCurrentUser(tooLong.c_str(), &key), ERROR_INVALID_PARAMETER);

    ASSERT_EQ(RegOpenKeyEx(HKEY_USERS, ".DEFAULT", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST(Registry, DeleteKeyOnlyDeletesLeaves) {
    TestKey leaf("Delete\\Branch\\Leaf");
    TestKey parent("Delete");
    ASSERT_EQ(SetString(leaf, "v", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(parent, "Branch"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(parent, "Branch\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Delete\\Branch\\LEAF"), ERROR_SUCCESS);
    // A handle to a deleted key fails from then on.
    EXPECT_EQ(SetString(leaf, "v", "y"), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(leaf, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKey(parent, "Branch"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{});
    // Re-creating the name gives a new, empty key.
    TestKey again("Delete\\Branch\\Leaf");
    EXPECT_EQ(RegQueryValueEx(again, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

// Deletes a key below HKEY_CURRENT_USER ("Remade\\Inner") and, given a text, makes it again with that
// value.
QRT_TEST_CHILD(RemakeKey) {
    if (RegDeleteKey(HKEY_CURRENT_USER, "Remade\\Inner") != ERROR_SUCCESS)
        return 1;
    if (args.empty())
        return 0;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Remade\\Inner", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return 2;
    LONG rc = SetString(key, "v", args.at(0));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : 3;
}

// A path opened once is opened again after another process deleted and remade its key: the new key is
// found, and a deleted one is missing.
TEST(Registry, PathsFollowKeysRemadeByAnotherProcess) {
    auto valueAt = [](const char* path) -> std::string {
        HKEY key = nullptr;
        if (LONG rc = OpenCurrentUser(path, &key); rc != ERROR_SUCCESS)
            return "open " + std::to_string(rc);
        char text[16] = {};
        DWORD size = sizeof text;
        LONG rc = RegQueryValueEx(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::string(text) : "query " + std::to_string(rc);
    };
    {
        TestKey inner("Remade\\Inner");
        ASSERT_EQ(SetString(inner, "v", "first"), ERROR_SUCCESS);
    }
    EXPECT_EQ(valueAt("Remade\\Inner"), "first");
    EXPECT_EQ(valueAt("remade\\INNER\\"), "first");
    ASSERT_EQ(qrt::test::RunChild("RemakeKey", {"second"}), 0);
    EXPECT_EQ(valueAt("Remade\\Inner"), "second");
    EXPECT_EQ(valueAt("remade\\INNER\\"), "second");
    ASSERT_EQ(qrt::test::RunChild("RemakeKey", {}), 0);
    EXPECT_EQ(valueAt("Remade\\Inner"), "open " + std::to_string(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(valueAt("remade\\INNER\\"), "open " + std::to_string(ERROR_FILE_NOT_FOUND));
}

TEST(Registry, HandleAccessIsChecked) {
    TestKey create("Access");
    ASSERT_EQ(SetString(create, "v", "x"), ERROR_SUCCESS);
    struct Case {
        REGSAM access;
        LONG query, set, enumerate;
    } cases[] = {
        {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_NO_MORE_ITEMS},
        {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {0x80000000u /* generic read */, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_NO_MORE_ITEMS},
        {0x02000000u /* maximum allowed */, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_NO_MORE_ITEMS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        HKEY key = nullptr;
        ASSERT_EQ(OpenCurrentUser("Access", &key, c.access), ERROR_SUCCESS);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, nullptr, &size), c.query);
        EXPECT_EQ(SetString(key, "v", "y"), c.set);
        EXPECT_EQ(RegDeleteValue(key, "nothing"),
                  c.set == ERROR_SUCCESS ? LONG{ERROR_FILE_NOT_FOUND} : c.set);
        char name[8];
        size = sizeof name;
        EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), c.enumerate);
        RegCloseKey(key);
    }
}

QRT_TEST_CHILD(CreateVolatileKeys) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, args.at(0).c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    if (SetString(key, "v", "x") != ERROR_SUCCESS)
        return 2;
    HKEY stays = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, args.at(1).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &stays, nullptr) != ERROR_SUCCESS)
        return 3;
    return 0;
}

TEST(Registry, VolatileKeysEndWithTheirProcess) {
    TestKey parent("Volatile");
    ASSERT_EQ(qrt::test::RunChild("CreateVolatileKeys", {"Volatile\\OfChild\\Deep", "Volatile\\Stays"}), 0);
    HKEY key = nullptr;
    EXPECT_EQ(OpenCurrentUser("Volatile\\OfChild", &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(OpenCurrentUser("Volatile\\Stays", &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // This process's own volatile keys outlive the sweep; only volatile keys go below them.
    TestKey mine("Volatile\\Mine", REG_OPTION_VOLATILE);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyEx(mine, "Durable", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    ASSERT_EQ(RegCreateKeyEx(mine, "AlsoVolatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
    ASSERT_EQ(qrt::test::RunChild("CreateVolatileKeys", {"Volatile\\Other", "Volatile\\Stays"}), 0);
    ASSERT_EQ(OpenCurrentUser("Volatile\\Mine\\AlsoVolatile", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(OpenCurrentUser("Volatile\\Other", &key), ERROR_FILE_NOT_FOUND);
}

QRT_TEST_CHILD(WriteManyValues) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Concurrent\\Shared", 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    for (int i = 0; i < 500; ++i) {
        std::string name = args.at(0) + std::to_string(i);
        DWORD value = static_cast<DWORD>(i);
        if (RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) !=
            ERROR_SUCCESS)
            return 2;
        // Each writer also creates keys of its own in the shared parent.
        if (i % 50 == 0) {
            HKEY sub = nullptr;
            if (RegCreateKeyEx(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
                ERROR_SUCCESS)
                return 3;
            RegCloseKey(sub);
        }
    }
    RegCloseKey(key);
    return 0;
}

TEST(Registry, ConcurrentWritersLoseNothing) {
    int first = qrt::test::StartChild("WriteManyValues", {"A"});
    int second = qrt::test::StartChild("WriteManyValues", {"B"});
    ASSERT_EQ(qrt::test::WaitChild(first, 60000), 0);
    ASSERT_EQ(qrt::test::WaitChild(second, 60000), 0);
    HKEY key = nullptr;
    ASSERT_EQ(OpenCurrentUser("Concurrent\\Shared", &key), ERROR_SUCCESS);
    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1000u);
    EXPECT_EQ(subKeys, 20u);
    for (const char* writer : {"A", "B"}) {
        for (int i = 0; i < 500; ++i) {
            std::string name = writer + std::to_string(i);
            DWORD value = 0, size = sizeof value, type = 0;
            ASSERT_EQ(
                RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
                << name;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(GetRegistryDatabasePath() + "-wal"));
}

// Reads the counter and writes it back one higher, args[0] times, each time in one transaction.
QRT_TEST_CHILD(CountInTransactions) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Transactions\\Counted", 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    for (int i = 0; i < std::stoi(args.at(0)); ++i) {
        const LONG rc = RegTransaction([key]() -> LONG {
            DWORD count = 0, size = sizeof count;
            RegQueryValueEx(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
            ++count;
            return RegSetValueEx(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
        });
        if (rc != ERROR_SUCCESS)
            return 2;
    }
    RegCloseKey(key);
    return 0;
}

// A value read and written back in one transaction loses no other process's change made meanwhile; a
// transaction whose body fails leaves nothing, and a call in it that fails undoes only its own part.
TEST(Registry, TransactionsReadAndWriteAsOne) {
    int first = qrt::test::StartChild("CountInTransactions", {"200"});
    int second = qrt::test::StartChild("CountInTransactions", {"200"});
    ASSERT_EQ(qrt::test::WaitChild(first, 60000), 0);
    ASSERT_EQ(qrt::test::WaitChild(second, 60000), 0);
    TestKey key("Transactions\\Counted");
    DWORD count = 0, size = sizeof count;
    ASSERT_EQ(RegQueryValueEx(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 400u);

    EXPECT_EQ(RegTransaction([&key]() -> LONG {
                  SetString(key, "Undone", "x");
                  return ERROR_CANTWRITE;
              }),
              ERROR_CANTWRITE);
    EXPECT_EQ(RegQueryValueEx(key, "Undone", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegTransaction([&key]() -> LONG {
                  SetString(key, "Kept", "y");
                  EXPECT_EQ(RegDeleteValue(key, "Missing"), ERROR_FILE_NOT_FOUND);
                  return RegTransaction([&key] { return SetString(key, "Inner", "z"); });
              }),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Count", "Kept", "Inner"}));
}

TEST(Registry, SaveKeyWritesTheBranchToANewPrivateFile) {
    TestKey root("Save\\Root", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, "KV95");
    TestKey b("Save\\Root\\b");
    TestKey a("Save\\Root\\A \"quoted\"\\deeper");
    TestKey gone("Save\\Root\\volatile", REG_OPTION_VOLATILE);
    ASSERT_EQ(SetString(root, "Name", "x\\y"), ERROR_SUCCESS);
    DWORD number = 0x01020304;
    ASSERT_EQ(RegSetValueEx(b, "", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(b, "empty\t", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);

    std::string file = qrt::test::TestHome() + "/branch.qrtreg";
    ASSERT_EQ(RegSaveKey(root, file.c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(qrt::test::ReadFile(file), "QRTREG 1\n"
                                         "K \"\"\n"
                                         "C \"KV95\"\n"
                                         "V \"Name\" 1 785c7900\n"
                                         "K \"A \\\"quoted\\\"\"\n"
                                         "K \"A \\\"quoted\\\"\\\\deeper\"\n"
                                         "K \"b\"\n"
                                         "V \"\" 4 04030201\n"
                                         "V \"empty\\x09\" 0 -\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RegSaveKey(root, file.c_str(), nullptr), ERROR_ALREADY_EXISTS);

    HKEY valuesOnly = nullptr;
    ASSERT_EQ(OpenCurrentUser("Save\\Root", &valuesOnly, KEY_QUERY_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(RegSaveKey(valuesOnly, (file + "2").c_str(), nullptr), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_FALSE(std::filesystem::exists(file + "2"));
    RegCloseKey(valuesOnly);
    EXPECT_EQ(RegFlushKey(root), ERROR_SUCCESS);
}
