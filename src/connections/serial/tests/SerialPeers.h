// The far sides of the serial tests, on the POSIX side: a pseudo-terminal pair whose slave the plug-in
// opens as its port, and socat joining such a port to a shell on a pseudo-terminal of its own.
#pragma once

#include <string>

// The master end stays with the test; the slave is the "serial port".
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& Port() const { return m_slavePath; }
    int Master() const { return m_master; }
    // Reads from the master until `text` has arrived or the bounded wait ends; everything read.
    std::string ReadUntil(const std::string& text, int timeoutMs = 10000);
    void Write(const std::string& bytes);
    // Waits (bounded) until the port's input queue holds something: the master's writes reach it through
    // the kernel's buffer a moment later.
    bool WaitForPortInput(int timeoutMs = 10000);
    void CloseMaster();
    // Lets go of the port's side that the pair holds, so that nobody holds the port.
    void ReleasePort();

private:
    int m_master = -1;
    int m_slave = -1; // held so that the master never reads as hung up before the plug-in opens
    std::string m_slavePath;
};

// socat with a pseudo-terminal for the plug-in ("PTY is ..." in its log marks readiness) and an
// interactive shell on the other side; stopped with the object.
class SocatShell {
public:
    SocatShell();
    ~SocatShell();
    SocatShell(const SocatShell&) = delete;
    SocatShell& operator=(const SocatShell&) = delete;

    static bool Available();
    // Empty when socat did not come up.
    const std::string& Port() const { return m_port; }

private:
    int m_pid = -1;
    int m_log = -1;
    std::string m_port;
};
