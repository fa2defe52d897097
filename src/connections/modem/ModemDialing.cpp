// Starting the Telephony layer, finding line devices, dialling and following the call.
#include "connections/modem/ModemDialing.h"

#include <cstring>
#include <functional>

#include "connections/modem/ModemDialogs.h"
#include "connections/modem/ModemResources.h"
#include "platform/Clock.h"
#include "platform/CommPorts.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/Synchronization.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Controls.h"

namespace {

// The time limit WaitForCallState gives PumpUntil: a wanted call state that has not come within
// 30000 ms (30 seconds) ends the wait as timed out.
constexpr DWORD kCallStateMilliseconds = 30000;
// Each round of PumpUntil blocks at most this long on the telephony activity event, so the loop
// neither spins nor leaves new messages waiting for more than 10 ms.
constexpr DWORD kRoundMilliseconds = 10;
// The device class given to lineGetID and lineSetDevConfig, so they work with the modem's data
// (comm) side of a line or call.
constexpr const char kDeviceClass[] = "comm/datamodem";

// Process-wide Telephony state shared by every slot: app is 0 while the layer is not started,
// devices is the count that lineInitialize reports, and owner parents the dialogs and message
// boxes opened without a dialog of their own.
struct TelephonyState {
    HLINEAPP app = 0;
    DWORD devices = 0;
    // Set while InitialiseTelephony retries. Its message boxes and AddModem take messages, so a
    // nested call can arrive; that call skips lineInitialize, finds app still 0 and returns FALSE.
    bool starting = false;
    HWND owner = nullptr;
    unsigned waitsEnded = 0; // counts the plug-in's waits that ended
};

// A function-local static, so the state exists from first use and Self can take its address.
TelephonyState& Tapi() {
    static TelephonyState state;
    return state;
}

// The module that holds this code, found from one of its own functions. Resource strings then load
// from the plug-in, and lineInitialize gets the plug-in's instance rather than the host's.
HMODULE Self() {
    return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&Tapi));
}

// The modifiers a modem may refuse, the capability that makes each one its own, and the pause message.
struct DialModifier {
    // The line error a modem returns when it refuses this modifier in a dial string; DialNumber
    // matches it to add the characters as stops.
    DWORD refusal;
    DWORD capability; // 0: no modem obeys it
    // The dial-string character. DialNumber splits the number at it and compares its first
    // character to find the pause message.
    const char* characters;
    // The string resource shown in the pause box once dialling has stopped at this character.
    UINT message;
};
// "W" and "w" share one refusal and one capability, so both become stops together. "?" has no
// capability, so StopCharacters always includes it.
const DialModifier kModifiers[] = {
    {LINEERR_DIALBILLING, LINEDEVCAPFLAGS_DIALBILLING, "$", IDS_MODEM_WAIT_BONG},
    {LINEERR_DIALDIALTONE, LINEDEVCAPFLAGS_DIALDIALTONE, "W", IDS_MODEM_WAIT_DIALTONE},
    {LINEERR_DIALDIALTONE, LINEDEVCAPFLAGS_DIALDIALTONE, "w", IDS_MODEM_WAIT_DIALTONE},
    {LINEERR_DIALQUIET, LINEDEVCAPFLAGS_DIALQUIET, "@", IDS_MODEM_WAIT_QUIET},
    {LINEERR_DIALPROMPT, 0, "?", IDS_MODEM_WAIT_PROMPT},
};

