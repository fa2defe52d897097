// The session document's dispatch interface and control interface (CZnltermDocDispatch.h).
#include "terminal/automation/CZnltermDocDispatch.h"

#include <algorithm>
#include <utility>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/MessageQueue.h"
#include "platform/SafeArray.h"
#include "platform/Threads.h"
#include "platform/Transport.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/TerminationRequest.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CZnlteATL.h"
#include "terminal/automation/LiveSend.h"
#include "terminal/automation/ScreenPlacement.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermDoc.h"
#include "utils/ErrorValue.h"
#include "utils/HostNames.h"
#include "utils/URLLaunch.h"

namespace qrt::term {

namespace {

BOOL g_embedded = FALSE;
std::function<void()> g_thinClientCreated;
// The thin-client session the program hands out; one per program.

constexpr unsigned long kRetrieveLimit = 1999;

using Table = CDispatchTable<CZnltermDocDispatch>;
using Self = CZnltermDocDispatch;

HRESULT Done(DispatchCall& call, BOOL result) {
    call.Result() = CComVariant(result != FALSE);
    return S_OK;
}

HRESULT StringMember(CString& member, DispatchCall& call) {
    if (call.IsPut())
        member = call.Text(0);
    else
        // RetrieveData leaves the host's own bytes here: bytes that are no UTF-8 are read as a client's
        // are, a character a byte, rather than each becoming a replacement character.
        call.Result() = CComVariant(Utf16ToUtf8(TextFromClient(member)));
    return S_OK;
}

// The write buffer takes text, or the bytes a client sends as they are (an array of bytes): what SendData
// types of them is read then, as UTF-8 or, when they are not, as Latin-1.
HRESULT WriteBufferMember(CString& member, DispatchCall& call) {
    if (!call.IsPut())
        return StringMember(member, call);
    const VARIANT& value = call.Arg(0);
    CString bytes;
    if (const HRESULT read = BytesFromClient(value, bytes); read != S_FALSE) {
        if (read == S_OK)
            member = bytes;
        return read;
    }
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return DISP_E_TYPEMISMATCH;
    member = BstrToText(text.bstrVal);
    return S_OK;
}

HRESULT ConnectionText(Self& self, DispatchCall& call, const char* (CConnectInfo::*get)() const,
                       int (CConnectInfo::*set)(const char*)) {
    CConnectInfo* info = self.GetDocument() ? self.GetDocument()->GetConnectInfo() : nullptr;
    if (call.IsPut()) {
        if (info)
            (info->*set)(call.Text(0).c_str());
        return S_OK;
    }
    const char* text = info ? (info->*get)() : nullptr;
    call.Result() = CComVariant(CString(text ? text : ""));
    return S_OK;
}

CFrameWnd* MainFrame() {
    return dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
}

} // namespace

// Hands the utility library's URL launching to the organiser's fifth method.
class CZnltermDocDispatch::UrlOrganiser final : public IURLOrganiser {
public:
    explicit UrlOrganiser(IOrganiser* organiser) : m_organiser(organiser) {}
    HRESULT QueryInterface(const void*, void** object) override {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT OpenURL(LPCSTR url) override { return m_organiser->OpenURL(url); }

private:
    IOrganiser* m_organiser;
};

const Table& CZnltermDocDispatch::GetDispatchTable() {
    constexpr WORD kProperty = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
    static const Table table{
        {"szWriteBuffer",
         1,
         kProperty,
         VT_VARIANT,
         {},
         [](Self& self, DispatchCall& call) { return WriteBufferMember(self.m_szWriteBuffer, call); }},
        {"szReadBuffer",
         2,
         kProperty,
         VT_BSTR,
         {},
         [](Self& self, DispatchCall& call) { return StringMember(self.m_szReadBuffer, call); }},
        {"OpenFile",
         3,
         DISPATCH_METHOD,
         VT_BOOL,
         {{VT_BSTR, "file"}},
         [](Self& self, DispatchCall& call) { return Done(call, self.OpenFile(call.Text(0))); }},
        {"Connect",
         4,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.Connect()); }},
        {"Disconnect",
         5,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.Disconnect()); }},
        {"ShowWindow",
         6,
         DISPATCH_METHOD,
         VT_BOOL,
         {{VT_I2, "show"}},
         [](Self& self, DispatchCall& call) { return Done(call, self.ShowWindow(call.Arg(0).iVal)); }},
        {"MoveWindow",
         7,
         DISPATCH_METHOD,
         VT_BOOL,
         // Any number DDE MOVE takes: a place beyond a short's range is limited as there, not refused.
         {{VT_I4, "x"}, {VT_I4, "y"}, {VT_I4, "width"}, {VT_I4, "height"}},
         [](Self& self, DispatchCall& call) {
             return Done(call, self.MoveWindow(call.Arg(0).lVal, call.Arg(1).lVal, call.Arg(2).lVal,
                                               call.Arg(3).lVal));
         }},
        {"Quit",
         8,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.Quit()); }},
        {"SetStreamMode",
         9,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.SetStreamMode()); }},
        {"RetrieveData",
         10,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.RetrieveData()); }},
        {"ResetStreamMode",
         11,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.ResetStreamMode()); }},
        {"SendData",
         12,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.SendData()); }},
        {"GetRectChars",
         13,
         DISPATCH_METHOD,
         VT_BOOL,
         {{VT_I2, "column"}, {VT_I2, "row"}, {VT_I2, "width"}, {VT_I2, "height"}},
         [](Self& self, DispatchCall& call) {
             return Done(call, self.GetRectChars(call.Arg(0).iVal, call.Arg(1).iVal, call.Arg(2).iVal,
                                                 call.Arg(3).iVal));
         }},
        {"LaunchURL",
         14,
         DISPATCH_METHOD,
         VT_BOOL,
         {{VT_BSTR, "url"}},
         [](Self& self, DispatchCall& call) { return Done(call, self.LaunchURL(call.Text(0))); }},
        {"GrabATLObject",
         15,
         DISPATCH_METHOD,
         VT_DISPATCH,
         {},
         [](Self& self, DispatchCall& call) {
             CComPtr<IDispatch> object;
             object.Attach(self.GrabATLObject());
             call.Result() = CComVariant(static_cast<IDispatch*>(object));
             return S_OK;
         }},
        {"GrabTSObject",
         16,
         DISPATCH_METHOD,
         VT_DISPATCH,
         {},
         [](Self& self, DispatchCall& call) {
             CComPtr<IDispatch> object;
             object.Attach(self.GrabTSObject());
             call.Result() = CComVariant(static_cast<IDispatch*>(object));
             return S_OK;
         }},
        {"IsAutoConnect",
         19,
         DISPATCH_METHOD,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) { return Done(call, self.IsAutoConnect()); }},
        {"UserName",
         20,
         kProperty,
         VT_BSTR,
         {},
         [](Self& self, DispatchCall& call) {
             return ConnectionText(self, call, &CConnectInfo::GetUserNameA, &CConnectInfo::SetUserName);
         }},
        {"RemoteHostName",
         21,
         kProperty,
         VT_VARIANT,
         {},
         [](Self& self, DispatchCall& call) {
             CConnectInfo* info = self.GetDocument() ? self.GetDocument()->GetConnectInfo() : nullptr;
             if (!call.IsPut())
                 return ConnectionText(self, call, &CConnectInfo::GetHostName, &CConnectInfo::SetHostName);
             // A client's host, given as a text or as its bytes, gets the judgement a typed one gets;
             // refused, it changes nothing.
             CString host;
             if (const HRESULT read = HostFromClient(call.Arg(0), host); FAILED(read))
                 return read;
             if (const CString refusal =
                     HostNameRefusal(host, info && info->GetProtocolName() ? info->GetProtocolName() : "");
                 !refusal.empty())
                 return call.Raise(0, refusal);
             if (info)
                 info->SetHostName(host.c_str());
             return S_OK;
         }},
        {"ProtocolName",
         22,
         kProperty,
         VT_BSTR,
         {},
         [](Self& self, DispatchCall& call) {
             CConnectInfo* info = self.GetDocument() ? self.GetDocument()->GetConnectInfo() : nullptr;
             if (call.IsPut() && info) {
                 info->SetProtocolName(call.Text(0).c_str());
                 info->SetProtocolType(1);
                 return S_OK;
             }
             return ConnectionText(self, call, &CConnectInfo::GetProtocolName,
                                   &CConnectInfo::SetProtocolName);
         }},
        {"BlockingConnection",
         23,
         kProperty,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) {
             CZnltermDoc* document = self.GetDocument();
             if (call.IsPut()) {
                 CComVariant value;
                 if (FAILED(VariantChangeType(&value, &call.Arg(0), 0, VT_BOOL)))
                     return DISP_E_TYPEMISMATCH;
                 if (document)
                     document->SetBlockingConnection(value.boolVal != VARIANT_FALSE);
                 return S_OK;
             }
             return Done(call, document && document->GetBlockingConnection());
         }},
    };
    return table;
}

