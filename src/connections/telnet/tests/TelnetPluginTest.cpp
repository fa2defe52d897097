// The plug-in's exports that need no host: the entry table, the protocol data built without a dialog,
// the changed flag, and the network trace.
#include "connections/telnet/TelnetPlugin.h"
#include "connections/telnet/NetworkTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

namespace {

void SetUserDword(LPCSTR key, LPCSTR name, DWORD value) {
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof value, 1));
}

str_telnet_data Configured(const str_protocol_data* current) {
    str_protocol_data* result = nullptr;
    EXPECT_EQ(ConfigureProtocol(nullptr, current, &result), 1);
    str_telnet_data data{};
    if (result) {
        EXPECT_EQ(result->kind, PROTOCOL_DATA_TELNET);
        EXPECT_EQ(result->length, 16u);
        data = *reinterpret_cast<str_telnet_data*>(result);
        std::free(result);
    }
    return data;
}

} // namespace

TEST(TelnetPlugin, InitTransportFillsTheTelnetSlotsOnly) {
    str_transport_functions table;
    std::memset(&table, 0xAB, sizeof table);
    ASSERT_EQ(InitTransport(&table, 0), 1);
    EXPECT_EQ(table.DeInitTransport, &DeInitTransport);
    EXPECT_EQ(table.OpenTransport, &OpenTransport);
    EXPECT_EQ(table.CloseTransport, &CloseTransport);
    EXPECT_EQ(table.ReadTransport, &ReadTransport);
    EXPECT_EQ(table.WriteTransport, &WriteTransport);
    EXPECT_EQ(table.SetConnectionState, &SetConnectionState);
    EXPECT_EQ(table.GetRXCount, &GetRXCount);
    EXPECT_EQ(table.TelnetBinaryMode, &TelnetBinaryMode);
    EXPECT_EQ(table.unused0, nullptr);
    EXPECT_EQ(table.RegisterProtocolExtras, nullptr);
    EXPECT_EQ(table.InvokeProtocolExtra, nullptr);
    EXPECT_EQ(table.IsParitySet, nullptr);
    EXPECT_EQ(table.ClearBuffer, nullptr);
    EXPECT_EQ(table.GetTXCount, nullptr);
    EXPECT_EQ(table.NumberOfDataBits, nullptr);
    EXPECT_EQ(table.NumberOfStopBits, nullptr);
    EXPECT_EQ(table.GetHandShakeProtocol, nullptr);
    // A second call only hands the table over again.
    EXPECT_EQ(InitTransport(&table, 1), 1);
    EXPECT_EQ(DeInitTransport(), 1);
}

TEST(TelnetPlugin, CallsOnUnknownConnectionsFail) {
    char buffer[8];
    DWORD count = 5;
    EXPECT_EQ(ReadTransport(0, buffer, sizeof buffer, &count, 0), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(WriteTransport(3, "x", 1, &count), 0);
    EXPECT_EQ(SetConnectionState(-1, 1), 0);
    EXPECT_EQ(GetRXCount(0, 0, &count), 0);
    EXPECT_EQ(CloseTransport(0), 1);
    str_open_transport request{nullptr, "vt100", "", 0};
    EXPECT_EQ(OpenTransport(&request), -1);
    EXPECT_EQ(OpenTransport(nullptr), -1);
}

TEST(TelnetPlugin, ConfigureWithoutParentBuildsDataWithoutADialog) {
    // No current data: port 23 and the user's "BinaryMode".
    DeleteRegValue(HKEY_CURRENT_USER, "common\\Protocols\\Telnet", "BinaryMode", 1);
    str_telnet_data data = Configured(nullptr);
    EXPECT_EQ(data.port, 23);
    EXPECT_EQ(data.binary, 0u);
    SetUserDword("common\\Protocols\\Telnet", "BinaryMode", 1);
    EXPECT_EQ(Configured(nullptr).binary, 1u);

    // Telnet data is kept; data of another kind (or cut short) is replaced by the defaults.
    str_telnet_data current{{PROTOCOL_DATA_TELNET, 16}, 2323, {0, 0}, 0};
    data = Configured(&current.head);
    EXPECT_EQ(data.port, 2323);
    EXPECT_EQ(data.binary, 0u);
    str_telnet_data serial{{PROTOCOL_DATA_SERIAL, 16}, 2323, {0, 0}, 0};
    data = Configured(&serial.head);
    EXPECT_EQ(data.port, 23);
    EXPECT_EQ(data.binary, 1u);
    str_protocol_data head{PROTOCOL_DATA_TELNET, 8};
    EXPECT_EQ(Configured(&head).port, 23);

    DWORD changed = 99;
    EXPECT_EQ(GetProtocolSpecific(PROTOCOL_SPECIFIC_CHANGED, nullptr, &changed), 1);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(GetProtocolSpecific(1, nullptr, &changed), 0);
    EXPECT_EQ(ConfigureProtocol(nullptr, nullptr, nullptr), 0);
}

TEST(NetworkTrace, LineFormat) {
    EXPECT_EQ(FormatNetworkTraceLine("03/07/24", "13:05:09", 7, -1, 10054, "Read _LOST"),
              "03/07/24 13:05:09 -\tSocket(7)\tRet(-1)\tErr(10054)  \tRead _LOST\n");
    EXPECT_EQ(FormatNetworkTraceLine("03/07/24", "13:05:09", -999, -999, 0, ""),
              "03/07/24 13:05:09 -\tSocket(-999)\tRet(-999)\tErr(0)  \n");
}

TEST(NetworkTrace, WritesOnlyWhileEnabled) {
    const std::string path = NetworkTracePath();
    ASSERT_EQ(path.rfind(qrt::test::TestHome(), 0), 0u) << "the trace stays in the user's own folders";
    std::filesystem::remove(path);
    TraceNetworkEvent(5, 0, "Socket Created");
    EXPECT_FALSE(std::filesystem::exists(path));

    SetUserDword("Common\\Emulators", "Enable Network Logging", 1);
    TraceNetworkEvent(5, 0, "Socket Created");
    TraceNetworkEvent(5, 0, "Socket Closed");
    std::string text = qrt::test::ReadFile(path);
    EXPECT_NE(text.find(" -\tSocket(5)\tRet(0)\tErr("), std::string::npos) << text;
    EXPECT_NE(text.find("\tSocket Created\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\tSocket Closed\n"), text.size() - 15) << text;

    SetUserDword("Common\\Emulators", "Enable Network Logging", 0);
    TraceNetworkEvent(5, 0, "Write _LOST");
    EXPECT_EQ(qrt::test::ReadFile(path), text);
}

// The trace is appended as every log is: a link put at its name leads nowhere.
TEST(NetworkTrace, IsNeverWrittenThroughALink) {
    const std::string path = NetworkTracePath();
    const std::string target = qrt::test::TestHome() + "/trace-link-target";
    qrt::test::WriteFile(target, "kept");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    SetUserDword("Common\\Emulators", "Enable Network Logging", 1);
    TraceNetworkEvent(5, 0, "Socket Created");
    SetUserDword("Common\\Emulators", "Enable Network Logging", 0);
    EXPECT_EQ(qrt::test::ReadFile(target), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    std::filesystem::remove(path);
}
