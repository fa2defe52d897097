// The VT100 tests' terminal, bound to a VT100 emulator of its own.
#pragma once

#include "emulations/common/tests/EmulatorTestTerminal.h"
#include "emulations/vt100/CVT100TE.h"

namespace qrt::test {

struct VT100Terminal : EmulatorTerminal<CVT100TE> {
    explicit VT100Terminal(bool connected = true) : EmulatorTerminal(connected) {}
};

} // namespace qrt::test
