// Throughput of the transfer engines: a 64 MiB file from our ZMODEM sender to our receiver and to lrzsz rz
// beside sz to rz, and from our Kermit sender to our receiver with long packets beside gkermit to gkermit
// (one packet at a time, and streaming), all over socket pairs in the same run. Prints how long ours take relative to the peers.
#include "transfer/kermit/KermitEngine.h"
#include "transfer/testing/FdLink.h"
#include "transfer/testing/PeerProcess.h"
#include "transfer/zmodem/GFZmodem.h"

#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace qrt::transfer;
using qrt::transfer::testing::FdLinkPair;
using qrt::transfer::testing::PeerProcess;

constexpr size_t kFileSize = 64u << 20;

class QuietEvents final : public ITransferEvents {
public:
    bool Continue() override { return true; }
    void OnFileName(const CString&) override {}
    void OnStatus(const CString&) override {}
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnFileReceived(const ReceivedFile& file) override { received = file.path; }
    CString received;
};

struct Workspace {
    Workspace() {
        root = fs::temp_directory_path() / ("qrt-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "source");
        source = (root / "source" / "payload.bin").string();
        std::mt19937 random(7);
        std::string bytes(kFileSize, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random());
        std::FILE* file = std::fopen(source.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    ~Workspace() { fs::remove_all(root); }
    std::string Fresh(const char* name) {
        fs::path folder = root / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder.string();
    }
    fs::path root;
    std::string source;
};

// Made before the first timed iteration of any benchmark (see main): generating and writing the payload
// takes longer than a transfer, and would otherwise count as part of whichever benchmark runs first.
Workspace& Files() {
    static Workspace workspace;
    return workspace;
}

void Expect(benchmark::State& state, bool ok, const char* what) {
    if (!ok)
        state.SkipWithError(what);
}

void ZmodemOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::string folder = Files().Fresh("zmodem-ours");
        FdLinkPair links;
        SteadyTransferClock clock;
        QuietEvents sendEvents, receiveEvents;
        TransferResult received;
        std::thread receiver([&] {
            GFZmodem engine(*links.b, clock, receiveEvents);
            engine.SetNamesWithoutFolders(false);
            engine.SetReceiveFolder(folder);
            received = engine.Receive();
        });
        GFZmodem sender(*links.a, clock, sendEvents);
        TransferResult sent = sender.Send({Files().source});
        receiver.join();
        Expect(state, sent.ok && received.ok && fs::file_size(receiveEvents.received) == kFileSize, "transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void ZmodemLrzsz(benchmark::State& state) {
    if (!PeerProcess::Available("sz") || !PeerProcess::Available("rz")) {
        state.SkipWithError("lrzsz is not installed");
        return;
    }
    for (auto _ : state) {
        std::string folder = Files().Fresh("zmodem-lrzsz");
        PeerProcess sz, rz;
        bool started = StartPeerPair(sz, {"sz", "-q", Files().source}, folder, rz, {"rz", "-q"}, folder,
                                     (Files().root / "lrzsz.log").string());
        bool ok = started && sz.Wait(600000) == 0 && rz.Wait(600000) == 0;
        Expect(state, ok && fs::file_size(fs::path(folder) / "payload.bin") == kFileSize, "lrzsz failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Our sender into lrzsz rz: the same receiver as the sz baseline, so that the ratio is the senders'.
void ZmodemOursIntoRz(benchmark::State& state) {
    if (!PeerProcess::Available("rz")) {
        state.SkipWithError("lrzsz is not installed");
        return;
    }
    for (auto _ : state) {
        std::string folder = Files().Fresh("zmodem-ours-rz");
        PeerProcess rz;
        bool ok = rz.Start({"rz", "-q"}, folder, PeerProcess::Wiring::SocketPair,
                           (Files().root / "rz.log").string());
        if (ok) {
            SteadyTransferClock clock;
            QuietEvents events;
            GFZmodem sender(rz.Link(), clock, events);
            ok = sender.Send({Files().source}).ok;
            ok = rz.Wait(600000) == 0 && ok;
        }
        Expect(state, ok && fs::file_size(fs::path(folder) / "payload.bin") == kFileSize, "transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void KermitOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::string folder = Files().Fresh("kermit-ours");
        FdLinkPair links;
        SteadyTransferClock clock;
        QuietEvents sendEvents, receiveEvents;
        TransferResult received;
        std::thread receiver([&] {
            KermitEngine engine(*links.b, clock, receiveEvents,
                                {.receiveBuffer = 9000, .blockCheck = 3, .receiveFolder = folder});
            received = engine.Receive();
        });
        KermitEngine sender(*links.a, clock, sendEvents, {.blockCheck = 3});
        TransferResult sent = sender.Send({Files().source});
        receiver.join();
        Expect(state, sent.ok && received.ok && fs::file_size(receiveEvents.received) == kFileSize, "transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void KermitGkermit(benchmark::State& state) {
    if (!PeerProcess::Available("gkermit")) {
        state.SkipWithError("gkermit is not installed");
        return;
    }
    for (auto _ : state) {
        std::string folder = Files().Fresh("kermit-gkermit");
        PeerProcess sender, receiver;
        // Streaming off, so that both sides run the one-packet-at-a-time protocol our engine speaks.
        bool started = StartPeerPair(sender, {"gkermit", "-q", "-i", "-S", "-e", "9000", "-s", Files().source},
                                     (Files().root / "source").string(), receiver,
                                     {"gkermit", "-q", "-i", "-S", "-e", "9000", "-r"}, folder,
                                     (Files().root / "gkermit.log").string());
        // Either gkermit may die of SIGPIPE on its last write when the other has gone already; the file
        // is complete by then, which is what is checked.
        sender.Wait(600000);
        receiver.Wait(600000);
        bool ok = started;
        Expect(state, ok && fs::file_size(fs::path(folder) / "payload.bin") == kFileSize, "gkermit failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// gkermit to gkermit streaming (its default on a reliable link): the speed our one-packet-at-a-time sender
// is measured against.
void KermitGkermitStreaming(benchmark::State& state) {
    if (!PeerProcess::Available("gkermit")) {
        state.SkipWithError("gkermit is not installed");
        return;
    }
    for (auto _ : state) {
        std::string folder = Files().Fresh("kermit-gkermit-streaming");
        PeerProcess sender, receiver;
        bool started = StartPeerPair(sender, {"gkermit", "-q", "-i", "-e", "9000", "-s", Files().source},
                                     (Files().root / "source").string(), receiver,
                                     {"gkermit", "-q", "-i", "-e", "9000", "-r"}, folder,
                                     (Files().root / "gkermit-streaming.log").string());
        sender.Wait(600000);
        receiver.Wait(600000);
        Expect(state, started && fs::file_size(fs::path(folder) / "payload.bin") == kFileSize,
               "gkermit failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(ZmodemOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ZmodemLrzsz)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ZmodemOursIntoRz)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(KermitOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(KermitGkermit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(KermitGkermitStreaming)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void PrintRatio(const RatioReporter& reporter, const char* ours, const char* theirs) {
    auto find = [&](const char* prefix) {
        for (const auto& [name, time] : reporter.times)
            if (name.rfind(std::string(prefix) + "/", 0) == 0)
                return time;
        return 0.0;
    };
    double a = find(ours), b = find(theirs);
    if (a > 0 && b > 0)
        std::printf("%s / %s time ratio: %.2f (below 1: ours is faster)\n", ours, theirs, a / b);
}

} // namespace

int main(int argc, char** argv) {
    qrt::bench::PrivateHome home;
    benchmark::Initialize(&argc, argv);
    Files();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "ZmodemOurs", "ZmodemLrzsz");
    PrintRatio(reporter, "ZmodemOursIntoRz", "ZmodemLrzsz");
    PrintRatio(reporter, "KermitOurs", "KermitGkermit");
    PrintRatio(reporter, "KermitOurs", "KermitGkermitStreaming");
    benchmark::Shutdown();
    return 0;
}
