// Telephony: the line-device calls of the Windows Telephony API that the modem plug-in is written
// against, for line devices that are AT-command modems on serial ports (CommPorts.h).
//
// Devices. Each subkey of HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion\Telephony\Modems"
// (in name order) is a line device: "Name" (its line name), "Port" ("COM2", "/dev/ttyUSB0" ...), "Init"
// (the command that readies the modem, "ATE0V1" when absent) and the DWORD "DevCapFlags" (which dial
// modifiers the modem obeys itself: 0x40 "$", 0x80 "@", 0x100 "W"; 0x1C0 when absent). Every device offers
// the voice bearer mode, data-modem media mode, make-call and partial dialling.
//
// Calls. lineMakeCall and lineDial return a request id at once; a worker opens the port, readies the
// modem and sends "ATDT" with the number (a number ending in ";" leaves the modem in command mode for
// lineDial). The reply and the call states reach the application's callback on the thread that called
// lineInitialize, when that thread takes its messages: LINE_REPLY, then LINE_CALLSTATE dial tone,
// dialling, and connected on "CONNECT", or disconnected with the modem's reason ("BUSY", "NO ANSWER",
// "NO CARRIER", "NO DIALTONE", "ERROR"). Once connected, lineGetID with "comm/datamodem" gives a handle of
// the port for ReadFile and WriteFile; the caller closes it. A connected call goes to disconnected
// (remote party closed the connection) when the modem puts "NO CARRIER" on a line of its own in the data
// the caller reads, or, on a port with status lines whose carrier was up at the connect, when the carrier
// drops. lineDrop drops DTR and closes the worker's port (the far side sees the line go).
//
// Dial texts are checked before they reach the modem: at most TELEPHONY_MAX_DIAL characters, of the dial
// alphabet only (digits, * # A-D, + , ; ! @ $ W w P T p t and spaces, dashes, parentheses, dots; ";"
// only at the end), so that no number can end the command and append another
// (LINEERR_INVALADDRESS otherwise).
//
// Locations and countries. A small table of countries; locations under HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Telephony\Locations" (subkeys with "Name", DWORD "Country",
// "AreaCode", "OutsideAccess", "CallingCard"; DWORD "CurrentID" on the key), and one default location
// when there are none. lineTranslateAddress turns a canonical number "+C (A) N" into the dialable form
// for the current location.
#pragma once

#include <vector>

#include "platform/GdiHandles.h"
#include "platform/Types.h"

using HLINEAPP = DWORD;
using HLINE = DWORD;
using HCALL = DWORD;
using LINECALLBACK = void (*)(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                              DWORD_PTR param2, DWORD_PTR param3);

inline constexpr size_t TELEPHONY_MAX_DIAL = 64;

enum : DWORD {
    LINE_CALLSTATE = 2,
    LINE_REPLY = 12,
};

enum : DWORD {
    LINECALLSTATE_IDLE = 0x1,
    LINECALLSTATE_DIALTONE = 0x8,
    LINECALLSTATE_DIALING = 0x10,
    LINECALLSTATE_BUSY = 0x40,
    LINECALLSTATE_SPECIALINFO = 0x80,
    LINECALLSTATE_CONNECTED = 0x100,
    LINECALLSTATE_DISCONNECTED = 0x4000,
};

enum : DWORD {
    LINEDISCONNECTMODE_NORMAL = 0x1,
    LINEDISCONNECTMODE_UNKNOWN = 0x2,
    LINEDISCONNECTMODE_REJECT = 0x4,
    LINEDISCONNECTMODE_PICKUP = 0x8,
    LINEDISCONNECTMODE_FORWARDED = 0x10,
    LINEDISCONNECTMODE_BUSY = 0x20,
    LINEDISCONNECTMODE_NOANSWER = 0x40,
    LINEDISCONNECTMODE_BADADDRESS = 0x80,
    LINEDISCONNECTMODE_UNREACHABLE = 0x100,
    LINEDISCONNECTMODE_CONGESTION = 0x200,
    LINEDISCONNECTMODE_INCOMPATIBLE = 0x400,
    LINEDISCONNECTMODE_UNAVAIL = 0x800,
    LINEDISCONNECTMODE_NODIALTONE = 0x1000,
};

