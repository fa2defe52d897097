// The modem plug-in's exports: the connection table, the open that dials, reads and writes of the
// connected call's port, the line queries and the protocol data's services.
#include "connections/modem/ModemPlugin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "connections/modem/ModemDialing.h"
#include "connections/modem/ModemDialogs.h"
#include "platform/Synchronization.h"
#include "utils/ErrorValue.h"
#include "utils/HostSupport.h"

namespace {

// Limits how long WriteTransport waits for an overlapped write to finish when the connection's
// state is anything other than 1. In state 1 the wait has no limit.
constexpr DWORD kNonBlockingWriteMilliseconds = 5000;
// OpenTransport makes this the port's read interval timeout and leaves every other timeout zero.
// With zero total timeouts, a read that has begun receiving returns once the gap between two bytes
// passes 250 ms.
constexpr DWORD kReadIntervalMilliseconds = 250;

// Shared by all calls, not kept per connection. ConfigureProtocol zeroes it on entry and sets it
// to the dialog's m_modified only after OK and a successful copy. GetProtocolSpecific reports it
// for MODEM_SPECIFIC_CHANGED.
int changedFlag = 0; // the settings-changed flag of the last Dialing Details

// Records the error for the host with qrtSetErrorValue and returns 0, so an export can fail in one
// statement, as in return Fail(TRANSPORT_ERROR_NO_MEMORY).
int Fail(int error) {
    qrtSetErrorValue(0, error);
    return 0;
}

// Every port-based export goes through this. An unknown id, a slot not in use or a slot without a
// port all give null, and the caller then returns 0 rather than touch the port.
HANDLE Port(int id) {
    ModemConnection* c = ModemSlot(id);
    return c && c->inUse ? c->comm.load() : nullptr;
}

// A port call failed: a device that went away is a lost connection, anything else keeps its code.
int FailPort() {
    // Read before anything else, since any later system call may overwrite the thread's last
    // error.
    const DWORD error = GetLastError();
    return Fail(error == ERROR_DEVICE_NOT_CONNECTED ? TRANSPORT_ERROR_LOST : static_cast<int>(error));
}

// The block is the caller's to release with free, hence malloc. A failed allocation returns null,
// which the callers turn into TRANSPORT_ERROR_NO_MEMORY.
str_protocol_data* CopyToHeap(const std::vector<BYTE>& data) {
    auto* copy = static_cast<str_protocol_data*>(std::malloc(data.size()));
    if (copy)
        std::memcpy(copy, data.data(), data.size());
    return copy;
}

} // namespace

