// A thin client mirrors a live session: the session object comes from the qrtxtc module by its ProgID,
// the outside server's part (accepting the client and handing the socket over) is played by the test,
// and a session document connected to a real Telnet server is the terminal. The client logs in to the
// host when the session asks for a password, receives the screen and its changes as the shell writes,
// and types commands that run on the host.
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
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "utils/CMenuCustomData.h"
#include "utils/CceBase.h"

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
                    document->TypeText(BstrToUtf16(text.bstrVal), TRUE);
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

    // The outside server's part: accepts a client on a loopback port and hands its socket to the session
    // object over a private endpoint. NULL when the client could not connect.
    static std::unique_ptr<ThinClientTestClient> ConnectClient(IThinClientSession& session) {
        Listener listener;
        auto client = std::make_unique<ThinClientTestClient>(listener.Port());
        if (!client->Connected())
            return nullptr;
        const int accepted = listener.Accept();
        if (accepted < 0)
            return nullptr;
        static int handOffs = 0;
        const std::string endpoint = "qrtxtc-handoff-test-" + std::to_string(++handOffs);
        auto handOff = qrt::IpcListener::Create(endpoint.c_str());
        if (!handOff) {
            ::close(accepted);
            return nullptr;
        }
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
        return client;
    }

    static bool RegisterModule() {
        HMODULE module = LoadLibrary("QRTXTC.DLL");
        auto registerServer =
            module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
        return registerServer && registerServer() == S_OK;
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

TEST_F(ThinClientEndToEnd, ClientLogsInSeesTheScreenAndTypes) {
    // The session object, from the module's registration as the terminal program creates it.
    ASSERT_TRUE(RegisterModule());
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID("Qrtxtc.ThinClientSession", &clsid), S_OK);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&dispatch)),
              S_OK);
    IThinClientSession session(dispatch);
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    TerminalWindow window;
    window.document = &document;
    window.session = &session;
    session.SetApplicationVersion(4);
    session.SetServerWindow(static_cast<LONG>(reinterpret_cast<intptr_t>(window.handle)));

    std::unique_ptr<ThinClientTestClient> connected = ConnectClient(session);
    ASSERT_NE(connected, nullptr);
    ThinClientTestClient& client = *connected;
    client.SetCredentials(u"op\u00e9rator", u"abcdefghijklmnopqrstuvwxyz012\u00dfx");

    // The terminal: a session document that asks for a password, connected to the Telnet server. The
    // client types the log-in.
    document.GetTeData()->m_pThinClient = &session;
    GiveConnection(document, "127.0.0.1");
    const std::vector<BYTE> protocol = TelnetData(m_peer->Port(), false);
    document.GetConnectInfo()->SetProtocolData(reinterpret_cast<const str_protocol_data*>(protocol.data()));
    document.GetConnectInfo()->SetPasswordRequired(1);
    ASSERT_EQ(document.OpenConnection(), 1);
    EXPECT_EQ(client.CredentialRequests(), 1u);
    EXPECT_STREQ(document.GetConnectInfo()->GetUserNameA(), "op\xc3\xa9rator");
    // Cut to the log-in field's 30 bytes, where the two-byte letter would be split: it goes whole.
    EXPECT_STREQ(document.GetConnectInfo()->GetPassword(), "abcdefghijklmnopqrstuvwxyz012");

    // The client attaches and from then on follows the screen.
    static const BYTE noArgs[] = VTS_I4;
    session.InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, noArgs, 0L);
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

