// The process identity on POSIX.
#include "platform/Process.h"

#include <unistd.h>

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

BOOL IsUserAnAdmin() {
    return geteuid() == 0;
}
