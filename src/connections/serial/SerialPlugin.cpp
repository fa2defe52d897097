// The serial plug-in's exports: the connection table, the open of a port or a replayed file, reads from
// the read thread and writes from the user-interface thread through separate overlapped requests, the
// line queries and the Send Break extra.
#include "connections/serial/SerialPlugin.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "connections/common/ConnectionPlugin.h"
#include "connections/serial/SerialPortDialog.h"
#include "platform/Module.h"
#include "platform/Synchronization.h"
#include "platform/ui/CommonDialogs.h"
#include "utils/ErrorValue.h"
#include "utils/HostSupport.h"
#include "utils/RegistryHelpers.h"

namespace {

// Size in bytes asked of the driver for both the input and the output queue in OpenPort.
constexpr DWORD kQueueSize = 4096;
// Longest path the open-file dialog may give for a replayed file.
constexpr size_t kMaxAskedPath = 1024;
// A write that is still under way after this long, on a non-blocking connection, fails.
constexpr DWORD kNonBlockingWriteMilliseconds = 5000;

// One open session, held through shared_ptr by the slot table and by each export while it runs, so
// the destructor closes the handle and the events only after the last holder lets go. filePort
// chooses ReadFromFile over ReadFromPort and turns most port calls into no-ops or failures.
struct SerialConnection {
    bool filePort = false;
    // Separate records for reads and writes, so a read waiting on the read thread and a write from
    // the user-interface thread never share an event.
    OVERLAPPED readRequest;
    OVERLAPPED writeRequest;
    // Up while SendBreak holds the line; a read that sees it returns 1 with count 0 instead of
    // reading.
    std::atomic<bool> breakInProgress{false};
    std::atomic<bool> lineSetupPending{false};
    // Set by SetConnectionState. 1 lets a read wait for a character and a write wait without
    // limit; any other value makes a read return at once when nothing is queued, and caps a write
    // at kNonBlockingWriteMilliseconds.
    std::atomic<int> blocking{1};
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE closing = nullptr; // set by the close: ends a replayed file's wait at its end
    // Filled from the protocol data, then replaced for a real port by GetDefaultCommConfig; its
    // dcb is what OpenPort, FinishLineSetup and CloseTransport adjust and what the line queries
    // report.
    COMMCONFIG configuration{};
    // Its last byte is set to NUL by OpenTransport whichever way the name arrived.
    char portName[80] = "";

    ~SerialConnection() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        // A file port never creates the two request events, so null entries are skipped.
        for (HANDLE event : {readRequest.hEvent, writeRequest.hEvent, closing})
            if (event)
                CloseHandle(event);
    }
};

using PluginState = qrt::connections::ConnectionSlots<SerialConnection>;

// A function-local static, so the slot table exists on first use from whichever export comes
// first.
PluginState& State() {
    static PluginState state;
    return state;
}

std::shared_ptr<SerialConnection> Connection(int id) {
    return State().Find(id);
}

// Records the code through qrtSetErrorValue and returns 0, the exports' failure value, so callers
// can write return Fail(code).
int Fail(int error) {
    qrtSetErrorValue(0, error);
    return 0;
}

// A port call failed: a device that went away is a lost connection, anything else keeps its own code.
int FailPort() {
    const DWORD error = GetLastError();
    return Fail(error == ERROR_DEVICE_NOT_CONNECTED ? TRANSPORT_ERROR_LOST : static_cast<int>(error));
}

// Accepts the data only when its kind matches and its declared length covers a whole
// str_serial_data. For example, a length of 100 gives null, so DefaultSerialData falls back to the
// last chosen port.
const str_serial_data* SerialData(const str_protocol_data* data) {
    return data && data->kind == PROTOCOL_DATA_SERIAL && data->length >= sizeof(str_serial_data)
               ? reinterpret_cast<const str_serial_data*>(data)
               : nullptr;
}

