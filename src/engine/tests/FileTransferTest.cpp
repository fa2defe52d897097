// Names of host-transferred files against the host's pattern, and placing received files by the flags.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/CTheosFileTransfer.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using qrt::test::ReadFile;
using qrt::test::WriteFile;

TEST(HostFileTransfer, NamesAgainstPatterns) {
    struct Case {
        const char* name;
        const char* pattern;
        BOOL match;
    } cases[] = {
        {"report.txt", "REPORT.TXT", TRUE},
        {"report.txt", "REPORT.DOC", FALSE},
        {"ABC.TXT", "A*.TXT", TRUE},
        {"XABC.TXT.OLD", "A*.TXT", TRUE},
        {"B.TXT", "A*.TXT", FALSE},
        {"", "*", TRUE},
        {"any.thing", "*.*", TRUE},
        {"abc", "*abc", TRUE},
        {"file.txt", "C:\\DATA\\FILE.TXT", TRUE},
        {"other.txt", "C:\\DATA\\FILE.TXT", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTheosFileTransfer::IsFileNameValidForWildCard(c.name, c.pattern), c.match)
            << c.name << " " << c.pattern;
}

class PlacingFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qrt::test::TestHome() + "/transfer-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        source = dir + "/received";
        destination = dir + "/target";
        WriteFile(source, "new\nlines\n");
        previous = SetMessageBoxHandler([this](HWND, const CString& text, const CString&, UINT) {
            questions.push_back(text);
            return answer;
        });
    }
    void TearDown() override { SetMessageBoxHandler(previous); }

    std::string dir, source, destination;
    std::vector<std::string> questions;
    int answer = IDNO;
    MessageBoxHandler previous;
    CTheosFileTransfer transfer;
};

TEST_F(PlacingFiles, ANewDestinationIsCopied) {
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()), 1);
    EXPECT_EQ(ReadFile(destination), "new\nlines\n");
    transfer.m_byReceiveFlags = CTheosFileTransfer::ConvertLineEnds;
    fs::remove(destination);
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()), 1);
    EXPECT_EQ(ReadFile(destination), "new\r\nlines\r\n");
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags((dir + "/missing").c_str(), (dir + "/nowhere").c_str()), 0);
}

TEST_F(PlacingFiles, ExistingDestinationsFollowTheFlags) {
    WriteFile(destination, "old");
    transfer.m_byReceiveFlags = CTheosFileTransfer::AskBeforeOverwrite | CTheosFileTransfer::RefuseExisting;
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()), -1);
    EXPECT_TRUE(questions.empty());

    transfer.m_byReceiveFlags = CTheosFileTransfer::AskBeforeOverwrite;
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()),
              CTheosFileTransfer::Kept);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Overwrite file " + destination);
    EXPECT_EQ(ReadFile(destination), "old");
    answer = IDYES;
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()), 1);
    EXPECT_EQ(ReadFile(destination), "new\nlines\n");

    WriteFile(destination, "old");
    transfer.m_byReceiveFlags = CTheosFileTransfer::KeepExisting;
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()),
              CTheosFileTransfer::Kept);
    EXPECT_EQ(ReadFile(destination), "old");

    // Replace only with a newer file: an equally old source leaves the destination alone.
    transfer.m_byReceiveFlags = CTheosFileTransfer::ReplaceIfNewer;
    const auto stamp = fs::last_write_time(source);
    fs::last_write_time(destination, stamp);
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()),
              CTheosFileTransfer::Kept);
    EXPECT_EQ(ReadFile(destination), "old");
    fs::last_write_time(destination, stamp - std::chrono::hours(1));
    EXPECT_EQ(transfer.CopyFileUsingReceiveFlags(source.c_str(), destination.c_str()), 1);
    EXPECT_EQ(ReadFile(destination), "new\nlines\n");
}

TEST_F(PlacingFiles, LineEndConversion) {
    WriteFile(source, "a\r\nb\nc\n");
    EXPECT_TRUE(CTheosFileTransfer::ConvertLFtoCRLF(source.c_str(), destination.c_str()));
    EXPECT_EQ(ReadFile(destination), "a\r\r\nb\r\nc\r\n");
    EXPECT_FALSE(CTheosFileTransfer::ConvertLFtoCRLF((dir + "/missing").c_str(), destination.c_str()));
    EXPECT_FALSE(CTheosFileTransfer::ConvertLFtoCRLF(source.c_str(), (dir + "/no/such/dir/x").c_str()));
    // A source that cannot be read to the end is an error, not a finished copy.
    EXPECT_FALSE(CTheosFileTransfer::ConvertLFtoCRLF(dir.c_str(), destination.c_str()));
}
