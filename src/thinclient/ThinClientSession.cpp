// The thin-client session object: its dispatch members, the client's packets and the screen traffic.
#include "thinclient/ThinClientSession.h"

#include <algorithm>

#include "platform/IpcSocket.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Process.h"
#include "platform/RegisteredNames.h"
#include "platform/Registry.h"
#include "platform/SafeArray.h"
#include "platform/TempFiles.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "platform/WindowMessages.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WindowApi.h"
#include "thinclient/CCredentialCipher.h"
#include "thinclient/ThinClientMenus.h"

namespace {

// Messages to the terminal's window, registered by name so that both sides get the same numbers.
struct TerminalMessages {
    // The five message numbers are looked up by name once, when this struct is first built, and
    // are the same for every session in the process.
    UINT ruleClick = RegisterWindowMessage("QRT_VENDREL_RULE_CLICK");
    UINT popupRequest = RegisterWindowMessage("QRT_VENDREL_POPUP_REQUEST");
    UINT sendText = RegisterWindowMessage("QRT_VENDREL_SEND_TEXT");
    UINT remoteDisconnect = RegisterWindowMessage("QRT_VENDREL_REMOTE_DISCONNECT");
    UINT mouseMessage = RegisterWindowMessage("QRT_VENDREL_MOUSE_MESSAGE");
};
// The function-local static is built on the first call and shared after that; the constructor
// calls this early so that the registrations are done before any client packet needs them.
const TerminalMessages& Messages() {
    static const TerminalMessages messages;
    return messages;
}

// Timer id on the hidden window that drives PumpSpool; OnSocketMessage treats every other WM_TIMER
// as the disconnect retry.
constexpr UINT_PTR kSpoolTimer = 105;
// Set by CloseClient when the disconnect notice could not be posted to the terminal's window;
// OnSocketMessage kills it once a post succeeds.
constexpr UINT_PTR kDisconnectRetryTimer = 106;
// Interval between tries to post the disconnect notice while the terminal's window is unknown or
// the post fails.
constexpr UINT kDisconnectRetryMs = 5000;
// SetApplicationVersion rejects any version above this, so m_protocolVersion ends up between 0 and
// this value.
constexpr DWORD kMaxApplicationVersion = 4;
// How long Init waits for the outside server to pass the socket it has announced.
constexpr DWORD kHandOffWaitMs = 5000;
// Limit on one scroll step in either direction; ±120 fits the signed byte that carries the count
// in the TC_SCROLL packet.
constexpr int kMaxScrollLines = 120;

// The built-in popup entries the client may choose: copy, paste, select all and the like. Client command
// codes 0 to 9 name them by position (5 is not used).
constexpr WORD kBuiltInCommands[] = {57634, 57637, 32795, 35053, 32799, 0, 32796, 32797, 32798, 32800};

// Scan codes (set 1) of the virtual keys a client sends, sorted by virtual key.
struct ScanCode {
    // Key for the binary search in ScanCodeOf; the table must stay sorted on this field.
    WORD virtualKey;
    // Placed in bits 16 to 23 of the key data that OnKey builds.
    BYTE scanCode;
};
// Looked up with lower_bound in ScanCodeOf, so a new entry must keep the order that the
// static_assert below checks.
constexpr ScanCode kScanCodes[] = {
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38}, {0x13, 0x45},
    {0x14, 0x3A}, {0x1B, 0x01}, {0x20, 0x39}, {0x21, 0x49}, {0x22, 0x51}, {0x23, 0x4F}, {0x24, 0x47},
    {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50}, {0x2D, 0x52}, {0x2E, 0x53}, {0x30, 0x0B},
    {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08},
    {0x38, 0x09}, {0x39, 0x0A}, {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12},
    {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26},
    {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F},
    {0x54, 0x14}, {0x55, 0x16}, {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C},
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D},
    {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53},
    {0x6F, 0x35}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
    {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58}, {0x90, 0x45},
    {0x91, 0x46}, {0xBA, 0x27}, {0xBB, 0x0D}, {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35},
    {0xC0, 0x29}, {0xDB, 0x1A}, {0xDC, 0x2B}, {0xDD, 0x1B}, {0xDE, 0x28},
};
// Fails the build if an edit breaks the sort order; lower_bound would quietly miss keys on an
// unsorted table.
static_assert(std::is_sorted(std::begin(kScanCodes), std::end(kScanCodes),
                             [](const ScanCode& a, const ScanCode& b) {
                                 // Strict less-than, so equal keys count as sorted; a duplicate
                                 // key would resolve to its first entry.
                                 return a.virtualKey < b.virtualKey;
                             }));

// Finds the scan code for a virtual key by binary search over kScanCodes; a key not in the table
// gives 0.
BYTE ScanCodeOf(WORD virtualKey) {
    // lower_bound returns the first entry whose key is not less than virtualKey, or the end when
    // every key is smaller.
    const auto* found = std::lower_bound(std::begin(kScanCodes), std::end(kScanCodes), virtualKey,
                                         [](const ScanCode& s, WORD key) { return s.virtualKey < key; });
    // Both tests are needed: lower_bound can stop at a larger key (for example, a key that falls
    // between two listed entries), and that entry's code must not be used.
    return found != std::end(kScanCodes) && found->virtualKey == virtualKey ? found->scanCode : 0;
}

// Fits a screen coordinate or count into one packet byte: ToByte(300) gives 255 and ToByte(-3)
// gives 0, where a plain cast would wrap.
BYTE ToByte(int value) {
    // Values in the range 0 to 255 pass through unchanged.
    return static_cast<BYTE>(std::clamp(value, 0, 255));
}

} // namespace

// The dispatch members, as static functions over the object.
struct ThinClientSessionMembers {
    using S = ThinClientSession;