// A case-insensitive prefix test, so "file", "FILE" and "FILE:c:\a.log" all replay a file.
bool IsFilePort(const char* name) {
    return strncasecmp(name, "FILE", 4) == 0;
}

// The file to replay: the text after "FILE:", else the user's choice; "Uninitialized" (which does not
// open) without one.
CString ReplayFileName(const char* portName) {
    // Anything longer than five characters means text follows the prefix; for example,
    // "FILE:c:\a.log" returns "c:\a.log".
    if (std::strlen(portName) > 5)
        return portName + 5;
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       nullptr, nullptr);
    if (dialog.DoModal() == IDOK) {
        const CString path = dialog.GetPathName();
        // An empty choice, or one of kMaxAskedPath characters or more, counts as no choice.
        if (!path.empty() && path.size() < kMaxAskedPath)
            return path;
    }
    return "Uninitialized";
}

bool OpenPort(SerialConnection& c) {
    const CString device = CString("\\\\.\\") + c.portName;
    // No sharing and overlapped I/O: every read and write below goes through an OVERLAPPED record
    // and waits on its event.
    c.handle = CreateFile(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    if (c.handle == INVALID_HANDLE_VALUE)
        return false;
    // Asks for 4096-byte queues, then drops anything a previous user left queued or in progress.
    SetupComm(c.handle, kQueueSize, kQueueSize);
    PurgeComm(c.handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    DCB& dcb = c.configuration.dcb;
    // Software flow control. XoffLim grows with the rate: 9600 baud gives max(9, 100) = 100, while
    // 115200 gives 115.
    if (dcb.fOutX) {
        dcb.XonChar = 17;
        dcb.XoffChar = 19;
        dcb.fTXContinueOnXoff = 1;
        dcb.XonLim = 1000;
        dcb.XoffLim = static_cast<WORD>(std::max<DWORD>(dcb.BaudRate / 1000, 100));
    } else if (dcb.fRtsControl != RTS_CONTROL_DISABLE) {
        // Hardware flow control: the lines stay low until the first read finishes the set-up.
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fOutxCtsFlow = 1;
        dcb.fOutxDsrFlow = 0;
        dcb.fDsrSensitivity = 0;
    } else {
        dcb.XonChar = 'e';
        dcb.XoffChar = 'g';
    }
    // Only received-character events are watched, which is what ReadFromPort's WaitCommEvent waits
    // for.
    SetCommMask(c.handle, EV_RXCHAR);
    COMMTIMEOUTS timeouts{};
    // With zero interval and multiplier fields, each read and write request is bounded by 500 ms
    // in total.
    timeouts.ReadTotalTimeoutConstant = 500;
    timeouts.WriteTotalTimeoutConstant = 500;
    SetCommTimeouts(c.handle, &timeouts);
    // Manual-reset events, which is why each read and write resets its own event before issuing a
    // request.
    c.readRequest.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    c.writeRequest.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The line set-up is finished on the first ReadFromPort, not here.
    c.lineSetupPending = true;
    c.blocking = 1;
    // Only SetCommState's result decides success. On false the caller releases the slot, and the
    // connection's destructor closes the handle.
    return SetCommState(c.handle, &dcb) != FALSE;
}

// Holds a break for SERIAL_BREAK_MILLISECONDS, waiting on closing so that a close cuts it short.
// breakInProgress stays up for the whole span, so reads return empty meanwhile. Always returns 1.
int SendBreak(SerialConnection& c) {
    c.breakInProgress = true;
    SetCommBreak(c.handle);
    WaitForSingleObject(c.closing, SERIAL_BREAK_MILLISECONDS);
    ClearCommBreak(c.handle);
    c.breakInProgress = false;
    return 1;
}

// exchange lets exactly one caller run the set-up, on the first read. With XON/XOFF that caller
// sends a break instead; with hardware flow it raises DTR and hands RTS to the driver's handshake.
void FinishLineSetup(SerialConnection& c) {
    if (!c.lineSetupPending.exchange(false))
        return;
    if (c.configuration.dcb.fOutX) {
        SendBreak(c);
        return;
    }
    c.configuration.dcb.fDtrControl = DTR_CONTROL_ENABLE;
    c.configuration.dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    SetCommState(c.handle, &c.configuration.dcb);
}

// A synchronous read of the replay file. At end of file (0 bytes) it waits up to
// SERIAL_FILE_END_WAIT_MILLISECONDS, or until CloseTransport sets closing, so the read thread does
// not spin; it then returns 1 with count 0.
int ReadFromFile(SerialConnection& c, char* buffer, DWORD size, DWORD* count) {
    if (c.breakInProgress)
        return 1;
    DWORD read = 0;
    if (!ReadFile(c.handle, buffer, size, &read, nullptr))
        return Fail(static_cast<int>(GetLastError()));
    if (read == 0)
        WaitForSingleObject(c.closing, SERIAL_FILE_END_WAIT_MILLISECONDS);
    *count = read;
    return 1;
}

// Reads only what the driver already holds, at most size bytes. When the input queue is empty and
// the connection is blocking, it first waits for a received-character event and then reads the
// queue count again.
int ReadFromPort(SerialConnection& c, char* buffer, DWORD size, DWORD* count) {
    FinishLineSetup(c);
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(c.handle, &errors, &status))
        return FailPort();
    if (status.cbInQue == 0 && c.blocking == 1) {
        DWORD events = 0;
        if (!WaitCommEvent(c.handle, &events, &c.readRequest))
            return FailPort();
        if (!ClearCommError(c.handle, &errors, &status))
            return FailPort();
    }
    if (c.breakInProgress)
        return 1;
    // For example, with 300 bytes queued and a 256-byte buffer it reads 256, and the other 44 wait
    // for the next call.
    const DWORD wanted = std::min(status.cbInQue, size);
    if (wanted == 0) {
        // A line error with nothing queued ends the connection.
        if (!ClearCommError(c.handle, &errors, &status))
            return FailPort();
        return errors ? 0 : 1;
    }
    DWORD read = 0;
    // The event is manual-reset and reused by every read, so it is cleared before each new
    // request.
    ResetEvent(c.readRequest.hEvent);
    BOOL ok = ReadFile(c.handle, buffer, wanted, &read, &c.readRequest);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // A pending read is waited for until it completes, so the call returns only with bytes or an
    // error.
    if (!ok && error == ERROR_IO_PENDING) {
        ok = GetOverlappedResult(c.handle, &c.readRequest, &read, TRUE);
        error = ok ? ERROR_SUCCESS : GetLastError();
    }
    if (!ok) {
        // An invalid handle or a vanished device ends the connection through FailPort, with the
        // latter reported as lost; SetLastError restores the code that FailPort reads.
        if (error == ERROR_INVALID_HANDLE || error == ERROR_DEVICE_NOT_CONNECTED) {
            SetLastError(error);
            return FailPort();
        }
        // Any other failure ends the connection only when the line reports errors; otherwise the
        // call returns 1 with whatever count was left in read.
        if (!ClearCommError(c.handle, &errors, &status))
            return FailPort();
        if (errors)
            return Fail(static_cast<int>(error));
    }
    *count = read;
    return 1;
}

} // namespace

