// The terminal's automation and DDE socket (CAutomationServer.h).
#include "terminal/automation/CAutomationServer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <utility>

#include "engine/CTeData.h"
#include "platform/AutomationCalls.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Process.h"
#include "platform/RegisteredNames.h"
#include "platform/Threads.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Clipboard.h"
#include "terminal/automation/CDdeTopic.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CTypedTextQueue.h"
#include "terminal/automation/CZnlteATL.h"
#include "terminal/automation/CZnltermDocDispatch.h"
#include "terminal/automation/LiveSend.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term {

namespace {

// A reader thread notices the end of the program this often while its client is quiet.
constexpr DWORD kPollMs = 200;
// Every client costs two threads; more than this at once is no user's scripts but a runaway.
constexpr size_t kMaxClients = 64;
// What the clients' large requests may hold together, read or half read: four of the largest at once.
constexpr size_t kRequestBudget = 4 * kMaxIpcMessage;
// No member takes more arguments than this; a request of more fields is no call.
constexpr size_t kMostRequestFields = 64;
// What may wait to be written to one client beyond the message being written: thousands of replies and
// events. A client that lets more pile up does not read, and is let go.
constexpr size_t kMostQueued = 4 * 1024 * 1024;
// How much of a name the client sent an error repeats.
constexpr size_t kShownName = 64;
// A request may begin "within", MS: the client waits that long for its answer. The session gives up
// this much (at most) before, so that its answer reaches the client while it still listens.
constexpr ULONGLONG kMostAnswerMargin = 1000;
constexpr ULONGLONG kLongestWait = 1ULL << 40;
// How long the program's end waits for its last answers to be written to clients that read them.
constexpr int kAnswersAtStopMs = 1000;

// The server between its Start and its Stop (one a program).
CAutomationServer* g_running = nullptr;

UINT RequestMessage() {
    static const UINT message = RegisterWindowMessage("QuorbisAutomationRequest");
    return message;
}

// Names of the DDE service, topics and items compare as the DDE server compares them.
CString Upper(const CString& text) {
    return CDdeServer::UpperName(text);
}

IpcFields Error(HRESULT code, const CString& text) {
    return AutomationError(code, text);
}

// A name from the request as an error repeats it: its beginning, not megabytes of it.
CString Shown(const CString& name) {
    return name.size() <= kShownName ? name : name.substr(0, kShownName) + "...";
}

} // namespace

struct CAutomationServer::Client {
    DWORD id = 0;
    std::unique_ptr<IpcConnection> connection;
    std::thread reader;
    std::thread writer;
    // The interface thread's.
    bool advised = false;
    bool hidWindow = false; // a request of this client asked the main window hidden, none showed it since
    std::map<HCONV, CString> conversations;    // conversation -> topic as the client named it
    std::set<std::pair<HCONV, CString>> links; // advise links: conversation, item in upper case
    // Between the interface thread and the client's two threads.
    std::mutex guard; // guards the members below
    std::condition_variable changed;
    std::deque<std::vector<BYTE>> outgoing;
    size_t queued = 0;           // bytes in outgoing and being written
    bool requestPending = false; // a request waits for the interface thread
    bool ending = false;         // the client is let go: its threads stop
};

// Receives the session object's events for every client that asked for them.
class CAutomationServer::EventSink final : public CComObjectImpl<EventSink, IZNLEmulatorNotifications> {
public:
    explicit EventSink(CAutomationServer& server) : m_server(server) {}
    HRESULT ScreenUpdate(SHORT top, SHORT left, SHORT bottom, SHORT right, BSTR text, VARIANT) override {
        m_server.Broadcast({"event", "ScreenUpdate", std::to_string(top), std::to_string(left),
                            std::to_string(bottom), std::to_string(right), BstrToText(text)});
        return S_OK;
    }
    HRESULT Scrolled(SHORT top, SHORT bottom) override {
        m_server.Broadcast({"event", "Scrolled", std::to_string(top), std::to_string(bottom)});
        return S_OK;
    }
    HRESULT LinesChanged(SHORT lines) override {
        m_server.Broadcast({"event", "LinesChanged", std::to_string(lines)});
        return S_OK;
    }
    HRESULT ColumnsChanged(SHORT columns) override {
        m_server.Broadcast({"event", "ColumnsChanged", std::to_string(columns)});
        return S_OK;
    }
    HRESULT Connected() override {
        m_server.Broadcast({"event", "Connected"});
        return S_OK;
    }
    HRESULT Disconnected() override {
        m_server.Broadcast({"event", "Disconnected"});
        return S_OK;
    }

private:
    CAutomationServer& m_server;
};