    // The protocol record is, on this platform, the name of the outside server's private hand-off
    // endpoint: the server (a process of the same user, checked by the connection) passes the connected
    // socket over it. INVALID_SOCKET (with *error) when none came.
    static SOCKET ReceiveHandedSocket(const VARIANT& info, int* error) {
        // Stays empty unless the record is a one-dimensional byte array, so any other VARIANT ends
        // up in the WSAEINVAL path.
        std::string endpoint;
        // Accepts only a by-value one-dimensional VT_UI1 array; a by-reference array or a null
        // array gives no endpoint.
        if (info.vt == (VT_ARRAY | VT_UI1) && info.parray && SafeArrayGetDim(info.parray) == 1) {
            // high starts below low, so if a bound query fails the length test below rejects the
            // array instead of reading garbage.
            LONG low = 0, high = -1;
            SafeArrayGetLBound(info.parray, 1, &low);
            SafeArrayGetUBound(info.parray, 1, &high);
            void* data = nullptr;
            // An endpoint name longer than 64 bytes, or an empty array, is refused before any data
            // is touched.
            if (high >= low && high - low < 64 && SUCCEEDED(SafeArrayAccessData(info.parray, &data))) {
                // Length is high - low + 1: bounds 0 and 11 give a 12-byte name; the bytes are
                // taken as they are, with no terminator expected.
                endpoint.assign(static_cast<const char*>(data), static_cast<size_t>(high - low + 1));
                // The data lock is released right after the copy, so the array is never left
                // locked.
                SafeArrayUnaccessData(info.parray);
            }
        }
        // Stays -1 when there is no endpoint, no connection, or nothing arrives within
        // kHandOffWaitMs.
        int descriptor = -1;
        // The hand-off connection lives only inside this if, so it is closed as soon as the
        // descriptor has been received.
        if (auto handOff = endpoint.empty() ? nullptr : qrt::IpcConnection::Connect(endpoint.c_str()))
            handOff->ReceiveDescriptor(descriptor, kHandOffWaitMs);
        // getpeername is used only as a check that the received descriptor is a connected socket;
        // the address it fills in is not used.
        SOCKADDR_STORAGE peer{};
        // In and out: getpeername reads the buffer size from here and writes back the size it
        // used.
        int length = sizeof peer;
        // The descriptor is cast to a SOCKET only after -1 has been ruled out as a valid value in
        // the check below.
        const SOCKET socket = static_cast<SOCKET>(descriptor);
        // The descriptor test comes first, so getpeername is never called on -1.
        if (descriptor < 0 || getpeername(socket, reinterpret_cast<SOCKADDR*>(&peer), &length) != 0) {
            *error = descriptor < 0 ? WSAEINVAL : WSAGetLastError();
            // A descriptor that arrived but is not a connected socket is closed here, so it does
            // not leak.
            if (descriptor >= 0)
                closesocket(socket);
            // The caller reads *error only when INVALID_SOCKET is returned.
            return INVALID_SOCKET;
        }
        // The caller owns the socket from here and passes it to CSocketLink and CSocketWatcher.
        return socket;
    }
    // The arguments are the hand-off record, the session name and a secure-communications flag, in
    // the order the dispatch table lists them.
    static HRESULT Init(S& s, DispatchCall& call) {
        // The name is stored before any failure check, so it is kept even when Init returns
        // E_FAIL.
        s.m_sessionName = call.Text(1);
        // A nonzero flag asks for secure communications; that is refused with a fixed message and
        // E_FAIL before any socket is taken.
        if (call.Arg(2).lVal != 0) {
            // The secure-communications component is not part of this system.
            s.ReportMessage(1, "TEX: CoCreateInstance(IID_ISecureComm) failed error: 0x80040154");
            // Returning before ReceiveHandedSocket leaves the announced socket unclaimed; the wait
            // for it only happens on the plain path.
            return E_FAIL;
        }
        // Filled only on failure: WSAEINVAL when no descriptor came, otherwise the getpeername
        // error.
        int error = 0;
        // Can block for up to kHandOffWaitMs while waiting for the outside server to pass the
        // socket.
        const SOCKET socket = ReceiveHandedSocket(call.Arg(0), &error);
        // On failure m_link stays null, so later calls that check m_link do nothing.
        if (socket == INVALID_SOCKET) {
            // Reported through the event sink, so the message is lost if SessionEventsAdvise has
            // not been called yet.
            s.ReportMessage(1, "ThinClientSession::Init() WSASocket failed error " + std::to_string(error));
            // The session stays without a link.
            return E_FAIL;
        }
        // The watcher posts m_clientSocketMessage to the hidden window, which reaches
        // OnSocketMessage and then ServiceLink.
        auto watcher = std::make_unique<CSocketWatcher>(socket, s.m_hiddenWindow, s.m_clientSocketMessage);
        // AttachLink also resets the packet reader, so bytes left from an earlier link cannot
        // merge with the new client's packets.
        s.AttachLink(std::make_unique<CSocketLink>(socket), std::move(watcher));
        // Type 1 is the same message type used by the failure reports above.
        s.ReportMessage(1, "TE extension successfully initialized");
        // From here on the session can send; screen packets go out as the terminal calls in.
        return S_OK;
    }
    // The process id of the object, written through a by-reference long.
    static HRESULT GetParentPID(S&, DispatchCall& call) {
        *call.Arg(0).plVal = static_cast<LONG>(GetCurrentProcessId());
        return S_OK;
    }
    // Stores the caller's dispatch interface as the event sink used by Fire, EndSupport and
    // CloseClient; a later call replaces it.
    static HRESULT SessionEventsAdvise(S& s, DispatchCall& call) {
        // A null pointer here has the same effect as SessionEventsUnadvise.
        s.m_sink = call.Arg(0).pdispVal;
        return S_OK;
    }
    // After this Fire returns E_FAIL and no events reach the outside server.
    static HRESULT SessionEventsUnadvise(S& s, DispatchCall&) {
        // A Fire call already running keeps its own reference, because Fire copies the pointer
        // first.
        s.m_sink = nullptr;
        return S_OK;
    }
    // Sends a keep-alive only when no packet went either way since the previous poll, so a busy
    // link carries no extra traffic.
    static HRESULT ClientPoll(S& s, DispatchCall&) {
        // A detached session has no client to poll but is not in error, so it returns success.
        if (s.m_detached)
            return S_OK;
        // Without a link and without detaching, the caller is told the session is gone.
        if (!s.m_link)
            return E_FAIL;
        // m_activity is set by every Send and by each successful read in ServiceLink.
        if (!s.m_activity)
            s.Send({TC_KEEP_ALIVE});
        // Cleared on every poll, so each poll interval is judged on its own.
        s.m_activity = false;
        return S_OK;
    }
    // Reports the protocol version set by SetApplicationVersion, or falls back to 1 with a script
    // error when none was set.
    static HRESULT GetApplicationVersion(S& s, DispatchCall& call) {
        // 0 means SetApplicationVersion has not been called, or was called with 0.
        if (s.m_protocolVersion == 0) {
            // Set before raising, so the first call raises and every later call returns 1 without
            // error.
            s.m_protocolVersion = 1;
            // The caller gets the error and no value; later calls do return 1.
            return call.Raise(40971,
                              "SetApplicationVersion() should have already been called in GetTSObject()\n"
                              "Client will now be informed of Protocol version 1");
        }
        *call.Arg(0).plVal = static_cast<LONG>(s.m_protocolVersion);
        // S_OK only on the path that writes the version.
        return S_OK;
    }
    // Option 0 is the only one known; it holds a boolean that says whether the session outlives a
    // lost client.
    static HRESULT SetSessionOption(S& s, DispatchCall& call) {
        // Passed as a VARIANT so that each option can take its own type; option 0 must be a
        // VT_BOOL.
        const VARIANT& value = call.Arg(1);
        // Any other option number or value type is rejected and m_persist keeps its value.
        if (call.Arg(0).lVal != 0 || value.vt != VT_BOOL)
            return E_INVALIDARG;
        // Only VARIANT_TRUE counts as true; any other boolean value is taken as false.
        s.m_persist = value.boolVal == VARIANT_TRUE;
        // CloseClient reads m_persist when the client's link fails.
        return S_OK;
    }
    // A zero argument reattaches the client after a detach; a nonzero one replays the screen to a
    // support viewer.
    static HRESULT AttachSession(S& s, DispatchCall& call) {
        // The nonzero path needs both links and changes no detach state.
        if (call.Arg(0).lVal != 0) {
            // A support viewer that (re)connected sees the whole screen once it is mirrored; the client
            // gets the same again, which leaves its screen as it was.
            if (!s.m_supportLink || !s.m_link)
                return E_FAIL;
            // Before the client has agreed to support mode nothing is sent; OnSupportAnswer sends
            // the screen once mirroring starts.
            if (s.m_mirroring)
                s.SendWholeScreen(false);
            // Returns success even when nothing was sent because mirroring is off.
            return S_OK;
        }
        // A reattach without a link fails and the session stays detached.
        if (!s.m_link)
            return E_FAIL;
        // Cleared before the screen is sent so that ClientPoll works again.
        s.m_detached = false;
        // Sends every cell and the session state; it also sets m_screenSent, so SendPopup resends
        // the next menu in full.
        s.SendWholeScreen(true);
        // S_OK after a reattach.
        return S_OK;
    }
    // The arguments are the viewer's hand-off record, a string and a secure-communications flag.
    static HRESULT SupportSession(S& s, DispatchCall& call) {
        // A VARIANT that holds no array means the caller wants support ended.
        const VARIANT& info = call.Arg(0);
        // Only VT_ARRAY is tested here; ReceiveHandedSocket checks the element type and the
        // dimensions.
        if (!(info.vt & VT_ARRAY)) {
            // Does nothing when no support link exists, so ending twice is harmless.
            s.EndSupport();
            // Ending support always counts as success.
            return S_OK;
        }
        // A nonzero flag asks for secure communications for the viewer, which is refused as in
        // Init.
        if (call.Arg(2).lVal != 0) {
            // Same fixed message style as the refusal in Init.
            s.ReportMessage(1, "TEX: CoCreateInstance(IID_ISecureComm, Support) failed error: 0x80040154");
            // Any existing support link is left in place.
            return E_FAIL;
        }
        // Filled only when no socket is returned.
        int error = 0;
        // Same hand-off steps as Init, and it can block the same way.
        const SOCKET socket = ReceiveHandedSocket(info, &error);
        // On failure the old support link, if any, stays.
        if (socket == INVALID_SOCKET) {
            // Reported through the sink with the error code.
            s.ReportMessage(1, "ThinClientSession::SupportSession() WSASocket failed error " +
                                   std::to_string(error));
            // No support link is attached on this path.
            return E_FAIL;
        }
        // Uses m_supportSocketMessage, so OnSocketMessage routes this socket's events to
        // ServiceSupportLink.
        auto watcher = std::make_unique<CSocketWatcher>(socket, s.m_hiddenWindow, s.m_supportSocketMessage);
        // Starts with mirroring off and sends the client a support request; mirroring only starts
        // when the client answers yes.
        s.AttachSupportLink(std::make_unique<CSocketLink>(socket), std::move(watcher));
        // Reported even though the client has not agreed yet.
        s.ReportMessage(1, "TE extension successfully entered support mode");
        // Success here means the viewer is connected, not that support mode is on.
        return S_OK;
    }
    // Writes one cell of the client area from 19 arguments and sends it when it really changed.
    static HRESULT UpdateCell(S& s, DispatchCall& call) {
        // Every argument except the character is read as a long.
        auto arg = [&](UINT i) { return call.Arg(i).lVal; };
        // Argument 12 is the border style: values 0 to 7 are accepted.
        if (arg(12) < 0 || arg(12) >= 8)
            return call.Raise(40965, "Requested border style is invalid");
        // Argument 18 is the text style: values 0 to 6 are accepted.
        if (arg(18) < 0 || arg(18) >= 7)
            return call.Raise(40966, "Requested text style is invalid");
        // Argument 0 is the row and argument 1 the column.
        const int y = arg(0), x = arg(1);
        // Cell returns null for a position outside the area.
        CTECell* cell = s.m_area.Cell(y, x);
        // A write outside the area is ignored without error.
        if (!cell)
            return S_OK;
        // Built from the seven flag arguments that follow.
        BYTE attributes = 0;
        // Order matters: arguments 5 to 11 map to these bits in turn.
        const BYTE attributeBits[] = {
            TE_ATTR_INVISIBLE,      TE_ATTR_UNDERLINE,         TE_ATTR_BLINK,
            TE_ATTR_CLICKABLE_RULE, TE_ATTR_DOUBLE_HEIGHT_TOP, TE_ATTR_DOUBLE_HEIGHT_BOTTOM,
            TE_ATTR_DOUBLE_WIDTH};
        // Any nonzero flag sets its bit; for example, argument 6 alone gives TE_ATTR_UNDERLINE.
        for (UINT i = 0; i < 7; ++i)
            if (arg(5 + i))
                attributes |= attributeBits[i];
        // The border style is the starting value, and the five flags below are ORed into it.
        BYTE border = static_cast<BYTE>(arg(12));
        // Arguments 13 to 17 map to these bits in turn.
        const BYTE borderBits[] = {TE_BORDER_BEHIND, TE_BORDER_TOP, TE_BORDER_BOTTOM, TE_BORDER_LEFT,
                                   TE_BORDER_RIGHT};
        // Any nonzero flag adds its bit to the style value.
        for (UINT i = 0; i < 5; ++i)
            if (arg(13 + i))
                border |= borderBits[i];
        // Argument 2 arrives as VT_I2 and is read as a 16-bit character.
        cell->SetCharacter(static_cast<WORD>(call.Arg(2).iVal));
        // Colours are passed as DWORDs without any conversion.
        cell->SetForeColour(static_cast<DWORD>(arg(3)));
        // Set on every call; IsChanged below decides whether anything is sent.
        cell->SetBackColour(static_cast<DWORD>(arg(4)));
        // Replaces the attributes; bits set by an earlier call do not carry over.
        cell->SetAttributes(attributes);
        // Already checked to be 0 to 6.
        cell->SetTextStyle(static_cast<BYTE>(arg(18)));
        // Replaces the whole border byte.
        cell->SetBorder(border);
        // While the display is blanked, changed cells wait unsent; ClientAction 2 sends them
        // through SendChangedCells.
        if (s.m_link && cell->IsChanged() && !s.m_displayBlanked)
            s.SendCell(y, x, *cell);
        // A cell is updated even with no link; a later SendWholeScreen sends it then.
        return S_OK;
    }
    // The terminal's window that receives keys, commands and notices through SendToTerminal and
    // PostMessage.
    static HRESULT SetServerWindow(S& s, DispatchCall& call) {
        // The handle arrives as a 32-bit long and is widened through intptr_t.
        s.m_serverWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(call.Arg(0).lVal));
        // A zero handle makes SendToTerminal do nothing and sends CloseClient to the retry timer.
        return S_OK;
    }
    // Has the client open the URL; Send keeps this packet from the support viewer.
    static HRESULT SendExecuteURL(S& s, DispatchCall& call) {
        // Without a link Send returns false, and the request is dropped silently.
        s.Send(ServerPacket::Url(call.Text(0)));
        // Always S_OK, whether or not the packet went out.
        return S_OK;
    }
    // Moves the area's cursor and sends the shortest packet that reports the move.
    static HRESULT UpdateCursorPos(S& s, DispatchCall& call) {
        // A reference, so the cursor change is made in the session's own area.
        CTEClientArea& area = s.m_area;
        // Saved first so the position after SetCursor can be compared with it.
        const int oldRow = area.CursorRow(), oldColumn = area.CursorColumn();
        // The new position is read back from the area instead of using the arguments directly.
        area.SetCursor(call.Arg(0).lVal, call.Arg(1).lVal);
        // No packet when the cursor did not move.
        if (area.CursorRow() == oldRow && area.CursorColumn() == oldColumn)
            return S_OK;
        // Same row: the one-byte column packet is enough, for example (4,10) to (4,12) sends only
        // 12.
        if (area.CursorRow() == oldRow)
            s.Send({TC_CURSOR_COLUMN, ToByte(area.CursorColumn())});
        else
            s.Send({TC_CURSOR, ToByte(area.CursorRow()), ToByte(area.CursorColumn())});
        // The area is updated even with no link; Send simply returns false.
        return S_OK;
    }
    // Styles 0 to 2 are accepted; a packet is sent only when the style differs from the one the
    // client last got.
    static HRESULT SetCursorStyle(S& s, DispatchCall& call) {
        // Read as a long and checked before use.
        const LONG style = call.Arg(0).lVal;
        // Anything outside 0 to 2 raises a script error.
        if (style < 0 || style >= 3)
            return call.Raise(40967, "Requested cursor style is invalid");
        // The area keeps the style even with no link, so SendWholeScreen can send it later.
        s.m_area.SetCursorStyle(style);
        // CursorStyleSent remembers what the client has, which stops repeated packets for the same
        // style.
        if (s.m_area.CursorStyleSent() != style && s.m_link) {
            // The style fits in one byte after the range check.
            s.Send({TC_CURSOR_STYLE, static_cast<BYTE>(style)});
            // Recorded only after a send, so with no link the next attach still sends it.
            s.m_area.SetCursorStyleSent(style);
        }
        // S_OK whether or not a packet went out.
        return S_OK;
    }
    // Argument 0 is the column count and argument 1 the line count; Resize takes lines first.
    static HRESULT SetDimensions(S& s, DispatchCall& call) {
        // The size packet below reads the area after Resize, so any limits Resize applies are what
        // the client gets.
        s.m_area.Resize(call.Arg(1).lVal, call.Arg(0).lVal);
        // Each dimension is clamped to one byte by ToByte.
        s.Send({TC_SIZE, ToByte(s.m_area.Lines()), ToByte(s.m_area.Columns())});
        // Sent even when the size did not change.
        return S_OK;
    }
    // Scrolls the lines from top to bottom, both clamped into the area, by a signed count limited
    // to ±120.
    static HRESULT ClientScrollLines(S& s, DispatchCall& call) {
        // For a 24-line area, a top of 30 becomes 23 and a top of -1 becomes 0.
        const int top = std::clamp<int>(call.Arg(0).lVal, 0, s.m_area.Lines() - 1);
        // Clamped the same way; top above bottom is not rejected.
        const int bottom = std::clamp<int>(call.Arg(1).lVal, 0, s.m_area.Lines() - 1);
        // The limit keeps the count within a signed byte for the packet.
        const int count = std::clamp<int>(call.Arg(2).lVal, -kMaxScrollLines, kMaxScrollLines);
        // The local area is scrolled with the same clamped values the client gets, so both stay in
        // step.
        s.m_area.Scroll(top, bottom, count);
        // The cast gives the byte form of the signed count: -3 goes out as 0xFD.
        s.Send({TC_SCROLL, ToByte(top), ToByte(bottom), static_cast<BYTE>(count)});
        // Always S_OK.
        return S_OK;
    }
    // Resets one line and tells the client; a line outside the area is ignored without a packet.
    static HRESULT ClientClearLine(S& s, DispatchCall& call) {
        // Checked against the current line count.
        const LONG line = call.Arg(0).lVal;
        // Covers negative lines and lines past the end.
        if (line < 0 || line >= s.m_area.Lines())
            return S_OK;
        // The local line is reset even when there is no link.
        s.m_area.ResetLine(line);
        // The line number fits a byte after the range check and ToByte.
        s.Send({TC_CLEAR_LINE, ToByte(line)});
        // Always S_OK.
        return S_OK;
    }
    // Gets menu data from a COM object that offers IMenuCustomDataSource; null when the object is
    // null or lacks the interface.
    static CMenuCustomData* MenuOf(IUnknown* object) {
        // The CComPtr releases the interface on return, so the data must be owned by the object
        // and not by this pointer.
        CComPtr<IMenuCustomDataSource> source;
        // A null object is checked before QueryInterface is called.
        if (!object ||
            FAILED(object->QueryInterface(IMenuCustomDataSource::Iid, reinterpret_cast<void**>(&source))))
            return nullptr;
        // Used by SendPopup, SendToolbar and OnToolbarWanted.
        return source->GetMenuCustomData();
    }
    // Sends a popup menu in full the first time, and afterward only a short packet asking the
    // client to show it again.
    static HRESULT SendPopup(S& s, DispatchCall& call) {
        // Argument 0 must be an object that supplies menu data.
        CMenuCustomData* popup = MenuOf(call.Arg(0).punkVal);
        // A plain object without menu data is refused.
        if (!popup)
            return E_INVALIDARG;
        // Argument 1: nonzero marks the default menu, which the show-again packet sends as 0.
        const bool defaultMenu = call.Arg(1).lVal != 0;
        // A client that (re)attached has none of the menus it was sent before.
        if (s.m_screenSent) {
            // After a whole-screen send the client may be new, so this menu is sent in full again.
            popup->m_nSentToThinClient = 0;
            // Cleared so that only the first popup after a screen send is reset here.
            s.m_screenSent = false;
        }
        // Nonzero means this menu has already gone to the current client.
        if (popup->m_nSentToThinClient) {
            // Here 0 means the default menu and 1 any other.
            s.Send({TC_SHOW_POPUP_AGAIN, static_cast<BYTE>(defaultMenu ? 0 : 1)});
        } else {
            // The packet is built from the menu and the commands the client may choose.
            s.Send(PopupPacket(*popup, defaultMenu, s.m_allowedCommands));
            // Set even with no link, when Send dropped the packet.
            popup->m_nSentToThinClient = 1;
        }
        // Always S_OK once the menu data was found.
        return S_OK;
    }
    // Remembers the toolbar, and sends it only while the client has asked for toolbars.
    static HRESULT SendToolbar(S& s, DispatchCall& call) {
        // The raw pointer is stored as it is; it is not AddRef'd here.
        IUnknown* toolbar = call.Arg(0).punkVal;
        // An object without menu data is refused and the last good toolbar stays.
        if (!MenuOf(toolbar))
            return E_INVALIDARG;
        // OnToolbarWanted uses this to send the toolbar later, once the client asks.
        s.m_lastToolbar = toolbar;
        // m_wantsToolbar follows the client's TCC_TOOLBAR_WANTED packets.
        if (s.m_wantsToolbar)
            s.Send(ToolbarPacket(*MenuOf(toolbar), s.m_allowedCommands));
        // S_OK even when the toolbar is only stored.
        return S_OK;
    }
    // Asks the client for a user name and password and waits for the answer by pumping messages;
    // the answer lands in m_userName and m_password through OnCredentials.
    static HRESULT GetUsernamePassword(S& s, DispatchCall& call) {
        // Both output VARIANTs are overwritten with BSTRs in every case, holding empty strings
        // when no answer came.
        VARIANT* user = call.Arg(0).pvarVal;
        VARIANT* password = call.Arg(1).pvarVal;
        // Set to 0 first, and left at 0 unless the client answered yes.
        LONG* ok = call.Arg(2).plVal;
        *ok = 0;
        // With no link nothing is asked and the outputs are the empty stored strings.
        if (s.m_link) {
            // OnCredentials ignores any answer while this is false.
            s.m_credentialsPending = true;
            // Cleared so that an answer to an earlier request cannot end this wait.
            s.m_credentialsAnswered = false;
            // Send keeps this packet from the support viewer.
            s.Send({TC_CREDENTIALS_REQUEST, 1});
            // Reused across iterations of the message loop.
            MSG msg;
            // Runs until the answer arrives, the link closes, or the message queue quits or fails.
            for (;;) {
                // Whatever already arrived first: the answer may be in before any notification.
                s.ServiceLink();
                // CloseClient clears m_link when the client goes, which ends the wait without an
                // answer.
                if (s.m_credentialsAnswered || !s.m_link)
                    break;
                // Blocks until any message arrives, so socket notices for ServiceLink get through.
                const BOOL got = GetMessage(&msg, nullptr, 0, 0);
                // GetMessage returns 0 for WM_QUIT.
                if (got == 0) {
                    // The quit is posted again so that the outer message loop still sees it and
                    // ends.
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    // Gives up waiting; ok stays 0 unless an answer had already come.
                    break;
                }
                // -1 means GetMessage failed; the wait stops rather than spinning.
                if (got < 0)
                    break;
                // Keyboard messages are turned into character messages as in a normal loop.
                TranslateMessage(&msg);
                // Other calls into this object can run here, inside the wait.
                DispatchMessage(&msg);
            }
            // Cleared before the results are read, so a late answer is ignored.
            s.m_credentialsPending = false;
            *ok = s.m_credentialsAnswered ? s.m_credentialsOK : 0;
        }
        // Frees whatever the caller's VARIANT held before it is replaced.
        VariantClear(user);
        // Set to VT_BSTR before the string is stored.
        user->vt = VT_BSTR;
        // Empty when the client said no or never answered.
        user->bstrVal = AllocSysString(s.m_userName);
        // Same handling for the password.
        VariantClear(password);
        // Set to VT_BSTR before the string is stored.
        password->vt = VT_BSTR;
        // Empty when the client said no or never answered.
        password->bstrVal = AllocSysString(s.m_password);
        // Overwritten with zeros before clear, because clear alone leaves the characters in the
        // string's storage.
        std::fill(s.m_userName.begin(), s.m_userName.end(), '\0');
        // Same for the password.
        std::fill(s.m_password.begin(), s.m_password.end(), '\0');
        // Now empty, so a second call without a new answer returns empty strings.
        s.m_userName.clear();
        // Same for the password.
        s.m_password.clear();
        // S_OK whatever the outcome; the answer goes to the caller through ok.
        return S_OK;
    }
    // Runs once per session; later calls return at once.
    static HRESULT ServerExit(S& s, DispatchCall&) {
        // Guards against a second exit.
        if (s.m_exitDone)
            return S_OK;
        // Set before PerformExit, so CloseClient during the exit drops print output instead of
        // detaching.
        s.m_exitDone = true;
        // The terminal's window goes out of sight, and the program, no longer the user, decides when
        // the application ends.
        if (HWND parent = s.m_serverWindow ? GetParent(s.m_serverWindow) : nullptr;
            parent && IsWindowVisible(parent)) {
            // Hides the terminal's parent window only when it is visible.
            ShowWindow(parent, SW_HIDE);
            // Passes control of the application's lifetime from the user to the program.
            AfxOleSetUserCtrl(FALSE);
        }
        // May wait for queued print output before the link is dropped and the exit event fires.
        s.PerformExit();
        // Returns before a deferred exit has finished.
        return S_OK;
    }
    // Sends the client a support request or withdraws it; OnSupportAnswer accepts an answer only
    // while the request stands.
    static HRESULT RequestSupportMode(S& s, DispatchCall& call) {
        // Nonzero asks for support, zero withdraws the request.
        const bool on = call.Arg(0).lVal != 0;
        // 1 asks, 0 withdraws.
        s.Send({TC_SUPPORT_REQUEST, static_cast<BYTE>(on ? 1 : 0)});
        // Set whether or not the packet went out.
        s.m_supportRequested = on;
        // Withdrawing also ends any support mode already granted.
        if (!on)
            s.m_supportMode = false;
        // Always S_OK.
        return S_OK;
    }
    // Answers from the key state the client last sent with a key, not from the local keyboard.
    static HRESULT GetRemoteKeyPressed(S& s, DispatchCall& call) {
        // Stays 0 for any code not listed, which makes the result false.
        BYTE bit = 0;
        // Each of the four codes picks one of the low four bits that OnKey keeps.
        switch (call.Arg(0).lVal) {
        // Code 16 maps to bit 0x01.
        case 16:
            bit = 0x01;
            break;
        // Code 17 maps to bit 0x02.
        case 17:
            bit = 0x02;
            break;
        // Code 18 maps to bit 0x04.
        case 18:
            bit = 0x04;
            break;
        // Code 144 maps to bit 0x08.
        case 144:
            bit = 0x08;
            break;
        // Any other code tests no bit.
        default:
            break;
        }
        // Returned as a VT_BOOL.
        call.Result() = CComVariant((s.m_keyState & bit) != 0);
        return S_OK;
    }
    // True only after the client said yes to a support request, and until support ends.
    static HRESULT IsSupportMode(S& s, DispatchCall& call) {
        // Returned as a VT_BOOL.
        call.Result() = CComVariant(s.m_supportMode);
        return S_OK;
    }
    // Asks the client to show a message box with a title, a message, an icon number and a flag.
    static HRESULT SendMessageBox(S& s, DispatchCall& call) {
        // The icon number is cut to 16 bits and the last argument becomes a bool.
        s.Send(ServerPacket::MessageBoxPacket(call.Text(0), call.Text(1), static_cast<WORD>(call.Arg(2).lVal),
                                              call.Arg(3).lVal != 0));
        // Always S_OK.
        return S_OK;
    }
    // Hands over the text the client last sent, once: after this call it is empty until the client
    // sends more.
    static HRESULT GetSendText(S& s, DispatchCall& call) {
        // The caller's VARIANT is freed and replaced with a BSTR.
        VARIANT* text = call.Arg(0).pvarVal;
        // Frees the old contents first.
        VariantClear(text);
        // Set to VT_BSTR before the string is stored.
        text->vt = VT_BSTR;
        // The stored text is UTF-16 and is turned into UTF-8 for AllocSysString.
        text->bstrVal = AllocSysString(Utf16ToUtf8(s.m_sendText));
        // Cleared so the same text is not handed over twice.
        s.m_sendText.clear();
        // Always S_OK, even when the text is empty.
        return S_OK;
    }
    // 0 rings the bell, 1 blanks the client's display, 2 shows it again, 3 clears to the default
    // cell; anything else raises.
    static HRESULT ClientAction(S& s, DispatchCall& call) {
        switch (call.Arg(0).lVal) {
        // Bell only; no screen state changes.
        case 0:
            s.Send({TC_BELL});
            break;
        // While blanked, UpdateCell and SendWholeScreen hold back cells.
        case 1:
            s.Send({TC_DISPLAY, 0});
            // Set after the packet, so the blank reaches the client first.
            s.m_displayBlanked = true;
            break;
        // Cells changed while blanked are sent before the display comes back, so the client never
        // shows a stale screen.
        case 2:
            // Cleared first so that later UpdateCell calls send again.
            s.m_displayBlanked = false;
            s.SendChangedCells();
            // Sent after the cells.
            s.Send({TC_DISPLAY, 1});
            break;
        // The local area is cleared as well, so both sides agree.
        case 3:
            s.m_area.Clear();
            s.Send({TC_CLEAR_TO_DEFAULT});
            break;
        // Codes outside 0 to 3.
        default:
            return call.Raise(40968, "Requested client action is invalid");
        }
        return S_OK;
    }
    // Sets the default colours and sends them only when they changed and a link exists.
    static HRESULT SetDefaultColours(S& s, DispatchCall& call) {
        // A reference to the area's own default cell.
        CTECell& cell = s.m_area.DefaultCell();
        // Argument 0 is the foreground colour.
        cell.SetForeColour(static_cast<DWORD>(call.Arg(0).lVal));
        // Argument 1 is the background colour.
        cell.SetBackColour(static_cast<DWORD>(call.Arg(1).lVal));
        // With no link the cell stays marked as changed, so SendWholeScreen sends it on attach.
        if (cell.IsChanged() && s.m_link) {
            // The type byte comes first, then the cell's own encoding.
            std::vector<BYTE> packet{TC_DEFAULT_COLOURS};
            // Appends the cell's fields after the type byte.
            cell.AppendPacket(packet);
            // Send can fail and close the client; the snapshot below is taken either way.
            s.Send(packet);
            // Marks the colours as sent, so setting the same values again sends nothing.
            cell.Snapshot();
        }
        return S_OK;
    }
    // Styles 0 to 3 and widths 0 to 2 are accepted; both are stored for reattach and sent at once.
    static HRESULT SetAltLineDrawingStyle(S& s, DispatchCall& call) {
        // Both arguments are read as longs.
        const LONG style = call.Arg(0).lVal, width = call.Arg(1).lVal;
        // Checked before width, so a bad style is reported first.
        if (style < 0 || style >= 4)
            return call.Raise(40969, "Requested line drawing style is invalid");
        // Width checked after style.
        if (width < 0 || width >= 3)
            return call.Raise(40970, "Requested line drawing width is invalid");
        // Stored even with no link; SendWholeScreen sends them on attach.
        s.m_lineDrawingStyle = style;
        // Stored with the style.
        s.m_lineDrawingWidth = width;
        // Sent even when unchanged.
        s.Send({TC_LINE_DRAWING, static_cast<BYTE>(style), static_cast<BYTE>(width)});
        // Always S_OK once the values are valid.
        return S_OK;
    }
    // Sends a text packet for the client's mouse messaging; it is mirrored to the support viewer
    // when one watches.
    static HRESULT SendMouseMessagingPacket(S& s, DispatchCall& call) {
        // Built by ServerPacket::MouseMessaging from the caller's string.
        s.Send(ServerPacket::MouseMessaging(call.Text(0)));
        // Always S_OK.
        return S_OK;
    }
    // Writes the client's address into a by-reference BSTR; with no link nothing is written and
    // S_OK is still returned.
    static HRESULT GetIPAddress(S& s, DispatchCall& call) {
        // Success without output.
        if (!s.m_link)
            return S_OK;
        // The link gives the dotted form or an empty string.
        const std::string address = s.m_link->PeerAddress();
        // S_FALSE tells the caller no address is known, and the BSTR is left as it was.
        if (address.empty())
            return S_FALSE;
        // The caller's BSTR is replaced.
        BSTR* out = call.Arg(0).pbstrVal;
        // The old string is freed before it is overwritten.
        SysFreeString(*out);
        *out = AllocSysString(address);
        // S_OK with an address written.
        return S_OK;
    }
    // Chosen by the application; GetApplicationVersion reports it back.
    static HRESULT SetApplicationVersion(S& s, DispatchCall& call) {
        // A negative long becomes a very large DWORD, which the limit check rejects.
        const DWORD version = static_cast<DWORD>(call.Arg(0).lVal);
        // Values above kMaxApplicationVersion are refused and the old version stays.
        if (version > kMaxApplicationVersion)
            return call.Raise(40972,
                              "SetApplicationVersion() value set is greater than that of Terminal Extension");
        // Setting 0 makes the next GetApplicationVersion raise and fall back to 1.
        s.m_protocolVersion = version;
        // S_OK after storing.
        return S_OK;
    }
    // The time comes from the client's mouse packets and is 0 with no link.
    static HRESULT GetDoubleClickTime(S& s, DispatchCall& call) {
        // Returned as a VT_I4.
        call.Result() = CComVariant(static_cast<LONG>(s.m_link ? s.m_doubleClickTime : 0));
        return S_OK;
    }
    // Opens a print job for the client; the argument marks it as raw.
    static HRESULT SendPrintStart(S& s, DispatchCall& call) {
        // With no link the job is not started and no spool file is made.
        if (s.m_link)
            s.StartPrintJob(call.Arg(0).lVal != 0);
        // Always S_OK.
        return S_OK;
    }
    // Ends the current print job, if a link exists.
    static HRESULT SendPrintEnd(S& s, DispatchCall&) {
        // With no link nothing is ended; an open spool file stays until the next job or DropSpool.
        if (s.m_link)
            s.EndPrintJob();
        // Always S_OK.
        return S_OK;
    }
    // Appends print bytes to the open spool file; a byte array by value or by reference is
    // accepted.
    static HRESULT SendPrintData(S& s, DispatchCall& call) {
        // The parameter is itself passed by reference, hence pvarVal.
        const VARIANT* data = call.Arg(0).pvarVal;
        // Removing VT_BYREF lets one test cover both forms.
        if (!data || (data->vt & ~VT_BYREF) != (VT_ARRAY | VT_UI1))
            return call.Raise(40960, "Type Mismatch in Parameter. Pass a VT_UI1 array by reference");
        // A by-reference array is read through pparray, with a null pointer treated as no array.
        SAFEARRAY* array = (data->vt & VT_BYREF) ? (data->pparray ? *data->pparray : nullptr) : data->parray;
        // Only one-dimensional arrays are accepted.
        if (!array || SafeArrayGetDim(array) != 1)
            return call.Raise(40961, "Type Mismatch in Parameter. Pass a one-dimensional array");
        // Without a link, spooled printing or an open job, the data is dropped and the call still
        // succeeds.
        if (!s.m_link || !s.m_spooledPrinting || !s.m_spoolFile)
            return S_OK;
        // high starts below low, which means empty if no bounds are read.
        LONG low = 0, high = -1;
        // Set by SafeArrayAccessData.
        void* bytes = nullptr;
        // A failed bound query or failed lock raises the general failure error.
        if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)) ||
            FAILED(SafeArrayAccessData(array, &bytes)))
            return call.Raise(40962, "Unexpected Failure in SendPrintData method");
        // Bounds 0 and 99 give 100 bytes; an empty array gives 0.
        const size_t count = high >= low ? static_cast<size_t>(high - low + 1) : 0;
        // A short write is a failure.
        const bool written = std::fwrite(bytes, 1, count, s.m_spoolFile) == count;
        // The lock is released before any error is raised.
        SafeArrayUnaccessData(array);
        // Raised after the unlock.
        if (!written)
            return call.Raise(40962, "Unexpected Failure in SendPrintData method");
        // S_OK when every byte was written.
        return S_OK;
    }
    // Option 0 is page orientation, sent to the client as one byte; any other option is not
    // implemented.
    static HRESULT SetPrintOption(S& s, DispatchCall& call) {
        // Argument 0 arrives as VT_I2.
        if (call.Arg(0).iVal != 0)
            return E_NOTIMPL;
        // The value is passed by reference.
        const VARIANT* value = call.Arg(1).pvarVal;
        // The value must be a single unsigned byte.
        if (!value || value->vt != VT_UI1)
            return E_INVALIDARG;
        // Send keeps this packet from the support viewer.
        s.Send({TC_PRINT_ORIENTATION, value->bVal});
        // Always S_OK once the value was valid.
        return S_OK;
    }
};

