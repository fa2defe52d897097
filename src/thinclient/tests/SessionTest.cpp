// The session object through the engine's dispatch wrapper, over an in-memory link: argument checks,
// the screen traffic it sends, and what the client's packets make the terminal do.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "Pump.h"
#include "engine/IThinClientSession.h"
#include "platform/COleException.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/RegisteredNames.h"
#include "platform/Registry.h"
#include "platform/SafeArray.h"
#include "platform/Threads.h"
#include "platform/WindowMessages.h"
#include "support/TestSupport.h"
#include "thinclient/CCredentialCipher.h"
#include "thinclient/ThinClientMenus.h"
#include "thinclient/ThinClientSession.h"

namespace {

// The link owns none of its buffers. It writes into the fixture's members through pointers, so the
// test can feed input, read output and toggle blocking after AttachLink has taken the link.
class MemoryLink : public IThinClientLink {
public:
    std::deque<BYTE>* inbound;
    std::vector<BYTE>* outbound;
    bool* blocked;
    // With closed set and nothing left, Read returns 0, the peer's orderly close; otherwise an
    // empty queue reads as LINK_WOULD_BLOCK.
    bool closed = false; // reads then report the peer's close
    MemoryLink(std::deque<BYTE>* in, std::vector<BYTE>* out, bool* block)
        : inbound(in), outbound(out), blocked(block) {}
    int Write(const BYTE* data, size_t length) override {
        if (*blocked)
            return LINK_WOULD_BLOCK;
        outbound->insert(outbound->end(), data, data + length);
        return static_cast<int>(length);
    }
    int Read(BYTE* buffer, size_t size) override {
        if (inbound->empty())
            return closed ? 0 : LINK_WOULD_BLOCK;
        const size_t n = std::min(size, inbound->size());
        std::copy_n(inbound->begin(), n, buffer);
        inbound->erase(inbound->begin(), inbound->begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int>(n);
    }
    std::string PeerAddress() const override { return "127.0.0.1"; }
};

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

class SessionTest : public ::testing::Test {
public:
    // AddRef gives the fixture its own reference to the object before it is wrapped. AttachLink
    // must come before any call that sends. SetServerWindow points the session's posted and sent
    // messages at m_window, whose handler records them in m_messages.
    void SetUp() override {
        ThinClientSession* object = new ThinClientSession();
        object->AddRef();
        m_object = object;
        m_session = IThinClientSession(static_cast<IDispatch*>(object));
        m_object->AttachLink(std::make_unique<MemoryLink>(&m_in, &m_out, &m_blocked), nullptr);
        qrt::RegisterMessageTarget(m_window, GetCurrentThreadId(), [this](HWND, UINT m, WPARAM w, LPARAM l) {
            m_messages.push_back({m, w, l});
            return LRESULT(0);
        });
        m_session.SetServerWindow(static_cast<LONG>(reinterpret_cast<intptr_t>(m_window)));
    }
    void TearDown() override { qrt::UnregisterMessageTarget(m_window); }

    // ServiceLink reads the link right away, so any handler effects are visible once this returns.
    void ClientSends(std::vector<BYTE> bytes) {
        m_in.insert(m_in.end(), bytes.begin(), bytes.end());
        m_object->ServiceLink();
    }
    std::vector<BYTE> TakeSent() { return std::exchange(m_out, {}); }
    // Queues a credentials packet before asking. It holds answer 1, a 2-byte user name enciphered
    // with the current key, and a zero-length password, so GetUsernamePassword finds its answer
    // already waiting. TakeSent then drops the request the session wrote.
    void LogIn() {
        CCredentialCipher cipher(CCredentialCipher::CurrentKey());
        const std::vector<BYTE> user = cipher.Encipher({'u', 0});
        m_in.insert(m_in.end(), {5, 1, 0, 0, 0, 2, user[0], user[1], 0, 0, 0, 0});
        CComVariant name, password;
        LONG ok = 0;
        m_session.GetUsernamePassword(&name, &password, &ok);
        ASSERT_EQ(ok, 1);
        ASSERT_EQ(BstrToText(name.bstrVal), "u");
        TakeSent();
    }
    // Sets one cell in the default colours. Only the character, the border (argument 13), the 1
    // after it and the text style (last) vary here.
    void Cell(int y, int x, WCHAR c, LONG textStyle = 0, LONG border = 0) {
        m_session.UpdateCell(y, x, static_cast<SHORT>(c), kDefaultForeColour, kDefaultBackColour, 0, 0, 0, 0,
                             0, 0, 0, border, 1, 0, 0, 0, 0, textStyle);
    }

