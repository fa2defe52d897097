// The DDE server's transactions, topics and items (CDdeTopic.h).
#include "terminal/automation/CDdeTopic.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/CharCase.h"
#include "platform/GlobalMemory.h"
#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/OleDragDrop.h"
#include "platform/ui/TerminationRequest.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/automation/LiveSend.h"
#include "terminal/automation/ScreenPlacement.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term {

namespace {

struct ServerState {
    BOOL instance = FALSE;
    BOOL silent = FALSE;
    std::map<CString, CDdeTopic*> topics;
    std::map<HCONV, CDdeTopic*> conversations;
    std::function<void(const CString&, const CString&)> adviseSink;
};

ServerState& State() {
    static ServerState state;
    return state;
}

// Reads the text against a pattern as sscanf would (a '%' is a decimal number with optional blanks and
// sign before it, a blank any blanks, any other character itself) and answers how many numbers were read
// before the first mismatch, or -1 when a number does not fit an int: sscanf would wrap it to another
// (4294967297 read as 1). `rest` is where reading stopped.
int ScanNumbers(const CString& text, const char* pattern, std::initializer_list<int*> numbers,
                const char** rest = nullptr) {
    const char* p = text.c_str();
    auto next = numbers.begin();
    int read = 0;
    for (; *pattern; ++pattern) {
        if (*pattern == ' ') {
            while (std::isspace(static_cast<unsigned char>(*p)))
                ++p;
        } else if (*pattern == '%') {
            if (next == numbers.end())
                break;
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(p, &end, 10);
            if (end == p)
                break;
            if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
                return -1;
            **next++ = static_cast<int>(value);
            ++read;
            p = end;
        } else if (*p == *pattern) {
            ++p;
        } else {
            break;
        }
    }
    if (rest)
        *rest = p;
    return read;
}

CString Upper(const CString& text) {
    return CDdeServer::UpperName(text);
}

bool IsStreamName(const CString& item) {
    return Upper(item) == Upper(CDdeServer::kStreamItem);
}

// The size of the "Link" block a copy puts on the clipboard; a topic too long for it makes no link.
constexpr size_t kLinkBlockSize = 310;

} // namespace

// ---- CDdeServer ----

void CDdeServer::Initialize() {
    State().instance = TRUE;
}

void CDdeServer::Uninitialize() {
    State().instance = FALSE;
    State().conversations.clear();
}

BOOL CDdeServer::IsInitialized() {
    return State().instance;
}

void CDdeServer::SetStartupSilent(BOOL silent) {
    State().silent = silent;
}

BOOL CDdeServer::IsServiceRegistered() {
    return State().instance && !State().topics.empty();
}

void CDdeServer::SetAdviseSink(std::function<void(const CString&, const CString&)> sink) {
    State().adviseSink = std::move(sink);
}

CString CDdeServer::UpperName(const CString& name) {
    return Utf8ToUpper(name);
}

CDdeTopic* CDdeServer::FindConversation(HCONV conversation) {
    auto found = State().conversations.find(conversation);
    return found == State().conversations.end() ? nullptr : found->second;
}

DdeAnswer CDdeServer::DdeServerCallback(UINT type, UINT format, HCONV conversation, const CString& topic,
                                        const CString& item, const CString& data) {
    ServerState& state = State();
    if (!state.instance)
        return {};
    if (type == XTYP_CONNECT || type == XTYP_CONNECT_CONFIRM) {
        // A topic follows its session's file as it is opened and saved under new names.
        std::vector<CDdeTopic*> topics;
        for (const auto& [name, each] : state.topics)
            topics.push_back(each);
        for (CDdeTopic* each : topics)
            each->SetTopicName(each->m_document.GetPathName());
        // Topic names are kept in upper case; a client's name matches in any case, quotes included.
        auto found = state.topics.find(Upper(topic));
        if (found == state.topics.end())
            return {};
        if (type == XTYP_CONNECT) {
            found->second->OnConnect();
            return {TRUE};
        }
        state.conversations[conversation] = found->second;
        return {};
    }
    CDdeTopic* owner = FindConversation(conversation);
    if (!owner)
        return {};
    DdeAnswer answer;
    // Whatever a client asks, a failure is its answer (0, FALSE or no data): it never ends the program.
    try {
        answer = owner->Transaction(type, format, conversation, item, data);
    } catch (...) {
        answer = {};
    }
    if (type == XTYP_DISCONNECT)
        state.conversations.erase(conversation);
    return answer;
}

