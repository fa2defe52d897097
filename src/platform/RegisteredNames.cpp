// The user's table of registered message and clipboard-format names (see RegisteredNames.h).
#include "platform/RegisteredNames.h"
#include "platform/SpecialFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr UINT kFirstNumber = 0xC000;
constexpr UINT kLastNumber = 0xFFFF;
constexpr std::size_t kMaxNameLength = 255;

std::string FoldCase(const std::string& name) {
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return folded;
}

std::string Escape(const std::string& name) {
    std::string escaped;
    for (char c : name) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

bool Unescape(const std::string& text, std::string& name) {
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            name += '\\';
            break;
        case 'n':
            name += '\n';
            break;
        case 'r':
            name += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// "" when the table may not be used: run as root, only one in a folder of root's alone is.
std::string TablePath() {
    const std::string home = GetWindowsFolder();
    if (!UntrustedByRoot(home).empty())
        return {};
    CreatePrivateFolderPath(home);
    // Made meanwhile by someone else, it is theirs.
    if (!UntrustedByRoot(home).empty())
        return {};
    return home + "/registered-names";
}

// What this process has seen of the table; entries never change once written, only new ones appear.
struct Cache {
    std::mutex guard;
    // All guarded by guard.
    std::map<std::string, UINT> byFoldedName;
    std::map<UINT, std::string> byNumber;
    UINT highest = kFirstNumber - 1;
};

Cache& TheCache() {
    static auto* cache = new Cache;
    return *cache;
}

// Reads the whole table into the cache; lines that do not parse are skipped (a damaged line loses only
// itself), and the first entry of a name or number wins.
bool LoadLocked(Cache& cache, int fd) {
    std::string text;
    char buffer[8192];
    if (lseek(fd, 0, SEEK_SET) < 0)
        return false;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break; // a line still being written
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < 6 || line[4] != ' ')
            continue;
        char* stop = nullptr;
        std::string digits = line.substr(0, 4);
        unsigned long number = std::strtoul(digits.c_str(), &stop, 16);
        std::string name;
        if (*stop || number < kFirstNumber || number > kLastNumber || !Unescape(line.substr(5), name) ||
            name.empty())
            continue;
        auto value = static_cast<UINT>(number);
        cache.highest = std::max(cache.highest, value);
        if (cache.byNumber.count(value))
            continue;
        if (cache.byFoldedName.emplace(FoldCase(name), value).second)
            cache.byNumber.emplace(value, name);
    }
    return true;
}

class TableFile {
public:
    TableFile() : m_path(TablePath()) {
        if (m_path.empty())
            return;
        m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~TableFile() {
        if (m_fd >= 0)
            close(m_fd); // drops the lock
    }
    int fd() const { return m_fd; }
    // No table may be used: the process numbers names by itself.
    bool Refused() const { return m_path.empty(); }

private:
    std::string m_path;
    int m_fd = -1;
};

UINT RegisterName(LPCSTR name) {
    if (!name || !*name || std::strlen(name) > kMaxNameLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folded = FoldCase(name);
    auto& cache = TheCache();
    std::lock_guard lock(cache.guard);
    if (auto it = cache.byFoldedName.find(folded); it != cache.byFoldedName.end())
        return it->second;

    TableFile table;
    if (table.Refused()) {
        if (cache.highest >= kLastNumber) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        const UINT number = ++cache.highest;
        cache.byFoldedName.emplace(folded, number);
        cache.byNumber.emplace(number, name);
        return number;
    }
    if (table.fd() < 0 || !LoadLocked(cache, table.fd())) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    if (auto it = cache.byFoldedName.find(folded); it != cache.byFoldedName.end())
        return it->second;
    if (cache.highest >= kLastNumber) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT number = cache.highest + 1;
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%04X ", number);
    std::string line = prefix + Escape(name) + "\n";
    if (write(table.fd(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        DWORD error = ErrorFromErrno(errno);
        // A partial line has no newline of its own; end it so that the next entry is read cleanly.
        ssize_t ended = write(table.fd(), "\n", 1);
        (void)ended;
        SetLastError(error);
        return 0;
    }
    cache.highest = number;
    cache.byFoldedName.emplace(folded, number);
    cache.byNumber.emplace(number, name);
    return number;
}

} // namespace

UINT RegisterWindowMessage(LPCSTR name) {
    return RegisterName(name);
}

UINT RegisterClipboardFormat(LPCSTR name) {
    return RegisterName(name);
}

int GetClipboardFormatName(UINT format, LPSTR buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& cache = TheCache();
    std::lock_guard lock(cache.guard);
    auto it = cache.byNumber.find(format);
    if (it == cache.byNumber.end() && format >= kFirstNumber && format <= kLastNumber) {
        // Another program may have registered it since this one last read the table.
        TableFile table;
        if (table.fd() >= 0)
            LoadLocked(cache, table.fd());
        it = cache.byNumber.find(format);
    }
    if (it == cache.byNumber.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int length = std::min(static_cast<int>(it->second.size()), bufferSize - 1);
    std::memcpy(buffer, it->second.data(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return length;
}