// One table for every session, built on the first call; each row gives the name, dispatch id, call
// kind, result type, parameter types and the member that runs it.
const CDispatchTable<ThinClientSession>& ThinClientSession::GetDispatchTable() {
    using M = ThinClientSessionMembers;
    // Every row is a plain method call.
    constexpr WORD kMethod = DISPATCH_METHOD;
    // Shared type for the many long parameters.
    const DispatchParam i4{VT_I4};
    // clang-format off
    static const CDispatchTable<ThinClientSession> table{
        {"Init", 1, kMethod, VT_EMPTY, {{VT_VARIANT}, {VT_BSTR}, i4}, &M::Init},
        {"GetParentPID", 2, kMethod, VT_EMPTY, {{VT_I4 | VT_BYREF}}, &M::GetParentPID},
        {"SessionEventsAdvise", 3, kMethod, VT_EMPTY, {{VT_DISPATCH}}, &M::SessionEventsAdvise},
        {"SessionEventsUnadvise", 4, kMethod, VT_EMPTY, {}, &M::SessionEventsUnadvise},
        {"ClientPoll", 5, kMethod, VT_EMPTY, {}, &M::ClientPoll},
        {"GetApplicationVersion", 6, kMethod, VT_EMPTY, {{VT_I4 | VT_BYREF}}, &M::GetApplicationVersion},
        {"SetSessionOption", 7, kMethod, VT_EMPTY, {i4, {VT_VARIANT}}, &M::SetSessionOption},
        {"AttachSession", 8, kMethod, VT_EMPTY, {i4}, &M::AttachSession},
        {"SupportSession", 9, kMethod, VT_EMPTY, {{VT_VARIANT}, {VT_BSTR}, i4}, &M::SupportSession},
        {"UpdateCell", 10, kMethod, VT_EMPTY,
         {i4, i4, {VT_I2}, i4, i4, i4, i4, i4, i4, i4, i4, i4, i4, i4, i4, i4, i4, i4, i4}, &M::UpdateCell},
        {"SetServerWindow", 11, kMethod, VT_EMPTY, {i4}, &M::SetServerWindow},
        {"SendExecuteURL", 12, kMethod, VT_EMPTY, {{VT_BSTR}}, &M::SendExecuteURL},
        {"UpdateCursorPos", 13, kMethod, VT_EMPTY, {i4, i4}, &M::UpdateCursorPos},
        {"SetCursorStyle", 14, kMethod, VT_EMPTY, {i4}, &M::SetCursorStyle},
        {"SetDimensions", 15, kMethod, VT_EMPTY, {i4, i4}, &M::SetDimensions},
        {"ClientScrollLines", 16, kMethod, VT_EMPTY, {i4, i4, i4}, &M::ClientScrollLines},
        {"ClientClearLine", 17, kMethod, VT_EMPTY, {i4}, &M::ClientClearLine},
        {"SendPopup", 18, kMethod, VT_EMPTY, {{VT_UNKNOWN}, i4}, &M::SendPopup},
        {"GetUsernamePassword", 19, kMethod, VT_EMPTY,
         {{VT_VARIANT | VT_BYREF}, {VT_VARIANT | VT_BYREF}, {VT_I4 | VT_BYREF}}, &M::GetUsernamePassword},
        {"ServerExit", 20, kMethod, VT_EMPTY, {}, &M::ServerExit},
        {"RequestSupportMode", 21, kMethod, VT_EMPTY, {i4}, &M::RequestSupportMode},
        {"GetRemoteKeyPressed", 22, kMethod, VT_BOOL, {i4}, &M::GetRemoteKeyPressed},
        {"IsSupportMode", 23, kMethod, VT_BOOL, {}, &M::IsSupportMode},
        {"SendToolbar", 24, kMethod, VT_EMPTY, {{VT_UNKNOWN}}, &M::SendToolbar},
        {"SendMessageBox", 25, kMethod, VT_EMPTY, {{VT_BSTR}, {VT_BSTR}, i4, i4}, &M::SendMessageBox},
        {"GetSendText", 26, kMethod, VT_EMPTY, {{VT_VARIANT | VT_BYREF}}, &M::GetSendText},
        {"ClientAction", 27, kMethod, VT_EMPTY, {i4}, &M::ClientAction},
        {"SetDefaultColours", 28, kMethod, VT_EMPTY, {i4, i4}, &M::SetDefaultColours},
        {"SetAltLineDrawingStyle", 29, kMethod, VT_EMPTY, {i4, i4}, &M::SetAltLineDrawingStyle},
        {"SendMouseMessagingPacket", 30, kMethod, VT_EMPTY, {{VT_BSTR}}, &M::SendMouseMessagingPacket},
        {"SendPrintStart", 31, kMethod, VT_EMPTY, {i4}, &M::SendPrintStart},
        {"SendPrintEnd", 32, kMethod, VT_EMPTY, {}, &M::SendPrintEnd},
        {"SendPrintData", 33, kMethod, VT_EMPTY, {{VT_VARIANT | VT_BYREF}}, &M::SendPrintData},
        {"GetIPAddress", 34, kMethod, VT_EMPTY, {{VT_BSTR | VT_BYREF}}, &M::GetIPAddress},
        {"SetApplicationVersion", 35, kMethod, VT_EMPTY, {i4}, &M::SetApplicationVersion},
        {"GetDoubleClickTime", 36, kMethod, VT_I4, {}, &M::GetDoubleClickTime},
        {"SetPrintOption", 37, kMethod, VT_EMPTY, {{VT_I2}, {VT_VARIANT | VT_BYREF}}, &M::SetPrintOption},
    };
    // clang-format on
    return table;
}

