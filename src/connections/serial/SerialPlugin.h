// The exports of the serial-line connection-protocol plug-in qrtsrial and its protocol data. A session
// runs over a serial port ("COM1" ... or a device path) with the port's default configuration, or
// replays a file ("FILE:" followed by its path) as if the host sent it.
#pragma once

#include "connections/common/TransportExports.h"
#include "platform/CommPorts.h"
#include "platform/Transport.h"

#pragma pack(push, 1)
// Serial protocol data: kind PROTOCOL_DATA_SERIAL, 140 bytes.
struct str_serial_data {
    str_protocol_data head;
    BYTE configuration[52]; // a port configuration record; not read at open, zero when written
    char portName[80];      // "COM1", "/dev/ttyUSB0", "FILE" or "FILE:<file>", NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(str_serial_data) == 140, "stored layout");

// GetProtocolSpecific value: whether the last configuration dialog changed the settings.
inline constexpr int SERIAL_SPECIFIC_CHANGED = 2;
// The one protocol extra: send a break.
inline constexpr DWORD SERIAL_EXTRA_BREAK = 1;
// How long a break holds the line, and how long a replayed file waits at its end before a read
// returns nothing.
inline constexpr DWORD SERIAL_BREAK_MILLISECONDS = 500;
inline constexpr DWORD SERIAL_FILE_END_WAIT_MILLISECONDS = 1000;

extern "C" {
int RegisterProtocolExtras(int id, str_protocol_extra* extra);
int InvokeProtocolExtra(int id, DWORD extraId);
}

// "MRU Comm Port" of the current user's "Common" key, or "COM1".
CString LastChosenSerialPort();
// The protocol data ConfigureProtocol builds without a dialog: the current data when it is serial data,
// else the last chosen port with a zero configuration.
str_serial_data DefaultSerialData(const str_protocol_data* current);
// Serial data for a port name; false when the name does not fit the 80-byte field.
bool MakeSerialData(const CString& portName, const BYTE* configuration, str_serial_data& data);
