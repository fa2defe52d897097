// The ping program qrtping: probes a remote system with ICMP echo or a TCP connection.
#include "ping/CZNpingApp.h"

namespace {
CZNpingApp theApp;
} // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
