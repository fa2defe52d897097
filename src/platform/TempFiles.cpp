// Temporary folder and temporary file names.
#include "platform/TempFiles.h"

#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Windows names temporary files with 16-bit numbers; 0 means "choose one".
constexpr UINT kNumbers = 0x10000;

UINT RandomStart() {
    unsigned short value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = static_cast<unsigned short>(getpid() ^ time(nullptr));
    return value;
}

} // namespace

DWORD GetTempPath(DWORD size, LPSTR buffer) {
    CString folder = GetPrivateTempFolder();
    if (folder.empty())
        return 0;
    return CopyToPathBuffer(folder + "/", buffer, size);
}

UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!folder || !*folder || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CString head = prefix ? CString(prefix).substr(0, 3) : CString();
    if (head.find('/') != CString::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CString base = folder;
    if (base.back() != '/')
        base += '/';
    base += head;
    // Four hexadecimal digits and ".TMP" must fit as well.
    if (base.size() + 8 >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char digits[8];
    if (unique != 0) {
        std::snprintf(digits, sizeof digits, "%X", unique & 0xFFFF);
        CString name = base + digits + ".TMP";
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique;
    }
    UINT number = RandomStart();
    for (UINT tried = 0; tried < kNumbers; ++tried, number = (number + 1) % kNumbers) {
        if (number == 0)
            continue;
        std::snprintf(digits, sizeof digits, "%X", number);
        CString name = base + digits + ".TMP";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno != EEXIST) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

CString CreatePrivateTempFile(LPCSTR prefix) {
    char folder[MAX_PATH];
    DWORD length = GetTempPath(MAX_PATH, folder);
    if (length == 0)
        return "";
    if (length >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return "";
    }
    char name[MAX_PATH];
    if (GetTempFileName(folder, prefix, 0, name) == 0)
        return "";
    return name;
}

std::FILE* CreateExclusiveFile(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        SetLastError(ErrorFromErrno(errno));
        close(fd);
        unlink(path);
    }
    return file;
}
