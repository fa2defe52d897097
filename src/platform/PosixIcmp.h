// Internal to the platform layer: the POSIX side of IcmpEcho.h, in neutral terms (IcmpEcho.h keeps the
// Windows names, which clash with the POSIX headers). One echo socket per ICMP handle: an unprivileged
// datagram ICMP socket where the user's group lies in net.ipv4.ping_group_range, else a raw socket where
// the process may open one (root, CAP_NET_RAW).
#pragma once

#include <cstddef>

#include "platform/Types.h"

namespace qrt::posixicmp {

enum class SocketKind { Datagram, Raw };

struct EchoSocket {
    int fd = -1;
    int family = 4; // 4 or 6
    SocketKind kind = SocketKind::Datagram;
};

// Opens an echo socket of the family; false with errno's value in `error` (EACCES or EPERM when the user
// may open neither kind). `allowRaw` false tries the datagram kind only.
bool OpenEchoSocket(int family, bool allowRaw, EchoSocket& socket, int& error);
void CloseEchoSocket(EchoSocket& socket);

enum class EchoOutcome { Reply, TimedOut, NetUnreachable, HostUnreachable, Failed };

struct EchoReply {
    EchoOutcome outcome = EchoOutcome::Failed;
    BYTE from[16] = {};       // the replying address (4 or 16 bytes)
    double microseconds = 0;  // from the request's send to the reply's arrival
    std::size_t dataSize = 0; // payload bytes of the reply copied into the caller's buffer
    int ttl = 0;              // of the reply's IPv4 header, where the socket shows it (raw IPv4), else 0
};

// Sends one echo request with the payload to the address (4 or 16 bytes, the socket's family; the scope
// identifier names the interface of an IPv6 link-local address) and waits
// up to timeoutMs for its reply; replies to other requests and other ICMP messages are skipped.
EchoReply SendEcho(const EchoSocket& socket, const BYTE* address, ULONG scopeId, USHORT identifier,
                   USHORT sequence, const void* data, std::size_t size, DWORD timeoutMs, void* replyData,
                   std::size_t replyCapacity);

// The text form of an address (4 or 16 bytes), as inet_ntop writes it.
bool AddressText(int family, const BYTE* address, char* buffer, std::size_t size);

} // namespace qrt::posixicmp
