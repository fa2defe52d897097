// The script language as read from bytes: lines, keywords, quoted texts, times and labels.
#include <gtest/gtest.h>

#include "terminal/scripts/ScriptLanguage.h"

using namespace qrt::term::script;

namespace {

// Reading stops at the first FALSE, so an empty last line or a backslash outside quotes cuts the
// list there.
std::vector<std::string> Lines(const std::string& bytes) {
    ScriptText text(bytes);
    std::vector<std::string> lines;
    CString line;
    while (text.ReadLine(line))
        lines.push_back(line);
    return lines;
}

// "a\n\n" gives "a" and then an empty line, because a byte is still left after the first line
// feed. "a\n" gives only "a", because the position then equals the size. In the last case the
// backslash in "c:\dir" stops reading at line two, so only the first line is read.
TEST(ScriptLanguage, LinesFollowTheQuotedSection) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"line ends", "send \"a\"\r\nreceive \"b\"\n", {"send \"a\"", "receive \"b\""}},
        {"last line without end", "connect\r\n#x", {"connect", "#x"}},
        {"empty lines kept for the player", "a\n\nb\n", {"a", "", "b"}},
        {"empty line before the end", "a\n\n", {"a", ""}},
        {"line end before the end", "a\n", {"a"}},
        {"line break inside quotes", "send \"one\r\ntwo\"\nx\n", {"send \"one\r\ntwo\"", "x"}},
        {"escaped quote does not close", "send \"a\\\"b\nc\"\nx\n", {"send \"a\\\"b\nc\"", "x"}},
        {"one quoted section per line", "send \"a\" \"b\nc\n", {"send \"a\" \"b", "c"}},
        {"backslash outside quotes ends the script", "send \"a\"\n# c:\\dir\nsend \"x\"\n", {"send \"a\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.bytes), c.lines) << c.name;
}

TEST(ScriptLanguage, LineNumbersCountPhysicalLines) {
    ScriptText text("a\nsend \"x\ny\"\n\nb\n");
    CString line;
    std::vector<int> numbers;
    while (text.ReadLine(line))
        numbers.push_back(text.LineNumber());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 4, 5}));
    text.SetPosition(2);
    ASSERT_TRUE(text.ReadLine(line));
    EXPECT_EQ(text.LineNumber(), 2);
}

// "SENDTEXT" and "DELAYED" show the prefix match without a word boundary. The END lines are
// Unknown because no keyword begins their text.
TEST(ScriptLanguage, KeywordsArePrefixesInAFixedOrder) {
    struct Case {
        const char* line;
        Keyword keyword;
    } cases[] = {
        {"SEND \"x\"", Keyword::Send},     {"   send=\"x\"", Keyword::Send},
        {"SENDTEXT \"x\"", Keyword::Send}, {"receive=\"x\", wait=5", Keyword::Receive},
        {"start_hss", Keyword::StartHss},  {"Connect", Keyword::Connect},
        {"DELAYED=4", Keyword::Delay},     {"serialbreak", Keyword::SerialBreak},
        {"\t# comment", Keyword::Comment}, {"goto x", Keyword::Goto},
        {"WAITFOR=5", Keyword::WaitFor},   {"window=blank", Keyword::Window},
        {"message=on", Keyword::Message},  {"LABEL start", Keyword::Label},
        {"  \t ", Keyword::Unknown},       {"ENDWAITFOR", Keyword::Unknown},
        {"ENDMESSAGE", Keyword::Unknown},  {"TEXT=\"x\"", Keyword::Unknown},
        {"hello", Keyword::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeywordOf(c.line), c.keyword) << c.line;
}

// Each line's quoted text is converted. A line with one quote or none gives empty bytes.
TEST(ScriptLanguage, QuotedTextAndItsBytes) {
    struct Case {
        const char* line;
        const char* bytes;
    } cases[] = {
        {"send \"ls -l\\r\"", "ls -l\r"},
        {"send \"a\" \"b\"", "a\" \"b"},
        {"send \"say \\\"hi\\\"\"", "say \"hi\""},
        {"send \"\\E[0m^A^a^[\\033\\\\\"", "\x1b[0m\x01\x01\x1b\x1b\\"},
        {"send \"tab\\there\\n\"", "tab\there\n"},
        {"send \"no end", ""},
        {"send", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertText(QuotedText(c.line)), c.bytes) << c.line;
}

// An empty part has no equals sign and takes the 600-second default. " = wait " has an equals sign
// but no digits, so it has no time-out.
TEST(ScriptLanguage, TimesAfterTheEqualsSign) {
    struct Case {
        const char* part;
        bool armed;
        DWORD seconds;
    } cases[] = {
        {"", true, 600},
        {", wait=20", true, 20},
        {"=", false, 0},
        {" = wait ", false, 0},
        {"=  7 s", true, 7},
        {"5", true, 600},
        {"=99999999999", true, kMaxTimeoutSeconds},
    };
    for (const Case& c : cases) {
        const ScriptTime time = ReadTime(c.part);
        EXPECT_EQ(time.armed, c.armed) << c.part;
        EXPECT_EQ(time.seconds, c.seconds) << c.part;
    }
    EXPECT_EQ(AfterLastQuote("receive \"a=1\", wait=3"), ", wait=3");
}

// "GOTOX" is a different first word, so the line has no target.
TEST(ScriptLanguage, GotoTargets) {
    EXPECT_EQ(GotoTarget("  goto next_1 # x"), "NEXT_1");
    EXPECT_EQ(GotoTarget("GOTOX start"), "");
    EXPECT_EQ(GotoTarget("goto"), "");
    EXPECT_EQ(AlternativeTarget("\"login:\" GOTO login"), "LOGIN");
    // The first word goto names the target, inside the awaited text as well.
    EXPECT_EQ(AlternativeTarget("\"please goto menu\" goto menu2"), "MENU");
    EXPECT_EQ(AlternativeTarget("\"please goto menu\""), "MENU");
    EXPECT_EQ(AlternativeTarget("\"login:\""), "");
}

// "LABELS" is not the word LABEL and defines nothing. The bare LABEL takes "orphan" from the next
// line, so that label's position is the start of the final line. The final name ends in a line
// feed, so its position is the script's size.
TEST(ScriptLanguage, EveryWordLabelDefinesALabel) {
    const std::string bytes = "label first\r\n"
                              "send \"label quoted\"\r\n"
                              "# label commented\r\n"
                              "LABELS many\r\n"
                              "  Label second extra\n"
                              "LABEL\n"
                              "orphan\n"
                              "label first\n";
    const auto labels = ScanLabels(bytes);
    std::vector<std::string> names;
    for (const auto& label : labels)
        names.push_back(label.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "quoted", "commented", "second", "orphan", "first"}));
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels[0].position, bytes.find("send"));
    EXPECT_EQ(labels[1].position, bytes.find("# label"));
    EXPECT_EQ(labels[3].line, 5);
    EXPECT_EQ(labels[3].position, bytes.find("LABEL\n"));
    EXPECT_EQ(labels[4].position, bytes.find("label first\n"));
    EXPECT_EQ(labels[5].position, bytes.size());
}

} // namespace
