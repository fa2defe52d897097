// The named exports of the connection-protocol plug-ins: the calls the comms library reaches through the
// table that InitTransport fills, and those the connection settings call by name. Each plug-in defines
// the ones it has; its own header declares its extras.
#pragma once

#include "platform/Transport.h"

// GetProtocolSpecific value: whether the last configuration dialog changed the settings.
inline constexpr int PROTOCOL_SPECIFIC_CHANGED = 2;

extern "C" {
// The entry table's calls.
int InitTransport(str_transport_functions* table, int sized);
int DeInitTransport();
int OpenTransport(str_open_transport* request);
int CloseTransport(int id);
int ReadTransport(int id, char* buffer, DWORD size, DWORD* count, int wait);
int GetRXCount(int id, DWORD wait, DWORD* count);
int WriteTransport(int id, const char* data, DWORD length, DWORD* count);
int GetTXCount(int id, DWORD unused, DWORD* count);
int SetConnectionState(int id, int state);
int ClearBuffer(int id, DWORD flags);
// The serial line's settings.
int NumberOfDataBits(int id, DWORD* bits);
int NumberOfStopBits(int id, BYTE* stopBits);
int IsParitySet(int id, BYTE* parity);
int GetHandShakeProtocol(int id, BYTE* handshake);
// The connection settings' calls by name.
int ConfigureProtocol(HWND parent, const str_protocol_data* current, str_protocol_data** result);
int GetProtocolSpecific(int valueId, const str_protocol_data* data, void* value);
int SetProtocolSpecific(int valueId, str_protocol_data* data, void* value);
}