    std::deque<BYTE> m_in;
    std::vector<BYTE> m_out;
    bool m_blocked = false;
    ThinClientSession* m_object = nullptr;
    IThinClientSession m_session;
    HWND m_window = qrt::NewWindowHandle();
    std::vector<Message> m_messages;
};

// ISupportErrorInfo is taken from the IDispatch, and every other interface is then queried from
// it. This checks that all the interfaces come from one object.
TEST_F(SessionTest, DualInterfacesAndErrorInfoAreAnsweredByIdentifier) {
    struct Case {
        IID iid;
        HRESULT errorInfo; // of ISupportErrorInfo for the interface
    };
    const Case cases[] = {
        {IID_IDispatch, S_FALSE},
        {qrtxtc::IZNLThinSession::Iid, S_FALSE},
        {qrtxtc::IZNLThinSession2::Iid, S_FALSE},
        {qrtxtc::IThinClientSession::Iid, S_OK},
        {qrtxtc::IThinClientSession2::Iid, S_FALSE},
    };
    CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(static_cast<IDispatch*>(m_object)->QueryInterface(IID_ISupportErrorInfo,
                                                                reinterpret_cast<void**>(&errorInfo)),
              S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(StringFromGUID(c.iid));
        CComPtr<IDispatch> dispatch;
        ASSERT_EQ(errorInfo->QueryInterface(c.iid, reinterpret_cast<void**>(&dispatch)), S_OK);
        // The same object behind every interface, called by DISPID through any of them.
        IThinClientSession wrapper(dispatch.Detach());
        // The same DISPID through each interface sends the same two-byte packet.
        wrapper.ClientClearLine(3);
        EXPECT_EQ(TakeSent(), (std::vector<BYTE>{TC_CLEAR_LINE, 3}));
        // Only IThinClientSession reports S_OK for error info.
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(c.iid), c.errorInfo);
    }
    IUnknown* other = nullptr;
    EXPECT_EQ(errorInfo->QueryInterface(MakeGuid("{00000000-0000-0000-0000-00000000BEEF}"),
                                        reinterpret_cast<void**>(&other)),
              E_NOINTERFACE);
}

TEST_F(SessionTest, InvalidArgumentsRaiseTheirErrors) {
    struct Case {
        const char* name;
        std::function<void(SessionTest&)> call;
        WORD code;
    };
    // Each code is the m_wCode of the exception thrown for that value. Every case uses one past
    // the accepted range, apart from the border style and text style cases.
    const Case cases[] = {
        {"border style 8", [](SessionTest& t) { t.Cell(0, 0, 'a', 0, 8); }, 40965},
        {"text style 7", [](SessionTest& t) { t.Cell(0, 0, 'a', 7); }, 40966},
        {"cursor style 3", [](SessionTest& t) { t.m_session.SetCursorStyle(3); }, 40967},
        {"client action 4", [](SessionTest& t) { t.m_session.ClientAction(4); }, 40968},
        {"line drawing style 4", [](SessionTest& t) { t.m_session.SetAltLineDrawingStyle(4, 0); }, 40969},
        {"line drawing width 3", [](SessionTest& t) { t.m_session.SetAltLineDrawingStyle(0, 3); }, 40970},
        {"application version 5", [](SessionTest& t) { t.m_session.SetApplicationVersion(5); }, 40972},
    };
    for (const Case& test : cases) {
        WORD code = 0;
        try {
            test.call(*this);
        } catch (const COleDispatchException& e) {
            code = e.m_wCode;
        }
        EXPECT_EQ(code, test.code) << test.name;
    }
    // The cell is still a space (32) and nothing was sent, so rejected calls change no state.
    EXPECT_EQ(m_object->Area().Cell(0, 0)->Character(), 32);
    EXPECT_TRUE(TakeSent().empty());

    // The version defaults to 1 once asked for, with an error the first time.
    static const BYTE parms[] = VTS_PI4;
    LONG version = 0;
    // DISPID 6 takes a pointer to a LONG. The first call throws, and the second returns 1.
    EXPECT_THROW(m_session.InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, parms, &version),
                 COleDispatchException);
    m_session.InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, parms, &version);
    EXPECT_EQ(version, 1);
}

