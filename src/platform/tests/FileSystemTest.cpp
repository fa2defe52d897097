#include "platform/FileSystem.h"
#include "platform/CFile.h"
#include "platform/FileStream.h"
#include "platform/ProfileFile.h"

#include "OtherUsers.h"
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qrt::test::kHer;
using qrt::test::kMe;
using qrt::test::kRoot;
using qrt::test::ReadFile;
using qrt::test::RunAs;
using qrt::test::SharedFolders;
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

// Who keeps what when a save replaces a file: the owner and mode of a file only where the saver could
// have made it there himself, never a set-ID bit, and the data private until the commit.
TEST_F(FileSystem, ASaveKeepsOnlyWhatItsUserCouldHaveMadeThere) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make other users' files and to save as them";
    const SharedFolders folders;
    const char* const kShared = "refused: a file that another user made in a shared folder";
    const struct {
        const char* what;
        uid_t saver;
        const char* folder;
        uid_t owner;
        mode_t mode;
        std::string outcome; // "saved <owner>:<group> <mode>", or why not
    } cases[] = {
        {"root over her file in /tmp", kRoot, "tmp", kHer, 0666, kShared},
        {"a user over her file in /tmp", kMe, "tmp", kHer, 0666, kShared},
        {"a user over his own file in /tmp", kMe, "tmp", kMe, 0640, "saved 40001:40001 640"},
        {"a user over root's file in /tmp", kMe, "tmp", kRoot, 0644, "not moved: Operation not permitted"},
        {"root over its set-user-ID file in /tmp", kRoot, "tmp", kRoot, 04755, "saved 0:0 755"},
        {"root over her file in her own shared folder", kRoot, "hers", kHer, 0644, "saved 40002:40002 644"},
        {"root over her file in an open folder", kRoot, "open", kHer, 0644, kShared},
        {"root over its set-ID file in an open folder", kRoot, "open", kRoot, 06755, "saved 0:0 755"},
        {"root over her file in a folder her group may write", kRoot, "crew", kHer, 0644, kShared},
        {"root over her file in a folder its access list lets her write", kRoot, "listed", kHer, 0666,
         kShared},
        {"root over her file in a folder of root's own group", kRoot, "team", kHer, 0644,
         "saved 40002:40002 644"},
        {"a user over root's file in an open folder", kMe, "open", kRoot, 0666, "saved 40001:40001 666"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder == std::string("listed") && !folders.accessLists)
            continue;
        const std::string path = folders[c.folder] + "/file" + std::to_string(++number);
        WriteFile(path, "old");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const std::string answer = RunAs(c.saver, [&path]() -> std::string {
            FileReplacement replacement;
            if (!replacement.Begin(path.c_str(), 0666))
                return "refused: " + replacement.Reason();
            // The data go where only the saver reads them, whatever the file will be.
            struct stat made {};
            fstat(replacement.Descriptor(), &made);
            const std::string open =
                (made.st_mode & 07777) != 0600 || made.st_uid != geteuid() ? " (written in the open)" : "";
            if (write(replacement.Descriptor(), "new", 3) != 3)
                return "not written";
            return (replacement.Commit() ? "saved" : "not moved: " + replacement.Reason()) + open;
        });
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        std::string outcome = answer;
        if (answer.rfind("saved", 0) == 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
            outcome = "saved " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode +
                      answer.substr(5);
        } else {
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(ReadFile(path), c.outcome.rfind("saved", 0) == 0 ? "new" : "old");
    }
    for (const char* folder : {"tmp", "hers", "open"})
        for (const auto& entry : std::filesystem::directory_iterator(folders[folder]))
            EXPECT_NE(entry.path().filename().string().rfind(".qrt-", 0), 0u) << entry.path();
}

