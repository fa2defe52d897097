// A thin client mirrors a live session: the session object comes from the qrtxtc module by its ProgID,
// the outside server's part (accepting the client and handing the socket over) is played by the test,
// and a session document connected to a real Telnet server is the terminal. The client authenticates,
// receives the screen and its changes as the shell writes, and types commands that run on the host.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "ConnectBlock.h"
#include "TelnetPeer.h"
#include "ThinClientTestClient.h"
#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/Com.h"
#include "platform/IpcSocket.h"
#include "platform/MessageTargets.h"
#include "platform/Module.h"
#include "platform/RegisteredNames.h"
#include "platform/SafeArray.h"
#include "platform/Threads.h"
#include "platform/WindowMessages.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"

using namespace qrt::term::testing;

namespace {

// A listening socket on a free loopback port: the outside thin-client server's side.
class Listener {
public:
    Listener() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_socket); }
    unsigned short Port() const { return m_port; }
    int Accept() { return ::accept(m_socket, nullptr, nullptr); }

private:
    int m_socket = -1;
    unsigned short m_port = 0;
};

// The terminal's side of the messages, as the view handles them: keys go through the document's key
// handling and typed text is fetched and sent to the host.
struct TerminalWindow {
    HWND handle = qrt::NewWindowHandle();
    std::vector<UINT> received;
    CZnltermDoc* document = nullptr;
    IThinClientSession* session = nullptr;
    UINT sendText = RegisterWindowMessage("QRT_VENDREL_SEND_TEXT");

    TerminalWindow() {
        qrt::RegisterMessageTarget(
            handle, GetCurrentThreadId(), [this](HWND, UINT message, WPARAM w, LPARAM l) {
                received.push_back(message);
                if (message == WM_KEYDOWN || message == WM_CHAR)
                    document->ProcessKey(static_cast<UINT>(w), static_cast<UINT>((l >> 16) & 0xFF), message);
                if (message == sendText) {
                    CComVariant text;
                    session->GetSendText(&text);
                    const std::string bytes = BstrToText(text.bstrVal);
                    document->SendToHost(bytes.data(), static_cast<UINT>(bytes.size()), 0, TRUE, TRUE);
                }
                return LRESULT(0);
            });
    }
    ~TerminalWindow() { qrt::UnregisterMessageTarget(handle); }
};

class ThinClientEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
            GTEST_SKIP() << "inetutils telnetd is not installed";
        qrt::ui::ResetAutomation();
        CoInitialize(nullptr);
        m_peer = std::make_unique<TelnetPeer>(TelnetPeer::Server::Inetutils);
        ASSERT_NE(m_peer->Port(), 0) << m_peer->Log();
    }
    void TearDown() override { CoUninitialize(); }

    // Refreshes the client from the whole page, as the view's thin-client flush does after a change.
    static void Flush(CZnltermDoc& document) {
        CTeData* data = document.GetTeData();
        CGenTePage* page = data->GetCurrentPage();
        if (!page)
            return;
        const RECT cells{0, 0, data->m_nColumns, data->m_nLines};
        const RECT client{0, 0, data->m_nColumns * 8, data->m_nLines * 16};
        page->QuickColourPaint(nullptr, cells, POINT{0, 0}, SIZE{8, 16}, client, 0, 1, nullptr);
    }

    bool ClientShows(CZnltermDoc& document, ThinClientTestClient& client, const std::string& text) {
        return PumpUntil(
            [&] {
                Flush(document);
                return client.ScreenText().find(text) != std::string::npos;
            },
            20000);
    }

    std::unique_ptr<TelnetPeer> m_peer;
};

