#include "platform/ProfileFile.h"

#include "EnvironmentTestSupport.h"
#include "platform/SpecialFolders.h"
#include "support/TestSupport.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qrt::test::ReadFile;
using qrt::test::WriteFile;

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = qrt::test::TestHome() + "/profiles/" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
        path_ = folder_ + "/test.ini";
    }
    const char* file() const { return path_.c_str(); }

    CString Read(LPCSTR section, LPCSTR key, LPCSTR fallback = "") {
        char buffer[256];
        GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, file());
        return buffer;
    }

    // A NUL-separated list from a buffer, as far as its terminating empty entry.
    static CStringArray List(const char* buffer) {
        CStringArray items;
        for (const char* p = buffer; *p; p += std::strlen(p) + 1)
            items.emplace_back(p);
        return items;
    }

    std::string folder_;
    std::string path_;
};

TEST_F(ProfileFile, RoundTripWithNamesComparedIgnoringCaseAndKeptAsWritten) {
    ASSERT_TRUE(WritePrivateProfileString("Connection", "Host", "alpha.example", file()));
    ASSERT_TRUE(WritePrivateProfileString("connection", "TERM", "vt220", file()));
    ASSERT_TRUE(WritePrivateProfileString("CONNECTION", "host", "beta.example", file()));
    ASSERT_TRUE(WritePrivateProfileString("Start-Up", "User", " fred ", file()));

    EXPECT_EQ(Read("cOnNeCtIoN", "HOST"), "beta.example");
    EXPECT_EQ(Read("Connection", "term"), "vt220");
    EXPECT_EQ(Read("Start-Up", "User"), "fred");
    EXPECT_EQ(Read("Start-Up", "Missing", "dflt  "), "dflt");
    EXPECT_EQ(Read("Nowhere", "Host", nullptr), "");
    EXPECT_EQ(ReadFile(path_), "[Connection]\nHost=beta.example\nTERM=vt220\n\n[Start-Up]\nUser= fred \n");
}

TEST_F(ProfileFile, ValueTruncationAndReturnCounts) {
    WriteFile(path_, "[S]\nk=abcdef\nq=\"quoted\"\n");
    struct Case {
        LPCSTR key;
        DWORD size;
        DWORD returned;
        const char* text;
    } cases[] = {
        {"k", 1, 0, ""},        {"k", 4, 3, "abc"},     {"k", 6, 5, "abcde"},    {"k", 7, 6, "abcdef"},
        {"k", 50, 6, "abcdef"}, {"q", 50, 6, "quoted"}, {"missing", 3, 2, "de"}, // the default "def" is cut
                                                                                 // the same way
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileString("S", c.key, "def", buffer, c.size, file()), c.returned)
            << c.key << c.size;
        EXPECT_STREQ(buffer, c.text) << c.key << c.size;
    }
    char untouched[4] = "zz";
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", untouched, 0, file()), 0u);
    EXPECT_STREQ(untouched, "zz");
}

TEST_F(ProfileFile, SectionAndKeyListsWithTruncation) {
    WriteFile(path_, "; header comment\n[One]\na=1\nBB=2\nnot an entry\n[Two]\n[one]\nc=3\n");
    struct Case {
        LPCSTR section; // NULL: section names
        DWORD size;
        DWORD returned;
        std::string bytes; // what the buffer holds up to its final NUL
    } cases[] = {
        {nullptr, 100, 8, std::string("One\0Two\0", 8)},
        {nullptr, 9, 8, std::string("One\0Two\0", 8)}, // just fits with the final NUL
        {nullptr, 8, 6, std::string("One\0Tw\0", 7)},  // cut: size - 2, two NULs
        {nullptr, 2, 0, std::string("\0", 1)},
        {"ONE", 100, 5, std::string("a\0BB\0", 5)}, // the first section of the name counts
        {"One", 4, 2, std::string("a\0\0", 3)},
        {"Two", 100, 4, std::string("dflt", 4)}, // no keys: the default, as a plain value
    };
    for (const auto& c : cases) {
        char buffer[128];
        std::memset(buffer, 'x', sizeof buffer);
        LPCSTR key = nullptr;
        DWORD returned = GetPrivateProfileString(c.section, key, "dflt", buffer, c.size, file());
        EXPECT_EQ(returned, c.returned) << (c.section ? c.section : "(sections)") << " size " << c.size;
        EXPECT_EQ(std::string(buffer, c.bytes.size()), c.bytes) << (c.section ? c.section : "(sections)");
        EXPECT_EQ(buffer[c.bytes.size()], '\0');
    }
    char none[16];
    EXPECT_EQ(
        GetPrivateProfileString(nullptr, nullptr, "dflt", none, sizeof none, (folder_ + "/no.ini").c_str()),
        0u);
    EXPECT_TRUE(List(none).empty());
}