// Registers the socket notice messages, creates the hidden window that receives them and fills the
// set of commands the client may run.
ThinClientSession::ThinClientSession() {
    // Notices for the client socket; OnSocketMessage routes them to ServiceLink.
    m_clientSocketMessage = RegisterWindowMessage("UM_ASYNC_SERVICE_CLIENT_SOCKET");
    // Notices for the support socket; OnSocketMessage routes them to ServiceSupportLink.
    m_supportSocketMessage = RegisterWindowMessage("UM_ASYNC_SERVICE_SUPPORT_SOCKET");
    // Builds the shared terminal messages now, before any client packet needs them.
    Messages();
    // The hidden window also owns the spool and disconnect-retry timers.
    m_hiddenWindow = qrt::NewWindowHandle();
    // Ties the window to this thread, so its messages run on the thread that made the session.
    qrt::RegisterMessageTarget(m_hiddenWindow, GetCurrentThreadId(),
                               [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
                                   // Every message for the hidden window goes through
                                   // OnSocketMessage.
                                   return OnSocketMessage(message, wParam, lParam);
                               });
    // The entry 0 in the table is skipped, so OnCommand never sends command 0.
    for (WORD id : kBuiltInCommands)
        if (id != 0)
            m_allowedCommands.insert(id);
}

