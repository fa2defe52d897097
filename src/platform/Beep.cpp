// The system beep (see Beep.h).
#include "platform/Beep.h"

#include <atomic>

#include "platform/Sound.h"

namespace {

// The tone played when no desktop bell is installed or the bell answers false.
constexpr DWORD kToneFrequency = 880; // Hz
constexpr DWORD kToneDuration = 120;  // ms

// Atomic, so the bell can be installed or removed while another thread rings.
std::atomic<bool (*)()> g_desktopBell{nullptr};

} // namespace

void SetDesktopBell(bool (*bell)()) {
    g_desktopBell = bell;
}

BOOL MessageBeep(UINT) {
    // The installed bell is tried first. A null bell, or one that answers false, falls through to
    // the tone.
    if (bool (*bell)() = g_desktopBell.load(); bell != nullptr && bell())
        return TRUE;
    return Beep(kToneFrequency, kToneDuration);
}
