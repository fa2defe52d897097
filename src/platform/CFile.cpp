// The framework's binary file on POSIX file descriptors.
#include "platform/CFile.h"

#include "platform/CException.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

bool IsFolder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system error for a failed call on a path: a missing file in an existing folder is "file not
// found", a missing folder on the way "path not found", as the system reports them.
DWORD PathError(int errnoValue, LPCSTR lpszPath) {
    if (errnoValue == ENOENT)
        return IsFolder(std::filesystem::path(lpszPath).parent_path()) ? ERROR_FILE_NOT_FOUND
                                                                       : ERROR_PATH_NOT_FOUND;
    if (errnoValue == EISDIR)
        return ERROR_ACCESS_DENIED;
    return ErrorFromErrno(errnoValue);
}

// The system's own words when the system gave a reason: whoever has to mend it needs "No such file or
// directory" or "Read-only file system", not the cause's "invalid path" or "access denied". A network
// folder that went away is said plainly; the system's words for it name sockets and handles.
CString SystemReason(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return {};
    case ENOTCONN:
    case ESTALE:
        return "the network folder is gone";
    default:
        return std::system_category().message(errnoValue);
    }
}

CFileException MakeFileException(DWORD osError, LPCSTR lpszFileName, int errnoValue = 0,
                                 const CString& reason = {}) {
    LONG code = static_cast<LONG>(osError);
    const CString said = reason.empty() ? SystemReason(errnoValue) : reason;
    return CFileException(CFileException::OsErrorToException(code), code, lpszFileName,
                          said.empty() ? nullptr : said.c_str());
}

// The flock() operation that stands for the share mode, or 0 for none (see CFile.h).
int LockFor(UINT nOpenFlags) {
    UINT share = nOpenFlags & 0x70;
    bool writes = (nOpenFlags & 0x3) != CFile::modeRead;
    switch (share) {
    case CFile::shareExclusive:
    case CFile::shareDenyRead:
        return LOCK_EX;
    case CFile::shareDenyWrite:
        return writes ? LOCK_EX : LOCK_SH;
    default:
        return 0;
    }
}

// A write into a pipe whose reader has gone fails with EPIPE instead of raising SIGPIPE, which would end
// the program with everything it holds. The signal is held back on this thread for the write, and one the
// write raised is taken before it is let through again.
ssize_t WriteWithoutSignal(int fd, const void* data, size_t count) {
    sigset_t pipe{};
    sigset_t before{};
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    sigset_t pending{};
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = ::write(fd, data, count);
    const int saved = errno;
    if (n < 0 && saved == EPIPE && !alreadyPending) {
        const struct timespec now {};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return n;
}

// Waits until the descriptor can take more, or the time is up; whether it can.
bool WaitForRoom(int fd, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        struct pollfd room = {fd, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true; // room, or an error the next write reports
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

CString FullPath(LPCSTR lpszFileName) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(lpszFileName, error);
    return error ? CString(lpszFileName) : path.lexically_normal().string();
}

} // namespace

CFile::CFile() = default;

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        throw error;
}