// The terminal view serves the client on a session as a new one is (no password asked): the session object
// comes from the session document, and everything runs through the view with nothing played by the test: screen changes and scrolling reach the client as the host writes, the
// client's keys run on the host, its popup menu and toolbar come from the session, a URL entry opens on
// the client, and the client's leaving disconnects the session.
TEST_F(ThinClientEndToEnd, TheViewServesTheClient) {
    ASSERT_TRUE(RegisterModule());
    CZnltermDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CZnltermView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(qrt::term::testing::OpenViewInFrame("view", document, frame, view));
    qrt::ui::ProcessPendingEvents();

    // The session's own popup entry opens a URL; its toolbar has one entry.
    auto entry = std::make_unique<CceActionAs>();
    entry->SetTitle("Docs");
    entry->SetURL("http://docs.example.test/");
    document->GetPopupMenu().GetUserEntries().push_back(std::move(entry));
    auto search = std::make_unique<CceActionAs>();
    search->SetTitle("Search");
    search->SetURL("http://search.example.test/?q=<P1>");
    document->GetPopupMenu().GetUserEntries().push_back(std::move(search));
    auto button = std::make_unique<CceSendSequence>();
    button->SetTitle("Uptime");
    button->SetSequence("uptime");
    document->GetConfigToolbar().GetUserEntries().push_back(std::move(button));

    IThinClientSession* session = document->CreateThinClientSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(document->GetTeData()->m_pThinClient, session);
    EXPECT_TRUE(document->IsRemoteControlled());
    std::unique_ptr<ThinClientTestClient> client = ConnectClient(*session);
    ASSERT_NE(client, nullptr);

    GiveConnection(*document, "127.0.0.1");
    const std::vector<BYTE> protocol = TelnetData(m_peer->Port(), false);
    document->GetConnectInfo()->SetProtocolData(reinterpret_cast<const str_protocol_data*>(protocol.data()));
    ASSERT_EQ(document->OpenConnection(), 1);
    EXPECT_EQ(client->CredentialRequests(), 0u);

    static const BYTE noArgs[] = VTS_I4;
    session->InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, noArgs, 0L); // the client attaches
    document->GetTeData()->UpdateThinClientFromLoaded();
    ASSERT_TRUE(client->WaitFor([&] { return client->Rows() == document->GetTeData()->m_nLines; }, 5000));

    // The program's idle time runs the screen rules' sweep, whose end sends the screen to the client;
    // pumping events alone gives no idle time.
    auto idle = [&] {
        for (int pass = 0; pass < 100 && document->RulesPass(TRUE); ++pass) {
        }
    };
    // Keys typed at the client run on the host; the answer reaches the client on its own.
    for (char c : std::string("echo sum=$((6*7))")) {
        client->SendKey(1, 0);
        client->SendKey(0, static_cast<unsigned char>(c));
    }
    client->SendKey(1, 0x0D);
    client->SendKey(0, '\r');
    EXPECT_TRUE(PumpUntil(
        [&] {
            idle();
            return client->ScreenText().find("sum=42") != std::string::npos;
        },
        20000))
        << client->ScreenText();

    // Enough output to scroll the screen: the client's screen stays the terminal's, row for row.
    client->SendText(u"seq 1 80 | sed 's/^/line /'\r");
    auto same = [&] {
        idle();
        std::string mine = client->ScreenText();
        std::string lines;
        std::size_t at = 0;
        while (at < mine.size()) {
            std::size_t end = mine.find('\n', at);
            std::string row = mine.substr(at, end - at);
            row.erase(row.find_last_not_of(' ') + 1);
            lines += row + "\n";
            at = end + 1;
        }
        std::string theirs = ScreenText(document->GetTeData());
        while (!lines.empty() && lines.back() == '\n')
            lines.pop_back();
        while (!theirs.empty() && theirs.back() == '\n')
            theirs.pop_back();
        return theirs.find("line 80") != std::string::npos && lines == theirs;
    };
    EXPECT_TRUE(PumpUntil(same, 20000)) << client->ScreenText() << "---\n"
                                        << ScreenText(document->GetTeData());
    EXPECT_GT(client->PacketsOfType(0x89), 0u); // scrolled, not redrawn

    // Text typed at the client reaches the host as the same text typed here: this VT100 leaves out the
    // u-umlaut and the euro sign it cannot send, rather than sending bytes of their UTF-8 form.
    const std::string received = qrt::test::TestHome() + "/client-typed";
    const std::string logger = "stty raw -echo; printf 'ra''w.\\r\\n'; perl -e 'binmode STDIN; $/ = \"~\"; "
                               "print unpack(\"H*\", scalar <STDIN>)' > " +
                               received + "; stty sane; printf 'logg''ed.\\n'\r";
    document->SendToHost(logger.data(), static_cast<UINT>(logger.size()), 0, FALSE, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(document->GetTeData()).find("raw.") != std::string::npos; },
                          20000));
    client->SendText(u"#\u00FC\u20AC\r~");
    ASSERT_TRUE(PumpUntil(
        [&] { return ScreenText(document->GetTeData()).find("logged.") != std::string::npos; }, 20000));
    EXPECT_EQ(qrt::test::ReadFile(received), "230d7e");

    // The toolbar the client asks for and the popup menu it requests are the session's.
    client->SendRaw({7, 1});
    EXPECT_TRUE(
        PumpUntil([&] { return client->MenuTitlesSeen() == std::vector<std::string>{"Uptime"}; }, 5000));
    client->SendRaw({3});
    EXPECT_TRUE(PumpUntil(
        [&] {
            return client->MenuTitlesSeen() == std::vector<std::string>{"Docs", "Search"};
        },
        5000));
    // Its URL entry opens on the client, not here.
    client->SendRaw({4, 0x80, 0x00});
    EXPECT_TRUE(PumpUntil(
        [&] { return client->Urls() == std::vector<std::string>{"http://docs.example.test/"}; }, 5000));
    // An entry that takes text takes the text the client typed for it.
    client->SendRaw({10, 0, 0, 0, 4, 'l', 0, 's', 0});
    client->SendRaw({4, 0x80, 0x01});
    EXPECT_TRUE(PumpUntil(
        [&] { return client->Urls().size() == 2 && client->Urls()[1] == "http://search.example.test/?q=ls"; },
        5000));

    // The client leaves: the session disconnects, and its exit takes the window out of sight and the
    // application out of the user's control.
    ASSERT_TRUE(frame->IsWindowVisible());
    client.reset();
    EXPECT_TRUE(PumpUntil([&] { return !document->IsConnected(); }, 10000));
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_FALSE(AfxOleGetUserCtrl());
    AfxOleSetUserCtrl(TRUE);

    document->GetTeData()->m_pThinClient = nullptr;
    document->GetTeData()->m_Printer.SetVendrelPrinting(nullptr);
    CZnltermDoc::DeleteThinClientSession();
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    delete document;
}

} // namespace
