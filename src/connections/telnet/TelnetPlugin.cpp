// The Telnet plug-in's exports: the connection table, Windows Sockets start-up, the open with the
// Telnet start, and the forwarding of each call to its connection.
#include "connections/telnet/TelnetPlugin.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "connections/common/ConnectionPlugin.h"
#include "connections/telnet/SocketOpen.h"
#include "connections/telnet/TelnetConnection.h"
#include "connections/telnet/TelnetPortDialog.h"
#include "utils/ErrorValue.h"
#include "utils/HostSupport.h"
#include "utils/RegistryHelpers.h"

namespace {

struct PluginState : qrt::connections::ConnectionSlots<CTelnetConnection> {
    bool socketsStarted = false;

    ~PluginState() {
        Clear();
        if (socketsStarted)
            WSACleanup();
    }
};

PluginState& State() {
    static PluginState state;
    return state;
}

std::shared_ptr<CTelnetConnection> Connection(int id) {
    return State().Find(id);
}

DWORD BinaryModeSetting(HKEY root, LPCSTR key, int prefix) {
    DWORD value = 0;
    GetRegValue(root, key, "BinaryMode", REG_DWORD, &value, sizeof value, prefix);
    return value == 1 ? 1 : 0;
}

// Telnet data of at least its full length, else NULL: fields are never read past the data.
const str_telnet_data* TelnetData(const str_protocol_data* data) {
    return data && data->length >= sizeof(str_telnet_data) ? reinterpret_cast<const str_telnet_data*>(data)
                                                           : nullptr;
}

int Fail(int error) {
    qrtSetErrorValue(0, error);
    return 0;
}

} // namespace

str_telnet_data DefaultTelnetData(const str_protocol_data* current) {
    str_telnet_data data{};
    data.head.kind = PROTOCOL_DATA_TELNET;
    data.head.length = sizeof data;
    const str_telnet_data* telnet = TelnetData(current);
    if (telnet && current->kind == PROTOCOL_DATA_TELNET) {
        data.port = telnet->port;
        data.binary = telnet->binary;
    } else {
        data.port = 23;
        data.binary = BinaryModeSetting(HKEY_CURRENT_USER, "common\\Protocols\\Telnet", 1);
    }
    return data;
}

extern "C" int InitTransport(str_transport_functions* table, int sized) {
    PluginState& state = State();
    std::lock_guard lock(state.guard);
    if (!state.socketsStarted) {
        // The library's start. Not at load: a program linked with the library loads it before main,
        // before the registry that the trace reads may be used.
        if (!StartWindowsSockets("Module TELNET Initialized"))
            return Fail(TRANSPORT_ERROR_TRANSPORT);
        state.socketsStarted = true;
    }
    if (!state.MakeTable(sized != 0, "telnet"))
        return 0;
    if (table) {
        *table = str_transport_functions{};
        table->DeInitTransport = DeInitTransport;
        table->OpenTransport = OpenTransport;
        table->CloseTransport = CloseTransport;
        table->ReadTransport = ReadTransport;
        table->WriteTransport = WriteTransport;
        table->SetConnectionState = SetConnectionState;
        table->GetRXCount = GetRXCount;
        table->TelnetBinaryMode = TelnetBinaryMode;
    }
    return 1;
}

extern "C" int DeInitTransport() {
    return 1;
}

extern "C" int OpenTransport(str_open_transport* request) {
    const char* host = qrt::connections::OpenedHost(request);
    if (!host)
        return -1;
    str_connect_info* info = request->connectInfo;
    PluginState& state = State();
    const int id = state.Reserve();
    if (id < 0)
        return -1;
    auto release = [&](int error) { return state.Release(id, error); };

    const str_telnet_data* data = TelnetData(ConnectInfoProtocolData(info));
    const USHORT port = ProtocolPort(data ? data->port : 0, "telnet", 23);
    int error = 0;
    SOCKET s = OpenHostConnection(host, port, info->connectTimeout, error);
    if (s == INVALID_SOCKET)
        return release(error);

    const bool binary =
        data ? data->binary != 0 : BinaryModeSetting(HKEY_CURRENT_USER, "common\\Protocols\\Telnet", 1) == 1;
    std::shared_ptr<CTelnetConnection> connection;
    try {
        connection = std::make_shared<CTelnetConnection>(s);
    } catch (const std::bad_alloc&) {
        closesocket(s);
        return release(TRANSPORT_ERROR_NO_MEMORY);
    }
    if (!connection->Start(binary, request->terminalType))
        return release(TRANSPORT_ERROR_TRANSPORT);
    if (request->connectionState == 0 && !connection->SetBlocking(false))
        return release(TRANSPORT_ERROR_TRANSPORT);
    return state.Fill(id, std::move(connection));
}

extern "C" int CloseTransport(int id) {
    std::shared_ptr<CTelnetConnection> connection = Connection(id);
    if (connection)
        connection->Close();
    State().Remove(id);
    return 1;
}

extern "C" int ReadTransport(int id, char* buffer, DWORD size, DWORD* count, int) {
    if (count)
        *count = 0;
    std::shared_ptr<CTelnetConnection> connection = Connection(id);
    if (!connection || !buffer)
        return 0;
    return connection->Read(buffer, size, count);
}

extern "C" int WriteTransport(int id, const char* data, DWORD length, DWORD* count) {
    std::shared_ptr<CTelnetConnection> connection = Connection(id);
    if (!connection || (!data && length))
        return 0;
    return connection->Write(data, length, count);
}

extern "C" int SetConnectionState(int id, int state) {
    std::shared_ptr<CTelnetConnection> connection = Connection(id);
    return connection && connection->SetBlocking(state == 1) ? 1 : 0;
}

extern "C" int GetRXCount(int id, DWORD wait, DWORD* count) {
    return qrt::connections::WaitReadable(Connection(id), wait, count);
}

extern "C" int TelnetBinaryMode(int id, int on) {
    if (std::shared_ptr<CTelnetConnection> connection = Connection(id))
        connection->SetBinaryMode(on != 0);
    return 1;
}

extern "C" int ConfigureProtocol(HWND parent, const str_protocol_data* current, str_protocol_data** result) {
    if (!result)
        return 0;
    *result = nullptr;
    return State().Configure(
        parent, DefaultTelnetData(current),
        [parent](str_telnet_data& data, int& changed) { return RunTelnetPortDialog(parent, data, changed); },
        result);
}

extern "C" int GetProtocolSpecific(int valueId, const str_protocol_data*, void* value) {
    return valueId == PROTOCOL_SPECIFIC_CHANGED ? State().DialogChanged(value) : 0;
}
