// The server's settings; see LpdSettings.h.
#include "lpd/LpdSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "utils/RegistryHelpers.h"

namespace qrt::lpd {

// data starts at the fallback and is returned as the call leaves it; unlike ReadString, the call's
// result is not looked at.
DWORD ReadDword(const char* value, DWORD fallback, const CString& subKey) {
    DWORD data = fallback;
    GetRegValue(HKEY_CURRENT_USER, subKey.c_str(), value, REG_DWORD, &data, 0, 1);
    return data;
}

void WriteDword(const char* value, DWORD data, const CString& subKey) {
    SetRegValue(HKEY_CURRENT_USER, subKey.c_str(), value, REG_DWORD, &data, 0, 1);
}

// A zero result from GetRegValue makes the fallback the answer, whatever the call left in data.
CString ReadString(const char* value, const CString& fallback, const CString& subKey) {
    CString data;
    if (GetRegValue(HKEY_CURRENT_USER, subKey.c_str(), value, REG_SZ + REG_CSTRING, &data, 0, 1) == 0)
        return fallback;
    return data;
}

void WriteString(const char* value, const CString& data, const CString& subKey) {
    SetRegValue(HKEY_CURRENT_USER, subKey.c_str(), value, REG_SZ + REG_CSTRING, &data, 0, 1);
}

void DeleteValue(const char* value, const CString& subKey) {
    DeleteRegValue(HKEY_CURRENT_USER, subKey.c_str(), value, 1);
}

int DefaultPort() {
    return IsUserAnAdmin() ? kPrivilegedPort : kUserPort;
}

bool SameStoredSettings(const NetworkSettings& a, const NetworkSettings& b) {
    // Compares exactly the six fields that WriteNetworkSettings stores; the line timeout, data
    // window and rate fields take no part.
    return a.listenAddress == b.listenAddress && a.port == b.port && a.allowedHosts == b.allowedHosts &&
           a.maxJobBytes == b.maxJobBytes && a.maxControlBytes == b.maxControlBytes &&
           a.maxConnections == b.maxConnections;
}

NetworkSettings ReadNetworkSettings() {
    NetworkSettings s;
    s.listenAddress = ReadString("ListenAddress", s.listenAddress);
    // Read with 0 as fallback, so an absent value, a stored 0, anything above 65535 or a value
    // that turns negative as an int all land on DefaultPort.
    s.port = static_cast<int>(ReadDword("Port", 0));
    if (s.port <= 0 || s.port > 65535)
        s.port = DefaultPort();
    s.allowedHosts = ReadString("AllowedHosts", s.allowedHosts);
    // Sizes are stored in KiB: the fallback is the default shifted right by 10 and the result is
    // multiplied back, so a stored 2048 gives 2097152 bytes.
    s.maxJobBytes = ReadDword("MaxJobSize", static_cast<DWORD>(s.maxJobBytes >> 10)) * 1024ull;
    s.maxControlBytes =
        ReadDword("MaxControlFileSize", static_cast<DWORD>(s.maxControlBytes >> 10)) * 1024ull;
    DWORD connections = ReadDword("MaxConnections", static_cast<DWORD>(s.maxConnections));
    // Connections are kept within 1 to 4096: a stored 0 becomes 1, and 10000 becomes 4096.
    s.maxConnections = static_cast<int>(std::clamp<DWORD>(connections, 1, 4096));
    // A limit of 0 would refuse every job: such values fall back to the defaults.
    NetworkSettings defaults;
    if (s.maxJobBytes == 0)
        s.maxJobBytes = defaults.maxJobBytes;
    if (s.maxControlBytes == 0)
        s.maxControlBytes = defaults.maxControlBytes;
    return s;
}

void WriteNetworkSettings(const NetworkSettings& s) {
    WriteString("ListenAddress", s.listenAddress);
    WriteDword("Port", static_cast<DWORD>(s.port));
    WriteString("AllowedHosts", s.allowedHosts);
    // Written in KiB, so bytes short of a whole KiB are lost: a limit of 1500 bytes is stored as 1
    // and read back as 1024.
    WriteDword("MaxJobSize", static_cast<DWORD>(s.maxJobBytes >> 10));
    WriteDword("MaxControlFileSize", static_cast<DWORD>(s.maxControlBytes >> 10));
    WriteDword("MaxConnections", static_cast<DWORD>(s.maxConnections));
}

CString DefaultTraceFile() {
    return GetWindowsFolder() + "/QRTLPD.LOG";
}

namespace {

// Why a file or folder root is to take its settings from is not root's alone; empty when it is. Links are
// not followed.
CString NotRoots(const CString& path, bool folder) {
    struct stat status {};
    // A missing path gives no reason; any other lstat failure does, with the system's text.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? CString() : path + " cannot be examined (" + std::strerror(errno) + ")";
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return path + (folder ? " is not a folder" : " is not a plain file");
    // Compared with the effective user, which UntrustedSettings has already required to be root.
    if (status.st_uid != ::geteuid())
        return path + " is owned by user " + std::to_string(status.st_uid) + ", not by root";
    // Group or other write bits make a reason whatever the owner.
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return path + " may be written by other users";
    return {};
}

} // namespace

CString UntrustedSettings() {
    // Only a process running as root is checked; any other gets no reason.
    if (::geteuid() != 0)
        return {};
    const CString database = GetRegistryDatabasePath();
    // The settings folder is the database path up to its last slash.
    const CString folder = database.substr(0, database.find_last_of('/'));
    if (CString why = NotRoots(folder, true); !why.empty())
        return why;
    // Above it, nobody but root may move the folder away: a folder of root's that others may write is fine
    // only when it keeps them from moving what is not theirs (sticky, as /tmp).
    for (CString parent = folder; parent.size() > 1;) {
        // Climbs one slash at a time, and the max with 1 keeps the root itself: "/var/lib/qrt"
        // visits "/var/lib", "/var" and "/", and the loop stops once parent is "/".
        parent = parent.substr(0, std::max<size_t>(parent.find_last_of('/'), 1));
        struct stat status {};
        if (::lstat(parent.c_str(), &status) != 0)
            continue; // made by root when the settings are written
        // geteuid() is 0 here, so only ownership by root passes.
        if (status.st_uid != 0 && status.st_uid != ::geteuid())
            return parent + " (above the settings) is owned by user " + std::to_string(status.st_uid) +
                   ", not by root";
        // A parent that others may write passes only with the sticky bit set.
        if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX))
            return parent + " (above the settings) may be written by other users";
    }
    // The database file and its -wal and -shm companions must each be a plain file of root's that
    // others cannot write; a missing one passes.
    for (const char* suffix : {"", "-wal", "-shm"})
        if (CString why = NotRoots(database + suffix, false); !why.empty())
            return why;
    return {};
}

} // namespace qrt::lpd
