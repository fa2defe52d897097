// Other local users for the tests of what one user may write where another can reach: numeric users
// without accounts (files only need the numbers), a call run as one of them, and the kinds of shared
// folder they meet. Only root can make them; tests skip without it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qrt::test {

inline constexpr uid_t kRoot = 0;
inline constexpr uid_t kMe = 40001;  // the user who saves
inline constexpr uid_t kHer = 40002; // another local user

// What the call answers, run in a child process as the user (group the same number, no other groups).
inline std::string RunAs(uid_t user, const std::function<std::string()>& call) {
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (user != kRoot && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
            _exit(2);
        const std::string answer = call();
        const ssize_t written = write(fds[1], answer.data(), answer.size());
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 3);
    }
    close(fds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed";
    return answer;
}

// Folders under a fresh one in /tmp that every user may pass through: "tmp" as /tmp is (root's, sticky,
// world-writable), "hers" (sticky and world-writable, hers), "team" (sticky, writable by root's own group
// only), "crew" (root's, writable by her group), "listed" (root's 0770, which its access list lets her
// write, root's own group only reading), "open" (world-writable, not sticky) and "private" (root's
// alone). accessLists says whether the file system took the access list.
struct SharedFolders {
    SharedFolders() {
        char made[] = "/tmp/qrt-users-XXXXXX";
        if (!mkdtemp(made))
            std::abort();
        base = made;
        chmod(base.c_str(), 0755);
        Make("tmp", kRoot, 01777);
        Make("hers", kHer, 01777);
        Make("team", kRoot, 01770);
        Make("crew", kRoot, 0770, kHer);
        Make("open", kRoot, 0777);
        Make("private", kRoot, 0700);
        Make("listed", kRoot, 0770);
        // The attribute as the kernel keeps it: a version, then a tag, permissions and id per entry (user,
        // named user, group, mask, others), little-endian, in that order.
        const struct {
            uint16_t tag, permissions;
            uint32_t id;
        } entries[] = {{0x01, 7, ~0u}, {0x02, 7, kHer}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 0, ~0u}};
        std::string list("\x02\0\0\0", 4);
        for (const auto& entry : entries)
            for (const uint32_t value : {uint32_t(entry.tag | entry.permissions << 16), entry.id})
                for (int shift = 0; shift < 32; shift += 8)
                    list += static_cast<char>(value >> shift & 0xFF);
        accessLists =
            setxattr((*this)["listed"].c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
    }
    ~SharedFolders() { std::system(("rm -rf '" + base + "'").c_str()); }
    SharedFolders(const SharedFolders&) = delete;
    SharedFolders& operator=(const SharedFolders&) = delete;

    std::string operator[](const std::string& name) const { return base + "/" + name; }

    // The group is the owner's own unless named.
    void Make(const std::string& name, uid_t owner, mode_t mode, gid_t group = gid_t(-1)) const {
        mkdir((*this)[name].c_str(), 0700);
        chown((*this)[name].c_str(), owner, group == gid_t(-1) ? owner : group);
        chmod((*this)[name].c_str(), mode);
    }

    std::string base;
    bool accessLists = false;
};

} // namespace qrt::test
