// The server's network side; see CLPDListenSocket.h.
#include "lpd/CLPDListenSocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

#include "lpd/CLpd95Doc.h"
#include "lpd/CWinsockJobWnd.h"
#include "lpd/LpdTrace.h"
#include "platform/Clock.h"
#include "platform/HostNames.h"
#include "platform/Sockets.h"

namespace qrt::lpd {
namespace {

// Each read takes what the connection has, up to this; files stream to disk as they come.
constexpr int kReadSize = 256 * 1024;
// The longest the network thread waits in one poll. Stop wakes it at once by connecting to the listener;
// the slice only bounds a Stop whose connection could not be made, and keeps an idle server asleep.
constexpr int kPollSliceMs = 5000;
// A peer that takes no reply bytes for this long is dropped.
constexpr int kSendTimeoutMs = 10000;
// How often the network thread looks for finished name look-ups while some are under way.
constexpr int kLookupPollMs = 10;

CString AddressText(const SOCKADDR_STORAGE& address) {
    char text[64];
    if (address.ss_family == AF_INET6) {
        SOCKADDR_IN6 in6;
        std::memcpy(&in6, &address, sizeof in6);
        const BYTE* b = in6.sin6_addr.s6_addr;
        static const BYTE mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(b, mapped, 12) == 0) {
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
            return text;
        }
        // Groups in hexadecimal with the longest run of zero groups written "::".
        unsigned groups[8];
        for (int i = 0; i < 8; ++i)
            groups[i] = (b[2 * i] << 8) | b[2 * i + 1];
        int bestStart = -1, bestLength = 0;
        for (int i = 0; i < 8;) {
            int j = i;
            while (j < 8 && groups[j] == 0)
                ++j;
            if (j - i > bestLength && j - i > 1)
                bestStart = i, bestLength = j - i;
            i = j > i ? j : i + 1;
        }
        CString result;
        for (int i = 0; i < 8; ++i) {
            if (i == bestStart) {
                result += "::";
                i += bestLength - 1;
                continue;
            }
            if (!result.empty() && result.back() != ':')
                result += ':';
            char group[8];
            std::snprintf(group, sizeof group, "%x", groups[i]);
            result += group;
        }
        return result;
    }
    SOCKADDR_IN in4;
    std::memcpy(&in4, &address, sizeof in4);
    const BYTE* b = reinterpret_cast<const BYTE*>(&in4.sin_addr.s_addr);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

bool EqualNoCase(const CString& a, const CString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The peer's name, which removal requests are checked against: a reverse entry counts only when the
// forward look-up of that name gives the address back, as anyone may publish a reverse entry for their
// own address; otherwise the address itself.
CString ConfirmedHostName(const CString& address) {
    HostNameEntry reverse;
    if (!LookUpHostAddress(address, &reverse) || reverse.officialName.empty())
        return address;
    HostNameEntry forward;
    if (!LookUpHostName(reverse.officialName, &forward))
        return address;
    if (std::find(forward.addresses.begin(), forward.addresses.end(), address) != forward.addresses.end() ||
        (address == "::1" && EqualNoCase(reverse.officialName, "localhost")))
        return reverse.officialName;
    return address;
}

// A dotted IPv4 address (four decimal parts) or an IPv6 address (it holds a colon); anything else in
// the allowed hosts is a name, also when it is made of hexadecimal letters ("cafe", "bad.face").
bool IsAddress(const CString& text) {
    if (text.find(':') != CString::npos)
        return true;
    int parts = 0;
    size_t digits = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (digits == 0 || digits > 3)
                return false;
            ++parts;
            digits = 0;
        } else if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4;
}

// The name look-ups of one accepted connection, made on a thread of their own so that a slow name
// service holds up only that connection.
struct PeerLookup {
    std::atomic<bool> done{false};
    bool allowed = false;
    CString remoteHost;
};

// Why a listening socket could not be made, in words, with the system's code.
CString ListenFailure(int code) {
    const char* reason = code == WSAEADDRNOTAVAIL  ? "it is not an address of this machine"
                         : code == WSAEADDRINUSE   ? "another program listens on that port"
                         : code == WSAEACCES       ? "ports below 1024 need root's rights"
                         : code == WSAEAFNOSUPPORT ? "this machine has no network of that kind"
                                                   : "the system refused";
    return CString(reason) + " (" + std::to_string(code) + ")";
}

// The first address a listen address names; false with the reason when it names none.
bool ResolveListenAddress(const CString& text, USHORT port, SOCKADDR_STORAGE* address, CString* reason) {
    CHostLookup lookup(text, port);
    if (!lookup.Wait(10000) || lookup.Error() != 0 || lookup.Addresses().empty()) {
        *reason = "no such address or host name";
        return false;
    }
    *address = lookup.Addresses().front();
    return true;
}

} // namespace

// One accepted connection: its socket is the receiver's link, and it holds the receiver.
struct CLPDListenSocket::CLPDDataSocket : ILpdLink {
    SOCKET socket = INVALID_SOCKET;
    CString address;
    std::shared_ptr<PeerLookup> lookup; // until the look-ups are done
    ULONGLONG deadline = 0;             // 0: no timer
    std::unique_ptr<CWinsockJobWnd> receiver;
    bool failed = false;

