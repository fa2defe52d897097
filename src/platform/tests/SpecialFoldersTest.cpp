#include "platform/SpecialFolders.h"

#include "EnvironmentTestSupport.h"
#include "OtherUsers.h"
#include "platform/NamedLockFile.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SpecialFolders : public qrt::test::EnvironmentTest {
protected:
    std::string Home() const { return qrt::test::TestHome(); }
};

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(SpecialFolders, ShellFoldersFromXdgAndCreatedPrivateOnRequest) {
    // A home of this test's own, where none of the folders exists yet.
    std::string home = Home() + "/fresh-home";
    std::filesystem::create_directory(home);
    Set("HOME", home.c_str());
    for (const char* name : {"XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        Set(name, nullptr);
    Set("QRT_HOME", (home + "/qrt").c_str());
    struct Case {
        int csidl;
        std::string path;
    } cases[] = {
        {CSIDL_PERSONAL, home + "/Documents"},
        {CSIDL_DESKTOPDIRECTORY, home + "/Desktop"},
        {CSIDL_APPDATA, home + "/.local/share/quorbis"},
        {CSIDL_WINDOWS, home + "/qrt"},
        {CSIDL_FONTS, home + "/qrt/FONTS"},
    };
    for (const auto& c : cases) {
        char path[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, c.csidl, FALSE)) << c.csidl;
        EXPECT_EQ(path, c.path);
        EXPECT_FALSE(std::filesystem::exists(c.path)) << "created without being asked: " << c.path;
    }
    for (const auto& c : cases) {
        char path[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, c.csidl | CSIDL_FLAG_CREATE, FALSE));
        EXPECT_EQ(ModeOf(c.path), 0700u) << c.path;
    }
    EXPECT_EQ(ModeOf(home + "/.local"), 0700u); // missing parents are made private too
    char path[MAX_PATH];
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x26 /* program files */, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SpecialFolders, UserDirectoriesFromEnvironmentThenUserDirsFile) {
    Set("XDG_DOCUMENTS_DIR", nullptr);
    Set("XDG_DESKTOP_DIR", nullptr);
    std::string config = Home() + "/.config/user-dirs.dirs";
    qrt::test::WriteFile(config, "# written by xdg-user-dirs-update\n"
                                 "XDG_DESKTOP_DIR=\"/srv/desk top\"\n"
                                 "XDG_DOCUMENTS_DIR=\"$HOME/Mes \\\"Documents\\\"\"\n");
    EXPECT_EQ(GetPersonalFolder(), Home() + "/Mes \"Documents\"");
    EXPECT_EQ(GetDesktopFolder(), "/srv/desk top");
    Set("XDG_DOCUMENTS_DIR", "/data/docs");
    EXPECT_EQ(GetPersonalFolder(), "/data/docs");
    std::filesystem::remove(config);
}

TEST_F(SpecialFolders, WindowsFolderFollowsQrtHomeElseDataHome) {
    Set("QRT_HOME", nullptr);
    Set("XDG_DATA_HOME", "/elsewhere/data");
    EXPECT_EQ(GetWindowsFolder(), "/elsewhere/data/quorbis");
    Set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(GetWindowsFolder(), Home() + "/.local/share/quorbis");
    EXPECT_EQ(GetApplicationDataFolder(), Home() + "/.local/share/quorbis");

    std::string home = Home() + "/qrt-home";
    Set("QRT_HOME", home.c_str());
    char small[4];
    EXPECT_EQ(GetWindowsDirectory(small, sizeof small), home.size() + 1);
    char buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), home.size());
    EXPECT_EQ(buffer, home);
    EXPECT_EQ(ModeOf(home), 0700u);
    EXPECT_EQ(GetSystemDirectory(buffer, sizeof buffer), home.size());
}

