// The SSH plug-in's exports: Windows Sockets start-up, the one session state of the process, the open
// with the SSH handshake, and the forwarding of each call to the connection.
#include "connections/ssh/SshPlugin.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <openssl/crypto.h>

#include "connections/common/ConnectionPlugin.h"
#include "connections/ssh/SshConfigDialog.h"
#include "connections/ssh/SshConnection.h"
#include "connections/ssh/SshErrors.h"
#include "connections/ssh/SshHostKeyPrompt.h"
#include "connections/telnet/SocketOpen.h"
#include "utils/ErrorValue.h"

namespace {

// One instance for the process, shared by every export; each export reads or writes these fields
// only under the mutex.
struct PluginState {
    std::mutex guard; // guards everything below
    bool socketsStarted = false;
    bool sessionReady = false; // InitTransport made a session state that no open has used yet
    bool opening = false;
    int dialogChanged = 0; // whether the last configuration dialog changed the settings
    std::shared_ptr<CSshConnection> connection;

    // Runs at process exit: the connection is dropped before Windows Sockets is shut down.
    ~PluginState() {
        connection.reset();
        if (socketsStarted)
            WSACleanup();
    }
};

// A function-local static, built on first use.
PluginState& State() {
    static PluginState state;
    return state;
}

// The connection with this id; a reader keeps its copy alive across a close.
std::shared_ptr<CSshConnection> Connection(int id) {
    // The id must equal the stored connection's socket; a negative id never matches. The returned
    // copy keeps the connection alive after the slot is cleared.
    PluginState& state = State();
    std::lock_guard lock(state.guard);
    if (!state.connection || id < 0 || state.connection->Socket() != static_cast<SOCKET>(id))
        return nullptr;
    return state.connection;
}

// The error code goes to the process-wide slot; 0 is the failure value of the read, write and
// configure calls.
int Fail(int error) {
    qrtSetErrorValue(0, error);
    return 0;
}

// Open's failure value is -1, and clearing the opening flag lets another open try.
int FailOpen(int error) {
    PluginState& state = State();
    std::lock_guard lock(state.guard);
    state.opening = false;
    qrtSetErrorValue(0, error);
    return -1;
}

} // namespace

// A length below the 25-byte header gives the defaults. The name offset counts from the end of the
// header, and the name is taken only when its NUL lies within the recorded length: at length 28
// and offset 0, the NUL must be among the 3 bytes left.
SshSettings ReadSshData(const str_protocol_data* data) {
    SshSettings settings;
    if (!data || data->length < sizeof(str_ssh_data))
        return settings;
    const auto* ssh = reinterpret_cast<const str_ssh_data*>(data);
    settings.port = ssh->port;
    settings.cipher = ssh->cipher;
    settings.method = ssh->method;
    settings.reserved = ssh->reserved;
    if (ssh->nameOffset != SSH_DATA_NO_NAME && ssh->nameOffset < data->length - sizeof(str_ssh_data)) {
        const char* name = reinterpret_cast<const char*>(data) + sizeof(str_ssh_data) + ssh->nameOffset;
        const size_t room = data->length - sizeof(str_ssh_data) - ssh->nameOffset;
        const void* end = std::memchr(name, '\0', room);
        if (end)
            settings.keyFile.assign(name, static_cast<const char*>(end));
    }
    return settings;
}

SshSettings DefaultSshSettings(const str_protocol_data* current) {
    if (current && current->kind == PROTOCOL_DATA_SSH)
        return ReadSshData(current);
    return SshSettings{};
}

