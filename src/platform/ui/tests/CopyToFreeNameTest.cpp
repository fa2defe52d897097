// The copy kept where nobody was asked is the user's alone from the moment it has its name: its mode is
// set on the file held open before it is put in place, never afterwards by name.
#include "platform/ui/TerminationRequest.h"

#include "support/TestSupport.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Makes every change of mode by name fail from now on in this process, as a name swapped for a link or
// moved away between the copy and a change by name would leave the copy with its source's mode; a change
// on a descriptor still works.
bool RefuseModeChangesByName() {
    struct sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
#ifdef __NR_chmod
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_chmod, 2, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 2, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(CopyToFreeName, TheCopyIsPrivateFromTheStart) {
    const std::string folder = qrt::test::TestHome() + "/kept-copies";
    std::filesystem::create_directories(folder);
    const std::string source = qrt::test::TestHome() + "/shared-source";
    qrt::test::WriteFile(source, "work");
    ASSERT_EQ(chmod(source.c_str(), 0644), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!RefuseModeChangesByName())
            _exit(2);
        _exit(qrt::ui::CopyToFreeName(source, folder, "kept", ".txt", 0).empty() ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat kept {};
    ASSERT_EQ(stat((folder + "/kept.txt").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0600u);
    EXPECT_EQ(qrt::test::ReadFile(folder + "/kept.txt"), "work");
}

} // namespace
