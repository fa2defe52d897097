// LPRng's lpd as a test peer: started in the foreground (lpd -F) on a free loopback port with its own
// configuration, printcap, permissions and spool folder. LPRng reads its configuration only from
// /etc/lprng, so the daemon runs in a private mount namespace (unshare -m) in which the test's folder is
// mounted there and a private /var/run/lprng holds its lock and socket; the machine's own LPRng is never
// touched. Queues hold their jobs (":ah"), so the tests read the data files from the spool folder.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "../support/LoopbackPort.h"

class LprngPeer {
public:
    // Queues to create in a new folder below base, each with a spool folder of its own. Held queues keep
    // their jobs; others print them to /dev/null and forget them.
    explicit LprngPeer(const std::string& base, const std::vector<std::string>& queues = {"raw"},
                       bool hold = true);
    ~LprngPeer();
    LprngPeer(const LprngPeer&) = delete;
    LprngPeer& operator=(const LprngPeer&) = delete;

    // Empty when the peer can run here, else why not (the tests skip with it).
    static std::string Unavailable();

    // 0 when the daemon did not come up (Log() says why).
    unsigned short Port() const { return m_port; }
    std::string Log() const { return m_log; }
    std::string SpoolFolder(const std::string& queue) const { return m_folder + "/spool/" + queue; }
    // The files of a queue's spool folder whose names begin with the prefix ("dfA", "cfA").
    std::vector<std::string> SpoolFiles(const std::string& queue, const std::string& prefix) const;
    // Runs an LPRng client (lpq, lprm, lpr) against the daemon; returns its output and exit status.
    int RunClient(const std::vector<std::string>& args, std::string& output) const;
    // "queue@127.0.0.1%port" for the clients' -P.
    std::string Printer(const std::string& queue) const;

private:
    std::string m_folder;
    std::string m_log;
    int m_pid = -1;
    unsigned short m_port = 0;
    std::thread m_drain; // reads lpd's debugging output to its end, so that lpd never blocks on it
};

using qrt::test::FreeLoopbackPort;
