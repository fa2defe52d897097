// One Telnet connection of the plug-in: its socket as the Telnet session's link, the reads of the
// terminal's read thread, and the writes, queries and close of the user-interface thread.
//
// Threads: Read runs on the read thread (or a transfer's worker) while Write, SetBlocking, WaitReadable,
// SetBinaryMode and Close run on the user-interface thread or the worker. Close first shuts the socket
// both ways, which wakes a send blocked on a full buffer and a read waiting for data, then waits for a
// running write or query and a running read to end before the socket goes; every call after it fails at
// once, so nothing hangs and nothing ever touches a closed (or reused) descriptor.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "connections/telnet/TelnetSession.h"
#include "platform/Sockets.h"

class CTelnetConnection final : private ITelnetLink {
public:
    explicit CTelnetConnection(SOCKET socket);
    ~CTelnetConnection() override;
    CTelnetConnection(const CTelnetConnection&) = delete;
    CTelnetConnection& operator=(const CTelnetConnection&) = delete;

    // The Telnet start: offers, terminal types, urgent data in line. FALSE when the offers could not be
    // sent.
    BOOL Start(bool binary, const char* terminalTypes);
    // ReadTransport: waits for data, on a thread with a read wake-up (CReadWake) until it comes or the
    // wake-up is signalled, elsewhere up to 25 ms; 1 with the filtered bytes (possibly none), or 0 with
    // TRANSPORT_ERROR_CLOSED or TRANSPORT_ERROR_LOST stored; 0 at once after Close.
    int Read(char* buffer, DWORD size, DWORD* count);
    // WriteTransport: 1 with the caller's bytes consumed, or 0 with TRANSPORT_ERROR_RETRY or
    // TRANSPORT_ERROR_LOST stored and the count untouched.
    int Write(const char* data, DWORD length, DWORD* count);
    BOOL SetBlocking(bool blocking);
    // GetRXCount: waits up to the given microseconds for data or an error condition.
    int WaitReadable(DWORD microseconds, DWORD* count);
    void SetBinaryMode(bool on);
    void Close();

    SOCKET Socket() const { return m_socket; }

private:
    LinkStatus Send(const BYTE* data, size_t length, size_t& taken) override;

    const SOCKET m_socket;
    std::atomic<bool> m_closed{false};
    std::mutex m_readGuard; // held for the whole of a read; Close takes it before closing the socket
    // Shared for the whole of every other use of the socket; Close takes it alone before closing it.
    std::shared_mutex m_useGuard;
    CTelnetSession m_session;
};
