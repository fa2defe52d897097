// The session automation object (CZnlteATL.h).
#include "terminal/automation/CZnlteATL.h"

#include <algorithm>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "engine/TeDefs.h"
#include "platform/MessageQueue.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/automation/CZnltermDocDispatch.h"
#include "terminal/automation/LiveSend.h"
#include "terminal/document/CZnltermDoc.h"
#include "utils/HostNames.h"

namespace qrt::term {

namespace {

using Self = CZnlteATL;

// A dispatch member that forwards to an interface method with an out value.
template <class T, class Get> HRESULT Out(DispatchCall& call, Get get) {
    // When the getter fails, the call's result is left untouched and its HRESULT is returned
    // unchanged.
    T value{};
    const HRESULT result = get(&value);
    if (SUCCEEDED(result)) {
        if constexpr (std::is_same_v<T, BSTR>) {
            // The getter's BSTR is attached, so it is freed when `owned` goes out of scope after
            // the variant has been built from it.
            CComBSTR owned;
            owned.Attach(value);
            call.Result() = CComVariant(owned.Text());
        } else if constexpr (std::is_same_v<T, BOOL>) {
            // Any non-zero BOOL becomes a boolean variant rather than an integer one.
            call.Result() = CComVariant(value != FALSE);
        } else {
            call.Result() = CComVariant(value);
        }
    }
    return result;
}

// This takes the first argument as text, for the string property puts.
CComBSTR ArgBstr(DispatchCall& call) {
    return CComBSTR(call.Text(0));
}

CString Ansi(BSTR text) {
    return BstrToText(text);
}

} // namespace

const CDispatchTable<CZnlteATL>& CZnlteATL::GetDispatchTable() {
    // An entry carrying both flags serves get and put from one handler, which picks the path by
    // IsPut.
    constexpr WORD kBoth = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
    // The table is built once, on first use. Each entry gives a name, an ID, the kinds of
    // invocation it allows, a value type, named parameters and a handler.
    static const CDispatchTable<CZnlteATL> table{
        {"SessionFile",
         3,
         kBoth,
         VT_BSTR,
         {},
         [](Self& self, DispatchCall& call) {
             return call.IsPut() ? self.put_SessionFile(ArgBstr(call))
                                 : Out<BSTR>(call, [&](BSTR* v) { return self.get_SessionFile(v); });
         }},
        {"Password",
         5,
         DISPATCH_PROPERTYPUT,
         VT_BSTR,
         {},
         [](Self& self, DispatchCall& call) { return self.put_Password(ArgBstr(call)); }},
        {"Lines",
         6,
         DISPATCH_PROPERTYGET,
         VT_I2,
         {},
         [](Self& self, DispatchCall& call) {
             return Out<SHORT>(call, [&](SHORT* v) { return self.get_Lines(v); });
         }},
        {"Columns",
         7,
         DISPATCH_PROPERTYGET,
         VT_I2,
         {},
         [](Self& self, DispatchCall& call) {
             return Out<SHORT>(call, [&](SHORT* v) { return self.get_Columns(v); });
         }},
        {"Connected",
         8,
         DISPATCH_PROPERTYGET,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) {
             return Out<BOOL>(call, [&](BOOL* v) { return self.get_Connected(v); });
         }},
        {"Connect",
         11,
         DISPATCH_METHOD,
         VT_EMPTY,
         {},
         [](Self& self, DispatchCall&) { return self.Connect(); }},
        {"Disconnect",
         12,
         DISPATCH_METHOD,
         VT_EMPTY,
         {},
         [](Self& self, DispatchCall&) { return self.Disconnect(); }},
        // By name both take a text, or the bytes of one as the other members do (TextFromClient).
        {"SendKeys",
         13,
         DISPATCH_METHOD,
         VT_EMPTY,
         {{VT_VARIANT, "keys"}},
         [](Self& self, DispatchCall& call) { return self.Refused(call, self.TypedByName(call.Arg(0))); }},
        {"SendUnicode",
         14,
         DISPATCH_METHOD,
         VT_EMPTY,
         {{VT_VARIANT, "text"}},
         [](Self& self, DispatchCall& call) { return self.Refused(call, self.TypedByName(call.Arg(0))); }},
        {"SendData",
         15,
         DISPATCH_METHOD,
         VT_EMPTY,
         {{VT_VARIANT, "data"}},
         [](Self& self, DispatchCall& call) { return self.Refused(call, self.SendData(call.Arg(0))); }},
        {"UserName",
         16,
         kBoth,
         VT_BSTR,
         {},
         [](Self& self, DispatchCall& call) {
             return call.IsPut() ? self.put_UserName(ArgBstr(call))
                                 : Out<BSTR>(call, [&](BSTR* v) { return self.get_UserName(v); });
         }},
        {"HostName",
         19,
         kBoth,
         VT_VARIANT,
         {},
         [](Self& self, DispatchCall& call) {
             if (!call.IsPut())
                 return Out<BSTR>(call, [&](BSTR* v) { return self.get_HostName(v); });
             // A text, or its bytes (qrtautoctl's hex:), judged as a host's bytes rather than refused for
             // their type without a reason.
             CString host;
             // A failure reading the variant is returned as is, before the host is judged.
             if (const HRESULT read = HostFromClient(call.Arg(0), host); FAILED(read))
                 return read;
             return self.Refused(call, self.PutHostName(host));
         }},
        {"Visible",
         21,
         kBoth,
         VT_BOOL,
         {},
         [](Self& self, DispatchCall& call) {
             if (!call.IsPut())
                 return Out<BOOL>(call, [&](BOOL* v) { return self.get_Visible(v); });
             CComVariant value;
             // Any variant that converts to VT_BOOL is accepted, a number such as 0 or 1 included;
             // anything else is a type mismatch.
             if (FAILED(VariantChangeType(&value, &call.Arg(0), 0, VT_BOOL)))
                 return DISP_E_TYPEMISMATCH;
             return self.put_Visible(value.boolVal != VARIANT_FALSE);
         }},
    };
    return table;
}

