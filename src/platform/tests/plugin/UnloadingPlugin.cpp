// Test plug-in whose static destructor, run while the library is unloaded, calls back into the loader.
#include "platform/Module.h"

namespace {

HMODULE* g_seen = nullptr;

struct CallsTheLoaderOnUnload {
    ~CallsTheLoaderOnUnload() {
        if (!g_seen)
            return;
        g_seen[0] = GetModuleHandle(nullptr);
        g_seen[1] = LoadLibrary("QrtTestPlugin.dll");
        if (g_seen[1] && FreeLibrary(g_seen[1]))
            g_seen[2] = g_seen[0];
    }
} g_callsTheLoader;

} // namespace

// `seen` gets the program's handle, the handle of a library loaded meanwhile, and the program's handle
// again once that library was freed.
extern "C" void WatchUnload(HMODULE* seen) {
    g_seen = seen;
}
