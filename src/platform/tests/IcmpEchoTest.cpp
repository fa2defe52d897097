// ICMP echo through the Windows-shaped calls, each case in a network namespace of its own made by a
// child process: replies from 127.0.0.1 and ::1 through datagram and raw sockets, no reply, neither kind
// of socket allowed, and round trips against iputils ping on the same address.
#include "platform/IcmpEcho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NetworkNamespace.h"
#include "support/TestSupport.h"

namespace {

using qrt::test::kChildSkipped;

// Child-side checks: a failure is printed and ends the child with status 1.
#define CHILD_CHECK(condition)                                                                               \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: failed: %s (last error %u)\n", __FILE__, __LINE__, #condition,      \
                         static_cast<unsigned>(GetLastError()));                                             \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (0)

int Skip(const std::vector<std::string>& args, const std::string& reason) {
    if (!args.empty())
        qrt::test::WriteFile(args[0], reason);
    return kChildSkipped;
}

// Runs a child in its own namespace; skips the test with the child's reason when it had to.
void RunInNamespace(const std::string& child, const std::vector<std::string>& extra = {}) {
    const std::string reasonFile = qrt::test::TestHome() + "/skip-" + child + ".txt";
    std::vector<std::string> args{reasonFile};
    args.insert(args.end(), extra.begin(), extra.end());
    const int status = qrt::test::RunChild(child, args, 60000);
    if (status == kChildSkipped)
        GTEST_SKIP() << qrt::test::ReadFile(reasonFile);
    EXPECT_EQ(status, 0) << "child " << child << " failed (its output above)";
}

// Enters a namespace of its own where datagram ICMP sockets are allowed to the process or to nobody.
int EnterNamespace(const std::vector<std::string>& args, bool allowDatagram) {
    std::string reason;
    if (!qrt::test::EnterPrivateNetwork(reason) ||
        !(allowDatagram ? qrt::test::AllowPingForOwnGroup(reason) : qrt::test::RefusePingToEveryone(reason)))
        return Skip(args, reason);
    return 0;
}

SOCKADDR_IN6 Ipv6Loopback() {
    SOCKADDR_IN6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr.s6_addr[15] = 1;
    return address;
}

// One echo each way with a payload: the reply carries the payload back and names the address.
int EchoBothFamilies(bool datagram) {
    HANDLE v4 = IcmpCreateFile();
    CHILD_CHECK(v4 != INVALID_HANDLE_VALUE);
    qrt::IcmpSocketKind kind{};
    CHILD_CHECK(qrt::GetIcmpSocketKind(v4, &kind));
    CHILD_CHECK(kind == (datagram ? qrt::IcmpSocketKind::Datagram : qrt::IcmpSocketKind::Raw));
    char payload[] = "quorbis";
    alignas(8) BYTE reply[200];
    CHILD_CHECK(IcmpSendEcho(v4, inet_addr("127.0.0.1"), payload, sizeof payload, nullptr, reply,
                             sizeof reply, 2000) == 1);
    const auto* record = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    CHILD_CHECK(record->Status == IP_SUCCESS);
    CHILD_CHECK(record->Address == inet_addr("127.0.0.1"));
    CHILD_CHECK(record->DataSize == sizeof payload);
    CHILD_CHECK(std::memcmp(record->Data, payload, sizeof payload) == 0);
    CHILD_CHECK(record->RoundTripTime < 1000);
    CHILD_CHECK(qrt::IcmpLastRoundTripMicroseconds(v4) >= 0);
    // Too small a buffer for the record, the data and 8 bytes is refused before anything is sent.
    CHILD_CHECK(IcmpSendEcho(v4, inet_addr("127.0.0.1"), payload, sizeof payload, nullptr, reply,
                             sizeof(ICMP_ECHO_REPLY) + 8, 2000) == 0);
    CHILD_CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    CHILD_CHECK(IcmpCloseHandle(v4));

    HANDLE v6 = Icmp6CreateFile();
    CHILD_CHECK(v6 != INVALID_HANDLE_VALUE);
    SOCKADDR_IN6 loopback = Ipv6Loopback();
    CHILD_CHECK(Icmp6SendEcho2(v6, nullptr, nullptr, nullptr, nullptr, &loopback, payload, sizeof payload,
                               nullptr, reply, sizeof reply, 2000) == 1);
    CHILD_CHECK(Icmp6ParseReplies(reply, sizeof reply) == 1);
    const auto* record6 = reinterpret_cast<const ICMPV6_ECHO_REPLY*>(reply);
    CHILD_CHECK(record6->Status == IP_SUCCESS && record6->Address.sin6_addr[7] != 0);
    CHILD_CHECK(IcmpCloseHandle(v6));
    return 0;
}

QRT_TEST_CHILD(EchoThroughDatagramSockets) {
    if (int skip = EnterNamespace(args, true))
        return skip;
    return EchoBothFamilies(true);
}

QRT_TEST_CHILD(EchoThroughRawSockets) {
    // Datagram sockets refused to every group; raw ones need the right to them.
    if (int skip = EnterNamespace(args, false))
        return skip;
    return EchoBothFamilies(false);
}

QRT_TEST_CHILD(NeitherKindAllowed) {
    if (int skip = EnterNamespace(args, false))
        return skip;
    qrt::SetIcmpRawFallback(false);
    CHILD_CHECK(IcmpCreateFile() == INVALID_HANDLE_VALUE);
    CHILD_CHECK(GetLastError() == ERROR_ACCESS_DENIED);
    CHILD_CHECK(Icmp6CreateFile() == INVALID_HANDLE_VALUE);
    CHILD_CHECK(GetLastError() == ERROR_ACCESS_DENIED);
    return 0;
}