CZnlteATL::CZnlteATL(CZnltermDocDispatch& owner) : m_owner(&owner) {}

CZnlteATL::~CZnlteATL() {
    // The owner hears of the release first. If the object was set to close on release, WM_CLOSE is
    // then posted rather than sent, so the main window closes only after this destructor has
    // returned.
    m_owner->OnSessionObjectGone(this);
    // The terminal closes with its automation object.
    if (CWnd* main = AfxGetMainWnd(); m_bCloseOnRelease && main && main->m_hWnd)
        PostMessage(main->m_hWnd, WM_CLOSE, 0, 0);
}

// Binding to a null document leaves every cached value as it was. Any other document resets the
// connected flag, the cached sizes and the stored texts, then sizes the screen buffers to it.
void CZnlteATL::Initialise(CZnltermDoc* document) {
    m_pDocument = document;
    if (!document)
        return;
    m_bConnected = FALSE;
    m_nCachedColumns = m_nCachedLines = 0;
    m_userName = CComBSTR(CString());
    m_password = CComBSTR(CString());
    m_sessionFile = CComBSTR(CString());
    SizeBuffers();
    // A client of a program the user runs and sees leaves the user in control: only a program started
    // for automation, or one a client hides (Visible, ShowWindow), runs without it.
}

void CZnlteATL::SizeBuffers() {
    CTeData* data = m_pDocument ? m_pDocument->GetTeData() : nullptr;
    // Each size below 0 counts as 0, and one cell is added: 24 lines by 80 columns give 1921
    // cells, and a document with no terminal data gives 1.
    const size_t cells =
        data ? static_cast<size_t>(std::max(data->m_nLines, 0) * std::max(data->m_nColumns, 0)) + 1 : 1;
    m_chars.assign(cells, 0);
    m_attributes.assign(cells, 0);
}

HRESULT CZnlteATL::get_SessionFile(BSTR* file) {
    if (!file)
        return E_POINTER;
    if (!m_pDocument)
        return E_FAIL;
    // The path is read from the document on every get, and the caller receives its own copy.
    m_sessionFile = CComBSTR(m_pDocument->GetPathName());
    *file = m_sessionFile.Copy();
    return S_OK;
}

HRESULT CZnlteATL::put_SessionFile(BSTR file) {
    if (!m_pDocument)
        return E_FAIL;
    // The name is stored before the open is tried, so it keeps the requested file even when
    // opening fails; the document's path name changes only on success.
    m_sessionFile = CComBSTR(Ansi(file));
    if (!m_pDocument->OnOpenDocument(Ansi(file).c_str()))
        return E_FAIL;
    m_pDocument->SetPathName(Ansi(file).c_str());
    return S_OK;
}