// Passes one byte less than the buffer and writes the last byte as NUL, so the name ends within
// the 80 bytes whatever was stored; an empty value gives COM1.
CString LastChosenSerialPort() {
    char name[80] = "";
    GetRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", REG_SZ, name, sizeof name - 1, 1);
    name[sizeof name - 1] = '\0';
    return name[0] ? CString(name) : CString("COM1");
}

bool MakeSerialData(const CString& portName, const BYTE* configuration, str_serial_data& data) {
    data = str_serial_data{};
    data.head.kind = PROTOCOL_DATA_SERIAL;
    data.head.length = sizeof data;
    // The name plus its terminator must fit the 80-byte field. A 79-character name fits; an
    // 80-character one returns false, leaving data zero apart from its head.
    if (portName.size() >= sizeof data.portName)
        return false;
    // A null configuration leaves the 52 bytes zero.
    if (configuration)
        std::memcpy(data.configuration, configuration, sizeof data.configuration);
    std::memcpy(data.portName, portName.c_str(), portName.size() + 1);
    return true;
}

str_serial_data DefaultSerialData(const str_protocol_data* current) {
    str_serial_data data{};
    if (const str_serial_data* serial = SerialData(current)) {
        // Copies the caller's data, then resets its length to this layout's size and forces the
        // name's terminator.
        data = *serial;
        data.head.length = sizeof data;
        data.portName[sizeof data.portName - 1] = '\0';
        return data;
    }
    MakeSerialData(LastChosenSerialPort(), nullptr, data);
    return data;
}

