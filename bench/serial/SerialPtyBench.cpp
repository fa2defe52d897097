// 16 MiB through a pseudo-terminal pair: received by the serial plug-in's ReadTransport (the terminal's
// read path) and sent by its WriteTransport, beside cat reading or writing the same port; prints the
// plug-in's share of cat's rate in each direction.
//
// The far side is the pair's master, served by a thread of this program that writes or drains the
// bytes as fast as the kernel takes them.
#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "connections/serial/SerialPlugin.h"
#include "connections/settings/CConnectInfo.h"

namespace {

constexpr size_t kTransfer = 16u << 20;
constexpr size_t kChunk = 64u << 10;

std::string Payload() {
    std::string block(kChunk, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(' ' + i % 95);
    return block;
}

// The master only, its slave raw: a process with the slave open would hold the port, which the plug-in
// then finds in use. Nobody has opened the slave yet, so the master does not read as hung up.
class Pair {
public:
    Pair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master))
            return;
        path = ptsname(master);
        termios raw{};
        tcgetattr(master, &raw);
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
    }
    ~Pair() { close(master); }
    int master = -1;
    std::string path;
};

void WriteAll(int fd, size_t total) {
    static const std::string block = Payload();
    size_t sent = 0;
    while (sent < total) {
        const ssize_t n = write(fd, block.data(), std::min(block.size(), total - sent));
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

size_t DrainAll(int fd, size_t total) {
    std::string buffer(kChunk, '\0');
    size_t got = 0;
    while (got < total) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

int OpenPlugin(const std::string& port) {
    str_serial_data data{};
    MakeSerialData(port, nullptr, data);
    CConnectInfo settings;
    settings.SetProtocolName("RS232");
    settings.SetProtocolData(&data.head);
    str_open_transport request{settings.GetConnectionInfo(), "vt100", "", 1};
    return OpenTransport(&request);
}

// cat with its input or output on the port; its other end is a pipe (receiving) or a file (sending).
pid_t StartCat(const std::string& port, bool receiving, int pipeOut, const std::string& input) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int device = open(port.c_str(), (receiving ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (receiving) {
            dup2(device, 0);
            dup2(pipeOut, 1);
            execlp("cat", "cat", static_cast<char*>(nullptr));
        } else {
            dup2(device, 1);
            execlp("cat", "cat", input.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    return pid;
}

void BM_CatReceives(benchmark::State& state) {
    size_t total = 0;
    for (auto _ : state) {
        Pair pair;
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t cat = StartCat(pair.path, true, pipeFds[1], "");
        close(pipeFds[1]);
        std::thread writer([&] { WriteAll(pair.master, kTransfer); });
        total += DrainAll(pipeFds[0], kTransfer);
        writer.join();
        kill(cat, SIGTERM);
        waitpid(cat, nullptr, 0);
        close(pipeFds[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_PluginReceives(benchmark::State& state) {
    str_transport_functions table;
    InitTransport(&table, 0);
    std::string buffer(kChunk, '\0');
    size_t total = 0;
    for (auto _ : state) {
        Pair pair;
        const int id = OpenPlugin(pair.path);
        if (id < 0) {
            state.SkipWithError("open failed");
            return;
        }
        std::thread writer([&] { WriteAll(pair.master, kTransfer); });
        size_t got = 0;
        DWORD count = 0;
        while (got < kTransfer &&
               ReadTransport(id, buffer.data(), static_cast<DWORD>(buffer.size()), &count, 1))
            got += count;
        writer.join();
        CloseTransport(id);
        total += got;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_CatSends(benchmark::State& state) {
    char name[] = "/tmp/qrtbench-serial-XXXXXX";
    const int file = mkstemp(name);
    for (size_t written = 0; written < kTransfer; written += kChunk)
        (void)!write(file, Payload().data(), kChunk);
    close(file);
    size_t total = 0;
    for (auto _ : state) {
        Pair pair;
        std::atomic<size_t> got{0};
        std::thread drain([&] { got = DrainAll(pair.master, kTransfer); });
        const pid_t cat = StartCat(pair.path, false, -1, name);
        drain.join();
        waitpid(cat, nullptr, 0);
        total += got;
    }
    unlink(name);
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_PluginSends(benchmark::State& state) {
    str_transport_functions table;
    InitTransport(&table, 0);
    const std::string block = Payload();
    size_t total = 0;
    for (auto _ : state) {
        Pair pair;
        const int id = OpenPlugin(pair.path);
        if (id < 0) {
            state.SkipWithError("open failed");
            return;
        }
        std::atomic<size_t> got{0};
        std::thread drain([&] { got = DrainAll(pair.master, kTransfer); });
        size_t sent = 0;
        while (sent < kTransfer) {
            DWORD count = 0;
            if (!WriteTransport(id, block.data(),
                                static_cast<DWORD>(std::min(block.size(), kTransfer - sent)), &count))
                break;
            sent += count;
        }
        drain.join();
        CloseTransport(id);
        total += got;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// Rates on a shared machine swing: the medians of several runs are compared.
BENCHMARK(BM_CatReceives)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PluginReceives)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_CatSends)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PluginSends)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Keeps each benchmark's median rate for the closing lines.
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
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* direction : {"Receives", "Sends"}) {
        const double cat = reporter.rates[std::string("BM_Cat") + direction];
        const double plugin = reporter.rates[std::string("BM_Plugin") + direction];
        if (cat > 0 && plugin > 0)
            std::printf(
                "median of 5, %s: cat %.0f MB/s, serial plug-in %.0f MB/s: ratio %.2f (target 0.90)\n",
                direction, cat / 1e6, plugin / 1e6, plugin / cat);
    }
    benchmark::Shutdown();
    return 0;
}
