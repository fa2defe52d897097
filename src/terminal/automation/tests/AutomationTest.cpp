// The session's automation against an in-memory host: the document's members by name, the session
// object and its events, the control interface, and the DDE server's transactions.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "engine/TeDefs.h"
#include "platform/AutomationCalls.h"
#include "platform/CharCase.h"
#include "platform/Clock.h"
#include "platform/GlobalMemory.h"
#include "platform/Module.h"
#include "platform/ProcessLaunch.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/OleDragDrop.h"
#include "platform/ui/TerminationRequest.h"
#include "support/RefusedHostNames.h"
#include "support/TestSupport.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/automation/CDdeTopic.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CTypedTextQueue.h"
#include "terminal/automation/CZnlteATL.h"
#include "terminal/automation/CZnltermDocDispatch.h"
#include "terminal/automation/ScreenPlacement.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/URLLaunch.h"

using namespace qrt::term;
using namespace qrt::term::testing;
using qrt::DecodeIpcFields;
using qrt::EncodeIpcFields;
using qrt::IpcConnection;
using qrt::IpcFields;
using qrt::kTerminalSocketPrefix;

namespace {

// Calls a member by name as an automation client does: arguments in their declared order.
HRESULT Call(IDispatch* object, const char* name, WORD kind, std::vector<CComVariant> args,
             CComVariant* result = nullptr) {
    std::u16string member = Utf8ToUtf16(name);
    LPOLESTR names[] = {member.data()};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr))
        return hr;
    std::reverse(args.begin(), args.end());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                      static_cast<UINT>(args.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    CComVariant ignored;
    return object->Invoke(id, IID_NULL, 0, kind, &params, result ? result : &ignored, nullptr, nullptr);
}

CString Text(IDispatch* object, const char* property) {
    CComVariant value;
    EXPECT_EQ(Call(object, property, DISPATCH_PROPERTYGET, {}, &value), S_OK) << property;
    return value.vt == VT_BSTR ? BstrToText(value.bstrVal) : CString();
}

bool True(IDispatch* object, const char* method, std::vector<CComVariant> args = {}) {
    CComVariant value;
    return Call(object, method, DISPATCH_METHOD, std::move(args), &value) == S_OK && value.vt == VT_BOOL &&
           value.boolVal != VARIANT_FALSE;
}

class Sink final : public CComObjectImpl<Sink, IZNLEmulatorNotifications> {
public:
    HRESULT ScreenUpdate(SHORT top, SHORT left, SHORT bottom, SHORT right, BSTR text,
                         VARIANT attributes) override {
        LONG low = 0, high = -1;
        SafeArrayGetLBound(attributes.parray, 1, &low);
        SafeArrayGetUBound(attributes.parray, 1, &high);
        updates.push_back({top, left, bottom, right, BstrToText(text), high - low + 1});
        return S_OK;
    }
    HRESULT Scrolled(SHORT, SHORT) override { return S_OK; }
    HRESULT LinesChanged(SHORT lines) override {
        seen.push_back("lines " + std::to_string(lines));
        return S_OK;
    }
    HRESULT ColumnsChanged(SHORT columns) override {
        seen.push_back("columns " + std::to_string(columns));
        return S_OK;
    }
    HRESULT Connected() override {
        seen.push_back("connected");
        return S_OK;
    }
    HRESULT Disconnected() override {
        seen.push_back("disconnected");
        return S_OK;
    }
    struct Update {
        int top, left, bottom, right;
        CString text;
        LONG attributes;
    };
    std::vector<Update> updates;
    std::vector<std::string> seen;
};

class Organiser final : public CComObjectImpl<Organiser, IOrganiser> {
public:
    HRESULT SessionConnected(LPCSTR, LPCSTR, LPCSTR url, LONG) override {
        connected.push_back(url);
        return S_OK;
    }
    HRESULT AddToHotlist(LPCSTR, LPCSTR) override { return S_OK; }
    HRESULT AddToBriefcase(LPCSTR, LPCSTR) override { return S_OK; }
    HRESULT Reserved4() override { return S_OK; }
    HRESULT OpenURL(LPCSTR url) override {
        urls.push_back(url);
        return S_OK;
    }
    std::vector<CString> urls;
    std::vector<CString> connected;
};

class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_previousClock = qrt::SetClock(&m_clock);
        CSessionAutomation::Install();
        CDdeServer::Initialize();
        m_document = std::make_unique<CZnltermDoc>();
        m_document->SetComms(&m_comms);
        ASSERT_TRUE(m_document->OnNewDocument());
        GiveConnection(*m_document);
        m_automation = CSessionAutomation::Find(*m_document);
        ASSERT_NE(m_automation, nullptr);
        m_dispatch = m_automation->GetDispatch();
    }
    void TearDown() override {
        m_dispatch.Release();
        if (m_document)
            m_document->CloseConnection(TRUE);
        m_document.reset();
        CDdeServer::SetAdviseSink(nullptr);
        CDdeServer::Uninitialize();
        CZnltermDoc::SetSessionWatcherFactory(nullptr);
        qrt::SetClock(m_previousClock);
    }
    void HostShows(const std::string& bytes, const std::string& expected) {
        m_comms.HostSends(bytes);
        ASSERT_TRUE(PumpUntil([&] {
            return ScreenText(m_document->GetTeData()).find(expected) != std::string::npos;
        })) << ScreenText(m_document->GetTeData());
    }
    CComPtr<IZNLSession> SessionObject() {
        CComVariant value;
        EXPECT_EQ(Call(m_dispatch, "GrabATLObject", DISPATCH_METHOD, {}, &value), S_OK);
        CComPtr<IZNLSession> session;
        if (value.vt == VT_DISPATCH && value.pdispVal)
            value.pdispVal->QueryInterface(IZNLSession::Iid, reinterpret_cast<void**>(&session));
        return session;
    }
    DdeAnswer Dde(UINT type, HCONV conversation, const CString& item = "", const CString& data = "",
                  const CString& topic = "") {
        return CDdeServer::DdeServerCallback(type, CF_TEXT, conversation, topic, item, data);
    }
    // Sends a request over the automation socket and waits for its reply while this thread serves it.
    IpcFields Ask(IpcConnection& client, const IpcFields& request) {
        IpcFields reply;
        client.Send(EncodeIpcFields(request)); // a refused client's reply may be there all the same
        std::vector<BYTE> message;
        PumpUntil([&] { return client.Receive(message, 0) || GetLastError() != ERROR_TIMEOUT; });
        DecodeIpcFields(message, reply);
        return reply;
    }
    HCONV Converse(HCONV conversation) {
        const CString topic = "\"" + Utf8ToUpper(m_document->GetPathName()) + "\"";
        EXPECT_TRUE(Dde(XTYP_CONNECT, conversation, "", "", topic).result);
        Dde(XTYP_CONNECT_CONFIRM, conversation, "", "", topic);
        return conversation;
    }

    TestKeyMapFactory m_keyMaps;
    qrt::ManualClock m_clock;
    qrt::Clock* m_previousClock = nullptr;
    MemoryComms m_comms;
    std::unique_ptr<CZnltermDoc> m_document;
    CSessionAutomation* m_automation = nullptr;
    CComPtr<IDispatch> m_dispatch;
};

