// The VT family tests' terminal, bound to an emulator of the family of its own.
#pragma once

#include "emulations/common/tests/EmulatorTestTerminal.h"

namespace qrt::test {

template <class Emulator> using VTTerminal = EmulatorTerminal<Emulator>;

} // namespace qrt::test