// Runs under the slot table's lock, and MakeTable decides whether initialisation succeeds. A null
// table still initialises; otherwise the table is cleared to nulls before each entry point is set.
extern "C" int InitTransport(str_transport_functions* table, int sized) {
    PluginState& state = State();
    std::lock_guard lock(state.guard);
    if (!state.MakeTable(sized != 0, "RS232"))
        return 0;
    if (table) {
        *table = str_transport_functions{};
        table->DeInitTransport = DeInitTransport;
        table->OpenTransport = OpenTransport;
        table->CloseTransport = CloseTransport;
        table->ReadTransport = ReadTransport;
        table->WriteTransport = WriteTransport;
        table->RegisterProtocolExtras = RegisterProtocolExtras;
        table->InvokeProtocolExtra = InvokeProtocolExtra;
        table->SetConnectionState = SetConnectionState;
        table->IsParitySet = IsParitySet;
        table->ClearBuffer = ClearBuffer;
        table->GetRXCount = GetRXCount;
        table->GetTXCount = GetTXCount;
        table->NumberOfDataBits = NumberOfDataBits;
        table->NumberOfStopBits = NumberOfStopBits;
        table->GetHandShakeProtocol = GetHandShakeProtocol;
    }
    return 1;
}

extern "C" int DeInitTransport() {
    return 1;
}

// Reserves a slot first (returning -1 when none is free). Every later failure frees the slot
// through release with its error, and only a fully opened connection is handed to Fill, whose
// result is returned.
extern "C" int OpenTransport(str_open_transport* request) {
    PluginState& state = State();
    const int id = state.Reserve();
    if (id < 0)
        return -1;
    auto release = [&](int error) { return state.Release(id, error); };

    std::shared_ptr<SerialConnection> c;
    try {
        c = std::make_shared<SerialConnection>();
    } catch (const std::bad_alloc&) {
        return release(TRANSPORT_ERROR_NO_MEMORY);
    }
    // Without connect info or protocol data, the last chosen port is used; data of another kind,
    // or too short, is refused.
    str_connect_info* info = request ? request->connectInfo : nullptr;
    const str_protocol_data* data = info ? ConnectInfoProtocolData(info) : nullptr;
    if (data) {
        if (data->kind != PROTOCOL_DATA_SERIAL || data->length < sizeof(str_serial_data))
            return release(TRANSPORT_ERROR_BAD_PROTOCOL_DATA);
        const auto* serial = reinterpret_cast<const str_serial_data*>(data);
        std::memcpy(&c->configuration, serial->configuration, sizeof c->configuration);
        // The whole 80-byte field is copied and then terminated, so a name with no NUL is cut at
        // 79 characters.
        std::memcpy(c->portName, serial->portName, sizeof c->portName);
        c->portName[sizeof c->portName - 1] = '\0';
    } else {
        const CString port = LastChosenSerialPort();
        // Copying at most 79 characters leaves the zero-filled last byte as the terminator.
        std::strncpy(c->portName, port.c_str(), sizeof c->portName - 1);
    }
    // Created before either path, so SendBreak, ReadFromFile and CloseTransport have the event to
    // wait on or set.
    c->closing = CreateEvent(nullptr, TRUE, FALSE, nullptr);

    if (!IsFilePort(c->portName)) {
        DWORD size = sizeof c->configuration;
        // For a real port, the port's default configuration replaces the configuration bytes
        // copied from the protocol data.
        if (!GetDefaultCommConfig(c->portName, &c->configuration, &size) || !OpenPort(*c))
            return release(static_cast<int>(GetLastError()));
    } else {
        c->filePort = true;
        const CString file = ReplayFileName(c->portName);
        // Read-only and shared for reading and writing, so other processes can keep the file open
        // while it replays.
        c->handle = CreateFile(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c->handle == INVALID_HANDLE_VALUE)
            return release(static_cast<int>(GetLastError()));
        // The replay starts from the first byte.
        SetFilePointer(c->handle, 0, nullptr, FILE_BEGIN);
    }
    return state.Fill(id, std::move(c));
}