TEST_F(AutomationTest, DocumentMembersAnswerByNameAtTheirPositions) {
    const std::pair<const char*, DISPID> members[] = {
        {"szWriteBuffer", 1},      {"szReadBuffer", 2},  {"OpenFile", 3},         {"Connect", 4},
        {"Disconnect", 5},         {"ShowWindow", 6},    {"MoveWindow", 7},       {"Quit", 8},
        {"SetStreamMode", 9},      {"RetrieveData", 10}, {"ResetStreamMode", 11}, {"SendData", 12},
        {"GetRectChars", 13},      {"LaunchURL", 14},    {"GrabATLObject", 15},   {"GrabTSObject", 16},
        {"IsAutoConnect", 19},     {"username", 20},     {"RemoteHostName", 21},  {"ProtocolName", 22},
        {"BlockingConnection", 23}};
    for (const auto& [name, expected] : members) {
        std::u16string text = Utf8ToUtf16(name);
        LPOLESTR names[] = {text.data()};
        DISPID id = 0;
        EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
        EXPECT_EQ(id, expected) << name;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (DISPID reserved : {17, 18})
        EXPECT_EQ(
            m_dispatch->Invoke(reserved, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

    // A client's host gets the judgement a typed one gets; refused, it changes nothing.
    std::vector<const char*> refusedNames = {"[::1]:23", "127.0.0.1:23", "-1", "telnet://127.0.0.1:0"};
    for (const auto& [name, reason] : qrt::test::kRefusedHostNames)
        refusedNames.push_back(name);
    for (const char* refused : refusedNames) {
        EXPECT_EQ(Call(m_dispatch, "RemoteHostName", DISPATCH_PROPERTYPUT, {CComVariant(refused)}),
                  DISP_E_EXCEPTION)
            << refused;
        EXPECT_EQ(SessionObject()->put_HostName(CComBSTR(refused)), E_INVALIDARG) << refused;
        EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "host.example") << refused;
    }
    ASSERT_EQ(SessionObject()->put_HostName(CComBSTR("::1")), S_OK);
    EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "::1");
    ASSERT_EQ(Call(m_dispatch, "RemoteHostName", DISPATCH_PROPERTYPUT, {CComVariant("far.example")}), S_OK);
    ASSERT_EQ(Call(m_dispatch, "UserName", DISPATCH_PROPERTYPUT, {CComVariant("ann")}), S_OK);
    ASSERT_EQ(Call(m_dispatch, "ProtocolName", DISPATCH_PROPERTYPUT, {CComVariant("ssh")}), S_OK);
    EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "far.example");
    EXPECT_EQ(Text(m_dispatch, "UserName"), "ann");
    EXPECT_EQ(Text(m_dispatch, "ProtocolName"), "ssh");

    const std::pair<DWORD, bool> startups[] = {{CZnltermDoc::kStartupNone, false},
                                               {CZnltermDoc::kStartupAutoConnect, true},
                                               {CZnltermDoc::kStartupAutoReplay, true}};
    for (const auto& [option, expected] : startups) {
        m_document->m_Session.startupOption = option;
        EXPECT_EQ(True(m_dispatch, "IsAutoConnect"), expected) << option;
    }
}

TEST_F(AutomationTest, HostDataAndTheScreenThroughTheDocument) {
    // Opened in stream mode, the connection has no reader: the client reads it itself.
    ASSERT_TRUE(True(m_dispatch, "SetStreamMode"));
    ASSERT_TRUE(True(m_dispatch, "Connect"));
    EXPECT_EQ(m_document->GetReadThread(), nullptr);
    m_comms.HostSends(std::string("stream\0ed", 9));
    ASSERT_TRUE(True(m_dispatch, "RetrieveData"));
    EXPECT_EQ(Text(m_dispatch, "szReadBuffer"), CString("stream\0ed", 9)) << "read whole, NUL included";
    EXPECT_NE(ScreenText(m_document->GetTeData()).find("stream"), std::string::npos) << "the screen follows";
    ASSERT_TRUE(True(m_dispatch, "ResetStreamMode"));
    EXPECT_NE(m_document->GetReadThread(), nullptr);

    HostShows("\x1b[2J\x1b[Hfirst line", "first line");
    ASSERT_TRUE(True(
        m_dispatch, "GetRectChars",
        {CComVariant(SHORT(0)), CComVariant(SHORT(0)), CComVariant(SHORT(200)), CComVariant(SHORT(200))}));
    const CString screen = Text(m_dispatch, "szReadBuffer");
    EXPECT_EQ(screen.size(), 24u * 80u) << "every row, limited to the page, run together";
    EXPECT_EQ(screen.substr(0, 10), "first line");
    ASSERT_TRUE(
        True(m_dispatch, "GetRectChars",
             {CComVariant(SHORT(6)), CComVariant(SHORT(0)), CComVariant(SHORT(4)), CComVariant(SHORT(1))}));
    EXPECT_EQ(Text(m_dispatch, "szReadBuffer"), "line");

    ASSERT_EQ(Call(m_dispatch, "szWriteBuffer", DISPATCH_PROPERTYPUT, {CComVariant("ls -l")}), S_OK);
    ASSERT_TRUE(True(m_dispatch, "SendData"));
    EXPECT_NE(m_comms.Written().find("ls -l"), std::string::npos);
    EXPECT_EQ(Text(m_dispatch, "szWriteBuffer"), "");
    ASSERT_TRUE(True(m_dispatch, "Disconnect"));
    EXPECT_FALSE(True(m_dispatch, "Disconnect")) << "nothing left to disconnect";
}

// A client reading the connection itself learns that a serial line or modem has gone when it counts what
// has arrived: the call fails and the session ends, as the reader's failed read ends it.
TEST_F(AutomationTest, RetrieveDataOnALineThatHasGoneEndsTheSession) {
    ASSERT_TRUE(True(m_dispatch, "SetStreamMode"));
    ASSERT_TRUE(True(m_dispatch, "Connect"));
    m_comms.Lose();
    EXPECT_FALSE(True(m_dispatch, "RetrieveData"));
    EXPECT_FALSE(m_document->IsConnected());
}

// A client reading the connection itself reads only what has arrived: on a connection whose reads wait
// for the host (as a serial line's do) the call still answers at once. Outside stream mode, and while the
// reader has not yet paused, the reader owns the connection and the call reads nothing.
TEST_F(AutomationTest, RetrieveDataNeverWaitsForTheHost) {
    // Should a call wait for the host after all, the host floods every read in the end (one answer would
    // free only one of two waiting reads) and the test fails.
    struct Rescue {
        explicit Rescue(MemoryComms& host) : comms(host) {}
        MemoryComms& comms;
        std::mutex lock;
        std::condition_variable done;
        bool over = false;
        std::thread thread{[this] {
            std::unique_lock guard(lock);
            if (!done.wait_for(guard, std::chrono::milliseconds(qrt::test::Scaled(20000)),
                               [this] { return over; }))
                comms.SetMode(MemoryComms::Mode::Flood);
        }};
        ~Rescue() {
            {
                std::lock_guard guard(lock);
                over = true;
            }
            done.notify_all();
            thread.join();
        }
    } rescue(m_comms);
    const auto retrieved = [&]() -> std::optional<CString> {
        if (!True(m_dispatch, "RetrieveData"))
            return std::nullopt;
        return Text(m_dispatch, "szReadBuffer");
    };

    ASSERT_TRUE(True(m_dispatch, "Connect"));
    CReadThread* reader = m_document->GetReadThread();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
    ASSERT_EQ(retrieved(), std::nullopt) << "outside stream mode";
    EXPECT_EQ(m_comms.ReadsInProgress(), 1) << "only the reader reads";

    ASSERT_TRUE(True(m_dispatch, "SetStreamMode"));
    EXPECT_EQ(retrieved(), CString()) << "the reader has not paused yet";
    HostShows("first", "first");
    ASSERT_TRUE(PumpUntil([&] { return reader->State() == ReaderShared::State::Paused; }));
    EXPECT_EQ(retrieved(), CString()) << "nothing has arrived";
    m_comms.HostSends("second");
    EXPECT_EQ(retrieved(), CString("second"));
    EXPECT_NE(ScreenText(m_document->GetTeData()).find("second"), std::string::npos);

    ASSERT_TRUE(True(m_dispatch, "ResetStreamMode"));
    EXPECT_EQ(retrieved(), std::nullopt) << "the reader reads again";
    HostShows("third", "third");
}

