// Host access lists: loading, host identities and the allow/deny decision.
#include "utils/HostAccessList.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/HostNames.h"
#include "utils/CSortStringArray.h"
#include "utils/CURL.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr const char* kAllowedKey = "Sentry\\Allowed";
constexpr const char* kDisallowedKey = "Sentry\\Disallowed";

// The schemes a disallowed "<scheme>:" entry can switch off.
bool IsSwitchableScheme(int scheme) {
    return scheme == URL_SCHEME_HTTP || scheme == URL_SCHEME_FTP || scheme == URL_SCHEME_TELNET ||
           scheme == URL_SCHEME_GOPHER || scheme == URL_SCHEME_NEWS;
}

// Everything a host text is known as.
struct HostIdentity {
    std::set<CString> names;
    std::set<CString> addresses;
    CString firstAddress;
    CString canonicalName;
};

struct AccessState {
    bool loaded = false;
    std::unique_ptr<CStringArray> allowed;
    std::unique_ptr<CStringArray> disallowed;
    std::set<int> refusedSchemes;
    bool refuseAll = false;
    CString domain;
};

std::mutex g_stateGuard;
AccessState g_state; // guarded by g_stateGuard

// Look-ups run outside every lock: a slow name holds up only the callers that wait for that name.
std::mutex g_identityGuard;
std::map<CString, std::shared_future<HostIdentity>>
    g_identities; // by lower-case host; guarded by g_identityGuard

CString Lower(CString text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Four decimal numbers of 0 to 255 separated by dots; the address in its plain form.
bool ParseDottedAddress(const CString& text, CString& plain) {
    int parts[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        size_t digits = 0;
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + (text[at++] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255)
            return false;
        parts[i] = value;
        if (i < 3) {
            if (at >= text.size() || text[at] != '.')
                return false;
            ++at;
        }
    }
    if (at != text.size())
        return false;
    plain = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
            std::to_string(parts[3]);
    return true;
}

HostIdentity LookUpIdentity(const CString& host) {
    HostIdentity identity;
    identity.names.insert(host);
    CString address;
    HostNameEntry entry;
    if (ParseDottedAddress(host, address)) {
        identity.addresses.insert(address);
        identity.firstAddress = address;
        HostNameEntry confirmation;
        if (LookUpHostAddress(address, &entry) && LookUpHostName(entry.officialName, &confirmation)) {
            for (const CString& confirmed : confirmation.addresses) {
                if (confirmed == address) {
                    identity.canonicalName = Lower(confirmation.officialName);
                    identity.names.insert(identity.canonicalName);
                    break;
                }
            }
        }
    } else if (LookUpHostName(host, &entry)) {
        identity.canonicalName = Lower(entry.officialName);
        identity.names.insert(identity.canonicalName);
        identity.addresses.insert(entry.addresses.begin(), entry.addresses.end());
        if (!entry.addresses.empty())
            identity.firstAddress = entry.addresses.front();
    }
    return identity;
}

// The identity of a host, looked up once per process; callers asking for a name being looked up wait
// for that look-up.
HostIdentity IdentityOf(const CString& host) {
    std::promise<HostIdentity> lookUp;
    std::shared_future<HostIdentity> answer;
    bool mine = false;
    {
        std::lock_guard lock(g_identityGuard);
        auto cached = g_identities.find(host);
        if (cached != g_identities.end()) {
            answer = cached->second;
        } else {
            answer = lookUp.get_future().share();
            g_identities.emplace(host, answer);
            mine = true;
        }
    }
    if (mine)
        lookUp.set_value(LookUpIdentity(host));
    return answer.get();
}

template <class Set> bool Intersect(const Set& a, const Set& b) {
    for (const auto& item : a)
        if (b.count(item))
            return true;
    return false;
}

// The host of a URL or entry as compared: lower case, with the domain after a name without a dot.
CString ComparableHost(CURL& url, const CString& domain) {
    CString host = url.GetSystem();
    if (host.find('.') == CString::npos && !domain.empty())
        host += "." + domain;
    return Lower(host);
}

// The directory lies at or below the entry's: a prefix that ends where a segment ends.
bool IsAtOrBelow(const CString& directory, const CString& entryDirectory) {
    if (directory.compare(0, entryDirectory.size(), entryDirectory) != 0)
        return false;
    return entryDirectory.empty() || entryDirectory.back() == '/' ||
           directory.size() == entryDirectory.size() || directory[entryDirectory.size()] == '/';
}

CString FindEntry(const CStringArray* list, const CString& urlText, const CString& listKey,
                  const CString& domain) {
    if (!list)
        return CString();
    CURL url(urlText.c_str());
    CString host = ComparableHost(url, domain);
    int port = url.GetPort();
    CString directory = url.GetDirectory();
    const HostIdentity urlIdentity = IdentityOf(host);
    const DWORD subFolderDefault = listKey == kDisallowedKey ? 0 : 1;
    for (const CString& entryText : *list) {
        CURL entry(entryText.c_str());
        const HostIdentity entryIdentity = IdentityOf(ComparableHost(entry, domain));
        if (!Intersect(entryIdentity.names, urlIdentity.names) &&
            !Intersect(entryIdentity.addresses, urlIdentity.addresses))
            continue;
        if (entry.GetPort() != port)
            continue;
        CString entryDirectory = entry.GetDirectory();
        if (entryDirectory == directory)
            return entryText;
        DWORD subFolders = subFolderDefault;
        CString key = listKey + "\\" + entryText;
        GetRegValue(HKEY_CURRENT_USER, key.c_str(), "AllowSubFolders", REG_DWORD, &subFolders,
                    sizeof subFolders, 1);
        if (subFolders == subFolderDefault && IsAtOrBelow(directory, entryDirectory))
            return entryText;
    }
    return CString();
}

} // namespace

