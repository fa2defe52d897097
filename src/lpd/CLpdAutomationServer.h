// The server's endpoint for other programs of the same user: a socket "qrtlpd.<process id>" in the
// user's private runtime folder (IpcSocket.h checks every peer's credentials) on which they call the
// automation class "QrtLpd.Document" by name, as they call a terminal session's objects (qrtautoctl):
//
//   request                                   reply ("ok" RESULT, or "error" CODE TEXT)
//   invoke document method MEMBER ARG...      each ARG "s"+text
//
// Each connection is read on a thread of its own and served there: the document takes its own lock.
// A client's going closes nothing.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"

namespace qrt::lpd {

class CLpdAutomationServer {
public:
    CLpdAutomationServer() = default;
    ~CLpdAutomationServer();
    CLpdAutomationServer(const CLpdAutomationServer&) = delete;
    CLpdAutomationServer& operator=(const CLpdAutomationServer&) = delete;

    // Listens on this process's name; FALSE with the last error when the socket cannot be made.
    BOOL Start();
    void Stop();
    static CString SocketName();
    // Answers one request (what a connection's thread does with each message); the calling thread has
    // initialised COM.
    static IpcFields Handle(const IpcFields& request);

private:
    struct Client {
        std::unique_ptr<IpcConnection> connection;
        std::thread reader;
    };
    void AcceptLoop();
    void ReadLoop(Client* client);

    std::unique_ptr<IpcListener> m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::mutex m_clientsGuard; // guards m_clients
    std::list<Client> m_clients;
};

} // namespace qrt::lpd