    bool Send(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size > 0 && !failed) {
            int n = send(socket, p, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
            if (n > 0) {
                p += n;
                size -= static_cast<size_t>(n);
                continue;
            }
            if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
                WSAPOLLFD record{socket, POLLOUT, 0};
                if (WSAPoll(&record, 1, kSendTimeoutMs) > 0)
                    continue;
            }
            failed = true;
        }
        return !failed;
    }
    void SetTimer(DWORD milliseconds) override { deadline = GetTickCount64() + milliseconds; }
    void KillTimer() override { deadline = 0; }
    ULONGLONG Now() override { return GetTickCount64(); }
};

CLPDListenSocket::CLPDListenSocket(CLpd95Doc& document) : m_document(document), m_listen(INVALID_SOCKET) {}

CLPDListenSocket::~CLPDListenSocket() {
    Stop();
}

bool CLPDListenSocket::IsHostAllowed(const CString& allowedHosts, const CString& peerAddress) {
    CString entry;
    auto matches = [&](const CString& e) {
        if (e == "*" || EqualNoCase(e, peerAddress))
            return true;
        // A name admits the addresses that its forward look-up gives.
        HostNameEntry host;
        if (!IsAddress(e) && LookUpHostName(e, &host))
            return std::find(host.addresses.begin(), host.addresses.end(), peerAddress) !=
                       host.addresses.end() ||
                   (peerAddress == "::1" && EqualNoCase(e, "localhost"));
        return false;
    };
    for (size_t i = 0; i <= allowedHosts.size(); ++i) {
        char c = i < allowedHosts.size() ? allowedHosts[i] : ' ';
        if (c == ' ' || c == ',' || c == ';' || c == '\t') {
            if (!entry.empty() && matches(entry))
                return true;
            entry.clear();
        } else {
            entry += c;
        }
    }
    return false;
}

bool CLPDListenSocket::CheckAddress(const CString& text, CString* reason) {
    SOCKADDR_STORAGE address{};
    if (!ResolveListenAddress(text, 0, &address, reason))
        return false;
    // Binding to any free port of the address tells whether it is this machine's.
    SOCKET s = socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    const bool bound = s != INVALID_SOCKET &&
                       bind(s, reinterpret_cast<const SOCKADDR*>(&address), SockAddrLength(address)) == 0;
    if (!bound)
        *reason = ListenFailure(WSAGetLastError());
    if (s != INVALID_SOCKET)
        closesocket(s);
    return bound;
}

bool CLPDListenSocket::Start(const NetworkSettings& settings, CString* error) {
    m_settings = settings;
    SOCKADDR_STORAGE address{};
    CString reason;
    if (!ResolveListenAddress(settings.listenAddress, static_cast<USHORT>(settings.port), &address,
                              &reason)) {
        *error = "Unknown listen address \"" + settings.listenAddress + "\": " + reason;
        return false;
    }
    SOCKET s = socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    BOOL on = TRUE;
    unsigned long nonBlocking = 1;
    if (s == INVALID_SOCKET ||
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        bind(s, reinterpret_cast<const SOCKADDR*>(&address), SockAddrLength(address)) != 0 ||
        listen(s, 128) != 0 || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        *error = "Cannot listen on " + settings.listenAddress + " port " + std::to_string(settings.port) +
                 ": " + ListenFailure(WSAGetLastError());
        if (s != INVALID_SOCKET)
            closesocket(s);
        return false;
    }
    SOCKADDR_STORAGE bound{};
    int length = sizeof bound;
    getsockname(s, reinterpret_cast<SOCKADDR*>(&bound), &length);
    m_port = ntohs(reinterpret_cast<SOCKADDR_IN*>(&bound)->sin_port);
    m_bound = bound;
    m_listen = s;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CLPDListenSocket::Stop() {
    m_stop = true;
    if (m_thread.joinable()) {
        WakeNetworkThread();
        m_thread.join();
    }
    if (m_listen != INVALID_SOCKET) {
        closesocket(m_listen);
        m_listen = INVALID_SOCKET;
    }
}

void CLPDListenSocket::WakeNetworkThread() {
    // A connection to the listener makes its poll return; the thread then sees the stop flag.
    SOCKADDR_STORAGE target = m_bound;
    if (target.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<SOCKADDR_IN*>(&target);
        if (v4->sin_addr.s_addr == INADDR_ANY)
            v4->sin_addr.s_addr = htonl(0x7F000001u); // 127.0.0.1
    } else if (target.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<SOCKADDR_IN6*>(&target);
        const IN6_ADDR any{};
        if (std::memcmp(&v6->sin6_addr, &any, sizeof any) == 0)
            v6->sin6_addr.s6_addr[15] = 1; // ::1
    } else {
        return;
    }
    SOCKET s = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return;
    unsigned long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking); // a local connection is made or refused at once; never wait
    connect(s, reinterpret_cast<const SOCKADDR*>(&target), SockAddrLength(target));
    WSAPOLLFD record{s, POLLOUT, 0};
    WSAPoll(&record, 1, 1000);
    closesocket(s);
}

