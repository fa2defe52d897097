// Files the user names, written a piece at a time, on POSIX: every decision on a held descriptor.
#include "platform/FileStream.h"

#include "platform/HeldPath.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing part of the path, or a part that is not a folder, means the path cannot be found;
// other walk errors keep their usual mapping.
DWORD WalkError(int errnoValue) {
    return errnoValue == ENOENT || errnoValue == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errnoValue);
}

// Device and inode together identify a file whatever its name; they are compared with what Open
// recorded after a reopen or a second walk.
bool SameFile(const struct stat& status, ULONGLONG device, ULONGLONG inode) {
    return static_cast<ULONGLONG>(status.st_dev) == device && static_cast<ULONGLONG>(status.st_ino) == inode;
}

} // namespace

FileStream::~FileStream() {
    Reset();
}

// Zeroing the identity makes IsAtName answer FALSE, and clearing m_bMade means a later Abandon
// removes nothing; the names and reason are left for Open to clear.
void FileStream::Reset() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (m_folder >= 0)
        close(m_folder);
    m_folder = -1;
    m_replacement.Abandon();
    m_bReplacing = m_bMade = m_bExisted = m_bSpecial = FALSE;
    m_device = m_inode = 0;
}

BOOL FileStream::Fail(int errnoValue, DWORD error, const CString& reason) {
    // A reason passed in wins; otherwise the system's words for errnoValue, or for EIO when it is
    // zero. Unlike FileReplacement::Fail, nothing is closed here.
    m_strReason = reason.empty() ? SystemWordsFor(errnoValue ? errnoValue : EIO) : reason;
    SetLastError(error);
    return FALSE;
}

int FileStream::Descriptor() const {
    // During an uncommitted Replace the writable descriptor belongs to m_replacement, and m_fd
    // stays -1.
    return m_bReplacing ? m_replacement.Descriptor() : m_fd;
}

int FileStream::TakeDescriptor() {
    return m_bReplacing ? m_replacement.TakeDescriptor() : std::exchange(m_fd, -1);
}

