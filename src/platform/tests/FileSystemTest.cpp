#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/ProfileFile.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qrt::test::ReadFile;
using qrt::test::WriteFile;

class FileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            qrt::test::TestHome() + "/fs-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
    }
    std::string In(const std::string& name) const { return folder_ + "/" + name; }

    // Every name FindFirstFile/FindNextFile give for a pattern, with "/" after folders.
    static std::vector<std::string> Find(const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATA data;
        HANDLE find = FindFirstFile(pattern.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(std::string(data.cFileName) +
                            ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
        while (FindNextFile(find, &data));
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(find));
        return names;
    }

    std::string folder_;
};

using Names = std::vector<std::string>;

TEST_F(FileSystem, FindMatchesWildcardsIgnoringCase) {
    for (const char* name : {"a.txt", "B.TXT", "c.log", "noext", "\xC3\xA9.log", "ab.txt.bak"})
        WriteFile(In(name), "data");
    std::filesystem::create_directory(In("sub.d"));
    struct Case {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*.txt", {"B.TXT", "a.txt"}},
        {"*.*", {"B.TXT", "a.txt", "ab.txt.bak", "c.log", "noext", "sub.d/", "\xC3\xA9.log"}},
        {"*", {"B.TXT", "a.txt", "ab.txt.bak", "c.log", "noext", "sub.d/", "\xC3\xA9.log"}},
        {"?.log", {"c.log", "\xC3\xA9.log"}},
        {"noext.*", {"noext"}},
        {"A*T", {"a.txt"}},
        {"*.t?t", {"B.TXT", "a.txt"}},
        {"c.log", {"c.log"}},
        {"nothing*", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(In(c.pattern)), c.names) << c.pattern;

    WIN32_FIND_DATA data;
    EXPECT_EQ(FindFirstFile(In("nothing*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFile(In("missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    HANDLE find = FindFirstFile(In("c.log").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(find);
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileSystem, FindWithoutFolderSearchesTheCurrentFolder) {
    WriteFile(In("here.zzt"), "");
    char saved[4096];
    ASSERT_NE(GetCurrentDirectory(sizeof saved, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectory(folder_.c_str()));
    char current[4096];
    EXPECT_EQ(GetCurrentDirectory(sizeof current, current), folder_.size());
    EXPECT_EQ(current, folder_);
    EXPECT_EQ(GetCurrentDirectory(4, current), folder_.size() + 1);
    EXPECT_EQ(Find("*.ZZT"), Names{"here.zzt"});
    EXPECT_TRUE(SetCurrentDirectory(saved));
    EXPECT_FALSE(SetCurrentDirectory(In("missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileSystem, FoldersAttributesAndDeletion) {
    EXPECT_TRUE(CreateDirectory(In("new").c_str(), nullptr));
    struct Case {
        std::string path;
        DWORD error;
    } refused[] = {
        {In("new"), ERROR_ALREADY_EXISTS},
        {In("missing/child"), ERROR_PATH_NOT_FOUND},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(CreateDirectory(r.path.c_str(), nullptr)) << r.path;
        EXPECT_EQ(GetLastError(), r.error) << r.path;
    }

    WriteFile(In("f"), "x");
    EXPECT_EQ(GetFileAttributes(In("new").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes(In("f").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes(In("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(SetFileAttributes(In("f").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes(In("f").c_str()), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributes(In("f").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(In("f").c_str()), FILE_ATTRIBUTE_NORMAL);

    EXPECT_FALSE(DeleteFile(In("new").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFile(In("f").c_str()));
    EXPECT_FALSE(DeleteFile(In("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileSystem, OnlyRegularFilesAreRegular) {
    WriteFile(In("plain"), "x");
    ASSERT_EQ(mkfifo(In("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(IsRegularFile(In("plain").c_str()));
    EXPECT_FALSE(IsRegularFile(In("pipe").c_str()));
    EXPECT_FALSE(IsRegularFile(folder_.c_str()));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
    EXPECT_FALSE(IsRegularFile(In("none").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileSystem, CopyKeepsPermissionsAndTimeAndHonoursFailIfExists) {
    WriteFile(In("source"), "installed rules");
    WriteFile(In("dest"), "user's own rules");
    chmod(In("source").c_str(), 0444);
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, In("source").c_str(), times, 0);

    EXPECT_FALSE(CopyFile(In("source").c_str(), In("dest").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(In("dest")), "user's own rules");

    // A file replaced keeps its own permissions; a new one takes the source's.
    chmod(In("dest").c_str(), 0640);
    ASSERT_TRUE(CopyFile(In("source").c_str(), In("dest").c_str(), FALSE));
    EXPECT_EQ(ReadFile(In("dest")), "installed rules");
    struct stat status {};
    stat(In("dest").c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);

    ASSERT_TRUE(CopyFile(In("source").c_str(), In("fresh").c_str(), TRUE));
    EXPECT_EQ(ReadFile(In("fresh")), "installed rules");
    EXPECT_EQ(GetFileAttributes(In("fresh").c_str()), FILE_ATTRIBUTE_READONLY);

    EXPECT_FALSE(CopyFile(In("absent").c_str(), In("other").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(In("other")));
    size_t entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder_))
        ++entries;
    EXPECT_EQ(entries, 3u) << "a temporary copy was left behind";
}

// A file is saved into place under any name its folder allows, up to the longest a name may be: the new
// content's own temporary name does not grow with it. Nothing else is left in the folder.
TEST_F(FileSystem, SavesIntoPlaceTakeNamesAsLongAsTheFolderAllows) {
    WriteFile(In("source"), "copied");
    const struct {
        const char* how;
        std::function<BOOL(const std::string&)> save;
        const char* content;
    } saves[] = {
        {"CopyFile",
         [&](const std::string& path) { return CopyFile(In("source").c_str(), path.c_str(), FALSE); },
         "copied"},
        {"WriteFileReplacing",
         [](const std::string& path) { return WriteFileReplacing(path.c_str(), "written"); }, "written"},
        {"WritePrivateProfileString",
         [](const std::string& path) {
             return WritePrivateProfileString("Section", "Key", "1", path.c_str());
         },
         "[Section]\nKey=1\n"},
    };
    for (const auto& save : saves)
        for (const std::size_t length : {size_t{249}, size_t{255}}) {
            const std::string path = In(std::string(length - 4, 'n') + ".ini");
            EXPECT_TRUE(save.save(path)) << save.how << " " << length;
            EXPECT_EQ(ReadFile(path), save.content) << save.how << " " << length;
            std::filesystem::remove(path);
        }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"source"});
}

// Every way a whole file is saved into place writes the file a link names and leaves the link, keeps the
// permissions (and, where the process may set them, the owner and group) of the file it replaces, gives a
// new file the mode the umask leaves, and never replaces a pipe or a device.
TEST_F(FileSystem, SavesWriteWhereALinkPointsAndKeepWhatTheFileWas) {
    WriteFile(In("source"), "saved");
    chmod(In("source").c_str(), 0644);
    const struct {
        const char* how;
        std::function<BOOL(const std::string&)> save;
        mode_t newMode; // before the umask
    } saves[] = {
        {"CopyFile", [&](const std::string& path) { return CopyFile(In("source").c_str(), path.c_str(), FALSE); },
         0644},
        {"WriteFileReplacing", [](const std::string& path) { return WriteFileReplacing(path.c_str(), "saved"); },
         0666},
        {"CFile::OpenReplacement",
         [](const std::string& path) {
             FileReplacement replacement;
             CFile file;
             if (!file.OpenReplacement(path.c_str(), replacement))
                 return FALSE;
             // Errors name the person's file, not the hidden one that takes its place.
             EXPECT_EQ(file.GetFilePath(), path);
             file.Write("saved", 5);
             file.Close();
             return replacement.Commit();
         },
         0666},
        {"WritePrivateProfileString",
         [](const std::string& path) { return WritePrivateProfileString("Section", "Key", "1", path.c_str()); },
         0600},
    };
    const mode_t umask = ::umask(022);
    ::umask(umask);
    const bool root = geteuid() == 0;
    for (const auto& save : saves) {
        SCOPED_TRACE(save.how);
        const std::string real = In("real"), links = In("links");
        std::filesystem::remove_all(real);
        std::filesystem::remove_all(links);
        std::filesystem::create_directories(real);
        std::filesystem::create_directories(links);
        const auto mode = [](const std::string& path) {
            struct stat st {};
            return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : mode_t(0);
        };
        const auto saved = [&](const std::string& path) {
            // A profile keeps what the file held besides its own section.
            const std::string held = ReadFile(path);
            return held == "saved" || held.find("[Section]\nKey=1\n") != std::string::npos;
        };

        // A private file through a relative link, and through a link to a link: the links stay.
        WriteFile(real + "/r.zzr", "old");
        chmod((real + "/r.zzr").c_str(), 0600);
        std::filesystem::create_symlink("../real/r.zzr", links + "/link.zzr");
        std::filesystem::create_symlink(links + "/link.zzr", links + "/again.zzr");
        for (const char* name : {"/link.zzr", "/again.zzr"}) {
            ASSERT_TRUE(save.save(links + name)) << name;
            EXPECT_TRUE(S_ISLNK(mode(links + name))) << name;
            EXPECT_TRUE(saved(real + "/r.zzr")) << name;
            EXPECT_EQ(mode(real + "/r.zzr") & 07777, 0600u) << name;
        }
        // A link to a file not there yet makes that file.
        std::filesystem::create_symlink(real + "/new.zzr", links + "/dangling.zzr");
        ASSERT_TRUE(save.save(links + "/dangling.zzr"));
        EXPECT_TRUE(S_ISLNK(mode(links + "/dangling.zzr")));
        EXPECT_TRUE(saved(real + "/new.zzr"));
        EXPECT_EQ(mode(real + "/new.zzr") & 07777, save.newMode & ~umask);
        // A file of another owner and group keeps them, where the process may set them.
        if (root) {
            ASSERT_EQ(chown((real + "/r.zzr").c_str(), 65534, 65534), 0);
            ASSERT_TRUE(save.save(real + "/r.zzr"));
            struct stat st {};
            ASSERT_EQ(::stat((real + "/r.zzr").c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        // A named pipe is never replaced (nor waited on).
        ASSERT_EQ(mkfifo((real + "/pipe").c_str(), 0600), 0);
        EXPECT_FALSE(save.save(real + "/pipe"));
        EXPECT_TRUE(S_ISFIFO(mode(real + "/pipe")));
        std::filesystem::create_symlink(real + "/pipe", links + "/pipe-link");
        EXPECT_FALSE(save.save(links + "/pipe-link"));
        EXPECT_TRUE(S_ISFIFO(mode(real + "/pipe")));
        if (root) {
            // A device of its own (the null device's numbers), so that a fault replaces nothing that matters.
            ASSERT_EQ(mknod((real + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
            EXPECT_FALSE(save.save(real + "/null"));
            EXPECT_TRUE(S_ISCHR(mode(real + "/null")));
            // Another user's link in a folder all may write to is not followed: it is a trap.
            const std::string shared = In("shared");
            std::filesystem::remove_all(shared);
            std::filesystem::create_directories(shared);
            chmod(shared.c_str(), 01777);
            WriteFile(real + "/victim", "untouched");
            std::filesystem::create_symlink(real + "/victim", shared + "/trap");
            ASSERT_EQ(lchown((shared + "/trap").c_str(), 65534, 65534), 0);
            EXPECT_FALSE(save.save(shared + "/trap"));
            EXPECT_EQ(ReadFile(real + "/victim"), "untouched");
            EXPECT_TRUE(S_ISLNK(mode(shared + "/trap")));
            std::filesystem::remove_all(shared);
        }
        // A folder that is not there is said in the system's words.
        EXPECT_FALSE(save.save(real + "/gone/r.zzr"));
        if (std::string(save.how) != "WritePrivateProfileString") {
            EXPECT_EQ(FileErrorReason(), "No such file or directory");
        }
        // Nothing of the saves is left beside the files.
        for (const std::string& folder : {real, links})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_NE(entry.path().filename().string().rfind(".qrt-", 0), 0u) << entry.path();
    }
}

// A save that cannot keep the owner of the file it replaces (another user's file in a folder all may
// write to) still saves, and says what it could not keep.
TEST_F(FileSystem, ASaveThatCannotKeepTheOwnerSaysSo) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make the other user's file and to become a user without rights";
    // Outside the test's private home, which the other user may not enter.
    char made[] = "/tmp/qrt-shared-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string shared = made;
    chmod(shared.c_str(), 0777);
    WriteFile(shared + "/file", "root's");
    chmod((shared + "/file").c_str(), 0666);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        if (!WriteFileReplacing((shared + "/file").c_str(), "nobody's"))
            _exit(3);
        const CString notice = TakeFileReplacementNotice();
        _exit(notice.find("could not keep its owner root") != CString::npos &&
                      notice.find(shared + "/file") != CString::npos
                  ? 0
                  : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(shared + "/file"), "nobody's");
    struct stat st {};
    ASSERT_EQ(::stat((shared + "/file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    std::filesystem::remove_all(shared);
}

TEST_F(FileSystem, AppendNeverFollowsALinkAndCreatesOnlyWhenAsked) {
    EXPECT_FALSE(AppendToFile(In("log").c_str(), "one\n", FALSE));
    ASSERT_TRUE(AppendToFile(In("log").c_str(), "one\n", TRUE));
    ASSERT_TRUE(AppendToFile(In("log").c_str(), "two\n", FALSE));
    EXPECT_EQ(ReadFile(In("log")), "one\ntwo\n");
    struct stat st {};
    ASSERT_EQ(::stat(In("log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    WriteFile(In("target"), "kept");
    std::filesystem::create_symlink(In("target"), In("link"));
    EXPECT_FALSE(AppendToFile(In("link").c_str(), "planted", TRUE));
    EXPECT_EQ(ReadFile(In("target")), "kept");
}

TEST(FilePaths, LastSeparatorAcceptsBothKinds) {
    struct Case {
        const char* path;
        size_t position;
    } cases[] = {
        {"C:\\S\\s1.zzt", 4},         {"/home/u/s1.zzt", 7},
        {"dir/sub\\name", 7},         {"name", std::string_view::npos},
        {"", std::string_view::npos},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindLastPathSeparator(c.path), c.position) << c.path;
}

} // namespace
