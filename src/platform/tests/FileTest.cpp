#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "platform/FileStream.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string PathOf(const std::string& name) {
    return qrt::test::TestHome() + "/" + name;
}

// The file exception that the action raises; cause -1 when it raises none.
CFileException FileError(const std::function<void()>& action) {
    try {
        action();
    } catch (const CFileException& e) {
        return e;
    }
    return CFileException(-1, 0);
}

} // namespace

TEST(File, CreateTruncatesUnlessTold) {
    std::string path = PathOf("create.zzc");
    qrt::test::WriteFile(path, "hello");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(file.GetLength(), 5u);
        EXPECT_EQ(file.GetPosition(), 0u);
    }
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(file.GetLength(), 0u);
        file.Write("abc", 3);
        file.Close();
    }
    EXPECT_EQ(qrt::test::ReadFile(path), "abc");
}

TEST(File, SeekReadAndLength) {
    std::string path = PathOf("seek.bin");
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    file.Write("0123456789", 10);
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    EXPECT_EQ(file.Seek(3, CFile::current), 5u);
    EXPECT_EQ(file.Seek(-1, CFile::end), 9u);
    EXPECT_EQ(file.SeekToEnd(), 10u);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 0u);
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    file.SetLength(3); // moves to the new end
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.GetPosition(), 3u);
    CFileException e = FileError([&] { file.Seek(-4, CFile::current); });
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(file.GetPosition(), 3u);
    EXPECT_EQ(file.GetFilePath(), path);
    EXPECT_EQ(file.GetFileName(), "seek.bin");
}

TEST(File, OpenFailuresGiveCauseAndSystemError) {
    std::filesystem::create_directories(PathOf("folder"));
    // Nobody opens the pipe's other end: a read that waited for one would never return.
    std::filesystem::remove(PathOf("pipe"));
    ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        UINT flags;
        int cause;
        DWORD osError;
        const char* reason; // what a person is told: a folder or a device is named so
    } cases[] = {
        {PathOf("missing.zzt"), CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND,
         "No such file or directory"},
        {PathOf("nofolder/missing.zzt"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath,
         ERROR_PATH_NOT_FOUND, "No such file or directory"},
        {PathOf("folder"), CFile::modeRead, CFileException::accessDenied, ERROR_ACCESS_DENIED,
         "a folder, not a file"},
        {PathOf("pipe"), CFile::modeRead | CFile::shareDenyWrite, CFileException::accessDenied,
         ERROR_ACCESS_DENIED, "not a file but a device, a pipe or a socket"},
        {"/dev/zero", CFile::modeRead, CFileException::accessDenied, ERROR_ACCESS_DENIED,
         "not a file but a device, a pipe or a socket"},
        {PathOf("pipe"), CFile::modeWrite, CFileException::accessDenied, ERROR_ACCESS_DENIED,
         "a named pipe that no program reads"},
        {"", CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND, "invalid path"},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_EQ(error.m_lOsError, static_cast<LONG>(c.osError)) << c.path;
        EXPECT_EQ(error.m_strFileName, c.path);
        EXPECT_EQ(error.GetReason(), c.reason) << c.path;
        EXPECT_EQ(CString(error.what()).rfind(c.reason, 0), 0u) << error.what();
    }
    CFileException thrown = FileError([] { CFile file(PathOf("missing.zzt").c_str(), CFile::modeRead); });
    EXPECT_EQ(thrown.m_cause, CFileException::fileNotFound);
    // A device is written into as it is: opened to be written afresh, it is not cut (it cannot be).
    CFile writer;
    ASSERT_TRUE(writer.Open("/dev/null", CFile::modeCreate | CFile::modeWrite));
    writer.Write("x", 1);
}

// A failure is told in the system's own words: the person has to know that the file system is read-only,
// not that access was denied, and that the disk is full, not that there was a file error.
TEST(File, FailuresGiveTheSystemsReason) {
    struct Thrower : CFile {
        void Fail(int errnoValue) const { ThrowErrno(errnoValue); }
    } file;
    const struct {
        int errnoValue;
        int cause;
        const char* reason;
    } cases[] = {
        {EROFS, CFileException::accessDenied, "Read-only file system"},
        {EDQUOT, CFileException::genericException, "Disk quota exceeded"},
        {ESTALE, CFileException::genericException, "the network folder is gone"},
        {EACCES, CFileException::accessDenied, "Permission denied"},
        {ENOSPC, CFileException::diskFull, "No space left on device"},
    };
    for (const auto& c : cases) {
        const CFileException error = FileError([&] { file.Fail(c.errnoValue); });
        EXPECT_EQ(error.m_cause, c.cause) << c.reason;
        EXPECT_EQ(error.GetReason(), c.reason);
    }
    // Writing to a full device says so.
    CFile full;
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    EXPECT_EQ(FileError([&] { full.Write("x", 1); }).GetReason(), "No space left on device");
}

TEST(File, AccessModeIsEnforced) {
    std::string path = PathOf("access.bin");
    qrt::test::WriteFile(path, "data");
    CFile reader(path.c_str(), CFile::modeRead);
    EXPECT_EQ(FileError([&] { reader.Write("x", 1); }).m_cause, CFileException::accessDenied);
    EXPECT_EQ(FileError([&] { reader.SetLength(0); }).m_cause, CFileException::accessDenied);
    CFile writer(path.c_str(), CFile::modeWrite);
    char c;
    EXPECT_EQ(FileError([&] { writer.Read(&c, 1); }).m_cause, CFileException::accessDenied);
    EXPECT_EQ(qrt::test::ReadFile(path), "data");
}

