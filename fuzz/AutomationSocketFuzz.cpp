// libFuzzer target for the terminal's automation socket: a client of the same user sends the input's
// bytes as they stand (message lengths, field lists, requests of every kind, cut anywhere) and closes its
// side. The server reads and answers on its threads and the interface thread, as in the terminal; it
// must read nothing outside its buffers and let the client go once it has closed. No session is open,
// so requests reach the server's own checks and replies, never a document.
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "FuzzHome.h"
#include "platform/IpcSocket.h"
#include "platform/MessageQueue.h"
#include "terminal/automation/CAutomationServer.h"

namespace {

qrt::term::CAutomationServer* g_server = nullptr;
std::string g_path;

void PumpMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    g_server = new qrt::term::CAutomationServer;
    if (!g_server->Start())
        __builtin_trap();
    g_path = qrt::IpcSocketPath(qrt::term::CAutomationServer::SocketName());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, g_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return 0;
    }
    // Sending and reading the replies alternate, so that a reply never fills the socket while the
    // client still writes.
    size_t sent = 0;
    bool serverClosed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!serverClosed) {
        if (std::chrono::steady_clock::now() > deadline)
            __builtin_trap(); // the server never let the client go
        if (sent < size) {
            const ssize_t n = send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                sent = size;
            if (sent == size)
                shutdown(fd, SHUT_WR);
        } else if (size == 0 && sent == 0) {
            shutdown(fd, SHUT_WR);
            sent = 1;
        }
        pollfd ready[2] = {{fd, POLLIN, 0}, {qrt::GetMessageQueueWakeFd(), POLLIN, 0}};
        if (poll(ready, 2, 5) > 0) {
            if (ready[1].revents & POLLIN)
                qrt::AcknowledgeMessageQueueWake();
            if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char reply[4096];
                const ssize_t n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    serverClosed = true;
            }
        }
        PumpMessages();
    }
    close(fd);
    return 0;
}
