// The terminal's endpoint for other programs of the same user: a socket "qrtterm.<process id>" in the
// user's private runtime folder (IpcSocket.h checks every peer's credentials) that carries automation
// calls by name on the session document and the session object, the session object's events, and DDE
// conversations with the service "QRTTERM", as field lists (IpcFields.h):
//
//   request                                   reply ("ok" ... or "error", code, text)
//   (on connecting, past the limit of clients) error ... "too many clients", and the connection closed
//   invoke OBJECT KIND MEMBER ARG...          ok RESULT      OBJECT document|session, KIND method|get|put,
//                                                            each ARG "s"+text or "b"+bytes
//   advise                                    ok             then: event NAME VALUE...
//   dde connect SERVICE TOPIC                 ok CONVERSATION
//   dde request|poke|execute|advstart|advstop|disconnect CONVERSATION [ITEM] [DATA]
//                                                            advise links then deliver: advise CONV ITEM DATA
//
// Usage rules:
// - Start and Stop on the user-interface thread, which runs every request between its other messages
//   (a member that keeps the window live meanwhile, such as a long send, lets other clients' requests
//   run inside it, as the window's own commands do);
//   each connection is read and written on two threads of its own, so that a client that does not read
//   never holds up the program or other clients.
// - A client has one request at a time with the interface thread; the next is read once it is answered.
//   Requests larger than kIpcUnbudgetedMessage share a bounded room (IpcReceiveBudget) until answered: a
//   client whose large request finds it taken waits until others' requests are done. A request of more
//   fields than any member takes is refused unread.
// - What waits to be written to a client is bounded: a client that falls that far behind (it does not
//   read its replies, events or advises) is let go.
// - A client that goes away ends its conversations and links; it closes nothing else. The session
//   object the server hands out stays referenced by the server, so a client's going does not close
//   the program. A window that a client hid, or asked hidden while another client or a script kept it
//   hidden, is shown again when the last client that asked for it hidden goes, unless a script still
//   keeps it hidden: nobody would be left to show it.
// - No request, whatever its values, ends the program: an exception from a member becomes the
//   client's error answer.
// - A program started for automation makes its session when a client first asks for an object.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/Dde.h"
#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"
#include "terminal/automation/AutomationInterfaces.h"

namespace qrt::term {

class CAutomationServer {
public:
    CAutomationServer();
    ~CAutomationServer();
    CAutomationServer(const CAutomationServer&) = delete;
    CAutomationServer& operator=(const CAutomationServer&) = delete;

    // Listens on this process's name; FALSE with the last error when the socket cannot be made.
    BOOL Start();
    void Stop();
    // Called by a member that hides the main window at a client's request (Visible, ShowWindow, the DDE
    // SHOW): the client counts as one that wants it hidden also when another client had hidden it.
    static void NoteHideAsked();
    // Whether a client of the running server that asked for the main window hidden is still connected.
    static BOOL ClientKeepsWindowHidden();
    // The socket name clients use.
    static CString SocketName();

private:
    struct Client;
    class EventSink;
    void AcceptLoop();
    void ReadLoop(Client* client);
    void WriteLoop(Client* client);
    // Hands a message to the client's writer; a client too far behind is let go instead (FALSE).
    bool Queue(Client& client, const IpcFields& message);
    void EndClient(Client& client);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Handle(Client& client, const IpcFields& given);
    IpcFields Invoke(const IpcFields& request);
    IpcFields Advise(Client& client);
    IpcFields Dde(Client& client, const IpcFields& request);
    void DeliverAdvise(const CString& topic, const CString& item);
    void Broadcast(const IpcFields& notice);
    void EndConversations(Client& client);
    void RemoveClient(DWORD id);
    // Whether the program's main window is on the screen (shown, perhaps minimised).
    static BOOL IsMainWindowShown();
    // Whether a script that plays keeps the main window hidden (its window=hide).
    static BOOL ScriptKeepsWindowHidden();
    // After a request: a client whose request hid the window, or asked for it hidden while another marked
    // client kept it so, is marked; one that showed it clears every mark.
    void NoteWindowShown(Client& client, BOOL shownBefore);
    CComPtr<IDispatch> Object(const CString& name);

    std::unique_ptr<IpcListener> m_listener;
    // Shared by every client's connection: what their unfinished requests hold stays bounded.
    std::shared_ptr<IpcReceiveBudget> m_requestBudget;
    HWND m_hTarget = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::mutex m_clientsGuard; // guards m_clients (the accept thread adds, the interface thread removes)
    std::map<DWORD, std::shared_ptr<Client>> m_clients;
    DWORD m_nextClient = 1;
    HCONV m_nextConversation = 1;
    CComPtr<IDispatch> m_session;
    CComPtr<IUnknown> m_sink;
    DWORD m_sinkCookie = 0;
};

} // namespace qrt::term