// Drops the spool first, while the hidden window still exists to have its timer killed.
ThinClientSession::~ThinClientSession() {
    // Closes any open job, deletes queued files and stops the spool timer.
    DropSpool();
    // After this no timer or socket notice reaches this object.
    qrt::UnregisterMessageTarget(m_hiddenWindow);
    // The support side goes before the client side.
    m_supportWatcher.reset();
    // Each sender holds a reference to its link, so it is destroyed before that link.
    m_supportSender.reset();
    // Released last on the support side.
    m_supportLink.reset();
    // The client side is released in the same order: watcher, sender, link.
    m_watcher.reset();
    // Released before the link it refers to.
    m_sender.reset();
    // Released last.
    m_link.reset();
    // Clears any password left from an answer that GetUsernamePassword never collected.
    std::fill(m_password.begin(), m_password.end(), '\0');
}

// Puts a new client link in place: the old watcher and sender go first, because the sender refers
// to the link being replaced.
void ThinClientSession::AttachLink(std::unique_ptr<IThinClientLink> link,
                                   std::unique_ptr<CSocketWatcher> watcher) {
    // Released before the link is swapped.
    m_watcher.reset();
    // The old sender holds a reference to the old link, so it must go before that link is freed.
    m_sender.reset();
    // Frees the old link, if one was set.
    m_link = std::move(link);
    // The new sender writes through the new link.
    m_sender = std::make_unique<CThinClientSender>(*m_link);
    // The new watcher posts notices for the new socket.
    m_watcher = std::move(watcher);
    // A fresh reader drops any partial packet from the previous link.
    m_reader = CClientPacketReader();
}

// Routes hidden-window messages: the spool timer, the disconnect-retry timer and the notices for
// both sockets.
LRESULT ThinClientSession::OnSocketMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The spool timer sends the next piece of print output.
    if (message == WM_TIMER && wParam == kSpoolTimer) {
        // It also ends a deferred exit once the queue is empty.
        PumpSpool();
        return 0;
    }
    // Any other timer is the disconnect retry: it posts the notice and stops only once the post
    // succeeds.
    if (message == WM_TIMER) {
        // If the terminal's window is still unknown or the post fails, the timer keeps running and
        // tries again later.
        if (m_serverWindow && PostMessage(m_serverWindow, Messages().remoteDisconnect, 0, 0))
            KillTimer(m_hiddenWindow, kDisconnectRetryTimer);
        // Handled either way.
        return 0;
    }
    // Support socket notices are served whether or not the client link still exists.
    if (message == m_supportSocketMessage) {
        // Flushes and drains the viewer's socket.
        ServiceSupportLink();
        return 0;
    }
    // Notices that come in after the client link closed are ignored.
    if (message != m_clientSocketMessage || !m_link)
        return 0;
    (void)lParam;
    // Flushes queued output, reads every available byte and hands complete packets to the handler
    // members.
    ServiceLink();
    // Every message is reported as handled.
    return 0;
}

// Services the client socket once: flush, read until the socket would block, then set whether the
// watcher waits for room to write.
void ThinClientSession::ServiceLink() {
    // It may be called again after CloseClient, for example from the wait in GetUsernamePassword.
    if (!m_link)
        return;
    // The queue is written first, so the client gets earlier output before its new input is
    // handled.
    if (!m_sender->Flush()) {
        // A failed flush means the connection failed.
        CloseClient();
        return;
    }
    // The same size as the reader's buffer.
    BYTE buffer[kClientBufferSize];
    // Drains the socket, because the watcher is rearmed only after this loop.
    for (;;) {
        // Returns bytes read, 0 when the peer closed, or one of the link codes.
        const int got = m_link->Read(buffer, sizeof buffer);
        // Nothing more to read for now.
        if (got == IThinClientLink::LINK_WOULD_BLOCK)
            break;
        // 0 (peer closed), LINK_ERROR, or a packet too large for the reader all close the client;
        // packets handled before it have already run.
        if (got <= 0 || !m_reader.Receive(buffer, static_cast<size_t>(got), *this)) {
            // CloseClient may detach the session or notify the terminal.
            CloseClient();
            return;
        }
        // Counts as activity for ClientPoll.
        m_activity = true;
        // A handler member can close the client during Receive, for example when a Send fails, so
        // the link is checked before the next read.
        if (!m_link)
            return;
    }
    // The watcher is told whether to wait for write room, so a blocked sender is flushed when the
    // socket drains.
    if (m_watcher) {
        // Asks for write notices only while bytes are queued.
        m_watcher->WantWrite(m_sender->Queued() > 0);
        // Rearmed after draining, so a new notice comes only for new data.
        m_watcher->Rearm();
    }
}

