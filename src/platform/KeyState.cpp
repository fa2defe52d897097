// The keyboard-state calls (see KeyState.h).
#include "platform/KeyState.h"

#include <atomic>

namespace {

// Null until SetKeyStateSource installs functions; atomic so that a source installed by one thread
// is seen by the threads that ask.
std::atomic<SHORT (*)(int)> g_keyState{nullptr};
std::atomic<SHORT (*)(int)> g_asyncKeyState{nullptr};

} // namespace

void SetKeyStateSource(SHORT (*keyState)(int), SHORT (*asyncKeyState)(int)) {
    g_keyState = keyState;
    g_asyncKeyState = asyncKeyState;
}

// Loads the pointer once, so the null check and the call use the same source.
SHORT GetKeyState(int virtualKey) {
    SHORT (*source)(int) = g_keyState.load();
    return source != nullptr ? source(virtualKey) : 0;
}

SHORT GetAsyncKeyState(int virtualKey) {
    SHORT (*source)(int) = g_asyncKeyState.load();
    return source != nullptr ? source(virtualKey) : 0;
}
