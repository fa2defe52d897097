#include "platform/FileStream.h"
#include "platform/CException.h"
#include "platform/CFile.h"

#include "OtherUsers.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qrt::test::kHer;
using qrt::test::kMe;
using qrt::test::kRoot;
using qrt::test::ReadFile;
using qrt::test::RunAs;
using qrt::test::SharedFolders;
using qrt::test::WriteFile;

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = qrt::test::TestHome() + "/stream-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
    }
    std::string In(const std::string& name) const { return folder_ + "/" + name; }

    static mode_t ModeOf(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : mode_t(0);
    }
    static bool Write(const FileStream& stream, const std::string& bytes) {
        return write(stream.Descriptor(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Whether anything of a stream's own is left in the folder.
    bool HiddenFilesLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().filename().string().rfind(".qrt-", 0) == 0)
                return true;
        return false;
    }

    std::string folder_;
};

TEST_F(FileStreamTest, StreamsMakeAppendToAndReplaceTheFilesTheUserNames) {
    const mode_t umask = ::umask(022);
    ::umask(umask);
    FileStream stream;

    // A new file is made exclusively; a name already there, a dangling link too, is left alone.
    ASSERT_TRUE(stream.Open(In("log").c_str(), FileStream::Mode::Create));
    EXPECT_FALSE(stream.Existed());
    ASSERT_TRUE(Write(stream, "made"));
    ASSERT_TRUE(stream.Commit());
    EXPECT_EQ(ModeOf(In("log")) & 07777, 0666 & ~umask);
    std::filesystem::create_symlink(In("absent"), In("dangling"));
    for (const char* name : {"log", "dangling"}) {
        EXPECT_FALSE(stream.Open(In(name).c_str(), FileStream::Mode::Create)) << name;
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS) << name;
    }
    EXPECT_EQ(ReadFile(In("log")), "made");
    EXPECT_FALSE(std::filesystem::exists(In("absent")));

    // Appending goes at the end, through the user's own link too (the link stays), and makes a file that
    // is not there.
    std::filesystem::create_symlink("log", In("link"));
    for (const char* name : {"log", "link"}) {
        ASSERT_TRUE(stream.Open(In(name).c_str(), FileStream::Mode::Append)) << name;
        EXPECT_TRUE(stream.Existed());
        ASSERT_TRUE(Write(stream, std::string("+") + name));
        ASSERT_TRUE(stream.Commit());
    }
    EXPECT_EQ(ReadFile(In("log")), "made+log+link");
    EXPECT_TRUE(S_ISLNK(ModeOf(In("link"))));
    ASSERT_TRUE(stream.Open(In("fresh").c_str(), FileStream::Mode::Append));
    EXPECT_FALSE(stream.Existed());
    ASSERT_TRUE(stream.Commit());
    EXPECT_TRUE(std::filesystem::exists(In("fresh")));

    // A replacement leaves the old file whole until it is committed, then keeps its mode; one given up
    // leaves it as it was.
    chmod(In("log").c_str(), 0640);
    ASSERT_TRUE(stream.Open(In("link").c_str(), FileStream::Mode::Replace));
    EXPECT_EQ(stream.Target(), In("log"));
    ASSERT_TRUE(Write(stream, "replaced"));
    EXPECT_EQ(ReadFile(In("log")), "made+log+link");
    ASSERT_TRUE(stream.Commit());
    EXPECT_EQ(ReadFile(In("log")), "replaced");
    EXPECT_EQ(ModeOf(In("log")) & 07777, 0640u);
    EXPECT_TRUE(S_ISLNK(ModeOf(In("link"))));
    ASSERT_TRUE(stream.Open(In("log").c_str(), FileStream::Mode::Replace));
    ASSERT_TRUE(Write(stream, "given up"));
    stream.Abandon();
    EXPECT_EQ(ReadFile(In("log")), "replaced");

    // A file a stream made and gave up goes with it; one it appended to stays.
    ASSERT_TRUE(stream.Open(In("partial").c_str(), FileStream::Mode::Create));
    stream.Abandon();
    EXPECT_FALSE(std::filesystem::exists(In("partial")));
    ASSERT_TRUE(stream.Open(In("log").c_str(), FileStream::Mode::Append));
    stream.Abandon();
    EXPECT_EQ(ReadFile(In("log")), "replaced");

    // A folder is never a file to write.
    for (const auto mode : {FileStream::Mode::Append, FileStream::Mode::Replace}) {
        EXPECT_FALSE(stream.Open(folder_.c_str(), mode, 0666, FileStream::Special::WriteInPlace));
        EXPECT_EQ(stream.Reason(), "a folder, not a file");
    }
    EXPECT_FALSE(HiddenFilesLeft());
}

