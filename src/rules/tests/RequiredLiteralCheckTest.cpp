// Leaving out rules whose literal texts a line lacks changes nothing the matcher answers: random rules
// (literals in either case, runs, classes, exceptions, parameters, highlighting, attribute conditions,
// column ranges; now and then more than 64 rules) over random lines (some holding the literals, some long,
// some ending in a carriage return) give the same found items, the same last rule tried and the same line
// buffer with the check on and off, for the page rules, the single-rule mode and the switching pass.
// The matcher keeps its buffers from line to line: what a line answers does not depend on the lines
// searched before it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rules/CParseDetails.h"
#include "rules/RuleText.h"
#include "rules/RuleTokens.h"
#include "rules/tests/RuleTestSupport.h"

using namespace qrt::rules::test;

namespace {

std::string RandomFind(std::mt19937& random) {
    static const char* const kPieces[] = {"ab",    "AB",   "Err",   "x",    "12",    ":",      "<*#>",
                                          "<*A>",  "<?#>", "<?>",   "<*>",  "<*!]>", "<?!a>",  "<*U>",
                                          "<2?#>", "<NH>", "</NH>", "<P1>", "</P1>", "<AT=R>", "</AT>",
                                          "-",     " ",    "q",     "Is"};
    std::string find;
    for (std::size_t n = 1 + random() % 4; n > 0; --n)
        find += kPieces[random() % std::size(kPieces)];
    return find;
}

std::u16string RandomLine(std::mt19937& random) {
    // With characters beyond ASCII whose capitals are ASCII (a dotless i, a long s).
    static const char16_t kLetters[] = u"abABErrx12: -q]q[7e\u0131\u017fsi";
    std::u16string line;
    // Now and then longer than a screen line, so that columns run over several words.
    for (std::size_t n = random() % (random() % 4 == 0 ? 200 : 24); n > 0; --n)
        line += kLetters[random() % (std::size(kLetters) - 1)];
    if (random() % 4 == 0)
        line += u"\r\n";
    return line;
}

struct Outcome {
    std::vector<Found> items;
    CActiveRule* lastTried;
    std::u16string buffer;
    bool operator==(const Outcome&) const = default;
};

Outcome Search(CParseDetails& document, const std::u16string& line, int selector, BOOL switching,
               const CDWordArray& attributes, bool check) {
    document.RequiredLiteralCheck = check;
    document.SetCurrentSearchRule(nullptr);
    std::u16string buffer = line;
    CParsedURLPtr head = document.SearchForURLs(3, nullptr, buffer.data(), selector, FALSE, &attributes,
                                                &attributes, &attributes, switching, nullptr);
    return {Items(head), document.GetCurrentSearchRule(), buffer.substr(0, buffer.find(u'\0'))};
}

TEST(RequiredLiteralCheck, AnswersAsTheFullMatch) {
    std::mt19937 random(1612);
    for (int round = 0; round < 300; ++round) {
        CParseDetails document;
        document.ClearRules();
        // Now and then more rules than the column loop's per-column candidate masks hold.
        const int count =
            round % 10 == 9 ? 65 + static_cast<int>(random() % 16) : 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            const bool switching = random() % 4 == 0;
            CActiveRule& rule =
                AddRule(document, {RandomFind(random), "t<P1>",
                                   switching ? OPERATION_SWITCH_PAGE_TEMPORARY : OPERATION_SEQUENCE,
                                   switching ? RULE_TYPE_PAGE_SWITCHING : RULE_TYPE_BEFORE_PAGES,
                                   RULE_SUBTYPE_CONDITIONAL, static_cast<int>(random() % 2)});
            if (random() % 3 == 0) {
                rule.FirstColumn = static_cast<int>(random() % 10) - 1;
                rule.LastColumn = static_cast<int>(random() % 30) - 1;
            }
        }
        document.OptimizePages();
        for (int l = 0; l < 20; ++l) {
            const std::u16string line = RandomLine(random);
            CDWordArray attributes;
            for (std::size_t c = 0; c < line.size(); ++c)
                attributes.push_back(random() % 3 == 0 ? DWORD{RULE_ATTR_REVERSE} : DWORD{0});
            const int selectors[] = {RULES_BEFORE_PAGES, static_cast<int>(random() % count)};
            for (const int selector : selectors) {
                for (const BOOL switching : {FALSE, TRUE}) {
                    if (selector >= 0 && switching)
                        continue;
                    const Outcome full = Search(document, line, selector, switching, attributes, false);
                    const Outcome checked = Search(document, line, selector, switching, attributes, true);
                    ASSERT_EQ(checked, full)
                        << "round " << round << " line " << l << " selector " << selector;
                }
            }
        }
    }
}

TEST(RequiredLiteralCheck, ALineAnswersTheSameWhateverWasSearchedBefore) {
    std::mt19937 random(2612);
    for (int round = 0; round < 100; ++round) {
        CParseDetails document;
        document.ClearRules();
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            CActiveRule& rule =
                AddRule(document, {RandomFind(random), "t<P1>", OPERATION_SEQUENCE, RULE_TYPE_BEFORE_PAGES,
                                   RULE_SUBTYPE_CONDITIONAL, static_cast<int>(random() % 2)});
            if (random() % 3 == 0) {
                rule.FirstColumn = static_cast<int>(random() % 10) - 1;
                rule.LastColumn = static_cast<int>(random() % 30) - 1;
            }
        }
        document.OptimizePages();
        std::vector<std::u16string> lines;
        std::vector<CDWordArray> attributes;
        for (int l = 0; l < 12; ++l) {
            lines.push_back(RandomLine(random));
            attributes.emplace_back();
            for (std::size_t c = 0; c < lines.back().size(); ++c)
                attributes.back().push_back(random() % 3 == 0 ? DWORD{RULE_ATTR_REVERSE} : DWORD{0});
        }
        const bool check = round % 2 == 0;
        std::vector<Outcome> forwards;
        for (std::size_t l = 0; l < lines.size(); ++l)
            forwards.push_back(Search(document, lines[l], RULES_BEFORE_PAGES, FALSE, attributes[l], check));
        // Backwards, and each line twice: long lines before short ones, the same text again.
        for (std::size_t l = lines.size(); l-- > 0;) {
            for (int again = 0; again < 2; ++again)
                ASSERT_EQ(Search(document, lines[l], RULES_BEFORE_PAGES, FALSE, attributes[l], check),
                          forwards[l])
                    << "round " << round << " line " << l;
        }
    }
}

} // namespace