// ---- CDdeTopic ----

CDdeTopic::CDdeTopic(CZnltermDoc& document) : m_document(document) {
    auto stream = std::make_unique<CDdeItem>();
    stream->m_strItem = CDdeServer::kStreamItem;
    m_items[CDdeServer::kStreamItem] = std::move(stream);
    SetTopicName(document.GetPathName());
}

CDdeTopic::~CDdeTopic() {
    ServerState& state = State();
    auto found = state.topics.find(m_strName);
    if (found != state.topics.end() && found->second == this)
        state.topics.erase(found);
    for (auto it = state.conversations.begin(); it != state.conversations.end();)
        it = it->second == this ? state.conversations.erase(it) : std::next(it);
}

void CDdeTopic::SetTopicName(const CString& path) {
    ServerState& state = State();
    const CString name = "\"" + Upper(path) + "\"";
    auto old = state.topics.find(m_strName);
    if (old != state.topics.end() && old->second == this)
        state.topics.erase(old);
    m_strName = name;
    state.topics[m_strName] = this;
    for (auto& [key, item] : m_items)
        item->m_strTopic = m_strName;
}

const CDdeItem* CDdeTopic::FindItem(const CString& name) const {
    auto found = m_items.find(IsStreamName(name) ? CString(CDdeServer::kStreamItem) : name);
    return found == m_items.end() ? nullptr : found->second.get();
}

BOOL CDdeTopic::ParseRegion(const CString& name, RECT& region) {
    int x = 0, y = 0, width = 0, height = 0;
    // Every number must be there and nothing after them: a partly read name names no region.
    const char* rest = nullptr;
    int read = ScanNumbers(name, "X%Y%L%H%", {&x, &y, &width, &height}, &rest);
    if (read == 0)
        read = ScanNumbers(name, "LX%Y%L%H%", {&x, &y, &width, &height}, &rest);
    // Columns and rows count from 1: a region that starts before the first cell is no region.
    if (read != 4 || *rest != '\0' || x < 1 || y < 1)
        return FALSE;
    region = {x - 1, y - 1, width, height}; // as read: left, top, width, height
    return TRUE;
}

BOOL CDdeTopic::ReadRegion(const CString& name, CString& text) const {
    RECT parsed{};
    CTeData* data = m_document.GetTeData();
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    if (!ParseRegion(name, parsed) || !page)
        return FALSE;
    const bool block = name.empty() || name[0] != 'L';
    const int rows = page->m_nRows;
    const int columns = page->m_nColumns;
    const int row = std::clamp(static_cast<int>(parsed.top), 0, rows);
    const int column = std::clamp(static_cast<int>(parsed.left), 0, columns);
    const int height = std::clamp(static_cast<int>(parsed.bottom), 0, rows - row);
    // In line order the last row may end left of the first column; a block has no negative width.
    const int width = std::clamp(static_cast<int>(parsed.right), block ? 0 : -column, columns - column);
    text.clear();
    if (height == 0 || (block && width == 0))
        return TRUE;
    HGLOBAL ansi = nullptr;
    page->GetText(nullptr, &ansi, RECT{column, row, column + width, row + height}, block ? 1 : 0, 0, 0);
    if (ansi) {
        const char* bytes = static_cast<const char*>(GlobalLock(ansi));
        if (bytes)
            text.assign(bytes, strnlen(bytes, GlobalSize(ansi)));
        GlobalUnlock(ansi);
        GlobalFree(ansi);
    }
    return TRUE;
}

void CDdeTopic::OnConnect() {
    ServerState& state = State();
    // A new conversation with a session that starts by itself starts it again.
    if (state.silent ||
        (!m_document.IsConnected() && m_document.GetStartupOption() != CZnltermDoc::kStartupNone)) {
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            PostMessage(main->m_hWnd, WM_COMMAND, CZnltermDoc::kCommandStartup, 0);
        else
            m_document.OnStartupCommand();
        state.silent = FALSE;
    }
}