CFile::~CFile() {
    Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    Abort();
    auto fail = [&](DWORD osError, int errnoValue = 0) {
        if (pError)
            *pError = MakeFileException(osError, lpszFileName, errnoValue);
        return FALSE;
    };
    if (!lpszFileName || !*lpszFileName)
        return fail(ERROR_PATH_NOT_FOUND);

    UINT access = nOpenFlags & 0x3;
    bool truncate = (nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate);
    int flags = O_CLOEXEC | O_NOCTTY;
    if (access == modeRead)
        flags |= truncate ? O_RDWR : O_RDONLY; // truncation needs a writable descriptor
    else if (access == modeWrite)
        flags |= O_WRONLY;
    else if (access == modeReadWrite)
        flags |= O_RDWR;
    else
        return fail(ERROR_INVALID_PARAMETER);
    if (nOpenFlags & modeCreate)
        flags |= O_CREAT;

    // Opening a named pipe waits for its other end, and a device may wait for a carrier: the open
    // itself must never wait, so the file's kind can be looked at first.
    int fd;
    do {
        fd = ::open(lpszFileName, flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int saved = errno;
        struct stat named {};
        if (saved == ENXIO && ::stat(lpszFileName, &named) == 0 && S_ISFIFO(named.st_mode)) {
            if (pError)
                *pError = MakeFileException(ERROR_ACCESS_DENIED, lpszFileName, saved,
                                            "a named pipe that no program reads");
            return FALSE;
        }
        return fail(PathError(saved, lpszFileName), saved);
    }

    // What is read through this class is a document or data file; a pipe or device would give no end
    // (or no data ever), so only a regular file is read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (access == modeRead && !S_ISREG(st.st_mode))) {
        ::close(fd);
        // Access denied, as the platform says it; but the person is told what the name is instead.
        if (pError)
            *pError = CFileException(
                CFileException::accessDenied, static_cast<LONG>(ERROR_ACCESS_DENIED), lpszFileName,
                S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a file but a device, a pipe or a socket");
        return FALSE;
    }
    if (const int status = ::fcntl(fd, F_GETFL);
        status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        const int saved = errno;
        ::close(fd);
        return fail(ErrorFromErrno(saved), saved);
    }
    if (int lock = LockFor(nOpenFlags)) {
        if (::flock(fd, lock | LOCK_NB) != 0) {
            int saved = errno;
            ::close(fd);
            return fail(saved == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ErrorFromErrno(saved));
        }
    }
    // Only now that the lock is ours may the old content go. A device or pipe has none to cut: it is
    // written into as it is.
    if (truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        int saved = errno;
        ::close(fd);
        return fail(ErrorFromErrno(saved), saved);
    }

    m_fd = fd;
    m_nOpenFlags = nOpenFlags;
    m_strFilePath = FullPath(lpszFileName);
    return TRUE;
}

BOOL CFile::OpenNewBeside(LPCSTR lpszDestination, CFileException* pError) {
    Abort();
    CString temporary;
    const int fd =
        lpszDestination && *lpszDestination ? CreateFileBeside(lpszDestination, 0600, temporary) : -1;
    if (fd < 0) {
        if (pError)
            *pError = MakeFileException(
                lpszDestination && *lpszDestination ? GetLastError() : ERROR_PATH_NOT_FOUND, lpszDestination);
        return FALSE;
    }
    // Nobody else has the new file yet: the lock is free.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_fd = fd;
    m_nOpenFlags = modeCreate | modeWrite | shareExclusive;
    m_strFilePath = FullPath(temporary.c_str());
    return TRUE;
}

BOOL CFile::OpenReplacement(LPCSTR lpszDestination, FileReplacement& replacement, CFileException* pError,
                            DWORD newFileMode) {
    Abort();
    if (!replacement.Begin(lpszDestination, newFileMode)) {
        if (pError)
            *pError = MakeFileException(GetLastError(), lpszDestination, 0, replacement.Reason());
        return FALSE;
    }
    const int fd = replacement.TakeDescriptor();
    // Nobody else has the new file yet: the lock is free.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_fd = fd;
    m_nOpenFlags = modeCreate | modeWrite | shareExclusive;
    // Errors name the file the person saves, not the hidden one that takes its place.
    m_strFilePath = FullPath(lpszDestination);
    return TRUE;
}

BOOL CFile::OpenStream(LPCSTR lpszName, FileStream& stream, FileStream::Mode mode, CFileException* pError,
                       DWORD newFileMode, FileStream::Special special) {
    Abort();
    if (!stream.Open(lpszName, mode, newFileMode, special)) {
        if (pError)
            *pError = MakeFileException(GetLastError(), lpszName, 0, stream.Reason());
        return FALSE;
    }
    m_fd = stream.TakeDescriptor();
    m_nOpenFlags = modeCreate | modeNoTruncate | modeWrite;
    m_strFilePath = FullPath(lpszName);
    m_bSpecial = stream.IsSpecial();
    return TRUE;
}

BOOL CFile::IsAtItsPath() const {
    struct stat open {};
    struct stat named {};
    return m_fd >= 0 && ::fstat(m_fd, &open) == 0 && ::stat(m_strFilePath.c_str(), &named) == 0 &&
                   open.st_dev == named.st_dev && open.st_ino == named.st_ino
               ? TRUE
               : FALSE;
}

BOOL CFile::OpenSameForReading(CFile& reader, CFileException* pError) const {
    if (m_fd < 0) {
        if (pError)
            *pError = MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
        return FALSE;
    }
    // The kernel's name for the open file reaches it whether or not a path still does.
    if (!reader.Open(("/proc/self/fd/" + std::to_string(m_fd)).c_str(), modeRead | shareDenyNone, pError))
        return FALSE;
    reader.m_strFilePath = m_strFilePath;
    return TRUE;
}

void CFile::ThrowErrno(int errnoValue) const {
    throw MakeFileException(ErrorFromErrno(errnoValue), m_strFilePath.c_str(), errnoValue);
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (m_fd < 0)
        throw MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
    if ((m_nOpenFlags & 0x3) == modeWrite)
        throw MakeFileException(ERROR_ACCESS_DENIED, m_strFilePath.c_str());
    auto* out = static_cast<char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        ssize_t n = ::read(m_fd, out + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EIO)
                throw MakeFileException(ERROR_READ_FAULT, m_strFilePath.c_str());
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (m_fd < 0)
        throw MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
    if ((m_nOpenFlags & 0x3) == modeRead)
        throw MakeFileException(ERROR_ACCESS_DENIED, m_strFilePath.c_str());
    auto* in = static_cast<const char*>(lpBuf);
    m_nLastWritten = 0;
    if (m_bSpecial) {
        // However slow the reader, it has stopped only when it takes nothing for a while.
        while (m_nLastWritten < nCount) {
            const UINT n = WriteAvailable(in + m_nLastWritten, nCount - m_nLastWritten, kSpecialStallWait);
            if (n == 0)
                throw MakeFileException(ERROR_WRITE_FAULT, m_strFilePath.c_str(), EAGAIN, StalledReason());
            m_nLastWritten += n;
        }
        return;
    }
    while (m_nLastWritten < nCount) {
        const ssize_t n = ::write(m_fd, in + m_nLastWritten, nCount - m_nLastWritten);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EIO)
                throw MakeFileException(ERROR_WRITE_FAULT, m_strFilePath.c_str());
            ThrowErrno(errno);
        }
        m_nLastWritten += static_cast<UINT>(n);
    }
}

