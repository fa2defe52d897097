// The count of the server's own threads; see ServerThreads.h.
#include "lpd/ServerThreads.h"

#include <atomic>

namespace qrt::lpd {
namespace {

std::atomic<int> g_running{0};

} // namespace

void ServerThreadStarting() {
    ++g_running;
}

void ServerThreadEnded() {
    --g_running;
}

int ServerThreadsRunning() {
    return g_running;
}

} // namespace qrt::lpd
