// The TCP connection of one ping run.
#include "ping/CPingSocket.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"

namespace {

// How often the waiter looks whether its attempt was abandoned.
constexpr int kPollSliceMs = 50;

} // namespace

CPingSocket::CPingSocket(HWND window, UINT message) : m_window(window), m_message(message) {}

CPingSocket::~CPingSocket() {
    // The waiter's lambda captures this, so Close must join it before the object goes away.
    Close();
}

BOOL CPingSocket::Create(int family) {
    // Calling Create again first ends any earlier attempt and socket.
    Close();
    m_socket = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET)
        return FALSE;
    unsigned long on = 1;
    // Non-blocking mode makes connect return WSAEWOULDBLOCK instead of holding the caller. If
    // setting it fails, the socket is closed, so m_socket never holds a half-made socket.
    if (ioctlsocket(m_socket, FIONBIO, &on) != 0) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        return FALSE;
    }
    return TRUE;
}

void CPingSocket::Post(int error) {
    // lParam is read when the result is posted, not when the window handles it. The measured time
    // therefore excludes the message's wait in the queue.
    PostMessage(m_window, m_message, static_cast<WPARAM>(error), static_cast<LPARAM>(timeGetTime()));
}

void CPingSocket::Connect(const SOCKADDR_STORAGE& address) {
    if (m_socket == INVALID_SOCKET)
        return;
    if (connect(m_socket, reinterpret_cast<const SOCKADDR*>(&address), SockAddrLength(address)) == 0) {
        Post(0);
        return;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        Post(WSAGetLastError());
        return;
    }
    // The worker gets a copy of the handle and never reads m_socket.
    const SOCKET s = m_socket;
    m_waiter = std::jthread([this, s](std::stop_token stop) {
        const DWORD start = GetTickCount();
        while (!stop.stop_requested()) {
            WSAPOLLFD record{s, POLLOUT, 0};
            // Waiting in 50 ms slices lets a stop request be seen within one slice, which bounds
            // how long Close waits in join.
            const int ready = WSAPoll(&record, 1, kPollSliceMs);
            if (ready < 0) {
                Post(WSAGetLastError());
                return;
            }
            if (ready > 0) {
                int error = 0;
                int length = sizeof error;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
                    error = WSAGetLastError();
                else if (error == 0 && (record.revents & (POLLERR | POLLHUP)))
                    error = WSAECONNREFUSED;
                Post(error);
                return;
            }
            // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
            if (GetTickCount() - start >= kPingConnectTimeoutMs) {
                Post(WSAETIMEDOUT);
                return;
            }
        }
    });
}

void CPingSocket::Close() {
    if (m_waiter.joinable()) {
        // Joining before closesocket means the worker never polls a closed handle and posts
        // nothing afterwards.
        m_waiter.request_stop();
        m_waiter.join();
    }
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
}