// Maps the disconnect mode that LINE_CALLSTATE carries in param2 to the message that LineCallback
// shows.
struct DisconnectReason {
    DWORD mode;
    UINT message;
};
// A mode not listed here is shown as IDS_MODEM_DISCONNECT_BAD_REASON.
const DisconnectReason kDisconnectReasons[] = {
    {LINEDISCONNECTMODE_NORMAL, IDS_MODEM_DISCONNECT_NORMAL},
    {LINEDISCONNECTMODE_UNKNOWN, IDS_MODEM_DISCONNECT_UNKNOWN},
    {LINEDISCONNECTMODE_REJECT, IDS_MODEM_DISCONNECT_REJECT},
    {LINEDISCONNECTMODE_PICKUP, IDS_MODEM_DISCONNECT_PICKUP},
    {LINEDISCONNECTMODE_FORWARDED, IDS_MODEM_DISCONNECT_FORWARDED},
    {LINEDISCONNECTMODE_BUSY, IDS_MODEM_BUSY},
    {LINEDISCONNECTMODE_NOANSWER, IDS_MODEM_NO_ANSWER},
    {LINEDISCONNECTMODE_BADADDRESS, IDS_MODEM_DISCONNECT_BAD_ADDRESS},
    {LINEDISCONNECTMODE_UNREACHABLE, IDS_MODEM_DISCONNECT_UNREACHABLE},
    {LINEDISCONNECTMODE_CONGESTION, IDS_MODEM_DISCONNECT_CONGESTION},
    {LINEDISCONNECTMODE_INCOMPATIBLE, IDS_MODEM_DISCONNECT_INCOMPATIBLE},
    {LINEDISCONNECTMODE_UNAVAIL, IDS_MODEM_DISCONNECT_UNAVAILABLE},
    {LINEDISCONNECTMODE_NODIALTONE, IDS_MODEM_DISCONNECT_NO_DIALTONE},
};

enum class Wait { Done, Cancelled, TimedOut };

// Takes the thread's messages (the line callback among them) until `done` says so, the slot stops being
// active, another wait of the plug-in ends, or the time runs out (0: no limit).
Wait PumpUntil(int slot, const std::function<bool()>& done, DWORD milliseconds) {
    // Every PumpUntil raises waitsEnded as it returns. If a wait nested inside this one's message
    // processing (for example one started from a dialog) ends, the count changes and this outer
    // wait ends as cancelled.
    const unsigned ended = Tapi().waitsEnded;
    // The ticks are unsigned, so GetTickCount() - start stays right across a wrap of the tick
    // count.
    const DWORD start = GetTickCount();
    Wait result = Wait::Done;
    for (;;) {
        // Messages are taken before any test, so the line callback has run and set the flags that
        // done() reads.
        qrt::ui::ProcessPendingEvents();
        // The slot is fetched after the messages and checked for null, because handling them may
        // release it.
        ModemConnection* c = ModemSlot(slot);
        // done() is tested before cancellation. A reply that arrives in the same round as a
        // release still counts as Done; ReleaseSlot keeps the reply for this reason.
        if (done())
            break;
        if (!c || !c->active || Tapi().waitsEnded != ended) {
            result = Wait::Cancelled;
            break;
        }
        // A limit of 0 never times out. With 30000, a start at tick 100 and a current tick of
        // 30100, the difference reaches the limit and the wait times out.
        if (milliseconds && GetTickCount() - start >= milliseconds) {
            result = Wait::TimedOut;
            break;
        }
        WaitForSingleObject(qrt::TelephonyActivityEvent(), kRoundMilliseconds);
    }
    // Raised on every exit, Done included, so every wait that ends cancels the waits that enclose
    // it.
    ++Tapi().waitsEnded;
    return result;
}

// The result of an asynchronous request: the request's own result when it is no id.
LONG WaitForReply(int slot, LONG request) {
    // An asynchronous TAPI call returns a positive request id. 0 or a negative error needs no wait
    // and is passed back unchanged.
    if (request <= 0)
        return request;
    ModemConnection* c = ModemSlot(slot);
    // Set before pumping: LineCallback records only the LINE_REPLY whose param1 equals this id.
    // The result is preset so the previous request's result is not read for this one.
    c->awaitedRequest = static_cast<DWORD>(request);
    c->replyReceived = false;
    c->replyResult = static_cast<LONG>(LINEERR_OPERATIONFAILED);
    const Wait wait = PumpUntil(
        slot, [slot] { return ModemSlot(slot)->replyReceived; }, 0);
    // The request's result is used only when its reply came. 1, which DialNumber reads as a
    // cancelled wait, is returned otherwise; with no limit, a wait cannot time out.
    return wait == Wait::Done ? ModemSlot(slot)->replyResult : 1;
}

// Waits for the call state (0: any change); 0 done, 1 cancelled, 2 timed out.
int WaitForCallState(int slot, DWORD wanted) {
    // Only the changed flag is cleared. lastCallState is kept, so a wanted state the call is
    // already in ends the wait in its first round.
    ModemConnection* c = ModemSlot(slot);
    c->callStateChanged = false;
    const Wait wait = PumpUntil(
        slot,
        [slot, wanted] {
            ModemConnection* s = ModemSlot(slot);
            return wanted ? s->lastCallState == wanted : s->callStateChanged;
        },
        kCallStateMilliseconds);
    // For example, a wait that reaches 30 seconds without the wanted state returns 2; DialNumber
    // gives up on any value other than 0.
    return wait == Wait::Done ? 0 : wait == Wait::Cancelled ? 1 : 2;
}

