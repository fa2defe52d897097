// Network namespaces that the ICMP tests make for themselves, on the POSIX side (test sources that use
// the Winsock-shaped calls cannot include POSIX headers beside them). Everything here changes only the
// calling process's own namespace: call it in a child process (qrt::test::RunChild), never in the test
// process itself.
#pragma once

#include <string>

namespace qrt::test {

// Moves the process into a network namespace of its own (through a user namespace when it is not root)
// with its loopback interface up. False with the reason when the system allows no namespace.
bool EnterPrivateNetwork(std::string& reason);
// Lets the process's own group open datagram ICMP sockets (net.ipv4.ping_group_range of the namespace).
bool AllowPingForOwnGroup(std::string& reason);
// Makes sure nobody may open datagram ICMP sockets (a new namespace's default).
bool RefusePingToEveryone(std::string& reason);
// Makes every address of the namespace leave echo requests unanswered (IPv4 and IPv6).
bool IgnoreEchoRequests(std::string& reason);
// The exit status of a child that skipped its test; the parent then skips with the child's reason.
inline constexpr int kChildSkipped = 77;

} // namespace qrt::test
