// Throughput of the rules matcher: a page of 20 typical rules (links, mail addresses, function keys,
// fields, menus, numbers, attribute and colour conditions) run over 10,000 80-column screen lines of a
// host application, as the terminal's rules pass hands them over one at a time. Reports lines/s.
#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <cstdio>
#include <string>
#include <vector>

#include "rules/CParseDetails.h"
#include "rules/RuleText.h"
#include "utils/TextColours.h"

namespace {

constexpr int kLines = 10000;
constexpr int kColumns = 80;

struct RuleText {
    const char* find;
    const char* action;
    int actionType;
    int caseSensitive;
};

const RuleText kRules[] = {
    {"<P1>www.<*U></P1>", "http://<P1>", OPERATION_APPLICATION, 0},
    {"<P1>http://<*U></P1>", "<P1>", OPERATION_APPLICATION, 0},
    {"<P1><*DS1>@<*DS1></P1>", "mailto:<P1>", OPERATION_APPLICATION, 0},
    {"<P1>F<*#></P1>", "<PCKEY(<P1>)>", OPERATION_SEQUENCE, 1},
    {"<P1>PF<?#></P1>", "<KEY(<P1>)>", OPERATION_SEQUENCE, 1},
    {"<NH>[</NH><*!]><NH>]</NH>", "", OPERATION_NONE, 0},
    {"<P1><?AU></P1><*! >", "<P1>", OPERATION_SEQUENCE, 1},
    {"Order <P1><*#></P1>", "order:<P1>", OPERATION_POPUP_MENU, 0},
    {"<*#>/<*#>/<*#>", "", OPERATION_NONE, 0},
    {"<2?#>:<2?#>:<2?#>", "", OPERATION_NONE, 0},
    {"<*#>.<*#>.<*#>.<*#>", "telnet://<P0>", OPERATION_APPLICATION, 0},
    {"$<*#>.<2?#>", "", OPERATION_NONE, 0},
    {"ERROR<*>", "", OPERATION_MESSAGE_BOX, 1},
    {"Press <P1><*AU></P1>", "<P1>", OPERATION_SEQUENCE, 0},
    {"<AT=R><*></AT>", "", OPERATION_NONE, 0},
    {"<FG=4><*></FG>", "", OPERATION_NONE, 0},
    {"<AT+U><*&></AT>", "", OPERATION_SEQUENCE, 0},
    {"<P1><*DL1></P1>:", "", OPERATION_NONE, 0},
    {"Enter <*A>:", "", OPERATION_NONE, 0},
    {"<*!<?#>>#<*#>", "", OPERATION_NONE, 0},
};

// Screen lines of a character-mode business application.
const char* const kScreen[] = {
    " CUSTOMER MAINTENANCE                                        12/06/2024 14:32:07",
    " Customer No. [004512  ]   Name [Harlow Trading Ltd          ]  Status [A]      ",
    " Address    [12 Quay Street        ]  Town [Bristol       ]  Post [BS1 4DJ ]   ",
    " Contact: sales@harlow-trading.example  Web: www.harlow-trading.example/orders  ",
    " Order 88213   Qty 12   Unit $14.50   Total $174.00   Host 10.20.30.40          ",
    " ERROR 0042: credit limit exceeded for account #4512                            ",
    " Press ENTER to continue, F3 to exit, F12 to cancel, PF7/PF8 to page           ",
    " Add  Change  Delete  Inquire  List  Print  Quit                                ",
    " Enter option: _                                                                ",
    "                                                                                ",
};

struct Line {
    std::u16string text;
    CDWordArray attributes;
    CDWordArray foregrounds;
    CDWordArray backgrounds;
};

std::vector<Line> MakeLines() {
    std::vector<Line> lines;
    lines.reserve(kLines);
    const DWORD red = ColourIndex2Palette(4);
    const DWORD white = ColourIndex2Palette(15);
    for (int i = 0; i < kLines; ++i) {
        Line line;
        const std::string text = kScreen[i % std::size(kScreen)];
        line.text = qrt::rules::Utf8ToUtf16(text.substr(0, kColumns));
        line.attributes.assign(kColumns, 0);
        line.foregrounds.assign(kColumns, white);
        line.backgrounds.assign(kColumns, 0);
        // A reverse-video title, an underlined field and a red error, as hosts paint them.
        if (i % std::size(kScreen) == 0) {
            for (int c = 1; c < 21; ++c)
                line.attributes[static_cast<std::size_t>(c)] = 1;
        }
        if (i % std::size(kScreen) == 8) {
            for (int c = 15; c < 16; ++c)
                line.attributes[static_cast<std::size_t>(c)] = 4;
        }
        if (i % std::size(kScreen) == 5) {
            for (int c = 1; c < 11; ++c)
                line.foregrounds[static_cast<std::size_t>(c)] = red;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void MakeDocument(CParseDetails& document, CParseDetails& system) {
    system.ClearRules();
    system.DefinableTokens[0] = std::make_unique<CDefinableToken>();
    system.DefinableTokens[0]->SetTypableCharacters("abcdefghijklmnopqrstuvwxyz01234567890.#-$_!*()+=?&~");
    document.ClearRules();
    document.DefinableTokens[0] = std::make_unique<CDefinableToken>();
    document.DefinableTokens[0]->SetTypableCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZ.");
    document.DefinableTokens[0]->SetCaseSensitive(TRUE);
    for (const RuleText& text : kRules) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = text.find;
        rule->ActionText = text.action;
        rule->ActionType = text.actionType;
        rule->CaseSensitive = text.caseSensitive;
        rule->RuleType = RULE_TYPE_ON_PAGE;
        rule->PageName = "Customers";
        rule->PerformRuleCompilations();
        document.Rules.push_back(std::move(rule));
    }
    auto page = std::make_unique<CActiveRulePage>();
    page->PageTitle = "Customers";
    document.Pages.push_back(std::move(page));
    document.CombineSystemWideRules(&system);
    document.OptimizePages();
}

void BM_RulePageOverScreenLines(benchmark::State& state) {
    CParseDetails system;
    CParseDetails document;
    MakeDocument(document, system);
    const CActiveRulePage* page = document.FindPageData("Customers");
    std::vector<Line> lines = MakeLines();
    std::size_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            Line& line = lines[static_cast<std::size_t>(i)];
            CParsedURLPtr items =
                document.SearchForURLs(i % 24 + 1, nullptr, line.text.data(), RULES_OF_PAGE, FALSE,
                                       &line.attributes, &line.foregrounds, &line.backgrounds, FALSE, page);
            for (CParsedURL* item = items.get(); item; item = item->GetNext().get())
                ++found;
            benchmark::DoNotOptimize(items);
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLines, benchmark::Counter::kIsRate);
    state.counters["items/line"] =
        static_cast<double>(found) / (static_cast<double>(state.iterations()) * kLines);
}
BENCHMARK(BM_RulePageOverScreenLines)->Unit(benchmark::kMillisecond);

// 100 rules that cannot match any of the lines (each names a code the application never shows), the
// cost a large rules file pays on every line: reports the time per rule per line.
void BM_RulesThatCannotMatch(benchmark::State& state) {
    CParseDetails system;
    CParseDetails document;
    system.ClearRules();
    document.ClearRules();
    static const char* const kShapes[] = {"<P1>XQ%03d-<*#></P1>", "Code %03d: <*A>", "<*#>/ZZ%03d",
                                          "<AT=R>FAULT %03d<*></AT>", "<NH>[</NH>Q%03d<*!]>"};
    for (int i = 0; i < 100; ++i) {
        char find[64];
        std::snprintf(find, sizeof find, kShapes[i % std::size(kShapes)], i);
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = find;
        rule->ActionType = OPERATION_NONE;
        rule->CaseSensitive = i % 2;
        rule->RuleType = RULE_TYPE_ON_PAGE;
        rule->PageName = "Customers";
        rule->PerformRuleCompilations();
        document.Rules.push_back(std::move(rule));
    }
    auto page = std::make_unique<CActiveRulePage>();
    page->PageTitle = "Customers";
    document.Pages.push_back(std::move(page));
    document.CombineSystemWideRules(&system);
    document.OptimizePages();
    const CActiveRulePage* customers = document.FindPageData("Customers");
    std::vector<Line> lines = MakeLines();
    std::size_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            Line& line = lines[static_cast<std::size_t>(i)];
            CParsedURLPtr items = document.SearchForURLs(i % 24 + 1, nullptr, line.text.data(), RULES_OF_PAGE,
                                                         FALSE, &line.attributes, &line.foregrounds,
                                                         &line.backgrounds, FALSE, customers);
            found += items ? 1 : 0;
            benchmark::DoNotOptimize(items);
        }
    }
    if (found != 0)
        state.SkipWithError("a rule that cannot match found something");
    // Seconds per rule per line.
    state.counters["per_rule_line"] =
        benchmark::Counter(static_cast<double>(kLines) * 100,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RulesThatCannotMatch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qrt::bench::PrivateHome home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