TEST_F(SessionTest, ScreenChangesGoOutAsShortPackets) {
    Cell(0, 0, 'A');
    Cell(0, 1, 'B');
    Cell(0, 1, 'B'); // unchanged: nothing
    Cell(3, 5, 'C');
    Cell(3, 9, 0x263A);
    m_session.UpdateCursorPos(3, 9);
    m_session.UpdateCursorPos(3, 2);
    m_session.ClientScrollLines(0, 23, 200);
    m_session.SetCursorStyle(2);
    m_session.SetCursorStyle(2);
    m_session.ClientClearLine(4);
    // Output goes to a current position. Cells next to each other need only a tag and the
    // character; a jump in the same row sends TC_OUTPUT_COLUMN, and a new row sends
    // TC_OUTPUT_POSITION. 0x263A goes out with tag 0x42 and its two bytes high first. A cursor
    // move in the same row sends only the column. The repeated cursor style sends nothing.
    EXPECT_EQ(TakeSent(), (std::vector<BYTE>{0x01,
                                             'A',
                                             0x01,
                                             'B',
                                             TC_OUTPUT_POSITION,
                                             3,
                                             5,
                                             0x01,
                                             'C',
                                             TC_OUTPUT_COLUMN,
                                             9,
                                             0x42,
                                             0x26,
                                             0x3A,
                                             TC_CURSOR,
                                             3,
                                             9,
                                             TC_CURSOR_COLUMN,
                                             2,
                                             TC_SCROLL,
                                             0,
                                             23,
                                             120,
                                             TC_CURSOR_STYLE,
                                             2,
                                             TC_CLEAR_LINE,
                                             4}));

    // A blanked display keeps the changes and sends them when it comes back.
    m_session.ClientAction(CLIENTACTION_DISPLAY_BLANK_AND_DISABLE);
    Cell(1, 0, 'Z');
    // While blanked, only the display packet goes out; the cell change is kept.
    EXPECT_EQ(TakeSent(), (std::vector<BYTE>{TC_DISPLAY, 0}));
    m_session.ClientAction(CLIENTACTION_DISPLAY_ENABLE);
    // Enabling sends the held cell with its position before TC_DISPLAY 1.
    EXPECT_EQ(TakeSent(), (std::vector<BYTE>{TC_OUTPUT_POSITION, 1, 0, 0x01, 'Z', TC_DISPLAY, 1}));
}

