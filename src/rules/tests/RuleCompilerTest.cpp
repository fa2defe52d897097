// Compiling rule texts: every token kind, counts, arguments, escapes, nesting and the errors.
#include <gtest/gtest.h>

#include <string>

#include "platform/MessageBox.h"
#include "rules/RuleCompiler.h"
#include "rules/RuleText.h"
#include "rules/RuleTokens.h"

namespace {

// A compact picture of an element list: 'literal', or #code with xcount, =number, [sub-pattern] and
// for AT the masks as set/clear/exact.
std::string Describe(const CCompiledRuleList& list) {
    std::string out;
    for (const auto& element : list) {
        if (!out.empty())
            out += ' ';
        if (element->TokenCode == RULE_TOKEN_LITERAL) {
            out += "'" + element->Text + "'";
            continue;
        }
        out += "#" + std::to_string(element->TokenCode);
        if (element->RepeatCount != 1)
            out += "x" + std::to_string(element->RepeatCount);
        if (element->TokenCode == RULE_TOKEN_ATTRIBUTES) {
            out += "(" + std::to_string(element->Number) + "/" + std::to_string(element->AttrClearMask) +
                   "/" + std::to_string(element->AttrExact) + ")";
            continue;
        }
        if (element->ArgumentType == 2)
            out += "=" + std::to_string(element->Number);
        if (element->SubPattern)
            out += "[" + Describe(*element->SubPattern) + "]";
    }
    return out;
}

struct CompileCase {
    const char* text;
    std::string expected;
};

std::string Compile(const char* text, bool* ok = nullptr) {
    CCompiledRuleList list;
    const bool result = CompileRuleText(list, text, "find", false);
    if (ok)
        *ok = result;
    if (!result) {
        EXPECT_TRUE(list.empty()) << text;
    }
    return Describe(list);
}

const std::string kBlue = std::to_string(0x01000000 | 16);
const std::string kRed = std::to_string(0x01000000 | 4);

} // namespace

