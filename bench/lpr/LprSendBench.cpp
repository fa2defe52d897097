// A 64 MiB print job delivered to LPRng's lpd on loopback by the LPR client library, beside LPRng's own
// lpr sending the same file to the same daemon in the same run (target: at least lpr's rate). The queue
// prints to /dev/null, so jobs do not pile up in its spool folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "../../tests/printing/LprngPeer.h"
#include "printing/lpr/CLprClient.h"
#include "printing/lpr/LprSocketTransport.h"
#include "support/PrivateHome.h"

extern char** environ;

namespace {

constexpr size_t kJobBytes = 64u << 20;

struct Setup {
    std::unique_ptr<LprngPeer> peer;
    std::string file;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_LprngLpr(benchmark::State& state) {
    Setup& s = TheSetup();
    std::vector<std::string> args = {"/usr/bin/lpr", "-P", s.peer->Printer("raw"), s.file};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("lpr failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobBytes));
}

void BM_QrtLpr(benchmark::State& state) {
    Setup& s = TheSetup();
    CLprClient client(std::make_unique<CLprSocketTransport>(s.peer->Port()));
    client.Init();
    for (auto _ : state) {
        const int handle = client.Open("127.0.0.1", "raw", 30);
        client.SetPrintType(handle, 9);
        client.SetUser(handle, "bench");
        if (handle < 0 || client.SendFile(handle, s.file.c_str()) != static_cast<long>(kJobBytes) ||
            client.Close(handle) != 0) {
            state.SkipWithError("the job was not delivered");
            break;
        }
    }
    client.Deinit();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobBytes));
}

// Loopback rates swing with the machine's load: the medians of several runs are compared.
BENCHMARK(BM_LprngLpr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_QrtLpr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median")
                rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    qrt::bench::PrivateHome home;
    benchmark::Initialize(&argc, argv);
    if (auto why = LprngPeer::Unavailable(); !why.empty()) {
        std::fprintf(stderr, "qrtbench_lpr: %s\n", why.c_str());
        return 1;
    }
    Setup& s = TheSetup();
    s.peer = std::make_unique<LprngPeer>(home.Path(), std::vector<std::string>{"raw"}, false);
    if (s.peer->Port() == 0) {
        std::fprintf(stderr, "qrtbench_lpr: LPRng's lpd did not start\n%s\n", s.peer->Log().c_str());
        return 1;
    }
    s.file = home.Path() + "/job.bin";
    {
        std::mt19937 generator(1);
        std::string bytes(kJobBytes, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(generator());
        std::ofstream(s.file, std::ios::binary) << bytes;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double lpr = reporter.rates["BM_LprngLpr"];
    const double library = reporter.rates["BM_QrtLpr"];
    if (lpr > 0 && library > 0)
        std::printf("median of 3: LPRng lpr %.1f MB/s, qrtlpr %.1f MB/s: ratio %.2f (target 1.00)\n",
                    lpr / 1e6, library / 1e6, library / lpr);
    s.peer.reset();
    benchmark::Shutdown();
    return 0;
}
