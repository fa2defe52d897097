// The process identity on POSIX.
#include "platform/Process.h"

#include <malloc.h>
#include <unistd.h>

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

BOOL IsUserAnAdmin() {
    return geteuid() == 0;
}

void ReturnLargeBlocksWhenFreed() {
    // Setting the threshold, at its usual starting value, is what keeps it from moving.
    constexpr int kLargeBlock = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
}
