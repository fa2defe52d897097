// The table of the windowing layer's calls (see WindowingCalls.h).
#include "platform/WindowingCalls.h"

#include <atomic>
#include <mutex>

#include "platform/Module.h"

namespace {

std::atomic<const WindowingCalls*> g_calls{nullptr};

} // namespace

void SetWindowingCalls(const WindowingCalls* calls) {
    g_calls = calls;
}

const WindowingCalls* LoadedWindowing() {
    return g_calls.load();
}

const WindowingCalls* Windowing() {
    if (const WindowingCalls* calls = g_calls.load())
        return calls;
    // Loaded once and kept: its start-up fills the table.
    static std::once_flag loaded;
    std::call_once(loaded, [] { LoadLibrary("qrtplatformui"); });
    return g_calls.load();
}
