// The suite's folders from the XDG directories, and the private temporary folder's checks.
#include "platform/SpecialFolders.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

const char kSuiteFolder[] = "quorbis";

CString Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsAbsolute(const CString& path) {
    return !path.empty() && path[0] == '/';
}

// Why root may not rely on a folder on the way to its settings staying where it is: one that another user
// owns, or may write to without the sticky bit that keeps others from moving what is not theirs; a link
// of another user's, which its owner may point elsewhere. Parts that are not there yet are made by root.
CString AboveRootsFolder(const CString& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? CString() : path + " cannot be examined";
    if (status.st_uid != 0)
        return path + " (above the settings) is owned by user " + std::to_string(status.st_uid) +
               ", not by root";
    if (!S_ISLNK(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX))
        return path + " (above the settings) may be written by other users";
    return {};
}

CString Parent(const CString& path) {
    const size_t slash = path.find_last_of('/');
    return slash == CString::npos || slash == 0 ? CString("/") : path.substr(0, slash);
}

// Another user's, or one others may write to (a link's own mode says nothing).
bool OthersHold(const struct stat& status) {
    return status.st_uid != 0 || (!S_ISLNK(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)));
}

// Run as root, a folder (or file) the environment names is taken only when no other user owns it or may
// write to it, nor owns a folder above it or may move it away (as named, or where the links on the way
// lead): sudo -E hands root the environment of the user who ran it, and with it her HOME, TMPDIR and XDG
// folders, where she could swap in what root then writes through. A name is judged by what it leads to as
// well: a link of root's may lead to a folder open to all (/var/lock). A name that is no folder, or not
// there, is taken: it fails, or is made by root, as it would; unless another user may make it first.
bool TrustedFromEnvironment(const CString& folder) {
    if (!IsAbsolute(folder))
        return false;
    if (geteuid() != 0)
        return true;
    CString path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && OthersHold(status))
        return false;
    if (stat(path.c_str(), &status) == 0 && OthersHold(status))
        return false;
    // A name not there yet is hers to make first wherever others may write, sticky or not (/tmp/x).
    for (CString missing = path; lstat(missing.c_str(), &status) != 0 && missing != "/";) {
        if (errno != ENOENT)
            break;
        missing = Parent(missing);
        if (stat(missing.c_str(), &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)))
            return false;
    }
    for (CString above = Parent(path);; above = Parent(above)) {
        if (!AboveRootsFolder(above).empty())
            return false;
        if (above == "/")
            break;
    }
    // The folders above what the name leads to (above where it would be, when it is not there yet).
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) || realpath(Parent(path).c_str(), resolved))
        for (CString above = Parent(resolved);; above = Parent(above)) {
            if (!AboveRootsFolder(above).empty())
                return false;
            if (above == "/")
                break;
        }
    return true;
}

CString RootsHome() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(0, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return "/root";
}

// The home folder from the environment, else (or, run as root, when it is not root's alone) from the
// password database.
CString HomeFolder() {
    CString home = Environment("HOME");
    if (TrustedFromEnvironment(home))
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

CString Join(CString folder, const char* name) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + name;
}

// An XDG base directory: the variable when it holds an absolute path (the XDG base-directory rules say
// relative ones are to be ignored), else the default below the home folder.
CString BaseFolder(const char* variable, const char* defaultBelowHome) {
    CString value = Environment(variable);
    return TrustedFromEnvironment(value) ? value : Join(HomeFolder(), defaultBelowHome);
}

// One entry of $XDG_CONFIG_HOME/user-dirs.dirs, written by xdg-user-dirs as shell assignments of the form
// XDG_DOCUMENTS_DIR="$HOME/Documents". Only "$HOME/..." and absolute values are meaningful.
CString UserDirsEntry(const char* variable) {
    std::ifstream in(Join(BaseFolder("XDG_CONFIG_HOME", ".config"), "user-dirs.dirs"));
    CString line;
    CString prefix = CString(variable) + "=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == CString::npos || line.compare(start, prefix.size(), prefix) != 0)
            continue;
        CString raw = line.substr(start + prefix.size());
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
            raw.pop_back();
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
            raw = raw.substr(1, raw.size() - 2);
        CString value;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size())
                ++i;
            value += raw[i];
        }
        if (value == "$HOME")
            return HomeFolder();
        if (value.compare(0, 6, "$HOME/") == 0)
            return Join(HomeFolder(), value.c_str() + 6);
        return IsAbsolute(value) ? value : "";
    }
    return "";
}