QRT_TEST_CHILD(NoReplyTimesOut) {
    if (int skip = EnterNamespace(args, true))
        return skip;
    std::string reason;
    if (!qrt::test::IgnoreEchoRequests(reason))
        return Skip(args, reason);
    HANDLE v4 = IcmpCreateFile();
    CHILD_CHECK(v4 != INVALID_HANDLE_VALUE);
    alignas(8) BYTE reply[200];
    const auto start = std::chrono::steady_clock::now();
    CHILD_CHECK(IcmpSendEcho(v4, inet_addr("127.0.0.1"), nullptr, 0, nullptr, reply, sizeof reply, 300) == 0);
    CHILD_CHECK(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(300));
    CHILD_CHECK(GetLastError() == IP_REQ_TIMED_OUT);
    CHILD_CHECK(reinterpret_cast<const ICMP_ECHO_REPLY*>(reply)->Status == IP_REQ_TIMED_OUT);
    IcmpCloseHandle(v4);

    HANDLE v6 = Icmp6CreateFile();
    CHILD_CHECK(v6 != INVALID_HANDLE_VALUE);
    SOCKADDR_IN6 loopback = Ipv6Loopback();
    CHILD_CHECK(Icmp6SendEcho2(v6, nullptr, nullptr, nullptr, nullptr, &loopback, nullptr, 0, nullptr, reply,
                               sizeof reply, 300) == 0);
    CHILD_CHECK(GetLastError() == IP_REQ_TIMED_OUT);
    IcmpCloseHandle(v6);
    return 0;
}

// The shortest round trip of ten echoes by iputils ping, from its summary line
// ("rtt min/avg/max/mdev = a/b/c/d ms"), in microseconds.
double PeerShortestMicroseconds(const char* address) {
    const std::string command = std::string("ping -n -q -c 10 -i 0.002 ") + address + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string output;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        output += line;
    ::pclose(pipe);
    const auto at = output.find(" = ");
    double minimum = 0, average = 0;
    if (output.find("rtt ") == std::string::npos || at == std::string::npos ||
        std::sscanf(output.c_str() + at + 3, "%lf/%lf", &minimum, &average) != 2)
        return -1;
    return minimum * 1000.0;
}

QRT_TEST_CHILD(RoundTripsMatchThePeer) {
    if (int skip = EnterNamespace(args, true))
        return skip;
    if (std::system("ping -V >/dev/null 2>&1") != 0)
        return Skip(args, "iputils ping is not installed");
    HANDLE v4 = IcmpCreateFile();
    CHILD_CHECK(v4 != INVALID_HANDLE_VALUE);
    std::vector<double> ours;
    alignas(8) BYTE reply[200];
    for (int i = 0; i < 5; ++i) {
        CHILD_CHECK(
            IcmpSendEcho(v4, inet_addr("127.0.0.1"), nullptr, 0, nullptr, reply, sizeof reply, 2000) == 1);
        ours.push_back(qrt::IcmpLastRoundTripMicroseconds(v4));
    }
    IcmpCloseHandle(v4);
    const double shortest = *std::min_element(ours.begin(), ours.end());
    const double peer = PeerShortestMicroseconds("127.0.0.1");
    std::printf(
        "round trip on 127.0.0.1: ours %.1f us (shortest of 5), iputils ping %.1f us (shortest of 10)\n",
        shortest, peer);
    CHILD_CHECK(peer > 0);
    // The same order of magnitude. The shortest of each is compared, as a busy machine stretches some
    // echoes of either; a millisecond of slack per time-scale step covers sanitized or crowded runs.
    const double slack = 1000 * qrt::test::TimeScale();
    CHILD_CHECK(shortest <= peer * 10 + slack);
    CHILD_CHECK(peer <= shortest * 10 + slack);
    return 0;
}

} // namespace

TEST(IcmpEcho, RepliesThroughDatagramSockets) {
    RunInNamespace("EchoThroughDatagramSockets");
}

TEST(IcmpEcho, RepliesThroughRawSocketsWhenDatagramOnesAreRefused) {
    RunInNamespace("EchoThroughRawSockets");
}

TEST(IcmpEcho, NeitherKindOfSocketIsAccessDenied) {
    RunInNamespace("NeitherKindAllowed");
}

TEST(IcmpEcho, AnAddressThatDoesNotAnswerTimesOut) {
    RunInNamespace("NoReplyTimesOut");
}

TEST(IcmpEcho, RoundTripsAreOfTheOrderOfIputilsPing) {
    RunInNamespace("RoundTripsMatchThePeer");
}

TEST(IcmpEcho, AddressTexts) {
    SOCKADDR_STORAGE storage{};
    SOCKADDR_IN in4{};
    in4.sin_family = AF_INET;
    in4.sin_addr.s_addr = inet_addr("192.0.2.7");
    std::memcpy(&storage, &in4, sizeof in4);
    EXPECT_EQ(SockAddrText(storage), "192.0.2.7");
    SOCKADDR_IN6 in6 = Ipv6Loopback();
    std::memcpy(&storage, &in6, sizeof in6);
    EXPECT_EQ(SockAddrText(storage), "::1");
    storage.ss_family = 99;
    EXPECT_EQ(SockAddrText(storage), "");
}
