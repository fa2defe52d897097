// A ZMODEM receive as a user starts one: sz typed at a shell behind a loopback inetutils telnetd, read by
// our receiver through the Telnet plug-in, from the command's Return to the receive's end. A batch of 50
// small files, and a single small file, each beside lrzsz's sz to rz over a socket pair on the same
// machine. The batch shows whether the receive pays a wait for each file: its time over the single
// file's grows with the files' bytes and answers alone.
#include "ConnectBlock.h"
#include "TelnetPeer.h"
#include "engine/CTeData.h"
#include "platform/Comms.h"
#include "transfer/GFTeDataLink.h"
#include "transfer/testing/PeerProcess.h"
#include "transfer/zmodem/GFZmodem.h"

#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qrt::transfer;
using qrt::transfer::testing::PeerProcess;

constexpr size_t kBatch = 50;
constexpr size_t kSmallFile = 2048;

class QuietEvents final : public ITransferEvents {
public:
    bool Continue() override { return true; }
    void OnFileName(const CString&) override {}
    void OnStatus(const CString&) override {}
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnFileReceived(const ReceivedFile&) override { ++received; }
    size_t received = 0;
};

// The host's files: a batch and a single file, and the folders the receives go to.
struct Workspace {
    Workspace() {
        root = fs::temp_directory_path() / ("qrt-zmodem-session-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "host");
        std::mt19937 random(3);
        auto write = [&](const std::string& name) {
            std::string bytes(kSmallFile, '\0');
            for (auto& b : bytes)
                b = static_cast<char>(random());
            std::FILE* file = std::fopen((root / "host" / name).string().c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        };
        for (size_t i = 0; i < kBatch; ++i) {
            batch.push_back("f" + std::to_string(100 + i));
            write(batch.back());
        }
        write("single");
    }
    ~Workspace() { fs::remove_all(root); }
    std::string Fresh(const char* name) {
        fs::path folder = root / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder.string();
    }
    std::string Host() const { return (root / "host").string(); }

    fs::path root;
    std::vector<std::string> batch;
};

Workspace& Files() {
    static Workspace workspace;
    return workspace;
}

// A Telnet session to a loopback telnetd whose shell stands in the host folder.
class Session {
public:
    bool Open() {
        if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
            return false;
        m_peer = std::make_unique<TelnetPeer>(TelnetPeer::Server::Inetutils);
        if (!m_peer->Port())
            return false;
        ConnectBlock block("127.0.0.1", "telnet", 10, TelnetData(m_peer->Port(), true));
        int hostSupport = 0;
        if (!ZnlOpenConnection(block.Info(), "vt100", "", 0, &m_handle, &hostSupport, 0))
            return false;
        data.m_dwConnection = m_handle;
        return Run("cd '" + Files().Host() + "'");
    }
    ~Session() {
        if (m_handle)
            ZnlCloseConnection(m_handle);
    }
    bool Type(const std::string& line) { return data.WriteConnection(line.c_str()) != 0; }
    // Runs a command line and reads until its end, so that nothing of it is left for what comes next.
    bool Run(const std::string& command) {
        if (!Type(command + "; echo 'RUN''-END'\r"))
            return false;
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (received.find("RUN-END") == std::string::npos) {
            char buffer[4096];
            unsigned long count = 0;
            if (std::chrono::steady_clock::now() > deadline ||
                !data.ReadConnection(buffer, sizeof buffer, &count))
                return false;
            received.append(buffer, count);
        }
        return true;
    }

    CTeData data;

private:
    std::unique_ptr<TelnetPeer> m_peer;
    DWORD m_handle = 0;
};

Session* TheSession() {
    static std::unique_ptr<Session> session = [] {
        auto opened = std::make_unique<Session>();
        return opened->Open() ? std::move(opened) : nullptr;
    }();
    return session.get();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string line;
    for (const auto& name : names)
        line += " " + name;
    return line;
}

void ReceiveFromTelnetd(benchmark::State& state, const std::vector<std::string>& names) {
    Session* session = TheSession();
    if (!session) {
        state.SkipWithError("no telnetd session (inetutils telnetd and socat: scripts/setup installs them)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = Files().Fresh("ours");
        state.ResumeTiming();
        session->Type("sz -b -q" + Joined(names) + "\r");
        GFTeDataLink link(&session->data);
        PlatformTransferClock clock;
        QuietEvents events;
        GFZmodem engine(link, clock, events);
        engine.SetNamesWithoutFolders(false);
        engine.SetReceiveFolder(folder);
        const TransferResult result = engine.Receive();
        state.PauseTiming();
        if (!result.ok || events.received != names.size()) {
            state.SkipWithError(("receive failed: " + result.reason).c_str());
            break;
        }
        // What the shell says after sz is read before the next command.
        if (!session->Run("true")) {
            state.SkipWithError("the shell did not come back");
            break;
        }
        state.ResumeTiming();
    }
}

void ReceiveBetweenLrzsz(benchmark::State& state, const std::vector<std::string>& names) {
    if (!PeerProcess::Available("sz") || !PeerProcess::Available("rz")) {
        state.SkipWithError("lrzsz is not installed");
        return;
    }
    std::vector<std::string> sz{"sz", "-b", "-q"};
    sz.insert(sz.end(), names.begin(), names.end());
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = Files().Fresh("lrzsz");
        state.ResumeTiming();
        PeerProcess sender, receiver;
        const bool ok = StartPeerPair(sender, sz, Files().Host(), receiver, {"rz", "-b", "-q"}, folder,
                                      (Files().root / "lrzsz.log").string()) &&
                        sender.Wait(120000) == 0 && receiver.Wait(120000) == 0;
        if (!ok) {
            state.SkipWithError("lrzsz failed");
            break;
        }
    }
}

void BatchThroughTelnetd(benchmark::State& state) {
    ReceiveFromTelnetd(state, Files().batch);
}
void BatchLrzsz(benchmark::State& state) {
    ReceiveBetweenLrzsz(state, Files().batch);
}
void SingleThroughTelnetd(benchmark::State& state) {
    ReceiveFromTelnetd(state, {"single"});
}
void SingleLrzsz(benchmark::State& state) {
    ReceiveBetweenLrzsz(state, {"single"});
}

BENCHMARK(BatchThroughTelnetd)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BatchLrzsz)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(SingleThroughTelnetd)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(SingleLrzsz)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Keeps each benchmark's time per iteration for the figures printed at the end.
class TimesReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] =
                    run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    qrt::bench::PrivateHome home;
    benchmark::Initialize(&argc, argv);
    Files();
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    if (t.count("BatchThroughTelnetd") && t.count("SingleThroughTelnetd"))
        std::printf("Each file of the batch beyond the first, through telnetd: %.1f ms\n",
                    (t["BatchThroughTelnetd"] - t["SingleThroughTelnetd"]) / (kBatch - 1));
    if (t.count("BatchLrzsz") && t.count("SingleLrzsz"))
        std::printf("Each file of the batch beyond the first, sz to rz: %.1f ms\n",
                    (t["BatchLrzsz"] - t["SingleLrzsz"]) / (kBatch - 1));
    benchmark::Shutdown();
    return 0;
}
