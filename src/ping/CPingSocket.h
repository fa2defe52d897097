// The TCP connection of one ping run, standing for an asynchronous socket's connect notification: the
// connect starts without blocking, a worker thread waits for its end and posts the result to the run's
// window, so the window's thread stays free meanwhile.
//
// Usage rules: Create, then Connect once; the window then gets `message` exactly once, with wParam the
// Winsock error (0: connected) and lParam the timeGetTime count when the attempt ended. Close (or the
// destructor) abandons an attempt under way; nothing is posted after it returns.
#pragma once

#include <atomic>
#include <thread>

#include "platform/Sockets.h"
#include "platform/ui/WindowTypes.h"

class CPingSocket {
public:
    CPingSocket(HWND window, UINT message);
    ~CPingSocket();
    CPingSocket(const CPingSocket&) = delete;
    CPingSocket& operator=(const CPingSocket&) = delete;

    // A non-blocking stream socket of the family (AF_INET, AF_INET6); FALSE when it cannot be made.
    BOOL Create(int family);
    // Starts connecting to the address (with its port).
    void Connect(const SOCKADDR_STORAGE& address);
    void Close();

private:
    void Post(int error);

    HWND m_window;
    UINT m_message;
    SOCKET m_socket = INVALID_SOCKET;
    std::jthread m_waiter;
};

// How long a connection attempt may take: Windows' own connect gives up after about 21 seconds, where
// Linux would try for more than two minutes.
inline constexpr DWORD kPingConnectTimeoutMs = 21000;