CZnltermDocDispatch::CZnltermDocDispatch(CZnltermDoc& document) : m_pDocument(&document) {}

CZnltermDocDispatch::~CZnltermDocDispatch() {
    if (m_pUrlOrganiser && ::GetOrganiser() == m_pUrlOrganiser.get())
        ::SetOrganiser(nullptr);
}

void CZnltermDocDispatch::SetRunningEmbedded(BOOL embedded) {
    g_embedded = embedded;
}

void CZnltermDocDispatch::SetThinClientCreatedHandler(std::function<void()> handler) {
    g_thinClientCreated = std::move(handler);
}

void CZnltermDocDispatch::DetachDocument() {
    if (m_pSession)
        m_pSession->Initialise(nullptr);
    m_pDocument = nullptr;
    // URLs of a session that has gone no longer go to its organiser.
    SetOrganiser(nullptr);
}

void CZnltermDocDispatch::OnSessionObjectGone(CZnlteATL* object) {
    if (m_pSession == object)
        m_pSession = nullptr;
}

BOOL CZnltermDocDispatch::OpenFile(const CString& file) {
    if (!m_pDocument)
        return FALSE;
    m_pDocument->SetDrivenByAutomation(TRUE);
    const BOOL userControl = AfxOleGetUserCtrl();
    if (!m_pDocument->OnOpenDocument(file.c_str()))
        return FALSE;
    AfxOleSetUserCtrl(userControl);
    m_pDocument->SetPathName(file.c_str());
    return TRUE;
}

