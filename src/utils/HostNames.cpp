// Host name limits (HostNames.h).
#include "utils/HostNames.h"

#include <string>

namespace {

// How much of a refused name the message repeats.
constexpr size_t kShownLength = 64;

CString Quoted(const CString& host) {
    return "\"" + (host.size() <= kShownLength ? host : host.substr(0, kShownLength) + "...") + "\"";
}

// The name with each control character written as ^ and its letter (^A, ^?), as a message can show it.
CString ShownControls(const CString& host) {
    CString shown;
    for (const unsigned char c : host) {
        if (c < 0x20 || c == 0x7F)
            shown += CString("^") + static_cast<char>(c == 0x7F ? '?' : c + '@');
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

} // namespace

CString HostNameRefusal(const CString& host) {
    // A control character would reach every list of recent hosts and every line that names the host.
    for (const unsigned char c : host)
        if (c < 0x20 || c == 0x7F)
            return "The host name " + Quoted(ShownControls(host)) +
                   " holds a control character, which no host name has. It was not used.";
    // "host:port" (one colon; an IPv6 address has several): no connection reads a port there, so the name
    // would only fail to be found at every connect; the port belongs in the connection's own settings.
    if (const size_t colon = host.find(':');
        colon != CString::npos && host.find(':', colon + 1) == CString::npos)
        return "The host name " + Quoted(host) + " ends in a port (\"" + host.substr(colon, kShownLength) +
               "\"); a host name holds none: set the port in the connection's settings (Configure). "
               "It was not used.";
    const CString name = !host.empty() && host.back() == '.' ? host.substr(0, host.size() - 1) : host;
    if (name.size() > kMaxHostNameLength)
        return "The host name " + Quoted(host) + " has " + std::to_string(name.size()) +
               " characters; a host name has at most " + std::to_string(kMaxHostNameLength) +
               ". It was not used.";
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('.', start);
        if (end == CString::npos)
            end = name.size();
        if (end - start > kMaxHostLabelLength)
            return "The host name " + Quoted(host) + " has a part of " + std::to_string(end - start) +
                   " characters between dots; a part has at most " + std::to_string(kMaxHostLabelLength) +
                   ". It was not used.";
        start = end + 1;
    }
    return CString();
}