HRESULT CZnlteATL::put_Password(BSTR password) {
    CConnectInfo* info = m_pDocument ? m_pDocument->GetConnectInfo() : nullptr;
    if (!info)
        return E_FAIL;
    // The object keeps no copy of a password: it is the connection settings' to keep (scrambled).
    info->SetPassword(Ansi(password).c_str());
    return S_OK;
}

HRESULT CZnlteATL::get_Lines(SHORT* lines) {
    if (!lines)
        return E_POINTER;
    CTeData* data = m_pDocument ? m_pDocument->GetTeData() : nullptr;
    // Without terminal data the call fails, and the size is narrowed to SHORT for the VT_I2
    // property.
    if (!data)
        return E_FAIL;
    *lines = static_cast<SHORT>(data->m_nLines);
    return S_OK;
}

HRESULT CZnlteATL::get_Columns(SHORT* columns) {
    if (!columns)
        return E_POINTER;
    CTeData* data = m_pDocument ? m_pDocument->GetTeData() : nullptr;
    if (!data)
        return E_FAIL;
    *columns = static_cast<SHORT>(data->m_nColumns);
    return S_OK;
}

HRESULT CZnlteATL::get_Connected(BOOL* connected) {
    if (!connected)
        return E_POINTER;
    if (!m_pDocument)
        return E_FAIL;
    *connected = m_pDocument->IsConnected();
    return S_OK;
}

HRESULT CZnlteATL::Connect() {
    if (!m_pDocument)
        return E_FAIL;
    // The document is marked as driven by automation whether or not the connect succeeded; only
    // success sets the local flag and answers S_OK.
    const BOOL result = m_pDocument->ConnectSession();
    m_pDocument->SetDrivenByAutomation(TRUE);
    if (result)
        m_bConnected = TRUE;
    return result ? S_OK : E_FAIL;
}

HRESULT CZnlteATL::Disconnect() {
    if (!m_pDocument)
        return E_FAIL;
    // This answers S_OK whenever a document is bound, because the outcome of the close is not
    // checked.
    m_pDocument->CloseConnection(FALSE);
    m_bConnected = FALSE;
    return S_OK;
}

// TooLong and TooLate leave refusal text and answer E_INVALIDARG. Every other result, NotSent
// included, answers S_OK with the text cleared. A refused text of 70000 characters is told 70000.
HRESULT CZnlteATL::Answer(CTypedTextQueue::Result result, std::size_t length) {
    m_refusal.clear();
    if (result == CTypedTextQueue::Result::TooLong)
        m_refusal = CTypedTextQueue::TooLongText(length);
    else if (result == CTypedTextQueue::Result::TooLate)
        m_refusal = CTypedTextQueue::TooLateText();
    else
        return S_OK;
    return E_INVALIDARG;
}

HRESULT CZnlteATL::Typed(std::u16string_view text) {
    // Each overload hands the whole text to the live-send helpers and passes its length on for the
    // refusal text; the document is dereferenced unchecked, so callers check it first.
    return Answer(TypeKeepingWindowLive(*m_pDocument, text), text.size());
}

HRESULT CZnlteATL::Typed(const CString& bytes) {
    return Answer(SendKeepingWindowLive(*m_pDocument, bytes, FALSE), bytes.size());
}

HRESULT CZnlteATL::SendKeys(BSTR keys) {
    if (!m_pDocument)
        return E_FAIL;
    return Typed(BstrToUtf16(keys));
}

HRESULT CZnlteATL::SendUnicode(BSTR text) {
    if (!m_pDocument)
        return E_FAIL;
    return Typed(BstrToUtf16(text));
}

HRESULT CZnlteATL::SendData(VARIANT data) {
    m_refusal.clear();
    if (!m_pDocument)
        return E_FAIL;
    CString bytes;
    const HRESULT read = BytesFromClient(data, bytes);
    // S_FALSE and a type mismatch from the byte reader both become E_INVALIDARG, while other
    // failures pass through.
    if (read == S_FALSE || read == DISP_E_TYPEMISMATCH)
        return E_INVALIDARG;
    if (FAILED(read))
        return read;
    // An empty result sends nothing and still succeeds.
    return bytes.empty() ? S_OK : Typed(bytes);
}

