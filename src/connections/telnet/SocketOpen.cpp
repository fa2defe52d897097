// The cancellable, time-limited socket open of the socket plug-ins.
#include "connections/telnet/SocketOpen.h"

#include <cstring>
#include <vector>

#include "connections/telnet/NetworkTrace.h"
#include "platform/MessageQueue.h"
#include "platform/Transport.h"

namespace {

constexpr DWORD kRoundMs = 10;
constexpr DWORD kRoundsPerSecond = 1000 / kRoundMs;
// Binding to an ephemeral port can collide with a port in use; a few more tries find a free one, and
// the limit keeps a machine out of ports from holding the open for ever.
constexpr int kBindTries = 16;

int ConnectError(int socketError) {
    switch (socketError) {
    case WSAECONNREFUSED:
        return TRANSPORT_ERROR_REFUSED;
    case WSAETIMEDOUT:
        return TRANSPORT_ERROR_TIMED_OUT;
    default:
        return TRANSPORT_ERROR_TRANSPORT;
    }
}

// Looks the host up while pumping; the addresses, or false with the error.
bool LookUp(const char* host, USHORT port, DWORD rounds, std::vector<SOCKADDR_STORAGE>& addresses,
            int& error) {
    ULONG dotted = inet_addr(host);
    if (dotted != INADDR_NONE) {
        SOCKADDR_IN in4{};
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = dotted;
        SOCKADDR_STORAGE storage{};
        std::memcpy(&storage, &in4, sizeof in4);
        addresses.assign(1, storage);
        return true;
    }
    CHostLookup lookup(host, port);
    bool ended = false;
    for (DWORD round = 0; round < rounds && !ended; ++round) {
        if (lookup.Wait(kRoundMs)) {
            ended = true;
            break;
        }
        switch (PumpOneMessage()) {
        case Pump::Continue:
            break;
        case Pump::Quit:
            error = TRANSPORT_ERROR_TIMED_OUT;
            return false;
        case Pump::Cancelled:
            error = TRANSPORT_ERROR_CANCELLED;
            return false;
        }
    }
    if (!ended) {
        error = TRANSPORT_ERROR_TIMED_OUT;
        return false;
    }
    switch (lookup.Error()) {
    case 0:
        addresses = lookup.Addresses();
        return true;
    case WSAHOST_NOT_FOUND:
    case WSATRY_AGAIN:
        error = TRANSPORT_ERROR_HOST_NOT_FOUND;
        return false;
    default:
        error = TRANSPORT_ERROR_TRANSPORT;
        return false;
    }
}

SOCKET CreateBoundSocket(int family, int& error) {
    SOCKET s = socket(family, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        error = TRANSPORT_ERROR_TRANSPORT;
        return INVALID_SOCKET;
    }
    TraceNetworkEvent(static_cast<int>(s), 0, "Socket Created");
    SOCKADDR_STORAGE any{};
    any.ss_family = static_cast<SHORT>(family);
    const int length = SockAddrLength(any);
    for (int tries = 0; tries < kBindTries; ++tries) {
        if (bind(s, reinterpret_cast<const SOCKADDR*>(&any), length) == 0)
            return s;
        const int bindError = WSAGetLastError();
        if (bindError != WSAEADDRINUSE && bindError != WSAEADDRNOTAVAIL)
            break;
    }
    closesocket(s);
    error = TRANSPORT_ERROR_TRANSPORT;
    return INVALID_SOCKET;
}

} // namespace

USHORT ProtocolPort(WORD configured, const char* service, USHORT fallback) {
    if (configured != 0)
        return configured;
    if (SERVENT* entry = getservbyname(service, "tcp"))
        return ntohs(static_cast<USHORT>(entry->s_port));
    return fallback;
}

SOCKET OpenHostConnection(const char* host, USHORT port, DWORD connectTimeoutSeconds, int& error) {
    error = TRANSPORT_ERROR_TRANSPORT;
    if (!host || !*host) {
        error = TRANSPORT_ERROR_NO_HOST;
        return INVALID_SOCKET;
    }
    const DWORD rounds = connectTimeoutSeconds * kRoundsPerSecond;
    std::vector<SOCKADDR_STORAGE> addresses;
    if (!LookUp(host, port, rounds, addresses, error))
        return INVALID_SOCKET;

    DWORD round = 0; // one budget of rounds for all addresses of the host
    for (const SOCKADDR_STORAGE& address : addresses) {
        SOCKET s = CreateBoundSocket(address.ss_family, error);
        if (s == INVALID_SOCKET)
            return INVALID_SOCKET;
        unsigned long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        bool connected =
            connect(s, reinterpret_cast<const SOCKADDR*>(&address), SockAddrLength(address)) == 0;
        bool failed = false;
        if (!connected && WSAGetLastError() != WSAEWOULDBLOCK) {
            error = ConnectError(WSAGetLastError());
            failed = true;
        }
        for (; !connected && !failed; ++round) {
            if (round >= rounds) {
                closesocket(s);
                error = TRANSPORT_ERROR_TIMED_OUT;
                return INVALID_SOCKET;
            }
            WSAPOLLFD record{s, POLLOUT, 0};
            const int ready = WSAPoll(&record, 1, static_cast<INT>(kRoundMs));
            if (ready < 0) {
                error = ConnectError(WSAGetLastError());
                failed = true;
                break;
            }
            const Pump pumped = PumpOneMessage();
            if (pumped == Pump::Cancelled || (pumped == Pump::Quit && ready == 0)) {
                closesocket(s);
                error = pumped == Pump::Cancelled ? TRANSPORT_ERROR_CANCELLED : TRANSPORT_ERROR_TIMED_OUT;
                return INVALID_SOCKET;
            }
            if (ready > 0) {
                int pending = 0;
                int length = sizeof pending;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) != 0)
                    pending = WSAGetLastError();
                if (pending == 0) {
                    connected = true;
                } else {
                    error = ConnectError(pending);
                    failed = true;
                }
            }
        }
        if (connected) {
            unsigned long blocking = 0;
            ioctlsocket(s, FIONBIO, &blocking);
            return s;
        }
        // This address failed; the next one of the host may still answer.
        closesocket(s);
    }
    return INVALID_SOCKET;
}

bool StartWindowsSockets(const char* startTrace) {
    TraceNetworkEvent(-999, -999, startTrace);
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return false;
    if (data.wVersion != MAKEWORD(1, 1)) {
        WSACleanup();
        return false;
    }
    return true;
}

Pump PumpOneMessage() {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        return Pump::Continue;
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return Pump::Quit;
    }
    if (msg.message == WM_TRANSPORT_CANCEL)
        return Pump::Cancelled;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return Pump::Continue;
}