void NNInitialise() {
    std::lock_guard lock(g_stateGuard);
    if (g_state.loaded)
        return;
    if (!g_state.allowed)
        g_state.allowed.reset(EnumRegKey(HKEY_CURRENT_USER, kAllowedKey, 1));
    if (!g_state.disallowed) {
        g_state.disallowed.reset(EnumRegKey(HKEY_CURRENT_USER, kDisallowedKey, 1));
        if (g_state.disallowed) {
            CStringArray& entries = *g_state.disallowed;
            for (size_t i = 0; i < entries.size();) {
                CURL entry(entries[i].c_str());
                CString schemeText;
                entry.GetScheme(schemeText);
                int scheme = entry.GetScheme();
                if (CompareNoCase(entries[i], "ALL") == 0) {
                    g_state.refuseAll = true;
                } else if (IsSwitchableScheme(scheme) && !schemeText.empty() &&
                           CompareNoCase(entries[i], schemeText + ":") == 0) {
                    g_state.refusedSchemes.insert(scheme);
                } else {
                    ++i;
                    continue;
                }
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    GetRegValue(HKEY_CURRENT_USER, "Sentry\\Domain", "DomainName", REG_SZ + REG_CSTRING, &g_state.domain, 0,
                1);
    g_state.loaded = true;
}

CString HostListRefusal(LPCSTR url) {
    if (!url || !*url)
        return CString();
    NNInitialise();
    // The lists are copied so that the look-ups below run without the lock.
    std::optional<CStringArray> allowed;
    std::optional<CStringArray> disallowed;
    bool refuseAll = false;
    std::set<int> refusedSchemes;
    CString domain;
    {
        std::lock_guard lock(g_stateGuard);
        if (!g_state.allowed && !g_state.disallowed)
            return CString();
        if (g_state.allowed)
            allowed = *g_state.allowed;
        if (g_state.disallowed)
            disallowed = *g_state.disallowed;
        refuseAll = g_state.refuseAll;
        refusedSchemes = g_state.refusedSchemes;
        domain = g_state.domain;
    }
    if (!FindEntry(allowed ? &*allowed : nullptr, url, kAllowedKey, domain).empty())
        return CString();
    CString reason;
    if (refuseAll)
        reason = "ALL";
    CURL parsed(url);
    int scheme = parsed.GetScheme();
    if (IsSwitchableScheme(scheme) && refusedSchemes.count(scheme))
        parsed.GetScheme(reason);
    if (reason.empty())
        reason = FindEntry(disallowed ? &*disallowed : nullptr, url, kDisallowedKey, domain);
    return reason;
}

void NNDeinitialise() {
    {
        std::lock_guard lock(g_stateGuard);
        g_state.allowed.reset();
        g_state.disallowed.reset();
    }
    std::lock_guard lock(g_identityGuard);
    g_identities.clear();
}

CString FindHostListEntry(const CStringArray* list, const CString& url, const CString& listKey) {
    CString domain;
    {
        std::lock_guard lock(g_stateGuard);
        domain = g_state.domain;
    }
    return FindEntry(list, url, listKey, domain);
}

void ResolveHost(const CString& text, CString& name, CString& address) {
    const HostIdentity identity = IdentityOf(Lower(text));
    if (!identity.canonicalName.empty())
        name = identity.canonicalName;
    if (!identity.firstAddress.empty())
        address = identity.firstAddress;
}