HRESULT CZnlteATL::TypedByName(const VARIANT& value) {
    // Any earlier refusal is cleared first, so one left by a previous call is not reported for
    // this one.
    m_refusal.clear();
    if (!m_pDocument)
        return E_FAIL;
    std::u16string text;
    if (const HRESULT read = TextFromClient(value, text); FAILED(read))
        return read;
    return Typed(text);
}

HRESULT CZnlteATL::get_UserName(BSTR* name) {
    if (!name)
        return E_POINTER;
    CConnectInfo* info = m_pDocument ? m_pDocument->GetConnectInfo() : nullptr;
    if (!info)
        return E_FAIL;
    // The name is read back from the connection settings on every get.
    m_userName = CComBSTR(info->GetUserNameA());
    *name = m_userName.Copy();
    return S_OK;
}

HRESULT CZnlteATL::put_UserName(BSTR name) {
    CConnectInfo* info = m_pDocument ? m_pDocument->GetConnectInfo() : nullptr;
    if (!info)
        return E_FAIL;
    // The cached copy and the settings both take the new name without any check, unlike the host
    // name.
    m_userName = CComBSTR(Ansi(name));
    info->SetUserName(Ansi(name).c_str());
    return S_OK;
}

HRESULT CZnlteATL::get_HostName(BSTR* host) {
    if (!host)
        return E_POINTER;
    CConnectInfo* info = m_pDocument ? m_pDocument->GetConnectInfo() : nullptr;
    if (!info)
        return E_FAIL;
    m_hostName = CComBSTR(info->GetHostName());
    *host = m_hostName.Copy();
    return S_OK;
}

HRESULT CZnlteATL::put_HostName(BSTR host) {
    return PutHostName(Ansi(host));
}

HRESULT CZnlteATL::PutHostName(const CString& host) {
    CConnectInfo* info = m_pDocument ? m_pDocument->GetConnectInfo() : nullptr;
    if (!info)
        return E_FAIL;
    // A client's host gets the judgement a typed one gets; refused, it changes nothing.
    m_refusal = HostNameRefusal(host, info->GetProtocolName() ? info->GetProtocolName() : "");
    if (!m_refusal.empty())
        return E_INVALIDARG;
    m_hostName = CComBSTR(host);
    info->SetHostName(host.c_str());
    return S_OK;
}

HRESULT CZnlteATL::get_Visible(BOOL* visible) {
    if (!visible)
        return E_POINTER;
    CWnd* main = AfxGetMainWnd();
    // This reports the main window's actual visibility, not the last value put, and caches it.
    m_bVisible = main && main->IsWindowVisible();
    *visible = m_bVisible;
    return S_OK;
}

HRESULT CZnlteATL::put_Visible(BOOL visible) {
    m_bVisible = visible;
    // Hiding is recorded with the automation server, and user control follows visibility, so a
    // hidden program is left to its client.
    if (!visible)
        CAutomationServer::NoteHideAsked();
    AfxOleSetUserCtrl(visible != FALSE);
    if (CWnd* main = AfxGetMainWnd())
        main->ShowWindow(visible ? 1 : 0);
    return S_OK;
}

void CZnlteATL::OnHint(int hint, const RECT* cells) {
    CTeData* data = m_pDocument ? m_pDocument->GetTeData() : nullptr;
    if (!data)
        return;
    CComPtr<IZNLEmulatorNotifications> sink = m_events.Sink<IZNLEmulatorNotifications>(0);
    // The buffers follow a new size even when no client listens, because this runs before the sink
    // check.
    if (hint == TE_HINT_SIZE_CHANGED)
        SizeBuffers();
    if (!sink)
        return;
    CGenTePage* page = data->GetCurrentPage();
    switch (hint) {
    // The client is told the current page's scroll margins.
    case TE_HINT_LINE_SCROLLED:
        if (page)
            sink->Scrolled(static_cast<SHORT>(page->m_nTopMargin), static_cast<SHORT>(page->m_nBottomMargin));
        break;
    case TE_HINT_REPAINT_CELLS:
        // An update needs both the changed cells and a current page.
        if (cells && page)
            FireScreenUpdate(*cells);
        break;
    case TE_HINT_SIZE_CHANGED:
        // The cached sizes stay 0, so every size hint reports both values.
        if (data->m_nColumns != 0 && data->m_nColumns != m_nCachedColumns)
            sink->ColumnsChanged(static_cast<SHORT>(data->m_nColumns));
        if (data->m_nLines != 0 && data->m_nLines != m_nCachedLines)
            sink->LinesChanged(static_cast<SHORT>(data->m_nLines));
        break;
    default:
        break;
    }
}

