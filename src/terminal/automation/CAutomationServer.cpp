// The terminal's automation and DDE socket (CAutomationServer.h).
#include "terminal/automation/CAutomationServer.h"

#include <algorithm>

#include "platform/AutomationCalls.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Process.h"
#include "platform/RegisteredNames.h"
#include "platform/Threads.h"
#include "platform/ui/Clipboard.h"
#include "terminal/automation/CDdeTopic.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CZnlteATL.h"
#include "terminal/automation/CZnltermDocDispatch.h"

namespace qrt::term {

namespace {

// A reader thread notices the end of the program this often while its client is quiet.
constexpr DWORD kPollMs = 200;
// Every client costs a thread; more than this at once is no user's scripts but a runaway.
constexpr size_t kMaxClients = 64;
// What the clients' half-sent large requests may hold together: four of the largest at once.
constexpr size_t kRequestBudget = 4 * kMaxIpcMessage;

UINT RequestMessage() {
    static const UINT message = RegisterWindowMessage("QuorbisAutomationRequest");
    return message;
}

CString Upper(CString text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

IpcFields Error(HRESULT code, const CString& text) {
    return AutomationError(code, text);
}

} // namespace

struct CAutomationServer::Client {
    DWORD id = 0;
    std::unique_ptr<IpcConnection> connection;
    std::thread reader;
    bool advised = false;
    std::map<HCONV, CString> conversations;    // conversation -> topic as the client named it
    std::set<std::pair<HCONV, CString>> links; // advise links: conversation, item in upper case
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
    return TRUE;
}

void CAutomationServer::Stop() {
    if (!m_listener)
        return;
    m_stop = true;
    m_listener->Interrupt();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::map<DWORD, std::unique_ptr<Client>> clients;
    {
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        clients.swap(m_clients);
    }
    for (auto& [id, client] : clients) {
        if (client->reader.joinable())
            client->reader.join();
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
        auto client = std::make_unique<Client>();
        client->connection = std::move(connection);
        Client* raw = client.get();
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        client->id = m_nextClient++;
        m_clients[client->id] = std::move(client);
        raw->reader = std::thread([this, raw] { ReadLoop(raw); });
    }
}

void CAutomationServer::ReadLoop(Client* client) {
    while (!m_stop) {
        std::vector<BYTE> message;
        if (!client->connection->Receive(message, kPollMs)) {
            if (GetLastError() == ERROR_TIMEOUT)
                continue;
            break;
        }
        auto fields = std::make_unique<IpcFields>();
        if (!DecodeIpcFields(message, *fields))
            break;
        PostMessage(m_hTarget, RequestMessage(), client->id, reinterpret_cast<LPARAM>(fields.release()));
    }
    // The client has gone (or sent what is not a message): the interface thread lets it go.
    if (!m_stop)
        PostMessage(m_hTarget, RequestMessage(), client->id, 0);
}

LRESULT CAutomationServer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != RequestMessage())
        return 0;
    std::unique_ptr<IpcFields> request(reinterpret_cast<IpcFields*>(lParam));
    const DWORD id = static_cast<DWORD>(wParam);
    Client* client = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        auto found = m_clients.find(id);
        client = found == m_clients.end() ? nullptr : found->second.get();
    }
    if (!client)
        return 0;
    if (!request) {
        RemoveClient(id);
        return 0;
    }
    Handle(*client, *request);
    return 0;
}

void CAutomationServer::RemoveClient(DWORD id) {
    std::unique_ptr<Client> client;
    {
        std::lock_guard<std::mutex> lock(m_clientsGuard);
        auto found = m_clients.find(id);
        if (found == m_clients.end())
            return;
        client = std::move(found->second);
        m_clients.erase(found);
    }
    if (client->reader.joinable())
        client->reader.join();
    EndConversations(*client);
}

