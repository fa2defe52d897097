// The exports of the Telnet connection-protocol plug-in qrttlnet and its protocol data. The comms
// library reaches the connection calls through the table that InitTransport fills; the connection
// settings call ConfigureProtocol and GetProtocolSpecific by name.
#pragma once

#include "connections/common/TransportExports.h"
#include "platform/Transport.h"

#pragma pack(push, 1)
// Telnet protocol data: kind PROTOCOL_DATA_TELNET, 16 bytes.
struct str_telnet_data {
    str_protocol_data head;
    WORD port; // 0: the default
    BYTE reserved[2];
    DWORD binary; // 1: 8-bit binary transmission
};
#pragma pack(pop)
static_assert(sizeof(str_telnet_data) == 16, "stored layout");

extern "C" {
int TelnetBinaryMode(int id, int on);
}

// The protocol data ConfigureProtocol builds without a dialog: the current data's port and binary when
// it is Telnet data, else port 23 and "BinaryMode" of the current user.
str_telnet_data DefaultTelnetData(const str_protocol_data* current);
