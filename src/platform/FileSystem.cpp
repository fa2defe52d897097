// File-system calls of the platform layer on POSIX.
#include "platform/FileSystem.h"

#include "platform/HeldPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One search: the names that matched when FindFirstFile ran, sorted, handed out one per call
// starting at next.
struct FindState {
    CString folder; // with a trailing "/", or "" for the current folder
    std::vector<CString> names;
    size_t next = 0;
};

std::mutex g_findGuard;             // guards g_findHandles
std::set<FindState*> g_findHandles; // live find handles, so that a stale one is refused, not followed

// ASCII-only case folding: 'A' to 'Z' become lower case, and every other byte, UTF-8 ones
// included, is compared as it is, so "É" and "é" differ.
char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes of the UTF-8 character starting at position i (at least one, so bad input still advances).
size_t CharacterLength(std::string_view text, size_t i) {
    // Counts the continuation bytes (top bits 10) after position i; for "é", bytes C3 A9, it gives
    // 2. A stray continuation byte or the last byte gives 1.
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Greedy matching that backtracks to the last star: '*' takes any run, '?' one UTF-8 character,
// other bytes compare case-insensitively in ASCII. For "a?c" against "aéc", 'a' matches, '?' takes
// both bytes of "é", and 'c' matches.
bool MatchWildcards(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        // Remembers where the star stood in both strings, so that a later mismatch can retry with
        // the star taking one more character.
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
    // Trailing stars match the empty rest, so "abc*" matches "abc".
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
    // FILETIME counts 100-nanosecond ticks from an epoch kSecondsFrom1601To1970 seconds before the
    // Unix one; tv_sec 0 with tv_nsec 0 gives 116444736000000000 ticks, split into low and high
    // 32-bit words.
    constexpr ULONGLONG kSecondsFrom1601To1970 = 11644473600ULL;
    ULONGLONG ticks = (static_cast<ULONGLONG>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000ULL +
                      static_cast<ULONGLONG>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& status) {
    // Read-only means the owner's write bit is clear, whoever the process is; group and other bits
    // are ignored.
    DWORD readOnly = (status.st_mode & S_IWUSR) ? 0 : DWORD(FILE_ATTRIBUTE_READONLY);
    if (S_ISDIR(status.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY | readOnly;
    // A writable non-folder, pipes and devices included, is FILE_ATTRIBUTE_NORMAL; a read-only one
    // carries only the read-only bit.
    return readOnly ? readOnly : DWORD(FILE_ATTRIBUTE_NORMAL);
}

// Fills the record of the next name that still exists (an entry may vanish between the listing and here).
BOOL FillNext(FindState& state, LPWIN32_FIND_DATA data) {
    while (state.next < state.names.size()) {
        const CString& name = state.names[state.next++];
        struct stat status {};
        // stat follows links, so a link is described by its target and a dangling one is skipped,
        // as is a name of MAX_PATH bytes or more.
        if (stat((state.folder + name).c_str(), &status) != 0 || name.size() >= MAX_PATH)
            continue;
        *data = WIN32_FIND_DATA{};
        data->dwFileAttributes = AttributesOf(status);
        // The stat record used here carries no creation time, so the modification time is reported
        // for it.
        data->ftCreationTime = ToFileTime(status.st_mtim);
        data->ftLastAccessTime = ToFileTime(status.st_atim);
        data->ftLastWriteTime = ToFileTime(status.st_mtim);
        // Folders report a size of zero.
        ULONGLONG size = S_ISDIR(status.st_mode) ? 0 : static_cast<ULONGLONG>(status.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
        std::memcpy(data->cFileName, name.c_str(), name.size() + 1);
        return TRUE;
    }
    // Also reached when every remaining name vanished or was too long.
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

FindState* LiveFindState(HANDLE find) {
    // A value counts as a handle only while it is registered in g_findHandles; a closed or
    // never-issued one gives null instead of being dereferenced.
    auto* state = static_cast<FindState*>(find);
    std::lock_guard lock(g_findGuard);
    return g_findHandles.count(state) ? state : nullptr;
}

DWORD CopyError(int errnoValue) {
    // unlink of a folder fails with EISDIR, which is reported as access denied.
    return errnoValue == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errnoValue);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        // An interrupted write is retried, and a short one continues from where it stopped.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop always ends.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what is left of the open source into the open file. FALSE with errno set.
bool CopyInto(int source, int fd) {
    // 64 KiB per read, on the stack.
    char buffer[65536];
    for (;;) {
        ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !WriteAll(fd, buffer, static_cast<size_t>(n))))
            return false;
        // End of the source, reached only after everything read was written.
        if (n == 0)
            return true;
    }
}

// The mask the process's new files get: read, not set, as setting it to read it races other threads.
mode_t CurrentUmask() {
    // Linux publishes the mask as an octal "Umask:" line in /proc/self/status; reading it changes
    // nothing.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    // Where that file cannot be read, the mask is set and restored; the mutex keeps two callers
    // here from seeing each other's temporary 022, though not other code that calls umask.
    static std::mutex guard;
    std::lock_guard lock(guard);
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// Creates a new file exclusively under a short hidden name of its own in the folder (prefix: the path
// from the folder to where the name goes); the open descriptor and the name made, or -1 with errno set.
int CreateHiddenFile(int folder, const CString& prefix, mode_t mode, CString& name) {
    // Six letters or digits, as mkstemp's: a name taken by another file is passed over for a new one.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The engine is shared by all threads, so draws are serialised.
    static std::mutex guard; // guards engine
    static std::mt19937_64 engine{std::random_device{}()};
    // Up to 1000 names are tried; a collision or an interrupted open draws a fresh name, and any
    // other error stops at once.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        CString candidate = ".qrt-";
        {
            std::lock_guard lock(guard);
            for (int i = 0; i < 6; ++i)
                candidate += kLetters[engine() % (sizeof kLetters - 1)];
        }
        // Exclusive creation: the new file cannot be a link planted in advance.
        const int fd = openat(folder, (prefix + candidate).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST && errno != EINTR)
            return -1;
    }
    // Every attempt collided, so the name is reported as taken.
    errno = EEXIST;
    return -1;
}

CString UserName(uid_t uid) {
    // Falls back to the numeric id as text when the user is unknown or the lookup fails: uid 1234
    // gives "1234".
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

// CopyFile's new file takes the source's mode rather than one given.
constexpr DWORD kSourceMode = 0xFFFFFFFF;

thread_local CString t_replacementNotice; // what the thread's last replacement could not keep
thread_local CString t_fileErrorReason;   // why the thread's last whole-file write failed

CString SystemWords(int errnoValue) {
    // The C library's wording of the error, shown to the user as a reason.
    return std::system_category().message(errnoValue);
}

// Sets the last error and the reason from errno; FALSE, for the callers' returns.
BOOL FailFromErrno(int errnoValue) {
    t_fileErrorReason = SystemWords(errnoValue);
    SetLastError(ErrorFromErrno(errnoValue));
    return FALSE;
}

} // namespace

int CreateFileBeside(const CString& destination, DWORD mode, CString& temporary) {
    // Cleared first so a failure leaves no stale name.
    temporary.clear();
    const size_t slash = destination.find_last_of('/');
    // "logs/today.txt" gives "logs/", and a bare "today.txt" gives "", putting the hidden file in
    // the current folder.
    const CString folder = slash == CString::npos ? CString() : destination.substr(0, slash + 1);
    CString name;
    // The folder part is resolved from the current folder as a prefix of the hidden name, not
    // through a held folder; bits above 07777 are dropped and the kernel applies the umask.
    const int fd = CreateHiddenFile(AT_FDCWD, folder, static_cast<mode_t>(mode & 07777), name);
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return -1;
    }
    // The same prefix as the destination, so the caller can rename it beside the destination.
    temporary = folder + name;
    return fd;
}

BOOL CreateDirectory(LPCSTR path, const void*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Permissions are 0777 less the umask; the second argument is ignored.
    if (mkdir(path, 0777) != 0) {
        // Only ENOENT maps to path-not-found; a path part that is a file gives ENOTDIR's own
        // mapping.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR path) {
    struct stat status {};
    // stat follows links, so a dangling link fails like a missing file.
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
    // Read-only clears every write bit, while clearing it grants only the owner's: 0664 with
    // READONLY becomes 0444, and 0444 without it becomes 0644. Other attributes are ignored.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (chmod(path, mode) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFile(LPCSTR path) {
    // unlink removes a link itself, never its target; a folder fails with EISDIR, reported as
    // access denied.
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
    if (m_kept >= 0)
        close(m_kept);
    m_fd = m_kept = -1;
    // An empty hidden name means nothing was made, or Finish already moved it into place, so
    // nothing is removed.
    if (m_folder >= 0 && !m_strHidden.empty())
        unlinkat(m_folder, m_strHidden.c_str(), 0);
    if (m_folder >= 0)
        close(m_folder);
    m_folder = -1;
    m_strHidden.clear();
    // m_strReason and m_strNotice survive, so Reason can still be read after a failure that
    // abandoned.
    m_strTemporary.clear();
}

int FileReplacement::TakeDescriptor() {
    // The caller owns the descriptor from now on; m_kept still refers to the same open file, so
    // Finish can set its mode and owner and flush it.
    return std::exchange(m_fd, -1);
}

BOOL FileReplacement::Fail(int errnoValue, DWORD error, const CString& reason) {
    // Abandoning first means a failed replacement leaves no hidden file and the destination as it
    // was.
    Abandon();
    m_strReason = reason.empty() ? SystemWords(errnoValue ? errnoValue : EIO) : reason;
    // Published per thread for FileErrorReason, for callers that see only the BOOL.
    t_fileErrorReason = m_strReason;
    SetLastError(error);
    return FALSE;
}

BOOL FileReplacement::Begin(LPCSTR destination, DWORD newFileMode, LinkAtName link) {
    Abandon();
    m_strReason.clear();
    m_strTarget.clear();
    t_fileErrorReason.clear();
    if (!destination || !*destination)
        return Fail(ENOENT, ERROR_PATH_NOT_FOUND);
    HeldPath path;
    // Follow writes through a link at the name to the file it names; any other choice keeps the
    // link, so the link itself is what gets replaced.
    if (!path.Walk(destination,
                   link == LinkAtName::Follow ? HeldPath::LastLink::Follow : HeldPath::LastLink::Keep))
        return Fail(path.Error(),
                    path.Error() == ENOENT || path.Error() == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                      : ErrorFromErrno(path.Error()),
                    path.Reason());
    return Begin(path, newFileMode);
}

BOOL FileReplacement::Begin(HeldPath& path, DWORD newFileMode) {
    Abandon();
    m_strReason.clear();
    m_strNotice.clear();
    m_bReplaces = FALSE;
    t_fileErrorReason.clear();
    m_strTarget = path.Target();
    // The new file's mode is newFileMode's permission bits less the umask, as open would make it:
    // 0666 with umask 022 gives 0644. Set-ID and sticky bits are dropped.
    m_newMode = (newFileMode & 0777) & ~CurrentUmask();
    if (path.Exists()) {
        const struct stat& replaced = path.Status();
        if (S_ISDIR(replaced.st_mode))
            return Fail(EISDIR, ERROR_ACCESS_DENIED, "a folder, not a file");
        // Only a regular file, or a link kept as the last part, may be replaced.
        if (!S_ISREG(replaced.st_mode) && !S_ISLNK(replaced.st_mode))
            return Fail(EACCES, ERROR_ACCESS_DENIED, "not a file but a device, a pipe or a socket");
        // Decided before a byte is written: another user's file in a shared folder is not the process's to
        // take over, nor to hand the data to.
        // Nor is a second name there, which anyone who may write the folder may have made for a file whose
        // mode and group the replacement would then take.
        if (const CString refused = S_ISREG(replaced.st_mode) ? RefusalToWriteInPlace(replaced, path)
                                                              : RefusalInSharedFolder(replaced, path);
            !refused.empty())
            return Fail(EACCES, ERROR_ACCESS_DENIED, refused);
        // A link kept as the last part (LinkAtName::Replace) goes; nothing of the file it names is kept.
        if (S_ISREG(replaced.st_mode)) {
            // A replaced regular file passes on its owner, group and permission bits, the mode
            // without the umask; its set-ID and sticky bits are remembered only to report them
            // lost.
            m_bReplaces = TRUE;
            m_oldOwner = replaced.st_uid;
            m_oldGroup = replaced.st_gid;
            m_oldMode = replaced.st_mode & 07777;
            m_newMode = replaced.st_mode & 0777;
        }
    }
    // Private until the commit: nobody opens the new content early under the mode or owner it will get.
    const int fd = CreateHiddenFile(path.Folder(), {}, 0600, m_strHidden);
    if (fd < 0)
        return Fail(errno,
                    errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    m_fd = fd;
    // A second descriptor on the same file outlives TakeDescriptor, so Finish can still fchown,
    // fchmod and fsync after the caller closed its own.
    m_kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Taken before the duplicate is checked, so a failure here lets Abandon remove the hidden file
    // through the folder.
    m_folder = path.TakeFolder();
    if (m_kept < 0)
        return Fail(errno, ErrorFromErrno(errno));
    m_strName = path.Name();
    const size_t slash = m_strTarget.find_last_of('/');
    // For the user: target "docs/a.txt" gives "docs/" followed by the hidden name; a target
    // without a slash gives the hidden name alone.
    m_strTemporary = slash == CString::npos ? m_strHidden : m_strTarget.substr(0, slash + 1) + m_strHidden;
    return TRUE;
}

BOOL FileReplacement::Commit() {
    return Finish(true);
}

BOOL FileReplacement::Finish(bool mayReplace) {
    // Finishing before a successful Begin, or a second time, fails with ERROR_INVALID_HANDLE and
    // changes nothing.
    if (m_strHidden.empty() || m_kept < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    m_strNotice.clear();
    const int fd = m_kept;
    CString lost;
    // Gathers what could not be carried over, separated by commas, for the notice.
    auto add = [&lost](const CString& what) { lost += (lost.empty() ? "" : ", ") + what; };
    if (m_bReplaces) {
        struct stat made {};
        fstat(fd, &made);
        bool ownerKept = made.st_uid == m_oldOwner;
        bool groupKept = made.st_gid == m_oldGroup;
        if (!ownerKept || !groupKept) {
            // Setting the owner needs privilege; when that fails, the group alone is tried, which
            // an owner may set to a group it belongs to.
            if (fchown(fd, m_oldOwner, m_oldGroup) == 0) {
                ownerKept = groupKept = true;
            } else if (!groupKept && fchown(fd, static_cast<uid_t>(-1), m_oldGroup) == 0) {
                groupKept = true;
            }
        }
        if (!ownerKept)
            add("its owner " + UserName(m_oldOwner) + " (it now belongs to " + UserName(made.st_uid) + ")");
        if (!groupKept)
            add("its group " + GroupName(m_oldGroup) + " (it is now in group " + GroupName(made.st_gid) +
                ")");
    }
    // For a new file a failed chmod is an error; for a replacement it is only noted and the data
    // are still saved.
    bool ok = fchmod(fd, static_cast<mode_t>(m_newMode)) == 0;
    if (!ok && m_bReplaces) {
        add("its permissions");
        ok = true;
    }
    // m_newMode keeps only the 0777 bits, so these bits are not carried over and are reported
    // whenever the old file had any.
    if (m_bReplaces && (m_oldMode & 07000))
        add("its set-user-ID, set-group-ID and sticky bits");
    if (ok)
        ok = fsync(fd) == 0;
    int savedErrno = ok ? 0 : errno;
    // m_fd is -1 when the caller took it; the first failing step's errno is kept and later ones
    // ignored.
    if (m_fd >= 0 && close(m_fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    m_fd = -1;
    if (close(m_kept) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    m_kept = -1;
    // renameat replaces whatever is at the name in one step, a kept link included, so a reader
    // sees either the old file or the new one.
    if (ok && mayReplace && renameat(m_folder, m_strHidden.c_str(), m_folder, m_strName.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && !mayReplace) {
        // Without replacing: a name that appeared after the walk makes this fail with EEXIST.
        int result = renameat2(m_folder, m_strHidden.c_str(), m_folder, m_strName.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // File systems without the no-replace rename still refuse a link over an existing name.
            result = linkat(m_folder, m_strHidden.c_str(), m_folder, m_strName.c_str(), 0);
            if (result == 0)
                unlinkat(m_folder, m_strHidden.c_str(), 0);
        }
        if (result != 0) {
            ok = false;
            savedErrno = errno;
        }
    }
    if (!ok)
        return Fail(savedErrno,
                    savedErrno == EEXIST ? ERROR_FILE_EXISTS : CopyError(savedErrno ? savedErrno : EIO));
    // Cleared so that the destructor's Abandon removes nothing now that the file holds the name.
    m_strHidden.clear();
    m_strTemporary.clear();
    close(m_folder);
    m_folder = -1;
    if (!lost.empty())
        m_strNotice = "\"" + m_strTarget + "\" was saved, but could not keep " + lost + ".";
    // Set even when empty, so a later TakeFileReplacementNotice reads this replacement's notice,
    // not an older one.
    t_replacementNotice = m_strNotice;
    t_fileErrorReason.clear();
    return TRUE;
}

BOOL FollowLinksForWriting(LPCSTR name, CString& target, CString* reason) {
    HeldPath path;
    // A null name is walked as an empty one, which fails.
    if (!path.Walk(name ? name : "", HeldPath::LastLink::Follow)) {
        if (reason)
            *reason = path.Reason();
        SetLastError(path.Error() == ENOENT || path.Error() == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                       : ErrorFromErrno(path.Error()));
        return FALSE;
    }
    target = path.Target();
    return TRUE;
}

CString FileErrorReason() {
    return t_fileErrorReason;
}

CString TakeFileReplacementNotice() {
    // The contents of a moved-from string are unspecified, so it is cleared explicitly.
    CString notice = std::move(t_replacementNotice);
    t_replacementNotice.clear();
    return notice;
}

BOOL CopyFile(LPCSTR source, LPCSTR destination, BOOL failIfExists) {
    return CopyFile(source, destination, failIfExists, kSourceMode);
}

BOOL CopyFile(LPCSTR source, LPCSTR destination, BOOL failIfExists, DWORD newFileMode) {
    t_fileErrorReason.clear();
    if (!source || !*source || !destination || !*destination) {
        t_fileErrorReason = "no file was named";
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer; the fstat then refuses
    // anything but a regular file.
    int in = open(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (in < 0 || fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        t_fileErrorReason = in < 0 ? SystemWords(errno) : CString("the copy's source is no file");
        SetLastError(in < 0 ? CopyError(errno) : ERROR_ACCESS_DENIED);
        if (in >= 0)
            close(in);
        return FALSE;
    }
    FileReplacement replacement;
    const auto copy = [&] {
        // The copy takes the source's access and modification times.
        struct timespec times[2] = {status.st_atim, status.st_mtim};
        const bool ok =
            CopyInto(in, replacement.Descriptor()) && futimens(replacement.Descriptor(), times) == 0;
        const int savedErrno = errno;
        close(in);
        // The source is closed on every path through the copy; where Begin fails, the caller
        // closes it, as Begin has already set the error and reason.
        return ok ? TRUE : FailFromErrno(savedErrno ? savedErrno : EIO);
    };
    if (!failIfExists) {
        if (!replacement.Begin(destination,
                               newFileMode == kSourceMode ? status.st_mode & 0777 : newFileMode)) {
            close(in);
            return FALSE;
        }
        // A new file is the source's copy, its mode too; a replaced one keeps its own.
        if (newFileMode == kSourceMode)
            replacement.SetNewFileMode(status.st_mode & 0777);
        return copy() && replacement.Commit();
    }
    // A name already there, a link too, is kept: the walk stops short of the last part's link.
    HeldPath path;
    // Walked with Keep, a link at the name, even a dangling one, counts as existing.
    if (!path.Walk(destination, HeldPath::LastLink::Keep) || path.Exists()) {
        const int error = path.Exists() ? EEXIST : path.Error();
        close(in);
        t_fileErrorReason = path.Exists() ? SystemWords(EEXIST) : path.Reason();
        SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : CopyError(error));
        return FALSE;
    }
    if (!replacement.Begin(path, newFileMode == kSourceMode ? status.st_mode & 0777 : newFileMode)) {
        close(in);
        return FALSE;
    }
    if (newFileMode == kSourceMode)
        replacement.SetNewFileMode(status.st_mode & 0777);
    // Finish(false) also refuses a name made between the walk and the commit, with
    // ERROR_FILE_EXISTS.
    return copy() && replacement.Finish(false);
}

BOOL WriteFileReplacing(LPCSTR path, std::string_view bytes, FileReplacement::LinkAtName link,
                        DWORD newFileMode) {
    FileReplacement replacement;
    if (!replacement.Begin(path, newFileMode, link))
        return FALSE;
    // On a failed write the replacement's destructor removes the hidden file, leaving the
    // destination as it was.
    if (!WriteAll(replacement.Descriptor(), bytes.data(), bytes.size()))
        return FailFromErrno(errno ? errno : EIO);
    return replacement.Commit();
}

BOOL AppendToFile(LPCSTR path, std::string_view bytes, BOOL create) {
    t_fileErrorReason.clear();
    if (!path || !*path) {
        t_fileErrorReason = "no file was named";
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto fail = [](int errnoValue, const CString& reason = {}) {
        t_fileErrorReason = reason.empty() ? SystemWords(errnoValue) : reason;
        SetLastError(errnoValue == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errnoValue));
        return FALSE;
    };
    int fd = -1;
    // A name that changes between the walk and the open is walked again, a few times.
    for (int look = 0; look < 3 && fd < 0; ++look) {
        HeldPath held;
        // Walked with Keep, a link at the name is seen as a link and refused below, never
        // followed.
        if (!held.Walk(path, HeldPath::LastLink::Keep))
            return fail(held.Error(), held.Reason());
        if (!held.Exists()) {
            if (!create)
                return fail(ENOENT);
            // Made private (0600) and exclusively; EEXIST means something appeared since the walk,
            // so the loop walks again, while success ends the loop with fd set.
            fd = openat(held.Folder(), held.Name().c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd < 0 && errno != EEXIST)
                return fail(errno);
            continue;
        }
        const struct stat& found = held.Status();
        if (S_ISLNK(found.st_mode))
            return fail(ELOOP, "a link, which a log is never written through");
        if (S_ISDIR(found.st_mode))
            return fail(EISDIR, "a folder, not a file");
        if (const CString refused = RefusalToWriteInPlace(found, held); !refused.empty())
            return fail(EACCES, refused);
        if (found.st_mode & (S_ISUID | S_ISGID))
            return fail(EACCES, "a set-user-ID or set-group-ID file");
        // O_NONBLOCK stops the open from waiting on a pipe; O_APPEND puts every write at the end
        // even if the file grows meanwhile.
        fd = openat(held.Folder(), held.Name().c_str(),
                    O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        // ENOENT and ELOOP mean the name changed since the walk; fd stays -1 and the loop looks
        // again.
        if (fd < 0 && errno != ENOENT && errno != ELOOP)
            return fail(errno);
        struct stat opened {};
        // A file swapped in after the walk is closed and the name looked at again.
        if (fd >= 0 &&
            (fstat(fd, &opened) != 0 || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return fail(EAGAIN, "it was replaced again and again while it was being opened");
    const bool ok = WriteAll(fd, bytes.data(), bytes.size());
    const int savedErrno = errno;
    close(fd);
    if (!ok)
        return fail(savedErrno ? savedErrno : EIO);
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
        // "." and ".." are never returned, even for "*".
        if (name != "." && name != ".." && MatchName(namePattern, name))
            state->names.push_back(std::move(name));
    }
    closedir(dir);
    // Names come back in byte order, not in the directory's order.
    std::sort(state->names.begin(), state->names.end());
    // No match, or matches that all vanished, fail with ERROR_FILE_NOT_FOUND; the unique_ptr then
    // frees the state.
    if (!FillNext(*state, data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(g_findGuard);
    // Registered so that FindNextFile and FindClose accept it; the handle owns the state until
    // FindClose.
    g_findHandles.insert(state.get());
    return state.release();
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data) {
    FindState* state = LiveFindState(find);
    if (!state || !data) {
        // A bad handle is reported in preference to a null record.
        SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return FillNext(*state, data);
}

BOOL FindClose(HANDLE find) {
    auto* state = static_cast<FindState*>(find);
    {
        std::lock_guard lock(g_findGuard);
        // Erasing under the lock makes a second FindClose of the same handle fail instead of
        // deleting twice.
        if (!g_findHandles.erase(state)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete state;
    return TRUE;
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
    // getcwd with a null buffer allocates one of the needed size, freed here by the unique_ptr.
    std::unique_ptr<char, decltype(&free)> path(getcwd(nullptr, 0), &free);
    if (!path) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return CopyToPathBuffer(path.get(), buffer, size);
}

CString CurrentDirectory() {
    std::unique_ptr<char, decltype(&free)> path(getcwd(nullptr, 0), &free);
    // Empty when the current folder cannot be determined.
    return path ? CString(path.get()) : CString();
}

CString FullPathName(const CString& name, const CString& folder) {
    // Absolute or empty names come back unchanged, as does any name when no folder is given;
    // "a.txt" with "/tmp" or "/tmp/" gives "/tmp/a.txt".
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
    // With a null or too small buffer, returns the size needed including the terminator and copies
    // nothing; otherwise copies and returns the length without it. "/home" with size 5 returns 6,
    // and with size 6 it copies and returns 5.
    if (!buffer || text.size() >= size)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

size_t FindLastPathSeparator(std::string_view path) {
    // Either slash counts as a separator.
    return path.find_last_of("/\\");
}
