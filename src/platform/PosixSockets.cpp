// The POSIX side of the sockets stand-in: descriptors, errno mapped to Winsock codes, getaddrinfo.
#include "platform/PosixSockets.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qrt::posixsockets {

namespace {

// Winsock's numbers for errno values (Sockets.h names them).
int WinsockError(int error) {
    // Every errno not listed falls to the default, which gives the same code as EINVAL, so callers
    // always get a Winsock number.
    switch (error) {
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EAGAIN:
    case EINPROGRESS: // a non-blocking connect under way is "would block" to Winsock callers
        return 10035;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EMSGSIZE:
        return 10040;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case EOPNOTSUPP:
        return 10045;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case EPIPE:
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    default:
        return 10022;
    }
}

// Reads errno, so it must run straight after the failing call. The result is negative so that it
// cannot be mistaken for a descriptor or a byte count, which are zero or more.
int Failed() {
    return -WinsockError(errno);
}

// The whole storage is zeroed first, so padding such as sin_zero goes out as zeros. The returned
// length is that of the family's own struct, which bind and connect expect. Any family other than
// 6 is taken as IPv4, and only the first 4 bytes are copied.
socklen_t ToPosix(const Address& address, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (address.family == 6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        in6->sin6_flowinfo = htonl(address.flowInfo);
        std::memcpy(&in6->sin6_addr, address.bytes, 16);
        in6->sin6_scope_id = address.scopeId;
        return sizeof(sockaddr_in6);
    }
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(address.port);
    std::memcpy(&in4->sin_addr, address.bytes, 4);
    return sizeof(sockaddr_in);
}

bool FromPosix(const sockaddr* posix, Address& address) {
    // Resetting first keeps flowInfo and scopeId of an earlier IPv6 value from lingering in an
    // IPv4 result.
    address = Address();
    if (posix->sa_family == AF_INET) {
        auto* in4 = reinterpret_cast<const sockaddr_in*>(posix);
        address.family = 4;
        address.port = ntohs(in4->sin_port);
        std::memcpy(address.bytes, &in4->sin_addr, 4);
        return true;
    }
    if (posix->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(posix);
        address.family = 6;
        address.port = ntohs(in6->sin6_port);
        address.flowInfo = ntohl(in6->sin6_flowinfo);
        std::memcpy(address.bytes, &in6->sin6_addr, 16);
        address.scopeId = in6->sin6_scope_id;
        return true;
    }
    // For any other family the address is left default-constructed (family 4, all zeros).
    return false;
}

} // namespace

int OpenStream(int family) {
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started by exec.
    int fd = ::socket(family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd >= 0 ? fd : Failed();
}

int Bind(int fd, const Address& address) {
    sockaddr_storage storage;
    socklen_t length = ToPosix(address, storage);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : Failed();
}

int Connect(int fd, const Address& address) {
    sockaddr_storage storage;
    socklen_t length = ToPosix(address, storage);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : Failed();
}

int Listen(int fd, int backlog) {
    return ::listen(fd, backlog) == 0 ? 0 : Failed();
}

int Accept(int fd, Address& peer) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // accept4 sets close-on-exec on the new descriptor in the same call, with no window before a
    // separate fcntl.
    int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    if (client < 0)
        return Failed();
    // The result is ignored: a peer of another family leaves peer at its defaults while the
    // connection is still returned.
    FromPosix(reinterpret_cast<sockaddr*>(&storage), peer);
    return client;
}

int SocketAddress(int fd, bool remote, Address& address) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    int result = remote ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    if (result != 0)
        return Failed();
    // An address that is neither IPv4 nor IPv6 is reported as EAFNOSUPPORT's code.
    return FromPosix(reinterpret_cast<sockaddr*>(&storage), address) ? 0 : -WinsockError(EAFNOSUPPORT);
}

long Send(int fd, const void* data, size_t length, bool outOfBand) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL | (outOfBand ? MSG_OOB : 0));
    return n >= 0 ? static_cast<long>(n) : Failed();
}

long Receive(int fd, void* buffer, size_t length, bool outOfBand, bool peek, bool noWait) {
    // MSG_DONTWAIT makes only this call non-blocking and leaves the descriptor's flags unchanged.
    ssize_t n = ::recv(fd, buffer, length,
                       (outOfBand ? MSG_OOB : 0) | (peek ? MSG_PEEK : 0) | (noWait ? MSG_DONTWAIT : 0));
    return n >= 0 ? static_cast<long>(n) : Failed();
}

int Shutdown(int fd, bool receive, bool send) {
    // With both false this chooses SHUT_WR, the same as send alone.
    int how = receive && send ? SHUT_RDWR : receive ? SHUT_RD : SHUT_WR;
    return ::shutdown(fd, how) == 0 ? 0 : Failed();
}