BOOL CZnltermDocDispatch::Connect() {
    if (!m_pDocument)
        return FALSE;
    m_pDocument->SetDrivenByAutomation(TRUE);
    // The client's connect stands for the start-up that waited for it.
    m_pDocument->TakeStartupPending();
    return m_pDocument->ConnectSession();
}

BOOL CZnltermDocDispatch::Disconnect() {
    return m_pDocument && m_pDocument->Disconnect();
}

BOOL CZnltermDocDispatch::ShowWindow(int show) {
    CFrameWnd* frame = MainFrame();
    if (!frame)
        return TRUE;
    frame->ActivateFrame(show);
    // A silent or stealth start keeps every activation hidden; a caller asking to show the window shows
    // it, as the DDE SHOW command does.
    if (show != 0 && !frame->IsWindowVisible())
        frame->ShowWindow(show);
    frame->OnUpdateFrameTitle(TRUE);
    // A program started for automation has not shown its views yet: the first showing sets them up.
    static bool viewsUpdated = false;
    if (!viewsUpdated && m_pDocument) {
        viewsUpdated = true;
        POSITION position = m_pDocument->GetFirstViewPosition();
        while (CView* view = position ? m_pDocument->GetNextView(position) : nullptr)
            view->OnInitialUpdate();
    }
    if (show != 0) {
        AfxOleSetUserCtrl(TRUE);
        // The commands that activate bring the window to the front, as DDE's SHOW does; 4 and 8 leave the
        // active window as it is, and 5 and 10 a minimised window minimised (activating it restores it).
        if (show == SW_SHOWNORMAL || show == SW_SHOWMAXIMIZED || show == SW_RESTORE ||
            ((show == SW_SHOW || show == SW_SHOWDEFAULT) && !frame->IsIconic()))
            frame->SetForegroundWindow();
    } else {
        CAutomationServer::NoteHideAsked();
        AfxOleSetUserCtrl(FALSE);
    }
    return TRUE;
}

BOOL CZnltermDocDispatch::MoveWindow(int x, int y, int width, int height) {
    return PlaceMainWindow(x, y, width, height);
}

