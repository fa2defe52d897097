// Internal to the platform layer: the POSIX side of Sockets.h. Sockets.h keeps Winsock's names, which
// POSIX uses too, so the two sides live in separate sources and meet here in neutral terms. Every
// call that fails returns a negative Winsock error code.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Types.h"

namespace qrt::posixsockets {

// An IPv4 (family 4) or IPv6 (family 6) address; port in host byte order.
struct Address {
    int family = 4;
    BYTE bytes[16] = {};
    USHORT port = 0;
    ULONG flowInfo = 0;
    ULONG scopeId = 0;
};

enum class Option { ReuseAddress, KeepAlive, OobInline, NoDelay };

int OpenStream(int family);
int Bind(int fd, const Address& address);
int Connect(int fd, const Address& address);
int Listen(int fd, int backlog);
// A new connection's descriptor (close-on-exec) and its peer's address, or a negative error.
int Accept(int fd, Address& peer);
// The peer's (remote true) or the socket's own address.
int SocketAddress(int fd, bool remote, Address& address);
long Send(int fd, const void* data, size_t length, bool outOfBand);
long Receive(int fd, void* buffer, size_t length, bool outOfBand, bool peek, bool noWait = false);
int Shutdown(int fd, bool receive, bool send);
int Close(int fd);
int SetNonBlocking(int fd, bool on);
int BytesWaiting(int fd);
int SetOption(int fd, Option option, int value);
// The pending error of the socket as a Winsock code (0 when none), cleared by the read.
int TakePendingError(int fd);

struct PollRecord {
    int fd;
    bool read, write;
    bool readable, writable, error, hangup, invalid;
};
int Poll(PollRecord* records, size_t count, int timeoutMs);

// The port of a service in host byte order, -1 when unknown.
int ServicePort(const char* name, const char* protocol);
// This machine's host name into buffer (NUL-terminated); 0, or WSAEFAULT when it does not fit.
int HostName(char* buffer, size_t size);
// The dotted IPv4 text as an address in network byte order; false when it is not one.
bool ParseIPv4(const char* text, ULONG& networkOrder);
// getaddrinfo for TCP: 0 with the addresses, or a Winsock look-up error code (positive).
int LookUpHost(const char* host, USHORT port, std::vector<Address>& addresses);

} // namespace qrt::posixsockets