// Queues a packet to the client and, while mirroring, also to the support viewer; false means the
// client link is closed or was just closed.
bool ThinClientSession::Send(const std::vector<BYTE>& packet) {
    // Without a client nothing is sent, not even to the viewer.
    if (!m_link)
        return false;
    // Counts as activity, so ClientPoll skips its keep-alive.
    m_activity = true;
    // The sender fails on a write error or when its queue would pass kMaxQueued.
    if (!m_sender->Send(packet)) {
        // Closes the client, which also ends support.
        CloseClient();
        return false;
    }
    // Bytes left unwritten wait in the queue; write notices make ServiceLink flush them.
    if (m_watcher && m_sender->Queued() > 0) {
        // Set only here; ServiceLink clears it again once the queue is empty.
        m_watcher->WantWrite(true);
    }
    // Packets meant only for the client stay off the viewer's link; packet[0] is the type byte, so
    // the packet must not be empty.
    if (m_supportLink && m_mirroring && !IsClientOnly(packet[0])) {
        // A failing viewer ends support but leaves the client connected.
        if (!m_supportSender->Send(packet))
            EndSupport();
        else if (m_supportWatcher && m_supportSender->Queued() > 0)
            m_supportWatcher->WantWrite(true);
    }
    // True even when the copy to the viewer failed.
    return true;
}

// Decides from the type byte which packets are not copied to the support viewer.
bool ThinClientSession::IsClientOnly(BYTE type) {
    // Credentials, support requests, print output, keep-alives and URLs are the client's own business.
    switch (type) {
    // Each type listed here returns true.
    case TC_URL:
    case TC_CREDENTIALS_REQUEST:
    case TC_SUPPORT_REQUEST:
    case TC_PRINT:
    case TC_PRINT_END:
    case TC_PRINT_DATA:
    case TC_KEEP_ALIVE:
    case TC_PRINT_ORIENTATION:
        return true;
    // Every screen packet and any other type is copied.
    default:
        return false;
    }
}

// Puts the support viewer's link in place and asks the client for permission; nothing is mirrored
// until the client says yes.
void ThinClientSession::AttachSupportLink(std::unique_ptr<IThinClientLink> link,
                                          std::unique_ptr<CSocketWatcher> watcher) {
    // Released before the link is swapped.
    m_supportWatcher.reset();
    // The old sender refers to the old support link, so it goes first.
    m_supportSender.reset();
    // Frees the old support link, if one was set.
    m_supportLink = std::move(link);
    // The new sender writes through the new link.
    m_supportSender = std::make_unique<CThinClientSender>(*m_supportLink);
    // The new watcher posts notices for the new socket.
    m_supportWatcher = std::move(watcher);
    // Mirroring starts in OnSupportAnswer, after the client agrees.
    m_mirroring = false;
    // Set before the packet, so an answer that arrives at once is accepted.
    m_supportRequested = true;
    // Goes only to the client, because TC_SUPPORT_REQUEST is client-only.
    Send({TC_SUPPORT_REQUEST, 1});
}

// Services the viewer's socket: flush queued mirror output, drain and drop incoming bytes, then
// update the watcher.
void ThinClientSession::ServiceSupportLink() {
    // Notices after EndSupport do nothing.
    if (!m_supportLink)
        return;
    // A failed flush ends support; the client is not touched.
    if (!m_supportSender->Flush()) {
        // Closes the viewer's link and tells the client.
        EndSupport();
        return;
    }
    // The support viewer watches: what it sends is read and dropped, never acted on.
    BYTE buffer[kClientBufferSize];
    // Drains the socket so the watcher can be rearmed.
    for (;;) {
        // The bytes read are not looked at.
        const int got = m_supportLink->Read(buffer, sizeof buffer);
        // Nothing more to read.
        if (got == IThinClientLink::LINK_WOULD_BLOCK)
            break;
        // 0 (the viewer closed) or LINK_ERROR ends support.
        if (got <= 0) {
            // Closes the viewer's link and tells the client.
            EndSupport();
            return;
        }
    }
    // Write notices are wanted only while mirror output is queued.
    if (m_supportWatcher) {
        // Clears write interest once the queue is empty.
        m_supportWatcher->WantWrite(m_supportSender->Queued() > 0);
        // Rearmed after the drain.
        m_supportWatcher->Rearm();
    }
}

// Ends support: drops the viewer's link, clears mirroring and support mode, tells the outside
// server and the client.
void ThinClientSession::EndSupport() {
    // Does nothing without a support link, so repeated calls are harmless.
    if (!m_supportLink)
        return;
    // Watcher first, then the sender before the link it refers to.
    m_supportWatcher.reset();
    // Released before the link it refers to.
    m_supportSender.reset();
    // Released last.
    m_supportLink.reset();
    // After this, Send stops copying packets.
    m_mirroring = false;
    // IsSupportMode now reports false.
    m_supportMode = false;
    // Released when this function returns.
    CComPtr<IThinSessionServerEvents> server;
    // The sink is asked for the server event interface; a sink without it is simply not told.
    if (m_sink &&
        SUCCEEDED(m_sink->QueryInterface(IThinSessionServerEvents::Iid, reinterpret_cast<void**>(&server))))
        server->SupportConnectionEnded();
    // When called from CloseClient the client link is already gone, so this Send returns false and
    // nothing is written.
    Send({TC_SUPPORT_REQUEST, 0});
}

// Sends one cell, first moving the client's output position when it is not already at this cell.
void ThinClientSession::SendCell(int line, int column, CTECell& cell) {
    // The area tracks where the client would write next, so a move is sent only when needed.
    if (m_area.OutputLine() != line || m_area.OutputColumn() != column) {
        // Same line: only the column is sent, which saves a byte.
        if (m_area.OutputLine() == line)
            Send({TC_OUTPUT_COLUMN, ToByte(column)});
        else
            Send({TC_OUTPUT_POSITION, ToByte(line), ToByte(column)});
        // The tracked position now matches the client's.
        m_area.SetOutputPosition(line, column);
    }
    // The cell's own encoding with no type byte; its first byte is what Send checks against the
    // client-only types.
    std::vector<BYTE> packet;
    // The cell's encoding is appended to an empty packet.
    cell.AppendPacket(packet);
    // Can close the client; the tracking below is updated either way.
    Send(packet);
    // Follows the client, which moves its output position after writing a cell.
    m_area.AdvanceOutputPosition();
    // Marks the cell as sent, so it is not sent again until it changes.
    cell.Snapshot();
}

// Sends every cell marked as changed, in row order, stopping between rows if the client link
// closes.
void ThinClientSession::SendChangedCells() {
    // m_link is checked per row because a failing Send closes the client partway through.
    for (int line = 0; line < m_area.Lines() && m_link; ++line)
        for (int column = 0; column < m_area.Columns(); ++column)
            if (CTECell* cell = m_area.Cell(line, column); cell->IsChanged())
                SendCell(line, column, *cell);
}

// Replays the whole state to the client: default colours, size, cursor, and every cell unless the
// display is blanked; attach adds the line-drawing style and the print notice.
void ThinClientSession::SendWholeScreen(bool attach) {
    // Every cell counts as changed, so SendChangedCells below sends them all.
    m_area.MarkAllChanged();
    // The default cell is checked on its own.
    CTECell& defaults = m_area.DefaultCell();
    // Sent only when it changed since it was last sent.
    if (defaults.IsChanged()) {
        // Type byte first, then the cell's encoding.
        std::vector<BYTE> packet{TC_DEFAULT_COLOURS};
        // Appends the cell's fields after the type byte.
        defaults.AppendPacket(packet);
        // The colours go before the size packet.
        Send(packet);
        // Marks the colours as sent.
        defaults.Snapshot();
    }
    // Sent every time, since the client may be new.
    Send({TC_SIZE, ToByte(m_area.Lines()), ToByte(m_area.Columns())});
    // Style 0 is not sent.
    if (m_area.CursorStyle() != 0) {
        // The style fits in one byte.
        Send({TC_CURSOR_STYLE, static_cast<BYTE>(m_area.CursorStyle())});
        // Recorded so that SetCursorStyle does not send the same style again.
        m_area.SetCursorStyleSent(m_area.CursorStyle());
    }
    // The full cursor position is always sent, never the column-only form.
    Send({TC_CURSOR, ToByte(m_area.CursorRow()), ToByte(m_area.CursorColumn())});
    // Only a reattached client needs the line-drawing style; a viewer being shown the screen does
    // not get it here.
    if (attach)
        Send({TC_LINE_DRAWING, static_cast<BYTE>(m_lineDrawingStyle), static_cast<BYTE>(m_lineDrawingWidth)});
    // The client's output position starts at the top left after a size packet.
    m_area.SetOutputPosition(0, 0);
    // While blanked, cells stay marked as changed until ClientAction 2.
    if (!m_displayBlanked)
        SendChangedCells();
    // SendPopup reads this to resend the next menu in full.
    m_screenSent = true;
    // Tells a returning client that print output is waiting; PumpSpool sends it once the spool
    // timer runs.
    if (attach && !m_spoolQueue.empty())
        Send({TC_PRINT, 32});
}

// Handles a lost or failed client: drops the link and ends support, then either detaches a
// persisting session or drops the print output and notifies the terminal.
void ThinClientSession::CloseClient() {
    // Guards against being called again from a Send during this function.
    if (!m_link)
        return;
    // Watcher, then sender, then link: the sender refers to the link.
    m_watcher.reset();
    // Released before the link it refers to.
    m_sender.reset();
    // Released last; from here on Send returns false.
    m_link.reset();
    // Support cannot go on without the client.
    m_supportMode = false;
    // Also notifies the outside server; its packet to the client is dropped.
    EndSupport();
    // During an exit no detach is attempted and the print output has nowhere to go.
    if (m_exitDone) {
        // Drops the open job, the queue and the timer.
        DropSpool();
        return;
    }
    // A persisting session waits for its client to come back, when the outside server takes it on.
    CComPtr<IThinSessionServerEvents> server;
    // Detaching needs all of these: the persist option, no refusal from the client, a sink with
    // the server interface, and that interface accepting the loss.
    if (m_persist && !m_refusesPersistence && m_sink &&
        SUCCEEDED(m_sink->QueryInterface(IThinSessionServerEvents::Iid, reinterpret_cast<void**>(&server))) &&
        SUCCEEDED(server->ClientConnectionLost())) {
        // ClientPoll now returns success without a link.
        m_detached = true;
        // Queued print output stays for the client's return; it restarts from its beginning then.
        KillTimer(m_hiddenWindow, kSpoolTimer);
        // Cleared so that StartSpoolTimer can set the timer again after reattach.
        m_spoolTimer = false;
        // Closing the file being streamed means the next PumpSpool reopens it from the start.
        if (m_streaming) {
            // The file stays in the queue.
            std::fclose(m_streaming);
            // Cleared so that PumpSpool opens the file again later.
            m_streaming = nullptr;
        }
        // A job still being written is incomplete, so its file is deleted rather than queued.
        if (m_spoolFile) {
            // Closed before removal.
            std::fclose(m_spoolFile);
            // The partial job is deleted.
            std::remove(m_spoolJob.path.c_str());
            // SendPrintData now drops data.
            m_spoolFile = nullptr;
        }
        // The terminal is not told of a disconnect for a detached session.
        return;
    }
    // Print output can only reach the client that is gone.
    DropSpool();
    // If the notice cannot be posted now, the retry timer keeps trying every kDisconnectRetryMs.
    if (!m_serverWindow || !PostMessage(m_serverWindow, Messages().remoteDisconnect, 0, 0))
        SetTimer(m_hiddenWindow, kDisconnectRetryTimer, kDisconnectRetryMs, nullptr);
}

