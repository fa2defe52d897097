// The registry helpers over the platform's registry calls.
#include "utils/RegistryHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Module.h"
#include "platform/Process.h"
#include "utils/LibraryStartup.h"

namespace {

// The installed emulators are looked up under this fixed text whatever the library's prefix.
constexpr const char* kInstalledEmulators = "Software\\Corvane\\Quorbis 2007\\Common\\Emulators";
constexpr const char* kKeyClass = "KV95";
// Enumerated names are read into a buffer of this size; a longer name ends the list.
constexpr DWORD kEnumNameSize = 256;

CString EffectivePath(LPCSTR subKey, int prefix, const char* branch = "") {
    CString path = subKey ? subKey : "";
    return prefix ? GetRegistryRoot() + branch + path : path;
}

CString Upper(CString text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Closes a key when the scope ends.
struct OpenKey {
    HKEY key = nullptr;
    ~OpenKey() {
        if (key)
            RegCloseKey(key);
    }
};

enum class ReadOutcome { Done, Missing, EmptyText };

// Steps 3 to 6 of a read on an open key: size query, type check and the read itself. result receives
// the helper's result; Missing and EmptyText tell the caller that a fall-back may follow. Type, size and
// data come from one query when the value fits the local buffer (most do), from a second otherwise.
ReadOutcome ReadOpenKey(HKEY key, LPCSTR valueName, DWORD type, bool intoString, void* data, UINT size,
                        UINT& result) {
    result = 0;
    DWORD storedType = 0, storedSize = 0;
    if (!data) {
        if (RegQueryValueEx(key, valueName, nullptr, &storedType, nullptr, &storedSize) == ERROR_SUCCESS)
            result = storedSize;
        return ReadOutcome::Done;
    }
    BYTE local[512];
    std::unique_ptr<BYTE[]> large;
    const BYTE* bytes = local;
    storedSize = sizeof local;
    LONG rc = RegQueryValueEx(key, valueName, nullptr, &storedType, local, &storedSize);
    if (rc == ERROR_MORE_DATA) {
        if (storedType != type)
            return ReadOutcome::Done;
        large.reset(new (std::nothrow) BYTE[storedSize + 1]);
        if (!large)
            return ReadOutcome::Done;
        DWORD got = storedSize;
        if (RegQueryValueEx(key, valueName, nullptr, &storedType, large.get(), &got) != ERROR_SUCCESS ||
            storedType != type)
            return ReadOutcome::Done;
        storedSize = got;
        bytes = large.get();
    } else if (rc != ERROR_SUCCESS) {
        return ReadOutcome::Missing;
    }
    if (storedType != type)
        return ReadOutcome::Done;
    if (intoString) {
        auto* text = reinterpret_cast<const char*>(bytes);
        *static_cast<CString*>(data) = CString(text, strnlen(text, storedSize));
        result = storedSize;
        return storedSize == 0 || text[0] == '\0' ? ReadOutcome::EmptyText : ReadOutcome::Done;
    }
    if (type == REG_BINARY) {
        // A short buffer is left alone: the caller compares the size returned with its own.
        result = storedSize;
        if (size >= storedSize && storedSize > 0)
            std::memcpy(data, bytes, storedSize);
        return ReadOutcome::Done;
    }
    // Other raw types: never past the caller's buffer, whose size is given or implied by the type.
    UINT capacity = size ? size : (type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN ? 4u : 0u);
    if (storedSize > capacity)
        return ReadOutcome::Done;
    if (storedSize > 0)
        std::memcpy(data, bytes, storedSize);
    result = storedSize;
    return ReadOutcome::Done;
}

// The server and shared reads: no second attempt at the path and no fall-back.
// Opens a key for reading; a path reads alike with or without one final backslash.
bool OpenForReading(HKEY root, const CString& path, OpenKey& key) {
    const LONG rc = RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key.key);
    if (rc == ERROR_SUCCESS)
        return true;
    // When the key is merely missing, the other spelling names the same missing key (unless the path
    // ends in two backslashes).
    const bool sameKey = rc == ERROR_FILE_NOT_FOUND && !path.empty() &&
                         !(path.size() >= 2 && path.compare(path.size() - 2, 2, "\\\\") == 0);
    if (sameKey)
        return false;
    const CString toggled =
        !path.empty() && path.back() == '\\' ? path.substr(0, path.size() - 1) : path + "\\";
    return RegOpenKeyEx(root, toggled.c_str(), 0, KEY_READ, &key.key) == ERROR_SUCCESS;
}

UINT ReadPlain(HKEY root, const CString& path, LPCSTR valueName, int type, void* data, UINT size) {
    OpenKey key;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key.key) != ERROR_SUCCESS)
        return 0;
    UINT result = 0;
    ReadOpenKey(key.key, valueName, static_cast<DWORD>(type & ~REG_CSTRING), (type & REG_CSTRING) != 0, data,
                size, result);
    return result;
}

