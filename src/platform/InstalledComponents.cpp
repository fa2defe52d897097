// The first-run registration of installed components: parses the shipped component table and writes it
// into the local-machine hive through the registry calls.
#include "platform/InstalledComponents.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Registry.h"

namespace {

// The parent keys of the components below "Common"; section names in the table match these without
// regard to case, and each key is created even when the table lists nothing under it.
constexpr const char* kParents[] = {"Emulators", "Keyboards", "protocols"};
// Programs that others start by their Windows name, as an installer registers them.
constexpr const char* kAppPaths = "App Paths";
constexpr const char* kAppPathsRoot = "Software\\Microsoft\\Windows\\CurrentVersion";
// The classes part: file types and the servers containers insert objects of ("Classes\CLSID\{...}").
constexpr const char* kClasses = "Classes";
// The ping program's services ("Ping\Services\<name>"), below the product root rather than "Common".
constexpr const char* kPing = "Ping";
constexpr const char* kProductRoot = "Software\\Corvane\\Quorbis 2007";
// What the installation gives the default user, so that new users start where a person expects: the
// VT100 emulation and a Telnet connection. Installed emulations and protocols enumerate by name (AT386
// before VT100, "modem" before "telnet"), and the first would be taken otherwise.
struct DefaultUserValue {
    // An empty key names "Common" itself, and an empty name means the key's default value.
    const char* key; // below the product's "Common" key
    const char* name;
    const char* text;
};
// The first entry sets the default value of "Common\Emulators". The second sets a named value on
// "Common" itself.
constexpr DefaultUserValue kDefaultUserValues[] = {{"Emulators", "", "VT100"},
                                                   {"", "MRU Protocol", "telnet"}};

// Strips spaces, tabs and carriage returns at both ends, so CRLF lines parse like LF lines: "
// VT100 \r" gives "VT100", and a blank line gives an empty string.
CString Trim(const CString& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == CString::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Folds only ASCII a to z to upper case, so "PROTOCOLS" equals "protocols"; strings of different
// lengths never match.
bool EqualNoCase(const CString& a, const CString& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The marker holds a digest of the table (FNV-1a, 64 bits), so a changed table registers again.
CString Digest(const CString& text) {
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char buffer[17];
    // Always sixteen hex digits with leading zeros, plus the NUL the 17-byte buffer keeps room
    // for.
    std::snprintf(buffer, sizeof buffer, "%016llx", hash);
    return buffer;
}

bool ParseDword(const CString& text, DWORD& value) {
    // An empty text or one starting with a sign is refused before strtoull, which would otherwise
    // accept either sign.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes C notation: "0x10" gives 16, "010" gives 8 and "10" gives 10. Trailing text
    // leaves end short of the terminator and fails, as does a value above 32 bits or one that sets
    // errno.
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    value = static_cast<DWORD>(v);
    return true;
}

// Returns the digest recorded by the last complete registration. It returns an empty string when
// the key or value is missing or not REG_SZ; an empty string never equals a digest, so
// registration then runs.
CString MarkerValue() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kInstalledComponentsRoot, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    CString text;
    DWORD type = 0, size = 0;
    // The first query only learns the size; the second reads into a buffer of that size.
    if (RegQueryValueEx(key, kInstalledComponentsMarker, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        text.resize(size);
        if (RegQueryValueEx(key, kInstalledComponentsMarker, nullptr, &type,
                            reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
            text.clear();
        // The stored size counts the terminating NUL, so the text is cut at the first NUL to
        // compare equal with the digest.
        text.resize(text.find('\0') == CString::npos ? text.size() : text.find('\0'));
    }
    RegCloseKey(key);
    return text;
}

// Creates the key if needed and writes each value over what is there. A failed value skips the
// values after it and makes the result false.
bool WriteKey(const CString& path, const std::vector<InstalledComponentValue>& values) {
    HKEY key = nullptr;
    const bool appPath = path.compare(0, std::strlen(kAppPaths) + 1, CString(kAppPaths) + "\\") == 0;
    const bool classes = path.compare(0, std::strlen(kClasses) + 1, CString(kClasses) + "\\") == 0;
    const bool ping = path.compare(0, std::strlen(kPing) + 1, CString(kPing) + "\\") == 0;
    // The path's first part picks the hive and root. "Classes\CLSID\{...}" becomes "CLSID\{...}"
    // under HKEY_CLASSES_ROOT, "Ping\..." goes below the product root, and "App Paths\..." goes
    // below the Windows CurrentVersion key. An empty path is "Common" itself, and anything else,
    // such as "Emulators\VT100", goes below "Common".
    CString full = classes        ? path.substr(std::strlen(kClasses) + 1)
                   : ping         ? CString(kProductRoot) + "\\" + path
                   : appPath      ? CString(kAppPathsRoot) + "\\" + path
                   : path.empty() ? CString(kInstalledComponentsRoot)
                                  : CString(kInstalledComponentsRoot) + "\\" + path;
    if (RegCreateKeyEx(classes ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr,
                       REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (const auto& v : values)
        ok = ok && RegSetValueEx(key, v.name.c_str(), 0, v.type, v.data.data(),
                                 static_cast<DWORD>(v.data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Sets a default user's value unless one is there already.
bool SetDefaultUserValue(const DefaultUserValue& value) {
    HKEY key = nullptr;
    CString path = CString(".Default\\") + kInstalledComponentsRoot;
    // A key of "Emulators" gives ".Default\<root>\Emulators"; an empty key leaves the path at the
    // root.
    if (*value.key)
        path += CString("\\") + value.key;
    if (RegCreateKeyEx(HKEY_USERS, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    DWORD valueType = 0, size = 0;
    // A missing value, or one of at most one byte such as an empty string's lone NUL, counts as
    // unset. Any other value is kept as it is.
    if (RegQueryValueEx(key, value.name, nullptr, &valueType, nullptr, &size) != ERROR_SUCCESS || size <= 1)
        ok = RegSetValueEx(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text),
                           static_cast<DWORD>(std::strlen(value.text) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

} // namespace

// Reads the table line by line: a bracketed section opens a key, and "name = value" lines add to
// the last key opened. The first bad line stops parsing with keys emptied, so a caller never gets
// part of a table.
bool ParseInstalledComponents(const CString& text, std::vector<InstalledComponentKey>& keys, CString& error) {
    keys.clear();
    size_t lineNumber = 0;
    size_t pos = 0;
    auto fail = [&](const char* what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        keys.clear();
        return false;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        CString line = Trim(text.substr(pos, end == CString::npos ? CString::npos : end - pos));
        pos = end == CString::npos ? text.size() : end + 1;
        // Counted before any line is skipped, so the number in an error is the line's place in the
        // text, from 1, with blank and comment lines included.
        ++lineNumber;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']')
                return fail("section without ]");
            CString path = Trim(line.substr(1, line.size() - 2));
            size_t slash = path.find('\\');
            if (slash == CString::npos || slash + 1 >= path.size())
                return fail(
                    "a section names Emulators\\, Keyboards\\, protocols\\ or App Paths\\ and a component");
            CString parent = path.substr(0, slash);
            const char* canonical = nullptr;
            // The canonical spelling is stored, not the file's, so "[emulators\VT100]" still
            // writes below "Emulators".
            for (const char* p : kParents)
                if (EqualNoCase(parent, p))
                    canonical = p;
            if (EqualNoCase(parent, kAppPaths))
                canonical = kAppPaths;
            if (EqualNoCase(parent, kClasses))
                canonical = kClasses;
            if (EqualNoCase(parent, kPing))
                canonical = kPing;
            if (!canonical)
                return fail(
                    "a section names Emulators\\, Keyboards\\, protocols\\ or App Paths\\ and a component");
            CString component = path.substr(slash + 1);
            // A class's keys lie deeper: "CLSID\{...}\LocalServer32"; so do the ping services.
            if (canonical != kClasses && canonical != kPing && component.find('\\') != CString::npos)
                return fail("a component name holds no backslash");
            // A repeated section opens a second entry for the same key. Both are written in order,
            // so later values overwrite earlier ones of the same name.
            keys.push_back({CString(canonical) + "\\" + component, {}});
            continue;
        }
        if (keys.empty())
            return fail("value outside a section");
        size_t equals = line.find('=');
        if (equals == CString::npos)
            return fail("a value line is name = value");
        InstalledComponentValue value;
        value.name = Trim(line.substr(0, equals));
        CString data = Trim(line.substr(equals + 1));
        if (value.name.empty())
            return fail("a value needs a name");
        if (value.name == "@") // the key's default value, as registry files write it
            value.name.clear();
        // "dword:" must be lower case and start the data. "dword: 0x10" becomes the four bytes 10
        // 00 00 00, lowest byte first.
        if (data.compare(0, 6, "dword:") == 0) {
            DWORD number = 0;
            if (!ParseDword(Trim(data.substr(6)), number))
                return fail("dword: takes a number from 0 to 0xFFFFFFFF");
            value.type = REG_DWORD;
            for (int i = 0; i < 4; ++i)
                value.data.push_back(static_cast<BYTE>(number >> (8 * i)));
        } else {
            value.type = REG_SZ;
            // Any other data is taken as it stands, quotes included, with a NUL added: "VT100"
            // becomes six bytes.
            value.data.assign(data.begin(), data.end());
            value.data.push_back(0);
        }
        keys.back().values.push_back(std::move(value));
    }
    return true;
}

BOOL RegisterInstalledComponents(const CString& table, bool force) {
    // A table registered before was read whole then: every start after that only compares digests.
    CString digest = Digest(table);
    // The digest covers the whole text before parsing, so any change to the table, even to a
    // comment, registers it again.
    if (!force && MarkerValue() == digest)
        return TRUE;
    std::vector<InstalledComponentKey> keys;
    CString error;
    if (!ParseInstalledComponents(table, keys, error)) {
        std::fprintf(stderr, "installed components: %s\n", error.c_str());
        return FALSE;
    }
    bool ok = true;
    // Parents go first so their keys exist even with an empty table. After the first failed write,
    // the && skips every later one.
    for (const char* parent : kParents)
        ok = ok && WriteKey(parent, {});
    for (const auto& key : keys)
        ok = ok && WriteKey(key.path, key.values);
    if (!ok)
        return FALSE;
    // Default-user values are set only once every component key is written; a failure here also
    // leaves the marker unset.
    for (const DefaultUserValue& value : kDefaultUserValues)
        if (!SetDefaultUserValue(value))
            return FALSE;
    // The marker is written last, as a REG_SZ with its NUL on "Common" (the empty path), so it
    // records a table only after every other write succeeded.
    std::vector<BYTE> marker(digest.begin(), digest.end());
    marker.push_back(0);
    return WriteKey("", {{kInstalledComponentsMarker, REG_SZ, marker}}) ? TRUE : FALSE;
}

BOOL RegisterInstalledComponents(bool force) {
    return RegisterInstalledComponents(InstalledComponentsData(), force);
}
