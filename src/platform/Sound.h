// Sound output: wave files played through ALSA (the multimedia PlaySound call), the count of wave-out
// devices, and the PCM output that speech uses. A machine without a sound card has no wave-out device:
// nothing is played and the calls report failure instead of blocking or printing ALSA's complaints.
//
// Tests redirect all wave output into a WAV file with SetWaveOutCapture: while it is set the file is the
// one wave-out device, and every sound is written to it at once (synchronously), replacing what it held.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

enum : DWORD {
    SND_SYNC = 0x0000,
    SND_ASYNC = 0x0001,
    SND_NODEFAULT = 0x0002,
    SND_MEMORY = 0x0004,
    SND_LOOP = 0x0008,
    SND_NOSTOP = 0x0010,
    SND_PURGE = 0x0040,
    SND_NOWAIT = 0x2000,
    SND_FILENAME = 0x20000,
};

// Plays a wave file (SND_FILENAME, the only source supported): with SND_ASYNC in the background,
// replacing a sound still playing, else before returning. A null sound stops the sound playing.
// FALSE when the file cannot be read as sound or there is no wave-out device; there is no default
// sound to fall back on. SND_NOWAIT and SND_NODEFAULT change nothing.
BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags);

// A tone of that frequency (37 to 32767 Hz) and length (ms, at most 5 s) on the wave-out device, played
// in the background: a host ringing the bell many times never holds up its caller, and a tone asked for
// while a sound still plays is not played. FALSE without a wave-out device or for values outside those
// ranges.
BOOL Beep(DWORD frequency, DWORD duration);

// The number of wave-out devices: the sound cards ALSA knows (1 while a capture file is set).
UINT waveOutGetNumDevs();

// Test hook: sends every later sound into this WAV file instead of the sound device; null or "" ends
// the redirection.
void SetWaveOutCapture(LPCSTR path);
// The number of sounds written to the capture file since it was set.
int GetWaveOutCaptureCount();
// Test hook: with true the machine shows no wave-out device at all (the capture file included), as a
// machine without a sound card does.
void SetWaveOutDevicesHidden(bool hidden);

namespace qrt {
// Whether a capture file stands in for the sound device.
bool IsWaveOutCaptured();
// Plays 16-bit signed mono or stereo samples on the wave-out device and returns when they have been
// played (or written to the capture file), or soon after stop becomes true. FALSE without a device.
BOOL PlayPcm(const std::int16_t* samples, std::size_t frameCount, int sampleRate, int channels,
             const std::atomic<bool>* stop);
} // namespace qrt