// The slot table is sized only by the first call that finds it empty; later calls keep it and just
// fill the table. With sized nonzero the host's connection limit for "modem" is asked.
extern "C" int InitTransport(str_transport_functions* table, int sized) {
    std::vector<ModemConnection>& slots = ModemSlots();
    if (slots.empty()) {
        DWORD count = 0;
        if (sized)
            GetMaxNumXportConnections("modem", &count, sizeof count);
        try {
            // A limit of 4 gives slots 0 to 3. A limit of 0, or no query, gives one slot, so only
            // one connection can be open.
            slots = std::vector<ModemConnection>(count == 0 ? 1 : count);
        } catch (const std::bad_alloc&) {
            return Fail(TRANSPORT_ERROR_NO_MEMORY);
        }
    }
    if (table) {
        *table = str_transport_functions{};
        table->DeInitTransport = DeInitTransport;
        table->OpenTransport = OpenTransport;
        table->CloseTransport = CloseTransport;
        table->ReadTransport = ReadTransport;
        table->WriteTransport = WriteTransport;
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
    // The Telephony session lasts from the first use to here, whatever connections came and went.
    EndTelephony();
    return 1;
}

// Takes the first free slot, dials with ConnectSlot on a copy of the session's protocol data, then
// prepares the connected port for overlapped reads and writes. It returns the slot index as the
// connection id, or -1 with an error value set.
extern "C" int OpenTransport(str_open_transport* request) {
    std::vector<ModemConnection>& slots = ModemSlots();
    int slot = -1;
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i].inUse) {
            slot = static_cast<int>(i);
            break;
        }
    if (slot < 0) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_SLOT);
        return -1;
    }
    // The slot is reset with ReleaseSlot before inUse reserves it. Each failure below releases it
    // again, so a failed open leaves it free.
    ReleaseSlot(slot);
    ModemSlot(slot)->inUse = true;

    str_protocol_data* data =
        request && request->connectInfo ? ConnectInfoProtocolData(request->connectInfo) : nullptr;
    // A 785-byte block of the previous layout is below MODEM_DATA_MIN_LENGTH (797) and is refused
    // here; UpdateProtocolData converts such blocks.
    if (!data || data->kind != PROTOCOL_DATA_MODEM || data->length < MODEM_DATA_MIN_LENGTH) {
        ModemMessage(IDS_MODEM_NO_DETAILS, MB_OK | MB_ICONSTOP);
        ReleaseSlot(slot);
        qrtSetErrorValue(0, TRANSPORT_ERROR_BAD_PROTOCOL_DATA);
        return -1;
    }
    std::vector<BYTE> copy(reinterpret_cast<BYTE*>(data), reinterpret_cast<BYTE*>(data) + data->length);
    if (!ConnectSlot(slot, copy)) {
        ReleaseSlot(slot);
        qrtSetErrorValue(0, TRANSPORT_ERROR_CANCELLED);
        return -1;
    }
    // "Dial" may have changed the details (Modify...): they go back into the session's block where they fit.
    if (copy.size() <= data->length)
        std::memcpy(data, copy.data(), copy.size());
    ModemConnection* c = ModemSlot(slot);
    HANDLE port = c->comm;
    // A dial that comes back without a port in the connection is reported as a transport error.
    if (!port) {
        ReleaseSlot(slot);
        qrtSetErrorValue(0, TRANSPORT_ERROR_TRANSPORT);
        return -1;
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kReadIntervalMilliseconds;
    SetCommTimeouts(port, &timeouts);
    DCB dcb{};
    if (GetCommState(port, &dcb)) {
        // With fAbortOnError off, a line error does not halt later reads and writes until
        // ClearCommError is called.
        dcb.fAbortOnError = 0;
        SetCommState(port, &dcb);
    }
    // EV_RXCHAR makes the WaitCommEvent in ReadTransport end when a character arrives.
    SetCommMask(port, EV_RXCHAR);
    // Manual-reset events, one for reads and one for writes, used as the overlapped requests'
    // events.
    c->readEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    c->writeEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // In state 1, reads wait for data and writes wait without limit; SetConnectionState changes
    // this.
    c->state = 1;
    return slot;
}

extern "C" int CloseTransport(int id) {
    // An unknown id counts as already closed.
    ModemConnection* c = ModemSlot(id);
    if (!c)
        return 1;
    // Only a close asked for while the number is still being dialled is a missing dial tone; a line that
    // was busy or not answered has already said so.
    if (c->dialling && !c->released)
        ModemMessage(IDS_MODEM_NO_DIALTONE);
    ReleaseSlot(id);
    return 1;
}

// Bytes held in the connection's unread buffer are handed out before the port is read. Returns 1
// with *count 0 when nothing arrived and the port shows no line error.
extern "C" int ReadTransport(int id, char* buffer, DWORD size, DWORD* count, int) {
    if (count)
        *count = 0;
    ModemConnection* c = ModemSlot(id);
    HANDLE port = Port(id);
    if (!port || !buffer || !count)
        return 0;
    {
        std::lock_guard lock(c->unreadGuard);
        if (!c->unread.empty()) {
            // With 10 bytes held and size 4, 4 are copied and 6 stay for the next call.
            const std::size_t n = std::min<std::size_t>(c->unread.size(), size);
            std::memcpy(buffer, c->unread.data(), n);
            c->unread.erase(0, n);
            *count = static_cast<DWORD>(n);
            return 1;
        }
    }
    OVERLAPPED request;
    request.hEvent = c->readEvent;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port, &errors, &status))
        return FailPort();
    // In state 1 with an empty queue, the call waits for the next received character and then
    // checks the queue again. In other states it goes on at once.
    if (status.cbInQue == 0 && c->state == 1) {
        DWORD events = 0;
        if (!WaitCommEvent(port, &events, &request) && events == 0)
            return FailPort();
        if (!ClearCommError(port, &errors, &status))
            return FailPort();
    }
    // Never asks for more than is queued, so ReadFile has data at hand. With 100 bytes queued and
    // size 64, it reads 64.
    const DWORD wanted = std::min(status.cbInQue, size);
    if (wanted == 0) {
        if (!ClearCommError(port, &errors, &status))
            return FailPort();
        return errors ? 0 : 1;
    }
    DWORD read = 0;
    BOOL ok = ReadFile(port, buffer, wanted, &read, &request);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && error == ERROR_IO_PENDING) {
        ok = GetOverlappedResult(port, &request, &read, TRUE);
        error = ok ? ERROR_SUCCESS : GetLastError();
    }
    if (!ok) {
        // FailPort reads the last error, so the saved code is put back first. A vanished handle or
        // device becomes TRANSPORT_ERROR_LOST.
        if (error == ERROR_INVALID_HANDLE || error == ERROR_DEVICE_NOT_CONNECTED) {
            SetLastError(error);
            return FailPort();
        }
        // Any other failure is an error only if the port also shows line errors; otherwise the
        // bytes read so far count.
        if (!ClearCommError(port, &errors, &status) || errors)
            return Fail(static_cast<int>(error));
    }
    *count = read;
    return 1;
}