TEST(RuleCompiler, CompilesEveryTokenKind) {
    const CompileCase cases[] = {
        {"", ""},
        {"abc", "'abc'"},
        {"<NH></NH>", "#1 #2"},
        {"<P1></P1>", "#3=1 #4=1"},
        {"<P>", "#3=0"},
        {"</P>", "#4=0"},
        {"<P-1>", "#3=-1"},
        {"<*DL1><*DS40><?DL2><?DS3>", "#23=0 #24=39 #25=1 #26=2"},
        {"<*!]>", "#6[']']"},
        {"<*!>", "#6[]"},
        {"<*&><*#><*U><*AU><*AL><*A><*>", "#11 #10 #9 #17 #18 #16 #5"},
        {"<?C=9608>", "#15=9608"},
        {"<?! >", "#8[' ']"},
        {"<?&><?#><?U><?AU><?AL><?A><?>", "#14 #13 #12 #20 #21 #19 #7"},
        {"<FG=4></FG><BG=1></BG>", "#29=" + kRed + " #30 #31=" + kBlue + " #32"},
        {"<AT=R><*></AT>", "#27(1/0/1) #5 #28"},
        {"<AT+RU-B>", "#27(5/16/0)"},
        {"<AT-R>", "#27(0/1/0)"},
        {"<AT>", "#27(0/0/0)"},
        {"<ATr u>", "#27(5/0/0)"},
        {"<AT R=>", "#27(1/0/0)"},
        {"<3?><1?><0?><12*#>", "#7x3 #7 #7 #10x12"},
        {"<3xyz><xyz>", "'<3xyz>' '<xyz>'"},
        {"<KEY(F1)>", "'<KEY(F1)>'"},
        {"<KEY(<P3>)>", "'<KEY(' #3=1 ')>'"},
        {"<PCKEY(<P1>)>", "'<PCKEY(' #3=1 ')>'"},
        {"<NH>[</NH><*!]><NH>]</NH>", "#1 '[' #2 #6[']'] #1 ']' #2"},
        {"<P1>www.<*U></P1>", "#3=1 'www.' #9 #4=1"},
        {"abc\\<def", "'abc<def'"},
        {"a\\\\b\\>c\\d", "'a\\b>c\\d'"},
        {"<*!\\>>x", "#6['>'] 'x'"},
        {"<*!<?#>>", "#6[#13]"},
    };
    for (const CompileCase& c : cases) {
        bool ok = false;
        EXPECT_EQ(Compile(c.text, &ok), c.expected) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

TEST(RuleCompiler, InvalidTokensEmptyTheWholeList) {
    for (const char* text : {"<Please>", "<*Ux>", "<*DL>", "<*DL0>", "<*DL41>", "<?DS-1>", "<P01>", "<P+1>",
                             "<P 1>", "<Px>", "<NHx>", "abc<>def", "abc<P1", "<*!<P01>>", "<FG=x>",
                             "<P99999999999>", "ok <NH> then <*Ux> again"}) {
        bool ok = true;
        EXPECT_EQ(Compile(text, &ok), "") << text;
        EXPECT_FALSE(ok) << text;
    }
}

TEST(RuleCompiler, ColourIndexesOutsideTheStandardSixteenGiveNoColour) {
    EXPECT_EQ(Compile("<FG=>"), "#29=" + std::to_string(0x01000001));
    EXPECT_EQ(Compile("<BG=16>"), "#31=0");
    EXPECT_EQ(Compile("<FG=15>"), "#29=" + std::to_string(0x01000000 | 23));
}

TEST(RuleCompiler, ErrorsAreReportedOnlyWhenAsked) {
    std::vector<std::string> shown;
    auto previous = SetMessageBoxHandler([&](HWND, const CString& text, const CString&, UINT type) {
        shown.push_back(text);
        EXPECT_EQ(type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
        return IDOK;
    });
    CCompiledRuleList list;
    EXPECT_FALSE(CompileRuleText(list, "<xy", "the find", false));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(CompileRuleText(list, "<xy", "the find", true));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Active Rules : Invalid Token\nthe find\n<xy\n");
    SetMessageBoxHandler(previous);
}

TEST(RuleCompiler, AppendsToAListAndEmptiesItOnError) {
    CCompiledRuleList list;
    ASSERT_TRUE(CompileRuleText(list, "a", "", false));
    ASSERT_TRUE(CompileRuleText(list, "<?>", "", false));
    EXPECT_EQ(Describe(list), "'a' #7");
    EXPECT_FALSE(CompileRuleText(list, "<bad", "", false));
    EXPECT_TRUE(list.empty());
}

TEST(RuleCompiler, LiteralLengthCountsColumns) {
    CCompiledRuleList list;
    ASSERT_TRUE(CompileRuleText(list, "\xE2\x96\x88x", "", false));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->TextLength, 2);
    EXPECT_EQ(list[0]->WideText, u"\u2588x");
}

TEST(RuleCompiler, NestingIsBounded) {
    std::string nested = "x";
    for (int depth = 0; depth < kMaxRuleNesting; ++depth)
        nested = "<*!" + nested + ">";
    EXPECT_NE(Compile(nested.c_str()), "");
    const std::string tooDeep = "<*!" + nested + ">";
    EXPECT_EQ(Compile(tooDeep.c_str()), "");
    // A hostile text far deeper than the bound is refused without exhausting the stack.
    std::string hostile;
    for (int depth = 0; depth < 100000; ++depth)
        hostile += "<*!";
    hostile += "x" + std::string(100000, '>');
    EXPECT_EQ(Compile(hostile.c_str()), "");
}

TEST(RuleTokens, TableSearchOrderPutsLongerNamesFirst) {
    // A row must never be shadowed by an earlier row whose name is a prefix of its own.
    int rows = 0;
    for (const RuleTokenRow* row = g_ruleTokenTable; row->name[0]; ++row, ++rows) {
        for (const RuleTokenRow* earlier = g_ruleTokenTable; earlier != row; ++earlier)
            EXPECT_FALSE(std::string_view(row->name).starts_with(earlier->name))
                << row->name << " after " << earlier->name;
        EXPECT_EQ(FindRuleTokenRow(row->name), row);
    }
    EXPECT_EQ(rows, 33);
}

TEST(RuleTokens, ScannersHonourNestingAndEscapes) {
    EXPECT_EQ(FindTokenStart("abc<d>", TRUE), 3);
    EXPECT_EQ(FindTokenStart("a\\<b<", TRUE), 4);
    EXPECT_EQ(FindTokenStart("a\\<b", FALSE), 2);
    EXPECT_EQ(FindTokenStart("abc", TRUE), -1);
    EXPECT_EQ(FindTokenMatchingEnd("<a<b>c>d>", TRUE), 6);
    EXPECT_EQ(FindTokenMatchingEnd("<a\\>b>", TRUE), 5);
    EXPECT_EQ(FindTokenMatchingEnd("<a\\>b>", FALSE), 3);
    EXPECT_EQ(FindTokenMatchingEnd("<a<b>", TRUE), -1);
    EXPECT_EQ(FindTokenMatchingEnd(static_cast<LPCSTR>(nullptr), TRUE), -1);
}

TEST(RuleTokens, ReplacesParameterTokens) {
    const CString parameters[3] = {"zero", "one", "two"};
    struct {
        const char* text;
        const char* expected;
        int status;
        const char* parts; // the parameters' text in brackets
    } cases[] = {
        {"http://<P1>/<P2>", "http://one/two", 1, "http://[one]/[two]"},
        {"<P0><>x<P>y", "zeroxy", 1, "[zero]xy"},
        {"<P3>!", "!", 0, "!"},
        {"<P99999999999>", "", 0, ""},
        {"<KEY(F1)> <Px>", "<KEY(F1)> <Px>", 1, "<KEY(F1)> <Px>"},
        {"a<b", "a<b", 1, "a<b"},
        {"a\\<P1>", "a\\one", 1, "a\\[one]"},
    };
    for (const auto& c : cases) {
        CString result = "old";
        EXPECT_EQ(ReplaceParameterTokens(c.text, result, parameters, 3), c.status) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
        FilledText filled{FilledTextPart{"old", false}};
        EXPECT_EQ(ReplaceParameterTokens(c.text, filled, parameters, 3), c.status) << c.text;
        CString shown;
        for (const FilledTextPart& part : filled)
            shown += part.parameter ? "[" + part.text + "]" : part.text;
        EXPECT_EQ(shown, c.parts) << c.text;
    }
}

TEST(RuleTokens, UrlCharacters) {
    for (WCHAR c : std::u16string(u"aZ09!#$&()*+,-./:=?@_~\u00e9"))
        EXPECT_TRUE(IsURLCharacter(c)) << static_cast<int>(c);
    for (WCHAR c : std::u16string(u" \"%'<>[]{}|^`;\\\u2588"))
        EXPECT_FALSE(IsURLCharacter(c)) << static_cast<int>(c);
    EXPECT_FALSE(IsURLCharacter(0));
}
