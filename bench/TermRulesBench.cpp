// The cost of the screen rules after every received block: 8 MiB of "ls -l" output fed to a session
// document in 4096-byte blocks on a 132x50 page, once with 20 rules and once with the rules switched off
// (the emulation's own cost for the same blocks). After every block the rules sweep the whole page, as
// idle time runs them when the program falls idle between blocks; in a flood the reader's next block is
// already queued and they wait. The target: the rules add at most 50%.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/CTeData.h"
#include "rules/CParseDetails.h"
#include "support/PrivateHome.h"
#include "terminal/document/CZnltermDoc.h"

namespace {

constexpr std::size_t kDefaultStreamBytes = 8u << 20;

// QRT_TERMRULES_BYTES shortens the stream for runs under an instruction counter.
std::size_t StreamBytes() {
    const char* bytes = std::getenv("QRT_TERMRULES_BYTES");
    const std::size_t asked = bytes ? std::strtoull(bytes, nullptr, 10) : 0;
    return asked > 0 ? asked : kDefaultStreamBytes;
}
constexpr std::size_t kBlock = 4096;

const std::string& ListingStream() {
    static const std::string stream = [] {
        std::string s;
        char line[160];
        const char* owners[] = {"ann", "bob", "root", "www-data"};
        const std::size_t size = StreamBytes();
        for (unsigned n = 0; s.size() < size; ++n) {
            std::snprintf(line, sizeof line, "%s 1 %s staff %9u Dec 12 %02u:%02u file_%06u.%s\r\n",
                          n % 7 == 0 ? "drwxr-xr-x" : "-rw-r--r--", owners[n % 4], (n * 7919u) % 100000000u,
                          n % 24, n % 60, n,
                          n % 3 == 0   ? "txt"
                          : n % 3 == 1 ? "log"
                                       : "tar.gz");
            s += line;
        }
        s.resize(size);
        return s;
    }();
    return stream;
}

// Rules of the kinds a user writes for a listing: names, owners, permissions, sizes, times, URLs.
const char* const kRuleTexts[20] = {
    "drwx",      "root",  "www-data",         ".txt",        ".log",       ".tar.gz", "Dec 12",
    "rwxr",      "error", "warning",          "http://<*U>", "ftp://<*U>", "core",    "<#>:<#>",
    "file_0000", "staff", "-rw-r--r-- 1 bob", "README",      "Makefile",   "failed",
};

std::unique_ptr<CZnltermDoc> MakeSession(bool rulesOn) {
    auto document = std::make_unique<CZnltermDoc>();
    document->m_bAutoDelete = FALSE;
    document->OnNewDocument();
    document->GetTeData()->SetDimensions(132, 50);
    CParseDetails& rules = document->GetSessionRules();
    for (const char* text : kRuleTexts) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = text;
        rule->Appearance.BackgroundStyle = COLOUR_STYLE_CUSTOM;
        rule->Appearance.BackgroundColour = RGB(0, 0, 128);
        rule->PerformRuleCompilations();
        rules.Rules.push_back(std::move(rule));
    }
    rules.OptimizePages();
    rules.SetIfActiveChecking(rulesOn ? TRUE : FALSE);
    document->RestartRules();
    return document;
}

double g_seconds[2] = {0, 0};

void ListingThroughTheSession(benchmark::State& state) {
    qrt::bench::PrivateHome home;
    const bool rulesOn = state.range(0) != 0;
    const std::string& stream = ListingStream();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CZnltermDoc> document = MakeSession(rulesOn);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < stream.size(); at += kBlock) {
            document->ProcessReceivedData(stream.data() + at,
                                          static_cast<UINT>(std::min(kBlock, stream.size() - at)));
            // The worst case: the program falls idle after every block and the rules sweep the page.
            while (document->RulesPass(TRUE)) {
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_seconds[rulesOn ? 1 : 0] += seconds / static_cast<double>(state.max_iterations);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(ListingThroughTheSession)
    ->ArgName("rules")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_seconds[0] > 0 && g_seconds[1] > 0)
        std::printf(
            "emulation with 20 rules / emulation alone (132x50, 4096-byte blocks): %.2f (target <= 1.50)\n",
            g_seconds[1] / g_seconds[0]);
    return 0;
}
