// The terminal program as a person sees it, under Xvfb, against xterm on the same display:
// - Flood: 32 MiB of "ls -l" output from a loopback host shown in a 120 x 40 window, from the start of
//   the program to the last byte shown; xterm shows the same lines with `cat`. Target: at least five
//   times xterm's speed (the window repaints at the display's pace, never once per received block).
// - FirstFrame: from starting the program on a session to its window on the screen, against xterm's
//   start. Target: within 0.3 s of xterm.
// - IdleSession: wake-ups a second of the program connected to a host that says nothing.
// The terminal side runs as a child process of this program, so both sides pay for a process start.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "engine/CTeData.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Automation.h"
#include "support/PrivateHome.h"
#include "support/QuietProcess.h"
#include "support/VirtualDisplay.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"

namespace {

using qrt::test::Spawn;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kStreamBytes = 32u << 20;

std::string Listing(const char* newline) {
    std::string s;
    char line[128];
    for (unsigned n = 0; s.size() < kStreamBytes; ++n) {
        std::snprintf(line, sizeof line, "-rw-r--r-- 1 user staff %9u Dec 12 %02u:%02u file_%06u.txt%s",
                      (n * 7919u) % 100000000u, n % 24, n % 60, n, newline);
        s += line;
    }
    return s;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback host that sends the stream to the first client and closes, or, kept open, then says
// nothing more until it ends.
struct Host {
    int listener = -1;
    int client = -1;
    unsigned short port = 0;
    std::thread server;
    explicit Host(const std::string& stream, bool keepOpen = false) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        server = std::thread([this, &stream, keepOpen] {
            client = accept(listener, nullptr, nullptr);
            std::size_t sent = 0;
            while (client >= 0 && sent < stream.size()) {
                const ssize_t n = send(client, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            if (client >= 0 && !keepOpen) {
                close(client);
                client = -1;
            }
        });
    }
    ~Host() {
        shutdown(listener, SHUT_RDWR);
        server.join();
        if (client >= 0)
            close(client);
        close(listener);
    }
};

void WriteSession(const std::string& path, unsigned short port, bool connect) {
    CZnltermDoc document;
    document.OnNewDocument();
    str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, port, {0, 0}, 1};
    document.GetConnectInfo()->UpdateInfo("127.0.0.1", nullptr, nullptr, "telnet", 1, 0,
                                          reinterpret_cast<const str_protocol_data*>(&telnet), 10, 1, 0,
                                          nullptr, 1, 1, 0, nullptr);
    document.m_Session.startupOption = connect ? CZnltermDoc::kStartupAutoConnect : CZnltermDoc::kStartupNone;
    document.m_Session.initialWindow = CZnltermDoc::kWindowNormal;
    document.GetTeData()->SetDimensions(120, 40);
    if (!document.GetClosureInfo()) {
        const CClosureInfo closure;
        document.SetClosureInfo(&closure);
    }
    document.OnSaveDocument(path.c_str());
}

// The terminal side of the flood, in its own process: runs until the host has closed and the last frame
// is drawn.
int FloodChild(const std::string& session) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CZnltermApp app;
    app.m_strCommandText = "\"" + session + "\"";
    if (!app.InitInstance())
        return 2;
    CZnltermDoc* document = app.GetActiveSessionDocument();
    const auto pump = [](const std::function<bool()>& done, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!done() && Clock::now() < deadline) {
            qrt::ui::ProcessPendingEvents();
            pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
            if (poll(&wake, 1, 2) > 0)
                qrt::AcknowledgeMessageQueueWake();
        }
        return done();
    };
    if (!pump([&] { return document->IsConnected(); }, 20))
        return 3;
    if (!pump([&] { return !document->IsConnected(); }, 300))
        return 4;
    // The last frame.
    pump([] { return false; }, 0);
    const auto frameEnd = Clock::now() + std::chrono::milliseconds(20);
    pump([&] { return Clock::now() >= frameEnd; }, 1);
    return 0;
}

std::string g_self;
std::string g_display;
double g_floodTerminal = 0, g_floodXterm = 0, g_startTerminal = 0, g_startXterm = 0;
double g_idleWakeups = -1;

