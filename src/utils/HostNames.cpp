// Host name limits (HostNames.h).
#include "utils/HostNames.h"

#include <string>

namespace {

// How much of a refused name the message repeats.
constexpr size_t kShownLength = 64;

CString Quoted(const CString& host) {
    return "\"" + (host.size() <= kShownLength ? host : host.substr(0, kShownLength) + "...") + "\"";
}

} // namespace

CString HostNameRefusal(const CString& host) {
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
