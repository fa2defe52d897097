// The system beep. MessageBeep rings the desktop's bell through the toolkit when the program runs on a
// windowing system; without one (headless, served over VNC, or a process without windows) it plays a
// short tone on the wave-out device (Beep of Sound.h), so a bell is never silent where sound can be heard.
// The type (MB_OK, MB_ICONASTERISK ..., or 0xFFFFFFFF for the simple beep) chooses no different sound.
// The call is part of the core so that code without windows (the engine, the emulations) can ring; the
// windowing layer installs the desktop's bell when it loads.
#pragma once

#include "platform/Types.h"

BOOL MessageBeep(UINT type);

// The desktop's bell: rings and answers true, or answers false where there is none. Null removes it.
void SetDesktopBell(bool (*bell)());