// Sets closing first, so a break or an end-of-file wait returns at once. For a port it then wakes
// a waiting read, drops DTR and RTS unless XON/XOFF is in use, and discards queued data. Returns 1
// even for an unknown id.
extern "C" int CloseTransport(int id) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (c) {
        SetEvent(c->closing);
        if (!c->filePort) {
            // Clearing the mask ends a read thread's wait for a character.
            SetCommMask(c->handle, 0);
            if (!c->configuration.dcb.fOutX) {
                c->configuration.dcb.fDtrControl = DTR_CONTROL_DISABLE;
                c->configuration.dcb.fRtsControl = RTS_CONTROL_DISABLE;
                SetCommState(c->handle, &c->configuration.dcb);
            }
            PurgeComm(c->handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
            DWORD errors = 0;
            ClearCommError(c->handle, &errors, nullptr);
        }
    }
    State().Remove(id); // the handle closes with the last user
    return 1;
}

// Zeroes count before anything else, so a failed read reports no bytes; the last argument is
// ignored.
extern "C" int ReadTransport(int id, char* buffer, DWORD size, DWORD* count, int) {
    if (count)
        *count = 0;
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || !buffer || !count)
        return 0;
    return c->filePort ? ReadFromFile(*c, buffer, size, count) : ReadFromPort(*c, buffer, size, count);
}

// On a replay file the data is dropped but reported as fully written. On a port, a pending line
// error refuses the write with 0 before anything is sent.
extern "C" int WriteTransport(int id, const char* data, DWORD length, DWORD* count) {
    if (count)
        *count = 0;
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || (!data && length))
        return 0;
    if (c->filePort) {
        if (count)
            *count = length;
        return 1;
    }
    DWORD errors = 0;
    if (!ClearCommError(c->handle, &errors, nullptr))
        return FailPort();
    if (errors)
        return 0;
    DWORD written = 0;
    ResetEvent(c->writeRequest.hEvent);
    // Completed at once: the count is what the driver reported.
    if (WriteFile(c->handle, data, length, &written, &c->writeRequest)) {
        if (count)
            *count = written;
        return 1;
    }
    if (GetLastError() != ERROR_IO_PENDING)
        return FailPort();
    // A blocking connection waits without limit; any other state gives up after 5 seconds and
    // returns 0 with count 0.
    const DWORD limit = c->blocking == 1 ? INFINITE : kNonBlockingWriteMilliseconds;
    if (WaitForSingleObject(c->writeRequest.hEvent, limit) != WAIT_OBJECT_0)
        return 0;
    if (!GetOverlappedResult(c->handle, &c->writeRequest, &written, TRUE))
        return FailPort();
    if (count)
        *count = written;
    // A partial write, for example 300 of 512 bytes when the 500 ms write timeout ends the
    // request, reports 300 but returns 0.
    return written == length ? 1 : 0;
}

// Offered only for real ports. It names the Send Break extra, and the module is found from this
// function's own address, so the path is the file holding this code.
extern "C" int RegisterProtocolExtras(int id, str_protocol_extra* extra) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || c->filePort || !extra)
        return 0;
    char path[1024] = "";
    GetModuleFileName(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&RegisterProtocolExtras)),
                      path, sizeof path);
    extra->id = SERIAL_EXTRA_BREAK;
    extra->path = path;
    return 1;
}