// The program is stopped (SIGTERM) while OpenFile asks whether to close the session's connection: the
// box's default Yes is nobody's word, so the session stays as it was and OpenFile answers that the file
// was not opened.
QRT_TEST_CHILD(OpenFileStoppedAtItsBox) {
    qrt::ui::ResetAutomation();
    TestKeyMapFactory keyMaps;
    MemoryComms comms;
    CSessionAutomation::Install();
    const std::string& path = args.at(0);
    {
        CZnltermDoc other;
        if (!other.OnNewDocument())
            return 10;
        GiveConnection(other, "other.example");
        if (!other.OnSaveDocument(path.c_str()))
            return 11;
    }
    CZnltermDoc document;
    document.SetComms(&comms);
    if (!document.OnNewDocument())
        return 12;
    GiveConnection(document);
    CComPtr<IDispatch> dispatch = CSessionAutomation::Find(document)->GetDispatch();
    if (!True(dispatch, "Connect"))
        return 13;
    qrt::ui::CloseMainWindowOnTerminate();
    int boxes = 0;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](qrt::ui::ModalWindow&) {
        ++boxes;
        raise(SIGTERM);
        const auto deadline = qrt::test::Deadline(10000);
        while (!qrt::ui::IsProgramEnding() && std::chrono::steady_clock::now() < deadline)
            qrt::ui::ProcessPendingEvents();
    });
    const bool opened = True(dispatch, "OpenFile", {CComVariant(CString(path))});
    if (!qrt::ui::IsProgramEnding() || boxes != 1)
        return 2;
    if (opened)
        return 3;
    if (CString(document.GetConnectInfo()->GetHostName()) != "host.example" || !document.IsConnected())
        return 4;
    document.CloseConnection(TRUE);
    return 0;
}

TEST(AutomationEnding, OpenFileStoppedAtItsBoxOpensNothing) {
    EXPECT_EQ(qrt::test::RunChild("OpenFileStoppedAtItsBox", {qrt::test::TestHome() + "/other.zzt"}, 60000),
              0);
}

TEST_F(AutomationTest, SessionObjectReportsToItsFirstSink) {
    CComPtr<IZNLSession> session = SessionObject();
    ASSERT_NE(session, nullptr);
    CComPtr<IZNLSession> again = SessionObject();
    EXPECT_EQ(session.p, again.p) << "one object per document";
    SHORT lines = 0, columns = 0;
    EXPECT_EQ(session->get_Lines(&lines), S_OK);
    EXPECT_EQ(session->get_Columns(&columns), S_OK);
    EXPECT_EQ(lines, 24);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(session->get_Lines(nullptr), E_POINTER);
    EXPECT_EQ(session->Reserved1(0), E_NOTIMPL);

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(session.QueryInterface(&container.p), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IZNLEmulatorNotifications::Iid, &point), S_OK);
    CComPtr<Sink> first, second;
    first.Attach(new Sink);
    first.p->AddRef();
    second.Attach(new Sink);
    second.p->AddRef();
    DWORD cookie1 = 0, cookie2 = 0;
    ASSERT_EQ(point->Advise(static_cast<IZNLEmulatorNotifications*>(first.p), &cookie1), S_OK);
    ASSERT_EQ(point->Advise(static_cast<IZNLEmulatorNotifications*>(second.p), &cookie2), S_OK);

    ASSERT_EQ(session->Connect(), S_OK);
    HostShows("\x1b[HQ", "Q");
    const RECT cell{0, 0, 0, 0};
    m_automation->OnSessionHint(TE_HINT_REPAINT_CELLS, &cell);
    ASSERT_FALSE(first->updates.empty());
    const Sink::Update& single = first->updates.back();
    EXPECT_EQ(single.text, "Q");
    EXPECT_EQ(single.attributes, 2) << "cells plus one";
    EXPECT_EQ((std::vector<int>{single.top, single.left, single.bottom, single.right}),
              (std::vector<int>{0, 0, 1, 1}));
    const RECT wide{0, 0, 3, 1};
    m_automation->OnSessionHint(TE_HINT_REPAINT_CELLS, &wide);
    EXPECT_EQ(first->updates.back().text.size(), 8u) << "a wider change keeps its last column and row";
    m_automation->OnSessionHint(TE_HINT_SIZE_CHANGED, nullptr);
    ASSERT_EQ(session->Disconnect(), S_OK);
    EXPECT_EQ(first->seen, (std::vector<std::string>{"connected", "columns 80", "lines 24", "disconnected"}));
    EXPECT_TRUE(second->seen.empty());
    EXPECT_TRUE(second->updates.empty());

    const std::u16string keys = u"typed";
    CComBSTR text;
    text.Attach(SysAllocStringLen(keys.data(), static_cast<UINT>(keys.size())));
    ASSERT_EQ(session->Connect(), S_OK);
    ASSERT_EQ(session->SendKeys(text), S_OK);
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    BYTE* data = nullptr;
    SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data));
    data[0] = 'r', data[1] = 0, data[2] = 'w';
    SafeArrayUnaccessData(bytes);
    CComVariant raw;
    raw.vt = VT_ARRAY | VT_UI1;
    raw.parray = bytes;
    ASSERT_EQ(session->SendData(raw), S_OK);
    EXPECT_NE(m_comms.Written().find(std::string("typedr\0w", 8)), std::string::npos);

    point->Unadvise(cookie1);
    point->Unadvise(cookie2);
    // A session object outliving its document fails cleanly.
    m_document->CloseConnection(TRUE);
    m_document.reset();
    EXPECT_EQ(session->get_Lines(&lines), E_FAIL);
    EXPECT_EQ(session->Connect(), E_FAIL);
}

