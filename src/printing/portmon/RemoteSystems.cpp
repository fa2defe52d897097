// Remote system lists and defaults.
#include "printing/portmon/RemoteSystems.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/UserName.h"
#include "printing/portmon/CPrinterPort.h"
#include "utils/LibraryStartup.h"
#include "utils/MRUList.h"

namespace {

constexpr DWORD kRemoteSystemLimit = 20;
const char* const kRemotePrinterHosts = "Software\\Corvane\\ZN95\\Remote Printer MRUHosts";

// Built from GetRegistryRoot() on each call. The host list is the "MRU List" value under this key,
// and each host's users are a list named after the host under the same key.
CString RemoteSystemKey() {
    return GetRegistryRoot() + "Common\\Remote System MRU";
}

// Reads one profile value into a buffer of size bytes and trims it to the count
// GetPrivateProfileString returns, so no padding NULs remain. For example, size 10 and a stored
// "AF_INET" give n = 7 and a 7-character result. A missing key yields fallback.
CString Profile(const char* file, const CString& section, const CString& key, const char* fallback,
                DWORD size) {
    std::string buffer(size, '\0');
    const DWORD n =
        GetPrivateProfileString(section.c_str(), key.c_str(), fallback, buffer.data(), size, file);
    buffer.resize(n);
    return buffer;
}

// Any text whose first character is y or Y counts as yes, so "yes", "Y" and "yeah" all pass; empty
// text is no.
bool StartsWithYes(const CString& text) {
    return !text.empty() && (text[0] == 'y' || text[0] == 'Y');
}

// Whole-string, case-insensitive compare. The four-iterator std::equal returns false when the
// lengths differ. Bytes are cast to unsigned char before tolower, which requires that for values
// above 127.
bool EqualsNoCase(const CString& a, const char* b) {
    return std::equal(a.begin(), a.end(), b, b + std::strlen(b), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The port name's first word up to a byte no queue holds, cut to at most limit bytes in whole UTF-8
// characters.
CString ProposedQueue(const CString& portName, size_t limit) {
    // Everything from the first control byte (below space) or DEL onward is dropped, along with
    // anything after the first space.
    CString queue = FirstWord(portName);
    const auto refused =
        std::find_if(queue.begin(), queue.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; });
    queue.erase(refused, queue.end());
    // When too long, the cut steps back from limit past UTF-8 continuation bytes (10xxxxxx), so no
    // character is split. For example, with limit 99 and fifty two-byte "ü" (100 bytes), queue[99]
    // is a continuation byte, so cut becomes 98, leaving 49 letters.
    if (queue.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(queue[cut]) & 0xC0) == 0x80)
            --cut;
        queue.resize(cut);
    }
    return queue;
}

} // namespace

// Appends after whatever the caller already holds and returns only the number read, not the
// array's new size.
int GetMRUHosts(CStringArray& hosts) {
    const CStringArray stored = ReadMRUListEntries(HKEY_CURRENT_USER, RemoteSystemKey().c_str(), "MRU List");
    hosts.insert(hosts.end(), stored.begin(), stored.end());
    return static_cast<int>(stored.size());
}

void AddRemoteSystem(const CString& host, const CString& user) {
    const CString key = RemoteSystemKey();
    // The host enters the MRU even when empty. Only the per-host user list is skipped then,
    // because the host string becomes that list's name.
    AddMRUListEntry(HKEY_CURRENT_USER, key.c_str(), "MRU List", host.c_str(), kRemoteSystemLimit, FALSE);
    if (!host.empty())
        AddMRUListEntry(HKEY_CURRENT_USER, key.c_str(), host.c_str(), user.c_str(), kRemoteSystemLimit,
                        FALSE);
}

CString GetHostUser(const RemoteSystemVariant& variant, const CString& host) {
    CString user;
    // The Harlow variant reads "username" from section "quorbis-<host>". Otherwise the user is the
    // head of the host's own list, which is the last one AddRemoteSystem stored.
    if (variant.harlow) {
        user = Profile("quorb.ini", "quorbis-" + host, "username", "", 100);
    } else if (!host.empty()) {
        const CStringArray users =
            ReadMRUListEntries(HKEY_CURRENT_USER, RemoteSystemKey().c_str(), host.c_str());
        if (!users.empty())
            user = users.front();
    }
    // Falls back to the logon name when nothing is stored or the stored value is empty. If
    // GetUserName fails, the result stays empty.
    if (user.empty()) {
        char name[100] = {};
        DWORD size = sizeof name;
        if (GetUserName(name, &size))
            user = name;
    }
    // Cuts by bytes, not characters, so the result never exceeds 99 bytes.
    return user.substr(0, 99);
}