DdeAnswer CDdeTopic::Transaction(UINT type, UINT format, HCONV conversation, const CString& item,
                                 const CString& data) {
    switch (type) {
    case XTYP_ADVSTART:
        return {format == CF_TEXT && AdviseStart(conversation, item) ? 1u : 0u};
    case XTYP_ADVREQ: {
        const CDdeItem* found = FindItem(item);
        if (format != CF_TEXT || !found)
            return {};
        return {0, true, found->m_strCurrent};
    }
    case XTYP_ADVSTOP: {
        auto found = m_items.find(IsStreamName(item) ? CString(CDdeServer::kStreamItem) : item);
        if (found != m_items.end())
            Unlink(conversation, found->second.get());
        m_conversationItems.erase(conversation);
        return {TRUE};
    }
    case XTYP_REQUEST: {
        if (format != CF_TEXT)
            return {};
        if (IsStreamName(item)) {
            auto found = m_conversationItems.find(conversation);
            if (found == m_conversationItems.end())
                return {};
            CDdeItem* linked = found->second;
            DdeAnswer answer{0, true, linked->m_strCurrent};
            // The stream hands out what came since the last request, once.
            if (!linked->m_bRegion)
                linked->m_strCurrent.clear();
            return answer;
        }
        DdeAnswer answer;
        answer.hasData = ReadRegion(item, answer.data);
        return answer;
    }
    case XTYP_POKE: {
        // Not taken (0) when the text is longer than the session holds waiting to be typed.
        DdeAnswer answer;
        answer.result = Poke(data, answer.refusal) ? DDE_FACK : 0u;
        return answer;
    }
    case XTYP_EXECUTE:
        return {Execute(data)};
    case XTYP_DISCONNECT: {
        // Every link of the conversation ends, not only the one it started last.
        std::vector<CDdeItem*> linked;
        for (const auto& [each, item] : m_links)
            if (each == conversation)
                linked.push_back(item);
        for (CDdeItem* item : linked)
            Unlink(conversation, item);
        m_conversationItems.erase(conversation);
        return {};
    }
    default:
        return {};
    }
}

BOOL CDdeTopic::AdviseStart(HCONV conversation, const CString& name) {
    const bool stream = IsStreamName(name);
    CString text;
    if (!stream && !ReadRegion(name, text))
        return FALSE;
    const CString key = stream ? CString(CDdeServer::kStreamItem) : name;
    auto found = m_items.find(key);
    CDdeItem* item = nullptr;
    if (found != m_items.end()) {
        item = found->second.get();
        // The region items are compared at once, as after a received block.
        PostAdvises(nullptr, 0, FALSE);
    } else {
        auto created = std::make_unique<CDdeItem>();
        created->m_strTopic = m_strName;
        created->m_strItem = key;
        ParseRegion(key, created->m_rcRegion);
        created->m_strPrevious = created->m_strCurrent = text;
        created->m_bRegion = TRUE;
        item = created.get();
        m_items[key] = std::move(created);
    }
    // A conversation holds one link an item however often it asks.
    if (m_links.emplace(conversation, item).second)
        ++item->m_nLinks;
    m_conversationItems[conversation] = item;
    return TRUE;
}

void CDdeTopic::Unlink(HCONV conversation, CDdeItem* item) {
    if (m_links.erase({conversation, item}) == 0 || --item->m_nLinks > 0)
        return;
    for (auto it = m_conversationItems.begin(); it != m_conversationItems.end();)
        it = it->second == item ? m_conversationItems.erase(it) : std::next(it);
    if (!item->m_bRegion) {
        // The stream stays for the next client to link, with nothing of what came while none listened.
        item->m_strCurrent.clear();
        return;
    }
    m_items.erase(item->m_strItem);
}

void CDdeTopic::PostAdvises(const char* data, UINT length, BOOL regionsHeld) {
    ServerState& state = State();
    std::vector<std::pair<CString, CString>> changed;
    for (auto& [key, item] : m_items) {
        if (item->m_nLinks <= 0)
            continue;
        if (item->m_bRegion) {
            CString text;
            if (regionsHeld || !ReadRegion(item->m_strItem, text) || text == item->m_strCurrent)
                continue;
            item->m_strCurrent = text;
            changed.emplace_back(m_strName, item->m_strItem);
        } else {
            // The whole block, NUL bytes included: a stream's data is not text to be cut short.
            if (data && length > 0)
                item->m_strCurrent.append(data, length);
            if (!item->m_strCurrent.empty())
                changed.emplace_back(m_strName, item->m_strItem);
        }
    }
    if (state.adviseSink)
        for (const auto& [topic, item] : changed)
            state.adviseSink(topic, item);
}