BOOL WriteValue(HKEY root, const CString& path, LPCSTR valueName, int type, const void* data, UINT size) {
    OpenKey key;
    if (RegCreateKeyEx(root, path.c_str(), 0, kKeyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &key.key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    LONG rc;
    if (type & REG_CSTRING) {
        const CString empty;
        const CString& text = data ? *static_cast<const CString*>(data) : empty;
        rc = RegSetValueEx(key.key, valueName, 0, static_cast<DWORD>(type & ~REG_CSTRING),
                           reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    } else {
        DWORD bytes = type == REG_BINARY ? size : GetRegDataSize(type, data);
        rc = RegSetValueEx(key.key, valueName, 0, static_cast<DWORD>(type), static_cast<const BYTE*>(data),
                           bytes);
    }
    return rc == ERROR_SUCCESS;
}

void DeleteValue(HKEY root, const CString& path, LPCSTR valueName) {
    OpenKey key;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_SET_VALUE, &key.key) == ERROR_SUCCESS)
        RegDeleteValue(key.key, valueName);
}

CStringArray* EnumNames(HKEY root, const CString& path, bool values) {
    OpenKey key;
    if (RegOpenKeyEx(root, path.c_str(), 0, values ? KEY_QUERY_VALUE : KEY_ENUMERATE_SUB_KEYS, &key.key) !=
        ERROR_SUCCESS)
        return nullptr;
    auto names = std::make_unique<CStringArray>();
    for (DWORD index = 0;; ++index) {
        char name[kEnumNameSize];
        DWORD length = kEnumNameSize;
        LONG rc = values ? RegEnumValue(key.key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                         : RegEnumKeyEx(key.key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        names->emplace_back(name, length);
    }
    return names->empty() ? nullptr : names.release();
}

} // namespace

UINT GetRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, void* data, UINT size, int prefix) {
    RegValueRead value{valueName, type, data, size, 0};
    GetRegValues(root, subKey, &value, 1, prefix);
    return value.result;
}

void GetRegValues(HKEY root, LPCSTR subKey, RegValueRead* values, UINT count, int prefix) {
    const CString path = EffectivePath(subKey, prefix);
    const bool currentUser = root == HKEY_CURRENT_USER;
    OpenKey key;
    const bool open = OpenForReading(root, path, key);
    OpenKey fallBackKey;
    int fallBack = 0; // 1 open, -1 missing, 0 not tried yet
    for (UINT i = 0; i < count; ++i) {
        RegValueRead& value = values[i];
        const auto rawType = static_cast<DWORD>(value.type & ~REG_CSTRING);
        const bool intoString = (value.type & REG_CSTRING) != 0;
        value.result = 0;
        if (open && ReadOpenKey(key.key, value.name, rawType, intoString, value.data, value.size,
                                value.result) == ReadOutcome::Done)
            continue;
        if (!currentUser)
            continue;
        // The default user's answer is the answer: an empty text of the user's own counts as found only
        // when the default user has the value (empty or not).
        value.result = 0;
        if (fallBack == 0)
            fallBack = OpenForReading(HKEY_USERS, ".Default\\" + path, fallBackKey) ? 1 : -1;
        if (fallBack > 0)
            ReadOpenKey(fallBackKey.key, value.name, rawType, intoString, value.data, value.size,
                        value.result);
    }
}

UINT GetServerRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, void* data, UINT size,
                       int prefix) {
    return ReadPlain(root, EffectivePath(subKey, prefix, "Server\\"), valueName, type, data, size);
}

UINT GetSharedRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, void* data, UINT size,
                       int prefix) {
    return ReadPlain(root, EffectivePath(subKey, prefix, "Shared\\"), valueName, type, data, size);
}

BOOL SetRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, const void* data, UINT size,
                 int prefix) {
    return WriteValue(root, EffectivePath(subKey, prefix), valueName, type, data, size);
}

BOOL SetServerRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, const void* data, UINT size,
                       int prefix) {
    return WriteValue(root, EffectivePath(subKey, prefix, "Server\\"), valueName, type, data, size);
}

BOOL SetSharedRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, const void* data, UINT size,
                       int prefix) {
    return WriteValue(root, EffectivePath(subKey, prefix, "Shared\\"), valueName, type, data, size);
}

void DeleteRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int prefix) {
    DeleteValue(root, EffectivePath(subKey, prefix), valueName);
}

void DeleteServerRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int prefix) {
    DeleteValue(root, EffectivePath(subKey, prefix, "Server\\"), valueName);
}

void DeleteSharedRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int prefix) {
    DeleteValue(root, EffectivePath(subKey, prefix, "Shared\\"), valueName);
}

LONG DeleteRegKey(HKEY root, LPCSTR subKey, int prefix) {
    return RegDeleteKey(root, EffectivePath(subKey, prefix).c_str());
}

LONG SaveRegistryBranch(HKEY root, LPCSTR subKey, LPCSTR fileName, int prefix) {
    OpenKey key;
    LONG rc = RegOpenKeyEx(root, EffectivePath(subKey, prefix).c_str(), 0, KEY_READ, &key.key);
    if (rc != ERROR_SUCCESS)
        return rc;
    return RegSaveKey(key.key, fileName, nullptr);
}

CStringArray* EnumRegKey(HKEY root, LPCSTR subKey, int prefix) {
    return EnumNames(root, EffectivePath(subKey, prefix), false);
}

CStringArray* EnumServerRegKey(HKEY root, LPCSTR subKey, int prefix) {
    return EnumNames(root, EffectivePath(subKey, prefix, "Server\\"), false);
}

CStringArray* EnumSharedRegKey(HKEY root, LPCSTR subKey, int prefix) {
    return EnumNames(root, EffectivePath(subKey, prefix, "Shared\\"), false);
}

CStringArray* EnumRegValues(HKEY root, LPCSTR subKey, int prefix) {
    return EnumNames(root, EffectivePath(subKey, prefix), true);
}

BOOL IsRegistryWriteable(HKEY root) {
    CString name = "QRTTEST" + std::to_string(GetCurrentProcessId());
    HKEY key = nullptr;
    if (RegCreateKeyEx(root, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(key);
    RegDeleteKey(root, name.c_str());
    return TRUE;
}

void UpgradeUserLevel() {
    auto upgrade = [](HKEY root, const CString& key, int prefix) {
        CString text;
        GetRegValue(root, key.c_str(), "user level", REG_SZ + REG_CSTRING, &text, 0, prefix);
        if (text.empty())
            return;
        DWORD level = std::strtol(text.c_str(), nullptr, 10) != 0 ? 0 : 3;
        DeleteRegValue(root, key.c_str(), "user level", prefix);
        SetRegValue(root, key.c_str(), "user level", REG_DWORD, &level, sizeof level, prefix);
    };
    upgrade(HKEY_USERS, ".Default\\" + GetRegistryRoot() + "Common\\Emulators\\", 0);
    upgrade(HKEY_CURRENT_USER, "Common\\Emulators\\", 1);
}

BOOL GetTerminalNameFromDLLName(LPCSTR libraryName, CString* terminalName) {
    OpenKey emulators;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kInstalledEmulators, 0, KEY_READ, &emulators.key) != ERROR_SUCCESS)
        return TRUE;
    DWORD longest = 0;
    if (RegQueryInfoKey(emulators.key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return TRUE;
    CString wanted = Upper(libraryName ? libraryName : "");
    std::unique_ptr<char[]> name(new char[longest + 1]);
    for (DWORD index = 0;; ++index) {
        DWORD length = longest + 1;
        LONG rc = RegEnumKeyEx(emulators.key, index, name.get(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA)
            continue; // a longer name added since the count: not one we can hold
        if (rc != ERROR_SUCCESS)
            break;
        CString dllName;
        CString key = CString("Common\\Emulators\\") + name.get();
        GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "dll name", REG_SZ + REG_CSTRING, &dllName, 0, 1);
        if (Upper(dllName) == wanted) {
            if (terminalName)
                *terminalName = name.get();
            break;
        }
    }
    return TRUE;
}

BOOL GetProtocolDLLName(LPCSTR protocolName, LPSTR buffer, UINT size) {
    if (!buffer || size == 0)
        return FALSE;
    CString dllName;
    CString key = CString("common\\protocols\\") + (protocolName ? protocolName : "");
    if (GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "dll name", REG_SZ + REG_CSTRING, &dllName, 0, 1) == 0)
        return FALSE;
    size_t n = std::min<size_t>(dllName.size(), size - 1);
    std::memcpy(buffer, dllName.data(), n);
    buffer[n] = '\0';
    return TRUE;
}

int GetInstallationDirectory(CString* directory) {
    if (directory)
        *directory = GetProgramFolder() + "/";
    return 0;
}

DWORD GetRegDataSize(int type, const void* data) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        return data ? static_cast<DWORD>(std::strlen(static_cast<const char*>(data)) + 1) : 0;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        return 4;
    default:
        return 0;
    }
}
