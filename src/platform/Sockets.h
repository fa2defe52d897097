// TCP sockets for the connection plug-ins, in the shape of Windows Sockets: the calls, constants, error
// codes (WSAGetLastError) and address records keep their Winsock names, numbers and layouts, over
// POSIX sockets underneath. Only what the plug-ins use is here.
//
// Usage rules:
// - A SOCKET is the descriptor number; INVALID_SOCKET and SOCKET_ERROR mean failure, with the reason in
//   the calling thread's WSAGetLastError.
// - A non-blocking connect that has not finished gives WSAEWOULDBLOCK, as Winsock does (POSIX says
//   EINPROGRESS); wait for writability or an error with WSAPoll, then read SO_ERROR.
// - send never raises a signal for a connection the peer closed: it fails with WSAECONNRESET or
//   WSAESHUTDOWN.
// - Host names are looked up on a worker with CHostLookup, IPv4 and IPv6, while the caller keeps its
//   message queue moving; Winsock's window-message completion has no counterpart here.
#pragma once

#include <memory>
#include <vector>

#include "platform/Types.h"

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

enum : int {
    AF_UNSPEC = 0,
    AF_INET = 2,
    AF_INET6 = 23,
};
enum : int {
    SOCK_STREAM = 1,
};
enum : int {
    IPPROTO_TCP = 6,
};
// Levels and options of setsockopt/getsockopt.
enum : int {
    SOL_SOCKET = 0xFFFF,
    SO_REUSEADDR = 0x0004,
    SO_KEEPALIVE = 0x0008,
    SO_OOBINLINE = 0x0100,
    SO_ERROR = 0x1007,
    TCP_NODELAY = 0x0001, // level IPPROTO_TCP
};
// Commands of ioctlsocket.
constexpr long FIONBIO = static_cast<long>(0x8004667Eu);
constexpr long FIONREAD = 0x4004667F;
// Directions of shutdown.
enum : int {
    SD_RECEIVE = 0,
    SD_SEND = 1,
    SD_BOTH = 2,
};
// Flags of send and recv.
enum : int {
    MSG_OOB = 0x1,
    MSG_PEEK = 0x2,
    // Not in Winsock: this receive does not wait, whatever the socket's mode (WSAEWOULDBLOCK when
    // nothing has arrived), so that a reader can take what is there without asking first.
    MSG_NOWAIT = 0x4000,
};
// Events of WSAPoll.
enum : SHORT {
    POLLERR = 0x0001,
    POLLHUP = 0x0002,
    POLLNVAL = 0x0004,
    POLLWRNORM = 0x0010,
    POLLWRBAND = 0x0020,
    POLLRDNORM = 0x0100,
    POLLRDBAND = 0x0200,
    POLLPRI = 0x0400,
    POLLIN = POLLRDNORM | POLLRDBAND,
    POLLOUT = POLLWRNORM,
};

// Windows Sockets error codes.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

constexpr ULONG INADDR_ANY = 0;
constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;

// Address records in their Winsock layouts; ports and IPv4 addresses in network byte order.
struct IN_ADDR {
    ULONG s_addr;
};
struct IN6_ADDR {
    BYTE s6_addr[16];
};
struct SOCKADDR {
    USHORT sa_family;
    char sa_data[14];
};
struct SOCKADDR_IN {
    SHORT sin_family;
    USHORT sin_port;
    IN_ADDR sin_addr;
    char sin_zero[8];
};
struct SOCKADDR_IN6 {
    SHORT sin6_family;
    USHORT sin6_port;
    ULONG sin6_flowinfo;
    IN6_ADDR sin6_addr;
    ULONG sin6_scope_id;
};
struct SOCKADDR_STORAGE {
    SHORT ss_family;
    char ss_pad[126];
};
static_assert(sizeof(SOCKADDR_IN) == 16 && sizeof(SOCKADDR_IN6) == 28 && sizeof(SOCKADDR_STORAGE) == 128,
              "Winsock layouts");

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
};

// The 32-bit Winsock field order.
struct SERVENT {
    char* s_name;
    char** s_aliases;
    SHORT s_port; // network byte order
    char* s_proto;
};

struct WSAPOLLFD {
    SOCKET fd;
    SHORT events;
    SHORT revents;
};

// Grants the requested version up to 2.2 (0), or WSAVERNOTSUPPORTED below 1.0. Nothing else depends on
// it here, but callers pair it with WSACleanup as on Windows.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const SOCKADDR* address, int length);
int connect(SOCKET s, const SOCKADDR* address, int length);
int listen(SOCKET s, int backlog);
// The new connection, with the peer's address in *address when it is given (*length in: its size, out:
// the size used); INVALID_SOCKET on failure (WSAEWOULDBLOCK on a non-blocking socket with none waiting).
SOCKET accept(SOCKET s, SOCKADDR* address, int* length);
int getpeername(SOCKET s, SOCKADDR* address, int* length);
int getsockname(SOCKET s, SOCKADDR* address, int* length);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
// FIONBIO (nonzero: non-blocking) and FIONREAD (bytes waiting).
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
// SOL_SOCKET: SO_REUSEADDR, SO_KEEPALIVE, SO_OOBINLINE (BOOL or int); IPPROTO_TCP: TCP_NODELAY.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
// SOL_SOCKET SO_ERROR: the pending error as a Winsock code, cleared by the read.
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
// Waits up to timeoutMs (-1: without limit) for the events; the number of records with revents set.
int WSAPoll(WSAPOLLFD* records, ULONG count, INT timeoutMs);

USHORT htons(USHORT value);
USHORT ntohs(USHORT value);
ULONG htonl(ULONG value);
ULONG ntohl(ULONG value);
// This machine's host name (NUL-terminated); SOCKET_ERROR with WSAEFAULT when the buffer is too small.
int gethostname(char* name, int length);
// A dotted IPv4 address in network byte order, or INADDR_NONE.
ULONG inet_addr(const char* text);
// The services table's entry (one per thread, valid until the thread's next call), or NULL.
SERVENT* getservbyname(const char* name, const char* protocol);

// A host-name look-up on a worker thread (getaddrinfo, IPv4 and IPv6 addresses of TCP in the system's
// preferred order). Destroying it abandons a running look-up: the worker ends on its own and its result
// is dropped, so a cancelled open never waits for a slow name server.
class CHostLookup {
public:
    CHostLookup(const CString& host, USHORT port);
    ~CHostLookup();
    CHostLookup(const CHostLookup&) = delete;
    CHostLookup& operator=(const CHostLookup&) = delete;

    // Waits up to timeoutMs for the end of the look-up; TRUE when it has ended.
    BOOL Wait(DWORD timeoutMs);
    // After the end: 0 and at least one address, or WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY or
    // WSANO_DATA.
    int Error() const;
    const std::vector<SOCKADDR_STORAGE>& Addresses() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The length of an address record of its family (16 or 28), 0 for another family.
int SockAddrLength(const SOCKADDR_STORAGE& address);