TEST(File, ShareModesConflictAsLocks) {
    std::string path = PathOf("shared.zzk");
    qrt::test::WriteFile(path, "x");
    const UINT readDenyWrite = CFile::modeRead | CFile::shareDenyWrite;
    const UINT writeDenyWrite = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite;
    struct Case {
        UINT first;
        UINT second;
        bool secondOpens;
    } cases[] = {
        {readDenyWrite, readDenyWrite, true},
        {readDenyWrite, CFile::modeReadWrite | CFile::shareDenyWrite, false},
        {writeDenyWrite, readDenyWrite, false},
        {writeDenyWrite, CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareExclusive, readDenyWrite, false},
    };
    for (const Case& c : cases) {
        CFile first(path.c_str(), c.first);
        CFile second;
        CFileException error;
        EXPECT_EQ(second.Open(path.c_str(), c.second, &error), c.secondOpens ? TRUE : FALSE)
            << c.first << " then " << c.second;
        if (!c.secondOpens) {
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
            EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_SHARING_VIOLATION));
            first.Close();
            EXPECT_TRUE(second.Open(path.c_str(), c.second));
        }
    }
}

TEST(File, RemoveAndRenameNeverReplace) {
    std::string a = PathOf("a.zzp"), b = PathOf("b.zzp"), c = PathOf("c.zzp");
    qrt::test::WriteFile(a, "A");
    qrt::test::WriteFile(b, "B");
    CFileException e = FileError([&] { CFile::Rename(a.c_str(), b.c_str()); });
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(qrt::test::ReadFile(b), "B");
    CFile::Rename(a.c_str(), c.c_str());
    EXPECT_EQ(qrt::test::ReadFile(c), "A");
    CFile::Remove(c.c_str());
    e = FileError([&] { CFile::Remove(c.c_str()); });
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

// A pipe written in place holds its writer no longer than its reader keeps taking bytes: a reader that
// takes nothing for a while fails the write with the reason, the bytes that went out counted, and a reader
// gone fails it without the signal that would end the process.
TEST(File, APipeWrittenInPlaceNeverHoldsItsWriter) {
    const std::string pipe = PathOf("in-place.pipe");
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // never reads until told
    ASSERT_GE(reader, 0);
    // As the program has it: the tests' main ignores the signal.
    const auto ignored = std::signal(SIGPIPE, SIG_DFL);
    CFile file;
    FileStream stream;
    ASSERT_TRUE(file.OpenStream(pipe.c_str(), stream, FileStream::Mode::Append, nullptr, 0666,
                                FileStream::Special::WriteInPlace));
    EXPECT_TRUE(file.IsSpecial());
    const std::string data(4 << 20, 'x'); // more than a pipe holds
    const CFileException full = FileError([&] { file.Write(data.data(), static_cast<UINT>(data.size())); });
    EXPECT_NE(full.GetReason().find("the program reading it takes no more data"), CString::npos)
        << full.GetReason();
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(got.size(), file.GetLastWriteCount());
    close(reader);
    const CFileException gone = FileError([&] { file.Write("more", 4); });
    EXPECT_EQ(gone.m_lOsError, LONG(ERROR_BROKEN_PIPE));
    EXPECT_NE(gone.GetReason().find("Broken pipe"), CString::npos) << gone.GetReason();
    file.Abort();
    std::signal(SIGPIPE, ignored);
}

TEST(MemFile, GrowsAndFillsGapsWithZeros) {
    CMemFile file;
    file.Write("abc", 3);
    file.Seek(6, CFile::begin);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 7u);
    file.SeekToBegin();
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), std::string("abc\0\0\0z", 7));
    file.SetLength(2);
    EXPECT_EQ(file.GetPosition(), 2u);
    EXPECT_EQ(FileError([&] { file.Seek(-3, CFile::current); }).m_cause, CFileException::badSeek);
    EXPECT_EQ(file.GetFilePath(), "");
}

TEST(MemFile, FixedBufferCannotGrow) {
    BYTE buffer[4] = {'w', 'x', 'y', 'z'};
    CMemFile file(buffer, sizeof buffer);
    EXPECT_EQ(file.GetLength(), 4u);
    file.Seek(2, CFile::begin);
    file.Write("YZ", 2);
    EXPECT_EQ(std::memcmp(buffer, "wxYZ", 4), 0);
    CFileException e = FileError([&] { file.Write("!", 1); });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(file.GetLength(), 4u);
    EXPECT_EQ(file.Detach(), buffer);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(MemFile, AttachedBufferIsLeftWhenOutgrown) {
    BYTE buffer[4] = {};
    CMemFile file;
    file.Attach(buffer, sizeof buffer, 16);
    EXPECT_EQ(file.GetLength(), 0u); // a growable attachment starts empty
    file.Write("abcd", 4);
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    file.Write("e", 1);
    file.Write("f", 1);
    ULONGLONG length = file.GetLength();
    BYTE* own = file.Detach();
    ASSERT_NE(own, buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(own), static_cast<size_t>(length)), "abcdef");
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    std::free(own);
}
