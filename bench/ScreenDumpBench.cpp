// The whole qrtscreendump process against libvterm's own dump program (unterm) on the same 32 MiB files,
// each run as a child process with its output thrown away: plain lines that scroll, "ls -l" output, one
// SGR-coloured character per cell and one cursor move per cell, on an 80 x 24 screen. Prints, per file,
// unterm's time over ours (above 1: we are faster); targets at least 2 on plain lines and ls output, at
// least 1 on the SGR and cursor files. Also times qrtscreendump's start on an empty file against unterm's
// (target: at least 0.5, within twice unterm's time).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "HostStreams.h"
#include "support/PrivateHome.h"
#include "support/QuietProcess.h"

namespace {

constexpr std::size_t kFileBytes = 32u << 20;

const char* const kFileNames[] = {"PlainLines", "LsOutput", "ColouredCellPerCell", "CursorMovePerCell",
                                  "Empty"};
constexpr int kFileCount = 5;

std::string Listing() {
    std::string s;
    char line[128];
    for (unsigned n = 0; s.size() < kFileBytes; ++n) {
        std::snprintf(line, sizeof line, "-rw-r--r-- 1 user staff %9u Dec 12 %02u:%02u file_%06u.txt\r\n",
                      (n * 7919u) % 100000000u, n % 24, n % 60, n);
        s += line;
    }
    return s;
}

// The host streams doubled to the file size.
std::string Doubled(const qrt::bench::Stream& stream) {
    return stream.bytes + stream.bytes;
}

struct Files {
    std::filesystem::path directory;
    std::string paths[kFileCount];
    explicit Files(const std::string& home) : directory(std::filesystem::path(home) / "screendump") {
        std::filesystem::create_directories(directory);
        const std::string contents[kFileCount] = {Doubled(qrt::bench::PlainLines()), Listing(),
                                                  Doubled(qrt::bench::ColouredCells()),
                                                  Doubled(qrt::bench::CursorMoves()), std::string()};
        for (int i = 0; i < kFileCount; ++i) {
            paths[i] = (directory / kFileNames[i]).string();
            std::ofstream(paths[i], std::ios::binary) << contents[i];
        }
    }
};

const Files* g_files = nullptr;
std::string g_screendump;

// Runs a program to its end with its output thrown away; false when it did not exit with status 0.
bool Run(const std::vector<std::string>& args) {
    const pid_t pid = qrt::test::Spawn(args);
    if (pid <= 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Run(args)) {
            state.SkipWithError(("failed: " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_ScreenDump(benchmark::State& state) {
    Measure(state, {g_screendump, "--size", "80x24", g_files->paths[state.range(0)]});
}

void BM_Unterm(benchmark::State& state) {
    Measure(state, {QRT_UNTERM, "-c", "80", "-l", "24", g_files->paths[state.range(0)]});
}

BENCHMARK(BM_ScreenDump)->DenseRange(0, kFileCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unterm)->DenseRange(0, kFileCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps the time of every run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() * 1e-3;
        }
    }
    void PrintRatios() const {
        std::printf("\nqrtscreendump against unterm (unterm's time over ours; targets: at least 2 on plain "
                    "lines and ls output, at least 1 on the SGR and cursor files, at least 0.5 on the empty "
                    "file's start):\n");
        for (int i = 0; i < kFileCount; ++i) {
            const std::string suffix = "/" + std::to_string(i) + "/manual_time";
            const auto ours = seconds.find("BM_ScreenDump" + suffix);
            const auto theirs = seconds.find("BM_Unterm" + suffix);
            if (ours == seconds.end() || theirs == seconds.end() || ours->second <= 0)
                continue;
            std::printf("  %-22s %6.2f  (%.1f ms against %.1f ms)\n", kFileNames[i],
                        theirs->second / ours->second, ours->second * 1e3, theirs->second * 1e3);
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    qrt::bench::PrivateHome home;
    g_screendump = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qrtscreendump").string();
    benchmark::Initialize(&argc, argv);
    const Files files(home.Path());
    g_files = &files;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
