// The exports of the modem connection-protocol plug-in qrttapi and its protocol data. Opening a
// connection dials a line device of the Telephony layer (platform/Telephony.h) and then reads and
// writes the connected call's port.
#pragma once

#include "platform/Transport.h"

inline constexpr DWORD PROTOCOL_DATA_MODEM = 3;

#pragma pack(push, 1)
// Modem protocol data, the current layout. Without a device configuration the data is 804 bytes (the
// fields and 12 zero bytes); with one, the fields are followed at byte 792 by the configuration record
// (six DWORDs: total size, needed size, used size, format, data size, data offset 24; then the data).
struct str_modem_data {
    str_protocol_data head; // kind 3
    DWORD version;          // 42010
    DWORD countryId;
    char areaCode[256];
    DWORD useCountryAndArea;
    char phoneNumber[256];
    char deviceName[256];
    DWORD configurationOffset; // from byte 8: 784 when a configuration follows, else 0
};
// The previous layout (785 bytes).
struct str_modem_data_v1 {
    str_protocol_data head;
    DWORD countryId;
    char areaCode[256];
    DWORD useCountryAndArea;
    char phoneNumber[256];
    char deviceName[256];
    BYTE last; // the layout's 785th byte
};
#pragma pack(pop)
static_assert(sizeof(str_modem_data) == 792, "stored layout");
static_assert(sizeof(str_modem_data_v1) == 785, "stored layout");

inline constexpr DWORD MODEM_DATA_VERSION = 42010;
inline constexpr DWORD MODEM_DATA_LENGTH = 804;
inline constexpr DWORD MODEM_DATA_MIN_LENGTH = 797;
inline constexpr DWORD MODEM_DATA_V1_LENGTH = 785;
inline constexpr DWORD MODEM_CONFIG_OFFSET = 784;

// GetProtocolSpecific and SetProtocolSpecific values.
inline constexpr int MODEM_SPECIFIC_PHONE_NUMBER_SET = 1;
inline constexpr int MODEM_SPECIFIC_CHANGED = 2;
inline constexpr int MODEM_SPECIFIC_PHONE_NUMBER = 3;

extern "C" {
int InitTransport(str_transport_functions* table, int sized);
int DeInitTransport();
int OpenTransport(str_open_transport* request);
int CloseTransport(int id);
int ReadTransport(int id, char* buffer, DWORD size, DWORD* count, int wait);
int WriteTransport(int id, const char* data, DWORD length, DWORD* count);
int SetConnectionState(int id, int state);
int IsParitySet(int id, BYTE* parity);
int ClearBuffer(int id, DWORD flags);
int GetRXCount(int id, DWORD wait, DWORD* count);
int GetTXCount(int id, DWORD unused, DWORD* count);
int NumberOfDataBits(int id, DWORD* bits);
int NumberOfStopBits(int id, BYTE* stopBits);
int GetHandShakeProtocol(int id, BYTE* handshake);
int ConfigureProtocol(HWND parent, const str_protocol_data* current, str_protocol_data** result);
int GetProtocolSpecific(int valueId, const str_protocol_data* data, void* value);
int SetProtocolSpecific(int valueId, str_protocol_data* data, void* value);
int UpdateProtocolData(const str_protocol_data* current, str_protocol_data** result);
}