// Text other programs give the session to type waits in a bounded queue: the call answers at once with
// the first piece out, the rest goes out a piece every 50 ms, texts one after another in the order given
// (never mixed), and a text longer than the queue holds is refused with its reason, nothing of it sent.
TEST_F(AutomationTest, TextsToTypeWaitInABoundedQueueAndTheCallAnswersAtOnce) {
    CComPtr<IZNLSession> session = SessionObject();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->Connect(), S_OK);
    const auto bstr = [](const std::string& text) {
        const std::u16string units(text.begin(), text.end());
        CComBSTR made;
        made.Attach(SysAllocStringLen(units.data(), static_cast<UINT>(units.size())));
        return made;
    };
    const std::string first = std::string(200, 'a') + "\r";
    const std::string second = std::string(120, 'b') + "\r";
    const std::size_t before = m_comms.Written().size();
    ASSERT_EQ(session->SendKeys(bstr(first)), S_OK);
    EXPECT_EQ(m_comms.Written().size() - before, 40u) << "the call waited for its text to go out";
    ASSERT_EQ(Call(m_dispatch, "szWriteBuffer", DISPATCH_PROPERTYPUT, {CComVariant(second.c_str())}), S_OK);
    ASSERT_TRUE(True(m_dispatch, "SendData"));
    for (int step = 0; step < 40 && m_comms.Written().size() - before < first.size() + second.size();
         ++step) {
        m_clock.Advance(CZnltermDoc::kSendPieceGapMs);
        qrt::ui::ProcessPendingEvents();
    }
    EXPECT_EQ(m_comms.Written().substr(before), first + second);

    const std::string huge(CTypedTextQueue::kCapacity + 1, 'h');
    const std::size_t sent = m_comms.Written().size();
    EXPECT_EQ(session->SendKeys(bstr(huge)), E_INVALIDARG);
    CComVariant ignored;
    EXCEPINFO exception{};
    std::u16string member = u"SendKeys";
    LPOLESTR names[] = {member.data()};
    DISPID id = 0;
    ASSERT_EQ(session->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    CComVariant argument(bstr(huge));
    DISPPARAMS params{&argument, nullptr, 1, 0};
    EXPECT_EQ(session->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &ignored, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_NE(BstrToText(exception.bstrDescription).find("too long"), CString::npos);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    EXPECT_EQ(m_comms.Written().size(), sent) << "a refused text was sent in part";
}

TEST_F(AutomationTest, ThinClientObjectComesFromItsModule) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CComVariant none;
    ASSERT_EQ(Call(m_dispatch, "GrabTSObject", DISPATCH_METHOD, {}, &none), S_OK);
    EXPECT_TRUE(none.vt == VT_EMPTY || (none.vt == VT_DISPATCH && !none.pdispVal)) << "no module, no object";
    EXPECT_EQ(m_document->GetTeData()->m_pThinClient, nullptr);

    ASSERT_NE(LoadLibrary("QRTXTC.DLL"), nullptr);
    CComVariant object;
    ASSERT_EQ(Call(m_dispatch, "GrabTSObject", DISPATCH_METHOD, {}, &object), S_OK);
    ASSERT_EQ(object.vt, VT_DISPATCH);
    EXPECT_NE(object.pdispVal, nullptr);
    EXPECT_NE(m_document->GetTeData()->m_pThinClient, nullptr) << "the session's screen goes to it";
    m_document->GetTeData()->m_pThinClient = nullptr;
    object.Clear();
    // The application keeps one thin-client session, which every later session of the process would join.
    CZnltermDoc::DeleteThinClientSession();
    CoUninitialize();
}

// The program has one thin-client object: a new one takes over every session's screen and host printing
// from the one it replaces, which is gone.
TEST_F(AutomationTest, ANewThinClientObjectTakesOverEverySessionsScreenAndPrinter) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_NE(LoadLibrary("QRTXTC.DLL"), nullptr);
    CComVariant first;
    ASSERT_EQ(Call(m_dispatch, "GrabTSObject", DISPATCH_METHOD, {}, &first), S_OK);
    auto second = std::make_unique<CZnltermDoc>();
    ASSERT_TRUE(second->OnNewDocument()); // a session made meanwhile joins the client
    EXPECT_EQ(second->GetTeData()->m_Printer.GetVendrelPrinting(), CZnltermDoc::GetThinClientSession());
    first.Clear();
    CComVariant replacing;
    ASSERT_EQ(Call(m_dispatch, "GrabTSObject", DISPATCH_METHOD, {}, &replacing), S_OK);
    IThinClientSession* now = CZnltermDoc::GetThinClientSession();
    ASSERT_NE(now, nullptr);
    for (CZnltermDoc* document : {m_document.get(), second.get()}) {
        CTeData* data = document->GetTeData();
        EXPECT_EQ(data->m_pThinClient, now) << (document == second.get() ? "second" : "first");
        EXPECT_EQ(data->m_Printer.GetVendrelPrinting(), now)
            << (document == second.get() ? "second" : "first");
        data->m_pThinClient = nullptr;
        data->m_Printer.SetVendrelPrinting(nullptr);
    }
    replacing.Clear();
    second.reset();
    CZnltermDoc::DeleteThinClientSession();
    CoUninitialize();
}

TEST_F(AutomationTest, ControlInterfaceReconnectsAndHandsUrlsToTheOrganiser) {
    CComPtr<IControl> control;
    ASSERT_EQ(m_dispatch.QueryInterface(&control.p), S_OK) << "any interface of the document finds it";
    EXPECT_EQ(control->Reserved1(1, 2, 3, 4), E_FAIL);
    EXPECT_EQ(control->Reserved2(1), E_FAIL);
    EXPECT_EQ(control->Reserved3(1, 2), E_FAIL);
    EXPECT_EQ(control->Reserved4(1), E_FAIL);

    ASSERT_EQ(m_document->OpenConnection(), 1);
    ASSERT_EQ(control->OpenHost("Office", "second.example"), S_OK);
    EXPECT_EQ(m_comms.Opens(), 2) << "the old connection ended and a new one opened";
    EXPECT_TRUE(m_document->IsConnected());
    EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "second.example");
    EXPECT_EQ(control->OpenHost("Office", nullptr), S_OK);
    EXPECT_EQ(m_comms.Opens(), 2) << "no host, nothing done";

    CComPtr<Organiser> organiser;
    organiser.Attach(new Organiser);
    organiser.p->AddRef();
    ASSERT_EQ(control->SetOrganiser(organiser), S_OK);
    EXPECT_TRUE(ExecuteURL("http://example.org/", nullptr, 0));
    EXPECT_EQ(organiser->urls, std::vector<CString>{"http://example.org/"});
    CZnltermDocDispatch::SetRunningEmbedded(TRUE);
    m_document->CloseConnection(TRUE);
    ASSERT_EQ(m_document->OpenConnection(), 1);
    CZnltermDocDispatch::SetRunningEmbedded(FALSE);
    EXPECT_EQ(organiser->connected, std::vector<CString>{"telnet://second.example"});
    m_dispatch.Release();
    m_document.reset();
    EXPECT_EQ(GetOrganiser(), nullptr) << "no organiser outlives its session";
}

// A modem's number and a serial line's label are the session's own names, not host names to look up:
// the control interface's OpenHost and the document's LaunchURL take them as the session's settings do.
TEST_F(AutomationTest, AModemsNumberAndASerialLabelAreTakenAsTheSessionTakesThem) {
    CComPtr<IControl> control;
    ASSERT_EQ(m_dispatch.QueryInterface(&control.p), S_OK);
    CConnectInfo* settings = m_document->GetConnectInfo();
    for (const char* protocol : {"modem", "RS232"}) {
        SCOPED_TRACE(protocol);
        settings->SetProtocolName(protocol);
        ASSERT_EQ(control->OpenHost("Dial", "+4930123"), S_OK);
        EXPECT_STREQ(settings->GetHostName(), "+4930123");
        m_document->CloseConnection(TRUE);
        EXPECT_TRUE(True(m_dispatch, "LaunchURL", {CComVariant("+4930999")}));
        EXPECT_STREQ(settings->GetHostName(), "+4930999");
        m_document->CloseConnection(TRUE);
    }
    // A Telnet session's host is a name to look up: such a text is refused with the reason.
    settings->SetProtocolName("telnet");
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_TRUE(True(m_dispatch, "LaunchURL", {CComVariant("+4930123")}));
    EXPECT_STREQ(settings->GetHostName(), "+4930999");
    EXPECT_NE(shown.find("It was not used."), CString::npos) << shown;
}