CAutomationServer::CAutomationServer()
    : m_requestBudget(std::make_shared<IpcReceiveBudget>(kRequestBudget)) {}

CAutomationServer::~CAutomationServer() {
    Stop();
}

CString CAutomationServer::SocketName() {
    return kTerminalSocketPrefix + std::to_string(GetCurrentProcessId());
}

BOOL CAutomationServer::Start() {
    if (m_listener)
        return TRUE;
    // Sockets of terminals that were killed would otherwise pile up in the runtime folder.
    IpcListener::RemoveAbandonedOfEndedProcesses(kTerminalSocketPrefix);
    // Large requests come and go; the program does not keep their size.
    ReturnLargeBlocksWhenFreed();
    m_listener = IpcListener::Create(SocketName());
    if (!m_listener)
        return FALSE;
    m_hTarget = NewWindowHandle();
    RegisterMessageTarget(m_hTarget, GetCurrentThreadId(),
                          [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
                              return OnMessage(message, wParam, lParam);
                          });
    CDdeServer::SetAdviseSink(
        [this](const CString& topic, const CString& item) { DeliverAdvise(topic, item); });
    m_stop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    g_running = this;
    return TRUE;
}

void CAutomationServer::Stop() {
    if (!m_listener)
        return;
    if (g_running == this)
        g_running = nullptr;
    m_stop = true;
    m_listener->Interrupt();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::map<DWORD, std::shared_ptr<Client>> clients;
    {
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        clients.swap(m_clients);
    }
    // The answers given already (a Quit's, an ABORT's) reach their clients before the connections close:
    // a client that reads has them at once, one that does not is not waited for long.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswersAtStopMs);
    for (auto& [id, client] : clients) {
        std::unique_lock<std::mutex> lock(client->guard);
        client->changed.wait_until(lock, until, [&] { return client->queued == 0 || client->ending; });
    }
    for (auto& [id, client] : clients) {
        EndClient(*client);
        EndConversations(*client);
    }
    // Requests that were still on their way are dropped with their memory.
    MSG msg;
    while (PeekMessage(&msg, m_hTarget, RequestMessage(), RequestMessage(), PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        delete reinterpret_cast<IpcFields*>(msg.lParam);
    }

    UnregisterMessageTarget(m_hTarget);
    m_hTarget = nullptr;
    CDdeServer::SetAdviseSink(nullptr);
    if (m_sink && m_session) {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_session.QueryInterface(&container.p)) &&
            SUCCEEDED(container->FindConnectionPoint(IZNLEmulatorNotifications::Iid, &point)))
            point->Unadvise(m_sinkCookie);
    }
    m_sink.Release();
    // The server's own reference is not a client's request to close the program.
    if (m_session && !CSessionAutomation::Sessions().empty())
        if (CZnlteATL* object =
                CSessionAutomation::Sessions().front()->GetDispatchObject().GetSessionObject())
            object->KeepProgramOnRelease();
    m_session.Release();
    m_listener.reset();
}

void CAutomationServer::AcceptLoop() {
    while (!m_stop) {
        // Waits without a limit: an idle program is not woken to look at the stop flag; Stop interrupts.
        std::unique_ptr<IpcConnection> connection = m_listener->Accept();
        if (!connection)
            continue;
        bool full = false;
        {
            std::lock_guard<std::mutex> lock(m_clientsGuard);
            full = m_clients.size() >= kMaxClients;
        }
        if (full) {
            connection->Send(EncodeIpcFields(Error(E_FAIL, "too many clients")));
            continue;
        }
        connection->ShareReceiveBudget(m_requestBudget);
        auto client = std::make_shared<Client>();
        client->connection = std::move(connection);
        Client* raw = client.get();
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        client->id = m_nextClient++;
        m_clients[client->id] = std::move(client);
        raw->reader = std::thread([this, raw] { ReadLoop(raw); });
        raw->writer = std::thread([this, raw] { WriteLoop(raw); });
    }
}

