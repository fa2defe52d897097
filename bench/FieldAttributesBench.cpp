// The TVI955's field attributes, which take a cell and hold up to the next one, on a page of 80x24 and of
// 200x100: the same host bytes on both, so that their ratio shows what the size of the page costs. Two
// streams of 2 MiB each, fed in 4 KiB blocks:
// - a form of fields drawn once and then written over, line after line, by a program that knows nothing
//   of attribute cells (as full-screen programs draw from the host's description of the terminal): every
//   line it writes passes over attribute cells, and the counter it keeps in the last field starts on the
//   last attribute cell of the page;
// - plain lines that scroll, as a file shown with cat, in the field mode the terminal starts in.
// Prints, per stream, the time a byte takes at 200x100 over the time at 80x24: each character should
// cost the same whatever the page's size.
#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "emulations/tvi955/CTVI955TE.h"
#include "engine/CTeData.h"

namespace {

constexpr std::size_t kStreamBytes = 2u << 20;
constexpr std::size_t kBlockBytes = 4096;
const std::string ESC = "\033";

// ESC = with the row and column bytes of a cell (both from 0).
std::string At(int row, int column) {
    return ESC + "=" + static_cast<char>(0x20 + row) + static_cast<char>(0x20 + column);
}

std::string Text(std::size_t n, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + (n + i) % 26);
    return text;
}

std::string FormRewrites() {
    // Every other row of the 80x24 screen: a label, a reverse field and a plain one.
    std::string bytes = ESC + "*";
    for (int row = 1; row < 23; row += 2)
        bytes += At(row, 0) + "Label " + Text(static_cast<std::size_t>(row), 8) + ESC + "G4" + Text(0, 30) +
                 ESC + "G0" + Text(1, 30);
    // A line of the form written over, and the counter the program keeps in the last field, written from
    // where it thinks the field starts: on its attribute cell.
    for (std::size_t n = 0; bytes.size() < kStreamBytes; ++n) {
        const int row = 1 + 2 * static_cast<int>(n % 11);
        bytes += At(row, 0) + Text(n, 79) + At(21, 45) + std::to_string(100000 + n % 900000);
    }
    return bytes;
}

std::string PlainLines() {
    std::string bytes = ESC + "*" + At(23, 0);
    for (std::size_t n = 0; bytes.size() < kStreamBytes; ++n)
        bytes += Text(n, 79) + "\r\n";
    return bytes;
}

const std::string& StreamOf(int index) {
    static const std::string streams[] = {FormRewrites(), PlainLines()};
    return streams[index];
}

const char* const kStreamNames[] = {"FormWrittenOver", "PlainLines"};

struct PageSize {
    int columns;
    int lines;
};
constexpr PageSize kSizes[] = {{80, 24}, {200, 100}};

// Arguments: the stream, the page size.
void BM_FieldAttributes(benchmark::State& state) {
    const std::string& stream = StreamOf(static_cast<int>(state.range(0)));
    const PageSize size = kSizes[state.range(1)];
    std::vector<BYTE> block;
    for (auto _ : state) {
        state.PauseTiming();
        CTeData data;
        CTVI955TE emulator;
        data.m_pEmulator = &emulator;
        emulator.InitialiseTerminal(&data);
        data.SetDimensions(size.columns, size.lines);
        state.ResumeTiming();
        for (std::size_t at = 0; at < stream.size(); at += kBlockBytes) {
            // The emulation may rewrite the bytes it is given.
            const std::size_t length = std::min(kBlockBytes, stream.size() - at);
            block.assign(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + length));
            emulator.CheckOutput(&data, block.data(), static_cast<int>(length));
        }
        benchmark::DoNotOptimize(data.GetCurrentPage());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.SetLabel(std::to_string(size.columns) + "x" + std::to_string(size.lines));
}

BENCHMARK(BM_FieldAttributes)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Keeps the throughput of every run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions, the median of each (a busy machine slows single runs).
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
                continue;
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end())
                throughput[run.run_name.function_name + "/" + run.run_name.args] = bytes->second.value;
        }
    }
    void PrintRatios() const {
        std::printf("\nTime a byte takes at 200x100 over its time at 80x24 (aim 1):\n");
        for (int i = 0; i < 2; ++i) {
            const std::string name = "BM_FieldAttributes/" + std::to_string(i) + "/";
            const auto small = throughput.find(name + "0");
            const auto large = throughput.find(name + "1");
            if (small == throughput.end() || large == throughput.end() || large->second <= 0)
                continue;
            std::printf("  %-16s %6.2f  (%.1f MB/s at 80x24, %.1f MB/s at 200x100)\n", kStreamNames[i],
                        small->second / large->second, small->second / 1e6, large->second / 1e6);
        }
    }
    std::map<std::string, double> throughput;
};

} // namespace

int main(int argc, char** argv) {
    // The terminal data reads and writes its defaults in the registry: keep them out of the user's.
    qrt::bench::PrivateHome home;
    benchmark::Initialize(&argc, argv);
    StreamOf(0); // built before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
