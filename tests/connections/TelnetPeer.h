// Telnet servers for the end-to-end tests, on the POSIX side: socat listening on 127.0.0.1 with a port
// the system picks, running one telnetd per connection with a shell in place of login (inetutils
// telnetd, or busybox telnetd in inetd mode). Readiness is socat's own "listening" line, read from its
// log with a bounded wait; the server and everything it started are stopped with it, and socat ends
// with the test process however that ends, its output never the test runner's.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class TelnetPeer {
public:
    enum class Server { Inetutils, Busybox };

    // loginProgram (inetutils only): the program telnetd runs in place of login; a shell by default.
    explicit TelnetPeer(Server server, const std::string& loginProgram = {});
    ~TelnetPeer();
    TelnetPeer(const TelnetPeer&) = delete;
    TelnetPeer& operator=(const TelnetPeer&) = delete;

    // Whether the server's programs are installed.
    static bool Available(Server server);
    static const char* Name(Server server);

    // 0 when the server did not come up (Log() says why).
    unsigned short Port() const { return m_port; }
    std::string Log() const;

private:
    int m_pid = -1;
    int m_log = -1;
    unsigned short m_port = 0;
    mutable std::mutex m_logGuard; // guards m_logText
    std::string m_logText;
    std::atomic<bool> m_stop{false};
    std::thread m_drain; // keeps reading socat's log so that socat never blocks on it
};

// A loopback port on which nothing listens.
unsigned short ClosedLoopbackPort();

// A loopback listener whose queue is full, so that a further connect to it stays pending.
class FullListener {
public:
    FullListener();
    ~FullListener();
    unsigned short Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[8];
    unsigned short m_port = 0;
};