void CLPDListenSocket::Run() {
    std::vector<std::unique_ptr<CLPDDataSocket>> connections;
    std::vector<WSAPOLLFD> records;
    std::vector<BYTE> buffer(kReadSize);
    CWinsockJobWnd::Limits limits{m_settings.maxJobBytes, m_settings.maxControlBytes,
                                  m_settings.lineTimeoutMs, m_settings.dataWindowMs,
                                  m_settings.minWindowBytes};
    // One host may hold this many connections; more only while the server is less than half full, so
    // that no host can take every connection from the others.
    const int hostShare = std::max(1, m_settings.maxConnections * m_settings.hostSharePercent / 100);
    while (!m_stop) {
        records.clear();
        records.push_back({m_listen, POLLIN, 0});
        ULONGLONG now = GetTickCount64();
        int timeout = kPollSliceMs;
        for (auto& c : connections) {
            // Nothing is read from a peer until its look-ups are done, nor while its answer waits.
            records.push_back(
                {c->socket, static_cast<short>(c->receiver && c->receiver->WantsInput() ? POLLIN : 0), 0});
            if (c->lookup)
                timeout = std::min(timeout, kLookupPollMs);
            if (c->deadline)
                timeout =
                    static_cast<int>(std::min<ULONGLONG>(timeout, c->deadline > now ? c->deadline - now : 0));
        }
        if (WSAPoll(records.data(), static_cast<ULONG>(records.size()), timeout) < 0)
            continue;
        if (m_stop)
            break;
        for (size_t i = 0; i < connections.size(); ++i) {
            CLPDDataSocket& c = *connections[i];
            if (!c.receiver || !(records[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            int n = recv(c.socket, reinterpret_cast<char*>(buffer.data()), kReadSize, 0);
            if (n > 0)
                c.receiver->Receive(buffer.data(), static_cast<size_t>(n));
            else if (n == 0)
                c.receiver->PeerClosed();
            else if (WSAGetLastError() != WSAEWOULDBLOCK)
                c.failed = true; // a broken connection: nothing half-received is handed over
        }
        for (auto& c : connections) {
            if (!c->lookup || !c->lookup->done)
                continue;
            if (!c->lookup->allowed) {
                TraceLog(2, "Connection from %s refused : host not allowed\r\n", c->address.c_str());
                c->failed = true;
            } else {
                c->receiver = std::make_unique<CWinsockJobWnd>(m_document, *c, c->lookup->remoteHost, limits);
            }
            c->lookup.reset();
        }
        now = GetTickCount64();
        for (auto& c : connections)
            if (c->receiver && !c->failed && c->deadline && c->deadline <= now && !c->receiver->Finished())
                c->receiver->TimerExpired();
        std::erase_if(connections, [](const std::unique_ptr<CLPDDataSocket>& c) {
            if (!c->failed && (!c->receiver || !c->receiver->Finished()))
                return false;
            c->receiver.reset();
            closesocket(c->socket);
            return true;
        });
        if (!(records[0].revents & POLLIN))
            continue;
        std::map<CString, int> perHost;
        for (auto& c : connections)
            ++perHost[c->address];
        for (;;) {
            SOCKADDR_STORAGE peer{};
            int length = sizeof peer;
            SOCKET s = accept(m_listen, reinterpret_cast<SOCKADDR*>(&peer), &length);
            if (s == INVALID_SOCKET)
                break;
            CString address = AddressText(peer);
            int open = static_cast<int>(connections.size());
            if (open >= m_settings.maxConnections) {
                TraceLog(2, "Connection from %s refused : %d connections open\r\n", address.c_str(),
                         m_settings.maxConnections);
                closesocket(s);
                continue;
            }
            if (perHost[address] >= hostShare && open >= m_settings.maxConnections / 2) {
                TraceLog(2, "Connection from %s refused : the host has %d connections open\r\n",
                         address.c_str(), perHost[address]);
                closesocket(s);
                continue;
            }
            ++perHost[address];
            unsigned long nonBlocking = 1;
            ioctlsocket(s, FIONBIO, &nonBlocking);
            auto c = std::make_unique<CLPDDataSocket>();
            c->socket = s;
            c->address = address;
            c->lookup = std::make_shared<PeerLookup>();
            try {
                std::thread([lookup = c->lookup, allowedHosts = m_settings.allowedHosts, address] {
                    lookup->allowed = IsHostAllowed(allowedHosts, address);
                    if (lookup->allowed)
                        lookup->remoteHost = ConfirmedHostName(address);
                    lookup->done = true;
                }).detach();
            } catch (const std::system_error&) {
                TraceLog(2, "Connection from %s refused : no thread for its look-ups\r\n", address.c_str());
                closesocket(s);
                continue;
            }
            connections.push_back(std::move(c));
        }
    }
    for (auto& c : connections) {
        c->receiver.reset();
        closesocket(c->socket);
    }
}

} // namespace qrt::lpd