void CAutomationServer::ReadLoop(Client* client) {
    while (!m_stop) {
        {
            // The next request is read once the last one is answered: a client never has more than one
            // waiting in the program, whatever it sends.
            std::unique_lock<std::mutex> lock(client->guard);
            client->changed.wait(lock, [&] { return !client->requestPending || client->ending || m_stop; });
            if (client->ending || m_stop)
                break;
        }
        std::vector<BYTE> message;
        if (!client->connection->Receive(message, kPollMs)) {
            if (GetLastError() == ERROR_TIMEOUT)
                continue;
            break;
        }
        const size_t count = CountIpcFields(message);
        if (count == kNotIpcFields)
            break; // not a message of this protocol: the client is broken
        if (count > kMostRequestFields) {
            Queue(*client, Error(E_INVALIDARG, "a request of " + std::to_string(count) + " fields"));
            continue;
        }
        auto fields = std::make_unique<IpcFields>();
        DecodeIpcFields(message, *fields);
        message = {};
        // The client's wait is counted from its arrival: the interface thread may take it later.
        if (fields->size() > 2 && (*fields)[0] == "within") {
            const ULONGLONG wait =
                std::min<ULONGLONG>(std::strtoull((*fields)[1].c_str(), nullptr, 10), kLongestWait);
            (*fields)[0] = "until";
            (*fields)[1] = std::to_string(GetTickCount64() + wait - std::min(wait / 4, kMostAnswerMargin));
        }
        {
            std::lock_guard<std::mutex> lock(client->guard);
            client->requestPending = true;
        }
        if (!PostMessage(m_hTarget, RequestMessage(), client->id, reinterpret_cast<LPARAM>(fields.get()))) {
            Queue(*client, Error(E_FAIL, "the program is busy"));
            std::lock_guard<std::mutex> lock(client->guard);
            client->requestPending = false;
            continue;
        }
        fields.release();
    }
    // The client has gone (or sent what is not a message, or fell behind): the interface thread lets it
    // go.
    if (!m_stop)
        PostMessage(m_hTarget, RequestMessage(), client->id, 0);
}

void CAutomationServer::WriteLoop(Client* client) {
    for (;;) {
        std::vector<BYTE> message;
        {
            std::unique_lock<std::mutex> lock(client->guard);
            client->changed.wait(lock, [&] { return client->ending || !client->outgoing.empty(); });
            if (client->ending)
                return;
            message = std::move(client->outgoing.front());
            client->outgoing.pop_front();
        }
        const bool sent = client->connection->Send(message);
        std::lock_guard<std::mutex> lock(client->guard);
        client->queued -= message.size();
        client->changed.notify_all();
        if (!sent) {
            client->ending = true;
            client->connection->Shutdown();
            client->changed.notify_all();
            return;
        }
    }
}

bool CAutomationServer::Queue(Client& client, const IpcFields& fields) {
    std::vector<BYTE> message = EncodeIpcFields(fields);
    std::lock_guard<std::mutex> lock(client.guard);
    if (client.ending)
        return false;
    // One message is always taken, however large: a reply may be as long as a request.
    if (client.queued > 0 && client.queued + message.size() > kMostQueued) {
        client.ending = true;
        client.connection->Shutdown(); // its reader sees the end and has it removed
        client.changed.notify_all();
        return false;
    }
    client.queued += message.size();
    client.outgoing.push_back(std::move(message));
    client.changed.notify_all();
    return true;
}

void CAutomationServer::EndClient(Client& client) {
    {
        std::lock_guard<std::mutex> lock(client.guard);
        client.ending = true;
        client.changed.notify_all();
    }
    // Unblocks a writer whose client does not read, and a reader in the middle of a message.
    client.connection->Shutdown();
    if (client.reader.joinable())
        client.reader.join();
    if (client.writer.joinable())
        client.writer.join();
}

LRESULT CAutomationServer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != RequestMessage())
        return 0;
    std::unique_ptr<IpcFields> request(reinterpret_cast<IpcFields*>(lParam));
    const DWORD id = static_cast<DWORD>(wParam);
    std::shared_ptr<Client> client; // kept while its request runs, even if it is let go meanwhile
    {
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        auto found = m_clients.find(id);
        if (found != m_clients.end())
            client = found->second;
    }
    if (!client)
        return 0;
    if (!request) {
        RemoveClient(id);
        return 0;
    }
    Handle(*client, *request);
    request.reset();
    std::lock_guard<std::mutex> lock(client->guard);
    client->requestPending = false;
    client->changed.notify_all();
    return 0;
}