TEST_F(ThinClientEndToEnd, ClientAuthenticatesSeesTheScreenAndTypes) {
    // The terminal: a session document connected to the Telnet server.
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    GiveConnection(document, "127.0.0.1");
    const std::vector<BYTE> protocol = TelnetData(m_peer->Port(), false);
    document.GetConnectInfo()->SetProtocolData(reinterpret_cast<const str_protocol_data*>(protocol.data()));
    ASSERT_EQ(document.OpenConnection(), 1);

    // The session object, from the module's registration as the terminal program creates it.
    HMODULE module = LoadLibrary("QRTXTC.DLL");
    ASSERT_NE(module, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_TRUE(registerServer && registerServer() == S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID("Qrtxtc.ThinClientSession", &clsid), S_OK);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&dispatch)),
              S_OK);
    IThinClientSession session(dispatch);
    TerminalWindow window;
    window.document = &document;
    window.session = &session;
    session.SetApplicationVersion(4);
    session.SetServerWindow(static_cast<LONG>(reinterpret_cast<intptr_t>(window.handle)));

    // The outside server accepts the client and hands its socket over its private endpoint.
    Listener listener;
    ThinClientTestClient client(listener.Port());
    ASSERT_TRUE(client.Connected());
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    const std::string endpoint = "qrtxtc-handoff-test";
    auto handOff = qrt::IpcListener::Create(endpoint.c_str());
    ASSERT_NE(handOff, nullptr);
    std::thread server([&] {
        if (auto connection = handOff->Accept(5000))
            connection->SendDescriptor(accepted);
        ::close(accepted); // the session holds its own copy now
    });
    SAFEARRAY* record = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(endpoint.size()));
    void* bytes = nullptr;
    SafeArrayAccessData(record, &bytes);
    std::memcpy(bytes, endpoint.data(), endpoint.size());
    SafeArrayUnaccessData(record);
    CComVariant protocolInfo;
    protocolInfo.vt = VT_ARRAY | VT_UI1;
    protocolInfo.parray = record;
    session.Init(&protocolInfo, "loopback", 0);
    server.join();

    // Keys before the client has logged in reach nothing.
    client.SendKey(0, 'X');
    client.SetCredentials(u"operator", u"s\u00e9cret");
    CComVariant user, password;
    LONG ok = 0;
    session.GetUsernamePassword(&user, &password, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(BstrToText(user.bstrVal), "operator");
    EXPECT_EQ(BstrToText(password.bstrVal), "s\xc3\xa9"
                                            "cret");
    EXPECT_EQ(std::count(window.received.begin(), window.received.end(), WM_CHAR), 0);

    // The client attaches and from then on follows the screen.
    static const BYTE noArgs[] = VTS_I4;
    session.InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, noArgs, 0L);
    document.GetTeData()->m_pThinClient = &session;
    document.GetTeData()->UpdateThinClientFromLoaded();
    ASSERT_TRUE(client.WaitFor([&] { return client.Rows() == document.GetTeData()->m_nLines; }, 5000));

    for (char c : std::string("echo sum=$((6*7))")) {
        client.SendKey(1, 0);
        client.SendKey(0, static_cast<unsigned char>(c));
    }
    client.SendKey(1, 0x0D);
    client.SendKey(0, '\r');
    EXPECT_TRUE(ClientShows(document, client, "sum=42"))
        << client.ScreenText() << ScreenText(document.GetTeData());

    client.SendText(u"echo typed=$((2+3))\r");
    EXPECT_TRUE(ClientShows(document, client, "typed=5")) << client.ScreenText();

    // The client's screen is the terminal's.
    Flush(document);
    EXPECT_TRUE(PumpUntil([&] { return client.ScreenText().find("sum=42") != std::string::npos; }, 2000));

    session.ServerExit();
    session.ServerExit();
    EXPECT_TRUE(client.WaitFor([&] { return client.Closed(); }, 5000));
    EXPECT_TRUE(client.SawExit());
    EXPECT_EQ(client.PacketsOfType(0x99), 1u);
    document.GetTeData()->m_pThinClient = nullptr;
    document.CloseConnection(TRUE);
}

} // namespace