// Run as root with another user's environment (sudo -E), the program keeps its settings, desktop entries,
// lock and temporary files in root's own folders, not in hers, where she could swap in what root then
// writes through; root's own folders from the environment are taken as before.
TEST_F(SpecialFolders, RootTakesNoFolderOfAnotherUserFromTheEnvironment) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's folders";
    const std::string hers = Home() + "/her-home";
    std::filesystem::create_directories(hers + "/tmp");
    ASSERT_EQ(chown(hers.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    ASSERT_EQ(chown((hers + "/tmp").c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    const std::string open = Home() + "/open-to-all";
    std::filesystem::create_directories(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    // Not there yet, where she may make it before root writes below it.
    const std::string sticky = Home() + "/sticky-to-all";
    std::filesystem::create_directories(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string roots = Home() + "/roots-own";
    std::filesystem::create_directories(roots);
    // A link of root's that leads to a folder open to all (HOME=/var/lock, a link to /run/lock).
    const std::string lock = Home() + "/lock";
    std::filesystem::create_directory_symlink(sticky, lock);
    const struct passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    const std::string rootHome = root->pw_dir;
    Set("QRT_HOME", nullptr);
    Set("XDG_RUNTIME_DIR", nullptr);

    for (const std::string& given : {hers, open + "/x", sticky + "/x", lock, roots}) {
        SCOPED_TRACE(given);
        const bool taken = given == roots;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR"})
            Set(name, nullptr);
        Set("HOME", given.c_str());
        const std::string home = taken ? given : rootHome;
        EXPECT_EQ(GetApplicationDataFolder(), home + "/.local/share/quorbis");
        EXPECT_EQ(GetRegistryDatabasePath(), home + "/.local/share/quorbis/registry.db");
        EXPECT_EQ(GetUserConfigHome(), home + "/.config");
        EXPECT_EQ(GetPersonalFolder(), home + "/Documents");
        Set("HOME", rootHome.c_str());
        Set("XDG_DATA_HOME", given.c_str());
        Set("XDG_CONFIG_HOME", given.c_str());
        Set("XDG_DOCUMENTS_DIR", given.c_str());
        EXPECT_EQ(GetUserDataHome(), taken ? given : rootHome + "/.local/share");
        EXPECT_EQ(GetUserConfigHome(), taken ? given : rootHome + "/.config");
        EXPECT_EQ(GetPersonalFolder(), taken ? given : rootHome + "/Documents");
        Set("TMPDIR", given.c_str());
        EXPECT_EQ(GetPrivateTempFolder(), (taken ? given : std::string("/tmp")) + "/quorbis-0");
        Set("QRT_HOME", given.c_str());
        EXPECT_EQ(GetWindowsFolder(), taken ? given : rootHome + "/.local/share/quorbis");
        Set("QRT_HOME", nullptr);
    }
}

// Run as root with another user's environment (sudo -E, su -p), a program keeps of it only what names
// root's own folders and files, before the toolkit reads its plug-in paths or a program is started with
// it: her folders, her programs and libraries, and names of hers in a list go; root's own stay, and what
// names no folder is left alone.
TEST_F(SpecialFolders, RootKeepsOnlyWhatItOwnsOfTheEnvironment) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's folders";
    const std::string base = Home() + "/environment";
    const std::string hers = base + "/her-own";
    std::filesystem::create_directories(hers);
    qrt::test::WriteFile(hers + "/program", "#!/bin/sh\nid\n");
    ASSERT_EQ(chmod((hers + "/program").c_str(), 0755), 0);
    ASSERT_EQ(chown((hers + "/program").c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    ASSERT_EQ(chown(hers.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    const std::string open = base + "/open-to-all";
    std::filesystem::create_directories(open);
    ASSERT_EQ(chmod(open.c_str(), 01777), 0);
    const std::string lock = base + "/lock";
    std::filesystem::create_directory_symlink(open, lock);
    const std::string roots = base + "/roots-own";
    std::filesystem::create_directories(roots);
    const std::string rootsProgram = roots + "/program";
    qrt::test::WriteFile(rootsProgram, "#!/bin/sh\n");
    ASSERT_EQ(chmod(rootsProgram.c_str(), 0755), 0);
    const struct passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    const struct {
        const char* name;
        std::string given;
        std::optional<std::string> kept; // nullopt: dropped
    } cases[] = {
        {"HOME", hers, std::string(root->pw_dir)},
        {"QRT_HOME", hers + "/settings", std::nullopt},
        {"XDG_CONFIG_HOME", lock, std::nullopt},
        {"XDG_DATA_HOME", roots, roots},
        {"XDG_DATA_DIRS", hers + ":/usr/share:" + open, std::string("/usr/share")},
        {"XDG_SESSION_TYPE", "x11", std::string("x11")},
        {"TMPDIR", open, std::nullopt},
        {"XDG_RUNTIME_DIR", hers, std::nullopt},
        {"QT_PLUGIN_PATH", hers + ":" + roots, roots},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", hers + "/platforms", std::nullopt},
        {"QML2_IMPORT_PATH", lock + "/qml", std::nullopt},
        {"QT_QPA_PLATFORM", "offscreen", std::string("offscreen")},
        {"PATH", hers + ":/usr/bin::.:" + roots, "/usr/bin:" + roots},
        {"LD_PRELOAD", hers + "/lib.so " + lock + "/lib.so", std::nullopt},
        {"LD_LIBRARY_PATH", lock, std::nullopt},
        {"BROWSER", hers + "/program %s:firefox", std::string("firefox")},
        {"VISUAL", hers + "/program", std::nullopt},
        {"EDITOR", rootsProgram + " -w", rootsProgram + " -w"},
    };
    for (const auto& c : cases)
        Set(c.name, c.given.c_str());
    // Her display's key, which X would have found in her home, is only read: her display stays open.
    qrt::test::WriteFile(hers + "/.Xauthority", "key");
    Set("XAUTHORITY", nullptr);
    UseOnlyRootsOwnEnvironment();
    EXPECT_STREQ(std::getenv("XAUTHORITY"), (hers + "/.Xauthority").c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* value = std::getenv(c.name);
        EXPECT_EQ(value ? std::optional<std::string>(value) : std::nullopt, c.kept);
    }
    // Root's settings are its own: below root's home, or in root's own data folder.
    EXPECT_EQ(GetUserConfigHome(), std::string(root->pw_dir) + "/.config");
    EXPECT_EQ(GetWindowsFolder(), roots + "/quorbis");
    // PATH emptied of her folders is the system's.
    Set("PATH", hers.c_str());
    UseOnlyRootsOwnEnvironment();
    EXPECT_STREQ(std::getenv("PATH"), "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
}

// A lock file is never opened through a link: not in root's own folder, where only root could have put
// one, nor in a folder below her TMPDIR that root made and she moved back into her place after the
// check (modelled here by the folder of root's made there beforehand).
TEST_F(SpecialFolders, LockFilesAreNeverOpenedThroughALink) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's folder";
    const std::string victim = Home() + "/roots-file";
    qrt::test::WriteFile(victim, "secret");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string hers = Home() + "/her-tmp";
    const std::string roots = Home() + "/root-tmp";
    for (const std::string& folder : {hers, roots}) {
        std::filesystem::create_directories(folder + "/quorbis-0");
        ASSERT_EQ(chmod((folder + "/quorbis-0").c_str(), 0700), 0);
        std::filesystem::create_symlink(victim, folder + "/quorbis-0/test-planted");
    }
    ASSERT_EQ(chown(hers.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    Set("XDG_RUNTIME_DIR", nullptr);
    for (const std::string& folder : {hers, roots}) {
        SCOPED_TRACE(folder);
        Set("TMPDIR", folder.c_str());
        bool existed = false;
        const auto lock = qrt::NamedLockFile::Open("test", "planted", existed);
        if (lock) {
            EXPECT_NE(qrt::NamedLockFile::Folder(), folder + "/quorbis-0");
            std::filesystem::remove(qrt::NamedLockFile::Folder() + "/test-planted");
        }
        EXPECT_EQ(qrt::test::ReadFile(victim), "secret");
    }
}

} // namespace
