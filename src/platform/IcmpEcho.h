// ICMP echo in the shape of the Windows ICMP functions (IcmpCreateFile, IcmpSendEcho, Icmp6SendEcho2 ...),
// over Linux echo sockets: an unprivileged datagram ICMP socket where the user's group lies in the
// setting net.ipv4.ping_group_range (it covers IPv6 too), else a raw socket where the process may open one
// (root, CAP_NET_RAW).
//
// Usage rules:
// - One handle per family: IcmpCreateFile for IPv4, Icmp6CreateFile for IPv6; IcmpCloseHandle ends it.
//   A handle that neither kind of socket allows is INVALID_HANDLE_VALUE with ERROR_ACCESS_DENIED.
// - The send calls block the calling thread until the reply or the time-out; they return the number of
//   replies (0 or 1) and, for 0, set the last error to the IP status (IP_REQ_TIMED_OUT ...).
// - The reply record starts the reply buffer; the reply's data follows it in the same buffer, so the
//   buffer holds at least the record, the request's data and 8 bytes (ERROR_INSUFFICIENT_BUFFER else).
// - Round trips are whole milliseconds as the records carry them; IcmpLastRoundTripMicroseconds gives
//   the finer figure of the handle's last reply.
#pragma once

#include "platform/Sockets.h"
#include "platform/Types.h"

using IPAddr = ULONG; // an IPv4 address in network byte order

struct IP_OPTION_INFORMATION {
    BYTE Ttl;
    BYTE Tos;
    BYTE Flags;
    BYTE OptionsSize;
    BYTE* OptionsData;
};

struct ICMP_ECHO_REPLY {
    IPAddr Address;
    ULONG Status;
    ULONG RoundTripTime; // milliseconds
    USHORT DataSize;
    USHORT Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
};

#pragma pack(push, 1)
struct IPV6_ADDRESS_EX {
    USHORT sin6_port;
    ULONG sin6_flowinfo;
    USHORT sin6_addr[8];
    ULONG sin6_scope_id;
};
#pragma pack(pop)

struct ICMPV6_ECHO_REPLY {
    IPV6_ADDRESS_EX Address;
    ULONG Status;
    unsigned int RoundTripTime; // milliseconds
};

// IP status codes of the reply records and of the last error.
enum : ULONG {
    IP_SUCCESS = 0,
    IP_BUF_TOO_SMALL = 11001,
    IP_DEST_NET_UNREACHABLE = 11002,
    IP_DEST_HOST_UNREACHABLE = 11003,
    IP_REQ_TIMED_OUT = 11010,
    IP_GENERAL_FAILURE = 11050,
};

extern "C" {

HANDLE IcmpCreateFile();
HANDLE Icmp6CreateFile();
BOOL IcmpCloseHandle(HANDLE icmp);

// One echo request to an IPv4 address; options are not supported and must be null.
DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* requestOptions, LPVOID replyBuffer, DWORD replySize,
                   DWORD timeoutMs);
// One echo request to an IPv6 address; only the synchronous form exists (event and APC routine null), the
// source address is chosen by the system and options must be null.
DWORD Icmp6SendEcho2(HANDLE icmp, HANDLE event, void* apcRoutine, void* apcContext, SOCKADDR_IN6* source,
                     SOCKADDR_IN6* destination, LPVOID requestData, WORD requestSize,
                     IP_OPTION_INFORMATION* requestOptions, LPVOID replyBuffer, DWORD replySize,
                     DWORD timeoutMs);
// The number of replies in a buffer that Icmp6SendEcho2 filled (0 or 1).
DWORD Icmp6ParseReplies(LPVOID replyBuffer, DWORD replySize);
}

namespace qrt {

enum class IcmpSocketKind { Datagram, Raw };
// Which kind of socket serves the handle; false for a handle that is not an ICMP handle.
bool GetIcmpSocketKind(HANDLE icmp, IcmpSocketKind* kind);
// The round trip of the handle's last reply in microseconds; negative before the first reply.
double IcmpLastRoundTripMicroseconds(HANDLE icmp);
// Whether handles may fall back on raw sockets (on unless a test turns it off to stand for a user
// without the right to raw sockets). Returns the previous setting.
bool SetIcmpRawFallback(bool allowed);

} // namespace qrt

// The text form of an IPv4 or IPv6 address record ("127.0.0.1", "::1"), as InetNtop writes it; empty for
// another family.
CString SockAddrText(const SOCKADDR_STORAGE& address);