// calloc zero-fills, so the name's NUL and the bytes after it are already in place. For the name
// "id": total 30, name length field 22, and 3 zero bytes after the name.
str_protocol_data* BuildSshData(const SshSettings& settings) {
    const bool named = settings.method == 2 && !settings.keyFile.empty();
    const DWORD nameLength = named ? static_cast<DWORD>(settings.keyFile.size()) : 0;
    const DWORD total = SSH_DATA_LENGTH + nameLength;
    auto* bytes = static_cast<BYTE*>(std::calloc(1, total));
    if (!bytes)
        return nullptr;
    str_ssh_data head{};
    head.head.kind = PROTOCOL_DATA_SSH;
    head.head.length = total;
    head.one = 1;
    head.nameLength = named ? nameLength + 20 : 19;
    head.port = settings.port;
    // A cipher of 0 becomes 3, and any method but 2 becomes 3.
    head.cipher = settings.cipher ? settings.cipher : 3;
    head.method = settings.method == 2 ? 2 : 3;
    head.nameOffset = named ? 0 : SSH_DATA_NO_NAME;
    head.reserved = settings.reserved;
    std::memcpy(bytes, &head, sizeof head);
    if (named)
        std::memcpy(bytes + sizeof head, settings.keyFile.data(), nameLength);
    return reinterpret_cast<str_protocol_data*>(bytes);
}

// Sockets are started once per process, but every call arms one open. The table is zeroed before
// its entries are set, and the second argument is not used.
extern "C" int InitTransport(str_transport_functions* table, int) {
    PluginState& state = State();
    std::lock_guard lock(state.guard);
    if (!state.socketsStarted) {
        if (!StartWindowsSockets("Module SSH Initialized"))
            return Fail(TRANSPORT_ERROR_TRANSPORT);
        state.socketsStarted = true;
    }
    state.sessionReady = true;
    if (table) {
        *table = str_transport_functions{};
        table->DeInitTransport = DeInitTransport;
        table->OpenTransport = OpenTransport;
        table->CloseTransport = CloseTransport;
        table->ReadTransport = ReadTransport;
        table->WriteTransport = WriteTransport;
        table->SetConnectionState = SetConnectionState;
        table->GetRXCount = GetRXCount;
    }
    return 1;
}

extern "C" int DeInitTransport() {
    return 1;
}

// The slot is reserved under the lock; the slow connect and handshake then run without it, so the
// other exports do not wait. Each InitTransport allows one open only.
extern "C" int OpenTransport(str_open_transport* request) {
    const char* host = qrt::connections::OpenedHost(request);
    if (!host)
        return -1;
    str_connect_info* info = request->connectInfo;
    PluginState& state = State();
    {
        std::lock_guard lock(state.guard);
        if (state.connection || state.opening) {
            qrtSetErrorValue(0, TRANSPORT_ERROR_NO_SLOT); // one connection per process
            return -1;
        }
        if (!state.sessionReady) {
            qrtSetErrorValue(0, TRANSPORT_ERROR_TRANSPORT); // InitTransport comes first
            return -1;
        }
        state.sessionReady = false;
        state.opening = true;
    }

    // The protocol data is read without a kind check.
    const SshSettings settings = ReadSshData(ConnectInfoProtocolData(info));
    SshLogin login;
    login.host = host;
    if (const char* user = ConnectInfoString(info, info->userNameOffset))
        login.user = user;
    if (const char* password = ConnectInfoString(info, info->passwordOffset)) {
        login.password = password;
        login.hasPassword = true;
    }
    login.cipher = settings.cipher;
    login.method = settings.method;
    login.identityFile = settings.keyFile;
    login.terminalType = request->terminalType ? request->terminalType : "";

    int error = 0;
    const SOCKET s =
        OpenHostConnection(host, ProtocolPort(settings.port, "ssh", 22), info->connectTimeout, error);
    if (s == INVALID_SOCKET)
        return FailOpen(error);
    std::shared_ptr<CSshConnection> connection;
    try {
        connection = std::make_shared<CSshConnection>(
            s, std::make_unique<CSshHostKeyPrompt>(nullptr, CSshKnownHosts(CSshKnownHosts::DefaultPath())));
    } catch (const std::bad_alloc&) {
        closesocket(s);
        return FailOpen(TRANSPORT_ERROR_NO_MEMORY);
    }
    try {
        error = connection->Handshake(login, info->connectTimeout);
    } catch (const std::bad_alloc&) {
        error = SSH_ERROR_NO_BUFFER; // a packet buffer could not grow
    }
    // The password copy is wiped whether the handshake succeeded or not.
    OPENSSL_cleanse(login.password.data(), login.password.size());
    if (error) {
        connection->Close();
        return FailOpen(error);
    }
    // A connection state of 0 asks for a non-blocking socket.
    if (request->connectionState == 0 && !connection->SetBlocking(false)) {
        connection->Close();
        return FailOpen(TRANSPORT_ERROR_TRANSPORT);
    }
    // The connection is published only after it is fully set up; its id is the socket value.
    std::lock_guard lock(state.guard);
    state.opening = false;
    state.connection = connection;
    return static_cast<int>(s);
}