CString FirstWord(const CString& text) {
    // find returns npos when there is no space, so the whole text comes back; a leading space
    // gives an empty result.
    return text.substr(0, text.find(' '));
}

CString DefaultQueue(const CString& portName) {
    return ProposedQueue(portName, kPortValueBytes);
}

CString MakeDefaultHssCommand(const CString& portName) {
    // The queue gets only the bytes left after the fixed prefix and suffix, so the whole command
    // stays within kPortValueBytes.
    const CString before = "lp -c -d ", after = " %R;rm %R";
    return before + ProposedQueue(portName, kPortValueBytes - before.size() - after.size()) + after;
}

bool IsNodeOnTcpIp(const RemoteSystemVariant& variant, const CString& node) {
    // Outside the Harlow variant, every node counts as TCP/IP.
    if (!variant.harlow)
        return true;
    // A node with no transport entry counts as TCP/IP. A transport not listed in "ziz-transports"
    // does not. A listed transport qualifies when its family is AF_INET, and a missing family also
    // defaults to AF_INET.
    const CString transport = Profile("quorb.ini", "quorbis-nodes", node, "", 100);
    if (transport.empty())
        return true;
    if (Profile("ziz.ini", "ziz-transports", transport, "", 10).empty())
        return false;
    return Profile("ziz.ini", transport + "-transport", "family", "AF_INET", 10) == "AF_INET";
}

bool IsHostSupportAvailable(const RemoteSystemVariant& variant, const CString& host) {
    // Outside the Harlow variant, the host is ignored and only the installed flag decides.
    if (!variant.harlow)
        return variant.hostSupportInstalled;
    return StartsWithYes(Profile("quorb.ini", "quorbis-" + host, "hostsupport", "no", 100));
}

int GetNodeList(const RemoteSystemVariant& variant, CStringArray& nodes) {
    nodes.clear();
    std::string names(8192, '\0');
    // A null key makes GetPrivateProfileString return every key name of the section, each ending
    // in NUL, with an extra NUL after the last. n excludes that final NUL.
    const DWORD n = GetPrivateProfileString("quorbis-nodes", nullptr, "", names.data(), 8192, "quorb.ini");
    for (size_t start = 0; start < n;) {
        const size_t end = names.find('\0', start);
        const CString node = names.substr(start, end - start);
        start = end + 1;
        // An empty name is the double NUL that ends the list.
        if (node.empty())
            break;
        // Nodes whose value is "local", in any case, are skipped. The rest are kept if TCP/IP or
        // if they have host support.
        if (EqualsNoCase(Profile("quorb.ini", "quorbis-nodes", node, "", 100), "local"))
            continue;
        if (IsNodeOnTcpIp(variant, node) || IsHostSupportAvailable(variant, node))
            nodes.push_back(node);
    }
    return static_cast<int>(nodes.size());
}

void AddRemotePrinterHost(const CString& host, const CString& user, CStringArray& hosts) {
    hosts.insert(hosts.begin(), host);
    // The search starts after the new head, so it finds the older copy; only that one copy is
    // removed.
    auto later = std::find(hosts.begin() + 1, hosts.end(), host);
    if (later != hosts.end())
        hosts.erase(later);
    HKEY key = nullptr;
    // The list is kept only where the key was made by an installation that reads it.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRemotePrinterHosts, 0,
                     KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key) != ERROR_SUCCESS)
        return;
    // The limit defaults to 10 when "MRULimit" is missing or not a REG_DWORD.
    DWORD limit = 10;
    DWORD size = sizeof limit;
    DWORD type = 0;
    if (RegQueryValueEx(key, "MRULimit", nullptr, &type, reinterpret_cast<LPBYTE>(&limit), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        limit = 10;
    // Each host trimmed from the list also loses its user value, so the registry holds users only
    // for listed hosts.
    while (hosts.size() > limit) {
        RegDeleteValue(key, hosts.back().c_str());
        hosts.pop_back();
    }
    // The user is stored under a value named after the host, with its terminating NUL counted in
    // the size.
    if (limit != 0)
        RegSetValueEx(key, host.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(user.c_str()),
                      static_cast<DWORD>(user.size() + 1));
    // Hosts are joined with commas in list order, newest first.
    CString joined;
    for (const auto& entry : hosts)
        joined += (joined.empty() ? "" : ",") + entry;
    RegSetValueEx(key, "MRUList", 0, REG_SZ, reinterpret_cast<const BYTE*>(joined.c_str()),
                  static_cast<DWORD>(joined.size() + 1));
    RegCloseKey(key);
}