// Returns 1 only when every byte was written, at once or after a pending write completes. Null
// data is accepted with a zero length.
extern "C" int WriteTransport(int id, const char* data, DWORD length, DWORD* count) {
    if (count)
        *count = 0;
    ModemConnection* c = ModemSlot(id);
    HANDLE port = Port(id);
    if (!port || (!data && length))
        return 0;
    OVERLAPPED request;
    request.hEvent = c->writeEvent;
    DWORD errors = 0;
    if (!ClearCommError(port, &errors, nullptr))
        return FailPort();
    if (errors)
        return 0;
    DWORD written = 0;
    if (WriteFile(port, data, length, &written, &request)) {
        if (count)
            *count = written;
        return 1;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        ClearCommError(port, &errors, nullptr);
        return FailPort();
    }
    // In state 0 the call waits at most 5000 ms, and returns 0 if the write has not finished by
    // then.
    const DWORD limit = c->state == 1 ? INFINITE : kNonBlockingWriteMilliseconds;
    if (WaitForSingleObject(request.hEvent, limit) != WAIT_OBJECT_0)
        return 0;
    if (!GetOverlappedResult(port, &request, &written, TRUE))
        return 0;
    if (count)
        *count = written;
    // A partial write, such as 60 of 100 bytes, reports 60 in *count but returns 0.
    return written == length ? 1 : 0;
}

// Any value is stored; reads and writes only check whether it equals 1.
extern "C" int SetConnectionState(int id, int state) {
    ModemConnection* c = ModemSlot(id);
    if (!c)
        return 0;
    c->state = state;
    return 1;
}

extern "C" int IsParitySet(int id, BYTE* parity) {
    DCB dcb{};
    HANDLE port = Port(id);
    if (!port || !parity || !GetCommState(port, &dcb))
        return 0;
    *parity = dcb.Parity;
    // The parity setting goes out through the pointer; the return is 1 only when it is other than
    // NOPARITY.
    return dcb.Parity != NOPARITY ? 1 : 0;
}

extern "C" int ClearBuffer(int id, DWORD flags) {
    HANDLE port = Port(id);
    if (!port)
        return 0;
    // A receive purge also drops the bytes held in unread, so a later read cannot return them.
    if (flags & PURGE_RXCLEAR) {
        ModemConnection* c = ModemSlot(id);
        std::lock_guard lock(c->unreadGuard);
        c->unread.clear();
    }
    return PurgeComm(port, flags);
}

extern "C" int GetRXCount(int id, DWORD, DWORD* count) {
    DWORD errors = 0;
    COMSTAT status{};
    HANDLE port = Port(id);
    if (!count)
        return 0;
    // A call that has ended has given its port back: the connection is lost, as a device that has gone.
    if (!port)
        return Fail(TRANSPORT_ERROR_LOST);
    if (!ClearCommError(port, &errors, &status))
        return FailPort();
    ModemConnection* c = ModemSlot(id);
    std::lock_guard lock(c->unreadGuard);
    *count = status.cbInQue + static_cast<DWORD>(c->unread.size());
    return 1;
}

extern "C" int GetTXCount(int id, DWORD, DWORD* count) {
    DWORD errors = 0;
    COMSTAT status{};
    HANDLE port = Port(id);
    if (!count || !port || !ClearCommError(port, &errors, &status))
        return 0;
    *count = status.cbOutQue;
    return 1;
}

extern "C" int NumberOfDataBits(int id, DWORD* bits) {
    DCB dcb{};
    HANDLE port = Port(id);
    if (!port || !bits || !GetCommState(port, &dcb))
        return 0;
    *bits = dcb.ByteSize;
    return 1;
}

