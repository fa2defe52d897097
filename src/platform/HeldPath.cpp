// The walk of a name for writing, from held folders (O_PATH descriptors, links read through their own).
#include "platform/HeldPath.h"

#include <cerrno>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct NamePart {
    CString name;
    bool named; // part of the name the user reads: not from a link standing for a folder on the way
};

// The parts of a name, "" ones dropped; a name ending in "/" asks for a folder, so "." ends it.
std::vector<CString> SplitName(const CString& name) {
    std::vector<CString> parts;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == CString::npos ? name.size() : slash;
        if (end > start)
            parts.push_back(name.substr(start, end - start));
        if (slash == CString::npos)
            break;
        start = slash + 1;
    }
    if (!name.empty() && name.back() == '/')
        parts.push_back(".");
    return parts;
}

bool StickyAndWorldWritable(const struct stat& folder) {
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// The kernel's rule for links in sticky world-writable folders: another user's link there is a trap.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    return link.st_uid == geteuid() || !StickyAndWorldWritable(folder) || folder.st_uid == link.st_uid;
}

int OpenFolderOf(const CString& name) {
    return open(!name.empty() && name[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

CString SystemWordsFor(int errnoValue) {
    return std::system_category().message(errnoValue);
}

CString JoinPath(const CString& folder, const CString& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

CString RefusalInSharedFolder(const struct stat& file, const struct stat& folder) {
    if (!StickyAndWorldWritable(folder) || file.st_uid == geteuid() || file.st_uid == folder.st_uid)
        return {};
    return S_ISREG(file.st_mode) ? "a file that another user made in a shared folder"
                                 : "a pipe or device that another user made in a shared folder";
}

HeldPath::~HeldPath() {
    Close();
}

HeldPath::HeldPath(HeldPath&& other) noexcept {
    *this = std::move(other);
}

HeldPath& HeldPath::operator=(HeldPath&& other) noexcept {
    if (this != &other) {
        Close();
        m_folder = std::exchange(other.m_folder, -1);
        m_folderStatus = other.m_folderStatus;
        m_status = other.m_status;
        m_name = std::move(other.m_name);
        m_target = std::move(other.m_target);
        m_exists = other.m_exists;
        m_error = other.m_error;
        m_reason = std::move(other.m_reason);
    }
    return *this;
}

void HeldPath::Close() {
    if (m_folder >= 0)
        close(m_folder);
    m_folder = -1;
}

int HeldPath::TakeFolder() {
    return std::exchange(m_folder, -1);
}

bool HeldPath::Fail(int errnoValue, const CString& reason) {
    Close();
    m_error = errnoValue ? errnoValue : EIO;
    m_reason = reason.empty() ? SystemWordsFor(m_error) : reason;
    return false;
}

bool HeldPath::Walk(const CString& name, LastLink lastLink) {
    Close();
    m_folderStatus = {};
    m_status = {};
    m_name.clear();
    m_target.clear();
    m_exists = false;
    m_error = 0;
    m_reason.clear();
    if (name.empty())
        return Fail(ENOENT);
    std::deque<NamePart> parts;
    for (CString& part : SplitName(name))
        parts.push_back({std::move(part), true});
    if (parts.empty())
        parts.push_back({".", true}); // "/" alone
    m_folder = OpenFolderOf(name);
    if (m_folder < 0)
        return Fail(errno);
    // The folder's path as the user reads it.
    CString folderText = name[0] == '/' ? "/" : "";
    int links = 0;
    while (!parts.empty()) {
        NamePart part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (fstat(m_folder, &m_folderStatus) != 0)
            return Fail(errno);
        const int held = openat(m_folder, part.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0 && errno == ENOENT && last) {
            m_name = part.name;
            m_target = JoinPath(folderText, part.name);
            return true;
        }
        if (held < 0)
            return Fail(errno);
        struct stat status {};
        if (fstat(held, &status) != 0) {
            const int error = errno;
            close(held);
            return Fail(error);
        }
        if (S_ISLNK(status.st_mode) && !(last && lastLink == LastLink::Keep)) {
            if (!MayFollow(status, m_folderStatus)) {
                close(held);
                return Fail(EACCES, "a link that another user made in a shared folder");
            }
            if (++links > 40) {
                close(held);
                return Fail(ELOOP);
            }
            // Read through the link held, not its name: what was judged is what is followed.
            std::vector<char> buffer(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 2);
            const ssize_t n = readlinkat(held, "", buffer.data(), buffer.size());
            const int error = errno;
            close(held);
            if (n < 0 || static_cast<size_t>(n) >= buffer.size())
                return Fail(n < 0 ? error : ENAMETOOLONG);
            const CString to(buffer.data(), static_cast<size_t>(n));
            if (to.empty())
                return Fail(ENOENT);
            if (to[0] == '/') {
                const int root = OpenFolderOf(to);
                if (root < 0)
                    return Fail(errno);
                close(m_folder);
                m_folder = root;
            }
            // The last part's links name the file the user is told of; a folder's link stays as named.
            if (last)
                folderText = to[0] == '/' ? "/" : folderText;
            else if (part.named)
                folderText = JoinPath(folderText, part.name);
            std::vector<CString> inner = SplitName(to);
            for (auto it = inner.rbegin(); it != inner.rend(); ++it)
                parts.push_front({std::move(*it), last});
            if (parts.empty())
                parts.push_back({".", last}); // a link to "/"
            continue;
        }
        if (last) {
            close(held);
            m_name = part.name;
            m_target = JoinPath(folderText, part.name);
            m_status = status;
            m_exists = true;
            return true;
        }
        if (!S_ISDIR(status.st_mode)) {
            close(held);
            return Fail(ENOTDIR);
        }
        close(m_folder);
        m_folder = held;
        if (part.named)
            folderText = JoinPath(folderText, part.name);
    }
    return Fail(ENOENT); // not reached: the last part returns
}
