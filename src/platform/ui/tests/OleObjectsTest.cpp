// The servers a container can insert objects of: the installation registers the suite's own, a server
// registers itself, and only classes marked insertable with a program to start are listed.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Registry.h"
#include "platform/ui/OleObjects.h"

namespace {

using qrt::ui::InsertableServer;

bool Listed(const CString& progId) {
    const std::vector<InsertableServer> servers = qrt::ui::InsertableServers();
    return std::any_of(servers.begin(), servers.end(),
                       [&](const InsertableServer& server) { return server.progId == progId; });
}

void WriteKey(const CString& path, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                  static_cast<DWORD>(CString(text).size() + 1));
    RegCloseKey(key);
}

} // namespace

TEST(OleObjects, TheSuitesServersAreListedAndFoundByProgId) {
    // What the installation registers.
    InsertableServer rules;
    ASSERT_TRUE(qrt::ui::FindInsertableServer("QRTrules.Document", rules));
    EXPECT_EQ(rules.program, "qrtruled");
    EXPECT_EQ(rules.extension, ".zzr");
    EXPECT_EQ(rules.name, "Quorbis 2007 Active Rules File");
    InsertableServer session;
    ASSERT_TRUE(qrt::ui::FindInsertableServer("QRTterm.Document", session));
    EXPECT_EQ(session.program, "qrtterm");

    // A server that registers itself joins the list, in order of the names.
    ASSERT_TRUE(qrt::ui::RegisterInsertableServer(
        InsertableServer{"{00000000-0000-0000-0000-0000000000A1}", "Test.Sketch", "A Sketch", "sketcher", ".skt"}));
    const std::vector<InsertableServer> servers = qrt::ui::InsertableServers();
    ASSERT_GE(servers.size(), 3u);
    EXPECT_EQ(servers.front().progId, "Test.Sketch");
    EXPECT_TRUE(std::is_sorted(servers.begin(), servers.end(),
                               [](const InsertableServer& a, const InsertableServer& b) { return a.name < b.name; }));
    EXPECT_TRUE(Listed("QRTrules.Document"));
    EXPECT_TRUE(Listed("QRTterm.Document"));

    // A class that is not insertable, or has no program, is not offered; an unknown ProgID is not found.
    WriteKey("CLSID\\{00000000-0000-0000-0000-0000000000A2}", "Plain");
    WriteKey("CLSID\\{00000000-0000-0000-0000-0000000000A2}\\ProgID", "Test.Plain");
    WriteKey("CLSID\\{00000000-0000-0000-0000-0000000000A2}\\LocalServer32", "plain");
    WriteKey("CLSID\\{00000000-0000-0000-0000-0000000000A3}", "No Program");
    WriteKey("CLSID\\{00000000-0000-0000-0000-0000000000A3}\\ProgID", "Test.NoProgram");
    WriteKey("CLSID\\{00000000-0000-0000-0000-0000000000A3}\\Insertable", "");
    EXPECT_FALSE(Listed("Test.Plain"));
    EXPECT_FALSE(Listed("Test.NoProgram"));
    InsertableServer none;
    EXPECT_FALSE(qrt::ui::FindInsertableServer("Test.Plain", none));
    EXPECT_FALSE(qrt::ui::FindInsertableServer("No.Such.Thing", none));
    EXPECT_FALSE(qrt::ui::RegisterInsertableServer(InsertableServer{"", "Test.Bad", "Bad", "bad", ""}));
}
