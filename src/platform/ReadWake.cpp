// A read thread's wake-up: an eventfd that the thread's waits for connection data also watch.
#include "platform/ReadWake.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

thread_local int t_readWake = -1;

} // namespace

CReadWake::CReadWake() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CReadWake::~CReadWake() {
    if (t_readWake == m_fd)
        t_readWake = -1;
    if (m_fd >= 0)
        close(m_fd);
}

void CReadWake::Signal() {
    const uint64_t one = 1;
    if (m_fd >= 0)
        (void)!write(m_fd, &one, sizeof one);
}

void CReadWake::Install() {
    t_readWake = m_fd;
}

int CReadWake::ThreadDescriptor() {
    return t_readWake;
}

void CReadWake::Take(int descriptor) {
    uint64_t value = 0;
    if (descriptor >= 0)
        (void)!read(descriptor, &value, sizeof value);
}
