// How often an idle session's reads come back, with and without the read thread's wake-up; and reading
// 64 MiB of terminal output from a loopback server through the Telnet plug-in's ReadTransport
// (receive, socket wait only when nothing has arrived, command filter, CR NUL filter), beside the same
// transfer read with plain recv calls, in one run; prints the plug-in's share of the plain read's rate.
//
// The server is a thread of this program that sends the same text to every connection: lines of
// printable characters ending in CR LF, as a host's output looks, with a doubled IAC now and then.
#include <benchmark/benchmark.h>

#include "support/PrivateHome.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "connections/telnet/TelnetPlugin.h"
#include "platform/ReadWake.h"

namespace {

constexpr size_t kTransfer = 64u << 20;
constexpr size_t kReadBuffer = 64u << 10;

std::string HostOutput() {
    std::string block;
    for (int line = 0; block.size() < (1u << 20); ++line) {
        for (int c = 0; c < 78; ++c)
            block.push_back(static_cast<char>(' ' + (line * 7 + c) % 95));
        if (line % 1024 == 0)
            block += "\xff\xff"; // one data byte 255
        block += "\r\n";
    }
    return block;
}

// Accepts connections one after another and sends each kTransfer bytes of output, then closes it.
class LoopbackServer {
public:
    LoopbackServer() : m_block(HostOutput()) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    unsigned short Port() const { return m_port; }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            size_t sent = 0;
            while (sent < kTransfer) {
                size_t offset = sent % m_block.size();
                size_t length = std::min(m_block.size() - offset, kTransfer - sent);
                ssize_t n = ::send(connection, m_block.data() + offset, length, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::close(connection);
        }
    }

    std::string m_block;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

LoopbackServer& Server() {
    static LoopbackServer server;
    return server;
}

void BM_PlainSocketRead(benchmark::State& state) {
    std::string buffer(kReadBuffer, '\0');
    size_t total = 0;
    for (auto _ : state) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(Server().Port());
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("connect failed");
            ::close(s);
            return;
        }
        size_t got = 0;
        for (;;) {
            ssize_t n = ::recv(s, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ::close(s);
        total += got;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// The plug-in's connection to a loopback port, or -1.
int OpenTelnet(unsigned short port, int connectionState) {
    str_transport_functions table;
    InitTransport(&table, 0);
    const std::string host = "127.0.0.1";
    std::string block(sizeof(str_connect_info) + host.size() + 1 + sizeof(str_telnet_data), '\0');
    str_connect_info info{};
    info.signature = CONNECT_INFO_SIGNATURE;
    info.headerSize = CONNECT_INFO_HEADER_SIZE;
    info.hostNameOffset = CONNECT_INFO_HEADER_SIZE;
    info.stringBytes = static_cast<DWORD>(host.size() + 1);
    info.protocolDataOffset = CONNECT_INFO_HEADER_SIZE + info.stringBytes;
    info.connectTimeout = 10;
    str_telnet_data data{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, port, {0, 0}, 0};
    std::memcpy(block.data(), &info, sizeof info);
    std::memcpy(block.data() + sizeof info, host.c_str(), host.size() + 1);
    std::memcpy(block.data() + info.protocolDataOffset, &data, sizeof data);
    str_open_transport request{reinterpret_cast<str_connect_info*>(block.data()), "vt100", "", connectionState};
    return OpenTransport(&request);
}

void BM_TelnetPluginRead(benchmark::State& state) {
    std::string buffer(kReadBuffer, '\0');
    size_t total = 0;
    for (auto _ : state) {
        int id = OpenTelnet(Server().Port(), 1);
        if (id < 0) {
            state.SkipWithError("open failed");
            return;
        }
        DWORD count = 0;
        while (ReadTransport(id, buffer.data(), static_cast<DWORD>(buffer.size()), &count, 1))
            total += count;
        CloseTransport(id);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// An idle session: a thread reads a connection whose host says nothing for one second, and the reads
// that come back (with nothing) are counted. The terminal's read thread installs a read wake-up and
// should come back never; a read without one (a transfer's, a script's) keeps its brief wait.
void IdleReads(benchmark::State& state, bool withWake) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(listener, 4);
    double perSecond = 0;
    for (auto _ : state) {
        const int id = OpenTelnet(ntohs(address.sin_port), 0);
        if (id < 0) {
            state.SkipWithError("open failed");
            break;
        }
        const int host = ::accept(listener, nullptr, nullptr); // says nothing
        std::atomic<long> returns{0};
        CReadWake wake;
        std::thread reader([&] {
            if (withWake)
                wake.Install();
            char buffer[256];
            DWORD count = 0;
            while (ReadTransport(id, buffer, sizeof buffer, &count, 0))
                ++returns;
        });
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long seen = returns.load();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CloseTransport(id); // wakes the reader
        reader.join();
        ::close(host);
        perSecond = static_cast<double>(seen) / seconds;
    }
    ::close(listener);
    state.counters["wakeups_per_second"] = perSecond;
}

BENCHMARK_CAPTURE(IdleReads, ReadThread, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(IdleReads, OtherCaller, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loopback rates swing with the machine's load: the medians of several runs are compared.
BENCHMARK(BM_PlainSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_TelnetPluginRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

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
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double plain = reporter.rates["BM_PlainSocketRead"];
    double telnet = reporter.rates["BM_TelnetPluginRead"];
    if (plain > 0 && telnet > 0)
        std::printf("median of 5: plain read %.0f MB/s, Telnet plug-in %.0f MB/s: ratio %.2f (target 0.90)\n",
                    plain / 1e6, telnet / 1e6, telnet / plain);
    benchmark::Shutdown();
    return 0;
}