void CAutomationServer::RemoveClient(DWORD id) {
    std::shared_ptr<Client> client;
    bool anotherHid = false;
    {
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        auto found = m_clients.find(id);
        if (found == m_clients.end())
            return;
        client = std::move(found->second);
        m_clients.erase(found);
        for (const auto& [other, each] : m_clients)
            anotherHid = anotherHid || each->hidWindow;
    }
    EndClient(*client);
    EndConversations(*client);
    // Nobody is left to show the window that this client hid: it is the person's again. A script that hid
    // it gives it back as it ends.
    if (client->hidWindow && !anotherHid && !ScriptKeepsWindowHidden() && !IsMainWindowShown())
        if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) {
            main->ShowWindow(SW_SHOW);
            AfxOleSetUserCtrl(TRUE);
        }
}

BOOL CAutomationServer::IsMainWindowShown() {
    CWnd* main = AfxGetMainWnd();
    return main && main->GetSafeHwnd() && main->IsWindowVisible();
}

namespace {

// A hide asked for by the request the interface thread is running.
bool g_hideAsked = false;

} // namespace

void CAutomationServer::NoteHideAsked() {
    g_hideAsked = true;
}

BOOL CAutomationServer::ClientKeepsWindowHidden() {
    if (!g_running)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_running->m_clientsGuard);
    for (const auto& [id, each] : g_running->m_clients)
        if (each->hidWindow)
            return TRUE;
    return FALSE;
}

BOOL CAutomationServer::ScriptKeepsWindowHidden() {
    for (CSessionAutomation* session : CSessionAutomation::Sessions())
        if (CTeData* data = session->GetDocument().GetTeData(); data && (data->GetDisplayMode() & 2))
            return TRUE;
    return FALSE;
}

void CAutomationServer::NoteWindowShown(Client& client, BOOL shownBefore) {
    const BOOL shown = IsMainWindowShown();
    const bool hideAsked = std::exchange(g_hideAsked, false);
    // A hide asked for while another client or a script keeps the window hidden counts as this client's
    // too; one asked for while the window is hidden otherwise (a silent start) leaves it as it was.
    bool anotherHid = false;
    if (!shown && !shownBefore && hideAsked) {
        anotherHid = ScriptKeepsWindowHidden();
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        for (const auto& [id, each] : m_clients)
            anotherHid = anotherHid || (each.get() != &client && each->hidWindow);
    }
    if (!shown && (shownBefore || anotherHid)) {
        client.hidWindow = true;
    } else if (!shownBefore && shown) {
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        for (auto& [id, each] : m_clients)
            each->hidWindow = false;
    }
}

void CAutomationServer::Handle(Client& client, const IpcFields& given) {
    // A client told "no answer in time" takes the call as failed: it must not be carried out afterwards.
    ULONGLONG deadline = 0;
    IpcFields request;
    if (given.size() > 2 && given[0] == "until") {
        deadline = std::max<ULONGLONG>(std::strtoull(given[1].c_str(), nullptr, 10), 1);
        request.assign(given.begin() + 2, given.end());
        if (GetTickCount64() >= deadline) {
            Queue(client, Error(E_FAIL, "the session was busy past the time given for the answer: nothing "
                                        "was done"));
            return;
        }
    } else {
        request = given;
    }
    const CTypedTextQueue::CallDeadline callDeadline(deadline);
    const BOOL shownBefore = IsMainWindowShown();
    // Another client's request may run inside this one (a member that keeps the window live).
    const bool outerHideAsked = std::exchange(g_hideAsked, false);
    IpcFields reply;
    // Whatever a client asks, a failure is its answer: no request ends the program.
    try {
        if (request.empty())
            reply = Error(E_INVALIDARG, "empty request");
        else if (request[0] == "invoke")
            reply = Invoke(request);
        else if (request[0] == "advise")
            reply = Advise(client);
        else if (request[0] == "dde")
            reply = Dde(client, request);
        else
            reply = Error(E_NOTIMPL, "unknown request " + Shown(request[0]));
    } catch (const std::exception& error) {
        reply = Error(E_UNEXPECTED, CString("the request failed: ") + error.what());
    } catch (...) {
        reply = Error(E_UNEXPECTED, "the request failed");
    }
    NoteWindowShown(client, shownBefore);
    g_hideAsked = outerHideAsked;
    Queue(client, reply);
}