// The outside server accepted the client; the log-in belongs to the host, asked only when a session
// needs a password.
TEST_F(SessionTest, AClientDrivesTheSessionWithoutALogIn) {
    // Key packet: type, kind 2, virtual key 65 as a big-endian word, four zero key-data bytes,
    // state 0x01. It becomes the WM_KEYUP expected below.
    const std::vector<BYTE> keyUpA{1, 2, 0, 65, 0, 0, 0, 0, 0x01};
    // No log-in was requested, so these credentials are dropped and later requests do not pick
    // them up.
    ClientSends({5, 1, 0, 0, 0, 0, 0, 0, 0, 0}); // an answer nobody asked for is ignored
    const UINT mouseMessage = RegisterWindowMessage("QRT_VENDREL_MOUSE_MESSAGE");
    const UINT sendText = RegisterWindowMessage("QRT_VENDREL_SEND_TEXT");
    ClientSends(keyUpA);
    // 0xE122 = 57634 reaches the window as WM_COMMAND without any popup having been sent.
    ClientSends({8, 0xE1, 0x22});           // a built-in entry (57634)
    // 0x9C40 = 40000 produces no message.
    ClientSends({8, 0x9C, 0x40});           // 40000: never offered
    ClientSends({4, 0x80, 0x05});           // a custom entry that was never offered
    ClientSends({11, 1, 0x28, 3, 7});       // left release with Shift
    // Button 0 reports the double-click time, 0x01F4 = 500, read by GetDoubleClickTime below.
    ClientSends({11, 0, 0x80, 0x01, 0xF4}); // the double-click time
    ClientSends({9, 0, 0, 0, 4, 'o', 0, 'k', 0});
    // The mouse packet's 3 and 7 become the low and high words of lParam. The text packet only
    // signals; the text itself is read with GetSendText.
    const std::vector<Message> expected = {
        {WM_KEYUP, 65, static_cast<LPARAM>(0xC01E0001u)},
        {WM_COMMAND, 57634, 0},
        {mouseMessage, 0x0001 | 0x0100 | 0x0004, (7 << 16) + 3},
        {sendText, 0, 0},
    };
    EXPECT_EQ(m_messages, expected);
    // The Shift from the mouse packet is remembered as key 16 being pressed on the remote side.
    EXPECT_TRUE(m_session.GetRemoteKeyPressed(16));
    EXPECT_EQ(m_session.GetDoubleClickTime(), 500);
    CComVariant text;
    m_session.GetSendText(&text);
    EXPECT_EQ(BstrToText(text.bstrVal), "ok");

    // Support mode only as the answer to the session's own request.
    ClientSends({6, 1});
    EXPECT_FALSE(m_session.IsSupportMode());
    m_session.RequestSupportMode(1);
    EXPECT_EQ(TakeSent(), (std::vector<BYTE>{TC_SUPPORT_REQUEST, 1}));
    ClientSends({6, 1});
    EXPECT_TRUE(m_session.IsSupportMode());

    // A log-in answered later still hands the typed credentials over.
    LogIn();
}

TEST_F(SessionTest, OversizedPacketEndsTheConnection) {
    // Length 0x00002000 = 8192 is over the 4093-byte text limit, so the reader gives up and the
    // session drops the connection.
    ClientSends({9, 0, 0, 0x20, 0});
    EXPECT_FALSE(m_object->Connected());
    // The terminal is told, by a posted message.
    MSG msg;
    bool told = false;
    // The disconnect is posted to the thread queue rather than sent to m_window, so it is found by
    // draining the queue.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        told |= msg.message == RegisterWindowMessage("QRT_VENDREL_REMOTE_DISCONNECT");
    EXPECT_TRUE(told);
}

TEST_F(SessionTest, AClientThatStopsReadingNeverHoldsTheCaller) {
    // Every write now would block. The 2000 single-cell updates are queued, and none of them waits
    // or disconnects.
    m_blocked = true;
    for (int line = 0; line < 25; ++line)
        for (int column = 0; column < 80; ++column)
            Cell(line, column, 'x');
    EXPECT_TRUE(m_out.empty());
    EXPECT_TRUE(m_object->Connected());
    m_blocked = false;
    m_object->ServiceLink();
    // One ServiceLink after unblocking flushes the whole backlog: 25 * 80 = 2000 'x' bytes.
    EXPECT_EQ(std::count(m_out.begin(), m_out.end(), 'x'), 25 * 80);
}

