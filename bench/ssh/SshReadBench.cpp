// 64 MiB of host output through the SSH plug-in against plink -1 from the same daemon in the same run.
// The daemon runs `head -c 64M /dev/zero` on a pseudo-terminal for every login, so both clients read
// the same stream of data messages with the same ciphers; what differs is the client.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "connections/ssh/SshIdentityFile.h"
#include "connections/ssh/SshKnownHosts.h"
#include "connections/ssh/SshPlugin.h"
#include "connections/ssh/testing/Ssh1DaemonProcess.h"
#include "support/PrivateHome.h"

extern char** environ;

namespace {

constexpr size_t kOutputBytes = 64u << 20;
constexpr DWORD kReadBuffer = 65536;
constexpr char kPassword[] = "bench";

struct Daemon {
    CSsh1DaemonProcess process;
    std::string hostKey;
    bool up = false;
};

Daemon& TheDaemon() {
    static Daemon daemon;
    return daemon;
}

std::string BinaryFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

void BM_PluginRead(benchmark::State& state) {
    Daemon& daemon = TheDaemon();
    CConnectInfo settings;
    settings.SetHostName("127.0.0.1");
    settings.SetUserName("bench");
    settings.SetPassword(kPassword);
    settings.SetProtocolName("ssh");
    settings.SetConnectTimeout(10);
    SshSettings ssh;
    ssh.port = daemon.process.Port();
    str_protocol_data* data = BuildSshData(ssh);
    settings.SetProtocolData(data);
    std::free(data);
    std::string buffer(kReadBuffer, '\0');
    size_t total = 0;
    for (auto _ : state) {
        str_transport_functions table;
        InitTransport(&table, 0);
        str_open_transport request{settings.GetConnectionInfo(), "vt100", "", 1};
        const int id = OpenTransport(&request);
        if (id < 0) {
            state.SkipWithError("open failed");
            return;
        }
        size_t got = 0;
        DWORD count = 0;
        while (ReadTransport(id, buffer.data(), kReadBuffer, &count, 1))
            got += count;
        CloseTransport(id);
        if (got < kOutputBytes) {
            state.SkipWithError("short output");
            return;
        }
        total += got;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_PlinkRead(benchmark::State& state) {
    if (!ToolAvailable("plink")) {
        state.SkipWithError("plink (putty-tools) is not installed");
        return;
    }
    Daemon& daemon = TheDaemon();
    std::vector<std::string> args{
        "plink",     "-1",    "-batch", "-t",      "-P",       std::to_string(daemon.process.Port()),
        "-l",        "bench", "-pw",    kPassword, "-hostkey", daemon.process.Fingerprint(),
        "127.0.0.1", "x"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string buffer(kReadBuffer, '\0');
    size_t total = 0;
    for (auto _ : state) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, "plink", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        size_t got = 0;
        for (ssize_t n; rc == 0 && (n = read(out[0], buffer.data(), buffer.size())) > 0;)
            got += static_cast<size_t>(n);
        close(out[0]);
        if (rc == 0)
            waitpid(pid, nullptr, 0);
        if (got < kOutputBytes) {
            state.SkipWithError("short output");
            return;
        }
        total += got;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// Loopback rates swing with the machine's load: the medians of several runs are compared.
BENCHMARK(BM_PlinkRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PluginRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// Keeps each benchmark's median rate for the closing line.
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
    Daemon& daemon = TheDaemon();
    daemon.hostKey = home.Path() + "/bench-host-key";
    if (!daemon.process.Start(BinaryFolder() + "/qrtssh1d",
                              {"--host-key", daemon.hostKey, "--password", kPassword, "--force-command",
                               "head -c " + std::to_string(kOutputBytes) + " /dev/zero"})) {
        std::fprintf(stderr, "qrtbench_ssh: the test daemon did not start\n");
        return 1;
    }
    // The plug-in trusts the daemon's key as a user would have after the first login.
    CSshRsaKey hostKey;
    LoadSshIdentityFile(daemon.hostKey, "", hostKey);
    CSshKnownHosts(CSshKnownHosts::DefaultPath()).Add("127.0.0.1", hostKey);

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plink = reporter.rates["BM_PlinkRead"];
    const double plugin = reporter.rates["BM_PluginRead"];
    if (plink > 0 && plugin > 0)
        std::printf("median of 3: plink -1 %.1f MB/s, SSH plug-in %.1f MB/s: ratio %.2f (target 1.00)\n",
                    plink / 1e6, plugin / 1e6, plugin / plink);
    daemon.process.Stop();
    benchmark::Shutdown();
    return 0;
}