CString UserFolder(const char* variable, const char* defaultBelowHome) {
    CString value = Environment(variable);
    if (TrustedFromEnvironment(value))
        return value;
    value = UserDirsEntry(variable);
    return value.empty() ? Join(HomeFolder(), defaultBelowHome) : value;
}

// A folder that only this user can reach: a real folder (not a link) owned by the effective user. One of
// ours with a wider mode is narrowed; someone else's is refused, since its owner could read or replace
// what we put there.
bool IsPrivateFolder(const CString& path, bool narrow) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((status.st_mode & 077) != 0) {
        if (!narrow || chmod(path.c_str(), 0700) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    return true;
}

CString FolderFor(int csidl) {
    switch (csidl) {
    case CSIDL_PERSONAL:
        return GetPersonalFolder();
    case CSIDL_DESKTOPDIRECTORY:
        return GetDesktopFolder();
    case CSIDL_APPDATA:
        return GetApplicationDataFolder();
    case CSIDL_WINDOWS:
        return GetWindowsFolder();
    case CSIDL_FONTS:
        return GetFontsFolder();
    default:
        return "";
    }
}

UINT WindowsFolderToBuffer(LPSTR buffer, UINT size) {
    CString folder = GetWindowsFolder();
    CreatePrivateFolderPath(folder);
    return CopyToPathBuffer(folder, buffer, size);
}

} // namespace

CString GetPersonalFolder() {
    return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
}

CString GetDesktopFolder() {
    return UserFolder("XDG_DESKTOP_DIR", "Desktop");
}

CString GetUserConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", ".config");
}

CString GetUserDataHome() {
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}

CString GetApplicationDataFolder() {
    return Join(BaseFolder("XDG_DATA_HOME", ".local/share"), kSuiteFolder);
}

CString GetWindowsFolder() {
    CString home = Environment("QRT_HOME");
    const bool taken = !home.empty() && (geteuid() != 0 || TrustedFromEnvironment(home));
    return taken ? home : GetApplicationDataFolder();
}

CString GetFontsFolder() {
    return Join(GetWindowsFolder(), "FONTS");
}

CString GetPrivateTempFolder() {
    CString folder;
    CString runtime = Environment("XDG_RUNTIME_DIR");
    // The runtime folder must itself be private; a stale or foreign one is passed over, as the XDG
    // base-directory rules ask, for the folder below /tmp.
    const CString temporary = Environment("TMPDIR");
    if (TrustedFromEnvironment(runtime) && IsPrivateFolder(runtime, false))
        folder = Join(runtime, kSuiteFolder);
    else
        folder = Join(TrustedFromEnvironment(temporary) ? temporary : CString("/tmp"),
                      (CString(kSuiteFolder) + "-" + std::to_string(geteuid())).c_str());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastError(ErrorFromErrno(errno));
        return "";
    }
    if (!IsPrivateFolder(folder, true))
        return "";
    return folder;
}

namespace {

// How a variable names what root would use: not at all, as one folder or file, as a list of them
// separated by colons (or spaces too), or as programs whose names may hold a folder.
enum class Naming { Nothing, One, List, ListOrWords, Programs };

Naming NamingOf(const CString& name, const CString& value) {
    if (name == "HOME" || name == "QRT_HOME" || name == "TMPDIR")
        return Naming::One;
    if (name == "PATH" || name == "LD_LIBRARY_PATH")
        return Naming::List;
    if (name == "LD_PRELOAD")
        return Naming::ListOrWords;
    if (name == "BROWSER" || name == "VISUAL" || name == "EDITOR")
        return Naming::Programs;
    // The desktop's folders, and the toolkit's plug-in, platform and other paths: those that name one.
    if ((name.rfind("XDG_", 0) == 0 || name.rfind("QT_", 0) == 0 || name.rfind("QML", 0) == 0) &&
        IsAbsolute(value)) {
        const bool list = name.size() > 5 && (name.compare(name.size() - 5, 5, "_DIRS") == 0 ||
                                              name.compare(name.size() - 5, 5, "_PATH") == 0);
        return list ? Naming::List : Naming::One;
    }
    return Naming::Nothing;
}

// The entries of a list that root may use, in their order.
CString TrustedEntries(const CString& value, const char* separators, bool programs) {
    CString kept;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t end = value.find_first_of(separators, start);
        const CString entry = value.substr(start, end == CString::npos ? CString::npos : end - start);
        bool trusted = TrustedFromEnvironment(entry);
        if (programs) {
            // A program named without a folder is found through PATH, judged on its own.
            const CString program = entry.substr(0, entry.find(' '));
            trusted =
                !entry.empty() && (program.find('/') == CString::npos || TrustedFromEnvironment(program));
        }
        if (trusted)
            kept += (kept.empty() ? "" : CString(1, separators[0])) + entry;
        if (end == CString::npos)
            break;
        start = end + 1;
    }
    return kept;
}

} // namespace