// Only SERIAL_EXTRA_BREAK on a real port is accepted; the caller is blocked for the break's
// length.
extern "C" int InvokeProtocolExtra(int id, DWORD extraId) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || extraId != SERIAL_EXTRA_BREAK || c->filePort)
        return 0;
    return SendBreak(*c);
}

// Any value is stored, but only 1 counts as blocking in ReadFromPort and WriteTransport.
extern "C" int SetConnectionState(int id, int state) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c)
        return 0;
    c->blocking = state;
    return 1;
}

// Writes the DCB's Parity code, and returns 1 only when that code is not NOPARITY.
extern "C" int IsParitySet(int id, BYTE* parity) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || !parity)
        return 0;
    *parity = c->configuration.dcb.Parity;
    return c->configuration.dcb.Parity != NOPARITY ? 1 : 0;
}

// flags go to PurgeComm unchanged; a file port returns 0.
extern "C" int ClearBuffer(int id, DWORD flags) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    return c && !c->filePort ? PurgeComm(c->handle, flags) : 0;
}

namespace {

// Shared by GetRXCount and GetTXCount: ClearCommError's status gives the bytes still in the input
// or the output queue. A file port gets count 0 and a failure.
int QueueCount(int id, bool input, DWORD* count) {
    if (count)
        *count = 0;
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || !count || c->filePort)
        return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(c->handle, &errors, &status))
        return FailPort(); // a device that has gone is a lost connection
    *count = input ? status.cbInQue : status.cbOutQue;
    return 1;
}

} // namespace

extern "C" int GetRXCount(int id, DWORD, DWORD* count) {
    return QueueCount(id, true, count);
}

extern "C" int GetTXCount(int id, DWORD, DWORD* count) {
    return QueueCount(id, false, count);
}

// Asks the driver for the live state rather than the stored dcb, so a file port fails.
extern "C" int NumberOfDataBits(int id, DWORD* bits) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    DCB dcb{};
    if (!c || !bits || c->filePort || !GetCommState(c->handle, &dcb))
        return 0;
    *bits = dcb.ByteSize;
    return 1;
}

// Reports the stored DCB StopBits code, not a count of bits; for a file port this is whatever the
// protocol data held.
extern "C" int NumberOfStopBits(int id, BYTE* stopBits) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || !stopBits)
        return 0;
    *stopBits = c->configuration.dcb.StopBits;
    return 1;
}

extern "C" int GetHandShakeProtocol(int id, BYTE* handshake) {
    std::shared_ptr<SerialConnection> c = Connection(id);
    if (!c || !handshake)
        return 0;
    const DCB& dcb = c->configuration.dcb;
    *handshake = dcb.fOutX ? 1 : (dcb.fOutxCtsFlow || dcb.fOutxDsrFlow) ? 2 : 0;
    return 1;
}

// Clears *result first. Configure receives the starting data from DefaultSerialData and a callback
// that runs the pick-port dialog on it.
extern "C" int ConfigureProtocol(HWND parent, const str_protocol_data* current, str_protocol_data** result) {
    if (!result)
        return 0;
    *result = nullptr;
    return State().Configure(
        parent, DefaultSerialData(current),
        [parent, current](str_serial_data& data, int& changed) {
            return RunPickPortDialog(parent, current, data, changed);
        },
        result);
}

extern "C" int GetProtocolSpecific(int valueId, const str_protocol_data*, void* value) {
    // Only SERIAL_SPECIFIC_CHANGED is answered, from the slot table's record of the last dialog;
    // other ids return 0.
    return valueId == SERIAL_SPECIFIC_CHANGED ? State().DialogChanged(value) : 0;
}

extern "C" int SetProtocolSpecific(int, str_protocol_data*, void*) {
    return 0;
}
