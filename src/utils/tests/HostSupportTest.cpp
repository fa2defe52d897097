#include "utils/HostSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "support/TestSupport.h"

using namespace qrt::test;

namespace {

const std::string kHostSupport = "Software\\Corvane\\Quorbis 2007\\Common\\Host Support";
const std::string kDefaultHostSupport = ".Default\\" + kHostSupport;

class HostSupportTest : public ::testing::Test {
protected:
    RegistryBranches branches{{HKEY_LOCAL_MACHINE, kHostSupport},
                              {HKEY_CURRENT_USER, kHostSupport},
                              {HKEY_USERS, kDefaultHostSupport}};
};

} // namespace

TEST_F(HostSupportTest, DwordGettersReadTheirValueAndLeaveTheDefaultOtherwise) {
    struct Case {
        BOOL (*getter)(DWORD*, DWORD);
        HKEY root;
        const char* name;
    } cases[] = {
        {GetPostMessageTimeout, HKEY_LOCAL_MACHINE, "postmessage timeout"},
        {GetPeekMessageTimeout, HKEY_LOCAL_MACHINE, "peekmessage timeout"},
        {GetWaitForCloseTimeout, HKEY_LOCAL_MACHINE, "wait for close"},
        {GetWaitBeforeStartHse, HKEY_LOCAL_MACHINE, "wait before start hse"},
        {GetWaitBeforeShutdownHse, HKEY_LOCAL_MACHINE, "wait before shutdown hse"},
        {GetViewRefreshTimer, HKEY_LOCAL_MACHINE, "view refresh timer"},
        {GetWaitBeforeCleanup, HKEY_LOCAL_MACHINE, "wait before cleanup"},
        {GetCreatePhysConnTimeout, HKEY_LOCAL_MACHINE, "phys conn timeout"},
        {GetRealErrorChecking, HKEY_LOCAL_MACHINE, "error check"},
        {GetFixCRBug, HKEY_LOCAL_MACHINE, "fix cr bug"},
        {GetSevenBitXport, HKEY_LOCAL_MACHINE, "seven bit xport"},
        {GetConnectTimeout, HKEY_LOCAL_MACHINE, "max connnect wait"},
        {GetExecTimeout, HKEY_LOCAL_MACHINE, "max exec wait"},
        {GetPacketTimeout, HKEY_LOCAL_MACHINE, "max pkt wait"},
        {GetAckTimeout, HKEY_LOCAL_MACHINE, "max ack wait"},
        {GetPasteDelay, HKEY_LOCAL_MACHINE, "paste delay"},
        {GetMaxPackets, HKEY_LOCAL_MACHINE, "num packets"},
        {GetMaxPacketSize, HKEY_LOCAL_MACHINE, "data packet size"},
        {GetHSSDelay, HKEY_LOCAL_MACHINE, "HSS Delay"},
        {GetTimeoutForConnectionChecks, HKEY_LOCAL_MACHINE, "connection checks timeout"},
        {GetTimeoutForTerminateSignalFromApp, HKEY_LOCAL_MACHINE, "terminate signal timeout"},
        {GetTimeoutForTerminatingHelperTE, HKEY_LOCAL_MACHINE, "terminate helper TE timeout"},
        {GetMaxNumProtocols, HKEY_CURRENT_USER, "max protocols"},
        {GetMaxNumConnections, HKEY_CURRENT_USER, "max connections"},
        {GetGhostPrinterTimeout, HKEY_CURRENT_USER, "ghost printer timeout"},
        {GetHseGhostFormatPrinterData, HKEY_CURRENT_USER, "format ghost printer data"},
    };
    DWORD stored = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD value = 7;
        EXPECT_FALSE(c.getter(&value, sizeof value));
        EXPECT_EQ(value, 7u);
        PutDword(c.root, kHostSupport, c.name, ++stored);
        EXPECT_TRUE(c.getter(&value, sizeof value));
        EXPECT_EQ(value, stored);
    }
}

TEST_F(HostSupportTest, WrongNamesTypesAndHivesAreNotSeen) {
    // The connect timeout is stored under its three-n spelling only.
    PutDword(HKEY_LOCAL_MACHINE, kHostSupport, "max connect wait", 5);
    // A text is no timeout: the terminal keeps its 10000 ms.
    PutText(HKEY_LOCAL_MACHINE, kHostSupport, "postmessage timeout", "250");
    // Machine values have no default-user fall-back.
    PutDword(HKEY_USERS, kDefaultHostSupport, "paste delay", 9);
    DWORD timeout = 10000, connect = 1, paste = 3;
    EXPECT_FALSE(GetConnectTimeout(&connect, sizeof connect));
    EXPECT_FALSE(GetPostMessageTimeout(&timeout, sizeof timeout));
    EXPECT_FALSE(GetPasteDelay(&paste, sizeof paste));
    EXPECT_EQ(connect, 1u);
    EXPECT_EQ(timeout, 10000u);
    EXPECT_EQ(paste, 3u);
}

