// A small RFC 1179 daemon for the end-to-end tests of the print path: it listens on 127.0.0.1, serves
// every connection on a thread of its own, and behaves by the queue a job is sent to:
//   "refuse"  refuses the receive-job command (a host that will not take the job),
//   "stall"   takes the command and the first announcement and then reads nothing more (a host that
//             stops reading), until the daemon is stopped,
//   any other queue takes the job and keeps its data files and control file.
// AcceptAll makes every queue take jobs (to see whether a job that must never arrive does).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestLpd {
public:
    struct Job {
        std::string queue;
        std::string data;
        std::string control;
    };

    TestLpd();
    ~TestLpd();
    TestLpd(const TestLpd&) = delete;
    TestLpd& operator=(const TestLpd&) = delete;

    unsigned short Port() const { return m_port; }
    void AcceptAll(bool accept) { m_acceptAll = accept; }
    // The complete jobs received so far, in arrival order.
    std::vector<Job> Jobs() const;
    // Waits (bounded) until at least count complete jobs arrived; the jobs then held.
    std::vector<Job> WaitForJobs(size_t count, int timeoutMs = 60000) const;
    // How many receive-job commands named the queue.
    int Commands(const std::string& queue) const;
    // Called on the connection's thread when a job's control file is in: before is called before the
    // file is acknowledged (the job is kept by then), after once it is; empty for none.
    void OnControlFile(std::function<void()> before, std::function<void()> after = {});

private:
    void Serve(int connection);

    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_acceptAll{false};
    std::thread m_acceptor;
    mutable std::mutex m_lock; // guards m_jobs, m_commands and m_servers
    mutable std::condition_variable m_changed;
    std::vector<Job> m_jobs;
    std::map<std::string, int> m_commands;
    std::vector<std::thread> m_servers;
    std::function<void()> m_beforeAcknowledgement;
    std::function<void()> m_afterAcknowledgement;
};