BOOL FileStream::Open(LPCSTR name, Mode mode, DWORD newFileMode, Special special) {
    Reset();
    m_mode = mode;
    m_strName.clear();
    m_strMadeName.clear();
    m_strTarget.clear();
    m_strReason.clear();
    if (!name || !*name)
        return Fail(ENOENT, ERROR_PATH_NOT_FOUND);
    // Walked again later from the same folder, whatever the current folder is by then.
    const CString current = name[0] == '/' ? CString() : CurrentDirectory();
    // For example "out.bin" opened with "/home/u" current is kept as "/home/u/out.bin", which
    // IsAtName walks later; the walk below still uses name as given.
    m_strName = current.empty() ? CString(name) : JoinPath(current, name);
    // A name that changes between the walk and the open is walked again, a few times.
    for (int look = 0; look < 3; ++look) {
        HeldPath path;
        // Create keeps a link as the last part, so a link at the name, dangling or not, counts as
        // existing and fails; Append and Replace follow it to the file it names.
        if (!path.Walk(name, mode == Mode::Create ? HeldPath::LastLink::Keep : HeldPath::LastLink::Follow))
            return Fail(path.Error(), WalkError(path.Error()), path.Reason());
        m_strTarget = path.Target();
        const struct stat found = path.Status();
        // Anything existing that is not a regular file; folders and sockets are refused below, so
        // inPlace past those checks means a pipe, terminal or device that Special::WriteInPlace
        // allows.
        const bool inPlace = path.Exists() && !S_ISREG(found.st_mode);
        if (path.Exists()) {
            if (mode == Mode::Create)
                return Fail(EEXIST, ERROR_FILE_EXISTS);
            if (S_ISDIR(found.st_mode))
                return Fail(EISDIR, ERROR_ACCESS_DENIED, "a folder, not a file");
            if (S_ISSOCK(found.st_mode) || (inPlace && special == Special::Refuse))
                return Fail(EACCES, ERROR_ACCESS_DENIED, "not a file but a device, a pipe or a socket");
        }
        // A Replace of a regular file or of nothing goes through FileReplacement; a Replace of an
        // allowed pipe or device falls through to the in-place open.
        if (mode == Mode::Replace && !inPlace) {
            if (!m_replacement.Begin(path, newFileMode))
                return Fail(0, GetLastError(), m_replacement.Reason());
            struct stat made {};
            // The identity recorded is the hidden new file's, through the replacement's second
            // descriptor, which is what IsAtName checks before Commit.
            fstat(m_replacement.m_kept, &made);
            m_device = made.st_dev;
            m_inode = made.st_ino;
            m_bReplacing = TRUE;
            m_bExisted = path.Exists() ? TRUE : FALSE;
            return TRUE;
        }
        if (!path.Exists()) {
            // Only Create and Append get here with nothing at the name. O_EXCL with O_NOFOLLOW
            // fails rather than follow a link planted after the walk; the kernel takes the umask
            // off the mode.
            const int fd = openat(path.Folder(), path.Name().c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                  static_cast<mode_t>(newFileMode & 0777));
            if (fd < 0 && errno == EEXIST && mode == Mode::Append)
                continue; // made meanwhile: appended to, if it may be
            if (fd < 0)
                return Fail(errno, errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
            struct stat made {};
            fstat(fd, &made);
            m_device = made.st_dev;
            m_inode = made.st_ino;
            m_fd = fd;
            // The folder stays held so that CommitUnder can rename the made file within it and
            // Abandon can remove it there by name.
            m_folder = path.TakeFolder();
            m_strMadeName = path.Name();
            m_bMade = TRUE;
            return TRUE;
        }
        // Written in place: the file that was judged, or nothing.
        if (const CString refused = RefusalToWriteInPlace(found, path); !refused.empty())
            return Fail(EACCES, ERROR_ACCESS_DENIED, refused);
        // Checked even where RefusalToWriteInPlace allows the file.
        if (found.st_mode & (S_ISUID | S_ISGID))
            return Fail(EACCES, ERROR_ACCESS_DENIED, "a set-user-ID or set-group-ID file");
        // Non-blocking, as a pipe without a reader or a device waiting for a carrier would hold the open.
        const int fd = openat(path.Folder(), path.Name().c_str(),
                              O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // The name changed between the walk and the open: it vanished, or became a link, which
        // O_NOFOLLOW refuses with ELOOP; the next look walks it afresh.
        if (fd < 0 && (errno == ENOENT || errno == ELOOP))
            continue; // removed, or a link now
        // Opening a FIFO for writing without blocking fails with ENXIO while no process has it
        // open for reading.
        if (fd < 0 && errno == ENXIO && S_ISFIFO(found.st_mode))
            return Fail(ENXIO, ERROR_ACCESS_DENIED, "a named pipe that no program reads");
        if (fd < 0)
            return Fail(errno, ErrorFromErrno(errno));
        struct stat opened {};
        // Even a successful open may have reached a different file put at the name after the walk;
        // that file is closed unwritten and the name is looked at again.
        if (fstat(fd, &opened) != 0 || !SameFile(opened, found.st_dev, found.st_ino)) {
            close(fd);
            continue;
        }
        // A regular file goes back to blocking writes and starts at its end, so data follow what
        // is there; pipes and devices stay non-blocking.
        if (!inPlace) {
            const int flags = fcntl(fd, F_GETFL);
            if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || lseek(fd, 0, SEEK_END) < 0) {
                const int error = errno;
                close(fd);
                return Fail(error, ErrorFromErrno(error));
            }
        }
        m_fd = fd;
        m_device = opened.st_dev;
        m_inode = opened.st_ino;
        m_bExisted = TRUE;
        m_bSpecial = inPlace ? TRUE : FALSE;
        return TRUE;
    }
    // Reached only when all three looks found the name changed under them.
    return Fail(EAGAIN, ERROR_SHARING_VIOLATION, "it was replaced again and again while it was being opened");
}

BOOL FileStream::IsAtName() const {
    // Zero identity means nothing is open: after Reset or a failed Open.
    if (m_device == 0 && m_inode == 0)
        return FALSE;
    struct stat status {};
    // Before a Replace is committed, asks whether the hidden file is still in the held folder
    // under its hidden name, without following a link there.
    if (m_bReplacing)
        return m_replacement.m_folder >= 0 &&
                       fstatat(m_replacement.m_folder, m_replacement.m_strHidden.c_str(), &status,
                               AT_SYMLINK_NOFOLLOW) == 0 &&
                       SameFile(status, m_device, m_inode)
                   ? TRUE
                   : FALSE;
    // Otherwise the absolute name recorded by Open is walked again with links followed; FALSE on
    // any walk failure or when it leads to another file.
    HeldPath path;
    return path.Walk(m_strName, HeldPath::LastLink::Follow) && path.Exists() &&
                   SameFile(path.Status(), m_device, m_inode)
               ? TRUE
               : FALSE;
}

BOOL FileStream::Commit() {
    if (m_bReplacing) {
        // Cleared first, so after a failed replacement, which has already removed its new file,
        // Descriptor and Abandon no longer refer to it.
        m_bReplacing = FALSE;
        if (!m_replacement.Commit())
            return Fail(0, GetLastError(), m_replacement.Reason());
        return TRUE;
    }
    m_bMade = FALSE; // kept from now on
    // The folder is needed only to rename or remove a made file, which no longer happens.
    if (m_folder >= 0)
        close(m_folder);
    m_folder = -1;
    // A descriptor the caller took was closed by the caller, so there is nothing to flush.
    if (m_fd < 0)
        return TRUE;
    const int fd = std::exchange(m_fd, -1);
    // Pipes and terminals have nothing to push to a disk.
    int error = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    // An fsync error takes precedence over a close error, and EINTR from close is not reported as
    // a failure.
    if (close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error ? Fail(error, ErrorFromErrno(error)) : TRUE;
}

BOOL FileStream::CommitUnder(const CString& name) {
    // Only a file this stream made with Create, with its folder still held, may be renamed, and
    // only to a single name in that folder: "" or "a/b" fail with ERROR_INVALID_PARAMETER.
    if (m_mode != Mode::Create || !m_bMade || m_folder < 0 || name.empty() || name.find('/') != CString::npos)
        return Fail(EINVAL, ERROR_INVALID_PARAMETER);
    // RENAME_NOREPLACE fails with EEXIST instead of replacing a name that appeared meanwhile.
    int result = renameat2(m_folder, m_strMadeName.c_str(), m_folder, name.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the no-replace rename still refuse a link over an existing name.
        result = linkat(m_folder, m_strMadeName.c_str(), m_folder, name.c_str(), 0);
        // After the link the file has both names; removing the made one leaves only the final
        // name.
        if (result == 0)
            unlinkat(m_folder, m_strMadeName.c_str(), 0);
    }
    if (result != 0)
        return Fail(errno, errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    // From here on the made name is the final one, so Abandon and IsAtName-style checks by name
    // find the file there.
    m_strMadeName = name;
    return Commit();
}

void FileStream::Abandon() {
    if (m_bReplacing)
        m_replacement.Abandon();
    m_bReplacing = FALSE;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    struct stat status {};
    // The made file is removed only while its name in the held folder still leads to the same
    // inode, so a file put there by anyone else after a move is left alone.
    if (m_bMade && m_folder >= 0 &&
        fstatat(m_folder, m_strMadeName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(status, m_device, m_inode))
        unlinkat(m_folder, m_strMadeName.c_str(), 0);
    m_bMade = FALSE;
    if (m_folder >= 0)
        close(m_folder);
    m_folder = -1;
}
