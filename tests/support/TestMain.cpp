// Main of every test executable. Each test process gets a private temporary home (HOME, XDG folders and
// QRT_HOME below it) so that no test reads or writes the user's settings; child processes started by a
// test inherit it and so share the test's registry. Qt runs headless.
//
// The home is made before any library's initialisers run: some register message names at load, and
// those must go to the test's own table, not to one that every test process on the machine shares.
#include "support/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qrt::test {
std::map<std::string, ChildMain>& ChildRegistry();

static std::string g_home;

const std::string& TestHome() {
    return g_home;
}
} // namespace qrt::test

namespace {

// The C library sets up the environment only after this runs, so the program starts itself again with
// an environment that names the new home. The process id, kept across the exec, tells that second
// start from a test binary that a test started.
constexpr const char* kHomeOwner = "QRT_TEST_HOME_PID";

// The value of `name` in `envp`, or null.
const char* Lookup(char** envp, const char* name) {
    const std::size_t length = std::strlen(name);
    for (char** each = envp; each && *each; ++each)
        if (std::strncmp(*each, name, length) == 0 && (*each)[length] == '=')
            return *each + length + 1;
    return nullptr;
}

char* Entry(const char* name, const char* home, const char* leaf) {
    const std::size_t size = std::strlen(name) + std::strlen(home) + std::strlen(leaf) + 2;
    char* entry = static_cast<char*>(std::malloc(size));
    if (!entry)
        std::_Exit(2);
    std::snprintf(entry, size, "%s=%s%s", name, home, leaf);
    return entry;
}

// Runs from the executable's pre-initialisers, before the shared libraries (the C++ library among them)
// are initialised: only the C library is used here, and not its environment functions.
void MakeHomeEarly(int argc, char** argv, char** envp) {
    // A child process started by a test lives in the test's home.
    if (argc >= 2 && std::strncmp(argv[1], "--qrt-child=", 12) == 0)
        return;
    char pid[16];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    if (const char* owner = Lookup(envp, kHomeOwner); owner && std::strcmp(owner, pid) == 0)
        return;
    const char* base = Lookup(envp, "TMPDIR");
    char home[3900];
    std::snprintf(home, sizeof home, "%s/qrt-test-XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(home)) {
        perror("mkdtemp");
        std::_Exit(2);
    }
    for (const char* leaf : {"/.config", "/.local", "/.local/share", "/.cache", "/run"}) {
        char path[4096];
        std::snprintf(path, sizeof path, "%s%s", home, leaf);
        if (mkdir(path, 0700) != 0) {
            perror("mkdir");
            std::_Exit(2);
        }
    }
    char* const ours[] = {
        Entry("HOME", home, ""),
        Entry("XDG_CONFIG_HOME", home, "/.config"),
        Entry("XDG_DATA_HOME", home, "/.local/share"),
        Entry("XDG_CACHE_HOME", home, "/.cache"),
        Entry("XDG_RUNTIME_DIR", home, "/run"),
        Entry("QRT_HOME", home, "/.local/share/quorbis"),
        Entry("QRT_TEST_HOME", home, ""),
        Entry(kHomeOwner, pid, ""),
    };
    constexpr std::size_t kOurs = sizeof ours / sizeof ours[0];
    std::size_t count = 0;
    while (envp && envp[count])
        ++count;
    char** environment = static_cast<char**>(std::calloc(count + kOurs + 1, sizeof(char*)));
    if (!environment)
        std::_Exit(2);
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool replaced = false;
        for (char* mine : ours) {
            const std::size_t length = static_cast<std::size_t>(std::strchr(mine, '=') - mine) + 1;
            replaced = replaced || std::strncmp(envp[i], mine, length) == 0;
        }
        if (!replaced)
            environment[used++] = envp[i];
    }
    for (char* mine : ours)
        environment[used++] = mine;
    execve("/proc/self/exe", argv, environment);
    perror("execve");
    std::_Exit(2);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*g_makeHomeEarly)(int, char**, char**) = MakeHomeEarly;

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests see a US keyboard whatever the machine's desktop has; a test that needs another chooses it.
    setenv("XKB_DEFAULT_LAYOUT", "us", 1);
    // A peer that quits early must fail the write that follows, not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);

    if (argc >= 2 && std::strncmp(argv[1], "--qrt-child=", 12) == 0) {
        const char* home = std::getenv("QRT_TEST_HOME");
        qrt::test::g_home = home ? home : "";
        auto& registry = qrt::test::ChildRegistry();
        auto it = registry.find(argv[1] + 12);
        if (it == registry.end())
            return 125;
        std::vector<std::string> args(argv + 2, argv + argc);
        return it->second(args);
    }

    ::testing::InitGoogleTest(&argc, argv);
    const char* home = std::getenv("QRT_TEST_HOME");
    qrt::test::g_home = home ? home : "";
    int result = RUN_ALL_TESTS();
    if (!qrt::test::g_home.empty() && !std::getenv("QRT_KEEP_TEST_HOME")) {
        std::error_code ignored;
        std::filesystem::remove_all(qrt::test::g_home, ignored);
    }
    return result;
}
