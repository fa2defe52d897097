// A small RFC 1179 daemon on a loopback port for the port monitor's tests: it takes receive-job
// commands, acknowledges (or refuses) them and keeps the data files it received.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeLpd {
public:
    FakeLpd();
    ~FakeLpd();
    unsigned short Port() const { return m_port; }
    // While set, every receive-job command is refused with a 1.
    void Refuse(bool refuse) { m_refuse = refuse; }
    // Forgets the jobs and connections served and takes jobs again, once the one in service (a test's
    // last) is done: the daemon as a later test in the process finds it.
    void Reset();
    // Waits (bounded) until the daemon holds at least count complete jobs; their data files in order.
    std::vector<std::string> WaitForJobs(size_t count, int timeoutMs = 20000);
    // Waits (bounded) until at least count connections were served.
    bool WaitForConnections(int count, int timeoutMs = 20000);

private:
    void Serve(int connection);

    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_stop{false};
    int m_connections = 0;  // guarded by m_lock
    bool m_serving = false; // guarded by m_lock
    std::thread m_thread;
    std::mutex m_lock; // guards m_jobs
    std::condition_variable m_changed;
    std::vector<std::string> m_jobs;
};
