// The server's own threads that may still run when its document is gone: print workers left inside a
// request to CUPS, and the print-system watch. The program ends without running what a process's exit
// runs while any of them is out (they would find the registry, the trace and libcups torn down).
#pragma once

namespace qrt::lpd {

// Called before such a thread starts (also when it then fails to start), and as the very last thing it
// does.
void ServerThreadStarting();
void ServerThreadEnded();
// How many are out now.
int ServerThreadsRunning();

} // namespace qrt::lpd
