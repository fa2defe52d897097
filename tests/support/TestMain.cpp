// Main of every test executable. Each test process gets a private temporary home (HOME, XDG folders and
// QRT_HOME below it) so that no test reads or writes the user's settings; child processes started by a
// test inherit it and so share the test's registry. Qt runs headless.
#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace qrt::test {
std::map<std::string, ChildMain>& ChildRegistry();

static std::string g_home;

const std::string& TestHome() {
    return g_home;
}
} // namespace qrt::test

namespace {

std::string MakeHome() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qrt-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        std::exit(2);
    }
    namespace fs = std::filesystem;
    fs::create_directories(pattern + "/.config");
    fs::create_directories(pattern + "/.local/share");
    fs::create_directories(pattern + "/.cache");
    fs::create_directories(pattern + "/run");
    fs::permissions(pattern + "/run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
    setenv("QRT_HOME", (pattern + "/.local/share/quorbis").c_str(), 1);
    setenv("QRT_TEST_HOME", pattern.c_str(), 1);
    return pattern;
}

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
    // Listing the tests (CTest's discovery) needs no home.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    qrt::test::g_home = MakeHome();
    int result = RUN_ALL_TESTS();
    if (!std::getenv("QRT_KEEP_TEST_HOME")) {
        std::error_code ignored;
        std::filesystem::remove_all(qrt::test::g_home, ignored);
    }
    return result;
}
