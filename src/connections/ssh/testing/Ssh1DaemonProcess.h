// Starting and stopping the tests' SSH-1 daemon (qrtssh1d) and running the independent client tools
// (plink, puttygen) with bounded waits. Test code only: POSIX directly.
#pragma once

#include <string>
#include <vector>

class CSsh1DaemonProcess {
public:
    CSsh1DaemonProcess() = default;
    ~CSsh1DaemonProcess();
    CSsh1DaemonProcess(const CSsh1DaemonProcess&) = delete;
    CSsh1DaemonProcess& operator=(const CSsh1DaemonProcess&) = delete;

    // Starts the daemon with its arguments and waits (at most 10 s) for its port and fingerprint
    // lines. False when it did not come up.
    bool Start(const std::string& program, const std::vector<std::string>& arguments);
    // Stops the daemon and every connection process it started.
    void Stop();

    unsigned short Port() const { return m_port; }
    // "BITS xx:xx:...", as plink's -hostkey takes it (without the bits).
    const std::string& Fingerprint() const { return m_fingerprint; }

private:
    int m_pid = -1;
    unsigned short m_port = 0;
    std::string m_fingerprint;
};

// Runs a program (looked up in PATH) with its standard input from /dev/null, collecting its standard
// output and error; its exit code, or -1 when it died of a signal or was killed after timeoutMs.
int RunTool(const std::vector<std::string>& argv, std::string& output, int timeoutMs = 30000);
// Whether a program is on PATH.
bool ToolAvailable(const std::string& program);