// Error info is reported as supported only for the session interface.
HRESULT ThinClientSession::InterfaceSupportsErrorInfo(REFIID riid) {
    // S_FALSE for any other interface.
    return riid == qrtxtc::IThinClientSession::Iid ? S_OK : S_FALSE;
}

// Ends the session for good, or waits first while queued print output still has to reach the
// client.
void ThinClientSession::PerformExit() {
    // With print output still queued, the exit waits for the spool.
    if (m_link && !m_spoolQueue.empty()) {
        // Tells the client to exit, followed by a print notice for the waiting output.
        Send({TC_EXIT});
        // Announces the output still to come.
        Send({TC_PRINT, 16});
        // PumpSpool calls PerformExit again once the queue is empty or the link is gone.
        m_exitPending = true;
        // Does nothing if the timer is already running.
        StartSpoolTimer();
        // Returns before the exit event, which fires on the later call.
        return;
    }
    // Cleared so that PumpSpool does not call this again.
    m_exitPending = false;
    // On the deferred path TC_EXIT has already been sent once, and it is sent again here.
    if (m_link) {
        // Can close the client on failure, which resets the sender.
        Send({TC_EXIT});
        // The check is needed because a failed Send above clears m_sender.
        if (m_sender)
            m_sender->Flush();
        // Watcher, sender, link, in that order.
        m_watcher.reset();
        // Released before the link it refers to.
        m_sender.reset();
        // Released last.
        m_link.reset();
    }
    // Fires even with no link, so the outside server always learns of the exit.
    Fire(TCE_DISPID_ON_EXIT, {});
}

// Calls a method on the event sink by dispatch id; E_FAIL when there is no sink.
HRESULT ThinClientSession::Fire(DISPID dispid, std::vector<CComVariant> args) {
    // No sink, no call.
    if (!m_sink)
        return E_FAIL;
    // IDispatch expects arguments last to first, so callers list them in natural order and they
    // are reversed here.
    std::reverse(args.begin(), args.end());
    // The CComVariant array is passed as VARIANTARGs; no named arguments.
    DISPPARAMS params{reinterpret_cast<VARIANTARG*>(args.data()), nullptr, static_cast<UINT>(args.size()), 0};
    // A local reference keeps the sink alive even if the call leads to SessionEventsUnadvise.
    CComPtr<IDispatch> sink = m_sink;
    // The sink's own result is returned; no result or exception info is asked for.
    return sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// Reports a typed text message to the sink; it is dropped when no sink is set.
void ThinClientSession::ReportMessage(DWORD type, const std::string& text) {
    // The type goes first and the text second.
    Fire(TCE_DISPID_ON_MESSAGE, {CComVariant(static_cast<LONG>(type)), CComVariant(text.c_str())});
}

// Delivers a message to the terminal's window synchronously; 0 when that window is unknown or
// gone.
LRESULT ThinClientSession::SendToTerminal(UINT message, WPARAM wParam, LPARAM lParam) {
    // IsWindow guards against a handle whose window has been destroyed.
    if (!m_serverWindow || !IsWindow(m_serverWindow))
        return 0;
    // Blocks until the terminal's window has handled the message.
    return SendMessage(m_serverWindow, message, wParam, lParam);
}

// Turns a client key packet into a keyboard message for the terminal, building the key data when
// the client sent none.
void ThinClientSession::OnKey(const ClientKey& key) {
    // Keeps the low four bits for GetRemoteKeyPressed.
    m_keyState = key.state & 0x0F;
    // May be replaced below.
    DWORD keyData = key.keyData;
    // 0 and 0xFFFFFFFF both mean the client left the key data to the server.
    const bool made = keyData == 0 || keyData == 0xFFFFFFFF;
    // For key kinds other than 0 the data is built: repeat count 1 in the low word and the scan
    // code in bits 16 to 23.
    if (made && key.kind != 0) {
        // A key not in the table gives scan code 0.
        DWORD data = 1 | (DWORD(ScanCodeOf(key.virtualKey)) << 16);
        // Kind 2 is a key release; bits 30 and 31 are the previous-state and transition flags of
        // the keyboard data.
        if (key.kind == 2)
            data |= 0xC0000000;
        // 0xFFFFFFFF also sets bit 24, the extended-key flag.
        if (keyData == 0xFFFFFFFF)
            data |= 1u << 24;
        // Kept for a later character message that comes without its own data.
        m_lastKeyData = data;
        keyData = data;
    } else if (made) {
        // 0 when no key data has been built yet.
        keyData = m_lastKeyData;
    }
    // Index is the kind: 0 to 2 are the plain messages, 4 to 6 the system ones, and 3 has no
    // message.
    static constexpr UINT kKindMessages[] = {WM_CHAR,    WM_KEYDOWN,    WM_KEYUP,   0,
                                             WM_SYSCHAR, WM_SYSKEYDOWN, WM_SYSKEYUP};
    // Kind 3 and kinds above 6 are dropped, though their key state has already been recorded.
    if (key.kind >= std::size(kKindMessages) || kKindMessages[key.kind] == 0)
        return;
    // The virtual key goes in wParam and the key data in lParam.
    SendToTerminal(kKindMessages[key.kind], key.virtualKey, static_cast<LPARAM>(keyData));
}

// The second byte goes in the high word and the first in the low: first 5 and second 2 give
// 0x20005.
void ThinClientSession::OnRuleClick(BYTE first, BYTE second) {
    // Synchronous, so the terminal handles the click before the next packet is read.
    SendToTerminal(Messages().ruleClick, 0, (LPARAM(second) << 16) + first);
}

// Tells the terminal the client asked for its popup menu; the terminal answers through SendPopup.
void ThinClientSession::OnPopupRequest() {
    // Sent with no data.
    SendToTerminal(Messages().popupRequest, 0, 0);
}

// Turns a client command code into a command id: the high bit selects a custom command and codes 0
// to 9 select the built-in entries.
void ThinClientSession::OnCommandCode(WORD code) {
    // Stays 0 for any other code, which OnCommand ignores.
    WORD id = 0;
    // For example 0x8003 becomes kCustomCommandBase + 3.
    if (code & 0x8000)
        id = static_cast<WORD>(kCustomCommandBase + (code & 0x7FFF));
    else if (code < std::size(kBuiltInCommands))
        id = kBuiltInCommands[code];
    // The id must still pass the allowed set in OnCommand.
    OnCommand(id);
}

// Only ids in m_allowedCommands reach the terminal, so a client cannot run an arbitrary command.
void ThinClientSession::OnCommand(WORD id) {
    // 0 is never sent, which covers unknown codes and built-in code 5.
    if (id != 0 && m_allowedCommands.count(id))
        SendToTerminal(WM_COMMAND, id, 0);
}

// Stores the answer to a credentials request; a yes answer carries two enciphered fields that are
// turned into text here.
void ThinClientSession::OnCredentials(BYTE answer, const std::vector<BYTE>& user,
                                      const std::vector<BYTE>& password) {
    // An answer nobody asked for is not a login.
    if (!m_credentialsPending)
        return;
    // Ends the wait in GetUsernamePassword.
    m_credentialsAnswered = true;
    // Only answer 1 counts as yes.
    m_credentialsOK = answer == 1 ? 1 : 0;
    // A no answer carries no fields; the stored strings stay empty.
    if (answer != 1)
        return;
    // The cipher is built from the current key for each answer.
    CCredentialCipher cipher(CCredentialCipher::CurrentKey());
    // Deciphered into a buffer that is zeroed once the text is taken.
    std::vector<BYTE> plain = cipher.Decipher(user);
    // CredentialFieldText turns the deciphered bytes into the stored text.
    m_userName = CredentialFieldText(plain);
    // The plain bytes do not stay in memory after use.
    std::fill(plain.begin(), plain.end(), 0);
    // The same buffer is reused for the password.
    plain = cipher.Decipher(password);
    // Stored for GetUsernamePassword, which clears it after copying.
    m_password = CredentialFieldText(plain);
    // Zeroed the same way.
    std::fill(plain.begin(), plain.end(), 0);
}

// Accepts the client's answer to a support request, and on yes starts mirroring the screen to the
// viewer.
void ThinClientSession::OnSupportAnswer(BYTE answer) {
    // Only an answer to a request counts: the client cannot put the session in support mode by itself.
    if (!m_supportRequested)
        return;
    // Each request takes one answer; another answer is ignored until a new request.
    m_supportRequested = false;
    // Only 1 means yes.
    m_supportMode = answer == 1;
    // The outside server learns the answer as 1 or 0.
    Fire(TCE_DISPID_ON_SUPPORT_MODE_RESPONSE, {CComVariant(static_cast<LONG>(m_supportMode ? 1 : 0))});
    // Without a viewer link the mode is set but nothing is mirrored.
    if (m_supportMode && m_supportLink) {
        // From here Send copies screen packets to the viewer.
        m_mirroring = true;
        // Gives the viewer the current screen, and also sends it to the client again, which leaves
        // the client's screen as it was.
        SendWholeScreen(false);
    }
}

// Records whether the client wants toolbars and, on yes, sends the last toolbar SendToolbar
// stored.
void ThinClientSession::OnToolbarWanted(bool wanted) {
    // SendToolbar checks this before sending.
    m_wantsToolbar = wanted;
    // Nothing is sent if no toolbar was stored yet.
    if (wanted && m_lastToolbar)
        if (CMenuCustomData* toolbar = ThinClientSessionMembers::MenuOf(m_lastToolbar))
            Send(ToolbarPacket(*toolbar, m_allowedCommands));
}

// Keeps the client's text for GetSendText, replacing any text not yet collected.
void ThinClientSession::OnText(const std::u16string& text, bool notify) {
    // Replaced, not appended.
    m_sendText = text;
    // Only with notify does the terminal learn that text is waiting.
    if (notify)
        SendToTerminal(Messages().sendText, 0, 0);
}

// Turns a client mouse packet into button and event flags for the terminal, or records the
// double-click time.
void ThinClientSession::OnMouse(const ClientMouse& mouse) {
    // Built from the button, then the first event bit, then the two extra bits.
    WPARAM flags = 0;
    // Buttons 1, 2 and 4 each set one flag; any other value sets none.
    if (mouse.button == 1)
        flags |= 0x0001;
    else if (mouse.button == 2)
        flags |= 0x0002;
    else if (mouse.button == 4)
        flags |= 0x0010;
    // Event bits checked in this order; only the first one set is used.
    static constexpr BYTE kEvents[] = {0x01, 0x02, 0x04, 0x08, 0x10};
    // The flag for each event bit, in the same order.
    static constexpr WPARAM kEventFlags[] = {0x0020, 0x0040, 0x0080, 0x0100, 0x0200};
    // Tells whether any event bit was found.
    bool event = false;
    // The loop stops at the first match, so events 0x03 take only the flag for 0x01.
    for (size_t i = 0; i < std::size(kEvents) && !event; ++i)
        if (mouse.events & kEvents[i]) {
            // Adds the flag for the event found.
            flags |= kEventFlags[i];
            // Stops the loop after one event.
            event = true;
        }
    // 0x80 without an event carries the client's double-click time in the two position bytes.
    if (!event && (mouse.events & 0x80)) {
        // A report of the client's double-click time, not a mouse action.
        m_doubleClickTime = (mouse.first << 8) | mouse.second;
        // Nothing is sent to the terminal for this.
        return;
    }
    // Bit 0x20 adds one extra flag, sent with any event.
    if (mouse.events & 0x20)
        flags |= 0x0004;
    // Bit 0x40 adds another.
    if (mouse.events & 0x40)
        flags |= 0x0008;
    // Sent even when no event bit was set; the position goes in lParam with second in the high
    // word.
    SendToTerminal(Messages().mouseMessage, flags, (LPARAM(mouse.second) << 16) + mouse.first);
}

// SendPrintData writes to a spool file only while this is on, and StartPrintJob opens one only
// then.
void ThinClientSession::OnSpooledPrinting(bool on) {
    // A job already open stays open.
    m_spooledPrinting = on;
}

// Rates above 4 become 5, which StartSpoolTimer and PumpSpool treat as the fastest.
void ThinClientSession::OnPrintRate(BYTE rate) {
    // The rate sets both the timer period and the chunk size.
    m_printRate = rate > 4 ? 5 : rate;
}

// A refusal stops CloseClient from detaching, whatever the persist option says.
void ThinClientSession::OnRefusePersistence() {
    // It stays set for the rest of the session.
    m_refusesPersistence = true;
}

// 0 starts sending queued print output; 1 cancels and deletes everything queued; other values are
// ignored.
void ThinClientSession::OnSpoolControl(BYTE value) {
    // The timer does nothing until there is a queue and a link.
    if (value == 0) {
        // Does nothing if already running.
        StartSpoolTimer();
    } else if (value == 1) {
        // The file being streamed is closed before its file is deleted.
        if (m_streaming) {
            // Closed before removal.
            std::fclose(m_streaming);
            // PumpSpool will not read from a closed file.
            m_streaming = nullptr;
        }
        // Deletes every queued file, including the one that was streaming.
        for (const SpoolFile& file : m_spoolQueue)
            std::remove(file.path.c_str());
        // The timer stops itself on its next tick when it finds the queue empty.
        m_spoolQueue.clear();
    }
}

// Opens a spool file for a new job when spooled printing is on, and tells the client which kind of
// job begins.
void ThinClientSession::StartPrintJob(bool raw) {
    // An open job is discarded before the next one starts.
    if (m_spoolFile) {
        // A job that was never ended is dropped rather than mixed with the next.
        std::fclose(m_spoolFile);
        // Its partial data is deleted.
        std::remove(m_spoolJob.path.c_str());
        // Cleared before the new job.
        m_spoolFile = nullptr;
    }
    // Without spooled printing no file is made and the client gets the non-spooled job start.
    if (m_spooledPrinting) {
        // Filled only from the registry value.
        std::string folder;
        // Opened read-only below.
        HKEY key = nullptr;
        // The installation directory is read from the local-machine registry.
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis Vendrel", 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            // Zeroed, and one byte is held back from the size, so the string stays terminated even
            // when the stored value lacks one.
            char value[MAX_PATH] = {};
            // One byte short of the buffer for the terminator.
            DWORD size = sizeof value - 1;
            // Read back to make sure the value is a string.
            DWORD type = 0;
            // Only a REG_SZ value is used.
            if (RegQueryValueEx(key, "Installation Directory", nullptr, &type, reinterpret_cast<BYTE*>(value),
                                &size) == ERROR_SUCCESS &&
                type == REG_SZ)
                folder = value;
            // Closed whether or not the value was read.
            RegCloseKey(key);
        }
        // Without an installation folder there is no spool folder: never one relative to wherever the
        // terminal was started.
        if (!folder.empty()) {
            // Adds a separator unless the folder already ends with one.
            if (folder.back() != '/' && folder.back() != '\\')
                folder += '/';
            // The spool folder sits under the installation folder.
            folder += "Spool";
        }
        // Receives the full path of the new file.
        char name[MAX_PATH] = {};
        // GetTempFileName with 0 creates a new empty file with a unique name in the folder.
        if (!folder.empty() && GetTempFileName(folder.c_str(), "PRN", 0, name) != 0) {
            // Opened in binary so the print bytes are written unchanged.
            m_spoolFile = std::fopen(name, "wb");
            // The path and the raw flag are kept for EndPrintJob.
            if (m_spoolFile)
                m_spoolJob = {name, raw};
            else
                std::remove(name);
        }
        // Any failure above leaves no job open and the user is told.
        if (!m_spoolFile) {
            // Reported to the sink as type 2.
            ReportMessage(2, "Unable to create temporary print file in folder \"" + folder +
                                 "\".  Please check folder exists and is not full.");
            // Also shown on the client.
            Send(ServerPacket::MessageBoxPacket(
                "Vendrel Server Error",
                "The Vendrel Server was unable to create a temporary print file.\n\nThe current print job "
                "has been disabled.",
                16, false));
        }
    }
    // 4 announces a spooled job and 2 a job without a spool file.
    Send({TC_PRINT, static_cast<BYTE>(m_spoolFile ? 4 : 2)});
}

