// A small thin client for the tests, written from the protocol description: it connects to a loopback
// port, keeps the screen the session draws on it, answers credential requests with the credentials it
// was given, and sends keys and text. Its reader runs on its own thread; the accessors lock.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ThinClientTestClient {
public:
    // Connects to 127.0.0.1:port.
    explicit ThinClientTestClient(unsigned short port);
    ~ThinClientTestClient();
    bool Connected() const { return m_socket >= 0; }

    void SetCredentials(const std::u16string& user, const std::u16string& password) {
        m_user = user;
        m_password = password;
    }
    void SendKey(unsigned char kind, unsigned short virtualKey, unsigned char state = 0);
    void SendText(const std::u16string& text);
    void SendRaw(const std::vector<unsigned char>& bytes);

    // The screen's rows as text (spaces for blank cells).
    std::string ScreenText() const;
    int Rows() const;
    int Columns() const;
    bool SawExit() const;
    bool Closed() const;
    unsigned CredentialRequests() const;
    unsigned PacketsOfType(unsigned char type) const;
    // The URLs the session asked the client to open, in order.
    std::vector<std::string> Urls() const;
    // The user entries' titles of the last popup menu or toolbar received.
    std::vector<std::string> MenuTitlesSeen() const;
    // Waits (bounded) until the condition holds on the client's state.
    bool WaitFor(const std::function<bool()>& condition, unsigned timeoutMs);

private:
    void Run();
    // Decodes whole packets from m_pending; false on a packet it does not know.
    bool Decode();
    void Answer();
    // The length of a whole popup (0x86) or toolbar (0x8E) packet; 0 while it is incomplete.
    static int MenuLength(const unsigned char* p, size_t left, bool toolbar);
    static std::vector<std::string> MenuTitles(const unsigned char* p, bool toolbar);
    static std::string Narrow(const std::u16string& text);

    int m_socket = -1;
    std::thread m_reader;
    std::u16string m_user, m_password;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::vector<unsigned char> m_pending;
    std::vector<std::u16string> m_screen;
    int m_rows = 25, m_columns = 80;
    int m_outputLine = 0, m_outputColumn = 0;
    bool m_exit = false;
    bool m_closed = false;
    bool m_broken = false;
    unsigned m_credentialRequests = 0;
    std::vector<std::string> m_urls;
    std::vector<std::string> m_menuTitles;
    unsigned m_counts[256] = {};
};
