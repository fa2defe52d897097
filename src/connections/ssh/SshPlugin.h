// The exports of the SSH protocol version 1 plug-in qrtssh and its protocol data. The comms library
// reaches the connection calls through the table that InitTransport fills; the connection settings call
// ConfigureProtocol and GetProtocolSpecific by name. One connection per process; its id is its socket.
#pragma once

#include <string>

#include "connections/common/TransportExports.h"
#include "platform/Transport.h"

#pragma pack(push, 1)
// SSH protocol data: kind PROTOCOL_DATA_SSH; 28 bytes, or 28 plus the key-file name's length with the
// name (NUL-terminated, zero bytes up to the total length) at byte 25.
struct str_ssh_data {
    str_protocol_data head;
    DWORD one;        // 1
    DWORD nameLength; // 19 without a key-file name; the name's length plus 20 with one
    WORD port;        // 0: the default
    BYTE cipher;      // 3, triple DES
    BYTE method;      // 3 password, 2 RSA key
    DWORD nameOffset; // from byte 25: 0, or 0xFFFFFFFF without a name
    BYTE reserved;
};
#pragma pack(pop)
static_assert(sizeof(str_ssh_data) == 25, "stored layout");

inline constexpr DWORD SSH_DATA_LENGTH = 28;
inline constexpr DWORD SSH_DATA_NO_NAME = 0xFFFFFFFF;

// The settings inside SSH protocol data.
struct SshSettings {
    WORD port = 22;
    BYTE cipher = 3;
    BYTE method = 3;
    BYTE reserved = 0;
    std::string keyFile; // used with method 2 only
};

// Reads SSH protocol data without looking at its kind (as the open does); fields that lie outside the
// data's recorded length keep their defaults, and a key-file name must end inside it.
SshSettings ReadSshData(const str_protocol_data* data);
// The settings of the current data when it is SSH data, else the defaults (port 22, password, no name).
SshSettings DefaultSshSettings(const str_protocol_data* current);
// Builds protocol data (malloc'd; the caller frees it); the name is written with method 2 only.
str_protocol_data* BuildSshData(const SshSettings& settings);