BOOL CZnltermDocDispatch::Quit() {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd)
        return TRUE;
    // A client's close sends the host no closure sequence, also where it ends as at a stop.
    if (m_pDocument)
        m_pDocument->SetQuitByAutomation(TRUE);
    // Under a box or a menu the program ends as at a stop, once they have returned.
    if (qrt::ui::EndAsStopIfInsideLoop(main->m_hWnd))
        return TRUE;
    // A close that the person's answer decides (unsaved changes) or that the rules editor or a host
    // transfer refuses is not done now: the client hears so at once, and the person is asked before
    // anything reaches the host.
    const BOOL held = m_pDocument && m_pDocument->IsCloseHeld();
    if (held) {
        m_pDocument->SetQuitByAutomation(FALSE);
        m_pDocument->SetClientCloseToAsk(CZnltermDoc::ClientClose::Quit);
    }
    PostMessage(main->m_hWnd, WM_CLOSE, 0, 0);
    return !held;
}

BOOL CZnltermDocDispatch::SetStreamMode() {
    if (m_pDocument)
        m_pDocument->SetStreamMode();
    return TRUE;
}

BOOL CZnltermDocDispatch::ResetStreamMode() {
    if (m_pDocument)
        m_pDocument->ResetStreamMode();
    return TRUE;
}

BOOL CZnltermDocDispatch::RetrieveData() {
    m_szReadBuffer.clear();
    if (!m_pDocument || !m_pDocument->IsConnected())
        return FALSE;
    // Outside stream mode the reader thread owns the connection: a second read would wait behind the
    // reader's (for as long as the host stays silent) with the whole program, and race it for the data.
    if (!m_pDocument->IsStreamMode())
        return FALSE;
    // A reader asked to pause may still be finishing its read: until it has paused, nothing is read here.
    if (const CReadThread* reader = m_pDocument->GetReadThread()) {
        const ReaderShared::State state = reader->State();
        if (state != ReaderShared::State::Paused && state != ReaderShared::State::Ended)
            return TRUE;
    }
    CTeData* data = m_pDocument->GetTeData();
    // Some connections' reads wait for data without a limit (a serial line or modem that blocks): only
    // what has arrived is read, so the call never waits for the host. A connection says so by its count
    // (a socket's says whether anything, its end included, is there to read); a count that fails because
    // the connection has gone (a device unplugged, a line hung up) ends the session.
    unsigned long waiting = 0;
    qrtSetErrorValue(0, 0);
    if (!data->GetRXCount(0, &waiting) && EndLostConnection())
        return FALSE;
    if (waiting == 0)
        return TRUE;
    char buffer[kRetrieveLimit + 1];
    unsigned long read = 0;
    const int result = data->ReadConnection(buffer, kRetrieveLimit, &read);
    read = std::min(read, kRetrieveLimit);
    if (result && read > 0) {
        m_szReadBuffer.assign(buffer, read);
        m_pDocument->ProcessReceivedData(buffer, static_cast<UINT>(read));
    }
    if (!result)
        EndLostConnection();
    return result != 0;
}

BOOL CZnltermDocDispatch::EndLostConnection() {
    const DWORD error = static_cast<DWORD>(qrtGetErrorValue(0));
    if (!m_pDocument || (error != TRANSPORT_ERROR_CLOSED && error != TRANSPORT_ERROR_LOST))
        return FALSE;
    m_pDocument->Disconnect();
    return TRUE;
}

BOOL CZnltermDocDispatch::SendData() {
    // Emptied first: a request that runs while a long text goes out may fill it anew.
    const CString text = std::exchange(m_szWriteBuffer, CString());
    if (!m_pDocument || text.empty())
        return TRUE;
    const CTypedTextQueue::Result result = TypeKeepingWindowLive(*m_pDocument, TextFromClient(text));
    return result != CTypedTextQueue::Result::TooLong && result != CTypedTextQueue::Result::TooLate;
}

