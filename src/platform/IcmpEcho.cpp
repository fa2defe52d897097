// The Windows side of the ICMP echo stand-in: handles, reply records and IP status codes.
#include "platform/IcmpEcho.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Handles.h"
#include "platform/PosixIcmp.h"
#include "platform/Process.h"

namespace pi = qrt::posixicmp;

namespace {

// Each ICMP handle wraps an IcmpHandle kernel object that holds an echo socket, a 16-bit
// identifier, a sequence counter and the last round trip. The send calls look the object up from
// the handle and check the arguments and the buffer size. Echo then sends one request under the
// object's mutex and writes the reply's data just after the record at the start of the caller's
// buffer. The outcome becomes an IP status, which is also the last error when no reply came. The
// raw-fallback flag is read as each handle opens, so changing it leaves open handles as they are.
std::atomic<bool> g_rawFallback{true};
std::atomic<unsigned> g_identifier{0};

class IcmpHandle final : public qrt::KernelObject {
public:
    explicit IcmpHandle(const pi::EchoSocket& socket) : socket(socket) {}
    ~IcmpHandle() override { pi::CloseEchoSocket(socket); }

    pi::EchoSocket socket;
    std::mutex guard; // one request at a time per handle; guards the fields below
    USHORT identifier = 0;
    // Raised before each send, so the first request carries 1; it wraps to 0 after 65535.
    USHORT sequence = 0;
    double lastMicroseconds = -1;
};

HANDLE Create(int family) {
    pi::EchoSocket socket;
    int error = 0;
    if (!pi::OpenEchoSocket(family, g_rawFallback.load(), socket, error)) {
        // Permission errors become ERROR_ACCESS_DENIED, an unsupported family becomes
        // ERROR_NOT_SUPPORTED, and any other failure becomes IP_GENERAL_FAILURE.
        DWORD code = IP_GENERAL_FAILURE;
        if (error == EACCES || error == EPERM)
            code = ERROR_ACCESS_DENIED;
        else if (error == EAFNOSUPPORT)
            code = ERROR_NOT_SUPPORTED;
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    // The identifier is the process id shifted four bits left, XORed with a per-process count and
    // cut to 16 bits. For example, process 5000 with count 1 gives 80000 ^ 1 = 80001, which is
    // kept as 14465.
    auto handle = std::make_shared<IcmpHandle>(socket);
    // Raw sockets share every reply of the machine: a per-handle identifier tells ours apart.
    handle->identifier =
        static_cast<USHORT>((static_cast<unsigned>(GetCurrentProcessId()) << 4) ^ g_identifier.fetch_add(1));
    return qrt::NewHandle(std::move(handle));
}

std::shared_ptr<IcmpHandle> HandleOf(HANDLE icmp) {
    return qrt::ObjectFromHandleAs<IcmpHandle>(icmp);
}

ULONG StatusOf(pi::EchoOutcome outcome) {
    switch (outcome) {
    case pi::EchoOutcome::Reply:
        return IP_SUCCESS;
    case pi::EchoOutcome::TimedOut:
        return IP_REQ_TIMED_OUT;
    case pi::EchoOutcome::NetUnreachable:
        return IP_DEST_NET_UNREACHABLE;
    case pi::EchoOutcome::HostUnreachable:
        return IP_DEST_HOST_UNREACHABLE;
    case pi::EchoOutcome::Failed:
        break;
    }
    return IP_GENERAL_FAILURE;
}

// Truncates: 1999.9 microseconds is reported as 1 ms, and any round trip under a millisecond as 0.
ULONG WholeMilliseconds(double microseconds) {
    return static_cast<ULONG>(microseconds / 1000.0);
}

// Sends through the handle; the reply's data is copied to `data` (at most `capacity` bytes).
pi::EchoReply Echo(IcmpHandle& handle, const BYTE* address, ULONG scopeId, LPVOID requestData,
                   WORD requestSize, void* data, std::size_t capacity, DWORD timeoutMs) {
    // Holds the lock for the whole round trip, so a second send on the same handle waits, and
    // sequence and lastMicroseconds change together.
    std::lock_guard lock(handle.guard);
    pi::EchoReply reply = pi::SendEcho(handle.socket, address, scopeId, handle.identifier, ++handle.sequence,
                                       requestData, requestSize, timeoutMs, data, capacity);
    if (reply.outcome == pi::EchoOutcome::Reply)
        handle.lastMicroseconds = reply.microseconds;
    return reply;
}

} // namespace

extern "C" {

HANDLE IcmpCreateFile() {
    return Create(4);
}

HANDLE Icmp6CreateFile() {
    return Create(6);
}

BOOL IcmpCloseHandle(HANDLE icmp) {
    // Refuses a handle that is not an ICMP handle, rather than closing another kind of object with
    // it.
    if (!HandleOf(icmp))
        return FALSE;
    return CloseHandle(icmp);
}

DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* requestOptions, LPVOID replyBuffer, DWORD replySize,
                   DWORD timeoutMs) {
    auto handle = HandleOf(icmp);
    if (!handle)
        return 0;
    if (handle->socket.family != 4 || requestOptions || !replyBuffer || (requestSize && !requestData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // requestSize is at most 65535, so the sum cannot wrap; a 32-byte request needs the record
    // plus 40 bytes.
    if (replySize < sizeof(ICMP_ECHO_REPLY) + requestSize + 8u) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    auto* record = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
    BYTE* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    BYTE address[4];
    std::memcpy(address, &destination, 4);
    const pi::EchoReply reply = Echo(*handle, address, 0, requestData, requestSize, data,
                                     replySize - sizeof(ICMP_ECHO_REPLY), timeoutMs);
    // Only the record is cleared, and only after the send, so the reply's data just written after
    // it stays.
    std::memset(record, 0, sizeof *record);
    record->Status = StatusOf(reply.outcome);
    // Without a reply the record names the destination; with one, it names the address that
    // answered.
    std::memcpy(&record->Address, reply.outcome == pi::EchoOutcome::Reply ? reply.from : address, 4);
    if (reply.outcome != pi::EchoOutcome::Reply) {
        SetLastError(record->Status);
        return 0;
    }
    record->RoundTripTime = WholeMilliseconds(reply.microseconds);
    record->DataSize = static_cast<USHORT>(reply.dataSize);
    record->Data = data;
    record->Options.Ttl = static_cast<BYTE>(reply.ttl);
    return 1;
}

DWORD Icmp6SendEcho2(HANDLE icmp, HANDLE event, void* apcRoutine, void* apcContext, SOCKADDR_IN6* source,
                     SOCKADDR_IN6* destination, LPVOID requestData, WORD requestSize,
                     IP_OPTION_INFORMATION* requestOptions, LPVOID replyBuffer, DWORD replySize,
                     DWORD timeoutMs) {
    (void)apcContext;
    (void)source;
    auto handle = HandleOf(icmp);
    if (!handle)
        return 0;
    // Only the blocking form exists: an event or APC routine is refused before any request goes
    // out.
    if (event || apcRoutine) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (handle->socket.family != 6 || !destination || requestOptions || !replyBuffer ||
        (requestSize && !requestData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (replySize < sizeof(ICMPV6_ECHO_REPLY) + requestSize + 8u) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    auto* record = static_cast<ICMPV6_ECHO_REPLY*>(replyBuffer);
    BYTE* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMPV6_ECHO_REPLY);
    const pi::EchoReply reply =
        Echo(*handle, destination->sin6_addr.s6_addr, destination->sin6_scope_id, requestData, requestSize,
             data, replySize - sizeof(ICMPV6_ECHO_REPLY), timeoutMs);
    std::memset(record, 0, sizeof *record);
    record->Status = StatusOf(reply.outcome);
    std::memcpy(record->Address.sin6_addr,
                reply.outcome == pi::EchoOutcome::Reply ? reply.from : destination->sin6_addr.s6_addr, 16);
    if (reply.outcome != pi::EchoOutcome::Reply) {
        SetLastError(record->Status);
        return 0;
    }
    // The IPv6 record carries no data size or pointer; the reply's data still lies after it in the
    // buffer.
    record->RoundTripTime = WholeMilliseconds(reply.microseconds);
    return 1;
}

DWORD Icmp6ParseReplies(LPVOID replyBuffer, DWORD replySize) {
    if (!replyBuffer || replySize < sizeof(ICMPV6_ECHO_REPLY))
        return 0;
    // Reads only the first record's status: 1 for IP_SUCCESS, 0 for anything else.
    return static_cast<const ICMPV6_ECHO_REPLY*>(replyBuffer)->Status == IP_SUCCESS ? 1 : 0;
}
}

namespace qrt {

bool GetIcmpSocketKind(HANDLE icmp, IcmpSocketKind* kind) {
    auto handle = HandleOf(icmp);
    if (!handle || !kind)
        return false;
    *kind = handle->socket.kind == pi::SocketKind::Raw ? IcmpSocketKind::Raw : IcmpSocketKind::Datagram;
    return true;
}

double IcmpLastRoundTripMicroseconds(HANDLE icmp) {
    auto handle = HandleOf(icmp);
    if (!handle)
        return -1;
    // Waits for any send in progress on the handle, so the figure is never read while Echo writes
    // it.
    std::lock_guard lock(handle->guard);
    return handle->lastMicroseconds;
}

bool SetIcmpRawFallback(bool allowed) {
    // Returns the previous setting; handles already open keep the kind of socket they got.
    return g_rawFallback.exchange(allowed);
}

} // namespace qrt

CString SockAddrText(const SOCKADDR_STORAGE& address) {
    char text[64] = "";
    // Copies into the family's own record before reading the address; any other family leaves the
    // text empty.
    if (address.ss_family == AF_INET) {
        SOCKADDR_IN in4;
        std::memcpy(&in4, &address, sizeof in4);
        pi::AddressText(4, reinterpret_cast<const BYTE*>(&in4.sin_addr.s_addr), text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        SOCKADDR_IN6 in6;
        std::memcpy(&in6, &address, sizeof in6);
        pi::AddressText(6, in6.sin6_addr.s6_addr, text, sizeof text);
    }
    return text;
}