// Seconds until a window of the process is viewable, looked for every 10 ms; -1 when none came
// within 20 s.
double SecondsToWindow(pid_t pid, Clock::time_point start) {
    const std::string id = std::to_string(pid);
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (Wait(Spawn({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", id})) == 0)
            return std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void Flood(benchmark::State& state, bool xterm) {
    static const std::string listingCrLf = Listing("\r\n");
    static const std::string listingFile = [] {
        const std::string path = std::string(getenv("HOME")) + "/listing.txt";
        std::ofstream(path, std::ios::binary) << Listing("\n");
        return path;
    }();
    for (auto _ : state) {
        Host host(listingCrLf);
        const std::string session = std::string(getenv("HOME")) + "/flood.zzt";
        WriteSession(session, host.port, true);
        const auto start = Clock::now();
        const pid_t pid = xterm ? Spawn({"/usr/bin/xterm", "-geometry", "120x40", "-e", "cat", listingFile})
                                : Spawn({g_self, "--flood-child", session});
        const int status = Wait(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (status != 0)
            state.SkipWithError("the terminal did not show the stream");
        state.SetIterationTime(seconds);
        // The ratio takes each side's best run: the machine's other load only ever adds time.
        double& best = xterm ? g_floodXterm : g_floodTerminal;
        best = best == 0 ? seconds : std::min(best, seconds);
        if (xterm) {
            // xterm never connected: the host's thread ends with a client of its own.
            const int client = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(host.port);
            connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            close(client);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}

void FirstFrame(benchmark::State& state, bool xterm) {
    const std::string session = std::string(getenv("HOME")) + "/idle.zzt";
    WriteSession(session, 1, false);
    const std::string program = g_self.substr(0, g_self.rfind('/')) + "/qrtterm";
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t pid = xterm ? Spawn({"/usr/bin/xterm", "-geometry", "120x40", "-e", "sleep", "30"})
                                : Spawn({program, session});
        const double seconds = SecondsToWindow(pid, start);
        kill(pid, SIGTERM);
        Wait(pid);
        if (seconds < 0)
            state.SkipWithError("no window appeared");
        state.SetIterationTime(seconds < 0 ? 0 : seconds);
        double& best = xterm ? g_startXterm : g_startTerminal;
        if (seconds >= 0)
            best = best == 0 ? seconds : std::min(best, seconds);
    }
}

// Context switches of every thread of a process, the number of times it was woken.
long Switches(pid_t pid) {
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// An idle connected session: the program is connected to a host that says nothing, and every wake-up of
// any of its threads over three seconds is counted. With no window manager here the window is never
// activated, so the blink timers (a focused session's cursor and blinking text, twice a second each by
// default) do not run: nothing should wake the program at all.
void Idle(benchmark::State& state) {
    static const std::string greeting = "ready\r\n$ ";
    Host host(greeting, true);
    const std::string session = std::string(getenv("HOME")) + "/silent.zzt";
    WriteSession(session, host.port, true);
    const std::string program = g_self.substr(0, g_self.rfind('/')) + "/qrtterm";
    const pid_t pid = Spawn({program, session});
    double perSecond = -1;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (SecondsToWindow(pid, start) < 0) {
            state.SkipWithError("no window appeared");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2)); // settles: connection, first frames
        const long before = Switches(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long after = Switches(pid);
        perSecond =
            static_cast<double>(after - before) / std::chrono::duration<double>(Clock::now() - from).count();
    }
    kill(pid, SIGTERM);
    Wait(pid);
    state.counters["wakeups_per_second"] = perSecond;
    g_idleWakeups = perSecond;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--flood-child") == 0)
        return FloodChild(argv[2]);
    qrt::bench::PrivateHome home;
    char self[4096] = {};
    g_self.assign(self, static_cast<std::size_t>(readlink("/proc/self/exe", self, sizeof self - 1)));
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xterm", X_OK) != 0 ||
        access("/usr/bin/xdotool", X_OK) != 0) {
        std::fprintf(stderr, "qrtbench_terminal needs Xvfb, xterm and xdotool (scripts/setup)\n");
        return 1;
    }
    const qrt::test::VirtualDisplay display("1600x1200x24");
    if (display.Name().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.Name().c_str(), 1);
    g_display = display.Name();

    benchmark::RegisterBenchmark("Flood32MiB/qrtterm", [](benchmark::State& s) { Flood(s, false); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Flood32MiB/xterm", [](benchmark::State& s) { Flood(s, true); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstFrame/qrtterm", [](benchmark::State& s) { FirstFrame(s, false); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstFrame/xterm", [](benchmark::State& s) { FirstFrame(s, true); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IdleSession/qrtterm", Idle)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_floodTerminal > 0 && g_floodXterm > 0)
        std::printf("flood (best of 3): qrtterm %.2f s, xterm %.2f s: qrtterm is %.1f times xterm's speed "
                    "(target: 5)\n",
                    g_floodTerminal, g_floodXterm, g_floodXterm / g_floodTerminal);
    if (g_idleWakeups >= 0)
        std::printf("idle connected session, window not active: %.1f wake-ups a second over all threads "
                    "(target: 0)\n",
                    g_idleWakeups);
    if (g_startTerminal > 0 && g_startXterm > 0)
        std::printf("first frame (best of 3): qrtterm %.3f s, xterm %.3f s: %+.3f s (target: within 0.3 s)\n",
                    g_startTerminal, g_startXterm, g_startTerminal - g_startXterm);
    return 0;
}