TEST_F(AutomationTest, DdeTopicsFollowTheSessionFile) {
    // Every letter of the name in any case: u-umlaut for U-umlaut as a for A.
    const CString folder = qrt::test::TestHome() + "/B\xC3\xBCro";
    std::filesystem::create_directories(folder.c_str());
    const CString path = folder + "/W\xC3\xB6rk.zzt";
    m_document->SetPathName(path.c_str(), FALSE);
    CString lower = "\"" + path + "\"";
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(Dde(XTYP_CONNECT, 1, "", "", lower).result) << "any letter case";
    EXPECT_TRUE(Dde(XTYP_CONNECT, 1, "", "", "\"" + Utf8ToUpper(path) + "\"").result) << "upper case";
    EXPECT_FALSE(Dde(XTYP_CONNECT, 1, "", "", path).result) << "the quotes belong to the name";
    EXPECT_EQ(Dde(XTYP_REQUEST, 99, CDdeServer::kStreamItem).hasData, false) << "unknown conversation";

    HCONV conversation = Converse(2);
    EXPECT_FALSE(Dde(XTYP_REQUEST, conversation, "QRTDDEStream").hasData) << "no advise loop yet";
    EXPECT_FALSE(Dde(XTYP_ADVSTART, conversation, "X1Y1").result) << "not a region";
    for (const char* beyond : {"LX1Y1L4294967297H1", "X4294967297Y1L2H1", "X1Y1L2H99999999999999999999"})
        EXPECT_FALSE(Dde(XTYP_REQUEST, conversation, beyond).hasData) << beyond << ": a number out of range";
    EXPECT_FALSE(CDdeServer::DdeServerCallback(XTYP_ADVSTART, 2, conversation, "", "X1Y1L2H1", "").result)
        << "text only";
    ASSERT_TRUE(Dde(XTYP_ADVSTART, conversation, "qrtddestream").result);

    std::vector<CString> advised;
    CDdeServer::SetAdviseSink([&](const CString&, const CString& item) { advised.push_back(item); });
    ASSERT_EQ(m_document->OpenConnection(), 1);
    HostShows(std::string("one\0two", 7), "one");
    ASSERT_FALSE(advised.empty());
    EXPECT_EQ(Dde(XTYP_ADVREQ, conversation, "QRTDDEStream").data, CString("one\0two", 7)) << "whole block";
    EXPECT_EQ(Dde(XTYP_REQUEST, conversation, "QRTDDEStream").data, CString("one\0two", 7));
    EXPECT_EQ(Dde(XTYP_REQUEST, conversation, "QRTDDEStream").data, "") << "emptied by the request";
    EXPECT_TRUE(Dde(XTYP_ADVSTOP, conversation, "QRTDDEStream").result);
    EXPECT_TRUE(Dde(XTYP_ADVSTOP, conversation, "QRTDDEStream").result) << "a stop without a link";

    // The stream outlives its links: the next conversation's link is advised what comes from then on.
    const CDdeItem* stream = m_automation->GetDdeTopic().FindItem("QRTDDEStream");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->m_bRegion);
    EXPECT_EQ(stream->m_nLinks, 0);
    HCONV next = Converse(3);
    ASSERT_TRUE(Dde(XTYP_ADVSTART, next, "QRTDDEStream").result);
    ASSERT_TRUE(Dde(XTYP_ADVSTART, next, "QRTDDEStream").result);
    EXPECT_EQ(stream->m_nLinks, 1) << "one link a conversation";
    advised.clear();
    HostShows("three", "three");
    EXPECT_EQ(std::count(advised.begin(), advised.end(), "QRTDDEStream"), 1);
    EXPECT_EQ(Dde(XTYP_REQUEST, next, "QRTDDEStream").data, "three");
    Dde(XTYP_DISCONNECT, next);
    EXPECT_EQ(stream->m_nLinks, 0);
    EXPECT_EQ(m_automation->GetDdeTopic().FindItem("QRTDDEStream"), stream);
}

// A region item is read whole, counted from the first cell: anything else names no region.
TEST_F(AutomationTest, DdeRegionNamesAreReadWholeFromTheFirstCell) {
    HCONV conversation = Converse(9);
    const std::pair<const char*, bool> names[] = {
        {"X1Y1L5H1", true},
        {"LX1Y1L-5H2", true},
        {"X500Y500L5H5", true},
        {"X1Y1L5H1junk", false},
        {"X1Y1L5H1 ", false},
        {"LX1Y1L5H1)", false},
        {"X0Y1L5H1", false},
        {"X1Y0L5H1", false},
        {"X-2147483648Y1L5H1", false},
        {"X1Y-2147483648L5H1", false},
        {"LX-2147483648Y-2147483648L5H1", false},
    };
    for (const auto& [name, named] : names) {
        EXPECT_EQ(Dde(XTYP_REQUEST, conversation, name).hasData, named) << name;
        EXPECT_EQ(Dde(XTYP_ADVSTART, conversation, name).result != 0, named) << name;
    }
}

TEST_F(AutomationTest, DdeRegionItemsAreSharedAndAdvisedOnChange) {
    HCONV a = Converse(10);
    HCONV b = Converse(11);
    ASSERT_TRUE(Dde(XTYP_ADVSTART, a, "X1Y1L80H1").result);
    ASSERT_TRUE(Dde(XTYP_ADVSTART, b, "X1Y1L80H1").result);
    ASSERT_NE(m_automation->GetDdeTopic().FindItem("X1Y1L80H1"), nullptr);
    EXPECT_EQ(m_automation->GetDdeTopic().FindItem("X1Y1L80H1")->m_nLinks, 2);
    ASSERT_TRUE(Dde(XTYP_ADVSTART, a, "X500Y500L5H5").result) << "limited to an empty region at the edge";
    EXPECT_EQ(m_automation->GetDdeTopic().FindItem("X500Y500L5H5")->m_strCurrent, "");

    std::vector<CString> advised;
    CDdeServer::SetAdviseSink([&](const CString&, const CString& item) { advised.push_back(item); });
    ASSERT_EQ(m_document->OpenConnection(), 1);
    HostShows("\x1b[Hrow one\r\nrow two", "row two");
    ASSERT_EQ(std::count(advised.begin(), advised.end(), "X1Y1L80H1"), 1);
    const CString row = Dde(XTYP_ADVREQ, a, "X1Y1L80H1").data;
    EXPECT_EQ(row.size(), 80u);
    EXPECT_EQ(row.substr(0, 8), "row one ");
    EXPECT_EQ(Dde(XTYP_REQUEST, a, "X1Y1L3H2").data, "row\r\nrow") << "a block, rows joined by CR LF";
    EXPECT_EQ(Dde(XTYP_REQUEST, a, "LX5Y1L3H2").data.substr(0, 4), "one ") << "line order runs on";
    // In line order the last row may end left of the first column, as a selection made backwards does.
    const CString rest = "w one" + CString(73, ' ');
    EXPECT_EQ(Dde(XTYP_REQUEST, a, "LX3Y1L-2H2").data, rest + "\r\n");
    EXPECT_EQ(Dde(XTYP_REQUEST, a, "LX3Y1L-1H2").data, rest + "\r\nr");
    EXPECT_EQ(Dde(XTYP_REQUEST, a, "LX3Y1L-80H2").data, rest + "\r\n") << "ends before the row's first cell";
    EXPECT_EQ(Dde(XTYP_REQUEST, a, "LX5Y2L-1H1").data, "") << "on one row: nothing";
    EXPECT_EQ(Dde(XTYP_REQUEST, a, "X5Y2L-1H1").data, "") << "a block of no width";
    ASSERT_TRUE(Dde(XTYP_ADVSTART, a, "LX3Y1L-2H2").result);
    EXPECT_EQ(m_automation->GetDdeTopic().FindItem("LX3Y1L-2H2")->m_strCurrent, rest + "\r\n");

    EXPECT_TRUE(Dde(XTYP_ADVSTOP, a, "X1Y1L80H1").result);
    EXPECT_TRUE(Dde(XTYP_ADVSTOP, a, "X1Y1L80H1").result);
    EXPECT_NE(m_automation->GetDdeTopic().FindItem("X1Y1L80H1"), nullptr) << "a stray stop takes no link";
    Dde(XTYP_DISCONNECT, b);
    EXPECT_EQ(m_automation->GetDdeTopic().FindItem("X1Y1L80H1"), nullptr);
    // A conversation's end takes every link it had, not only its last.
    HCONV c = Converse(12);
    ASSERT_TRUE(Dde(XTYP_ADVSTART, c, "X1Y1L4H1").result);
    ASSERT_TRUE(Dde(XTYP_ADVSTART, c, "X1Y2L4H1").result);
    Dde(XTYP_DISCONNECT, c);
    EXPECT_EQ(m_automation->GetDdeTopic().FindItem("X1Y1L4H1"), nullptr);
    EXPECT_EQ(m_automation->GetDdeTopic().FindItem("X1Y2L4H1"), nullptr);
}

