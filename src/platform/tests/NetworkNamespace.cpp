// Private network namespaces for the ICMP tests.
#include "NetworkNamespace.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qrt::test {

namespace {

const std::string kPingGroupRange = "/proc/sys/net/ipv4/ping_group_range";

bool WriteProcFile(const std::string& path, const std::string& text, std::string& reason) {
    std::ofstream file(path);
    file << text;
    file.flush();
    if (!file) {
        reason = "cannot write " + path;
        return false;
    }
    return true;
}

bool LoopbackUp(std::string& reason) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!ok)
        reason = std::string("cannot bring the loopback interface up: ") + std::strerror(errno);
    ::close(fd);
    return ok;
}

} // namespace

bool EnterPrivateNetwork(std::string& reason) {
    if (::unshare(CLONE_NEWNET) != 0) {
        // Not root: a user namespace of our own gives the rights inside a network namespace it owns.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            reason = std::string("network namespaces are not allowed here: ") + std::strerror(errno);
            return false;
        }
        if (!WriteProcFile("/proc/self/setgroups", "deny", reason) ||
            !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1", reason) ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1", reason))
            return false;
    }
    return LoopbackUp(reason);
}

bool AllowPingForOwnGroup(std::string& reason) {
    // Group numbers as this namespace sees them: a user namespace maps only the process's own group.
    const std::string group = std::to_string(::getegid());
    return WriteProcFile(kPingGroupRange, group + " " + group, reason);
}

bool RefusePingToEveryone(std::string& reason) {
    std::ifstream file(kPingGroupRange);
    unsigned long low = 0, high = 0;
    // Unmapped groups read as the overflow group, so only whether our own group lies in the range counts.
    const unsigned long group = ::getegid();
    if (file >> low >> high && (group < low || group > high))
        return true;
    return WriteProcFile(kPingGroupRange, "1 0", reason);
}

bool IgnoreEchoRequests(std::string& reason) {
    return WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1", reason) &&
           WriteProcFile("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1", reason);
}

} // namespace qrt::test
