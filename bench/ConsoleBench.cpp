// The emulations with control-sequence parsers of their own (Wyse 60, SCO and AT386 consoles, TVI955):
// a control sequence with a long parameter string arriving a byte per read must cost time linear in its
// length, as in the VT family (qrtbench_vt100): the kept beginning is not read again with every byte.
// The lengths stay below the 64 KiB after which an unfinished sequence is given up and shown as text.
// And a host's flood of report requests with requests to open a program among them (CSI x text ST), the
// same 1 MiB for each emulation and for the VT100, whose table reads CSI x as a report request: the
// others must not take more than twice its time.
#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <algorithm>
#include <string>
#include <vector>

#include "emulations/at386/CAt386Te.h"
#include "emulations/sco/CScoTE.h"
#include "emulations/tvi955/CTVI955TE.h"
#include "emulations/vt100/CVT100TE.h"
#include "emulations/wyse60/CWyse60TE.h"
#include "engine/CTeData.h"

namespace {

template <class Emulator> void BM_LongSequenceAByteAtATime(benchmark::State& state) {
    std::string sequence = "\x1b[";
    for (int64_t i = 0; i < state.range(0) / 2; ++i)
        sequence += "0;";
    sequence += "H";
    std::vector<BYTE> buffer(sequence.begin(), sequence.end());
    for (auto _ : state) {
        CTeData data;
        Emulator emulator;
        data.m_pEmulator = &emulator;
        emulator.InitialiseTerminal(&data);
        for (BYTE& b : buffer)
            emulator.CheckOutput(&data, &b, 1);
        benchmark::DoNotOptimize(emulator.GetSavedLength());
    }
    state.SetComplexityN(state.range(0));
}

// Argument 0: the requests name a program there is (the first is declined, the rest refused); 1: one
// there is not.
template <class Emulator> void BM_RequestFloodWithOpenRequests(benchmark::State& state) {
    const std::string program = state.range(0) == 0 ? "/usr/bin/true" : "no-such-program-here";
    std::string flood;
    while (flood.size() < (1u << 20))
        flood += "\x1b[5n\x1b[6n\x1b[c\x1b[x" + program + " flood\x1b\\";
    std::vector<BYTE> buffer(flood.begin(), flood.end());
    constexpr std::size_t kRead = 4096;
    CTeData data;
    Emulator emulator;
    data.m_pEmulator = &emulator;
    emulator.InitialiseTerminal(&data);
    std::vector<BYTE> block;
    for (auto _ : state) {
        for (std::size_t at = 0; at < buffer.size(); at += kRead) {
            // The emulation may rewrite the bytes it is given.
            block.assign(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                         buffer.begin() + static_cast<std::ptrdiff_t>(std::min(at + kRead, buffer.size())));
            emulator.CheckOutput(&data, block.data(), static_cast<int>(block.size()));
        }
        benchmark::DoNotOptimize(data.GetCurrentPage());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

BENCHMARK_TEMPLATE(BM_RequestFloodWithOpenRequests, CVT100TE)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RequestFloodWithOpenRequests, CWyse60TE)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RequestFloodWithOpenRequests, CScoTE)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RequestFloodWithOpenRequests, CAt386Te)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RequestFloodWithOpenRequests, CTVI955TE)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_LongSequenceAByteAtATime, CWyse60TE)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 15)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_LongSequenceAByteAtATime, CScoTE)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 15)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_LongSequenceAByteAtATime, CAt386Te)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 15)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_LongSequenceAByteAtATime, CTVI955TE)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 15)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    // The terminal data reads and writes its defaults in the registry: keep them out of the user's.
    qrt::bench::PrivateHome home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
