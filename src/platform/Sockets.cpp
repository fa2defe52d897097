// The Winsock side of the sockets stand-in: argument and address conversion, the per-thread Winsock
// error, and the worker-thread host look-up. The POSIX calls themselves are in PosixSockets.cpp.
#include "platform/Sockets.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/PosixSockets.h"

namespace ps = qrt::posixsockets;

namespace {

thread_local int t_socketError = 0;

int Fd(SOCKET s) {
    return s > static_cast<SOCKET>(INT32_MAX) ? -1 : static_cast<int>(s);
}

// Results of the POSIX side: negative is a Winsock error.
int Check(long result) {
    if (result < 0) {
        t_socketError = static_cast<int>(-result);
        return SOCKET_ERROR;
    }
    return static_cast<int>(result);
}

int Fail(int error) {
    t_socketError = error;
    return SOCKET_ERROR;
}

bool ToAddress(const SOCKADDR* address, int length, ps::Address& out) {
    if (!address)
        return false;
    if (address->sa_family == AF_INET && length >= static_cast<int>(sizeof(SOCKADDR_IN))) {
        SOCKADDR_IN in4;
        std::memcpy(&in4, address, sizeof in4);
        out = ps::Address();
        out.family = 4;
        out.port = ntohs(in4.sin_port);
        std::memcpy(out.bytes, &in4.sin_addr.s_addr, 4);
        return true;
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<int>(sizeof(SOCKADDR_IN6))) {
        SOCKADDR_IN6 in6;
        std::memcpy(&in6, address, sizeof in6);
        out = ps::Address();
        out.family = 6;
        out.port = ntohs(in6.sin6_port);
        out.flowInfo = ntohl(in6.sin6_flowinfo);
        std::memcpy(out.bytes, in6.sin6_addr.s6_addr, 16);
        out.scopeId = in6.sin6_scope_id;
        return true;
    }
    return false;
}

SOCKADDR_STORAGE FromAddress(const ps::Address& address) {
    SOCKADDR_STORAGE storage;
    std::memset(&storage, 0, sizeof storage);
    if (address.family == 6) {
        SOCKADDR_IN6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(address.port);
        in6.sin6_flowinfo = htonl(address.flowInfo);
        std::memcpy(in6.sin6_addr.s6_addr, address.bytes, 16);
        in6.sin6_scope_id = address.scopeId;
        std::memcpy(&storage, &in6, sizeof in6);
    } else {
        SOCKADDR_IN in4{};
        in4.sin_family = AF_INET;
        in4.sin_port = htons(address.port);
        std::memcpy(&in4.sin_addr.s_addr, address.bytes, 4);
        std::memcpy(&storage, &in4, sizeof in4);
    }
    return storage;
}

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (LOBYTE(versionRequested) < 1)
        return WSAVERNOTSUPPORTED;
    WORD granted = versionRequested;
    if (LOBYTE(versionRequested) > 2 || (LOBYTE(versionRequested) == 2 && HIBYTE(versionRequested) > 2))
        granted = MAKEWORD(2, 2);
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = granted;
        data->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(data->szDescription, "POSIX sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    return 0;
}

int WSACleanup() {
    return 0;
}

int WSAGetLastError() {
    return t_socketError;
}

void WSASetLastError(int error) {
    t_socketError = error;
}

SOCKET socket(int family, int type, int protocol) {
    if (family != AF_INET && family != AF_INET6) {
        t_socketError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    if (type != SOCK_STREAM || (protocol != 0 && protocol != IPPROTO_TCP)) {
        t_socketError = WSAEPROTONOSUPPORT;
        return INVALID_SOCKET;
    }
    int fd = ps::OpenStream(family == AF_INET6 ? 6 : 4);
    if (fd < 0) {
        t_socketError = -fd;
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int bind(SOCKET s, const SOCKADDR* address, int length) {
    ps::Address a;
    if (!ToAddress(address, length, a))
        return Fail(WSAEFAULT);
    return Check(ps::Bind(Fd(s), a));
}

int connect(SOCKET s, const SOCKADDR* address, int length) {
    ps::Address a;
    if (!ToAddress(address, length, a))
        return Fail(WSAEFAULT);
    return Check(ps::Connect(Fd(s), a));
}

int listen(SOCKET s, int backlog) {
    return Check(ps::Listen(Fd(s), backlog));
}

namespace {
int GiveAddress(const ps::Address& a, SOCKADDR* address, int* length) {
    if (!address || !length)
        return 0;
    SOCKADDR_STORAGE storage = FromAddress(a);
    int size = SockAddrLength(storage);
    if (*length < size)
        return Fail(WSAEFAULT);
    std::memcpy(address, &storage, static_cast<size_t>(size));
    *length = size;
    return 0;
}
} // namespace

SOCKET accept(SOCKET s, SOCKADDR* address, int* length) {
    ps::Address peer;
    int fd = ps::Accept(Fd(s), peer);
    if (fd < 0) {
        t_socketError = -fd;
        return INVALID_SOCKET;
    }
    if (GiveAddress(peer, address, length) != 0) {
        ps::Close(fd);
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int getpeername(SOCKET s, SOCKADDR* address, int* length) {
    ps::Address a;
    int result = ps::SocketAddress(Fd(s), true, a);
    if (result < 0)
        return Check(result);
    return GiveAddress(a, address, length);
}

int getsockname(SOCKET s, SOCKADDR* address, int* length) {
    ps::Address a;
    int result = ps::SocketAddress(Fd(s), false, a);
    if (result < 0)
        return Check(result);
    return GiveAddress(a, address, length);
}

int send(SOCKET s, const char* data, int length, int flags) {
    if (length < 0)
        return Fail(WSAEINVAL);
    return Check(ps::Send(Fd(s), data, static_cast<size_t>(length), (flags & MSG_OOB) != 0));
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    if (length < 0)
        return Fail(WSAEINVAL);
    return Check(ps::Receive(Fd(s), buffer, static_cast<size_t>(length), (flags & MSG_OOB) != 0,
                             (flags & MSG_PEEK) != 0, (flags & MSG_NOWAIT) != 0));
}

int shutdown(SOCKET s, int how) {
    if (how < SD_RECEIVE || how > SD_BOTH)
        return Fail(WSAEINVAL);
    return Check(ps::Shutdown(Fd(s), how != SD_SEND, how != SD_RECEIVE));
}

int closesocket(SOCKET s) {
    return Check(ps::Close(Fd(s)));
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    if (!argument)
        return Fail(WSAEFAULT);
    if (command == FIONBIO)
        return Check(ps::SetNonBlocking(Fd(s), *argument != 0));
    if (command == FIONREAD) {
        int count = ps::BytesWaiting(Fd(s));
        if (count < 0)
            return Check(count);
        *argument = static_cast<unsigned long>(count);
        return 0;
    }
    return Fail(WSAEINVAL);
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (!value || length < static_cast<int>(sizeof(char)))
        return Fail(WSAEFAULT);
    // Winsock takes a BOOL (int) or, from careless callers, a single byte.
    int flag = 0;
    if (length >= static_cast<int>(sizeof(int)))
        std::memcpy(&flag, value, sizeof flag);
    else
        flag = static_cast<unsigned char>(value[0]);
    ps::Option option;
    if (level == SOL_SOCKET && name == SO_REUSEADDR)
        option = ps::Option::ReuseAddress;
    else if (level == SOL_SOCKET && name == SO_KEEPALIVE)
        option = ps::Option::KeepAlive;
    else if (level == SOL_SOCKET && name == SO_OOBINLINE)
        option = ps::Option::OobInline;
    else if (level == IPPROTO_TCP && name == TCP_NODELAY)
        option = ps::Option::NoDelay;
    else
        return Fail(WSAENOPROTOOPT);
    return Check(ps::SetOption(Fd(s), option, flag != 0));
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    if (level != SOL_SOCKET || name != SO_ERROR)
        return Fail(WSAENOPROTOOPT);
    if (!value || !length || *length < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int error = ps::TakePendingError(Fd(s));
    if (error < 0)
        return Check(error);
    std::memcpy(value, &error, sizeof error);
    *length = sizeof error;
    return 0;
}

int WSAPoll(WSAPOLLFD* records, ULONG count, INT timeoutMs) {
    if (!records && count)
        return Fail(WSAEFAULT);
    std::vector<ps::PollRecord> posix(count);
    for (ULONG i = 0; i < count; ++i) {
        posix[i] = ps::PollRecord{};
        posix[i].fd = Fd(records[i].fd);
        posix[i].read = (records[i].events & POLLIN) != 0;
        posix[i].write = (records[i].events & POLLOUT) != 0;
    }
    int n = ps::Poll(posix.data(), posix.size(), timeoutMs < 0 ? -1 : timeoutMs);
    if (n < 0)
        return Check(n);
    for (ULONG i = 0; i < count; ++i) {
        SHORT r = 0;
        if (posix[i].readable)
            r |= static_cast<SHORT>(records[i].events & POLLIN ? POLLRDNORM : 0);
        if (posix[i].writable)
            r |= static_cast<SHORT>(records[i].events & POLLOUT ? POLLWRNORM : 0);
        if (posix[i].error)
            r |= POLLERR;
        if (posix[i].hangup)
            r |= POLLHUP;
        if (posix[i].invalid)
            r |= POLLNVAL;
        records[i].revents = r;
    }
    return n;
}

USHORT htons(USHORT value) {
    return static_cast<USHORT>((value >> 8) | (value << 8));
}

USHORT ntohs(USHORT value) {
    return htons(value);
}

ULONG htonl(ULONG value) {
    return __builtin_bswap32(value);
}

ULONG ntohl(ULONG value) {
    return htonl(value);
}

int gethostname(char* name, int length) {
    if (length <= 0) {
        t_socketError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    return Check(ps::HostName(name, static_cast<size_t>(length)));
}

ULONG inet_addr(const char* text) {
    ULONG address = 0;
    return ps::ParseIPv4(text, address) ? address : INADDR_NONE;
}

SERVENT* getservbyname(const char* name, const char* protocol) {
    thread_local std::string t_name;
    thread_local std::string t_protocol;
    thread_local char* t_aliases[1] = {nullptr};
    thread_local SERVENT t_entry;
    if (!name)
        return nullptr;
    int port = ps::ServicePort(name, protocol);
    if (port < 0) {
        t_socketError = WSANO_DATA;
        return nullptr;
    }
    t_name = name;
    t_protocol = protocol ? protocol : "tcp";
    t_entry.s_name = t_name.data();
    t_entry.s_aliases = t_aliases;
    t_entry.s_port = static_cast<SHORT>(htons(static_cast<USHORT>(port)));
    t_entry.s_proto = t_protocol.data();
    return &t_entry;
}

int SockAddrLength(const SOCKADDR_STORAGE& address) {
    if (address.ss_family == AF_INET)
        return sizeof(SOCKADDR_IN);
    if (address.ss_family == AF_INET6)
        return sizeof(SOCKADDR_IN6);
    return 0;
}

struct CHostLookup::State {
    std::mutex guard; // guards everything below
    std::condition_variable ended;
    bool done = false;
    int error = 0;
    std::vector<SOCKADDR_STORAGE> addresses;
};

CHostLookup::CHostLookup(const CString& host, USHORT port) : m_state(std::make_shared<State>()) {
    try {
        std::thread([state = m_state, host, port] {
            std::vector<ps::Address> found;
            int error = ps::LookUpHost(host.c_str(), port, found);
            std::lock_guard lock(state->guard);
            state->error = error;
            for (const auto& address : found)
                state->addresses.push_back(FromAddress(address));
            state->done = true;
            state->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(m_state->guard);
        m_state->error = WSANO_RECOVERY;
        m_state->done = true;
    }
}

CHostLookup::~CHostLookup() = default;

BOOL CHostLookup::Wait(DWORD timeoutMs) {
    std::unique_lock lock(m_state->guard);
    return m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->done; });
}

int CHostLookup::Error() const {
    std::lock_guard lock(m_state->guard);
    return m_state->done ? m_state->error : WSATRY_AGAIN;
}

const std::vector<SOCKADDR_STORAGE>& CHostLookup::Addresses() const {
    static const std::vector<SOCKADDR_STORAGE> none;
    std::lock_guard lock(m_state->guard);
    return m_state->done ? m_state->addresses : none;
}