// Close runs outside the lock. The slot is cleared only if it still holds this connection, and the
// call returns 1 even for an unknown id.
extern "C" int CloseTransport(int id) {
    std::shared_ptr<CSshConnection> connection = Connection(id);
    if (connection)
        connection->Close();
    PluginState& state = State();
    std::lock_guard lock(state.guard);
    if (connection && state.connection == connection)
        state.connection.reset();
    return 1;
}

// The count is zeroed first so every failure path reports nothing read. Only wait == 1 blocks.
extern "C" int ReadTransport(int id, char* buffer, DWORD size, DWORD* count, int wait) {
    if (count)
        *count = 0;
    std::shared_ptr<CSshConnection> connection = Connection(id);
    if (!connection || !buffer)
        return 0;
    try {
        return connection->Read(buffer, size, count, wait == 1);
    } catch (const std::bad_alloc&) {
        return Fail(SSH_ERROR_NO_BUFFER);
    }
}

// A null data pointer is accepted only with a length of 0.
extern "C" int WriteTransport(int id, const char* data, DWORD length, DWORD* count) {
    if (count)
        *count = 0;
    std::shared_ptr<CSshConnection> connection = Connection(id);
    if (!connection || (!data && length))
        return 0;
    try {
        return connection->Write(data, length, count);
    } catch (const std::bad_alloc&) {
        return Fail(TRANSPORT_ERROR_NO_MEMORY);
    }
}

// State 1 makes the socket blocking; any other value makes it non-blocking.
extern "C" int SetConnectionState(int id, int state) {
    std::shared_ptr<CSshConnection> connection = Connection(id);
    return connection && connection->SetBlocking(state == 1) ? 1 : 0;
}

extern "C" int GetRXCount(int id, DWORD wait, DWORD* count) {
    return qrt::connections::WaitReadable(Connection(id), wait, count);
}

// Without a parent no dialog is shown: data is rebuilt from the current settings or the defaults,
// and changed stays 0. A cancelled dialog returns 0 and clears the recorded change. The cipher is
// not compared.
extern "C" int ConfigureProtocol(HWND parent, const str_protocol_data* current, str_protocol_data** result) {
    if (!result)
        return 0;
    *result = nullptr;
    int changed = 0;
    try {
        SshSettings settings = DefaultSshSettings(current);
        if (parent) {
            const SshSettings before = settings;
            if (!RunSshConfigDialog(parent, settings)) {
                std::lock_guard lock(State().guard);
                State().dialogChanged = 0;
                return 0;
            }
            // The settings page asks this to know that the session changed and must be reconnected.
            changed = settings.port != before.port || settings.method != before.method ||
                      settings.reserved != before.reserved ||
                      (settings.method == 2 && settings.keyFile != before.keyFile) ||
                      !current || current->kind != PROTOCOL_DATA_SSH;
        }
        *result = BuildSshData(settings);
    } catch (const std::bad_alloc&) {
        return Fail(TRANSPORT_ERROR_NO_MEMORY);
    }
    {
        std::lock_guard lock(State().guard);
        State().dialogChanged = changed;
    }
    return *result ? 1 : Fail(TRANSPORT_ERROR_NO_MEMORY);
}

// Only the changed flag is answered, written as a DWORD.
extern "C" int GetProtocolSpecific(int valueId, const str_protocol_data*, void* value) {
    if (valueId != PROTOCOL_SPECIFIC_CHANGED || !value)
        return 0;
    std::lock_guard lock(State().guard);
    *static_cast<DWORD*>(value) = static_cast<DWORD>(State().dialogChanged);
    return 1;
}