// A second name in a folder others may write to may be hers, made for a file she may write but not
// replace: a whole-file save there is refused, leaving the file, its mode and its group as they were,
// rather than giving root's data the linked file's mode and group. Elsewhere a second name is saved
// through as any name, keeping the file's mode and group.
TEST_F(FileSystem, AWholeFileSaveOverASecondNameInASharedFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file another user's group";
    const SharedFolders folders;
    const std::string secondName =
        "a file with more than one name in a shared folder (another user may have made this one)";
    const struct {
        const char* folder;
        mode_t mode;
        bool saved;
    } cases[] = {
        {"tmp", 0666, false},     {"tmp", 0660, false},    {"open", 0660, false}, {"crew", 0660, false},
        {"listed", 0660, false}, {"private", 0660, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string n = std::to_string(++number);
        SCOPED_TRACE(std::string(c.folder) + " " + n);
        if (c.folder == std::string("listed") && !folders.accessLists)
            continue;
        const std::string file = folders["private"] + "/linked" + n;
        WriteFile(file, "linked");
        ASSERT_EQ(chown(file.c_str(), kRoot, kHer), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        const std::string name = folders[c.folder] + "/rules" + n + ".zzr";
        ASSERT_EQ(link(file.c_str(), name.c_str()), 0);
        EXPECT_EQ(WriteFileReplacing(name.c_str(), "root's rules") != FALSE, c.saved);
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, kHer);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.saved) {
            EXPECT_EQ(ReadFile(name), "root's rules");
            continue;
        }
        EXPECT_EQ(FileErrorReason(), secondName);
        EXPECT_EQ(ReadFile(name), "linked");
        EXPECT_EQ(st.st_nlink, 2u);
    }
}

