// The console tests' terminal, bound to an emulator of its own.
#pragma once

#include "emulations/common/tests/EmulatorTestTerminal.h"

namespace qrt::test {

template <class Emulator> struct ConsoleTerminal : EmulatorTerminal<Emulator> {
    explicit ConsoleTerminal(bool connected = true) : EmulatorTerminal<Emulator>(connected, "console") {}
};

// A palette entry as a colour value.
constexpr DWORD PaletteColour(int entry) {
    return TE_COLOUR_PALETTE | static_cast<DWORD>(entry);
}

} // namespace qrt::test
