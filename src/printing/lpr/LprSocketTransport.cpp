// Sockets, host names and job numbers for the LPR client.
#include "printing/lpr/LprSocketTransport.h"

#include <cstdlib>
#include <random>
#include <string>

#include "platform/Clock.h"
#include "platform/Handles.h"
#include "platform/ProfileFile.h"
#include "platform/Sockets.h"
#include "platform/Synchronization.h"
#include "printing/lpr/CLprClient.h"

namespace {

constexpr unsigned short kDefaultPrinterPort = 515;
// RFC 1179 daemons accept jobs only from reserved ports (below 1024); the 721 to 731 it names are too
// few for a busy client, so 513 to 1023 are used. Binding one needs privilege.
constexpr int kLowestReservedPort = 513;
constexpr int kReservedPortRange = 511;

class SocketLink : public ILprLink {
public:
    explicit SocketLink(SOCKET s) : m_socket(s) {
        unsigned long nonBlocking = 1;
        ioctlsocket(m_socket, FIONBIO, &nonBlocking);
    }
    ~SocketLink() override { closesocket(m_socket); }

    // The socket is non-blocking once connected, so that a send waits for room no longer than the
    // handle's time-out; a daemon that stops reading then fails the send instead of holding it.
    bool Send(const char* data, size_t length, int timeoutSeconds) override {
        while (length > 0) {
            WSAPOLLFD poll{m_socket, POLLOUT, 0};
            if (WSAPoll(&poll, 1, timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000) <= 0)
                return false;
            const int piece = static_cast<int>(std::min<size_t>(length, 1 << 20));
            const int n = send(m_socket, data, piece, 0);
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            if (n <= 0)
                return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    int Receive(char* buffer, size_t capacity, int timeoutSeconds) override {
        WSAPOLLFD poll{m_socket, POLLIN, 0};
        const int ready = WSAPoll(&poll, 1, timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000);
        if (ready == 0)
            return 0;
        if (ready < 0)
            return kLinkFailed;
        const int n = recv(m_socket, buffer, static_cast<int>(std::min<size_t>(capacity, 1 << 20)), 0);
        if (n == 0)
            return kLinkClosed;
        return n < 0 ? kLinkFailed : n;
    }

private:
    SOCKET m_socket;
};

bool BindsAgain(int error) {
    return error == 0 || error == WSAEADDRINUSE || error == WSAEADDRNOTAVAIL;
}

void SetPort(SOCKADDR_STORAGE& address, USHORT port) {
    if (address.ss_family == AF_INET6)
        reinterpret_cast<SOCKADDR_IN6&>(address).sin6_port = htons(port);
    else
        reinterpret_cast<SOCKADDR_IN&>(address).sin_port = htons(port);
}

// Binds s to the source port, or to any port when port is 0.
bool BindSource(SOCKET s, int family, USHORT port) {
    SOCKADDR_STORAGE local{};
    local.ss_family = static_cast<SHORT>(family);
    SetPort(local, port);
    return bind(s, reinterpret_cast<SOCKADDR*>(&local), SockAddrLength(local)) == 0;
}

} // namespace

CLprSocketTransport::CLprSocketTransport(unsigned short port) : m_port(port) {
    if (m_port == 0) {
        if (const char* text = std::getenv("QRT_LPD_PORT")) {
            const long value = std::strtol(text, nullptr, 10);
            if (value > 0 && value < 65536)
                m_port = static_cast<unsigned short>(value);
        }
    }
}

std::unique_ptr<ILprLink> CLprSocketTransport::Connect(const std::string& host, int& error) {
    USHORT port = m_port;
    if (port == 0) {
        const SERVENT* service = getservbyname("printer", "tcp");
        port = service ? ntohs(service->s_port) : kDefaultPrinterPort;
    }

    SOCKADDR_STORAGE remote{};
    const ULONG dotted = inet_addr(host.c_str());
    if (dotted != INADDR_NONE) {
        auto& v4 = reinterpret_cast<SOCKADDR_IN&>(remote);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = dotted;
    } else {
        CHostLookup lookup(host.c_str(), port);
        lookup.Wait(INFINITE);
        if (lookup.Error() != 0 || lookup.Addresses().empty()) {
            error = LPR_ERR_HOST_NOT_FOUND;
            return nullptr;
        }
        remote = lookup.Addresses().front();
    }
    SetPort(remote, port);

    // Reserved ports are tried downwards from a random start, round the whole range once. Each job
    // leaves its port waiting out the end of its connection for a minute; such a port is taken again
    // (SO_REUSEADDR) unless its earlier connection was with this daemon, when the connect fails and
    // the next port is tried.
    static thread_local std::minstd_rand generator(GetTickCount());
    int source = kLowestReservedPort + static_cast<int>(generator() % kReservedPortRange);
    int untried = kReservedPortRange - 1;
    const auto nextPort = [&] {
        if (untried-- == 0)
            return false;
        source = source == kLowestReservedPort ? kLowestReservedPort + kReservedPortRange - 1 : source - 1;
        return true;
    };
    bool privileged = true;
    for (;;) {
        SOCKET s = socket(remote.ss_family, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) {
            error = LPR_ERR_CONNECTION;
            return nullptr;
        }
        const BOOL reuse = TRUE;
        if (privileged)
            setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        if (privileged && !BindSource(s, remote.ss_family, static_cast<USHORT>(source))) {
            const int bindError = WSAGetLastError();
            closesocket(s);
            if (bindError == WSAEACCES) {
                privileged = false; // not allowed to bind reserved ports: any port will do
                continue;
            }
            if (!BindsAgain(bindError) || !nextPort()) {
                error = LPR_ERR_CONNECTION;
                return nullptr;
            }
            continue;
        }
        if (connect(s, reinterpret_cast<SOCKADDR*>(&remote), SockAddrLength(remote)) == 0)
            return std::make_unique<SocketLink>(s);
        const int connectError = WSAGetLastError();
        closesocket(s);
        if (!privileged || !BindsAgain(connectError) || !nextPort()) {
            error = LPR_ERR_CONNECTION;
            return nullptr;
        }
    }
}

std::string CLprSocketTransport::LocalHostName() {
    char name[129] = {};
    if (gethostname(name, 128) != 0)
        return {};
    return name;
}

int CLprSocketTransport::NextJobNumber() {
    // The counter in win.ini is read, advanced and written back under one mutex shared by every
    // process of the user, so that two jobs never carry the same number.
    HANDLE mutex = CreateMutex(nullptr, FALSE, "QrtLprPrintIdMutex");
    if (!mutex)
        return -1;
    const DWORD wait = WaitForSingleObject(mutex, 10000);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return -1;
    }
    int number = static_cast<int>(GetProfileInt("LPR", "PrintId", 0)) + 1;
    if (number >= 1000 || number < 1)
        number = 1;
    const BOOL written = WriteProfileString("LPR", "PrintId", std::to_string(number).c_str());
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return written ? number : -1;
}