// Progress text goes to the open progress dialog. Without a dialog, a message box is shown only
// while dialling; otherwise nothing is shown.
void Status(int slot, UINT id) {
    ModemConnection* c = ModemSlot(slot);
    if (!c)
        return;
    if (c->progress)
        c->progress->SetStatus(ModemString(id));
    else if (c->dialling)
        ModemMessage(id, MB_OK | MB_ICONINFORMATION);
}

// Runs once per call, guarded by connected. lineGetID for the call supplies the comm handle and
// the line's connect data, which become the unread data under unreadGuard, so a reader never sees
// one without the other. If lineGetID fails, connected is still set and no handle is kept.
void TakeConnection(int slot) {
    ModemConnection* c = ModemSlot(slot);
    if (c->connected)
        return;
    c->connected = true;
    VARSTRING id;
    if (lineGetID(c->line, 0, c->call, LINECALLSELECT_CALL, &id, kDeviceClass) == 0) {
        std::lock_guard lock(c->unreadGuard);
        c->unread = id.connectLine;
        c->comm = id.handle;
    }
}

// The instance is the slot id that ConnectSlot passed to lineOpen. The callback runs while
// messages are taken, mostly inside PumpUntil.
void LineCallback(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2,
                  DWORD_PTR) {
    const int slot = static_cast<int>(instance);
    ModemConnection* c = ModemSlot(slot);
    // Released slots (inUse cleared by ReleaseSlot) ignore late messages.
    if (!c || !c->inUse)
        return;
    if (message == LINE_REPLY) {
        // Replies to other requests are dropped.
        if (c->awaitedRequest == param1) {
            c->replyResult = static_cast<LONG>(param2);
            c->replyReceived = true;
        }
        return;
    }
    // Only state changes of this slot's current call count. Call 0 means no call yet or a released
    // one.
    if (message != LINE_CALLSTATE || static_cast<HCALL>(device) != c->call || c->call == 0)
        return;
    const DWORD state = static_cast<DWORD>(param1);
    // Recorded before the switch. The cases that release the slot clear both values again, so a
    // waiting PumpUntil finds neither done nor active and ends as cancelled.
    c->lastCallState = state;
    c->callStateChanged = true;
    switch (state) {
    case LINECALLSTATE_IDLE:
        Status(slot, IDS_MODEM_IDLE);
        ReleaseSlot(slot);
        break;
    case LINECALLSTATE_DIALTONE:
        Status(slot, IDS_MODEM_DIAL_TONE);
        break;
    case LINECALLSTATE_DIALING:
        Status(slot, IDS_MODEM_DIALING);
        break;
    case LINECALLSTATE_BUSY:
        Status(slot, IDS_MODEM_BUSY);
        ReleaseSlot(slot);
        break;
    // Special information tones end the call without a status text.
    case LINECALLSTATE_SPECIALINFO:
        ReleaseSlot(slot);
        break;
    case LINECALLSTATE_CONNECTED:
        // A connected call keeps its slot; only the comm handle and unread data are taken.
        TakeConnection(slot);
        break;
    case LINECALLSTATE_DISCONNECTED: {
        // The disconnect message box is shown whether or not a progress dialog is open; the dialog
        // only gets its status text first.
        if (c->progress)
            c->progress->SetStatus(ModemString(IDS_MODEM_DISCONNECTING));
        UINT text = IDS_MODEM_DISCONNECT_BAD_REASON;
        for (const DisconnectReason& reason : kDisconnectReasons)
            if (reason.mode == param2)
                text = reason.message;
        ModemMessage(text, MB_OK | MB_ICONSTOP);
        ReleaseSlot(slot);
        break;
    }
    default:
        break;
    }
}

// The characters at which DialNumber splits a voice dial string: each modifier whose capability
// the device does not report, plus "?". For example, a device that reports only
// LINEDEVCAPFLAGS_DIALDIALTONE gives "$@?".
CString StopCharacters(const LINEDEVCAPS& caps) {
    CString stops;
    for (const DialModifier& m : kModifiers)
        if (!m.capability || !(caps.devCapFlags & m.capability))
            stops += m.characters;
    return stops;
}

} // namespace

