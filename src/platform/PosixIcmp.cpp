// The POSIX side of the ICMP echo stand-in: echo sockets, request building, reply matching.
#include "platform/PosixIcmp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qrt::posixicmp {

namespace {

constexpr BYTE kEchoRequest4 = 8, kEchoReply4 = 0, kUnreachable4 = 3;
constexpr BYTE kEchoRequest6 = 128, kEchoReply6 = 129, kUnreachable6 = 1;
constexpr std::size_t kHeader = 8; // type, code, checksum, identifier, sequence
// The largest IP datagram: every reply fits whole, so no part of one is left for the next read.
constexpr std::size_t kReceiveBuffer = 65536;

USHORT Checksum(const BYTE* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<USHORT>(~sum);
}

USHORT Read16(const BYTE* p) {
    return static_cast<USHORT>(p[0] << 8 | p[1]);
}

// A raw socket sees every ICMP message of its family: only echo replies and unreachable reports matter.
void FilterRawSocket(int fd, int family) {
    if (family == 6) {
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(kEchoReply6, &filter);
        ICMP6_FILTER_SETPASS(kUnreachable6, &filter);
        ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    } else {
        icmp_filter filter;
        filter.data = ~((1u << kEchoReply4) | (1u << kUnreachable4));
        ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
}

} // namespace

bool OpenEchoSocket(int family, bool allowRaw, EchoSocket& socket, int& error) {
    const int domain = family == 6 ? AF_INET6 : AF_INET;
    const int protocol = family == 6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
    socket = EchoSocket();
    socket.family = family == 6 ? 6 : 4;
    int fd = ::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (fd >= 0) {
        socket.fd = fd;
        socket.kind = SocketKind::Datagram;
        return true;
    }
    error = errno;
    if (!allowRaw)
        return false;
    fd = ::socket(domain, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        // Refused both ways: report the refusal of the datagram kind, the one a setting can allow.
        if (errno != EPERM && errno != EACCES)
            error = errno;
        return false;
    }
    FilterRawSocket(fd, socket.family);
    socket.fd = fd;
    socket.kind = SocketKind::Raw;
    return true;
}

void CloseEchoSocket(EchoSocket& socket) {
    if (socket.fd >= 0)
        ::close(socket.fd);
    socket.fd = -1;
}

EchoReply SendEcho(const EchoSocket& socket, const BYTE* address, ULONG scopeId, USHORT identifier,
                   USHORT sequence, const void* data, std::size_t size, DWORD timeoutMs, void* replyData,
                   std::size_t replyCapacity) {
    EchoReply reply;
    const bool v6 = socket.family == 6;
    const std::size_t addressSize = v6 ? 16 : 4;

    std::vector<BYTE> request(kHeader + size);
    request[0] = v6 ? kEchoRequest6 : kEchoRequest4;
    request[4] = static_cast<BYTE>(identifier >> 8);
    request[5] = static_cast<BYTE>(identifier);
    request[6] = static_cast<BYTE>(sequence >> 8);
    request[7] = static_cast<BYTE>(sequence);
    if (size)
        std::memcpy(request.data() + kHeader, data, size);
    if (!v6) { // the kernel sums ICMPv6 itself (it covers a pseudo-header only it knows)
        const USHORT sum = Checksum(request.data(), request.size());
        request[2] = static_cast<BYTE>(sum >> 8);
        request[3] = static_cast<BYTE>(sum);
    }

    sockaddr_storage to;
    std::memset(&to, 0, sizeof to);
    socklen_t toLength;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, address, 16);
        in6->sin6_scope_id = scopeId;
        toLength = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&to);
        in4->sin_family = AF_INET;
        std::memcpy(&in4->sin_addr, address, 4);
        toLength = sizeof(sockaddr_in);
    }

    using Clock = std::chrono::steady_clock;
    const auto sent = Clock::now();
    if (::sendto(socket.fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), toLength) <
        0) {
        reply.outcome = errno == ENETUNREACH    ? EchoOutcome::NetUnreachable
                        : errno == EHOSTUNREACH ? EchoOutcome::HostUnreachable
                                                : EchoOutcome::Failed;
        return reply;
    }
    // The kernel puts its own identifier (the socket's port) into a datagram socket's requests and hands
    // that socket only the replies that carry it.
    const bool checkIdentifier = socket.kind == SocketKind::Raw;
    const auto deadline = sent + std::chrono::milliseconds(timeoutMs);

    std::vector<BYTE> buffer(kReceiveBuffer);
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) {
            reply.outcome = EchoOutcome::TimedOut;
            return reply;
        }
        pollfd wait{socket.fd, POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            reply.outcome = EchoOutcome::Failed;
            return reply;
        }
        if (ready == 0)
            continue;
        sockaddr_storage from;
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(socket.fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        const auto arrived = Clock::now();
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            reply.outcome = EchoOutcome::Failed;
            return reply;
        }
        const BYTE* message = buffer.data();
        std::size_t length = static_cast<std::size_t>(n);
        int ttl = 0;
        if (!v6 && socket.kind == SocketKind::Raw) { // a raw IPv4 socket reads the IP header too
            if (length < 20)
                continue;
            const std::size_t ipHeader = (message[0] & 0x0F) * 4u;
            if (ipHeader < 20 || length < ipHeader)
                continue;
            ttl = message[8];
            message += ipHeader;
            length -= ipHeader;
        }
        if (length < kHeader)
            continue;

        const BYTE* source =
            v6 ? reinterpret_cast<const BYTE*>(&reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr)
               : reinterpret_cast<const BYTE*>(&reinterpret_cast<sockaddr_in*>(&from)->sin_addr);
        const BYTE type = message[0];
        if (type == (v6 ? kEchoReply6 : kEchoReply4)) {
            if (std::memcmp(source, address, addressSize) != 0 || Read16(message + 6) != sequence ||
                (checkIdentifier && Read16(message + 4) != identifier))
                continue;
            reply.outcome = EchoOutcome::Reply;
            std::memcpy(reply.from, source, addressSize);
            reply.microseconds = std::chrono::duration<double, std::micro>(arrived - sent).count();
            reply.dataSize = std::min(length - kHeader, replyCapacity);
            if (reply.dataSize)
                std::memcpy(replyData, message + kHeader, reply.dataSize);
            reply.ttl = ttl;
            return reply;
        }
        if (type == (v6 ? kUnreachable6 : kUnreachable4) && socket.kind == SocketKind::Raw) {
            // The report quotes our request: its IP header, then at least its first 8 bytes.
            const BYTE* quoted = message + kHeader;
            std::size_t quotedLength = length - kHeader;
            std::size_t quotedIp = v6 ? 40 : (quotedLength ? (quoted[0] & 0x0F) * 4u : 0);
            if (quotedLength < quotedIp + kHeader || (!v6 && quotedIp < 20))
                continue;
            const BYTE* echo = quoted + quotedIp;
            if (echo[0] != (v6 ? kEchoRequest6 : kEchoRequest4) || Read16(echo + 4) != identifier ||
                Read16(echo + 6) != sequence)
                continue;
            reply.outcome = message[1] == 0 ? EchoOutcome::NetUnreachable : EchoOutcome::HostUnreachable;
            std::memcpy(reply.from, source, addressSize);
            return reply;
        }
    }
}

bool AddressText(int family, const BYTE* address, char* buffer, std::size_t size) {
    return ::inet_ntop(family == 6 ? AF_INET6 : AF_INET, address, buffer, static_cast<socklen_t>(size)) !=
           nullptr;
}

} // namespace qrt::posixicmp
