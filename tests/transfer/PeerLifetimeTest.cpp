// The peers a test starts end with the test process however it ends, and never hold the test runner's
// output: a test process that dies at once, with no destructor run (as a sanitizer's abort or the
// runner's kill at its time limit leaves it), after starting a Telnet server, a transfer peer and a
// helper program, leaves none of them running, and whoever reads its output sees the end at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TelnetPeer.h"
#include "support/QuietProcess.h"
#include "support/TestSupport.h"
#include "transfer/testing/PeerProcess.h"

extern char** environ;

namespace {

// The processes this process started, from every one of its threads.
std::vector<int> OwnChildren() {
    std::vector<int> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (int child = 0; list >> child;)
            children.push_back(child);
    }
    return children;
}

// Gone, or ended and waiting only for whoever inherited it to collect it.
bool Ended(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return true;
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits, bounded, until the process has ended.
bool EndsSoon(int pid) {
    const auto deadline = qrt::test::Deadline(10000);
    while (!Ended(pid) && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 20);
    return Ended(pid);
}

} // namespace

QRT_TEST_CHILD(StartPeersThenDie) {
    (void)args;
    TelnetPeer telnet(TelnetPeer::Server::Inetutils);
    if (telnet.Port() == 0)
        return 2;
    qrt::transfer::testing::PeerProcess peer;
    if (!peer.Start({"sleep", "600"}, qrt::test::TestHome(),
                    qrt::transfer::testing::PeerProcess::Wiring::SocketPair,
                    qrt::test::TestHome() + "/peer.log"))
        return 3;
    if (qrt::test::Spawn({"/bin/sleep", "600"}) < 0)
        return 4;
    std::ostringstream pids;
    for (int child : OwnChildren())
        pids << child << "\n";
    const std::string text = pids.str();
    if (write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return 5;
    kill(getpid(), SIGKILL);
    return 6;
}

TEST(TestPeers, EndWithTheTestProcessAndNeverHoldItsOutput) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !qrt::test::Installed("/bin/sleep"))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed (scripts/setup installs them)";
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    // The dying test: its output is the pipe, as a test's is the runner's.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string name = "--qrt-child=StartPeersThenDie";
    char* argv[] = {self.data(), name.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    pid_t child = -1;
    const int started = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    ASSERT_EQ(started, 0);

    // Everything the child wrote, until nobody holds the pipe any more (or patience runs out).
    std::string text;
    bool ended = false;
    const auto deadline = qrt::test::Deadline(30000);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{output[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            ended = true;
    }
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child said:\n" << text;
    EXPECT_TRUE(ended) << "something the dead test started still holds its output";

    std::vector<int> peers;
    std::istringstream lines(text);
    for (int pid = 0; lines >> pid;)
        peers.push_back(pid);
    EXPECT_EQ(peers.size(), 3u) << text;
    for (int pid : peers) {
        EXPECT_TRUE(EndsSoon(pid)) << "process " << pid << " lives on";
        if (!Ended(pid))
            kill(pid, SIGKILL);
    }
}