UINT CFile::WriteAvailable(const void* lpBuf, UINT nCount, DWORD waitMs) {
    if (!m_bSpecial) {
        Write(lpBuf, nCount);
        return nCount;
    }
    if (m_fd < 0)
        throw MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
    auto* in = static_cast<const char*>(lpBuf);
    UINT done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (done < nCount) {
        const ssize_t n = WriteWithoutSignal(m_fd, in + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // What went out already is the caller's answer: it does not wait for the rest. Room is
                // looked for again every little while, whether or not the wait was woken for it.
                if (done > 0 || std::chrono::steady_clock::now() >= until)
                    break;
                WaitForRoom(
                    m_fd, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
                continue;
            }
            if (errno == EIO)
                throw MakeFileException(ERROR_WRITE_FAULT, m_strFilePath.c_str());
            ThrowErrno(errno);
        }
        done += static_cast<UINT>(n);
    }
    return done;
}

CString CFile::StalledReason() const {
    struct stat st {};
    const bool pipe = m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISFIFO(st.st_mode);
    return pipe ? "the program reading it takes no more data" : "it takes no more data";
}

UINT CFile::PipeBufferSize() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return 0;
    const int size = ::fcntl(m_fd, F_GETPIPE_SZ);
    return size > 0 ? static_cast<UINT>(size) : 0;
}

BOOL CFile::GetFileId(ULONGLONG* device, ULONGLONG* inode) const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return FALSE;
    *device = st.st_dev;
    *inode = st.st_ino;
    return TRUE;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (m_fd < 0)
        throw MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (nFrom > end)
        throw MakeFileException(ERROR_INVALID_PARAMETER, m_strFilePath.c_str());
    off_t position = ::lseek(m_fd, lOff, whence[nFrom]);
    if (position < 0)
        throw MakeFileException(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno),
                                m_strFilePath.c_str());
    return static_cast<ULONGLONG>(position);
}

void CFile::SeekToBegin() {
    Seek(0, begin);
}

ULONGLONG CFile::SeekToEnd() {
    return Seek(0, end);
}

ULONGLONG CFile::GetLength() const {
    if (m_fd < 0)
        throw MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        ThrowErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw CFileException(CFileException::invalidFile, ERROR_INVALID_FUNCTION, m_strFilePath.c_str());
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    if (m_fd < 0)
        throw MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
    if ((m_nOpenFlags & 0x3) == modeRead)
        throw MakeFileException(ERROR_ACCESS_DENIED, m_strFilePath.c_str());
    if (dwNewLen > static_cast<ULONGLONG>(LLONG_MAX))
        throw MakeFileException(ERROR_INVALID_PARAMETER, m_strFilePath.c_str());
    if (::ftruncate(m_fd, static_cast<off_t>(dwNewLen)) != 0)
        ThrowErrno(errno);
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0)
        throw MakeFileException(ERROR_INVALID_HANDLE, m_strFilePath.c_str());
    off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(position);
}

void CFile::Flush() {
    if (m_fd < 0)
        return;
    // Descriptors that cannot be synchronised (pipes, terminals) have nothing to push.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

void CFile::Close() {
    if (m_fd < 0)
        return;
    int fd = m_fd;
    CString path = m_strFilePath;
    m_fd = -1;
    m_nOpenFlags = 0;
    m_bSpecial = FALSE;
    m_strFilePath.clear();
    // After EINTR the descriptor is gone on Linux; retrying could close someone else's.
    if (::close(fd) != 0 && errno != EINTR)
        throw MakeFileException(errno == EIO ? ERROR_WRITE_FAULT : ErrorFromErrno(errno), path.c_str());
}

void CFile::Abort() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    m_nOpenFlags = 0;
    m_bSpecial = FALSE;
    m_strFilePath.clear();
}

CString CFile::GetFilePath() const {
    return m_strFilePath;
}

CString CFile::GetFileName() const {
    size_t slash = m_strFilePath.find_last_of('/');
    return slash == CString::npos ? m_strFilePath : m_strFilePath.substr(slash + 1);
}

void CFile::Remove(LPCSTR lpszFileName) {
    if (::unlink(lpszFileName) != 0)
        throw MakeFileException(PathError(errno, lpszFileName), lpszFileName);
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
    if (::renameat2(AT_FDCWD, lpszOldName, AT_FDCWD, lpszNewName, RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without no-replace renames: check, then rename (a race the system also has).
        struct stat st {};
        if (::lstat(lpszNewName, &st) == 0)
            throw MakeFileException(ERROR_ALREADY_EXISTS, lpszOldName);
        if (::rename(lpszOldName, lpszNewName) == 0)
            return;
        error = errno;
    }
    throw MakeFileException(PathError(error, lpszOldName), lpszOldName);
}
