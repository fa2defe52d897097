// The walk of a name for writing, from held folders (O_PATH descriptors, links read through their own).
#include "platform/HeldPath.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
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

// Whether the group holds nobody but the folder's owner: the owner's own group (the user's private group
// of most systems), listing no other member and no other account's group. Anything the databases cannot
// show, or any doubt, counts as others.
bool GroupIsOwnersAlone(gid_t group, uid_t owner) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* account = nullptr;
    if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &account) != 0 || !account ||
        account->pw_gid != group)
        return false;
    const CString ownerName = account->pw_name;
    std::vector<char> groupBuffer(65536);
    struct group groupEntry {};
    struct group* found = nullptr;
    if (getgrgid_r(group, &groupEntry, groupBuffer.data(), groupBuffer.size(), &found) != 0)
        return false;
    if (found)
        for (char** member = found->gr_mem; *member; ++member)
            if (ownerName != *member)
                return false;
    // Others whose own group it is are listed in the accounts, not in the group. The walk of the accounts
    // is one per process at a time.
    static std::mutex accountsGuard;
    const std::lock_guard lock(accountsGuard);
    bool alone = true;
    setpwent();
    struct passwd* other = nullptr;
    int result = 0;
    while ((result = getpwent_r(&entry, buffer.data(), buffer.size(), &other)) == 0 && other)
        if (other->pw_gid == group && other->pw_uid != owner) {
            alone = false;
            break;
        }
    endpwent();
    return alone && (result == 0 || result == ENOENT);
}

// Whether the folder's access list lets anyone but its owner write: a named user with write, or a group
// (the folder's own or a named one) with write that others may be in. Only asked when the group bits, which
// then stand for the list's mask, allow writing: without that no entry of the list may write.
bool AccessListLetsOthersWrite(const struct stat& folder, int held) {
    // The held folder is an O_PATH descriptor, which the attribute calls refuse; its name in /proc is not.
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", held);
    std::uint8_t list[4096];
    const ssize_t size = getxattr(name, "system.posix_acl_access", list, sizeof list);
    if (size < 0 && (errno == ENODATA || errno == ENOTSUP))
        return !GroupIsOwnersAlone(folder.st_gid, folder.st_uid); // no list: the group bits are the group's
    if (size < 0)
        return true;
    // A version, then entries of a tag, permissions and an id, all little-endian.
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    const auto number = [&list](std::size_t at, std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = bytes; i-- > 0;)
            value = value << 8 | list[at + i];
        return value;
    };
    if (size < static_cast<ssize_t>(kHeader) || (static_cast<std::size_t>(size) - kHeader) % kEntry != 0 ||
        number(0, 4) != 2)
        return true; // what cannot be read counts as others
    constexpr std::uint32_t kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08, kWrite = 0x02;
    for (std::size_t at = kHeader; at < static_cast<std::size_t>(size); at += kEntry) {
        const std::uint32_t tag = number(at, 2);
        const std::uint32_t id = number(at + 4, 4);
        if (!(number(at + 2, 2) & kWrite))
            continue;
        if (tag == kUser && id != folder.st_uid)
            return true;
        if (tag == kGroupObject && !GroupIsOwnersAlone(folder.st_gid, folder.st_uid))
            return true;
        if (tag == kGroup && !GroupIsOwnersAlone(static_cast<gid_t>(id), folder.st_uid))
            return true;
    }
    return false;
}

// A folder that users other than its owner may write to: open to all (sticky or not), or to a group that
// others may be in, or to other users or groups its access list names. There another user may plant a
// link or a file, or a second name of one.
bool OthersMayWrite(const struct stat& folder, int held) {
    if (folder.st_mode & S_IWOTH)
        return true;
    return (folder.st_mode & S_IWGRP) && AccessListLetsOthersWrite(folder, held);
}

// The kernel's rule for links where others may write: another user's link there is a trap.
bool MayFollow(const struct stat& link, const struct stat& folder, int held) {
    return link.st_uid == geteuid() || folder.st_uid == link.st_uid || !OthersMayWrite(folder, held);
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

CString RefusalInSharedFolder(const struct stat& file, const HeldPath& path) {
    if (file.st_uid == geteuid() || file.st_uid == path.FolderStatus().st_uid || !path.FolderIsShared())
        return {};
    if (S_ISLNK(file.st_mode))
        return "a link that another user made in a shared folder";
    return S_ISREG(file.st_mode) ? "a file that another user made in a shared folder"
                                 : "a pipe or device that another user made in a shared folder";
}

CString RefusalToWriteInPlace(const struct stat& file, const HeldPath& path) {
    if (CString refused = RefusalInSharedFolder(file, path); !refused.empty())
        return refused;
    // Who made a second name cannot be seen: a hard link belongs to its file's owner, whoever made it.
    // Where others may write, any of them may have made it (the kernel stops that only when told to).
    if (!S_ISDIR(file.st_mode) && file.st_nlink > 1 && path.FolderIsShared())
        return "a file with more than one name in a shared folder (another user may have made this one)";
    return {};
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
        m_folderShared = other.m_folderShared;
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
    m_folderShared = false;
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
            m_folderShared = OthersMayWrite(m_folderStatus, m_folder);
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
            if (!MayFollow(status, m_folderStatus, m_folder)) {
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
            m_folderShared = OthersMayWrite(m_folderStatus, m_folder);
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
