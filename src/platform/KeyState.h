// The keyboard-state calls. Part of the core so that code without windows (the emulations) can ask; the
// windowing layer installs the window system's answer when it loads, and without it no key is down.
#pragma once

#include "platform/Types.h"

// The state of a key as the last input message left it: bit 15 set while down (modifier keys only, as
// the window system reports them), bit 0 set while a toggle key is on (not known here: always 0).
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// The source of both answers (virtual key in, state out; asynchronous for GetAsyncKeyState). Null
// functions answer 0.
void SetKeyStateSource(SHORT (*keyState)(int), SHORT (*asyncKeyState)(int));
