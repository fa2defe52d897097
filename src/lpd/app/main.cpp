// qrtlpd: the LPD print server program.
#include <cstdio>
#include <cstdlib>

#include "lpd/ServerThreads.h"
#include "lpd/app/CLpd95App.h"

qrt::lpd::CLpd95App theApp;

int main(int argc, char** argv) {
    const int code = AfxWinMain(argc, argv);
    // A print worker still waiting for CUPS (or the print-system watch) would meet the registry, the trace
    // and libcups torn down by the exit: the process ends without that. Every job's state is on disk.
    if (qrt::lpd::ServerThreadsRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
