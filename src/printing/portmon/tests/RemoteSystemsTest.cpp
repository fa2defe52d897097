// Remote system lists and defaults: the registry MRU of the standard product, the nodes of the Harlow
// variant's INI files and the remote printer host list.
#include <gtest/gtest.h>

#include "MonitorState.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/UserName.h"
#include "printing/portmon/CPrinterPort.h"
#include "printing/portmon/RemoteSystems.h"

namespace {

// The variant's first flag selects the Harlow lookups in the INI files, and its second turns host
// support on for the standard variant, as the last check of the first test shows.
const RemoteSystemVariant kStandard{false, false};
const RemoteSystemVariant kHarlow{true, false};

class RemoteSystems : public ::testing::Test {
protected:
    // Each test starts from cleared monitor state, so the first test can expect an empty host list
    // and the last test an absent registry key.
    void SetUp() override { ClearMonitorState(); }
};

// The user expected when no other user is known; size starts as the buffer's 100 bytes.
CString LogonName() {
    char name[100] = {};
    DWORD size = sizeof name;
    GetUserName(name, &size);
    return name;
}

TEST_F(RemoteSystems, StandardVariantRemembersHostsAndTheirUsers) {
    CStringArray hosts;
    EXPECT_EQ(GetMRUHosts(hosts), 0);
    // A host that was never added still gets a user: the logon name.
    EXPECT_EQ(GetHostUser(kStandard, "pc2"), LogonName());
    AddRemoteSystem("pc1", "anne");
    AddRemoteSystem("pc2", "bob");
    // Adding pc2 again replaces its user instead of listing it twice, so there are 2 hosts, most
    // recent first.
    AddRemoteSystem("pc2", "carl");
    EXPECT_EQ(GetMRUHosts(hosts), 2);
    EXPECT_EQ(hosts, (CStringArray{"pc2", "pc1"}));
    EXPECT_EQ(GetHostUser(kStandard, "pc2"), "carl");
    EXPECT_EQ(GetHostUser(kStandard, "pc1"), "anne");
    EXPECT_TRUE(IsNodeOnTcpIp(kStandard, "anything"));
    EXPECT_FALSE(IsHostSupportAvailable(kStandard, "pc1"));
    EXPECT_TRUE(IsHostSupportAvailable({false, true}, "pc1"));
}

TEST_F(RemoteSystems, DefaultsFromThePortName) {
    // The name is cut at its first space, and a name without one comes back whole.
    EXPECT_EQ(FirstWord("laser 2"), "laser");
    EXPECT_EQ(FirstWord("queue1"), "queue1");
    EXPECT_EQ(MakeDefaultHssCommand("queue1"), "lp -c -d queue1 %R;rm %R");
    EXPECT_EQ(MakeDefaultHssCommand("laser 2"), "lp -c -d laser %R;rm %R");
    // What is proposed is what the port's pages take: no character a queue refuses, whole letters, and
    // the command within a port's value.
    const CString hundred(100, 'q');
    // Each case names a port and the queue proposed for it. The 100 q's are cut to 99 bytes, and
    // the tab ends the name. A two-byte letter followed by 98 x's keeps the letter and 97 x's.
    // When the letter would straddle the 99th byte, it is dropped and only the 98 x's remain.
    struct Case {
        CString name, queue;
    } cases[] = {{hundred, CString(99, 'q')},
                 {"tab\tbed name", "tab"},
                 {CString("\xC3\xBC") + CString(98, 'x'), CString("\xC3\xBC") + CString(97, 'x')},
                 {CString(98, 'x') + "\xC3\xBC", CString(98, 'x')}};
    for (const Case& c : cases)
        EXPECT_EQ(DefaultQueue(c.name), c.queue) << c.name;
    // The 9 bytes of "lp -c -d " and the 9 of " %R;rm %R" leave 81 queue bytes, so the command is
    // 99 bytes, which the next check says is kPortValueBytes.
    EXPECT_EQ(MakeDefaultHssCommand(hundred), "lp -c -d " + CString(81, 'q') + " %R;rm %R");
    EXPECT_EQ(MakeDefaultHssCommand(hundred).size(), kPortValueBytes);
}

TEST_F(RemoteSystems, HarlowNodesComeFromTheSetupFiles) {
    // Harlow nodes are listed in quorb.ini as node=transport, and each node has its own
    // quorbis-NODE section. The transports are listed in ziz.ini, with an optional
    // TRANSPORT-transport section.
    WritePrivateProfileString("quorbis-nodes", "alpha", "tcp", "quorb.ini");
    WritePrivateProfileString("quorbis-nodes", "box", "LOCAL", "quorb.ini");
    WritePrivateProfileString("quorbis-nodes", "gamma", "lower", "quorb.ini");
    WritePrivateProfileString("quorbis-nodes", "delta", "serial", "quorb.ini");
    WritePrivateProfileString("quorbis-gamma", "hostsupport", "Yes", "quorb.ini");
    WritePrivateProfileString("quorbis-alpha", "username", "ann", "quorb.ini");
    WritePrivateProfileString("ziz-transports", "tcp", "1", "ziz.ini");
    WritePrivateProfileString("ziz-transports", "lower", "1", "ziz.ini");
    WritePrivateProfileString("lower-transport", "family", "af_inet", "ziz.ini");

    EXPECT_TRUE(IsNodeOnTcpIp(kHarlow, "alpha"));   // listed transport without "family"
    EXPECT_FALSE(IsNodeOnTcpIp(kHarlow, "gamma"));  // "family" in lower case
    EXPECT_FALSE(IsNodeOnTcpIp(kHarlow, "delta"));  // transport not in ziz.ini
    EXPECT_TRUE(IsNodeOnTcpIp(kHarlow, "nowhere")); // no transport at all
    // A "Yes" under hostsupport enables it, and alpha has no such key.
    EXPECT_TRUE(IsHostSupportAvailable(kHarlow, "gamma"));
    EXPECT_FALSE(IsHostSupportAvailable(kHarlow, "alpha"));
    // A username key replaces the logon name.
    EXPECT_EQ(GetHostUser(kHarlow, "alpha"), "ann");
    EXPECT_EQ(GetHostUser(kHarlow, "gamma"), LogonName());

    // The list is replaced, not appended to, and the count is returned.
    CStringArray nodes = {"stale"};
    EXPECT_EQ(GetNodeList(kHarlow, nodes), 2);
    EXPECT_EQ(nodes, (CStringArray{"alpha", "gamma"})); // box is local, delta unreachable
    // The standard variant counts every node as on TCP/IP, so delta counts here too.
    EXPECT_EQ(GetNodeList(kStandard, nodes), 3);        // every node that is not local
}

TEST_F(RemoteSystems, RemotePrinterHostListIsKeptOnlyWhereItsKeyExists) {
    const char* key = "Software\\Corvane\\ZN95\\Remote Printer MRUHosts";
    CStringArray hosts = {"b", "a"};
    // Without the key, only the list passed in changes: a moves to the front and nothing is
    // created in the registry.
    AddRemotePrinterHost("a", "u1", hosts);
    EXPECT_EQ(hosts, (CStringArray{"a", "b"}));
    HKEY opened = nullptr;
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened), ERROR_SUCCESS);

    HKEY created = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
        ERROR_SUCCESS);
    // Once the key exists, the order is stored as the comma-joined MRUList, and each host's user
    // is stored under a value named after the host.
    AddRemotePrinterHost("c", "u2", hosts);
    char text[64] = {};
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(created, "MRUList", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "c,a,b");
    size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(created, "c", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "u2");

    // With a limit of 0 every host's value goes, no user is written and the list becomes empty.
    const DWORD zero = 0;
    RegSetValueEx(created, "MRULimit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    AddRemotePrinterHost("d", "u3", hosts);
    EXPECT_TRUE(hosts.empty());
    size = sizeof text;
    EXPECT_NE(RegQueryValueEx(created, "c", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size),
              ERROR_SUCCESS);
    EXPECT_NE(RegQueryValueEx(created, "d", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size),
              ERROR_SUCCESS);
    size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(created, "MRUList", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size),
              ERROR_SUCCESS);
    // MRUList is kept, holding an empty string.
    EXPECT_STREQ(text, "");
    RegCloseKey(created);
}

} // namespace
