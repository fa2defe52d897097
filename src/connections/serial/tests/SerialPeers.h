// The far sides of the serial tests, on the POSIX side: a pseudo-terminal whose slave the plug-in opens
// as its port, another program that holds such a port open, and socat joining such a port to a shell.
// The far sides hold the master only: a process with the slave open holds the port.
#pragma once

#include <termios.h>

#include <string>

// The master end stays with the test; the slave is the "serial port", opened by nobody until the
// plug-in opens it (so that the master does not read as hung up before).
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& Port() const { return m_slavePath; }
    int Master() const { return m_master; }
    // The port's line settings, as the program that opens it next finds them: at first the kernel's
    // own, as a shell's terminal has them (38400 bits per second, canonical input with echo and signals,
    // output processing, XON/XOFF).
    termios Line() const;
    // Reads from the master until `text` has arrived or the bounded wait ends; everything read.
    std::string ReadUntil(const std::string& text, int timeoutMs = 10000);
    void Write(const std::string& bytes);
    void CloseMaster();

private:
    int m_master = -1;
    std::string m_slavePath;
};

// The settings that tell two lines apart (flags, speeds, control characters); empty when they agree.
std::string LineDifference(const termios& expected, const termios& actual);

// Another program with the port open (as `sleep 3000 0<>PORT` holds it), until the object goes.
class PortUser {
public:
    explicit PortUser(const std::string& port);
    ~PortUser();
    PortUser(const PortUser&) = delete;
    PortUser& operator=(const PortUser&) = delete;

    bool Running() const { return m_pid > 0; }
    void Stop();

private:
    int m_pid = -1;
};

// socat with a pseudo-terminal for the plug-in ("PTY is ..." in its log marks readiness), of which it holds
// the master only, and an interactive shell on the other side; stopped with the object.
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
