// The Winsock-shaped socket calls over loopback: connecting without blocking, data both ways, the
// errors a connection plug-in maps (refused, closed by the peer), and the worker-thread host look-up.
#include "platform/Sockets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LoopbackListener.h"
#include "support/TestSupport.h"

namespace {

SOCKADDR_IN Loopback(unsigned short port) {
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    return address;
}

// A non-blocking connect awaited as the plug-ins do: writable or an error, then SO_ERROR.
int ConnectWithoutBlocking(SOCKET s, unsigned short port) {
    // The socket stays non-blocking after this returns, and callers rely on that: the next test's
    // first recv expects WSAEWOULDBLOCK.
    unsigned long on = 1;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    SOCKADDR_IN address = Loopback(port);
    // A loopback connect can finish at once; 0 then means connected with no wait.
    if (connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) == 0)
        return 0;
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // A refused connect also ends this wait, which is why the outcome is read from SO_ERROR rather
    // than from the poll.
    WSAPOLLFD record{s, POLLOUT, 0};
    EXPECT_EQ(WSAPoll(&record, 1, 5000), 1);
    // It starts at -1 so that a failed getsockopt still returns a nonzero error.
    int error = -1;
    int length = sizeof error;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    return error;
}

} // namespace

// MAKEWORD puts the major version in the low byte, so MAKEWORD(3, 0) is 0x0003. A request above
// 2.2 is granted 2.2, a request at or below it gets what it asked for, and a request for 0.9 is
// refused.
TEST(Sockets, StartupGrantsVersionsUpToTwoTwo) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
    // Two startups succeeded, yet one cleanup is expected to return 0.
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(Sockets, HostNameFitsOrFails) {
    char name[256] = {};
    ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
    EXPECT_GT(std::strlen(name), 0u);
    // The call above showed the name is not empty, so a one-byte buffer cannot hold it with its
    // terminator, and the call must fail rather than cut the name short.
    char tiny[1];
    EXPECT_EQ(gethostname(tiny, static_cast<int>(sizeof tiny)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST(Sockets, ConnectsSendsAndReceivesUntilThePeerCloses) {
    LoopbackListener listener;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    // With family, address and port all zero, bind takes any local address and lets the system
    // pick the port.
    SOCKADDR_IN any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(s, reinterpret_cast<SOCKADDR*>(&any), sizeof any), 0);
    EXPECT_EQ(ConnectWithoutBlocking(s, listener.Port()), 0);
    ASSERT_TRUE(listener.Accept());
    BOOL on = TRUE;
    // Only that the option is accepted is checked; nothing out-of-band is sent.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof on), 0);

    // Nothing to read yet: a non-blocking receive would block.
    char buffer[64];
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // The 0xff byte checks that a byte with its high bit set reaches the peer unchanged.
    EXPECT_EQ(send(s, "ping\xff", 5, 0), 5);
    EXPECT_EQ(listener.Receive(5), "ping\xff");
    // The length is given explicitly so that the embedded NUL and the byte after it are sent.
    listener.Send(std::string("pong\0!", 6));
    WSAPOLLFD record{s, POLLIN, 0};
    ASSERT_EQ(WSAPoll(&record, 1, 5000), 1);
    EXPECT_TRUE(record.revents & POLLRDNORM);
    unsigned long waiting = 0;
    // FIONREAD counts all six bytes, the NUL included, before any is read.
    EXPECT_EQ(ioctlsocket(s, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 6u);
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), std::string("pong\0!", 6));

    // Our half-close reaches the peer as the end of data; its close reaches us as a receive of 0.
    EXPECT_EQ(shutdown(s, SD_SEND), 0);
    // The peer's one-byte read comes back empty because our send side is shut.
    EXPECT_EQ(listener.Receive(1), "");
    listener.CloseConnection();
    // The same POLLIN record is reused: the peer's close makes the socket readable, and recv then
    // returns 0.
    ASSERT_EQ(WSAPoll(&record, 1, 5000), 1);
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(closesocket(s), 0);
}

// MSG_NOWAIT takes what has arrived without waiting, on a socket that would otherwise block.
TEST(Sockets, AReceiveThatDoesNotWaitOnABlockingSocket) {
    LoopbackListener listener;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(ConnectWithoutBlocking(s, listener.Port()), 0);
    ASSERT_TRUE(listener.Accept());
    // The socket goes back to blocking after the connect, so MSG_NOWAIT is the only thing that
    // keeps the next recv from waiting.
    unsigned long off = 0;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &off), 0);

    char buffer[64];
    EXPECT_EQ(recv(s, buffer, sizeof buffer, MSG_NOWAIT), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    listener.Send("data");
    WSAPOLLFD record{s, POLLIN, 0};
    ASSERT_EQ(WSAPoll(&record, 1, 5000), 1);
    EXPECT_EQ(recv(s, buffer, sizeof buffer, MSG_NOWAIT), 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
    listener.CloseConnection();
    ASSERT_EQ(WSAPoll(&record, 1, 5000), 1);
    // After the peer closes, MSG_NOWAIT gives 0 for end of data, not WSAEWOULDBLOCK.
    EXPECT_EQ(recv(s, buffer, sizeof buffer, MSG_NOWAIT), 0);
    EXPECT_EQ(closesocket(s), 0);
}

TEST(Sockets, SendingToAClosedPeerFailsWithoutASignal) {
    LoopbackListener listener;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(ConnectWithoutBlocking(s, listener.Port()), 0);
    ASSERT_TRUE(listener.Accept());
    listener.CloseConnection();
    // The first send may still be taken; the reset it provokes fails a later one.
    int result = 0;
    std::string block(65536, 'x');
    // There are at most 100 tries of 64 KiB each, with up to a second's wait for writability
    // before each, and the loop stops at the first SOCKET_ERROR.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
        WSAPOLLFD record{s, POLLOUT, 0};
        WSAPoll(&record, 1, 1000);
        result = send(s, block.data(), static_cast<int>(block.size()), 0);
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    int error = WSAGetLastError();
    // Either code is accepted; reaching this line at all shows the failing send did not end the
    // process.
    EXPECT_TRUE(error == WSAECONNRESET || error == WSAESHUTDOWN) << error;
    closesocket(s);
}

TEST(Sockets, RefusedConnectIsReportedBothWays) {
    unsigned short port = LoopbackListener::ClosedPort();
    SOCKET blocking = socket(AF_INET, SOCK_STREAM, 0);
    SOCKADDR_IN address = Loopback(port);
    // A blocking connect reports the refusal directly. The non-blocking path below reports the
    // same code through SO_ERROR.
    EXPECT_EQ(connect(blocking, reinterpret_cast<SOCKADDR*>(&address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(blocking);

    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(ConnectWithoutBlocking(s, port), WSAECONNREFUSED);
    closesocket(s);
}

TEST(Sockets, RejectsWhatItDoesNotCarry) {
    EXPECT_EQ(socket(17, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    int value = 1;
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&value), sizeof value),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    SOCKADDR bad{};
    bad.sa_family = 99;
    // An unknown address family in connect is reported as WSAEFAULT, not as an unsupported family.
    EXPECT_EQ(connect(s, &bad, sizeof bad), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    closesocket(s);
    // Closing the same handle a second time must fail with WSAEBADF.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEBADF);
}

TEST(Sockets, AddressTextAndServices) {
    EXPECT_EQ(inet_addr("127.0.0.1"), htonl(0x7F000001));
    EXPECT_EQ(inet_addr("10.1.2.3"), htonl(0x0A010203));
    // Any text that is not a dotted address, the empty string included, yields INADDR_NONE.
    EXPECT_EQ(inet_addr("host.example"), INADDR_NONE);
    EXPECT_EQ(inet_addr(""), INADDR_NONE);
    EXPECT_EQ(ntohs(htons(0x1234)), 0x1234);
    SERVENT* telnet = getservbyname("telnet", "tcp");
    ASSERT_NE(telnet, nullptr);
    // The port comes back in network order, hence the ntohs.
    EXPECT_EQ(ntohs(static_cast<USHORT>(telnet->s_port)), 23);
    EXPECT_EQ(getservbyname("no-such-service", "tcp"), nullptr);
}

TEST(Sockets, HostLookUpOnAWorker) {
    CHostLookup local("localhost", 2323);
    // The look-up runs on a worker thread; Wait returns true once it has finished within the
    // scaled time limit.
    ASSERT_TRUE(local.Wait(static_cast<DWORD>(qrt::test::Scaled(10000))));
    ASSERT_EQ(local.Error(), 0);
    ASSERT_FALSE(local.Addresses().empty());
    bool loopback = false;
    // Every result must have a nonzero length, but only the IPv4 results are checked for the
    // requested port and the loopback address.
    for (const auto& address : local.Addresses()) {
        ASSERT_NE(SockAddrLength(address), 0);
        if (address.ss_family == AF_INET) {
            SOCKADDR_IN in4;
            // The storage is copied into a SOCKADDR_IN rather than reinterpreted in place.
            std::memcpy(&in4, &address, sizeof in4);
            EXPECT_EQ(ntohs(in4.sin_port), 2323);
            loopback = loopback || in4.sin_addr.s_addr == inet_addr("127.0.0.1");
        }
    }
    EXPECT_TRUE(loopback);

    CHostLookup literal6("::1", 23);
    ASSERT_TRUE(literal6.Wait(static_cast<DWORD>(qrt::test::Scaled(10000))));
    if (literal6.Error() == 0) { // a machine without IPv6 reports no address for the family
        ASSERT_EQ(literal6.Addresses()[0].ss_family, AF_INET6);
        EXPECT_EQ(SockAddrLength(literal6.Addresses()[0]), 28);
    }

    CHostLookup unknown("no-such-host.invalid", 23);
    ASSERT_TRUE(unknown.Wait(static_cast<DWORD>(qrt::test::Scaled(30000))));
    // A name that cannot resolve may give either code, depending on whether the resolver could be
    // reached.
    EXPECT_TRUE(unknown.Error() == WSAHOST_NOT_FOUND || unknown.Error() == WSATRY_AGAIN) << unknown.Error();

    // Abandoned look-ups end on their own.
    { CHostLookup abandoned("localhost", 1); }
}