BOOL CDdeTopic::LinkData(const RECT& region, BOOL block, CString& data) const {
    char item[64];
    std::snprintf(item, sizeof item, block ? "X%dY%dL%dH%d" : "LX%dY%dL%dH%d",
                  static_cast<int>(region.left + 1), static_cast<int>(region.top + 1),
                  static_cast<int>(region.right - region.left), static_cast<int>(region.bottom - region.top));
    data = CString(CDdeServer::kService) + '\0' + m_strName + '\0' + item + '\0' + '\0';
    if (data.size() > kLinkBlockSize) {
        data.clear();
        return FALSE;
    }
    data.resize(kLinkBlockSize, '\0');
    return TRUE;
}

BOOL CDdeTopic::AddLinkFormat(COleDataSource& source, const RECT& region, BOOL block) {
    CString data;
    if (!LinkData(region, block, data))
        return FALSE;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (!handle)
        return FALSE;
    std::memcpy(GlobalLock(handle), data.data(), data.size());
    GlobalUnlock(handle);
    source.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat("Link")), handle);
    return TRUE;
}

UINT CDdeTopic::Execute(const CString& command) {
    // The command is a C string: it ends at its first NUL.
    CString text = command.substr(0, CDdeServer::kExecuteLimit);
    text.resize(std::min(text.size(), text.find('\0')));
    if (text.empty() || text[0] != '[')
        return 0;
    static const char* const kCommands[] = {"SHOW", "MOVE", "ABORT"};
    int which = -1;
    for (int i = 0; i < 3 && which < 0; ++i)
        if (text.compare(1, std::strlen(kCommands[i]), kCommands[i]) == 0)
            which = i;
    if (which < 0)
        return 0;
    // Only the first command counts: what follows its argument list or its ']' is not read.
    const size_t after = 1 + std::strlen(kCommands[which]);
    CString arguments;
    bool hasArguments = false;
    if (after < text.size() && text[after] == '(') {
        const size_t close = text.find(')', after);
        if (close == CString::npos)
            return 0;
        arguments = text.substr(after + 1, close - after - 1);
        hasArguments = true;
    } else if (after >= text.size() || text[after] != ']') {
        return 0; // "[SHOWING]" names no command
    }
    CWnd* main = AfxGetMainWnd();
    switch (which) {
    case 0: {
        // SHOW needs its show command; a missing, unreadable or unknown one does nothing.
        int show = 0;
        if (!hasArguments || ScanNumbers(arguments, " %", {&show}) != 1 || show < SW_HIDE ||
            show > SW_SHOWDEFAULT)
            return 0;
        if (show == SW_HIDE)
            CAutomationServer::NoteHideAsked();
        if (main)
            main->ShowWindow(show);
        // The window shown is the person's again: the terminal no longer answers its questions itself.
        if (show != SW_HIDE)
            AfxOleSetUserCtrl(TRUE);
        return DDE_FACK;
    }
    case 1: {
        int x = 0, y = 0, width = 0, height = 0;
        if (!hasArguments || ScanNumbers(arguments, " % , % , % , %", {&x, &y, &width, &height}) != 4)
            return 0;
        return PlaceMainWindow(x, y, width, height) ? DDE_FACK : 0;
    }
    default:
        if (!main || !main->m_hWnd || qrt::ui::EndAsStopIfInsideLoop(main->m_hWnd))
            return DDE_FACK;
        // A close that waits for the person's answer or that the rules editor or a host transfer refuses
        // would hold the client without an answer, or answer for a close that does not happen: it is
        // refused at once, and the person is asked before anything reaches the host.
        if (m_document.IsCloseHeld()) {
            m_document.SetClientCloseToAsk(CZnltermDoc::ClientClose::Abort);
            PostMessage(main->m_hWnd, WM_CLOSE, 0, 0);
            return 0;
        }
        SendMessage(main->m_hWnd, WM_CLOSE, 0, 0);
        return DDE_FACK;
    }
}

BOOL CDdeTopic::Poke(const CString& data, CString& refusal) {
    // The text is a C string: it ends at its first NUL, and nothing past it is read.
    CString text = data.substr(0, data.find('\0'));
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    CString sent;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        sent.push_back(text[i]);
    }
    // The topic may be gone when this returns (its session closed while the text waited for room).
    if (sent.empty())
        return TRUE;
    const std::u16string typed = TextFromClient(sent);
    const CTypedTextQueue::Result result = TypeKeepingWindowLive(m_document, typed);
    if (result == CTypedTextQueue::Result::TooLong)
        refusal = CTypedTextQueue::TooLongText(typed.size());
    else if (result == CTypedTextQueue::Result::TooLate)
        refusal = CTypedTextQueue::TooLateText();
    return refusal.empty();
}

} // namespace qrt::term
