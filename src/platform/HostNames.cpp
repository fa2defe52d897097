// Host-name look-ups through the system's resolver.
#include "platform/HostNames.h"

#include <atomic>
#include <mutex>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Forward and reverse IPv4 look-ups go to the resolver installed with SetHostNameResolver when one
// is set, and otherwise to getaddrinfo and getnameinfo. The resolver is read under the mutex but
// called outside it, so a slow look-up never holds up a swap. The ASCII-form converter is a plain
// function pointer kept in an atomic, so it is read and set without the lock.
std::mutex g_resolverGuard;
HostNameResolver g_resolver; // guarded by g_resolverGuard; empty: the system's resolver

// Returns a copy, so a resolver replaced during a look-up still finishes the call that began with
// it.
HostNameResolver CurrentResolver() {
    std::lock_guard lock(g_resolverGuard);
    return g_resolver;
}

BOOL SystemForward(const CString& name, HostNameEntry* entry) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* results = nullptr;
    // An empty name fails here without asking the name service.
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0 || !results)
        return FALSE;
    HostNameEntry found;
    // The name is copied before freeaddrinfo releases the list. The query itself stands in when
    // the service gives no canonical name.
    found.officialName = results->ai_canonname ? results->ai_canonname : name;
    for (addrinfo* at = results; at; at = at->ai_next) {
        if (at->ai_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        auto* address = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            CString dotted = text;
            bool seen = false;
            for (const CString& known : found.addresses)
                seen = seen || known == dotted;
            if (!seen)
                found.addresses.push_back(dotted);
        }
    }
    freeaddrinfo(results);
    // When the results hold only other families, the answer is FALSE and the entry stays
    // untouched.
    if (found.addresses.empty())
        return FALSE;
    if (entry)
        *entry = found;
    return TRUE;
}

BOOL SystemReverse(const CString& address, HostNameEntry* entry) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        return FALSE;
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a reverse name fail, instead of coming back as its own
    // digits.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, name,
                    sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return FALSE;
    if (entry) {
        entry->officialName = name;
        entry->addresses = {address};
    }
    return TRUE;
}

} // namespace

BOOL LookUpHostName(const CString& name, HostNameEntry* entry) {
    if (HostNameResolver resolver = CurrentResolver())
        return resolver(false, name, entry);
    return SystemForward(name, entry);
}

BOOL LookUpHostAddress(const CString& address, HostNameEntry* entry) {
    if (HostNameResolver resolver = CurrentResolver())
        return resolver(true, address, entry);
    return SystemReverse(address, entry);
}

HostNameResolver SetHostNameResolver(HostNameResolver resolver) {
    std::lock_guard lock(g_resolverGuard);
    HostNameResolver previous = std::move(g_resolver);
    g_resolver = std::move(resolver);
    return previous;
}

namespace {
std::atomic<AsciiHostNameConverter> g_asciiConverter{nullptr};
} // namespace

std::optional<CString> AsciiHostNameForm(const CString& name) {
    const AsciiHostNameConverter converter = g_asciiConverter.load();
    if (!converter)
        return std::nullopt;
    return converter(name);
}

void SetAsciiHostNameConverter(AsciiHostNameConverter converter) {
    g_asciiConverter.store(converter);
}