// Queues the finished spool file for sending, or tells the client at once that a job without a
// file ended.
void ThinClientSession::EndPrintJob() {
    // No open file means no spooled job.
    if (!m_spoolFile) {
        // Nothing is queued.
        Send({TC_PRINT_END});
        return;
    }
    // Closed so that PumpSpool can open it for reading.
    std::fclose(m_spoolFile);
    // SendPrintData now drops data until the next job.
    m_spoolFile = nullptr;
    // A copy of the job is queued; m_spoolJob is overwritten by the next job.
    m_spoolQueue.push_back(m_spoolJob);
    // Starts sending if the timer is not already running.
    StartSpoolTimer();
}

// Sets the spool timer once at a period that depends on the client's print rate.
void ThinClientSession::StartSpoolTimer() {
    // Already running: the period stays as it was.
    if (m_spoolTimer)
        return;
    // Set before the timer starts.
    m_spoolTimer = true;
    // The fastest rate streams as fast as the screen traffic allows.
    const UINT period = m_printRate >= 5 ? 10 : static_cast<UINT>(1000 / (m_printRate + 1));
    // Its ticks reach PumpSpool through OnSocketMessage.
    SetTimer(m_hiddenWindow, kSpoolTimer, period, nullptr);
}

// Sends the next chunk of the front queued file on each tick, with a header first and TC_PRINT_END
// when the file is done.
void ThinClientSession::PumpSpool() {
    // An empty queue or a lost link stops the timer.
    if (m_spoolQueue.empty() || !m_link) {
        // Stopped until StartSpoolTimer is called again.
        KillTimer(m_hiddenWindow, kSpoolTimer);
        // Cleared so the timer can be started again.
        m_spoolTimer = false;
        // A waiting exit goes ahead now.
        if (m_exitPending)
            PerformExit();
        // Nothing to send on this tick.
        return;
    }
    // The front file is sent first; files go out in the order their jobs ended.
    const SpoolFile& file = m_spoolQueue.front();
    // A file not yet open is opened and announced with its size.
    if (!m_streaming) {
        // Opened in binary for reading.
        m_streaming = std::fopen(file.path.c_str(), "rb");
        // An unreadable file is deleted and skipped.
        if (!m_streaming) {
            // Deleted so it does not stay on disk.
            std::remove(file.path.c_str());
            // The next tick moves on to the next file.
            m_spoolQueue.pop_front();
            // Nothing is sent for this file.
            return;
        }
        // Seek to the end to read the size, then back to the start.
        std::fseek(m_streaming, 0, SEEK_END);
        // ftell gives -1 on failure, which becomes 0 below.
        const long size = std::ftell(m_streaming);
        // Back to the start for reading.
        std::fseek(m_streaming, 0, SEEK_SET);
        // 8 announces a file and 9 a raw file.
        std::vector<BYTE> packet{TC_PRINT, static_cast<BYTE>(8 + (file.raw ? 1 : 0))};
        // Four bytes, most significant first: a 5000-byte file adds 00 00 13 88.
        ServerPacket::AppendBigEndian32(packet, static_cast<DWORD>(std::max(size, 0L)));
        // The header goes before the first chunk.
        Send(packet);
    }
    // Chunks of 1169 to 4093 bytes, so screen traffic keeps flowing between them.
    std::vector<BYTE> chunk(static_cast<size_t>((m_printRate + 2) * 4093 / 7));
    // No open file means nothing is read.
    const size_t got = m_streaming ? std::fread(chunk.data(), 1, chunk.size(), m_streaming) : 0;
    // An empty read sends no data packet.
    if (got > 0)
        Send(ServerPacket::PrintData(chunk.data(), got));
    // A short read means end of file: the file is closed, deleted and removed from the queue.
    if (got < chunk.size() && m_streaming) {
        // The stream is closed first.
        std::fclose(m_streaming);
        // Cleared so the next tick opens the next file.
        m_streaming = nullptr;
        // The front entry is the same file that was just streamed.
        std::remove(m_spoolQueue.front().path.c_str());
        // Removed from the queue.
        m_spoolQueue.pop_front();
        // One end packet for each file sent.
        Send({TC_PRINT_END});
    }
}

// Discards all print output: the open job, every queued file and the spool timer.
void ThinClientSession::DropSpool() {
    // The partial job is deleted.
    if (m_spoolFile) {
        // Closed before removal.
        std::fclose(m_spoolFile);
        // Deleted from disk.
        std::remove(m_spoolJob.path.c_str());
        // SendPrintData now drops data.
        m_spoolFile = nullptr;
    }
    // Reuses the cancel path: closes any streaming file and deletes all queued files.
    OnSpoolControl(1);
    // Stopped even if it was not running.
    KillTimer(m_hiddenWindow, kSpoolTimer);
    // Cleared so the timer can be started again.
    m_spoolTimer = false;
}