TEST_F(ProfileFile, SectionReadAndReplacedWithCommentsKept) {
    WriteFile(path_, "[A]\n; about a\nx = 1\ny=2\n\n[B]\nz=3\n");
    char buffer[64];
    EXPECT_EQ(GetPrivateProfileSection("a", buffer, sizeof buffer, file()), 8u);
    EXPECT_EQ(List(buffer), (CStringArray{"x=1", "y=2"}));
    EXPECT_EQ(GetPrivateProfileSection("A", buffer, 7, file()), 5u); // cut after "x=1\0y"
    EXPECT_EQ(List(buffer), (CStringArray{"x=1", "y"}));

    ASSERT_TRUE(WritePrivateProfileSection("A", "p=7\0q=8\0", file()));
    EXPECT_EQ(ReadFile(path_), "[A]\n; about a\np=7\nq=8\n\n[B]\nz=3\n");
    ASSERT_TRUE(WritePrivateProfileSection("New", "n=1\0", file()));
    EXPECT_EQ(Read("New", "n"), "1");
    EXPECT_FALSE(WritePrivateProfileSection("A", "ok=1\0[Evil]\0", file()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProfileFile, RewritesKeepCommentsBlankLinesAndLineEnds) {
    const std::string original = "\xEF\xBB\xBF; written by hand\r\n[A]\r\n; keep me\r\nkey = old  \r\n"
                                 "other=1\r\n\r\n; about B\r\n[B]\r\nb=2\r\n";
    WriteFile(path_, original);
    ASSERT_TRUE(WritePrivateProfileString("a", "KEY", "new", file()));
    ASSERT_TRUE(WritePrivateProfileString("A", "added", "3", file()));
    EXPECT_EQ(ReadFile(path_),
              "\xEF\xBB\xBF; written by hand\r\n[A]\r\n; keep me\r\nkey=new\r\nother=1\r\nadded=3\r\n"
              "\r\n; about B\r\n[B]\r\nb=2\r\n");

    struct Case {
        LPCSTR section;
        LPCSTR key; // NULL deletes the section
        const char* after;
    } deletions[] = {
        {"A", "other",
         "\xEF\xBB\xBF; written by hand\r\n[A]\r\n; keep me\r\nkey=new\r\nadded=3\r\n\r\n; about B\r\n"
         "[B]\r\nb=2\r\n"},
        {"A", "absent", nullptr}, // nothing to delete: the file stays as it is
        {"a", nullptr, "\xEF\xBB\xBF; written by hand\r\n\r\n; about B\r\n[B]\r\nb=2\r\n"},
        {"b", nullptr, "\xEF\xBB\xBF; written by hand\r\n\r\n; about B\r\n"},
    };
    for (const auto& d : deletions) {
        std::string before = ReadFile(path_);
        ASSERT_TRUE(WritePrivateProfileString(d.section, d.key, nullptr, file()));
        EXPECT_EQ(ReadFile(path_), d.after ? d.after : before) << d.section << (d.key ? d.key : "");
    }
    EXPECT_EQ(Read("A", "key", "gone"), "gone");
}

TEST_F(ProfileFile, LineBreakingNamesAndValuesAreRefused) {
    WriteFile(path_, "[S]\nk=1\n");
    struct Case {
        LPCSTR section;
        LPCSTR key;
        LPCSTR value;
    } cases[] = {
        {"S", "k", "1\n[Other]\nx=2"},
        {"S", "k", "1\rx=2"},
        {"S", "a=b", "1"},
        {"S", ";k", "1"},
        {"S", "[k", "1"},
        {"S", "  ", "1"},
        {"S]x", "k", "1"},
        {"S\n", "k", "1"},
        {nullptr, "k", "1"},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file())) << c.key;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(ReadFile(path_), "[S]\nk=1\n");
}

TEST_F(ProfileFile, Numbers) {
    WriteFile(path_, "[N]\ndec=42\nneg=-5\nhex=0x1F\ntrail=12abc\nword=abc\nempty=\nquoted=\"7\"\n");
    struct Case {
        LPCSTR key;
        UINT value;
    } cases[] = {{"dec", 42},     {"neg", static_cast<UINT>(-5)},
                 {"hex", 31},     {"trail", 12},
                 {"word", 0},     {"empty", 99},
                 {"missing", 99}, {"quoted", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("N", c.key, 99, file()), c.value) << c.key;
}

TEST_F(ProfileFile, StructsCarryAChecksumAndBadOnesAreRefused) {
    const BYTE block[] = {0x01, 0xAB, 0x00, 0xFF};
    ASSERT_TRUE(WritePrivateProfileStruct("Connection", "TransportDetails", block, sizeof block, file()));
    EXPECT_EQ(Read("Connection", "TransportDetails"), "01AB00FFAB"); // 0x01+0xAB+0xFF = 0x1AB

    BYTE read[4] = {};
    EXPECT_TRUE(GetPrivateProfileStruct("connection", "transportdetails", read, sizeof read, file()));
    EXPECT_EQ(std::memcmp(read, block, sizeof block), 0);

    struct Case {
        const char* text;
        UINT size;
    } bad[] = {
        {"01AB00FFAC", 4}, // checksum off by one
        {"01AB00FFAB", 3}, // length for another size
        {"01AB00FFA", 4},  // odd digit count
        {"01AG00FFAB", 4}, // not hexadecimal
    };
    for (const auto& b : bad) {
        ASSERT_TRUE(WritePrivateProfileString("Connection", "Bad", b.text, file()));
        BYTE target[4] = {9, 9, 9, 9};
        SetLastError(0);
        EXPECT_FALSE(GetPrivateProfileStruct("Connection", "Bad", target, b.size, file())) << b.text;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << b.text;
        EXPECT_EQ(target[0], 9) << b.text;
    }
    EXPECT_TRUE(WritePrivateProfileString("Connection", "Lower", "01ab00ffab", file()));
    EXPECT_TRUE(GetPrivateProfileStruct("Connection", "Lower", read, sizeof read, file()));
    EXPECT_FALSE(GetPrivateProfileStruct("Connection", "Absent", read, sizeof read, file()));

    ASSERT_TRUE(WritePrivateProfileStruct("Connection", "TransportDetails", nullptr, 0, file()));
    EXPECT_EQ(Read("Connection", "TransportDetails", "gone"), "gone");
}

TEST_F(ProfileFile, BareNamesAndWinIniLiveInTheWindowsFolder) {
    ASSERT_TRUE(WritePrivateProfileString("Trelmint", "InstalledPath", "/opt/trelmint", "trelmint-test.ini"));
    std::string expected = GetWindowsFolder() + "/trelmint-test.ini";
    EXPECT_EQ(ProfileFilePath("trelmint-test.ini"), expected);
    EXPECT_EQ(ReadFile(expected), "[Trelmint]\nInstalledPath=/opt/trelmint\n");

    ASSERT_TRUE(WriteProfileString("LPR", "PrintId", "998"));
    EXPECT_EQ(GetProfileInt("lpr", "printid", 0), 998u);
    char device[64];
    EXPECT_EQ(GetProfileString("windows", "device", ",,,", device, sizeof device), 3u);
    EXPECT_STREQ(device, ",,,");
    EXPECT_EQ(ProfileFilePath(nullptr), GetWindowsFolder() + "/win.ini");
    EXPECT_EQ(GetPrivateProfileInt("LPR", "PrintId", 0, nullptr), 998u);
}

TEST_F(ProfileFile, RewriteKeepsModeAndLeavesNoTemporaryFiles) {
    WriteFile(path_, "[S]\nk=1\n");
    chmod(path_.c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", file()));
    struct stat status {};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    std::string fresh = folder_ + "/fresh.ini";
    ASSERT_TRUE(WritePrivateProfileString("S", "secret", "x", fresh.c_str()));
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder_)) {
        ++files;
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    EXPECT_EQ(files, 2u);

    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", (folder_ + "/missing/x.ini").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

QRT_TEST_CHILD(ProfileWriter) {
    for (int i = 0; i < 25; ++i) {
        std::string key = args[1] + std::to_string(i);
        if (!WritePrivateProfileString("Shared", key.c_str(), "v", args[0].c_str()))
            return 1;
    }
    return 0;
}

TEST_F(ProfileFile, ConcurrentWritersLoseNoKeys) {
    int first = qrt::test::StartChild("ProfileWriter", {path_, "a"});
    int second = qrt::test::StartChild("ProfileWriter", {path_, "b"});
    EXPECT_EQ(qrt::test::WaitChild(first), 0);
    EXPECT_EQ(qrt::test::WaitChild(second), 0);
    char buffer[1024];
    GetPrivateProfileString("Shared", nullptr, "", buffer, sizeof buffer, file());
    EXPECT_EQ(List(buffer).size(), 50u);
}

} // namespace

namespace {

class MailSystem : public qrt::test::EnvironmentTest {};

TEST_F(MailSystem, WinIniSaysThereIsOneWhereTheDesktopsMailComposerIsInstalled) {
    const std::string folder = qrt::test::TestHome() + "/mail-bin";
    std::filesystem::create_directories(folder);
    Set("PATH", folder.c_str());
    WriteProfileString("MAIL", nullptr, nullptr);
    EXPECT_EQ(GetProfileInt("MAIL", "MAPI", 0), 0u) << "no composer";
    qrt::test::WriteFile(folder + "/xdg-email", "#!/bin/sh\n");
    std::filesystem::permissions(folder + "/xdg-email", std::filesystem::perms::owner_all);
    EXPECT_EQ(GetProfileInt("mail", "mapi", 0), 1u);
    // What the user wrote stands.
    ASSERT_TRUE(WriteProfileString("MAIL", "MAPI", "0"));
    EXPECT_EQ(GetProfileInt("MAIL", "MAPI", 0), 0u);
    WriteProfileString("MAIL", nullptr, nullptr);
}

} // namespace