void UseOnlyRootsOwnEnvironment() {
    if (geteuid() != 0)
        return;
    const CString givenHome = Environment("HOME");
    std::vector<std::pair<CString, CString>> variables;
    for (char** entry = environ; entry && *entry; ++entry)
        if (const char* equals = std::strchr(*entry, '='))
            variables.emplace_back(CString(*entry, static_cast<size_t>(equals - *entry)), equals + 1);
    for (const auto& [name, value] : variables) {
        CString kept;
        switch (NamingOf(name, value)) {
        case Naming::Nothing:
            continue;
        case Naming::One:
            kept = TrustedFromEnvironment(value) ? value : CString();
            break;
        case Naming::List:
            kept = TrustedEntries(value, ":", false);
            break;
        case Naming::ListOrWords:
            kept = TrustedEntries(value, ": \t", false);
            break;
        case Naming::Programs:
            kept = TrustedEntries(value, name == "BROWSER" ? ":" : "\n", true);
            break;
        }
        if (kept == value)
            continue;
        // The settings named outright: whoever meant them is told that root's own are used instead.
        if (name == "QRT_HOME")
            std::fprintf(stderr,
                         "%s: run as root, QRT_HOME \"%s\" is not root's alone; root's own settings are "
                         "used\n",
                         program_invocation_short_name, value.c_str());
        if (!kept.empty())
            setenv(name.c_str(), kept.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    if (Environment("HOME").empty()) {
        // Her display stays open to root: the display's key, which X looks for in the home folder, is
        // only read.
        if (const CString key = Join(givenHome, ".Xauthority");
            IsAbsolute(givenHome) && Environment("XAUTHORITY").empty() && access(key.c_str(), R_OK) == 0)
            setenv("XAUTHORITY", key.c_str(), 1);
        setenv("HOME", RootsHome().c_str(), 1);
    }
    if (Environment("PATH").empty())
        setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
}

BOOL CreatePrivateFolderPath(const CString& path) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return TRUE;
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    size_t slash = path.find_last_of('/');
    if (slash != CString::npos && slash > 0 && !CreatePrivateFolderPath(path.substr(0, slash)))
        return FALSE;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL SHGetSpecialFolderPath(HWND, LPSTR path, int csidl, BOOL create) {
    if (csidl & CSIDL_FLAG_CREATE)
        create = TRUE;
    CString folder = FolderFor(csidl & 0xFF);
    if (folder.empty() || !path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (folder.size() >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (create && !CreatePrivateFolderPath(folder))
        return FALSE;
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return TRUE;
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    return WindowsFolderToBuffer(buffer, size);
}

UINT GetSystemDirectory(LPSTR buffer, UINT size) {
    return WindowsFolderToBuffer(buffer, size);
}

CString UntrustedByRoot(const CString& folder) {
    if (geteuid() != 0)
        return {};
    if (!IsAbsolute(folder))
        return folder + " is not a full path";
    CString path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            return path + (S_ISLNK(status.st_mode) ? " is a link, not a folder" : " is not a folder");
        if (status.st_uid != 0)
            return path + " is owned by user " + std::to_string(status.st_uid) + ", not by root";
        if (status.st_mode & (S_IWGRP | S_IWOTH))
            return path + " may be written by other users";
    } else if (errno != ENOENT) {
        return path + " cannot be examined (" + std::strerror(errno) + ")";
    }
    // The folders above it as named, links among them, and as they really are.
    for (CString above = Parent(path);; above = Parent(above)) {
        if (CString why = AboveRootsFolder(above); !why.empty())
            return why;
        if (above == "/")
            break;
    }
    char resolved[PATH_MAX];
    if (realpath(Parent(path).c_str(), resolved))
        for (CString above = resolved;; above = Parent(above)) {
            if (CString why = AboveRootsFolder(above); !why.empty())
                return why;
            if (above == "/")
                break;
        }
    return {};
}
