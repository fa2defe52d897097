#pragma once

namespace qrt::test {

// A loopback port on which nothing listens at the moment.
unsigned short FreeLoopbackPort();

// A socket listening on a free loopback port (close-on-exec), and that port; -1 when none could be made.
int ListenOnLoopback(unsigned short& port);

} // namespace qrt::test