// A slot's id is its index in this vector.
std::vector<ModemConnection>& ModemSlots() {
    static std::vector<ModemConnection> slots;
    return slots;
}

// Null for any id outside the vector, negative ids included, which Status, PumpUntil and
// ReleaseSlot test for.
ModemConnection* ModemSlot(int id) {
    std::vector<ModemConnection>& slots = ModemSlots();
    return id >= 0 && static_cast<size_t>(id) < slots.size() ? &slots[static_cast<size_t>(id)] : nullptr;
}

HLINEAPP TelephonyApp() {
    return Tapi().app;
}

DWORD TelephonyDeviceCount() {
    return Tapi().devices;
}

CString ModemString(UINT id) {
    return LoadResourceString(Self(), id);
}

// Only the first "%1" is replaced. For example, "%1 is missing" with the device name as argument
// shows the name once.
int ModemMessage(UINT id, UINT type, const CString& argument) {
    CString text = ModemString(id);
    const size_t at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, argument);
    return AfxMessageBox(text, type);
}

// 1 tells the caller to repeat the request, 0 to give up. A result of 0 is success and returns 1;
// InitialiseTelephony and DialNumber stop on success before calling here.
int HandleLineError(LONG result) {
    switch (static_cast<DWORD>(result)) {
    case 0:
        return 1;
    case LINEERR_CALLUNAVAIL:
        ModemMessage(IDS_MODEM_NO_DIALTONE);
        return 0;
    case LINEERR_INIFILECORRUPT:
    case LINEERR_INVALCARD:
    case LINEERR_INVALLOCATION:
        // Location and calling-card errors offer the Telephony location dialog. Cancel gives up;
        // OK repeats the request whatever the dialog returns.
        if (ModemMessage(IDS_MODEM_CONFIG_CORRUPT, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return 0;
        lineTranslateDialog(Tapi().app, 0, TAPI_VERSION_1_4, Tapi().owner, "");
        return 1;
    case LINEERR_NODRIVER:
        ModemMessage(IDS_MODEM_NO_DRIVER);
        return 0;
    case LINEERR_NOMEM:
        ModemMessage(IDS_MODEM_NO_MEMORY);
        return 0;
    case LINEERR_OPERATIONFAILED:
        ModemMessage(IDS_MODEM_NOT_RESPONDING, MB_OK | MB_ICONSTOP);
        return 0;
    case LINEERR_RESOURCEUNAVAIL:
        // Retry repeats the request; Cancel gives up.
        return ModemMessage(IDS_MODEM_RESOURCE_UNAVAILABLE, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY
                   ? 1
                   : 0;
    case LINEERR_REINIT:
        // The application handle is shut down and cleared, so the next InitialiseTelephony starts
        // the layer again.
        if (Tapi().app)
            lineShutdown(Tapi().app);
        Tapi().app = 0;
        return 0;
    case LINEERR_NOMULTIPLEINSTANCE:
        ModemMessage(IDS_MODEM_TWO_DRIVERS);
        return 0;
    // Any other error gives up without a message.
    default:
        return 0;
    }
}

// Starts the layer at most once. Later calls only update the remembered owner, and return FALSE
// while the layer is not running.
BOOL InitialiseTelephony(HWND owner) {
    TelephonyState& t = Tapi();
    if (!t.app && !t.starting) {
        t.starting = true;
        for (;;) {
            // Registers LineCallback, which receives every line and call message of the slots, and
            // stores the number of line devices that FindLineDevice and the others enumerate.
            const LONG result = lineInitialize(&t.app, Self(), LineCallback, "QRT Tapi Protocol", &t.devices);
            if (result == 0)
                break;
            t.app = 0;
            if (static_cast<DWORD>(result) == LINEERR_NODEVICE) {
                // The message names the modem control panel: here that is Add Modem, offered beside it.
                const CString text =
                    ModemString(IDS_MODEM_NO_TELEPHONY_DEVICES) + "\n\n" + ModemString(IDS_MODEM_ADD_OFFER);
                // Yes, followed by a modem added successfully, retries lineInitialize. Any other
                // answer leaves the layer unstarted.
                if (AfxMessageBox(text, MB_YESNO | MB_ICONINFORMATION) == IDYES &&
                    AddModem(owner && IsWindow(owner) ? owner : nullptr))
                    continue;
                break;
            }
            if (static_cast<DWORD>(result) == LINEERR_REINIT) {
                ModemMessage(IDS_MODEM_REINIT);
                break;
            }
            // Other errors retry for as long as HandleLineError returns 1.
            if (!HandleLineError(result))
                break;
        }
        t.starting = false;
    }
    if (!t.app)
        return FALSE;
    // A live new owner replaces the old one. A remembered owner that has been destroyed is
    // dropped, so no dialog gets a dead parent. A null owner keeps a live one.
    if (owner && IsWindow(owner))
        t.owner = owner;
    else if (t.owner && !IsWindow(t.owner))
        t.owner = nullptr;
    return TRUE;
}

// The in-use slots are released before lineShutdown, so their calls and lines are closed while the
// application handle is still valid.
void EndTelephony() {
    std::vector<ModemConnection>& slots = ModemSlots();
    for (size_t slot = 0; slot < slots.size(); ++slot)
        if (slots[slot].inUse)
            ReleaseSlot(static_cast<int>(slot));
    TelephonyState& t = Tapi();
    if (t.app)
        lineShutdown(t.app);
    // Cleared so the next InitialiseTelephony starts from nothing.
    t.app = 0;
    t.devices = 0;
    t.owner = nullptr;
}

// Returns the device index of the first device whose line name equals name exactly, or -1 when
// there is none or name is empty. With a combo box, it also refills the box with every named
// device, each item's data holding its device index.
int FindLineDevice(const CString& name, HWND list) {
    CComboBox* box = list ? static_cast<CComboBox*>(CWnd::FromHandle(list)) : nullptr;
    // The old selection index is kept as the fallback. After the refill it may point to a
    // different entry.
    int remembered = box ? box->GetCurSel() : -1;
    if (box)
        box->ResetContent();
    int found = -1;
    for (DWORD device = 0; device < Tapi().devices; ++device) {
        DWORD version = 0;
        LINEDEVCAPS caps;
        CString text;
        if (lineNegotiateAPIVersion(Tapi().app, device, TAPI_VERSION_1_3, TAPI_VERSION_1_4, &version,
                                    nullptr) != 0 ||
            lineGetDevCaps(Tapi().app, device, version, 0, &caps) != 0)
            continue; // "Line unavailable": not offered
        text = caps.lineName;
        if (text.empty())
            continue; // unnamed or empty: not offered
        if (box) {
            const int index = box->AddString(text.c_str());
            box->SetItemData(index, device);
            // In the box the last match wins; found keeps the first.
            if (!name.empty() && text == name)
                remembered = index;
        }
        if (found < 0 && !name.empty() && text == name)
            found = static_cast<int>(device);
    }
    // An index out of range, or none at all, selects the first item.
    if (box && box->GetCount() > 0)
        box->SetCurSel(remembered >= 0 && remembered < box->GetCount() ? remembered : 0);
    return found;
}

// False when the version cannot be negotiated or the caps cannot be read.
bool SupportsVoiceBearer(DWORD device) {
    DWORD version = 0;
    LINEDEVCAPS caps;
    return lineNegotiateAPIVersion(Tapi().app, device, TAPI_VERSION_1_3, TAPI_VERSION_1_4, &version,
                                   nullptr) == 0 &&
           lineGetDevCaps(Tapi().app, device, version, 0, &caps) == 0 &&
           (caps.bearerModes & LINEBEARERMODE_VOICE);
}

// The fixed-size fields may lack a terminator, so their lengths are bounded by the field sizes.
// With the country and area in use, country 44, area "20" and phone "12345" give "+44 (20) 12345";
// otherwise the phone alone is translated as a local number.
bool TranslateNumber(const str_modem_data& data, DWORD device, CString& displayable, CString& dialable) {
    const CString phone(data.phoneNumber, strnlen(data.phoneNumber, sizeof data.phoneNumber));
    const CString area(data.areaCode, strnlen(data.areaCode, sizeof data.areaCode));
    const CString canonical =
        data.useCountryAndArea ? "+" + std::to_string(data.countryId) + " (" + area + ") " + phone : phone;
    LINETRANSLATEOUTPUT output;
    const LONG result = lineTranslateAddress(
        Tapi().app, device, TAPI_VERSION_1_4, canonical.c_str(), 0,
        data.useCountryAndArea ? DWORD{0} : DWORD{LINETRANSLATEOPTION_FORCELOCAL}, &output);
    if (result != 0)
        return false;
    displayable = output.displayableString;
    dialable = output.dialableString;
    return true;
}

// Returns 1 when dialled and 0 on failure or cancel. A voice call is dialled in pieces split at
// the stop characters: the first piece through lineMakeCall, the rest through lineDial. Any other
// bearer makes one lineMakeCall with no number.
int DialNumber(const LINEDEVCAPS& caps, const CString& dialable, const CString& displayable, int slot) {
    ModemConnection* c = ModemSlot(slot);
    const bool voice = caps.bearerModes & LINEBEARERMODE_VOICE;
    LINEADDRESSCAPS addressCaps;
    lineGetAddressCaps(Tapi().app, c->device, 0, c->version, 0, &addressCaps);
    LINECALLPARAMS params;
    params.bearerMode = voice ? LINEBEARERMODE_VOICE : LINEBEARERMODE_PASSTHROUGH;
    params.mediaMode = LINEMEDIAMODE_DATAMODEM;
    params.callParamFlags = LINECALLPARAMFLAGS_IDLE;
    params.addressMode = LINEADDRESSMODE_ADDRESSID;
    params.displayableAddress = voice ? displayable : CString();
    CString stops = StopCharacters(caps);
    size_t position = 0;
    bool first = true;
    // A voice device with nothing to dial succeeds without a call.
    if (voice && dialable.empty())
        return 1; // nothing to dial: no call is made
    // first forces one round, which a non-voice call needs even though it dials no string.
    while (first || position < dialable.size()) {
        const size_t stop = voice ? dialable.find_first_of(stops, position) : CString::npos;
        CString piece;
        size_t next;
        if (stop != CString::npos) {
            if (!(addressCaps.addrCapFlags & LINEADDRCAPFLAGS_PARTIALDIAL)) {
                ModemMessage(IDS_MODEM_NO_PARTIAL_DIAL);
                return 0;
            }
            // A piece that ends at a stop gets ";" so the modem waits for more digits. For
            // example, "9W5551234" with "W" a stop dials "9;", pauses, then dials "5551234".
            piece = dialable.substr(position, stop - position) + ";";
            next = stop + 1;
        } else {
            piece = dialable.substr(position);
            next = dialable.size();
        }
        LONG result;
        for (;;) {
            c = ModemSlot(slot);
            if (first) {
                // The call handle is stored before the wait, because LineCallback ignores state
                // changes of any other call.
                HCALL call = 0;
                const LONG request = voice ? lineMakeCall(c->line, &call, piece.c_str(), 0, &params)
                                           : lineMakeCall(c->line, &call, nullptr, 0, &params);
                c->call = call;
                c->dialling = true;
                result = WaitForReply(slot, request);
            } else {
                result = WaitForReply(slot, lineDial(c->call, piece.c_str(), 0));
            }
            if (result == 1)
                return 0; // the wait was cancelled
            const DWORD code = static_cast<DWORD>(result);
            // A refused modifier leaves the retry loop without an error message; the steps below
            // handle it.
            if (code >= LINEERR_DIALBILLING && code <= LINEERR_DIALQUIET)
                break;
            // Success ends the retry loop, and so does any error HandleLineError gives up on.
            // Otherwise the same piece is requested again.
            if (result == 0 || !HandleLineError(result))
                break;
        }
        const DWORD code = static_cast<DWORD>(result);
        if (code >= LINEERR_DIALBILLING && code <= LINEERR_DIALQUIET) {
            // The refused characters become stops, and the same piece is dialled again from the
            // same position with first unchanged, so the number is now split there. For example, a
            // refused "@" in "9@555" leads to "9;" and a pause.
            for (const DialModifier& m : kModifiers)
                if (m.refusal == code && stops.find(m.characters) == CString::npos)
                    stops += m.characters;
            continue;
        }
        if (result != 0)
            return 0;
        first = false;
        position = next;
        // The last piece has been dialled.
        if (stop == CString::npos)
            break;
        // Wait until the call can be dialled again, then tell the user what to wait for.
        for (;;) {
            LINECALLSTATUS status;
            c = ModemSlot(slot);
            if (!c->active || lineGetCallStatus(c->call, &status) != 0)
                return 0;
            if (status.callFeatures & LINECALLFEATURE_DIAL)
                break;
            if (WaitForCallState(slot, 0) != 0)
                return 0;
        }
        for (const DialModifier& m : kModifiers) {
            // The character the piece stopped at picks the pause message; "W" and "w" give the
            // same text. The box blocks until the user confirms, then the next piece is dialled.
            if (dialable[stop] == m.characters[0]) {
                c = ModemSlot(slot);
                HWND owner = c && c->progress ? c->progress->GetSafeHwnd() : Tapi().owner;
                MessageBox(owner, ModemString(m.message).c_str(),
                           ModemString(IDS_MODEM_DIALING_PAUSED).c_str(), MB_OK | MB_ICONINFORMATION);
                break;
            }
        }
    }
    return 1;
}

int ConnectSlot(int slot, std::vector<BYTE>& protocolData) {
    ModemConnection* c = ModemSlot(slot);
    // Set before any dialog runs, since PumpUntil treats an inactive slot as cancelled.
    c->active = true;
    if (!InitialiseTelephony(nullptr))
        return 0;
    // The protocol data starts with a str_modem_data.
    const auto* data = reinterpret_cast<const str_modem_data*>(protocolData.data());
    const CString name(data->deviceName, strnlen(data->deviceName, sizeof data->deviceName));
    const int device = FindLineDevice(name, nullptr);
    if (device < 0) {
        ModemMessage(IDS_MODEM_DEVICE_MISSING, MB_OK | MB_ICONSTOP, name);
        return 0;
    }
    // A port that is no serial device (a folder, a file, a device unplugged) is said so before a number
    // is asked for; the line could only fail without a reason of its own.
    if (const CString port = ModemPortOf(name); !port.empty()) {
        COMMCONFIG config{};
        DWORD size = sizeof config;
        if (!GetDefaultCommConfig(port.c_str(), &config, &size)) {
            ModemMessage(IDS_MODEM_PORT_UNUSABLE, MB_OK | MB_ICONSTOP, port);
            return 0;
        }
    }
    c->device = static_cast<DWORD>(device);
    // These values are kept only for a device without the voice bearer, where DialNumber dials no
    // number; the dial-details dialog replaces them.
    CString displayable = "0";
    CString dialable = "0";
    if (SupportsVoiceBearer(c->device)) {
        // The stored device configuration is a length at a fixed place after the modem data,
        // followed by that many bytes. The buffer size is checked before the length is read and
        // again before the bytes are used.
        if (data->configurationOffset == MODEM_CONFIG_OFFSET &&
            protocolData.size() >= sizeof(str_modem_data) + 24) {
            DWORD used = 0;
            // Copied rather than cast, since the bytes carry no alignment.
            std::memcpy(&used, protocolData.data() + sizeof(str_modem_data) + 16, sizeof used);
            // A failed lineSetDevConfig is only reported; the connection goes on.
            if (protocolData.size() >= sizeof(str_modem_data) + 24 + used &&
                lineSetDevConfig(c->device, protocolData.data() + sizeof(str_modem_data) + 24, used,
                                 kDeviceClass) != 0)
                ModemMessage(IDS_MODEM_SET_CONFIG_FAILED);
        }
        CDialDetailsDlg dial(CWnd::FromHandle(Tapi().owner), protocolData, slot);
        // Any ending other than the dial button cancels the connection.
        if (dial.DoModal() != IDC_MODEM_DIAL)
            return 0;
        // protocolData is the caller's buffer, so the caller receives the data as edited in the
        // dialog.
        protocolData = dial.m_data;
        displayable = dial.m_displayable;
        dialable = dial.m_dialable;
        // Fetched anew after the modal dialog, which took messages.
        c = ModemSlot(slot);
    }
    DWORD version = 0;
    // Opening needs exactly version 1.4, while listing accepts 1.3 to 1.4.
    if (lineNegotiateAPIVersion(Tapi().app, c->device, TAPI_VERSION_1_4, TAPI_VERSION_1_4, &version,
                                nullptr) != 0) {
        ReleaseSlot(slot);
        ModemMessage(IDS_MODEM_VERSION);
        return 0;
    }
    c->version = version;
    LINEDEVCAPS caps;
    if (lineGetDevCaps(Tapi().app, c->device, version, 0, &caps) != 0) {
        ReleaseSlot(slot);
        ModemMessage(IDS_MODEM_UNSUITABLE);
        return 0;
    }
    if (!(caps.mediaModes & LINEMEDIAMODE_DATAMODEM) || !(caps.lineFeatures & LINEFEATURE_MAKECALL)) {
        ReleaseSlot(slot);
        ModemMessage(!(caps.mediaModes & LINEMEDIAMODE_DATAMODEM) ? IDS_MODEM_NO_DATAMODEM
                                                                  : IDS_MODEM_NO_MAKECALL);
        return 0;
    }
    HLINE line = 0;
    // The slot id is the callback instance that LineCallback turns back into a slot.
    const LONG opened = lineOpen(Tapi().app, c->device, &line, version, 0, static_cast<DWORD_PTR>(slot),
                                 LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM, nullptr);
    // LINEERR_ALLOCATED: another application holds the device.
    if (static_cast<DWORD>(opened) == LINEERR_ALLOCATED) {
        ModemMessage(IDS_MODEM_LINE_IN_USE);
        return 0;
    }
    c->line = line;
    lineSetStatusMessages(line, 0xBFFFFF, 0x1FF);
    LINEADDRESSSTATUS status;
    // The address must offer call making; otherwise the line is reported as in use.
    if (lineGetAddressStatus(line, 0, &status) != 0 || !(status.addressFeatures & LINEADDRFEATURE_MAKECALL)) {
        ModemMessage(IDS_MODEM_IN_USE);
        return 0;
    }
    VARSTRING id;
    // Checks that the line yields the modem device class; the returned id is not kept.
    if (lineGetID(line, 0, 0, LINECALLSELECT_LINE, &id, kDeviceClass) != 0) {
        ModemMessage(IDS_MODEM_UNSUITABLE);
        return 0;
    }
    CDialProgressDlg progress(CWnd::FromHandle(Tapi().owner), slot, caps, dialable, displayable);
    // The progress dialog's ending alone decides the result.
    return progress.DoModal() == IDOK ? 1 : 0;
}

// A second release finds the handles already cleared and only resets the fields again.
void ReleaseSlot(int slot) {
    ModemConnection* c = ModemSlot(slot);
    if (!c)
        return;
    // The flags are cleared first, so waits and Status see the slot as finished while the closing
    // calls below take messages.
    c->released = true;
    c->dialling = false;
    c->active = false;
    // The handle is taken out of the slot before it is closed, so it is closed only once. DTR is
    // dropped, and pending input and output are aborted and purged before the close.
    if (HANDLE comm = c->comm.exchange(nullptr)) {
        SetCommMask(comm, 0);
        EscapeCommFunction(comm, CLRDTR);
        PurgeComm(comm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        ClearCommError(comm, nullptr, nullptr);
        CloseHandle(comm);
    }
    // Line and call are copied and cleared before the closing calls, so callbacks during them find
    // no call to match.
    const HCALL call = c->call;
    const HLINE line = c->line;
    c->call = 0;
    c->line = 0;
    if (call) {
        // Only a connected call is dropped; any call handle is deallocated.
        if (c->connected)
            lineDrop(call, nullptr, 0);
        lineDeallocateCall(call);
    }
    if (line)
        lineClose(line);
    c = ModemSlot(slot); // the calls above take messages
    for (HANDLE event : {c->readEvent.exchange(nullptr), c->writeEvent.exchange(nullptr)})
        if (event)
            CloseHandle(event);
    // The progress pointer is saved before the other fields are reset and put back afterwards.
    const bool progressOpen = c->progress != nullptr;
    CDialProgressDlg* progress = c->progress;
    c->deviceConfig.clear();
    {
        std::lock_guard lock(c->unreadGuard);
        c->unread.clear();
    }
    c->inUse = false;
    c->state = 1;
    c->device = 0;
    c->version = 0;
    c->connected = false;
    c->lastCallState = 0;
    c->callStateChanged = false;
    // A reply that came is kept: the call's end often follows its refusal at once, and the dial still
    // has to report why (the next request sets both anew).
    c->location = 0;
    // The progress dialog still runs; it learns of the release from the slot and closes itself.
    c->progress = progressOpen ? progress : nullptr;
}