TEST_F(FileStreamTest, PipesAreWrittenInPlaceOnlyWhenAskedAndNeverWaitedOn) {
    const std::string pipe = In("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    FileStream stream;
    EXPECT_FALSE(stream.Open(pipe.c_str(), FileStream::Mode::Append));
    EXPECT_EQ(stream.Reason(), "not a file but a device, a pipe or a socket");
    EXPECT_FALSE(
        stream.Open(pipe.c_str(), FileStream::Mode::Append, 0666, FileStream::Special::WriteInPlace));
    EXPECT_EQ(stream.Reason(), "a named pipe that no program reads");

    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const auto mode : {FileStream::Mode::Append, FileStream::Mode::Replace}) {
        ASSERT_TRUE(stream.Open(pipe.c_str(), mode, 0666, FileStream::Special::WriteInPlace));
        EXPECT_TRUE(stream.IsSpecial());
        ASSERT_TRUE(Write(stream, "abc"));
        char got[4] = {};
        EXPECT_EQ(read(reader, got, sizeof got), 3);
        EXPECT_STREQ(got, "abc");
        // A reader that stops costs the writer a failed write, never a wait.
        const std::string block(65536, 'x');
        ssize_t n = 0;
        while ((n = write(stream.Descriptor(), block.data(), block.size())) > 0) {
        }
        EXPECT_EQ(errno, EAGAIN);
        ASSERT_TRUE(stream.Commit());
        while (read(reader, got, sizeof got) > 0) {
        }
        EXPECT_TRUE(S_ISFIFO(ModeOf(pipe)));
    }
    close(reader);
    EXPECT_FALSE(HiddenFilesLeft());
}

// What a writer holds open may leave its name (moved, removed, replaced, its folder moved): the stream
// says whether the name still leads to it.
TEST_F(FileStreamTest, AStreamKnowsWhetherItsFileIsStillAtItsName) {
    std::filesystem::create_directories(In("sub"));
    const std::string name = In("sub/capture");
    FileStream stream;
    ASSERT_TRUE(stream.Open(name.c_str(), FileStream::Mode::Append));
    EXPECT_TRUE(stream.IsAtName());
    std::filesystem::rename(name, In("sub/moved"));
    EXPECT_FALSE(stream.IsAtName());
    std::filesystem::rename(In("sub/moved"), name);
    EXPECT_TRUE(stream.IsAtName());
    std::filesystem::rename(In("sub"), In("sub-moved"));
    EXPECT_FALSE(stream.IsAtName());
    std::filesystem::rename(In("sub-moved"), In("sub"));
    EXPECT_TRUE(stream.IsAtName());
    WriteFile(In("other"), "other");
    std::filesystem::rename(In("other"), name);
    EXPECT_FALSE(stream.IsAtName());
    ASSERT_TRUE(stream.Open(name.c_str(), FileStream::Mode::Append));
    std::filesystem::remove(name);
    EXPECT_FALSE(stream.IsAtName());

    // A replacement: its new file until the commit, then the name.
    WriteFile(name, "old");
    ASSERT_TRUE(stream.Open(name.c_str(), FileStream::Mode::Replace));
    EXPECT_TRUE(stream.IsAtName());
    ASSERT_TRUE(stream.Commit());
    EXPECT_TRUE(stream.IsAtName());
}

TEST_F(FileStreamTest, ACFileWritesThroughAStreamAndNamesTheUsersFile) {
    WriteFile(In("capture"), "before|");
    std::filesystem::create_symlink("capture", In("link"));
    FileStream stream;
    CFile file;
    ASSERT_TRUE(file.OpenStream(In("link").c_str(), stream, FileStream::Mode::Append));
    EXPECT_EQ(file.GetFilePath(), In("link"));
    file.Write("after", 5);
    file.Close();
    ASSERT_TRUE(stream.Commit());
    EXPECT_EQ(ReadFile(In("capture")), "before|after");

    CFileException error;
    EXPECT_FALSE(file.OpenStream(folder_.c_str(), stream, FileStream::Mode::Append, &error));
    EXPECT_EQ(error.GetReason(), "a folder, not a file");
    EXPECT_EQ(error.m_strFileName, folder_);
}