// Runs one print job through start, data and end. raw selects the start argument 1 rather than 0,
// and the data is a one-dimensional VT_UI1 safe array of bytes copies of fill.
void PrintJob(IThinClientSession& session, size_t bytes, BYTE fill, bool raw) {
    session.SendPrintStart(raw ? 1 : 0);
    CComVariant data;
    data.vt = VT_ARRAY | VT_UI1;
    data.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes));
    void* p = nullptr;
    SafeArrayAccessData(data.parray, &p);
    std::fill_n(static_cast<BYTE*>(p), bytes, fill);
    SafeArrayUnaccessData(data.parray);
    session.SendPrintData(&data);
    session.SendPrintEnd();
}

std::vector<BYTE> Be32(DWORD v) {
    return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}

TEST_F(SessionTest, ExitWaitsForQueuedPrintOutput) {
    // Print output is spooled in the Spool folder under the installation directory named in the
    // registry. The folder is created and registered first.
    const std::string install = qrt::test::TestHome() + "/install";
    std::filesystem::create_directories(install + "/Spool");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis Vendrel", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "Installation Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                  static_cast<DWORD>(install.size() + 1));
    RegCloseKey(key);

    // Rate 9 lets each TC_PRINT_DATA carry up to 4093 bytes.
    ClientSends({13, 9}); // the fastest rate: whole 4093-byte chunks
    PrintJob(m_session, 3, 'a', true);
    PrintJob(m_session, 5000, 'p', false);
    m_session.ServerExit();
    // ServerExit does not disconnect at once. Messages are pumped until the queued print output
    // has gone out and the connection has closed.
    ASSERT_TRUE(PumpUntil([&] { return !m_object->Connected(); }, 10000));

    std::vector<BYTE> expected{TC_PRINT, 4, TC_PRINT, 4, TC_EXIT, TC_PRINT, 16, TC_PRINT, 9};
    auto append = [&](std::vector<BYTE> bytes) {
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    append(Be32(3));
    append({TC_PRINT_DATA});
    append(Be32(3));
    append({'a', 'a', 'a', TC_PRINT_END, TC_PRINT, 8});
    // The 5000-byte job goes out in two data packets, 4093 + 907.
    append(Be32(5000));
    append({TC_PRINT_DATA});
    append(Be32(4093));
    append(std::vector<BYTE>(4093, 'p'));
    append({TC_PRINT_DATA});
    append(Be32(907));
    append(std::vector<BYTE>(907, 'p'));
    append({TC_PRINT_END, TC_EXIT});
    EXPECT_EQ(TakeSent(), expected);
    // The spool folder is empty again after the jobs are sent.
    EXPECT_TRUE(std::filesystem::is_empty(install + "/Spool"));
}

TEST_F(SessionTest, PrintingWithoutASpoolFolderDisablesTheJob) {
    HKEY key = nullptr;
    // With the installation directory unset, no spool folder can be found.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis Vendrel", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValue(key, "Installation Directory");
        RegCloseKey(key);
    }
    PrintJob(m_session, 10, 'x', false);
    const std::vector<BYTE> sent = TakeSent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], TC_MESSAGE_BOX);
    // The job begins with a message box for the client and ends with TC_PRINT 2 and TC_PRINT_END.
    EXPECT_EQ(std::vector<BYTE>(sent.end() - 3, sent.end()), (std::vector<BYTE>{TC_PRINT, 2, TC_PRINT_END}));

    CComVariant notBytes(static_cast<LONG>(42));
    // Data that is not a byte array throws instead of being printed.
    EXPECT_THROW(m_session.SendPrintData(&notBytes), COleDispatchException);
}

