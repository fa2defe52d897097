// The one SSH connection of the plug-in: its socket as the session's link, the handshake on the
// user-interface thread, the reads of the terminal's read thread, and the writes, queries and close of
// the user-interface thread.
//
// Threads: Read runs on the read thread while Write, SetBlocking, WaitReadable and Close run on the
// user-interface thread. Close shuts the socket down (which wakes a read waiting on it), then waits for
// the running read to leave before the socket goes; every read after it returns 0 at once, so a read
// never touches a closed descriptor or a freed session.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "connections/ssh/Ssh1Session.h"
#include "platform/Sockets.h"

class CSshConnection final : private ISshLink {
public:
    CSshConnection(SOCKET socket, std::unique_ptr<ISshHostKeyCheck> hostKeys);
    ~CSshConnection() override;
    CSshConnection(const CSshConnection&) = delete;
    CSshConnection& operator=(const CSshConnection&) = delete;

    // Runs the handshake to the running shell. Waits for the host in rounds of 10 ms that keep the
    // calling thread's queue moving: WM_TRANSPORT_CANCEL ends it with TRANSPORT_ERROR_CANCELLED, WM_QUIT
    // (posted again) and timeoutSeconds without a byte from the host with TRANSPORT_ERROR_TIMED_OUT.
    // 0, or the failure code.
    int Handshake(const SshLogin& login, DWORD timeoutSeconds);
    // ReadTransport: 1 with the host's bytes (possibly none), or 0 with the code stored. Without wait a
    // read with nothing to hand out waits up to 25 ms for the host; with wait, until the host sends or
    // the connection is closed.
    int Read(char* buffer, DWORD size, DWORD* count, bool wait);
    // WriteTransport: 1 with every byte sent, or 0 with the code stored.
    int Write(const char* data, DWORD length, DWORD* count);
    BOOL SetBlocking(bool blocking);
    int WaitReadable(DWORD microseconds, DWORD* count);
    void Close();

    SOCKET Socket() const { return m_socket; }

private:
    int SendAll(const BYTE* data, size_t length) override;
    // Waits up to timeoutMs for the host (-1: until it sends or the connection closes) and hands what
    // arrives to the session. 0 (with received telling whether anything came), or a failure code.
    int Receive(int timeoutMs, bool& received);

    const SOCKET m_socket;
    std::unique_ptr<ISshHostKeyCheck> m_hostKeys;
    std::atomic<bool> m_closed{false};
    std::mutex m_readGuard; // held for the whole of a read; Close takes it before closing the socket
    CSsh1Session m_session;
    std::unique_ptr<BYTE[]> m_buffer; // one receive's bytes, before the session takes them
};
