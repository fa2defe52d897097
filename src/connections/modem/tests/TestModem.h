// A scriptable AT-command modem on a pseudo-terminal, for the modem tests: it answers commands with
// "OK", and a dial with the outcome scripted for the number (CONNECT, BUSY, NO ANSWER, NO CARRIER,
// NO DIALTONE); after CONNECT it joins the line to a shell until the caller hangs up (closes the port) or
// the test hangs up the far side.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestModem {
public:
    TestModem();
    ~TestModem();
    TestModem(const TestModem&) = delete;
    TestModem& operator=(const TestModem&) = delete;

    // The port to name in the modem's settings.
    const std::string& Port() const { return m_port; }
    // The outcome of dialling the number (pieces joined); "CONNECT 9600" when none is scripted.
    void Script(const std::string& number, const std::string& outcome);
    // The dial commands received so far, as sent ("5551234", "9;" ...).
    std::vector<std::string> Dials();
    // The far side of a connected call hangs up: the shell goes and the modem reports "NO CARRIER".
    void HangUpRemote();
    // Waits (bounded) until a connected call has been hung up.
    bool WaitForHangUp(int timeoutMs = 10000);

private:
    void Run();
    void Reply(const std::string& text);
    void Command(const std::string& line);
    void StartShell();
    void StopShell();

    int m_master = -1;
    int m_opens = -1; // inotify: the port's opens
    int m_stop[2] = {-1, -1};
    std::string m_port;
    std::thread m_thread;
    std::mutex m_guard; // guards the fields below
    std::condition_variable m_changed;
    std::map<std::string, std::string> m_outcomes;
    std::vector<std::string> m_dials;
    std::string m_pieces;
    bool m_connected = false;
    int m_hangUps = 0;
    int m_shellPid = -1;
    int m_shellIn = -1;
    int m_shellOut = -1;
};
