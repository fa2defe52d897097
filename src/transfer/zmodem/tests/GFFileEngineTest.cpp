// The file engine: the walk over names with wildcards, CR LF conversion and UTC time fields.
#include "transfer/zmodem/GFWin32FileEngine.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qrt::transfer {
namespace {

namespace fs = std::filesystem;

// Removes whatever an earlier run left under this name and recreates the folder empty, so each
// test starts from nothing; the path comes back without a trailing slash, and callers append
// "/name".
std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/files-" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// "dir.log" is a folder whose name matches *.log, yet no case expects it or its "f.txt", and
// "b.log" is written before "a.log" yet comes out after it, so matches are returned in name order
// and not in creation order.
TEST(GFWin32FileEngine, WalksNamesAndPatterns) {
    std::string root = Folder("walk");
    for (const char* name :
         {"x.txt", "b.log", "a.log", "c.dat", "sub/d.log", "sub/deeper/e.log", "dir.log/f.txt"}) {
        // Parent folders first, so "sub/deeper/e.log" can be written; each file holds its own
        // relative name as content.
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        qrt::test::WriteFile(root + "/" + name, name);
    }
    // descend is passed straight to Initialize; singleNames defaults to false, so only the last
    // case turns on SetSingleNames.
    struct Case {
        const char* name;
        CStringArray list;
        int descend;
        CStringArray expected;
        bool singleNames = false;
    };
    const Case cases[] = {
        {"name then pattern",
         {root + "/x.txt", root + "/*.log"},
         0,
         {root + "/x.txt", root + "/a.log", root + "/b.log"}},
        {"descending",
         {root + "/*.log"},
         1,
         {root + "/a.log", root + "/b.log", root + "/sub/d.log", root + "/sub/deeper/e.log"}},
        {"question mark", {root + "/?.dat"}, 0, {root + "/c.dat"}},
        {"no match", {root + "/*.none"}, 1, {}},
        {"missing plain name is still offered", {root + "/missing.bin"}, 0, {root + "/missing.bin"}},
        {"single names: taken as written, no search",
         {root + "/*.log", root + "/x.txt", root + "/sub"},
         1,
         {root + "/*.log", root + "/x.txt", root + "/sub"},
         true},
    };
    // A fresh engine per case, so no walk state carries over; names are gathered until GetNextName
    // returns zero and compared in order.
    for (const auto& c : cases) {
        GFWin32FileEngine files;
        files.SetSingleNames(c.singleNames);
        files.Initialize(c.list, c.descend);
        CStringArray got;
        while (files.GetNextName())
            got.push_back(files.GetName());
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// The name comes back as "only.cur", with no folder added in front; the process's current folder
// is changed for the search and put back at the end.
TEST(GFWin32FileEngine, NameWithoutFolderIsSearchedInTheCurrentFolder) {
    std::string root = Folder("current");
    qrt::test::WriteFile(root + "/only.cur", "1");
    auto saved = fs::current_path();
    fs::current_path(root);
    GFWin32FileEngine files;
    files.Initialize({"*.cur"}, 0);
    ASSERT_EQ(files.GetNextName(), 1);
    EXPECT_EQ(files.GetName(), "only.cur");
    fs::current_path(saved);
}

// "A\r\nB\rC\r" is 7 bytes; only the one CR LF pair becomes LF, so 6, while the lone CR after B
// and the final CR with nothing after it stay as they are.
TEST(GFWin32FileEngine, ConvertsCrLfAndCountsTheConvertedLength) {
    std::string root = Folder("crlf");
    qrt::test::WriteFile(root + "/t", "A\r\nB\rC\r");
    GFWin32FileEngine files;
    ASSERT_EQ(files.Open(root + "/t", "r"), 0);
    EXPECT_EQ(files.GetLength(), 7);
    EXPECT_EQ(files.AdjustSizeForCRLFtoLF(), 0);
    EXPECT_EQ(files.GetLength(), 6);
    EXPECT_EQ(files.GetCurrentPosition(), 0);
    // Reads of every size give the same converted bytes; a pair is never split between two reads.
    for (size_t size : {1u, 2u, 3u, 64u}) {
        // Rewinds before each size so every pass converts from the start; with sizes 1 and 2 a
        // read can end right after the CR of the pair.
        files.SetCurrentPosition(0, 0);
        std::string got;
        BYTE buffer[64];
        for (int n; (n = files.GetBuffer(buffer, size, 1)) > 0;)
            got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        EXPECT_EQ(got, "A\nB\rC\r") << size;
    }
    EXPECT_EQ(files.Close(), 0);
    // A second Close reports NotOpen rather than 0, so the first one really released the file.
    EXPECT_EQ(files.Close(), GFFileIO::NotOpen);
}

// "x" creates only a new file, "w" on an engine that is open is refused with AlreadyOpen and
// leaves the first file open, so the PutBuffer that follows still writes to "new"; "ab" appends,
// with the position starting at the old length of 3.
TEST(GFWin32FileEngine, OpenModes) {
    std::string root = Folder("modes");
    GFWin32FileEngine files;
    EXPECT_EQ(files.Open(root + "/missing", "r"), GFFileIO::OpenFailed); // reading never creates a file
    EXPECT_FALSE(fs::exists(root + "/missing"));
    ASSERT_EQ(files.Open(root + "/new", "x"), 0);
    EXPECT_EQ(files.Open(root + "/other", "w"), GFFileIO::AlreadyOpen);
    files.PutBuffer(reinterpret_cast<const BYTE*>("abc"), 3);
    files.Close();
    EXPECT_EQ(files.Open(root + "/new", "x"), GFFileIO::OpenFailed); // exists already
    ASSERT_EQ(files.Open(root + "/new", "ab"), 0);
    EXPECT_EQ(files.GetCurrentPosition(), 3);
    files.PutBuffer(reinterpret_cast<const BYTE*>("de"), 2);
    EXPECT_EQ(files.PutChar('f'), 1);
    files.Close();
    EXPECT_EQ(qrt::test::ReadFile(root + "/new"), "abcdef");
    // Files the engine creates are the user's alone, and never made through a link placed there.
    EXPECT_EQ(fs::status(root + "/new").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The link points at a file that does not exist; an "x" open through it fails and the target
    // is not created.
    fs::create_symlink(root + "/target", root + "/link");
    EXPECT_EQ(files.Open(root + "/link", "x"), GFFileIO::OpenFailed);
    EXPECT_FALSE(fs::exists(root + "/target"));

    ASSERT_EQ(files.Open(root + "/new", "r"), 0);
    BYTE byte = 0;
    std::string read;
    while (files.GetChar(&byte) == 1)
        read += static_cast<char>(byte);
    files.Close();
    EXPECT_EQ(read, "abcdef");
    EXPECT_EQ(files.GetChar(&byte), GFFileIO::NotOpen);
}

// The cases take in the epoch itself, the leap day 2000-02-29 and the last second of 2099; each is
// split into fields and joined back by ToUnixTime to the same count.
TEST(GFFileIO, TimeFieldsAreUtc) {
    GFWin32FileEngine files;
    struct Case {
        LONGLONG seconds;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {951782400, 2000, 2, 29, 0, 0, 0},
        {1700000000, 2023, 11, 14, 22, 13, 20},
        {4102444799, 2099, 12, 31, 23, 59, 59},
    };
    for (const auto& c : cases) {
        files.SetFromUnixTime(c.seconds);
        int y, mo, d, h, mi, s;
        files.GetTimeFields(y, mo, d, h, mi, s);
        EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}));
        EXPECT_EQ(files.ToUnixTime(), c.seconds);
    }

    std::string root = Folder("time");
    // SetTimeDate stamps the open file with the time last set, before Close; a second engine that
    // is only given the name reads it back with GetTimeDate.
    ASSERT_EQ(files.Open(root + "/stamped", "w"), 0);
    files.SetFromUnixTime(1700000000);
    EXPECT_EQ(files.SetTimeDate(), 0);
    files.Close();
    GFWin32FileEngine reader;
    reader.SetName(root + "/stamped");
    ASSERT_EQ(reader.GetTimeDate(), 0);
    EXPECT_EQ(reader.ToUnixTime(), 1700000000);
}

} // namespace
} // namespace qrt::transfer