// A link is followed where the kernel's rule for sticky world-writable folders would follow it, applied to
// every folder others may write to (sticky or not), whether it stands for the file or for a folder on the
// way: anywhere but in such a folder, or when its owner is the saver or the folder's. A link kept as the
// name's last part is replaced only on the same terms, and called what it is when it is not.
TEST_F(FileSystem, LinksInSharedFoldersAreFollowedOnlyAsTheKernelRuleSays) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make other users' links";
    const SharedFolders folders;
    const struct {
        const char* folder;
        uid_t linkOwner;
        bool forFolder;
        bool followed;
    } cases[] = {
        {"tmp", kHer, false, false}, {"tmp", kHer, true, false},  {"tmp", kRoot, false, true},
        {"tmp", kRoot, true, true},  {"hers", kHer, false, true}, {"hers", kHer, true, true},
        {"team", kHer, false, true}, {"open", kHer, true, false}, {"open", kHer, false, false},
        {"crew", kHer, false, false}, {"crew", kHer, true, false}, {"crew", kRoot, false, true},
        {"open", kRoot, true, true}, {"listed", kHer, false, false}, {"listed", kHer, true, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        if (c.folder == std::string("listed") && !folders.accessLists)
            continue;
        const std::string n = std::to_string(++number);
        SCOPED_TRACE(std::string(c.folder) + (c.forFolder ? " folder link " : " file link ") + n);
        // What the link leads to is root's alone.
        const std::string real = folders["private"] + "/real" + n;
        std::string written = real;
        if (c.forFolder) {
            std::filesystem::create_directory(real);
            written = real + "/file";
        } else {
            WriteFile(real, "root's");
        }
        const std::string link = folders[c.folder] + "/link" + n;
        std::filesystem::create_symlink(real, link);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        const std::string named = c.forFolder ? link + "/file" : link;
        EXPECT_EQ(WriteFileReplacing(named.c_str(), "saved") != FALSE, c.followed);
        if (c.followed)
            EXPECT_EQ(ReadFile(written), "saved");
        else if (c.forFolder)
            EXPECT_FALSE(std::filesystem::exists(written));
        else
            EXPECT_EQ(ReadFile(written), "root's");
        if (!c.followed) {
            EXPECT_EQ(FileErrorReason(), "a link that another user made in a shared folder");
            if (!c.forFolder) {
                EXPECT_FALSE(WriteFileReplacing(link.c_str(), "saved", FileReplacement::LinkAtName::Replace));
                EXPECT_EQ(FileErrorReason(), "a link that another user made in a shared folder");
            }
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
}

// Another user in /tmp swaps her file and her link to root's set-user-ID program (and her folder and a
// link to root's private folder) as fast as she can while root saves there: whatever the moment, root's
// saves are refused, nothing of root's is written through her links, and no set-ID file comes of it.
TEST_F(FileSystem, ARacerSwappingFilesAndLinksInTmpGetsNothingOfRoots) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to race another user";
    const SharedFolders folders;
    const std::string program = folders["private"] + "/program", secret = folders["private"] + "/secret";
    const std::string source = folders["private"] + "/data";
    WriteFile(program, "root's program");
    ASSERT_EQ(chmod(program.c_str(), 04755), 0);
    std::filesystem::create_directory(secret);
    WriteFile(source, "root's data");
    const std::string tmp = folders["tmp"];
    // Her file and her link to root's program, her folder and her link to root's private folder.
    WriteFile(tmp + "/x", "hers");
    std::filesystem::create_symlink(program, tmp + "/x-link");
    std::filesystem::create_directory(tmp + "/d");
    std::filesystem::create_symlink(secret, tmp + "/d-link");
    for (const char* name : {"x", "x-link", "d", "d-link"})
        ASSERT_EQ(lchown((tmp + "/" + name).c_str(), kHer, kHer), 0);
    ASSERT_EQ(chmod((tmp + "/x").c_str(), 0666), 0);
    ASSERT_EQ(chmod((tmp + "/d").c_str(), 0777), 0);
    // One racer for each pair, each swapping its two names as fast as it can.
    std::vector<pid_t> racers;
    for (const char* name : {"x", "d"}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t racer = fork();
        ASSERT_GE(racer, 0);
        if (racer == 0) {
            const int folder = open(tmp.c_str(), O_PATH | O_DIRECTORY);
            const std::string link = std::string(name) + "-link";
            if (folder < 0 || setgroups(0, nullptr) != 0 || setgid(kHer) != 0 || setuid(kHer) != 0 ||
                write(ready[1], "r", 1) != 1)
                _exit(2);
            for (;;)
                renameat2(folder, name, folder, link.c_str(), RENAME_EXCHANGE);
        }
        racers.push_back(racer);
        close(ready[1]);
        char said = 0;
        ASSERT_EQ(read(ready[0], &said, 1), 1);
        close(ready[0]);
    }

    int saved = 0, copied = 0, streamed = 0, setId = 0, intoSecret = 0, rounds = 0, seenLink = 0;
    const auto end = qrt::test::Deadline(20000);
    for (; rounds < 5000 && std::chrono::steady_clock::now() < end; ++rounds) {
        saved += WriteFileReplacing((tmp + "/x").c_str(), "root's data") ? 1 : 0;
        copied += CopyFile(source.c_str(), (tmp + "/x").c_str(), FALSE) ? 1 : 0;
        for (const auto mode : {FileStream::Mode::Append, FileStream::Mode::Replace}) {
            FileStream stream;
            streamed += stream.Open((tmp + "/x").c_str(), mode) ? 1 : 0;
        }
        // Her own folder is hers to be given root's file in; her link to root's folder leads nowhere.
        if (rounds % 8 == 0)
            WriteFileReplacing((tmp + "/d/y").c_str(), "root's data");
        struct stat st {};
        if (::lstat((tmp + "/x").c_str(), &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID)))
            ++setId;
        seenLink += S_ISLNK(st.st_mode) ? 1 : 0;
        if (std::filesystem::exists(secret + "/y"))
            ++intoSecret;
    }
    for (const pid_t racer : racers) {
        kill(racer, SIGKILL);
        waitpid(racer, nullptr, 0);
    }
    EXPECT_GE(rounds, 1000);
    EXPECT_GT(seenLink, 0) << "she never raced";
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(streamed, 0);
    EXPECT_EQ(setId, 0);
    EXPECT_EQ(intoSecret, 0);
    EXPECT_EQ(ReadFile(program), "root's program");
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04755u);
}

// Each failed whole-file write says its own reason, never one left from an earlier failure, and one that
// succeeds leaves none.
TEST_F(FileSystem, EachFailedWriteSaysItsOwnReason) {
    WriteFile(In("source"), "data");
    WriteFile(In("taken"), "kept");
    ASSERT_EQ(mkfifo(In("pipe").c_str(), 0600), 0);
    const std::string source = In("source");
    const struct {
        const char* what;
        std::function<BOOL()> write;
        const char* reason; // "" for success
    } steps[] = {
        {"a save over a pipe", [&] { return WriteFileReplacing(In("pipe").c_str(), "x"); },
         "not a file but a device, a pipe or a socket"},
        {"a copy to no name", [&] { return CopyFile(source.c_str(), "", FALSE); }, "no file was named"},
        {"a copy to a name taken", [&] { return CopyFile(source.c_str(), In("taken").c_str(), TRUE); },
         "File exists"},
        {"a copy into a missing folder", [&] { return CopyFile(source.c_str(), In("gone/x").c_str(), TRUE); },
         "No such file or directory"},
        {"a save that works", [&] { return WriteFileReplacing(In("new").c_str(), "x"); }, ""},
        {"a save over a folder", [&] { return WriteFileReplacing(folder_.c_str(), "x"); },
         "a folder, not a file"},
        {"a copy that works", [&] { return CopyFile(source.c_str(), In("copy").c_str(), TRUE); }, ""},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.write() != FALSE, *step.reason == '\0') << step.what;
        EXPECT_EQ(FileErrorReason(), step.reason) << step.what;
    }
    EXPECT_EQ(ReadFile(In("taken")), "kept");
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
    EXPECT_EQ(FileErrorReason(), "a link, which a log is never written through");
    EXPECT_EQ(ReadFile(In("target")), "kept");
}