TEST_F(HostSupportTest, UserValuesFallBackToTheDefaultUser) {
    PutDword(HKEY_USERS, kDefaultHostSupport, "max connections", 4);
    PutDword(HKEY_USERS, kDefaultHostSupport + "\\Protocols\\telnet", "max connections", 3);
    PutText(HKEY_USERS, kDefaultHostSupport, "ghost printer name", "Ghost");
    DWORD connections = 0, telnet = 0;
    char name[16] = {};
    EXPECT_TRUE(GetMaxNumConnections(&connections, sizeof connections));
    EXPECT_TRUE(GetMaxNumXportConnections("telnet", &telnet, sizeof telnet));
    EXPECT_TRUE(GetHseGhostPrinterName(name, sizeof name));
    EXPECT_EQ(connections, 4u);
    EXPECT_EQ(telnet, 3u);
    EXPECT_STREQ(name, "Ghost");
    DWORD serial = 1;
    EXPECT_FALSE(GetMaxNumXportConnections("RS232", &serial, sizeof serial));
    EXPECT_EQ(serial, 1u);
}

TEST_F(HostSupportTest, StringGettersCutToTheBuffer) {
    PutText(HKEY_LOCAL_MACHINE, kHostSupport, "exe name", "hse.ex");
    PutText(HKEY_LOCAL_MACHINE, kHostSupport, "dll name", "qrthss.so");
    PutText(HKEY_LOCAL_MACHINE, kHostSupport, "remote application", "run");
    char small[4] = "xyz";
    EXPECT_TRUE(GetHseName(small, sizeof small));
    EXPECT_STREQ(small, "hse");
    char untouched[4] = "xyz";
    EXPECT_TRUE(GetHseName(untouched, 0));
    EXPECT_STREQ(untouched, "xyz");
    char dll[256], command[256];
    EXPECT_TRUE(GetHssDLLName(dll, sizeof dll));
    EXPECT_TRUE(GetDefaultRemoteCommand(command, sizeof command));
    EXPECT_STREQ(dll, "qrthss.so");
    EXPECT_STREQ(command, "run");
    PutDword(HKEY_LOCAL_MACHINE, kHostSupport, "exe name", 1);
    EXPECT_FALSE(GetHseName(small, sizeof small));
}

TEST_F(HostSupportTest, SettersWriteUnderTheCurrentUser) {
    const char* association = "host,user,telnet";
    EXPECT_TRUE(SetScriptNameForAssociation(association, "login.scr"));
    char script[64] = {};
    EXPECT_TRUE(GetScriptNameForAssociation(association, script, sizeof script));
    EXPECT_STREQ(script, "login.scr");
    EXPECT_EQ(ValueBytes(HKEY_CURRENT_USER, kHostSupport + "\\Scripts", association),
              std::string("login.scr\0", 10));

    EXPECT_TRUE(SetHseGhostPrinterName("Printer 2"));
    EXPECT_TRUE(SetHseGhostFormatPrinterData(1));
    char name[32] = {};
    DWORD format = 0;
    EXPECT_TRUE(GetHseGhostPrinterName(name, sizeof name));
    EXPECT_TRUE(GetHseGhostFormatPrinterData(&format, sizeof format));
    EXPECT_STREQ(name, "Printer 2");
    EXPECT_EQ(format, 1u);

    // An empty name of the user's own is no name: the default user, who has none, decides.
    EXPECT_TRUE(SetHseGhostPrinterName(""));
    char kept[8] = "kept";
    EXPECT_FALSE(GetHseGhostPrinterName(kept, sizeof kept));
    EXPECT_STREQ(kept, "kept");
}

TEST_F(HostSupportTest, GhostPrinterFontIsExactlySixtyBytes) {
    EXPECT_EQ(GetHseGhostPrinterFont(), nullptr);
    unsigned char font[60];
    for (int i = 0; i < 60; ++i)
        font[i] = static_cast<unsigned char>(i * 3);
    SetHseGhostPrinterFont(reinterpret_cast<const LOGFONTA*>(font));
    LOGFONTA* read = GetHseGhostPrinterFont();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, font, 60), 0);
    std::free(read);

    SetHseGhostPrinterFont(nullptr);
    EXPECT_EQ(ValueBytes(HKEY_CURRENT_USER, kHostSupport, "default printer font"), "<none>");
    EXPECT_EQ(GetHseGhostPrinterFont(), nullptr);

    PutValue(HKEY_CURRENT_USER, kHostSupport, "default printer font", REG_BINARY, std::string(61, 'x'));
    EXPECT_EQ(GetHseGhostPrinterFont(), nullptr);
    PutValue(HKEY_CURRENT_USER, kHostSupport, "default printer font", REG_SZ, std::string(59, 'x') + '\0');
    EXPECT_EQ(GetHseGhostPrinterFont(), nullptr);
}

TEST(HostSupport, HostSupportFolderName) {
    struct Case {
        const char* directory;
        const char* expected;
    } cases[] = {
        {"C:\\Data", "C:\\Data\\HostSupport"},
        {"C:\\Data\\", "C:\\Data\\HostSupport"},
        {"/home/u/Documents", "/home/u/Documents/HostSupport"},
        {"/home/u/Documents/", "/home/u/Documents/HostSupport"},
        {"", "HostSupport"},
    };
    for (const auto& c : cases) {
        char buffer[260] = {};
        EXPECT_TRUE(GetDirForHseTeWizFile(c.directory, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, c.expected);
    }
    char small[8] = {};
    EXPECT_TRUE(GetDirForHseTeWizFile("/data", small, sizeof small));
    EXPECT_STREQ(small, "/data/H");
}

TEST(HostSupport, CreatesMissingFolderLevels) {
    std::string folder = TestHome() + "/hs/a/b/c";
    EXPECT_TRUE(QRTCreateSpecifiedDirectory(folder.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(QRTCreateSpecifiedDirectory(folder.c_str()));
    std::filesystem::remove_all(TestHome() + "/hs");
}