TEST_F(SessionTest, InitRefusesARecordThatHandsNoSocketOver) {
    struct Case {
        const char* name;
        std::string record;
    };
    // Each record is passed as raw bytes. Init throws for a name nothing listens on, for one with
    // a path in it, and for an empty record.
    const Case cases[] = {{"nobody listens", "qrtxtc-nobody"}, {"not a name", "../escape"}, {"empty", ""}};
    for (const Case& test : cases) {
        CComVariant record;
        record.vt = VT_ARRAY | VT_UI1;
        record.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(test.record.size()));
        void* bytes = nullptr;
        SafeArrayAccessData(record.parray, &bytes);
        std::copy(test.record.begin(), test.record.end(), static_cast<char*>(bytes));
        SafeArrayUnaccessData(record.parray);
        EXPECT_THROW(m_session.Init(&record, "session", 0), COleDispatchException) << test.name;
    }
}

class ServerSink final
    : public CComObjectImpl<ServerSink, CDispatchImpl<ServerSink, IThinSessionServerEvents>> {
public:
    // An empty table: events reach the sink through the overridden methods.
    static const CDispatchTable<ServerSink>& GetDispatchTable() {
        static const CDispatchTable<ServerSink> table{};
        return table;
    }
    // Counts how often the session reports its client as lost.
    HRESULT ClientConnectionLost() override {
        ++lost;
        return S_OK;
    }
    HRESULT SupportConnectionEnded() override { return S_OK; }
    int lost = 0;
};

TEST_F(SessionTest, APersistingSessionWaitsForItsClient) {
    ServerSink* sink = new ServerSink();
    sink->AddRef();
    m_session.SessionEventsAdvise(static_cast<IDispatch*>(sink));
    static const BYTE optionParms[] = VTS_I4 VTS_VARIANT;
    CComVariant persist(true);
    // DISPID 7 with option 0 and true makes the session persist when its client goes.
    m_session.InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, optionParms, 0L, &persist);
    Cell(2, 3, 'P');
    TakeSent();

    ClientSends({9, 0, 0, 0x20, 0}); // a broken packet ends the connection
    EXPECT_FALSE(m_object->Connected());
    // A persisting session detaches instead of ending, tells the event sink once, and posts no
    // disconnect message to the terminal.
    EXPECT_TRUE(m_object->Detached());
    EXPECT_EQ(sink->lost, 1);
    MSG msg;
    bool told = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        told |= msg.message == RegisterWindowMessage("QRT_VENDREL_REMOTE_DISCONNECT");
    EXPECT_FALSE(told);

    // The client comes back over a new connection and gets the whole screen.
    m_object->AttachLink(std::make_unique<MemoryLink>(&m_in, &m_out, &m_blocked), nullptr);
    static const BYTE attachParms[] = VTS_I4;
    m_session.InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, attachParms, 0L);
    EXPECT_FALSE(m_object->Detached());
    const std::vector<BYTE> sent = TakeSent();
    const std::vector<BYTE> cell{TC_OUTPUT_POSITION, 2, 3, 0x01, 'P'};
    EXPECT_NE(std::search(sent.begin(), sent.end(), cell.begin(), cell.end()), sent.end());
    // Unadvise comes before the sink's last Release, so the session no longer calls the sink after
    // it is freed.
    m_session.SessionEventsUnadvise();
    sink->Release();
}