// Results: 0, a positive request id, or one of these (negative as LONG).
enum : DWORD {
    LINEERR_ALLOCATED = 0x80000001,
    LINEERR_BADDEVICEID = 0x80000002,
    LINEERR_CALLUNAVAIL = 0x80000005,
    LINEERR_DIALBILLING = 0x80000008,
    LINEERR_DIALDIALTONE = 0x80000009,
    LINEERR_DIALPROMPT = 0x8000000A,
    LINEERR_DIALQUIET = 0x8000000B,
    LINEERR_INIFILECORRUPT = 0x8000000E,
    LINEERR_INVALADDRESS = 0x80000015,
    LINEERR_INVALAPPHANDLE = 0x80000016,
    LINEERR_INVALCALLHANDLE = 0x80000018,
    LINEERR_INVALCARD = 0x8000001E,
    LINEERR_INVALCOUNTRYCODE = 0x80000022,
    LINEERR_INVALLINEHANDLE = 0x8000002B,
    LINEERR_INVALLOCATION = 0x8000002D,
    LINEERR_INVALPARAM = 0x80000032,
    LINEERR_INVALPOINTER = 0x80000035,
    LINEERR_NODEVICE = 0x80000042,
    LINEERR_NODRIVER = 0x80000043,
    LINEERR_NOMEM = 0x80000044,
    LINEERR_OPERATIONFAILED = 0x80000048,
    LINEERR_OPERATIONUNAVAIL = 0x80000049,
    LINEERR_RESOURCEUNAVAIL = 0x8000004B,
    LINEERR_STRUCTURETOOSMALL = 0x8000004D,
    LINEERR_INCOMPATIBLEAPIVERSION = 0x8000000C,
    LINEERR_REINIT = 0x80000052,
    LINEERR_NOMULTIPLEINSTANCE = 0x80000056,
};

enum : DWORD {
    LINEBEARERMODE_VOICE = 0x1,
    LINEBEARERMODE_PASSTHROUGH = 0x40,
    LINEMEDIAMODE_DATAMODEM = 0x10,
    LINEDEVCAPFLAGS_DIALBILLING = 0x40,
    LINEDEVCAPFLAGS_DIALQUIET = 0x80,
    LINEDEVCAPFLAGS_DIALDIALTONE = 0x100,
    LINEFEATURE_MAKECALL = 0x8,
    LINEADDRCAPFLAGS_PARTIALDIAL = 0x10000,
    LINEADDRFEATURE_MAKECALL = 0x2,
    LINECALLFEATURE_DIAL = 0x40,
    LINECALLPARAMFLAGS_IDLE = 0x2,
    LINEADDRESSMODE_ADDRESSID = 0x1,
    LINECALLPRIVILEGE_NONE = 0x1,
    LINECALLSELECT_LINE = 0x1,
    LINECALLSELECT_CALL = 0x4,
    LINETRANSLATEOPTION_FORCELOCAL = 0x4,
};

inline constexpr DWORD TAPI_VERSION_1_3 = 0x00010003;
inline constexpr DWORD TAPI_VERSION_1_4 = 0x00010004;

