// A relay on a free loopback port between a program and its cupsd that can hold back cupsd's answers to
// print requests. While holding, a connection that has carried a request to a printer ("POST
// /printers/...") gets nothing more of what cupsd sends (an interim "100 Continue" still goes through, so
// that the request's body follows): cupsd has taken the job, the program has not heard so. A test stops
// the program at exactly that moment, then lets the answer go on or drops it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qrt::test {

class HoldingRelay {
public:
    explicit HoldingRelay(unsigned short cupsdPort);
    ~HoldingRelay();
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    // 0 when the relay could not listen.
    unsigned short Port() const { return m_port; }
    void Hold(bool on);
    // Connections whose answer from cupsd is being held.
    int Held() const;
    // Passes on what was held and stops holding.
    void Release();
    // Closes the connections whose answer is held, so that their answer never comes; stops holding.
    void Drop();

private:
    struct Pair {
        int client = -1;
        int server = -1;
        std::string request; // the start of what the client sent, until a print request is seen
        bool print = false;
        std::string held;
    };
    void Run();
    void Wake();
    void Close(Pair& pair);

    unsigned short m_port = 0;
    unsigned short m_target = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock; // guards the fields below, which the relay's thread and the test share
    bool m_holding = false;
    bool m_release = false;
    bool m_drop = false;
    int m_held = 0;
    std::thread m_thread;
};

} // namespace qrt::test