TEST_F(AutomationTest, DdePokeAndExecute) {
    HCONV conversation = Converse(20);
    ASSERT_EQ(m_document->OpenConnection(), 1);
    const std::pair<std::string, std::string> pokes[] = {
        {"ls\r\n", "ls"},
        {"a\r\nb\r\n", "a\nb"},
        // The text is a C string: it ends at its first NUL.
        {std::string("x\0y", 3), "x"},
        {std::string("#a\0bc\r", 6), "#a"},
        {std::string("end\0", 4), "end"},
    };
    for (const auto& [poked, sent] : pokes) {
        const size_t before = m_comms.Written().size();
        EXPECT_EQ(Dde(XTYP_POKE, conversation, "any", poked).result, DDE_FACK);
        EXPECT_EQ(m_comms.Written().substr(before), sent) << poked;
    }
    const std::pair<std::string, bool> commands[] = {
        {"[MOVE(10,20,640,480)]", true},
        {"[MOVE(10,20)]", false},
        {"[move(1,2,3,4)]", false},
        {"[SHOW(1)]", true},
        {"[SHOW]", false},
        {"SHOW(1)", false},
        {"[SHOW(1", false},
        {std::string("[SHOW(1\0)]", 11), false},
        {"[SHOWN(1)]", false},
        // Only the first command is read: what follows its arguments or its ']' is not looked at.
        {"[SHOW(1)", true},
        {"[SHOW(1)x]", true},
        {"[SHOW(1)]junk", true},
        {"[SHOW(1)][ABORT]", true},
        {std::string("[SHOW(1)]\0", 10), true},
        {"[SHOW( 5 )]", true},
        {"[SHOW(1x)]", true},
        {"[SHOW(x)]", false},
        {"[SHOW(-1)]", false},
        {"[SHOW(11)]", false},
        {"[MOVE(10,20,640,480junk)]", true},
        {"[MOVE(10,20,640,480)", true},
        {"[MOVE(10,20,640 480)]", false},
        // A window of no size is no window: it would stay off the screen until the next MOVE.
        {"[MOVE(0,0,0,0)]", false},
        {"[MOVE(10,20,640,-480)]", false},
        {"[MOVE(10,20,1,1)]", true},
        {"[MOVE(" + std::string(130, ' ') + "1,2,3,4)]", false},
        // Numbers beyond their range are refused, not wrapped to small ones.
        {"[SHOW(4294967297)]", false},
        {"[MOVE(10,20,4294967936,480)]", false},
        {"[MOVE(-2147483649,20,640,480)]", false},
        {"[ABORT]", true},
    };
    for (const auto& [command, processed] : commands)
        EXPECT_EQ(Dde(XTYP_EXECUTE, conversation, "", command).result, processed ? DDE_FACK : 0u) << command;
}

// A main window that counts the closes that reach it, and stays.
class CCountingFrame : public CFrameWnd {
public:
    int closes = 0;
    afx_msg void OnClose() { ++closes; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCountingFrame, CFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

// Stands in for the rules editor: runs until told to end.
QRT_TEST_CHILD(StandInRulesEditorForTheClose) {
    static_cast<void>(args);
    for (;;)
        pause();
}

// A close that waits for the person's answer about unsaved changes, or that the open rules editor
// refuses, is not done when a client's Quit or DDE ABORT returns: Quit answers FALSE and the execute is
// refused, at once, rather than TRUE for a close that does not come or no answer while a question waits.
TEST_F(AutomationTest, AQuitOrAbortThatTheCloseWouldHoldIsAnsweredFalseAtOnce) {
    CWinApp app("held");
    auto* frame = new CCountingFrame; // deletes itself as its window goes
    ASSERT_TRUE(frame->Create(nullptr, "held", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}));
    app.m_pMainWnd = frame;
    const HCONV conversation = Converse(22);
    const auto quit = [&] {
        CComVariant answer;
        EXPECT_EQ(Call(m_dispatch, "Quit", DISPATCH_METHOD, {}, &answer), S_OK);
        return answer.vt == VT_BOOL ? answer.boolVal != VARIANT_FALSE : answer.lVal != 0;
    };
    AfxOleSetUserCtrl(TRUE);
    m_document->SetModifiedFlag(TRUE);
    EXPECT_FALSE(quit()) << "changed";
    EXPECT_EQ(Dde(XTYP_EXECUTE, conversation, "", "[ABORT]").result, 0u) << "changed";
    // The closes are the person's to answer.
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame->closes, 2);
    // Nobody at the window: the terminal answers the question itself, and the close is done.
    AfxOleSetUserCtrl(FALSE);
    EXPECT_FALSE(m_document->IsCloseHeld());
    AfxOleSetUserCtrl(TRUE);
    m_document->SetModifiedFlag(FALSE);
    EXPECT_FALSE(m_document->IsCloseHeld());

    int editor = 0;
    ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        editor = qrt::test::StartChild("StandInRulesEditorForTheClose");
        WatchStartedProgram(editor, request.ended);
        return kLaunchStarted;
    });
    m_document->OnRulesEditor();
    ASSERT_FALSE(m_document->GetRulesEditorFile().empty());
    EXPECT_FALSE(quit()) << "rules editor open";
    EXPECT_EQ(Dde(XTYP_EXECUTE, conversation, "", "[ABORT]").result, 0u) << "rules editor open";
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame->closes, 4);
    m_document->DeleteContents(); // ends the editor
    SetProcessLauncher(previous);
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    qrt::test::WaitChild(editor);
}

// The document's MoveWindow takes the numbers DDE MOVE takes and places by the same rule: a place beyond
// a short's range is limited as MOVE limits it, not refused.
TEST_F(AutomationTest, MoveWindowTakesTheNumbersMoveTakes) {
    HCONV conversation = Converse(21);
    const struct {
        LONG x, y, width, height;
        bool placed;
    } moves[] = {
        {40000, -40000, 640, 480, true}, {10, 20, 70000, 70000, true}, {-2147483647, 0, 5, 5, true},
        {0, 0, 0, 480, false},           {0, 0, 640, -1, false},
    };
    for (const auto& m : moves) {
        const std::string move = "[MOVE(" + std::to_string(m.x) + "," + std::to_string(m.y) + "," +
                                 std::to_string(m.width) + "," + std::to_string(m.height) + ")]";
        EXPECT_EQ(True(m_dispatch, "MoveWindow",
                       {CComVariant(m.x), CComVariant(m.y), CComVariant(m.width), CComVariant(m.height)}),
                  m.placed)
            << move;
        EXPECT_EQ(Dde(XTYP_EXECUTE, conversation, "", move).result, m.placed ? DDE_FACK : 0u) << move;
    }
    EXPECT_TRUE(True(
        m_dispatch, "MoveWindow",
        {CComVariant(SHORT(10)), CComVariant(SHORT(20)), CComVariant(SHORT(640)), CComVariant(SHORT(480))}))
        << "a client's shorts as before";
}