void CZnlteATL::FireScreenUpdate(const RECT& changed) {
    // The terminal data and page are taken unchecked here; OnHint reaches this only after finding
    // both.
    CGenTePage* page = m_pDocument->GetTeData()->GetCurrentPage();
    // The engine's rectangle holds its last column and row; the event's ends are exclusive, so a change
    // of one cell is one cell and a wider change keeps its last column and row.
    const int left = std::clamp(static_cast<int>(changed.left), 0, page->m_nColumns);
    const int top = std::clamp(static_cast<int>(changed.top), 0, page->m_nRows);
    // For example, engine cells {left 2, top 1, right 4, bottom 1} on an 80-by-24 page give left
    // 2, top 1, right 5 and bottom 2, so width is 3.
    const int right = std::clamp(static_cast<int>(changed.right) + 1, left, page->m_nColumns);
    const int bottom = std::clamp(static_cast<int>(changed.bottom) + 1, top, page->m_nRows);
    const int width = right - left;
    std::u16string text;
    std::vector<BYTE> attributes;
    if (width > 0) {
        // Each buffer has a little room past the row width, but the counts are capped at `width`,
        // so characters the page writes beyond it are not taken.
        std::vector<WCHAR> chars(static_cast<size_t>(width) + 3);
        std::vector<BYTE> bytes(static_cast<size_t>(width) + 3);
        for (int row = top; row < bottom; ++row) {
            const int count =
                std::min(page->GetRectChars(row, row + 1, left, right - 1, chars.data(), 0), width);
            for (int i = 0; i < count; ++i)
                text.push_back(static_cast<char16_t>(chars[static_cast<size_t>(i)]));
            const int attributeCount =
                std::min(page->GetRectBytes(row, row + 1, left, right - 1, bytes.data()), width);
            attributes.insert(attributes.end(), bytes.begin(), bytes.begin() + std::max(attributeCount, 0));
        }
    }
    // The array has one element more than there are cells, and missing attributes are padded with
    // 0: 3 cells give 4 entries, and an empty rectangle still gives 1.
    const ULONG elements = static_cast<ULONG>(width * (bottom - top)) + 1;
    attributes.resize(elements, 0);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, elements);
    if (!array)
        return;
    SHORT* out = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&out));
    // Each attribute byte is widened to a SHORT for the VT_I2 array.
    for (ULONG i = 0; i < elements; ++i)
        out[i] = attributes[i];
    SafeArrayUnaccessData(array);
    CComVariant values;
    values.vt = VT_ARRAY | VT_I2;
    // The variant takes ownership of the array and frees it when the variant is cleared.
    values.parray = array;
    CComBSTR bstr;
    // The string is built with an explicit length, so it may hold embedded nulls, and it has fewer
    // characters than cells when a row gives back less.
    bstr.Attach(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    // The sink is looked up again here, so an update with no listener builds the text and array
    // and then drops them.
    if (CComPtr<IZNLEmulatorNotifications> sink = m_events.Sink<IZNLEmulatorNotifications>(0))
        sink->ScreenUpdate(static_cast<SHORT>(top), static_cast<SHORT>(left), static_cast<SHORT>(bottom),
                           static_cast<SHORT>(right), bstr, values);
}

void CZnlteATL::FireConnected() {
    // The flag is set before the sink check, so it follows the session even when no client
    // listens.
    m_bConnected = TRUE;
    if (CComPtr<IZNLEmulatorNotifications> sink = m_events.Sink<IZNLEmulatorNotifications>(0))
        sink->Connected();
}

void CZnlteATL::FireDisconnected() {
    m_bConnected = FALSE;
    // Here the first sink is fetched as IUnknown and queried for the notification interface, so a
    // sink without that interface gets no event.
    CComPtr<IUnknown> first = m_events.Sink<IUnknown>(0);
    CComPtr<IZNLEmulatorNotifications> sink;
    if (first && SUCCEEDED(first.QueryInterface(&sink.p)) && sink)
        sink->Disconnected();
}

} // namespace qrt::term
