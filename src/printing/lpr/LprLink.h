// The byte link and the services the LPR client runs over. The protocol logic (CLprClient) speaks only
// to these interfaces, so that tests drive it with an in-memory daemon; the library's exports wire it to
// real sockets (LprSocketTransport.h) and to the job counter shared by every process of the user.
//
// Usage rules:
// - A link belongs to one job handle and is used by one thread at a time.
// - Receive waits at most timeoutSeconds: it returns the bytes read (> 0), 0 when nothing arrived in
//   time, kLinkClosed when the peer closed the connection and kLinkFailed when the receive failed.
// - Send fails when the peer took none of the bytes for timeoutSeconds: a daemon that stops reading
//   must not hold the caller forever. A negative time-out waits without limit.
#pragma once

#include <memory>
#include <string>

class ILprLink {
public:
    static constexpr int kLinkClosed = -1;
    static constexpr int kLinkFailed = -2;

    virtual ~ILprLink() = default;
    // Sends every byte; FALSE when the connection failed or stalled for the time-out.
    virtual bool Send(const char* data, size_t length, int timeoutSeconds) = 0;
    virtual int Receive(char* buffer, size_t capacity, int timeoutSeconds) = 0;
};

class ILprTransport {
public:
    virtual ~ILprTransport() = default;
    // Connects to the host's printer service; null with the library's error code (1001, 1003) in error.
    virtual std::unique_ptr<ILprLink> Connect(const std::string& host, int& error) = 0;
    // The local host name that names data and control files; empty when it cannot be read.
    virtual std::string LocalHostName() = 0;
    // The next job number, 1 to 999; -1 when it cannot be had. Unique across the user's processes.
    virtual int NextJobNumber() = 0;
};