// The write buffer takes a client's text, or its bytes: either is read as UTF-8 or, when it is not, as
// Latin-1; a text over the socket that is not UTF-8 is Latin-1 as well, never replacement characters.
TEST_F(AutomationTest, TheWriteBufferKeepsWhatAClientGaveIt) {
    CAutomationServer server;
    ASSERT_TRUE(server.Start()) << GetLastError();
    auto client = IpcConnection::Connect(CAutomationServer::SocketName());
    ASSERT_TRUE(client);
    const std::pair<CString, CString> puts[] = {
        {"s#\xFC\r", "#\xC3\xBC\r"},
        {"b#\xFC\r", "#\xC3\xBC\r"},
        {"b#\xC3\xBC\r", "#\xC3\xBC\r"},
        {"s#\xC3\xBC\r", "#\xC3\xBC\r"},
        {"b", ""},
    };
    for (const auto& [given, kept] : puts) {
        EXPECT_EQ(Ask(*client, {"invoke", "document", "put", "szWriteBuffer", given}), (IpcFields{"ok", ""}))
            << given;
        EXPECT_EQ(Ask(*client, {"invoke", "document", "get", "szWriteBuffer"}), (IpcFields{"ok", kept}))
            << given;
    }
    // A text for the host ends at its first NUL, as typed text does.
    ASSERT_EQ(m_document->OpenConnection(), 1);
    EXPECT_EQ(Ask(*client, {"invoke", "document", "put", "szWriteBuffer", CString("b#a\0bc\r", 7)}),
              (IpcFields{"ok", ""}));
    const size_t before = m_comms.Written().size();
    EXPECT_EQ(Ask(*client, {"invoke", "document", "method", "SendData"}), (IpcFields{"ok", "TRUE"}));
    ASSERT_TRUE(PumpUntil([&] { return m_comms.Written().size() > before; }));
    EXPECT_EQ(m_comms.Written().substr(before), "#a");
}

// A client's placement is kept where the window is shown with its title bar on one of the screens, moved
// as little as that needs.
TEST(ScreenPlacement, APlacementKeepsTheTitleBarOnAScreen) {
    const RECT left{-1280, 0, 0, 1024}, main{0, 0, 1024, 768}, right{1024, 0, 2304, 1024};
    struct Case {
        std::vector<RECT> screens;
        std::vector<int> asked, placed; // x, y, width, height
    };
    const Case cases[] = {
        {{main}, {10, 20, 640, 480}, {10, 20, 640, 480}},
        {{main}, {0, 0, 1, 1}, {0, 0, 136, 39}},
        {{main}, {-640, -480, 640, 480}, {-504, 0, 640, 480}},
        {{main}, {5000, 4000, 300, 200}, {888, 748, 300, 200}},
        {{main}, {0, 0, 5000, 4000}, {0, 0, 1024, 768}},
        {{main}, {-2147483647, -2147483647, 5, 5}, {0, 0, 136, 39}},
        {{main}, {2147483647, 2147483647, 2147483647, 2147483647}, {888, 748, 1024, 768}},
        // Beside a taller screen: below the smaller one is on the taller one, or back on the smaller one.
        {{main, right}, {1100, 900, 400, 300}, {1100, 900, 400, 300}},
        {{main, right}, {100, 900, 400, 300}, {100, 748, 400, 300}},
        {{main, right}, {0, 0, 3000, 2000}, {0, 0, 2304, 1024}},
        {{main, left}, {-1000, 500, 400, 300}, {-1000, 500, 400, 300}},
        {{main, left}, {-1000, 900, 400, 300}, {-1000, 900, 400, 300}},
        {{main, left}, {100, 900, 400, 300}, {100, 748, 400, 300}},
    };
    for (const Case& c : cases) {
        std::vector<int> placed = c.asked;
        FitToScreens(c.screens, SIZE{136, 39}, 20, placed[0], placed[1], placed[2], placed[3]);
        EXPECT_EQ(placed, c.placed) << c.asked[0] << "," << c.asked[1] << " " << c.asked[2] << "x"
                                    << c.asked[3] << " on " << c.screens.size() << " screens";
    }
}

TEST_F(AutomationTest, LinkFormatNamesTheRegionAndFitsItsBlock) {
    const CString path = qrt::test::TestHome() + "/linked.zzt";
    m_document->SetPathName(path.c_str(), FALSE);
    Converse(30); // names the topic after the file
    COleDataSource source;
    ASSERT_TRUE(m_automation->GetDdeTopic().AddLinkFormat(source, RECT{0, 1, 3, 5}, TRUE));
    source.SetClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE block = GetClipboardData(RegisterClipboardFormat("Link"));
    ASSERT_NE(block, nullptr);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    CString upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    const CString expected =
        CString("QRTTERM") + '\0' + "\"" + upper + "\"" + '\0' + "X1Y2L3H4" + '\0' + '\0';
    EXPECT_EQ(CString(bytes, expected.size()), expected);
    GlobalUnlock(block);
    CloseClipboard();

    m_document->SetPathName((qrt::test::TestHome() + "/" + std::string(300, 'n') + ".zzt").c_str(), FALSE);
    Converse(31);
    COleDataSource tooLong;
    EXPECT_FALSE(m_automation->GetDdeTopic().AddLinkFormat(tooLong, RECT{0, 0, 1, 1}, FALSE))
        << "a topic that does not fit the link's block makes no link";
}

} // namespace

// An argument is "s" and its text or "b" and its bytes; anything else is refused before the member runs.
TEST_F(AutomationTest, TheSocketRefusesArgumentsWithoutTheirKind) {
    CAutomationServer server;
    ASSERT_TRUE(server.Start()) << GetLastError();
    auto client = IpcConnection::Connect(CAutomationServer::SocketName());
    ASSERT_TRUE(client);
    const std::pair<IpcFields, CString> cases[] = {
        {{"invoke", "document", "put", "RemoteHostName", "xfar.example"}, "error"},
        {{"invoke", "document", "put", "RemoteHostName", ""}, "error"},
        {{"invoke", "document", "method", "GetRectChars", "s0", "s0", "s80", "24"}, "error"},
        {{"invoke", "document", "put", "RemoteHostName", "snear.example"}, "ok"},
    };
    for (const auto& [request, expected] : cases) {
        const IpcFields reply = Ask(*client, request);
        ASSERT_FALSE(reply.empty()) << request.back();
        EXPECT_EQ(reply[0], expected) << request.back();
        if (expected == "error") {
            EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "host.example") << "nothing ran";
        }
    }
    EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "near.example");
    // A host no connection can look up is refused with its reason, for the client to show.
    const IpcFields refused = Ask(*client, {"invoke", "document", "put", "RemoteHostName", "s[::1]:23"});
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0], "error");
    EXPECT_NE(refused.back().find("ends in a port"), CString::npos) << refused.back();
    EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "near.example");
    // Given as bytes, a host is judged as its bytes, with the reason: a name of another script is told its
    // ASCII form, a byte that begins no character is named as that byte; taken, it is the text's.
    for (const auto& [object, member] : {std::pair{"document", "RemoteHostName"}, {"session", "HostName"}}) {
        SCOPED_TRACE(member);
        const IpcFields bytes = Ask(*client, {"invoke", object, "put", member, "bb\303\274cher.example"});
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], "error");
        EXPECT_NE(bytes.back().find("typed in its ASCII form, here \"xn--bcher-kva.example\""), CString::npos)
            << bytes.back();
        const IpcFields byte = Ask(*client, {"invoke", object, "put", member, "bb\xff.example"});
        ASSERT_FALSE(byte.empty());
        EXPECT_EQ(byte[0], "error");
        EXPECT_NE(byte.back().find("holds \"\\xFF\", which no host name has"), CString::npos) << byte.back();
        EXPECT_EQ(byte.back().find("xn--"), CString::npos) << byte.back();
        EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "near.example");
    }
    const IpcFields taken = Ask(*client, {"invoke", "session", "put", "HostName", "bfar.example"});
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken[0], "ok");
    EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "far.example");
}