TEST_F(SessionTest, ASupportViewerWatchesOnlyOnceTheClientAccepts) {
    std::deque<BYTE> supportIn;
    std::vector<BYTE> supportOut;
    bool supportBlocked = false;
    auto link = std::make_unique<MemoryLink>(&supportIn, &supportOut, &supportBlocked);
    MemoryLink* support = link.get();
    // Attaching a viewer only asks the client, with TC_SUPPORT_REQUEST 1. The viewer gets no
    // screen traffic until the client answers.
    m_object->AttachSupportLink(std::move(link), nullptr);
    EXPECT_EQ(TakeSent(), (std::vector<BYTE>{TC_SUPPORT_REQUEST, 1}));
    Cell(0, 0, 'a');
    EXPECT_TRUE(supportOut.empty());

    ClientSends({6, 1});
    EXPECT_TRUE(m_session.IsSupportMode());
    ASSERT_FALSE(supportOut.empty());
    // After the client accepts, the viewer's first packet is TC_SIZE, followed by the screen.
    EXPECT_EQ(supportOut[0], TC_SIZE);
    supportOut.clear();
    TakeSent();

    Cell(0, 1, 'b');
    static const BYTE none[] = "";
    m_session.InvokeHelper(5, DISPATCH_METHOD, VT_EMPTY, nullptr, none); // keep-alive: the client's only
    m_session.InvokeHelper(5, DISPATCH_METHOD, VT_EMPTY, nullptr, none);
    // The cell change goes to both links. The two DISPID 5 calls put a single TC_KEEP_ALIVE on the
    // client link and nothing on the viewer's.
    EXPECT_EQ(supportOut, (std::vector<BYTE>{0x01, 'b'}));
    EXPECT_EQ(TakeSent(), (std::vector<BYTE>{0x01, 'b', TC_KEEP_ALIVE}));

    // A viewer that came back is sent the whole screen again.
    supportOut.clear();
    static const BYTE oneLong[] = VTS_I4;
    // DISPID 8 with 1 resends the whole screen to the viewer, not to the client.
    m_session.InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, oneLong, 1L);
    ASSERT_FALSE(supportOut.empty());
    EXPECT_EQ(supportOut[0], TC_SIZE);
    const std::vector<BYTE> cellB{0x01, 'b'};
    EXPECT_NE(std::search(supportOut.begin(), supportOut.end(), cellB.begin(), cellB.end()), supportOut.end());
    TakeSent();

    // What the viewer sends is never acted on; its close ends support.
    supportIn.insert(supportIn.end(), {1, 0, 0, 'X', 0, 0, 0, 0, 0});
    support->closed = true;
    m_messages.clear();
    // The viewer's key packet produces no message. Reading its close withdraws support with
    // TC_SUPPORT_REQUEST 0.
    m_object->ServiceSupportLink();
    EXPECT_EQ(TakeSent(), (std::vector<BYTE>{TC_SUPPORT_REQUEST, 0}));
    EXPECT_FALSE(m_session.IsSupportMode());
    EXPECT_TRUE(m_messages.empty());
}

class MenuSource final : public CComObjectImpl<MenuSource, IMenuCustomDataSource> {
public:
    // Hands out its own member, so the popup is built from data set up in the test.
    CMenuCustomData* GetMenuCustomData() override { return &data; }
    CMenuCustomData data;
};

TEST_F(SessionTest, CustomCommandsCountOnceTheirPopupWasSent) {
    // Custom entries count only once a popup has offered them, so this one is dropped.
    ClientSends({4, 0x80, 0x00}); // custom entry 0 before any popup
    EXPECT_TRUE(m_messages.empty());

    MenuSource* source = new MenuSource();
    source->AddRef();
    source->data.GetUserEntries().clear();
    auto entry = std::make_unique<CceActionAs>();
    entry->SetTitle("Go");
    source->data.GetUserEntries().push_back(std::move(entry));
    // A second SendPopup with the same source sends TC_SHOW_POPUP_AGAIN 0 instead of the whole
    // popup.
    m_session.SendPopup(static_cast<IUnknown*>(source), 1);
    m_session.SendPopup(static_cast<IUnknown*>(source), 1);
    const std::vector<BYTE> sent = TakeSent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], TC_POPUP);
    EXPECT_EQ(std::vector<BYTE>(sent.end() - 2, sent.end()), (std::vector<BYTE>{TC_SHOW_POPUP_AGAIN, 0}));

    ClientSends({4, 0x80, 0x00});
    // Code 0x8000, custom entry 0, now reaches the window as command 33000.
    EXPECT_EQ(m_messages, (std::vector<Message>{{WM_COMMAND, 33000, 0}}));
    // A null menu source throws.
    EXPECT_THROW(m_session.SendPopup(nullptr, 1), COleDispatchException);
    source->Release();
}

} // namespace
