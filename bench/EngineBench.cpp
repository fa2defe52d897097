// Throughput of the engine's output loop: three 16 MiB host streams fed to CheckOutput in 4 KiB blocks,
// as the terminal program hands over what it reads: plain text lines that scroll, one SGR-coloured
// character per cell, and one cursor move per cell. Reports bytes/s and cells written per second. And a
// host packet fed a byte per read, and a flood of host texts that never end, whose costs must grow
// linearly with their length.
#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "HostStreams.h"
#include "TestEmulator.h"
#include "engine/CTeData.h"

namespace {

using qrt::bench::ColouredCells;
using qrt::bench::CursorMoves;
using qrt::bench::kBlockBytes;
using qrt::bench::kScrollback;
using qrt::bench::PlainLines;
using qrt::bench::Stream;

void Feed(benchmark::State& state, const Stream& stream) {
    CTeData data;
    CTestEmulator emulator;
    data.m_pEmulator = &emulator;
    emulator.InitialiseTerminal(&data);
    data.SetScrollbackSize(kScrollback);
    std::vector<BYTE> buffer(stream.bytes.begin(), stream.bytes.end());
    for (auto _ : state) {
        for (std::size_t at = 0; at < buffer.size(); at += kBlockBytes) {
            const std::size_t length = std::min(kBlockBytes, buffer.size() - at);
            emulator.CheckOutput(&data, buffer.data() + at, static_cast<int>(length));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
    state.counters["cells"] =
        benchmark::Counter(static_cast<double>(stream.cells) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_PlainLinesThatScroll(benchmark::State& state) {
    static const Stream stream = PlainLines();
    Feed(state, stream);
}

void BM_ColouredCellPerCell(benchmark::State& state) {
    static const Stream stream = ColouredCells();
    Feed(state, stream);
}

void BM_CursorMovePerCell(benchmark::State& state) {
    static const Stream stream = CursorMoves();
    Feed(state, stream);
}

// A host packet whose text arrives a byte per read, as on a serial line: the time per byte must not grow
// with the text's length (the kept beginning is not read again with every byte).
void BM_HostPacketAByteAtATime(benchmark::State& state) {
    const std::string packet =
        "\x1b[0~Z=S" + std::string(static_cast<std::size_t>(state.range(0)), 'p') + "\x1b\\";
    std::vector<BYTE> buffer(packet.begin(), packet.end());
    for (auto _ : state) {
        CTeData data;
        CTestEmulator emulator;
        data.m_pEmulator = &emulator;
        emulator.InitialiseTerminal(&data);
        for (BYTE& b : buffer)
            emulator.CheckOutput(&data, &b, 1);
        benchmark::DoNotOptimize(data.m_strReplyPrefix.size());
    }
    state.SetComplexityN(state.range(0));
}

// A flood of host texts that never end, in reads of 2000 bytes: each is kept until too long and dropped,
// and those that begin inside it must not search its bytes again. The time per byte must not grow with
// the flood's length.
void BM_UnendedHostTextsFlood(benchmark::State& state) {
    std::string flood;
    while (flood.size() < static_cast<std::size_t>(state.range(0)))
        flood += "\x1b[0~p";
    std::vector<BYTE> buffer(flood.begin(), flood.end());
    constexpr std::size_t kRead = 2000;
    for (auto _ : state) {
        CTeData data;
        CTestEmulator emulator;
        data.m_pEmulator = &emulator;
        emulator.InitialiseTerminal(&data);
        for (std::size_t at = 0; at < buffer.size(); at += kRead)
            emulator.CheckOutput(&data, buffer.data() + at,
                                 static_cast<int>(std::min(kRead, buffer.size() - at)));
        benchmark::DoNotOptimize(data.GetCurrentPage());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_HostPacketAByteAtATime)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_UnendedHostTextsFlood)
    ->RangeMultiplier(4)
    ->Range(1 << 17, 1 << 21)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PlainLinesThatScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColouredCellPerCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorMovePerCell)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The terminal data reads and writes its defaults in the registry: keep them out of the user's.
    qrt::bench::PrivateHome home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