// A conversation is named by its number, never by one that wraps to it.
TEST_F(AutomationTest, TheSocketRefusesConversationNumbersBeyondTheirRange) {
    const CString path = qrt::test::TestHome() + "/Numbered.zzt";
    m_document->SetPathName(path.c_str(), FALSE);
    CAutomationServer server;
    ASSERT_TRUE(server.Start()) << GetLastError();
    auto client = IpcConnection::Connect(CAutomationServer::SocketName());
    ASSERT_TRUE(client);
    const IpcFields connected = Ask(*client, {"dde", "connect", "QRTTERM", "\"" + path + "\""});
    ASSERT_EQ(connected.size(), 2u);
    ASSERT_EQ(connected[0], "ok");
    const unsigned long long number = std::stoull(connected[1]);
    EXPECT_EQ(Ask(*client, {"dde", "request", std::to_string(number), "X1Y1L2H1"})[0], "ok");
    EXPECT_EQ(Ask(*client, {"dde", "request", std::to_string(number + (1ULL << 32)), "X1Y1L2H1"})[0],
              "error");
}

// Every client costs a thread: past the limit a newcomer is told so and let go, and a place that comes
// free is taken again.
TEST_F(AutomationTest, TheSocketServesALimitedNumberOfClients) {
    CAutomationServer server;
    ASSERT_TRUE(server.Start());
    const IpcFields lines = {"invoke", "session", "get", "Lines"};
    std::vector<std::unique_ptr<IpcConnection>> clients;
    for (;;) {
        auto client = IpcConnection::Connect(CAutomationServer::SocketName());
        ASSERT_TRUE(client);
        const IpcFields reply = Ask(*client, lines);
        ASSERT_FALSE(reply.empty());
        if (reply[0] != "ok") {
            EXPECT_EQ(reply.back(), "too many clients");
            std::vector<BYTE> more;
            EXPECT_FALSE(client->Receive(more, 10000));
            EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE) << "and is let go";
            break;
        }
        EXPECT_EQ(reply, (IpcFields{"ok", "24"}));
        clients.push_back(std::move(client));
        ASSERT_LE(clients.size(), 1000u) << "no limit";
    }
    EXPECT_GE(clients.size(), 8u);
    clients.pop_back();
    bool servedAgain = false;
    PumpUntil([&] {
        auto client = IpcConnection::Connect(CAutomationServer::SocketName());
        const IpcFields reply = client ? Ask(*client, lines) : IpcFields();
        servedAgain = !reply.empty() && reply[0] == "ok";
        return servedAgain;
    });
    EXPECT_TRUE(servedAgain);
}

// Clients that send without reading their replies hold up nothing: the person's keys reach the host and
// other clients are answered while the replies wait; one that lets too much pile up is let go.
TEST_F(AutomationTest, ClientsThatNeverReadHoldUpNothing) {
    CAutomationServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(m_document->OpenConnection(), 1);
    auto quiet = IpcConnection::Connect(CAutomationServer::SocketName());
    auto hungry = IpcConnection::Connect(CAutomationServer::SocketName());
    auto other = IpcConnection::Connect(CAutomationServer::SocketName());
    ASSERT_TRUE(quiet && hungry && other);
    const IpcFields screen = {"invoke", "document", "method", "GetRectChars", "s0", "s0", "s80", "s24"};
    const IpcFields read = {"invoke", "document", "get", "szReadBuffer"}; // a screenful a reply
    // Were the program to wait for them, they would be let go after a while; nothing may wait that long.
    std::atomic<bool> waitedFor{false};
    std::mutex doneGuard;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(doneGuard);
        if (!doneChanged.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(60000)),
                                  [&] { return done; })) {
            waitedFor = true;
            quiet->Shutdown();
            hungry->Shutdown();
        }
    });
    std::atomic<bool> hungryLetGo{false};
    std::thread feeding([&] {
        bool sent = hungry->Send(EncodeIpcFields(screen));
        for (int i = 0; sent && i < 100000 && !waitedFor; ++i)
            sent = hungry->Send(EncodeIpcFields(read));
        hungryLetGo = !sent && !waitedFor;
    });
    // About a megabyte of replies: more than the socket holds, less than the program lets pile up. The
    // last request tells when the program has answered them all.
    std::thread asking([&] {
        bool sent = quiet->Send(EncodeIpcFields(screen));
        for (int i = 0; sent && i < 500; ++i)
            sent = quiet->Send(EncodeIpcFields(read));
        if (sent)
            quiet->Send(EncodeIpcFields({"invoke", "document", "put", "RemoteHostName", "sall.read"}));
    });
    EXPECT_TRUE(
        PumpUntil([&] { return CString(m_document->GetConnectInfo()->GetHostName()) == "all.read"; }, 90000));

    const std::string typed = "typed while two clients do not read\r";
    m_document->SendToHost(typed.data(), static_cast<UINT>(typed.size()), CZnltermDoc::kLearnPlain, FALSE,
                           FALSE);
    EXPECT_NE(m_comms.Written().find("typed while two clients do not read"), std::string::npos);
    EXPECT_EQ(Ask(*other, {"invoke", "session", "get", "Lines"}), (IpcFields{"ok", "24"}));
    // A name is not repeated whole, and a request of more fields than any member takes is refused.
    const IpcFields unknown = Ask(*other, {CString(1 << 20, 'x')});
    EXPECT_EQ(unknown.size(), 3u);
    EXPECT_LT(unknown.empty() ? 0 : unknown.back().size(), 200u);
    EXPECT_EQ(Ask(*other, IpcFields(100000, "")),
              qrt::AutomationError(E_INVALIDARG, "a request of 100000 fields"));

    EXPECT_TRUE(PumpUntil([&] { return hungryLetGo.load(); }, 90000))
        << "the client that lets replies pile up";
    {
        std::lock_guard<std::mutex> lock(doneGuard);
        done = true;
    }
    doneChanged.notify_all();
    watchdog.join();
    feeding.join();
    asking.join();
    EXPECT_FALSE(waitedFor) << "the program waited for a client to read";
    EXPECT_EQ(Ask(*other, {"invoke", "session", "get", "Lines"}), (IpcFields{"ok", "24"}));
}

// What a killed terminal left in the runtime folder is cleared when the next one starts.
TEST_F(AutomationTest, TheSocketOfAKilledTerminalIsClearedAtStart) {
    const pid_t killed = fork();
    if (killed == 0)
        _exit(0);
    ASSERT_GT(killed, 0);
    waitpid(killed, nullptr, 0);
    const CString path = qrt::IpcSocketPath(kTerminalSocketPrefix + std::to_string(killed));
    ASSERT_FALSE(path.empty());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    qrt::test::WriteFile(path + ".lock", "");

    CAutomationServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_FALSE(std::filesystem::exists(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists((path + ".lock").c_str()));
    EXPECT_TRUE(std::filesystem::exists(qrt::IpcSocketPath(CAutomationServer::SocketName()).c_str()));
}
