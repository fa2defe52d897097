// The system beep. MessageBeep rings the desktop's bell through the toolkit when the program runs on a
// windowing system; without one (headless, or served over VNC) it plays a short tone on the wave-out
// device (Beep of Sound.h), so a bell is never silent where sound can be heard. The type (MB_OK,
// MB_ICONASTERISK ..., or 0xFFFFFFFF for the simple beep) chooses no different sound.
#pragma once

#include "platform/Types.h"

BOOL MessageBeep(UINT type);
