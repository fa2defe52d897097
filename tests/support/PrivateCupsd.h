// A cupsd of a test's own: private configuration, spool and log folders below one folder, a free
// loopback port, run in the foreground in a process group of its own so that its backends end with it.
// The machine's own CUPS is never touched.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackPort.h"

namespace qrt::test {

class PrivateCupsd {
public:
    struct Options {
        std::string printers;                                      // printers.conf
        std::vector<std::pair<std::string, std::string>> backends; // name, shell script (run as root)
        std::string filesExtra;                                    // more cups-files.conf lines (SetEnv ...)
        std::string confExtra;                                     // more cupsd.conf lines
        std::string logLevel = "info";
    };

    // Starts the daemon; Port() is 0 when it did not come up (Log() says why).
    PrivateCupsd(std::string folder, Options options);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    static bool Installed();

    // A stopped daemon starts again on the same port, with the jobs it kept.
    bool Start();
    void Stop();
    // Ends the daemon alone with the signal, as a service stop (SIGTERM) or a crash (SIGKILL) would: what
    // cupsd does not end itself (its backends, after a SIGKILL) goes on until Stop or the destructor.
    bool EndDaemon(int signal);
    unsigned short Port() const { return m_port; }
    // The running daemon's process (-1 when stopped), for a signal sent without waiting.
    int Pid() const { return m_pid; }
    // Everything the daemon logged (its backends' messages among it).
    std::string Log() const;

private:
    bool Spawn();

    std::string m_folder;
    int m_pid = -1;
    std::vector<int> m_leftGroups; // process groups of ended daemons whose backends may still run
    unsigned short m_port = 0;
};

} // namespace qrt::test