extern "C" int NumberOfStopBits(int id, BYTE* stopBits) {
    DCB dcb{};
    HANDLE port = Port(id);
    if (!port || !stopBits || !GetCommState(port, &dcb))
        return 0;
    *stopBits = dcb.StopBits;
    return 1;
}

extern "C" int GetHandShakeProtocol(int id, BYTE* handshake) {
    DCB dcb{};
    HANDLE port = Port(id);
    if (!port || !handshake || !GetCommState(port, &dcb))
        return 0;
    *handshake = dcb.fOutX ? 1 : (dcb.fOutxCtsFlow || dcb.fOutxDsrFlow) ? 2 : 0;
    return 1;
}

// Telephony must be initialised before the dialog runs. A failure or Cancel returns 0 with *result
// null. On OK the dialog's new data is copied into a block the caller frees.
extern "C" int ConfigureProtocol(HWND parent, const str_protocol_data* current, str_protocol_data** result) {
    if (!result)
        return 0;
    *result = nullptr;
    changedFlag = 0;
    if (!InitialiseTelephony(parent))
        return 0;
    CConnectionDetailsDlg dialog(CWnd::FromHandle(parent), current);
    if (dialog.DoModal() != IDOK)
        return 0;
    if (!(*result = CopyToHeap(dialog.m_data)))
        return Fail(TRANSPORT_ERROR_NO_MEMORY);
    changedFlag = dialog.m_modified;
    return 1;
}

extern "C" int GetProtocolSpecific(int valueId, const str_protocol_data* data, void* value) {
    if (!value)
        return 0;
    if (valueId == MODEM_SPECIFIC_CHANGED) {
        *static_cast<DWORD*>(value) = static_cast<DWORD>(changedFlag);
        return 1;
    }
    if (valueId == MODEM_SPECIFIC_PHONE_NUMBER && data && data->kind == PROTOCOL_DATA_MODEM &&
        data->length >= MODEM_DATA_MIN_LENGTH) {
        // Copies the whole 256-byte field, so value must have room for 256 bytes.
        std::memcpy(value, reinterpret_cast<const str_modem_data*>(data)->phoneNumber, 256);
        return 1;
    }
    return 0;
}

extern "C" int SetProtocolSpecific(int valueId, str_protocol_data* data, void* value) {
    if (valueId != MODEM_SPECIFIC_PHONE_NUMBER_SET || !value || !data || data->kind != PROTOCOL_DATA_MODEM ||
        data->length < MODEM_DATA_MIN_LENGTH)
        return 0;
    auto* modem = reinterpret_cast<str_modem_data*>(data);
    // At most the field, always terminated: a longer text is cut at the field's end.
    const char* text = static_cast<const char*>(value);
    std::memset(modem->phoneNumber, 0, sizeof modem->phoneNumber);
    // A 300-character text keeps its first 255 characters, and the field's last byte stays zero.
    std::memcpy(modem->phoneNumber, text, strnlen(text, sizeof modem->phoneNumber - 1));
    // The country and area code flag is cleared along with the new number.
    modem->useCountryAndArea = 0;
    return 1;
}

// Converts only the 785-byte previous layout. The result is 797 bytes: the fields carried over,
// version 0, configurationOffset 0 and the last 5 bytes zero. The old layout's final byte is not
// carried over.
extern "C" int UpdateProtocolData(const str_protocol_data* current, str_protocol_data** result) {
    if (!current || !result || current->length != MODEM_DATA_V1_LENGTH)
        return 0;
    // The new block is the caller's, freed with free like all protocol data.
    const auto* old = reinterpret_cast<const str_modem_data_v1*>(current);
    std::vector<BYTE> data(MODEM_DATA_MIN_LENGTH, 0);
    str_modem_data values{};
    values.head.kind = current->kind;
    values.head.length = MODEM_DATA_MIN_LENGTH;
    values.version = 0;
    values.countryId = old->countryId;
    std::memcpy(values.areaCode, old->areaCode, sizeof values.areaCode);
    values.useCountryAndArea = old->useCountryAndArea;
    std::memcpy(values.phoneNumber, old->phoneNumber, sizeof values.phoneNumber);
    std::memcpy(values.deviceName, old->deviceName, sizeof values.deviceName);
    std::memcpy(data.data(), &values, sizeof values);
    if (!(*result = CopyToHeap(data)))
        return Fail(TRANSPORT_ERROR_NO_MEMORY);
    return 1;
}
