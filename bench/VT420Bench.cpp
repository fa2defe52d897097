// Throughput of the VT420 emulation against libvterm: the engine benchmark's three 16 MiB host streams
// (plain lines that scroll, one SGR-coloured character per cell, one cursor move per cell) fed in 4 KiB
// blocks to a VT420 emulator (every class of the VT family on top of the VT100 output loop) through the
// engine's output entry and to a libvterm screen with a scroll-back of the same size, in the same run.
// Prints, per stream, our throughput over libvterm's.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HostStreams.h"
#include "emulations/vt420/CVT420TE.h"
#include "engine/CTeData.h"

namespace {

using qrt::bench::kBlockBytes;
using qrt::bench::kScrollback;
using qrt::bench::Stream;

const Stream& StreamOf(int index) {
    static const Stream streams[] = {qrt::bench::PlainLines(), qrt::bench::ColouredCells(),
                                     qrt::bench::CursorMoves()};
    return streams[index];
}

const char* const kStreamNames[] = {"PlainLinesThatScroll", "ColouredCellPerCell", "CursorMovePerCell"};

void Count(benchmark::State& state, const Stream& stream) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.bytes.size()));
    state.counters["cells"] =
        benchmark::Counter(static_cast<double>(stream.cells) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_VT420(benchmark::State& state) {
    const Stream& stream = StreamOf(static_cast<int>(state.range(0)));
    CTeData data;
    CVT420TE emulator;
    data.m_pEmulator = &emulator;
    emulator.InitialiseTerminal(&data);
    data.SetScrollbackSize(kScrollback);
    std::vector<BYTE> buffer(stream.bytes.begin(), stream.bytes.end());
    for (auto _ : state) {
        // The loop may rewrite 8-bit introducers in place; these streams have none.
        for (std::size_t at = 0; at < buffer.size(); at += kBlockBytes) {
            const std::size_t length = std::min(kBlockBytes, buffer.size() - at);
            emulator.CheckOutput(&data, buffer.data() + at, static_cast<int>(length));
        }
        benchmark::ClobberMemory();
    }
    Count(state, stream);
}

// libvterm's screen hands lines that leave the top to the program; keeping them is the program's work,
// so the benchmark keeps them as our pages keep their scroll-back.
struct Scrollback {
    std::deque<std::vector<VTermScreenCell>> lines;
    static int Push(int cols, const VTermScreenCell* cells, void* user) {
        auto* self = static_cast<Scrollback*>(user);
        if (self->lines.size() >= static_cast<std::size_t>(kScrollback))
            self->lines.pop_front();
        self->lines.emplace_back(cells, cells + cols);
        return 1;
    }
};

void BM_Libvterm(benchmark::State& state) {
    const Stream& stream = StreamOf(static_cast<int>(state.range(0)));
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    Scrollback scrollback;
    VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = &Scrollback::Push;
    vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.bytes.size(); at += kBlockBytes) {
            const std::size_t length = std::min(kBlockBytes, stream.bytes.size() - at);
            vterm_input_write(vt, stream.bytes.data() + at, length);
        }
        benchmark::ClobberMemory();
    }
    vterm_free(vt);
    Count(state, stream);
}

BENCHMARK(BM_VT420)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libvterm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Keeps the throughput of every run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end())
                throughput[run.benchmark_name()] = bytes->second.value;
        }
    }
    void PrintRatios() const {
        std::printf("\nVT420 over libvterm (throughput ratio; target at least 1, aim 2):\n");
        for (int i = 0; i < 3; ++i) {
            const std::string suffix = "/" + std::to_string(i);
            const auto ours = throughput.find("BM_VT420" + suffix);
            const auto theirs = throughput.find("BM_Libvterm" + suffix);
            if (ours == throughput.end() || theirs == throughput.end() || theirs->second <= 0)
                continue;
            std::printf("  %-22s %6.2f  (%.1f MB/s against %.1f MB/s)\n", kStreamNames[i],
                        ours->second / theirs->second, ours->second / 1e6, theirs->second / 1e6);
        }
    }
    std::map<std::string, double> throughput;
};

} // namespace

int main(int argc, char** argv) {
    // The terminal data reads and writes its defaults in the registry: keep them out of the user's.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("qrtbench-vt420-" + std::to_string(std::rand()));
    std::filesystem::create_directories(home);
    setenv("QRT_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    StreamOf(0); // built before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
