#pragma once

namespace qrt::test {

// A loopback port on which nothing listens at the moment.
unsigned short FreeLoopbackPort();

} // namespace qrt::test