BOOL CZnltermDocDispatch::GetRectChars(int column, int row, int width, int height) {
    m_szReadBuffer.clear();
    CTeData* data = m_pDocument ? m_pDocument->GetTeData() : nullptr;
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    if (!page)
        return TRUE;
    row = std::clamp(row, 0, page->m_nRows);
    column = std::clamp(column, 0, page->m_nColumns);
    height = std::clamp(height, 0, page->m_nRows - row);
    width = std::clamp(width, 0, page->m_nColumns - column);
    if (width == 0)
        return TRUE;
    // Each row on its own: the page ends every row with a NUL, which must not reach the text.
    std::vector<WCHAR> line(static_cast<size_t>(width) + 3);
    for (int r = row; r < row + height; ++r) {
        const int count = page->GetRectChars(r, r + 1, column, column + width - 1, line.data(), 0);
        std::u16string units;
        for (int i = 0; i < std::min(count, width); ++i)
            units.push_back(static_cast<char16_t>(line[static_cast<size_t>(i)]));
        m_szReadBuffer += Utf16ToUtf8(units);
    }
    return TRUE;
}

BOOL CZnltermDocDispatch::LaunchURL(const CString& text) {
    if (m_pDocument)
        m_pDocument->OpenURL(text.c_str());
    return TRUE;
}

IDispatch* CZnltermDocDispatch::GrabATLObject() {
    if (!m_pDocument)
        return nullptr;
    if (!m_pSession) {
        m_pSession = new (std::nothrow) CZnlteATL(*this);
        if (!m_pSession)
            return nullptr;
        m_pSession->Initialise(m_pDocument);
    }
    IDispatch* dispatch = nullptr;
    if (FAILED(m_pSession->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return nullptr;
    return dispatch;
}

IDispatch* CZnltermDocDispatch::GrabTSObject() {
    if (!m_pDocument)
        return nullptr;
    // The program has one thin-client session, held by the documents: sessions that drew or printed to
    // the one it replaces (which is gone) draw and print to the new one.
    IThinClientSession* previous = CZnltermDoc::GetThinClientSession();
    IThinClientSession* session = nullptr;
    try {
        session = m_pDocument->CreateThinClientSession();
    } catch (const CException&) {
        return nullptr;
    }
    if (!session)
        return nullptr;
    for (CSessionAutomation* other : CSessionAutomation::Sessions()) {
        CTeData* data = other->GetDocument().GetTeData();
        if (!data || !previous)
            continue;
        if (data->m_pThinClient == previous)
            data->m_pThinClient = session;
        if (data->m_Printer.GetVendrelPrinting() == previous)
            data->m_Printer.SetVendrelPrinting(session);
    }
    if (g_thinClientCreated)
        g_thinClientCreated();
    IDispatch* dispatch = session->m_lpDispatch;
    dispatch->AddRef();
    return dispatch;
}

BOOL CZnltermDocDispatch::IsAutoConnect() const {
    return m_pDocument && m_pDocument->GetStartupOption() > CZnltermDoc::kStartupNone;
}

HRESULT CZnltermDocDispatch::SetOrganiser(IOrganiser* organiser) {
    m_organiser = organiser;
    m_pUrlOrganiser = organiser ? std::make_unique<UrlOrganiser>(organiser) : nullptr;
    ::SetOrganiser(m_pUrlOrganiser.get());
    return S_OK;
}

HRESULT CZnltermDocDispatch::OpenHost(LPCSTR name, LPCSTR host) {
    if (!host || !m_pDocument)
        return S_OK;
    if (m_pDocument->IsConnected()) {
        // The old connection ends, and what it left in the queue is handled, before the new one starts.
        m_pDocument->CloseConnection(TRUE);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    m_strOrganiserName = name ? name : "";
    m_strOrganiserHost = host;
    m_pDocument->OpenURL(host);
    return S_OK;
}

void CZnltermDocDispatch::NotifyOrganiserConnected() {
    if (!g_embedded || !m_organiser || !m_pDocument || !m_pDocument->GetConnectInfo())
        return;
    const char* host = m_pDocument->GetConnectInfo()->GetHostName();
    const CString url = CString("telnet://") + (host ? host : "");
    m_organiser->SessionConnected(m_strOrganiserName.c_str(), "", url.c_str(), 0);
}

void CZnltermDocDispatch::AddToOrganiser(BOOL briefcase, const CString& text, const CString& url) {
    if (!g_embedded || !m_organiser)
        return;
    if (briefcase)
        m_organiser->AddToBriefcase(text.c_str(), url.c_str());
    else
        m_organiser->AddToHotlist(text.c_str(), url.c_str());
}

} // namespace qrt::term
