// File-system calls of the platform layer on POSIX.
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FindState {
    CString folder; // with a trailing "/", or "" for the current folder
    std::vector<CString> names;
    size_t next = 0;
};

std::mutex g_findGuard;             // guards g_findHandles
std::set<FindState*> g_findHandles; // live find handles, so that a stale one is refused, not followed

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes of the UTF-8 character starting at position i (at least one, so bad input still advances).
size_t CharacterLength(std::string_view text, size_t i) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

bool MatchWildcards(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name, n);
        } else if (p < pattern.size() && Fold(pattern[p]) == Fold(name[n])) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            starName += CharacterLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool MatchName(std::string_view pattern, const CString& name) {
    if (MatchWildcards(pattern, name))
        return true;
    // Windows lets "x.*" stand for "x" as well: a name without extension has an empty one.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == CString::npos && MatchWildcards(pattern, name + ".");
}

FILETIME ToFileTime(const struct timespec& time) {
    constexpr ULONGLONG kSecondsFrom1601To1970 = 11644473600ULL;
    ULONGLONG ticks = (static_cast<ULONGLONG>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000ULL +
                      static_cast<ULONGLONG>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& status) {
    DWORD readOnly = (status.st_mode & S_IWUSR) ? 0 : DWORD(FILE_ATTRIBUTE_READONLY);
    if (S_ISDIR(status.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY | readOnly;
    return readOnly ? readOnly : DWORD(FILE_ATTRIBUTE_NORMAL);
}

// Fills the record of the next name that still exists (an entry may vanish between the listing and here).
BOOL FillNext(FindState& state, LPWIN32_FIND_DATA data) {
    while (state.next < state.names.size()) {
        const CString& name = state.names[state.next++];
        struct stat status {};
        if (stat((state.folder + name).c_str(), &status) != 0 || name.size() >= MAX_PATH)
            continue;
        *data = WIN32_FIND_DATA{};
        data->dwFileAttributes = AttributesOf(status);
        data->ftCreationTime = ToFileTime(status.st_mtim);
        data->ftLastAccessTime = ToFileTime(status.st_atim);
        data->ftLastWriteTime = ToFileTime(status.st_mtim);
        ULONGLONG size = S_ISDIR(status.st_mode) ? 0 : static_cast<ULONGLONG>(status.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
        std::memcpy(data->cFileName, name.c_str(), name.size() + 1);
        return TRUE;
    }
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

FindState* LiveFindState(HANDLE find) {
    auto* state = static_cast<FindState*>(find);
    std::lock_guard lock(g_findGuard);
    return g_findHandles.count(state) ? state : nullptr;
}

DWORD CopyError(int errnoValue) {
    return errnoValue == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errnoValue);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the open source into a new private file beside the destination; returns its path, or "" with
// the last error set.
CString CopyBeside(int source, const struct stat& sourceStatus, const CString& destination) {
    CString temporary;
    int fd = CreateFileBeside(destination, 0600, temporary);
    if (fd < 0)
        return "";
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !WriteAll(fd, buffer, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    ok = ok && fchmod(fd, sourceStatus.st_mode & 0777) == 0 && futimens(fd, times) == 0 && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        SetLastError(ErrorFromErrno(savedErrno ? savedErrno : EIO));
        unlink(temporary.c_str());
        return "";
    }
    return temporary;
}

} // namespace

int CreateFileBeside(const CString& destination, DWORD mode, CString& temporary) {
    temporary.clear();
    const size_t slash = destination.find_last_of('/');
    const CString folder = slash == CString::npos ? CString() : destination.substr(0, slash + 1);
    // Six letters or digits, as mkstemp's: a name taken by another file is passed over for a new one.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex guard; // guards engine
    static std::mt19937_64 engine{std::random_device{}()};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        CString name = folder + ".qrt-";
        {
            std::lock_guard lock(guard);
            for (int i = 0; i < 6; ++i)
                name += kLetters[engine() % (sizeof kLetters - 1)];
        }
        // Exclusive creation: the new file cannot be a link planted in advance.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            static_cast<mode_t>(mode & 07777));
        if (fd >= 0) {
            temporary = name;
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
            return -1;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return -1;
}

BOOL CreateDirectory(LPCSTR path, const void*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (mkdir(path, 0777) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR path) {
    struct stat status {};
    if (!path || stat(path, &status) != 0) {
        SetLastError(path ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(status);
}

BOOL IsRegularFile(LPCSTR path) {
    struct stat status {};
    if (!path || stat(path, &status) != 0) {
        SetLastError(path ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return S_ISREG(status.st_mode) ? TRUE : FALSE;
}

BOOL SetFileAttributes(LPCSTR path, DWORD attributes) {
    struct stat status {};
    if (!path || stat(path, &status) != 0) {
        SetLastError(path ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    mode_t mode = status.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (chmod(path, mode) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFile(LPCSTR path) {
    if (!path || unlink(path) != 0) {
        SetLastError(path ? CopyError(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFile(LPCSTR source, LPCSTR destination, BOOL failIfExists) {
    if (!source || !destination || !*destination) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int in = open(source, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || fstat(in, &status) != 0 || S_ISDIR(status.st_mode)) {
        SetLastError(in < 0 ? CopyError(errno) : ERROR_ACCESS_DENIED);
        if (in >= 0)
            close(in);
        return FALSE;
    }
    CString temporary = CopyBeside(in, status, destination);
    close(in);
    if (temporary.empty())
        return FALSE;
    int result = failIfExists
                     ? renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination, RENAME_NOREPLACE)
                     : rename(temporary.c_str(), destination);
    if (result != 0 && failIfExists && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the no-replace rename still refuse a link over an existing name.
        result = link(temporary.c_str(), destination);
        if (result == 0)
            unlink(temporary.c_str());
    }
    if (result != 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : CopyError(errno));
        unlink(temporary.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL WriteFileReplacing(LPCSTR path, std::string_view bytes) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const CString destination = path;
    CString temporary;
    int fd = CreateFileBeside(destination, 0600, temporary);
    if (fd < 0)
        return FALSE;
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(temporary.c_str(), destination.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        SetLastError(ErrorFromErrno(savedErrno ? savedErrno : EIO));
        unlink(temporary.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL AppendToFile(LPCSTR path, std::string_view bytes, BOOL create) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int fd = open(
        path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0),
        0600);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    const bool ok = WriteAll(fd, bytes.data(), bytes.size());
    const int savedErrno = errno;
    close(fd);
    if (!ok) {
        SetLastError(ErrorFromErrno(savedErrno ? savedErrno : EIO));
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string_view text(pattern);
    size_t slash = text.find_last_of('/');
    auto state = std::make_unique<FindState>();
    state->folder = slash == std::string_view::npos ? CString() : CString(text.substr(0, slash + 1));
    std::string_view namePattern = slash == std::string_view::npos ? text : text.substr(slash + 1);

    DIR* dir = opendir(state->folder.empty() ? "." : state->folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    while (struct dirent* entry = readdir(dir)) {
        CString name = entry->d_name;
        if (name != "." && name != ".." && MatchName(namePattern, name))
            state->names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(state->names.begin(), state->names.end());
    if (!FillNext(*state, data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(g_findGuard);
    g_findHandles.insert(state.get());
    return state.release();
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data) {
    FindState* state = LiveFindState(find);
    if (!state || !data) {
        SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return FillNext(*state, data);
}

BOOL FindClose(HANDLE find) {
    auto* state = static_cast<FindState*>(find);
    {
        std::lock_guard lock(g_findGuard);
        if (!g_findHandles.erase(state)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete state;
    return TRUE;
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
    std::unique_ptr<char, decltype(&free)> path(getcwd(nullptr, 0), &free);
    if (!path) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return CopyToPathBuffer(path.get(), buffer, size);
}

CString CurrentDirectory() {
    std::unique_ptr<char, decltype(&free)> path(getcwd(nullptr, 0), &free);
    return path ? CString(path.get()) : CString();
}

CString FullPathName(const CString& name, const CString& folder) {
    if (name.empty() || name[0] == '/' || folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

BOOL SetCurrentDirectory(LPCSTR path) {
    if (!path || chdir(path) != 0) {
        SetLastError(!path || errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD CopyToPathBuffer(const CString& text, LPSTR buffer, DWORD size) {
    if (!buffer || text.size() >= size)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

size_t FindLastPathSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}