// Where other users may write (sticky or not, all of them or a group) a stream writes what its user could
// have made there himself, and no other user's file, link or pipe, nor a second name of a file that
// someone there may have made; a set-ID file is never written into. Folders nobody else may write to are
// written as they are.
TEST_F(FileStreamTest, AStreamInASharedFolderWritesOnlyWhatItsUserCouldHaveMade) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make other users' files and to write as them";
    const SharedFolders folders;
    const std::string target = folders["private"] + "/target";
    WriteFile(target, "root's");
    const CString herFile = "a file that another user made in a shared folder";
    const CString herLink = "a link that another user made in a shared folder";
    const CString secondName =
        "a file with more than one name in a shared folder (another user may have made this one)";
    const struct {
        const char* what;
        uid_t writer;
        const char* name; // in the shared folders
        FileStream::Mode mode;
        std::string outcome; // "written", or why not
    } cases[] = {
        {"her file in /tmp", kRoot, "tmp/her-file", FileStream::Mode::Append, herFile},
        {"her file in /tmp, replaced", kRoot, "tmp/her-file", FileStream::Mode::Replace, herFile},
        {"her link in /tmp", kRoot, "tmp/her-link", FileStream::Mode::Append, herLink},
        {"her link in /tmp, made new", kRoot, "tmp/her-link", FileStream::Mode::Create, "File exists"},
        {"her link for a folder in /tmp", kRoot, "tmp/her-folder-link/target", FileStream::Mode::Append,
         herLink},
        {"her pipe in /tmp", kRoot, "tmp/her-pipe", FileStream::Mode::Append,
         "a pipe or device that another user made in a shared folder"},
        {"a set-user-ID file", kRoot, "tmp/set-id", FileStream::Mode::Append,
         "a set-user-ID or set-group-ID file"},
        {"her file in an open folder", kRoot, "open/her-file", FileStream::Mode::Append, herFile},
        {"her link in an open folder", kRoot, "open/her-link", FileStream::Mode::Append, herLink},
        {"her link in an open folder, replaced", kRoot, "open/her-link", FileStream::Mode::Replace, herLink},
        {"her file in a folder her group may write", kRoot, "crew/her-file", FileStream::Mode::Append, herFile},
        {"her link in a folder her group may write", kRoot, "crew/her-link", FileStream::Mode::Append, herLink},
        {"a second name of root's file in /tmp", kRoot, "tmp/second-name", FileStream::Mode::Append,
         secondName},
        {"a second name of root's file in an open folder", kRoot, "open/second-name", FileStream::Mode::Append,
         secondName},
        {"a second name of his file in /tmp", kMe, "tmp/his-second-name", FileStream::Mode::Append, secondName},
        {"her file in root's own group's folder", kRoot, "team/her-file", FileStream::Mode::Append, "written"},
        {"a second name in root's private folder", kRoot, "private/second-name", FileStream::Mode::Append,
         "written"},
        {"his own file in /tmp", kMe, "tmp/his-file", FileStream::Mode::Append, "written"},
        {"his new file in /tmp", kMe, "tmp/his-new-file", FileStream::Mode::Create, "written"},
    };
    const auto hers = [&folders](const std::string& name) {
        EXPECT_EQ(lchown(folders[name].c_str(), kHer, kHer), 0) << name;
    };
    for (const char* name : {"tmp/her-file", "open/her-file", "crew/her-file", "team/her-file"}) {
        WriteFile(folders[name], "hers");
        hers(name);
    }
    for (const char* name : {"tmp/her-link", "open/her-link", "crew/her-link"}) {
        std::filesystem::create_symlink(target, folders[name]);
        hers(name);
    }
    std::filesystem::create_symlink(folders["private"], folders["tmp/her-folder-link"]);
    hers("tmp/her-folder-link");
    // Second names of root's file, as she may make them where the kernel does not stop her; one of root's
    // own where nobody else may write.
    for (const char* name : {"tmp/second-name", "open/second-name", "private/second-name"})
        ASSERT_EQ(link(target.c_str(), folders[name].c_str()), 0) << name;
    const std::string his = folders["private"] + "/his";
    WriteFile(his, "his");
    ASSERT_EQ(chown(his.c_str(), kMe, kMe), 0);
    ASSERT_EQ(link(his.c_str(), folders["tmp/his-second-name"].c_str()), 0);
    ASSERT_EQ(mkfifo(folders["tmp/her-pipe"].c_str(), 0666), 0);
    hers("tmp/her-pipe");
    WriteFile(folders["tmp/set-id"], "program");
    ASSERT_EQ(chmod(folders["tmp/set-id"].c_str(), 04755), 0);
    WriteFile(folders["tmp/his-file"], "his");
    ASSERT_EQ(chown(folders["tmp/his-file"].c_str(), kMe, kMe), 0);
    // Someone reads her pipe, so that only the rule keeps the writer out.
    const int reader = open(folders["tmp/her-pipe"].c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folders[c.name];
        const std::string answer = RunAs(c.writer, [&]() -> std::string {
            FileStream stream;
            if (!stream.Open(name.c_str(), c.mode, 0666, FileStream::Special::WriteInPlace))
                return stream.Reason();
            if (write(stream.Descriptor(), "|written", 8) != 8)
                return "not written";
            return stream.Commit() ? "written" : stream.Reason();
        });
        EXPECT_EQ(answer, c.outcome);
    }
    // Root's own second name was written, and only that.
    EXPECT_EQ(ReadFile(target), "root's|written");
    EXPECT_EQ(ReadFile(his), "his");
    for (const char* name : {"tmp/her-file", "open/her-file", "crew/her-file"})
        EXPECT_EQ(ReadFile(folders[name]), "hers") << name;
    EXPECT_EQ(ReadFile(folders["tmp/set-id"]), "program");
    EXPECT_EQ(ReadFile(folders["team/her-file"]), "hers|written");
    EXPECT_EQ(ReadFile(folders["tmp/his-file"]), "his|written");
    char got[16];
    EXPECT_LT(read(reader, got, sizeof got), 1);
    close(reader);
}

} // namespace
