// 32 MiB of "ls -l" output from a loopback socket, once through the session document (its reader
// thread, the one-block hand-off to the user-interface thread, the VT100 emulation and the page) and
// once read straight from the socket into the emulation in 4096-byte blocks, as qrtscreendump feeds it.
// The target: the document path costs at most 1.3 times the bare emulation. The document runs once with
// a new session's read buffer and once reading the bare path's block size, so the ratio of the second
// shows the cost of the path itself and the first adds the cost of smaller blocks.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "engine/ITeComms.h"
#include "platform/MessageQueue.h"
#include "support/PrivateHome.h"
#include "terminal/document/CZnltermDoc.h"

namespace {

constexpr std::size_t kStreamBytes = 32u << 20;
constexpr std::size_t kBareBlock = 4096;

const std::string& ListingStream() {
    static const std::string stream = [] {
        std::string s;
        char line[128];
        for (unsigned n = 0; s.size() < kStreamBytes; ++n) {
            std::snprintf(line, sizeof line, "-rw-r--r-- 1 user staff %9u Dec 12 %02u:%02u file_%06u.txt\r\n",
                          (n * 7919u) % 100000000u, n % 24, n % 60, n);
            s += line;
        }
        s.resize(kStreamBytes);
        return s;
    }();
    return stream;
}

// A connected loopback TCP pair; the host end writes the stream from its own thread and then closes.
struct LoopbackHost {
    int client = -1;
    std::thread writer;

    LoopbackHost() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = socket(AF_INET, SOCK_STREAM, 0);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int host = accept(listener, nullptr, nullptr);
        close(listener);
        writer = std::thread([host] {
            const std::string& stream = ListingStream();
            std::size_t sent = 0;
            while (sent < stream.size()) {
                const ssize_t n = send(host, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            close(host);
        });
    }
    ~LoopbackHost() {
        writer.join();
        if (client >= 0)
            close(client);
    }
};

// The comms calls over the client end of the loopback pair; a read waits briefly for data, as the
// connection plug-ins' reads do.
class SocketComms final : public ITeComms {
public:
    explicit SocketComms(int fd) : m_fd(fd) {}
    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD* handle, int* invokeHSS, int) override {
        *handle = 1;
        *invokeHSS = 0;
        return TRUE;
    }
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override { return TRUE; }
    BOOL ReadConnection(DWORD, void* buffer, unsigned long size, unsigned long* read) override {
        *read = 0;
        pollfd ready{m_fd, POLLIN, 0};
        if (poll(&ready, 1, 5) <= 0)
            return TRUE;
        const ssize_t n = recv(m_fd, buffer, size, 0);
        if (n <= 0)
            return FALSE;
        *read = static_cast<unsigned long>(n);
        return TRUE;
    }
    BOOL WriteConnection(DWORD, const void*, unsigned long length, unsigned long* written) override {
        *written = length;
        return TRUE;
    }
    void SetConnectionState(DWORD, int) override {}
    BOOL IsParitySet(DWORD, BYTE*) override { return FALSE; }
    BOOL SetXferFlag(DWORD, int) override { return TRUE; }
    BOOL ClearBuffer(DWORD, unsigned long) override { return TRUE; }
    unsigned long GetRXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long GetTXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long NumberOfDataBits(DWORD, unsigned long* bits) override { return *bits = 8; }
    unsigned long TelnetBinaryMode(DWORD, int) override { return 0; }
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra*) override { return FALSE; }
    BOOL InvokeProtocolExtra(DWORD, unsigned long) override { return FALSE; }

private:
    int m_fd;
};

std::map<int64_t, double> g_documentSeconds; // by read-buffer size
double g_bareSeconds = 0;

void DocumentPath(benchmark::State& state) {
    qrt::bench::PrivateHome home;
    ListingStream();
    for (auto _ : state) {
        LoopbackHost host;
        SocketComms comms(host.client);
        CZnltermDoc document;
        document.SetComms(&comms);
        document.OnNewDocument();
        document.GetConnectInfo()->SetProtocolName("telnet");
        document.GetConnectInfo()->SetHostName("127.0.0.1");
        document.m_Session.readBufferSize = static_cast<DWORD>(state.range(0));
        const auto start = std::chrono::steady_clock::now();
        document.OpenConnection();
        // The session ends when the host has sent everything and closed.
        MSG msg;
        while (document.IsConnected() && GetMessage(&msg, nullptr, 0, 0) > 0)
            DispatchMessage(&msg);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_documentSeconds[state.range(0)] += seconds / static_cast<double>(state.max_iterations);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}

void BarePath(benchmark::State& state) {
    qrt::bench::PrivateHome home;
    ListingStream();
    for (auto _ : state) {
        LoopbackHost host;
        CTeData data;
        data.OnNewTerminal("qrtvt100.dll");
        CGenTerminal* emulator = data.GetEmulator();
        std::vector<BYTE> block(kBareBlock + 1);
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const ssize_t n = recv(host.client, block.data(), kBareBlock, 0);
            if (n <= 0)
                break;
            emulator->CheckOutput(&data, block.data(), static_cast<int>(n));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_bareSeconds += seconds;
    }
    g_bareSeconds /= static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}

BENCHMARK(BarePath)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// A new session's read buffer (2000 bytes, so blocks of 1999) and one that reads the bare path's 4096.
BENCHMARK(DocumentPath)->Arg(2000)->Arg(4097)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [bufferSize, seconds] : g_documentSeconds)
        if (g_bareSeconds > 0)
            std::printf("document path (read buffer %lld) / bare emulation (4096-byte blocks): %.2f (target "
                        "<= 1.30)\n",
                        static_cast<long long>(bufferSize), seconds / g_bareSeconds);
    return 0;
}
