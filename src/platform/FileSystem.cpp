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
#include <grp.h>
#include <pwd.h>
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

// Copies what is left of the open source into the open file. FALSE with errno set.
bool CopyInto(int source, int fd) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !WriteAll(fd, buffer, static_cast<size_t>(n))))
            return false;
        if (n == 0)
            return true;
    }
}

// Copies the open source into a new private file beside the destination name (its links not followed);
// returns its path, or "" with the last error set.
CString CopyBeside(int source, const struct stat& sourceStatus, const CString& destination) {
    CString temporary;
    int fd = CreateFileBeside(destination, 0600, temporary);
    if (fd < 0)
        return "";
    struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    bool ok = CopyInto(source, fd) && fchmod(fd, sourceStatus.st_mode & 0777) == 0 &&
              futimens(fd, times) == 0 && fsync(fd) == 0;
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

CString FolderOfPath(const CString& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == CString::npos)
        return ".";
    return slash == 0 ? CString("/") : path.substr(0, slash);
}

// The file a name leads to, its symbolic links followed. In a folder that everyone may write to and only
// owners may delete from (/tmp), a link is followed only when the process or the folder's owner made it,
// as the kernel's own rule for such folders says: another user's link there is a trap, not a choice.
bool FollowLinks(const CString& name, CString& target, CString& reason) {
    CString path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            target = path;
            return true;
        }
        const CString folder = FolderOfPath(path);
        struct stat folderStatus {};
        if (link.st_uid != geteuid() &&
            (stat(folder.c_str(), &folderStatus) != 0 ||
             ((folderStatus.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
              folderStatus.st_uid != link.st_uid))) {
            reason = "a link that another user made in a shared folder";
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        std::vector<char> buffer(static_cast<size_t>(link.st_size > 0 ? link.st_size : 255) + 2);
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<size_t>(n) >= buffer.size()) {
            SetLastError(ErrorFromErrno(n < 0 ? errno : ENAMETOOLONG));
            return false;
        }
        const CString next(buffer.data(), static_cast<size_t>(n));
        path = next.empty() || next[0] == '/' || path.find('/') == CString::npos ? next : folder + "/" + next;
    }
    SetLastError(ErrorFromErrno(ELOOP));
    return false;
}

CString UserName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

CString GroupName(gid_t gid) {
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

thread_local CString t_replacementNotice; // what the thread's last replacement could not keep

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

FileReplacement::~FileReplacement() {
    Abandon();
}

void FileReplacement::Abandon() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_strTemporary.empty())
        unlink(m_strTemporary.c_str());
    m_strTemporary.clear();
}

int FileReplacement::TakeDescriptor() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

BOOL FileReplacement::Begin(LPCSTR destination, DWORD newFileMode) {
    Abandon();
    m_strTarget.clear();
    m_strReason.clear();
    m_strNotice.clear();
    m_bReplaces = FALSE;
    if (!destination || !*destination) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    CString target;
    if (!FollowLinks(destination, target, m_strReason))
        return FALSE;
    struct stat replaced {};
    if (stat(target.c_str(), &replaced) == 0) {
        if (!S_ISREG(replaced.st_mode)) {
            m_strReason =
                S_ISDIR(replaced.st_mode) ? "a folder, not a file" : "not a file but a device, a pipe or a socket";
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        m_bReplaces = TRUE;
    } else if (errno != ENOENT) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    // Private until it has what it must keep: nobody reads the new content under the wrong owner.
    const int fd = CreateFileBeside(target, m_bReplaces ? 0600 : newFileMode, m_strTemporary);
    if (fd < 0)
        return FALSE;
    m_fd = fd;
    m_strTarget = target;
    if (!m_bReplaces)
        return TRUE;

    struct stat made {};
    fstat(fd, &made);
    bool ownerKept = made.st_uid == replaced.st_uid;
    bool groupKept = made.st_gid == replaced.st_gid;
    if (!ownerKept || !groupKept) {
        if (fchown(fd, replaced.st_uid, replaced.st_gid) == 0) {
            ownerKept = groupKept = true;
        } else if (!groupKept && fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0) {
            groupKept = true;
        }
    }
    // Set-user and set-group bits are kept only with the owner and group they were given for.
    mode_t mode = replaced.st_mode & 07777;
    if (!ownerKept || !groupKept)
        mode &= ~mode_t(S_ISUID | S_ISGID);
    const bool modeKept = fchmod(fd, mode) == 0;
    CString lost;
    auto add = [&lost](const CString& what) { lost += (lost.empty() ? "" : ", ") + what; };
    if (!ownerKept)
        add("its owner " + UserName(replaced.st_uid) + " (it now belongs to " + UserName(geteuid()) + ")");
    if (!groupKept)
        add("its group " + GroupName(replaced.st_gid) + " (it is now in group " + GroupName(made.st_gid) + ")");
    if (!modeKept)
        add("its permissions");
    if (!lost.empty())
        m_strNotice = "\"" + target + "\" was saved, but could not keep " + lost + ".";
    return TRUE;
}

BOOL FileReplacement::Commit() {
    if (m_strTemporary.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool ok = true;
    int savedErrno = 0;
    if (m_fd >= 0) {
        ok = fsync(m_fd) == 0;
        savedErrno = errno;
        if (close(m_fd) != 0 && ok) {
            ok = false;
            savedErrno = errno;
        }
        m_fd = -1;
    }
    if (ok && rename(m_strTemporary.c_str(), m_strTarget.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        Abandon();
        SetLastError(ErrorFromErrno(savedErrno ? savedErrno : EIO));
        return FALSE;
    }
    m_strTemporary.clear();
    t_replacementNotice = m_strNotice;
    return TRUE;
}

BOOL FollowLinksForWriting(LPCSTR name, CString& target) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    CString reason;
    return FollowLinks(name, target, reason) ? TRUE : FALSE;
}

CString TakeFileReplacementNotice() {
    CString notice = std::move(t_replacementNotice);
    t_replacementNotice.clear();
    return notice;
}

BOOL CopyFile(LPCSTR source, LPCSTR destination, BOOL failIfExists) {
    if (!source || !destination || !*destination) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int in = open(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (in < 0 || fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        SetLastError(in < 0 ? CopyError(errno) : ERROR_ACCESS_DENIED);
        if (in >= 0)
            close(in);
        return FALSE;
    }
    if (!failIfExists) {
        FileReplacement replacement;
        if (!replacement.Begin(destination, status.st_mode & 0777)) {
            close(in);
            return FALSE;
        }
        const int fd = replacement.Descriptor();
        struct timespec times[2] = {status.st_atim, status.st_mtim};
        // A new file is the source's copy, its mode too; a replaced one keeps its own.
        const bool ok = CopyInto(in, fd) && (replacement.ReplacesFile() || fchmod(fd, status.st_mode & 0777) == 0) &&
                        futimens(fd, times) == 0;
        const int savedErrno = errno;
        close(in);
        if (!ok) {
            SetLastError(CopyError(savedErrno ? savedErrno : EIO));
            return FALSE;
        }
        return replacement.Commit();
    }
    CString temporary = CopyBeside(in, status, destination);
    close(in);
    if (temporary.empty())
        return FALSE;
    int result = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination, RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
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
    FileReplacement replacement;
    if (!replacement.Begin(path, 0666))
        return FALSE;
    if (!WriteAll(replacement.Descriptor(), bytes.data(), bytes.size())) {
        SetLastError(ErrorFromErrno(errno ? errno : EIO));
        return FALSE;
    }
    return replacement.Commit();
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
