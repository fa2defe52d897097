// The Telephony side of the modem plug-in: the connection slots, starting the Telephony layer, the line
// devices, dialling (in pieces where the modem cannot obey a dial modifier itself), the line callback
// that follows each call, and the release of a slot. Everything here runs on the thread that called
// OpenTransport or ConfigureProtocol; the waits take that thread's messages, through which the line
// callback arrives.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "connections/modem/ModemPlugin.h"
#include "platform/CommPorts.h"
#include "platform/Telephony.h"
#include "platform/ui/WindowTypes.h"

class CDialProgressDlg;

struct ModemConnection {
    std::atomic<bool> inUse{false};
    // The events of the read and write requests; each call builds its request record on its own stack,
    // so that a release on the user-interface thread never writes memory a read still uses.
    std::atomic<HANDLE> readEvent{nullptr};
    std::atomic<HANDLE> writeEvent{nullptr};
    std::atomic<int> state{1}; // 1 blocking
    std::atomic<HANDLE> comm{nullptr};
    bool active = false;
    DWORD device = 0;
    DWORD version = 0;
    HLINE line = 0;
    CDialProgressDlg* progress = nullptr;
    bool dialling = false;
    bool released = false;
    bool connected = false;
    HCALL call = 0;
    DWORD lastCallState = 0;
    bool callStateChanged = false;
    bool replyReceived = false;
    DWORD awaitedRequest = 0;
    LONG replyResult = 0;
    DWORD location = 0;
    std::vector<BYTE> deviceConfig;
    // The modem's connect line, which the Telephony layer read off the port while it dialled: the reads
    // hand it on before the port's data, as a terminal wired to the modem would show it.
    std::mutex unreadGuard;
    std::string unread; // guarded by unreadGuard
};

// The connection table (made by InitTransport) and its slots; null for an id outside it.
std::vector<ModemConnection>& ModemSlots();
ModemConnection* ModemSlot(int id);

// Telephony state of the process.
HLINEAPP TelephonyApp();
DWORD TelephonyDeviceCount();

CString ModemString(UINT id);
int ModemMessage(UINT id, UINT type = MB_OK | MB_ICONEXCLAMATION, const CString& argument = {});

BOOL InitialiseTelephony(HWND owner);
// Ends the plug-in's use of the Telephony layer, with every call: a later use starts anew, with the
// devices there are then.
void EndTelephony();
// 1 for success; otherwise the matching message and 0, or 1 when the user asks to try again.
int HandleLineError(LONG result);
// Fills the combo box (when given) with the named devices; the id of the device so named, or -1.
int FindLineDevice(const CString& name, HWND list);
bool SupportsVoiceBearer(DWORD device);
// Dials the number on the slot's line; 1 when all of it was dialled.
int DialNumber(const LINEDEVCAPS& caps, const CString& dialable, const CString& displayable, int slot);
// The dial step of OpenTransport for the slot and its protocol data (which "Dial" may update); 1 when the
// call is connected.
int ConnectSlot(int slot, std::vector<BYTE>& protocolData);
// Releases the slot: closes the port, drops and frees the call, closes the line; no message.
void ReleaseSlot(int slot);

// The displayable and dialable forms of the data's number for the device at the current location.
bool TranslateNumber(const str_modem_data& data, DWORD device, CString& displayable, CString& dialable);
