// The server's automation socket; see CLpdAutomationServer.h.
#include "lpd/CLpdAutomationServer.h"

#include <algorithm>
#include <vector>

#include "lpd/CLpdDocDispatch.h"
#include "platform/AutomationCalls.h"
#include "platform/Com.h"
#include "platform/Process.h"
#include "platform/Variant.h"

namespace qrt::lpd {
namespace {

// How often a connection's thread looks whether the server stops.
constexpr DWORD kPollMs = 200;
// Requests are a member name and a few short texts.
constexpr size_t kMaxRequest = 64 * 1024;

// Each client costs a thread: a bound keeps a crowd of them from exhausting the process.
constexpr size_t kMaxClients = 64;

IpcFields Error(HRESULT code, const CString& text) {
    return AutomationError(code, text);
}

} // namespace

CLpdAutomationServer::~CLpdAutomationServer() {
    Stop();
}

CString CLpdAutomationServer::SocketName() {
    return kLpdServerSocketPrefix + std::to_string(GetCurrentProcessId());
}

BOOL CLpdAutomationServer::Start() {
    if (m_listener)
        return TRUE;
    m_listener = IpcListener::Create(SocketName());
    if (!m_listener)
        return FALSE;
    m_stop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return TRUE;
}

void CLpdAutomationServer::Stop() {
    if (!m_listener)
        return;
    m_stop = true;
    m_listener->Interrupt();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<Client> clients;
    {
        std::lock_guard lock(m_clientsGuard);
        clients.swap(m_clients);
    }
    for (Client& client : clients)
        if (client.reader.joinable())
            client.reader.join();
    m_listener.reset();
}

void CLpdAutomationServer::AcceptLoop() {
    while (!m_stop) {
        // Waits without a limit: an idle server is not woken to look at the stop flag; Stop interrupts.
        std::unique_ptr<IpcConnection> connection = m_listener->Accept();
        if (!connection)
            continue;
        connection->SetMaxMessage(kMaxRequest);
        std::lock_guard lock(m_clientsGuard);
        // Threads of clients that went are joined here, so that they do not pile up.
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (!it->connection && it->reader.joinable()) {
                it->reader.join();
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
        if (std::count_if(m_clients.begin(), m_clients.end(), [](const Client& c) { return c.connection != nullptr; }) >=
            static_cast<std::ptrdiff_t>(kMaxClients)) {
            connection->Send(EncodeIpcFields(Error(E_FAIL, "too many clients")));
            continue;
        }
        Client& client = m_clients.emplace_back();
        client.connection = std::move(connection);
        client.reader = std::thread([this, raw = &client] { ReadLoop(raw); });
    }
}

void CLpdAutomationServer::ReadLoop(Client* client) {
    IpcConnection* connection = nullptr;
    {
        std::lock_guard lock(m_clientsGuard);
        connection = client->connection.get();
    }
    // The class is made the way any client makes it, on this thread.
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    while (!m_stop) {
        std::vector<BYTE> message;
        if (!connection->Receive(message, kPollMs)) {
            if (GetLastError() == ERROR_TIMEOUT)
                continue;
            break;
        }
        IpcFields request;
        if (!DecodeIpcFields(message, request) || !connection->Send(EncodeIpcFields(Handle(request))))
            break;
    }
    if (com)
        CoUninitialize();
    std::lock_guard lock(m_clientsGuard);
    client->connection.reset(); // the accept thread joins this thread later
}

IpcFields CLpdAutomationServer::Handle(const IpcFields& request) {
    if (request.empty() || request[0] != "invoke")
        return Error(E_NOTIMPL, request.empty() ? CString("empty request") : "unknown request " + request[0]);
    if (request.size() < 4)
        return Error(E_INVALIDARG, "invoke needs an object, a kind and a member");
    if (request[1] != "document")
        return Error(E_INVALIDARG, "no object " + request[1]);
    if (request[2] != "method")
        return Error(E_INVALIDARG, "the document has methods only");
    CComPtr<IDispatch> object;
    if (FAILED(CoCreateInstance(CLSID_Lpd95Doc, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object.p))) ||
        !object)
        return Error(E_FAIL, "the server has no document");
    std::u16string member = Utf8ToUtf16(request[3]);
    LPOLESTR names[] = {member.data()};
    DISPID id = 0;
    HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(result))
        return Error(result, "unknown member " + request[3]);
    std::vector<CComVariant> args;
    if (IpcFields refused = AutomationArguments(request, 4, args); !refused.empty())
        return refused;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    CComVariant value;
    result = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &value, nullptr, nullptr);
    if (FAILED(result))
        return Error(result, request[3] + " failed");
    return {"ok", AutomationResultText(value)};
}

} // namespace qrt::lpd