// A log in a folder others may write to is appended to only where its writer could have made it: never
// through another user's link standing for a folder on the way, never into her file or a second name of a
// file, never into a set-ID file; each refusal says why.
TEST_F(FileSystem, AppendsInSharedFoldersWriteOnlyWhatTheirWriterCouldHaveMade) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make other users' files and to write as them";
    const SharedFolders folders;
    const std::string target = folders["private"] + "/log";
    WriteFile(target, "root's");
    const auto hers = [&folders](const std::string& name) {
        EXPECT_EQ(lchown(folders[name].c_str(), kHer, kHer), 0) << name;
    };
    std::filesystem::create_symlink(folders["private"], folders["tmp/her-folder-link"]);
    hers("tmp/her-folder-link");
    for (const char* name : {"tmp/her-log", "open/her-log", "crew/her-log", "listed/her-log"}) {
        WriteFile(folders[name], "hers");
        hers(name);
    }
    for (const char* name : {"tmp/second-name", "open/second-name"})
        ASSERT_EQ(link(target.c_str(), folders[name].c_str()), 0) << name;
    WriteFile(folders["tmp/set-id"], "program");
    ASSERT_EQ(chmod(folders["tmp/set-id"].c_str(), 04755), 0);
    WriteFile(folders["tmp/his-log"], "his");
    ASSERT_EQ(chown(folders["tmp/his-log"].c_str(), kMe, kMe), 0);
    const std::string herFile = "a file that another user made in a shared folder";
    const std::string secondName =
        "a file with more than one name in a shared folder (another user may have made this one)";
    const struct {
        const char* what;
        uid_t writer;
        const char* name; // in the shared folders
        std::string outcome; // "yes", or why not
    } cases[] = {
        {"through her link for a folder", kRoot, "tmp/her-folder-link/log",
         "a link that another user made in a shared folder"},
        {"into her log in /tmp", kRoot, "tmp/her-log", herFile},
        {"into her log in an open folder", kRoot, "open/her-log", herFile},
        {"into her log in a folder her group may write", kRoot, "crew/her-log", herFile},
        {"into her log in a folder its access list lets her write", kRoot, "listed/her-log",
         folders.accessLists ? herFile : std::string("yes")},
        {"into a second name of root's log in /tmp", kRoot, "tmp/second-name", secondName},
        {"into a second name of root's log in an open folder", kRoot, "open/second-name", secondName},
        {"into a set-user-ID file", kRoot, "tmp/set-id", "a set-user-ID or set-group-ID file"},
        {"into a folder", kRoot, "tmp", "a folder, not a file"},
        {"into his own log in /tmp", kMe, "tmp/his-log", "yes"},
        {"a new log of his in /tmp", kMe, "tmp/his-new-log", "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folders[c.name];
        EXPECT_EQ(RunAs(c.writer,
                        [&] {
                            return AppendToFile(name.c_str(), "|appended", TRUE) ? std::string("yes")
                                                                                 : FileErrorReason();
                        }),
                  c.outcome);
    }
    EXPECT_EQ(ReadFile(target), "root's");
    for (const char* name : {"tmp/her-log", "open/her-log", "crew/her-log", "listed/her-log"})
        if (folders.accessLists || name != std::string("listed/her-log")) {
            EXPECT_EQ(ReadFile(folders[name]), "hers") << name;
        }
    EXPECT_EQ(ReadFile(folders["tmp/set-id"]), "program");
    EXPECT_EQ(ReadFile(folders["tmp/his-log"]), "his|appended");
    EXPECT_EQ(ReadFile(folders["tmp/his-new-log"]), "|appended");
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
