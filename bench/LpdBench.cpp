// LPD server throughput: one client sends a 19 MiB job (RFC 1179: receive-job command, control file,
// data file) over loopback and waits for the last acknowledgement; the time is the server's accepting
// and spooling. Our server (print workers held, so that only spooling is measured) against LPRng's lpd
// in the same run; the ratio of the times is printed at the end. LPRng's lpd reads its queues from
// /etc/printcap only, so it runs in a private mount namespace with the benchmark's own printcap bound
// there (root needed; without it the LPRng side is skipped).
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "lpd/CLPDListenSocket.h"
#include "lpd/CLpd95Doc.h"
#include "lpd/CPrintThread.h"
#include "platform/Sockets.h"
#include "platform/Synchronization.h"
#include "platform/ui/Printing.h"
#include "support/PrivateHome.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kJobSize = 19u << 20;
constexpr size_t kChunk = 64 * 1024;

const std::string& Payload() {
    static const std::string payload = [] {
        std::string bytes(kJobSize, '\0');
        std::mt19937 random(7);
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    }();
    return payload;
}

SOCKET Connect(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

bool SendAll(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
        int n = send(s, data, static_cast<int>(std::min(size, kChunk)), 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Acknowledged(SOCKET s) {
    char ack = 1;
    return recv(s, &ack, 1, 0) == 1 && ack == 0;
}

// One whole job; false when the server refused any part.
bool SendJob(int port, const std::string& queue, int number) {
    SOCKET s = Connect(port);
    if (s == INVALID_SOCKET)
        return false;
    char job[8];
    std::snprintf(job, sizeof job, "%03d", number % 1000);
    std::string dataName = std::string("dfA") + job + "localhost";
    std::string control = "Hlocalhost\nPbench\nJbench\nl" + dataName + "\nU" + dataName + "\nNpayload\n";
    std::string command = "\x02" + queue + "\n";
    std::string controlLine = "\x02" + std::to_string(control.size()) + " cfA" + job + "localhost\n";
    std::string dataLine = "\x03" + std::to_string(kJobSize) + " " + dataName + "\n";
    bool ok = SendAll(s, command.data(), command.size()) && Acknowledged(s) &&
              SendAll(s, controlLine.data(), controlLine.size()) && Acknowledged(s) &&
              SendAll(s, (control + '\0').data(), control.size() + 1) && Acknowledged(s) &&
              SendAll(s, dataLine.data(), dataLine.size()) && Acknowledged(s) &&
              SendAll(s, Payload().data(), Payload().size()) && SendAll(s, "", 1) && Acknowledged(s);
    closesocket(s);
    return ok;
}

void OurServer(benchmark::State& state) {
    fs::path root = fs::path(std::getenv("HOME")) / "ours";
    fs::create_directories(root / "out");
    qrt::printing::AddFilePrinter("Bench Printer", (root / "out").string() + "/");
    auto document = std::make_unique<qrt::lpd::CLpd95Doc>();
    document->SetSpoolDirectory((root / "spool").string());
    document->OnNewDocument();
    document->SetQueue({"Bench Printer", "bench", true});
    // The workers wait for their turn: only receiving and spooling is measured.
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, qrt::lpd::kPrintSyncEventName);
    WaitForSingleObject(turn, 5000);
    qrt::lpd::NetworkSettings settings;
    settings.listenAddress = "127.0.0.1";
    settings.port = 0;
    settings.maxJobBytes = 64ull << 20;
    qrt::lpd::CLPDListenSocket server(*document);
    CString error;
    if (!server.Start(settings, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int number = 0;
    for (auto _ : state)
        if (!SendJob(server.Port(), "bench", ++number))
            state.SkipWithError("the job was refused");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
    server.Stop();
    document.reset();
    SetEvent(turn);
    CloseHandle(turn);
    fs::remove_all(root);
}

// LPRng's lpd in a private mount namespace; stopped (with its children) when this goes.
class LprngServer {
public:
    explicit LprngServer(const fs::path& root) {
        fs::create_directories(root / "spool");
        fs::permissions(root / "spool", fs::perms::all);
        fs::permissions(root, fs::perms::all);
        std::ofstream(root / "printcap")
            << "bench:sd=" << (root / "spool").string() << ":lp=/dev/null:sh:mx=0\n";
        m_port = 20000 + static_cast<int>(getpid() % 20000);
        std::string script = "mount --bind " + (root / "printcap").string() +
                             " /etc/printcap && exec /usr/sbin/lpd -F -p " + std::to_string(m_port) +
                             " -P off";
        m_pid = fork();
        if (m_pid == 0) {
            setpgid(0, 0);
            execlp("unshare", "unshare", "-m", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready when it accepts a connection; bounded.
        for (int i = 0; i < 100 && !m_ready; ++i) {
            SOCKET s = Connect(m_port);
            if (s != INVALID_SOCKET) {
                closesocket(s);
                m_ready = true;
            } else {
                WSAPOLLFD none{INVALID_SOCKET, 0, 0};
                WSAPoll(&none, 0, 100);
            }
        }
    }
    ~LprngServer() {
        if (m_pid > 0) {
            kill(-m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_ready = false;
};

void LprngLpd(benchmark::State& state) {
    if (geteuid() != 0 || !fs::exists("/usr/sbin/lpd")) {
        state.SkipWithError("LPRng's lpd needs root and the lprng package");
        return;
    }
    fs::path root = fs::path("/tmp") / ("qrtlpd-bench-" + std::to_string(getpid()));
    {
        LprngServer server(root);
        if (!server.Ready()) {
            state.SkipWithError("LPRng's lpd did not start");
        } else {
            int number = 0;
            for (auto _ : state)
                if (!SendJob(server.Port(), "bench", ++number))
                    state.SkipWithError("the job was refused");
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
        }
    }
    fs::remove_all(root);
}

BENCHMARK(OurServer)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(LprngLpd)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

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

} // namespace

int main(int argc, char** argv) {
    qrt::bench::PrivateHome home;
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    Payload();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = 0, theirs = 0;
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind("OurServer", 0) == 0)
            ours = time;
        if (name.rfind("LprngLpd", 0) == 0)
            theirs = time;
    }
    if (ours > 0 && theirs > 0)
        std::printf("OurServer / LprngLpd time ratio: %.2f (at most 1: at least LPRng's speed)\n",
                    ours / theirs);
    benchmark::Shutdown();
    return 0;
}
