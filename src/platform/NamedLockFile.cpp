// Cross-process lock files of named mutexes (see NamedLockFile.h).
#include "platform/NamedLockFile.h"
#include "platform/SpecialFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrt {
namespace {

constexpr off_t kOwnershipByte = 0;
constexpr off_t kPresenceByte = 1;
constexpr off_t kOpeningByte = 2;

bool Lock(int fd, short type, off_t byte, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Whether another open description holds a lock on the byte.
bool HeldElsewhere(int fd, off_t byte) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

void WriteMark(int fd, char mark) {
    // A failed write only loses the abandoned-mutex report, never the lock itself.
    if (pwrite(fd, &mark, 1, 0) != 1)
        return;
}

char ReadMark(int fd) {
    char mark = '0';
    if (pread(fd, &mark, 1, 0) != 1)
        return '0';
    return mark;
}

// Object names may hold any character; file names get the safe ones as they are and the rest as %XX.
// Long names are cut and made unique again with a hash of the whole name.
std::string FileNameFor(const std::string& kind, const std::string& name) {
    std::string encoded;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.') {
            encoded += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            encoded += buffer;
        }
    }
    constexpr std::size_t kMaxEncoded = 180;
    if (encoded.size() > kMaxEncoded) {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        char buffer[20];
        std::snprintf(buffer, sizeof buffer, "#%016llx", static_cast<unsigned long long>(hash));
        encoded = encoded.substr(0, kMaxEncoded) + buffer;
    }
    return kind + "-" + encoded;
}

} // namespace

std::string NamedLockFile::Folder() {
    // The private runtime folder: lock files of named objects must not be reachable by other users.
    return GetPrivateTempFolder();
}

std::unique_ptr<NamedLockFile> NamedLockFile::Open(const std::string& kind, const std::string& name,
                                                   bool& existed) {
    std::string path = Folder() + "/" + FileNameFor(kind, name);
    // Never through a link: whoever put one there would have the lock's marks written where it leads.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    std::unique_ptr<NamedLockFile> file(new NamedLockFile(fd));
    if (!Lock(fd, F_WRLCK, kOpeningByte, true)) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    existed = HeldElsewhere(fd, kPresenceByte);
    // Nobody else has the name open: the object is new, whatever a process that died left in the file.
    if (!existed)
        WriteMark(fd, '0');
    bool present = Lock(fd, F_RDLCK, kPresenceByte, false);
    int error = errno;
    Lock(fd, F_UNLCK, kOpeningByte, false);
    if (!present) {
        SetLastError(ErrorFromErrno(error));
        return nullptr;
    }
    return file;
}

NamedLockFile::~NamedLockFile() {
    close(m_fd);
}

NamedLockFile::Result NamedLockFile::TryLock() {
    if (!Lock(m_fd, F_WRLCK, kOwnershipByte, false))
        return Result::Busy;
    bool abandoned = ReadMark(m_fd) == '1';
    if (!abandoned)
        WriteMark(m_fd, '1');
    return abandoned ? Result::LockedAbandoned : Result::Locked;
}

void NamedLockFile::Unlock(bool markReleased) {
    if (markReleased)
        WriteMark(m_fd, '0');
    Lock(m_fd, F_UNLCK, kOwnershipByte, false);
}

} // namespace qrt