CComPtr<IDispatch> CAutomationServer::Object(const CString& name) {
    if (name != "document" && name != "session")
        return {};
    // A program started for automation has no session until a client asks for one: it makes a new one
    // then, as File > New does, with its window hidden until a client shows it.
    if (CSessionAutomation::Sessions().empty())
        if (CWinApp* app = AfxGetApp(); app && app->GetDocTemplateCount() > 0)
            app->GetDocTemplate(0)->OpenDocumentFile(nullptr, FALSE);
    const auto& sessions = CSessionAutomation::Sessions();
    if (sessions.empty())
        return {};
    CComPtr<IDispatch> document = sessions.front()->GetDispatch();
    if (name == "document")
        return document;
    if (name != "session")
        return {};
    if (!m_session) {
        // As a client would: the document's GrabATLObject hands out the session object.
        DISPID id = 0;
        std::u16string member = Utf8ToUtf16("GrabATLObject");
        LPOLESTR names[] = {member.data()};
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        CComVariant result;
        if (SUCCEEDED(document->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) &&
            SUCCEEDED(document->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr)) &&
            result.vt == VT_DISPATCH && result.pdispVal)
            m_session = result.pdispVal;
    }
    return m_session;
}

IpcFields CAutomationServer::Invoke(const IpcFields& request) {
    if (request.size() < 4)
        return Error(E_INVALIDARG, "invoke needs an object, a kind and a member");
    CComPtr<IDispatch> object = Object(request[1]);
    if (!object)
        return Error(E_INVALIDARG, "no object " + Shown(request[1]));
    const CString& kind = request[2];
    const WORD flags = kind == "method" ? DISPATCH_METHOD
                       : kind == "get"  ? DISPATCH_PROPERTYGET
                       : kind == "put"  ? DISPATCH_PROPERTYPUT
                                        : 0;
    if (!flags)
        return Error(E_INVALIDARG, "unknown kind " + Shown(kind));
    std::u16string member = Utf8ToUtf16(request[3]);
    LPOLESTR names[] = {member.data()};
    DISPID id = 0;
    HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(result))
        return Error(result, "unknown member " + Shown(request[3]));
    // A text argument is UTF-8; one that is not is Latin-1, a character a byte, as older clients send it.
    IpcFields given = request;
    for (size_t i = 4; i < given.size(); ++i)
        if (!given[i].empty() && given[i][0] == 's' && !IsUtf8(given[i].substr(1)))
            given[i] = "s" + Utf16ToUtf8(TextFromClient(given[i].substr(1)));
    std::vector<CComVariant> args;
    if (IpcFields refused = AutomationArguments(given, 4, args); !refused.empty())
        return refused;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                      static_cast<UINT>(args.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    CComVariant value;
    EXCEPINFO exception{};
    UINT argError = 0;
    result = object->Invoke(id, IID_NULL, 0, flags, &params, &value, &exception, &argError);
    const CString description = BstrToText(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (FAILED(result)) {
        if (result == DISP_E_EXCEPTION && exception.scode)
            result = exception.scode;
        return Error(result, description.empty() ? Shown(request[3]) + " failed" : description);
    }
    return {"ok", AutomationResultText(value)};
}

IpcFields CAutomationServer::Advise(Client& client) {
    CComPtr<IDispatch> session = Object("session");
    if (!session)
        return Error(E_FAIL, "the session has no automation object");
    if (!m_sink) {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        if (FAILED(session.QueryInterface(&container.p)) ||
            FAILED(container->FindConnectionPoint(IZNLEmulatorNotifications::Iid, &point)))
            return Error(E_FAIL, "the session object has no events");
        CComPtr<EventSink> sink;
        sink = new EventSink(*this);
        const HRESULT result = point->Advise(static_cast<IZNLEmulatorNotifications*>(sink.p), &m_sinkCookie);
        if (FAILED(result))
            return Error(result, "the session object took no sink");
        m_sink = static_cast<IZNLEmulatorNotifications*>(sink.p);
    }
    client.advised = true;
    return {"ok"};
}

void CAutomationServer::Broadcast(const IpcFields& notice) {
    std::lock_guard<std::mutex> lock(m_clientsGuard);
    for (auto& [id, client] : m_clients)
        if (client->advised)
            Queue(*client, notice);
}

IpcFields CAutomationServer::Dde(Client& client, const IpcFields& request) {
    if (!CDdeServer::IsServiceRegistered())
        return Error(E_FAIL, "the DDE service is not running");
    const CString verb = request.size() > 1 ? request[1] : CString();
    if (verb == "connect") {
        if (request.size() != 4 || Upper(request[2]) != CDdeServer::kService)
            return Error(E_INVALIDARG, "no such service");
        const HCONV conversation = m_nextConversation++;
        if (!CDdeServer::DdeServerCallback(XTYP_CONNECT, 0, conversation, request[3], "", "").result)
            return Error(E_FAIL, "no such topic " + Shown(request[3]));
        CDdeServer::DdeServerCallback(XTYP_CONNECT_CONFIRM, 0, conversation, request[3], "", "");
        client.conversations[conversation] = request[3];
        return {"ok", std::to_string(conversation)};
    }
    if (request.size() < 3)
        return Error(E_INVALIDARG, "no conversation");
    // A number beyond a conversation's range names none (it would wrap to a small one).
    const CString& number = request[2];
    const bool digits =
        !number.empty() && number.size() <= 10 && number.find_first_not_of("0123456789") == CString::npos;
    const unsigned long long value = digits ? std::strtoull(number.c_str(), nullptr, 10) : 0;
    const HCONV conversation = static_cast<HCONV>(value);
    auto found = client.conversations.find(conversation);
    if (!digits || value != conversation || found == client.conversations.end())
        return Error(E_INVALIDARG, "no such conversation");
    const CString topic = found->second;
    const CString item = request.size() > 3 ? request[3] : CString();
    auto call = [&](UINT type, const CString& data) {
        return CDdeServer::DdeServerCallback(type, CF_TEXT, conversation, topic, item, data);
    };
    if (verb == "request") {
        DdeAnswer answer = call(XTYP_REQUEST, "");
        return answer.hasData ? IpcFields{"ok", answer.data} : Error(E_FAIL, "no data for " + Shown(item));
    }
    if (verb == "poke" && request.size() == 5) {
        const DdeAnswer answer = call(XTYP_POKE, request[4]);
        if (answer.result == DDE_FACK)
            return {"ok"};
        return Error(E_FAIL, answer.refusal.empty() ? CString("poke refused") : answer.refusal);
    }
    if (verb == "execute" && request.size() == 4) {
        const DdeAnswer answer =
            CDdeServer::DdeServerCallback(XTYP_EXECUTE, 0, conversation, topic, "", request[3]);
        return answer.result == DDE_FACK ? IpcFields{"ok"} : Error(E_FAIL, "command not processed");
    }
    if (verb == "advstart" && request.size() == 4) {
        if (!call(XTYP_ADVSTART, "").result)
            return Error(E_FAIL, "no advise link on " + Shown(item));
        client.links.emplace(conversation, Upper(item));
        return {"ok"};
    }
    if (verb == "advstop" && request.size() == 4) {
        if (!client.links.erase({conversation, Upper(item)}))
            return Error(E_INVALIDARG, "no advise link on " + Shown(item));
        call(XTYP_ADVSTOP, "");
        return {"ok"};
    }
    if (verb == "disconnect") {
        for (auto it = client.links.begin(); it != client.links.end();)
            it = it->first == conversation ? client.links.erase(it) : std::next(it);
        call(XTYP_DISCONNECT, "");
        client.conversations.erase(conversation);
        return {"ok"};
    }
    return Error(E_INVALIDARG, "unknown DDE request " + Shown(verb));
}

void CAutomationServer::DeliverAdvise(const CString& topic, const CString& item) {
    std::lock_guard<std::mutex> lock(m_clientsGuard);
    for (auto& [id, client] : m_clients)
        for (const auto& [conversation, linked] : client->links) {
            auto named = client->conversations.find(conversation);
            if (linked != Upper(item) || named == client->conversations.end() ||
                Upper(named->second) != topic)
                continue;
            const DdeAnswer answer =
                CDdeServer::DdeServerCallback(XTYP_ADVREQ, CF_TEXT, conversation, topic, item, "");
            if (answer.hasData)
                Queue(*client, {"advise", std::to_string(conversation), item, answer.data});
        }
}

void CAutomationServer::EndConversations(Client& client) {
    client.links.clear();
    for (const auto& [conversation, topic] : client.conversations)
        CDdeServer::DdeServerCallback(XTYP_DISCONNECT, 0, conversation, topic, "", "");
    client.conversations.clear();
}

} // namespace qrt::term
