// The exports of the modem connection-protocol plug-in qrttapi and its protocol data. Opening a
// connection dials a line device of the Telephony layer (platform/Telephony.h) and then reads and
// writes the connected call's port.
#pragma once

#include "connections/common/TransportExports.h"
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
int UpdateProtocolData(const str_protocol_data* current, str_protocol_data** result);
}