int Close(int fd) {
    // The descriptor is gone whatever close reports; EINTR must not lead to a second close.
    return ::close(fd) == 0 || errno == EINTR ? 0 : Failed();
}

int SetNonBlocking(int fd, bool on) {
    // Reading the flags first and changing only O_NONBLOCK keeps the other status flags as they
    // were.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return Failed();
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : Failed();
}

int BytesWaiting(int fd) {
    int count = 0;
    // On success this is the number of bytes that can be read now; a negative value is an error.
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : Failed();
}

int SetOption(int fd, Option option, int value) {
    int level = SOL_SOCKET;
    int name = 0;
    switch (option) {
    case Option::ReuseAddress:
        name = SO_REUSEADDR;
        break;
    case Option::KeepAlive:
        name = SO_KEEPALIVE;
        break;
    case Option::OobInline:
        name = SO_OOBINLINE;
        break;
    case Option::NoDelay:
        level = IPPROTO_TCP;
        name = TCP_NODELAY;
        break;
    }
    // The value is always passed as an int, the size these four options take.
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : Failed();
}

int TakePendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return Failed();
    // Unlike the other calls, a pending socket error comes back as a positive code. A negative
    // result means the query itself failed.
    return error == 0 ? 0 : WinsockError(error);
}

int Poll(PollRecord* records, size_t count, int timeoutMs) {
    // Builds a pollfd array parallel to the records, so index i on each side names the same
    // socket.
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = records[i].fd;
        fds[i].events = static_cast<short>((records[i].read ? POLLIN : 0) | (records[i].write ? POLLOUT : 0));
    }
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0)
        return Failed();
    for (size_t i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        // POLLPRI also counts as readable, so urgent (out-of-band) data wakes a reader.
        records[i].readable = (r & (POLLIN | POLLPRI)) != 0;
        records[i].writable = (r & POLLOUT) != 0;
        records[i].error = (r & POLLERR) != 0;
        records[i].hangup = (r & POLLHUP) != 0;
        records[i].invalid = (r & POLLNVAL) != 0;
    }
    // The count of records whose revents is nonzero; 0 means the timeout ran out.
    return n;
}

int HostName(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0 || ::gethostname(buffer, size) != 0 ||
        std::memchr(buffer, 0, size) == nullptr)
        return -WinsockError(EFAULT);
    return 0;
}

int ServicePort(const char* name, const char* protocol) {
    servent entry;
    servent* found = nullptr;
    char buffer[1024];
    // The reentrant form writes its strings into the local 1024-byte buffer, so no shared static
    // entry is touched.
    if (::getservbyname_r(name, protocol, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return -1;
    // s_port holds the port in network order inside an int. Narrowing to 16 bits and then ntohs
    // gives, for example, 80 for "http".
    return ntohs(static_cast<uint16_t>(found->s_port));
}

bool ParseIPv4(const char* text, ULONG& networkOrder) {
    in_addr address;
    // inet_aton also accepts shorthand forms such as "127.1", read as 127.0.0.1.
    if (!text || ::inet_aton(text, &address) == 0)
        return false;
    // s_addr is already in network order, so it is copied unchanged.
    networkOrder = address.s_addr;
    return true;
}

int LookUpHost(const char* host, USHORT port, std::vector<Address>& addresses) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // With AF_UNSPEC both families come back. SOCK_STREAM with TCP keeps one entry per address
    // instead of one per socket type. AI_ADDRCONFIG leaves out a family that this machine has no
    // address of.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    // No service is passed, so every entry has port 0 and the port is set from the argument below.
    int rc = ::getaddrinfo(host, nullptr, &hints, &list);
    if (rc != 0) {
        // Look-up failures come back as positive codes, unlike the negative errors of the other
        // calls.
        switch (rc) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
            return 11001; // WSAHOST_NOT_FOUND
        case EAI_AGAIN:
            return 11002; // WSATRY_AGAIN
        default:
            return 11003; // WSANO_RECOVERY
        }
    }
    // The caller's vector is cleared only after a successful look-up, so on failure it keeps its
    // old contents.
    addresses.clear();
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        Address address;
        // Entries that are neither IPv4 nor IPv6 are skipped. If every entry is skipped, the
        // result is the no-data code below.
        if (entry->ai_addr && FromPosix(entry->ai_addr, address)) {
            address.port = port;
            addresses.push_back(address);
        }
    }
    ::freeaddrinfo(list);
    return addresses.empty() ? 11004 : 0; // WSANO_DATA
}

} // namespace qrt::posixsockets