void CAutomationServer::Handle(Client& client, const IpcFields& request) {
    IpcFields reply;
    if (request.empty())
        reply = Error(E_INVALIDARG, "empty request");
    else if (request[0] == "invoke")
        reply = Invoke(request);
    else if (request[0] == "advise")
        reply = Advise(client);
    else if (request[0] == "dde")
        reply = Dde(client, request);
    else
        reply = Error(E_NOTIMPL, "unknown request " + request[0]);
    client.connection->Send(EncodeIpcFields(reply));
}

CComPtr<IDispatch> CAutomationServer::Object(const CString& name) {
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
        return Error(E_INVALIDARG, "no object " + request[1]);
    const CString& kind = request[2];
    const WORD flags = kind == "method" ? DISPATCH_METHOD
                       : kind == "get"  ? DISPATCH_PROPERTYGET
                       : kind == "put"  ? DISPATCH_PROPERTYPUT
                                        : 0;
    if (!flags)
        return Error(E_INVALIDARG, "unknown kind " + kind);
    std::u16string member = Utf8ToUtf16(request[3]);
    LPOLESTR names[] = {member.data()};
    DISPID id = 0;
    HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(result))
        return Error(result, "unknown member " + request[3]);
    std::vector<CComVariant> args;
    if (IpcFields refused = AutomationArguments(request, 4, args); !refused.empty())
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
        return Error(result, description.empty() ? request[3] + " failed" : description);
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
    const std::vector<BYTE> message = EncodeIpcFields(notice);
    std::lock_guard<std::mutex> lock(m_clientsGuard);
    for (auto& [id, client] : m_clients)
        if (client->advised)
            client->connection->Send(message);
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
            return Error(E_FAIL, "no such topic " + request[3]);
        CDdeServer::DdeServerCallback(XTYP_CONNECT_CONFIRM, 0, conversation, request[3], "", "");
        client.conversations[conversation] = request[3];
        return {"ok", std::to_string(conversation)};
    }
    if (request.size() < 3)
        return Error(E_INVALIDARG, "no conversation");
    const HCONV conversation = static_cast<HCONV>(std::strtoul(request[2].c_str(), nullptr, 10));
    auto found = client.conversations.find(conversation);
    if (found == client.conversations.end())
        return Error(E_INVALIDARG, "no such conversation");
    const CString topic = found->second;
    const CString item = request.size() > 3 ? request[3] : CString();
    auto call = [&](UINT type, const CString& data) {
        return CDdeServer::DdeServerCallback(type, CF_TEXT, conversation, topic, item, data);
    };
    if (verb == "request") {
        DdeAnswer answer = call(XTYP_REQUEST, "");
        return answer.hasData ? IpcFields{"ok", answer.data} : Error(E_FAIL, "no data for " + item);
    }
    if (verb == "poke" && request.size() == 5) {
        return call(XTYP_POKE, request[4]).result == DDE_FACK ? IpcFields{"ok"}
                                                              : Error(E_FAIL, "poke refused");
    }
    if (verb == "execute" && request.size() == 4) {
        const DdeAnswer answer =
            CDdeServer::DdeServerCallback(XTYP_EXECUTE, 0, conversation, topic, "", request[3]);
        return answer.result == DDE_FACK ? IpcFields{"ok"} : Error(E_FAIL, "command not processed");
    }
    if (verb == "advstart" && request.size() == 4) {
        if (!call(XTYP_ADVSTART, "").result)
            return Error(E_FAIL, "no advise link on " + item);
        client.links.emplace(conversation, Upper(item));
        return {"ok"};
    }
    if (verb == "advstop" && request.size() == 4) {
        if (!client.links.erase({conversation, Upper(item)}))
            return Error(E_INVALIDARG, "no advise link on " + item);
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
    return Error(E_INVALIDARG, "unknown DDE request " + verb);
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
                client->connection->Send(
                    EncodeIpcFields({"advise", std::to_string(conversation), item, answer.data}));
        }
}

void CAutomationServer::EndConversations(Client& client) {
    client.links.clear();
    for (const auto& [conversation, topic] : client.conversations)
        CDdeServer::DdeServerCallback(XTYP_DISCONNECT, 0, conversation, topic, "", "");
    client.conversations.clear();
}

} // namespace qrt::term