// The records hold what the callers read; no variable-size layouts.
struct LINEDEVCAPS {
    CString lineName;
    DWORD bearerModes = 0;
    DWORD mediaModes = 0;
    DWORD lineFeatures = 0;
    DWORD devCapFlags = 0;
};
struct LINEADDRESSCAPS {
    DWORD addrCapFlags = 0;
};
struct LINEADDRESSSTATUS {
    DWORD addressFeatures = 0;
};
struct LINECALLSTATUS {
    DWORD callState = 0;
    DWORD callFeatures = 0;
};
struct LINECALLPARAMS {
    DWORD bearerMode = LINEBEARERMODE_VOICE;
    DWORD mediaMode = LINEMEDIAMODE_DATAMODEM;
    DWORD callParamFlags = 0;
    DWORD addressMode = LINEADDRESSMODE_ADDRESSID;
    DWORD addressID = 0;
    CString displayableAddress;
};
// What lineGetID gives for "comm/datamodem": the port's handle (calls only) and its device name; for a
// connected call also the modem's result line that connected it, as far as the layer read it off the
// port (CR LF, the text, CR; the line feed that ends it is the port's next byte), so that the caller can
// show it as a terminal wired to the modem would.
struct VARSTRING {
    HANDLE handle = nullptr;
    CString deviceName;
    CString connectLine;
};
struct LINECOUNTRYENTRY {
    DWORD countryID = 0;
    DWORD countryCode = 0;
    CString countryName;
};
struct LINELOCATIONENTRY {
    DWORD permanentLocationID = 0;
    CString locationName;
    DWORD countryID = 0;
    CString cityCode;
    CString preferredCardName;
    CString outsideAccess;
};
struct LINETRANSLATECAPS {
    std::vector<LINELOCATIONENTRY> locations;
    DWORD currentLocationID = 0;
};
struct LINETRANSLATEOUTPUT {
    CString displayableString;
    CString dialableString;
};

LONG lineInitialize(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCSTR appName, DWORD* devices);
LONG lineShutdown(HLINEAPP app);
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion, DWORD* version,
                             void* extensionId);
LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD extVersion, LINEDEVCAPS* caps);
LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD extVersion,
                        LINEADDRESSCAPS* caps);
LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD version, DWORD extVersion, DWORD_PTR instance,
              DWORD privileges, DWORD mediaModes, const LINECALLPARAMS* params);
LONG lineClose(HLINE line);
LONG lineSetStatusMessages(HLINE line, DWORD lineStates, DWORD addressStates);
LONG lineGetAddressStatus(HLINE line, DWORD address, LINEADDRESSSTATUS* status);
LONG lineGetID(HLINE line, DWORD address, HCALL call, DWORD select, VARSTRING* id, LPCSTR deviceClass);
LONG lineMakeCall(HLINE line, HCALL* call, LPCSTR address, DWORD countryCode, const LINECALLPARAMS* params);
LONG lineDial(HCALL call, LPCSTR address, DWORD countryCode);
LONG lineDrop(HCALL call, LPCSTR userInfo, DWORD size);
LONG lineDeallocateCall(HCALL call);
LONG lineGetCallStatus(HCALL call, LINECALLSTATUS* status);
// All countries (countryID 0) or the one asked for.
LONG lineGetCountry(DWORD countryID, DWORD version, std::vector<LINECOUNTRYENTRY>* countries);
LONG lineGetTranslateCaps(HLINEAPP app, DWORD version, LINETRANSLATECAPS* caps);
LONG lineSetCurrentLocation(HLINEAPP app, DWORD location);
LONG lineTranslateAddress(HLINEAPP app, DWORD device, DWORD version, LPCSTR canonical, DWORD card,
                          DWORD options, LINETRANSLATEOUTPUT* output);
// The device's configuration: its port's communications configuration record (COMMCONFIG bytes).
LONG lineGetDevConfig(DWORD device, std::vector<BYTE>* config, LPCSTR deviceClass);
LONG lineSetDevConfig(DWORD device, const void* config, DWORD size, LPCSTR deviceClass);

// The dialogs (ui/TelephonyDialogs.cpp): the location and the way numbers are dialled from it, and the
// device's own settings (its port's speed, framing and flow control).
LONG lineTranslateDialog(HLINEAPP app, DWORD device, DWORD version, HWND owner, LPCSTR address);
LONG lineConfigDialog(DWORD device, HWND owner, LPCSTR deviceClass);
// The device's icon (a modem's, shared: never destroyed by the caller); LINEERR_BADDEVICEID for a device
// that is not there.
LONG lineGetIcon(DWORD device, LPCSTR deviceClass, HICON* icon);

namespace qrt {
// Stores a location's settings (a new one when its permanent id is not stored yet) and makes it current.
bool SaveTelephonyLocation(const LINELOCATIONENTRY& location);
// Set whenever a line message waits for its application's thread: a waiting caller wakes on it and
// takes its messages.
HANDLE TelephonyActivityEvent();
} // namespace qrt
