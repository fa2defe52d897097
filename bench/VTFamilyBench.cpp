// Throughput of a VT-family emulation against libvterm: the engine benchmark's three 16 MiB host streams
// (plain lines that scroll, one SGR-coloured character per cell, one cursor move per cell) fed in 4 KiB
// blocks to the emulator through the engine's output entry and to a libvterm screen with a scroll-back
// of the same size, in the same run. Prints, per stream, our throughput over libvterm's. Built once for
// the VT100 plug-in (with a long control sequence fed a byte per read, whose cost must grow linearly)
// and once each, with QRT_BENCH_VT220, QRT_BENCH_VT320 or QRT_BENCH_VT420, for the family's other
// classes on the VT100 output loop (the VT420 with every class of the family).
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
#include "engine/CTeData.h"
#if defined(QRT_BENCH_VT420)
#include "emulations/vt420/CVT420TE.h"
using Emulator = CVT420TE;
constexpr const char* kEmulatorName = "VT420";
#elif defined(QRT_BENCH_VT320)
#include "emulations/vt320/CVT320TE.h"
using Emulator = CVT320TE;
constexpr const char* kEmulatorName = "VT320";
#elif defined(QRT_BENCH_VT220)
#include "emulations/vt220/CVT220TE.h"
using Emulator = CVT220TE;
constexpr const char* kEmulatorName = "VT220";
#else
#define QRT_BENCH_VT100
#include "emulations/vt100/CVT100TE.h"
using Emulator = CVT100TE;
constexpr const char* kEmulatorName = "VT100";
#endif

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

void BM_Emulation(benchmark::State& state) {
    const Stream& stream = StreamOf(static_cast<int>(state.range(0)));
    CTeData data;
    Emulator emulator;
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

#ifdef QRT_BENCH_VT100
// A control sequence with a long parameter string arriving a byte per read: linear in its length.
void BM_VT100LongSequenceAByteAtATime(benchmark::State& state) {
    std::string sequence = "\x1b[";
    for (int64_t i = 0; i < state.range(0) / 2; ++i)
        sequence += "0;";
    sequence += "m";
    std::vector<BYTE> buffer(sequence.begin(), sequence.end());
    for (auto _ : state) {
        CTeData data;
        CVT100TE emulator;
        data.m_pEmulator = &emulator;
        emulator.InitialiseTerminal(&data);
        for (BYTE& b : buffer)
            emulator.CheckOutput(&data, &b, 1);
        benchmark::DoNotOptimize(emulator.GetSavedLength());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_VT100LongSequenceAByteAtATime)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN);
#endif

BENCHMARK(BM_Emulation)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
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
        std::printf("\n%s over libvterm (throughput ratio; target at least 1, aim 2):\n", kEmulatorName);
        for (int i = 0; i < 3; ++i) {
            const std::string suffix = "/" + std::to_string(i);
            const auto ours = throughput.find("BM_Emulation" + suffix);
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
        std::filesystem::temp_directory_path() /
        ("qrtbench-" + std::string(kEmulatorName) + "-" + std::to_string(std::rand()));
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
