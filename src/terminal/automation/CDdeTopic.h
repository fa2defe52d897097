// The terminal's DDE server: the service "QRTTERM", one topic per session document (the session file's
// path, upper case, in double quotes), the data-stream item "QRTDDEStream" and screen-region items that
// clients read, poke, execute on and hold advise links to.
//
// Usage rules:
// - Process-wide state lives in CDdeServer; a document's topic (CDdeTopic) registers itself while it
//   lives. Conversations reach DdeServerCallback through the terminal's automation socket, which also
//   keeps the advise links and delivers what PostAdvise announces (SetAdviseSink).
// - Everything runs on the user-interface thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/Dde.h"
#include "platform/Types.h"

class CZnltermDoc;
class COleDataSource;

namespace qrt::term {

class CDdeTopic;

// One item of a topic: the stream or a screen region with its last text.
class CDdeItem {
public:
    int m_nLinks = 0;
    CString m_strTopic;
    CString m_strItem;
    RECT m_rcRegion{}; // cells, right and bottom exclusive
    CString m_strPrevious;
    CString m_strCurrent;
    BOOL m_bRegion = FALSE;
};

// What a transaction answers: a result (TRUE, DDE_FACK or 0) or data (NULL when hasData is false).
struct DdeAnswer {
    DdeAnswer() = default;
    DdeAnswer(UINT result) : result(result) {}
    DdeAnswer(UINT result, bool hasData, CString data)
        : result(result), hasData(hasData), data(std::move(data)) {}
    UINT result = 0;
    bool hasData = false;
    CString data;
    CString refusal; // why a poke was not taken, for a client that can be told
};

class CDdeServer {
public:
    static constexpr char kService[] = "QRTTERM";
    static constexpr char kStreamItem[] = "QRTDDEStream";
    // Only so much of an execute string is read: commands are short, and the rest is never parsed.
    static constexpr size_t kExecuteLimit = 128;

    // DdeInitialize / DdeUninitialize: without an instance no topic registers and nothing is served.
    static void Initialize();
    static void Uninitialize();
    static BOOL IsInitialized();
    // The program was started with the silent switch: the first conversation starts the session.
    static void SetStartupSilent(BOOL silent);
    // Whether the service name is registered (there is an instance and a topic).
    static BOOL IsServiceRegistered();

    // The transaction dispatcher. topic and item are the names the client gave; data the bytes it sent.
    static DdeAnswer DdeServerCallback(UINT type, UINT format, HCONV conversation, const CString& topic,
                                       const CString& item, const CString& data);
    // A topic or item name in upper case, as names are kept and compared: every letter of it, so that a
    // session file's name in any script matches in any case.
    static CString UpperName(const CString& name);
    // Who delivers advises: called with the topic and item names when an item's value changed.
    static void SetAdviseSink(std::function<void(const CString& topic, const CString& item)> sink);

private:
    friend class CDdeTopic;
    static CDdeTopic* FindConversation(HCONV conversation);
};

class CDdeTopic {
public:
    explicit CDdeTopic(CZnltermDoc& document);
    ~CDdeTopic();
    CDdeTopic(const CDdeTopic&) = delete;
    CDdeTopic& operator=(const CDdeTopic&) = delete;

    // The session's path ("" for a session without a file): the topic is renamed.
    void SetTopicName(const CString& path);
    const CString& GetTopicName() const { return m_strName; }
    // A received block (NUL bytes and all) for the stream; region items are compared unless held.
    void PostAdvises(const char* data, UINT length, BOOL regionsHeld);
    // Puts a "Link" to the copied region on the data source; FALSE when the link does not fit its block.
    BOOL AddLinkFormat(COleDataSource& source, const RECT& region, BOOL block);
    // The link's block itself: "QRTTERM", NUL, topic, NUL, item, two NULs, padded to its fixed size.
    BOOL LinkData(const RECT& region, BOOL block, CString& data) const;
    const CDdeItem* FindItem(const CString& name) const;

    // A region item's text from the page: "X%dY%dL%dH%d" (block) or "LX%dY%dL%dH%d" (line order).
    // FALSE for a name that is not a region or a session without a page.
    static BOOL ParseRegion(const CString& name, RECT& region);
    BOOL ReadRegion(const CString& name, CString& text) const;

private:
    friend class CDdeServer;
    DdeAnswer Transaction(UINT type, UINT format, HCONV conversation, const CString& item,
                          const CString& data);
    void OnConnect();
    BOOL AdviseStart(HCONV conversation, const CString& item);
    // Ends one conversation's link on an item; a region item goes with its last link, the stream stays.
    void Unlink(HCONV conversation, CDdeItem* item);
    UINT Execute(const CString& command);
    // FALSE, with the reason, when the text is refused: too long to wait to be typed, or no room for it
    // came in the caller's time.
    BOOL Poke(const CString& data, CString& refusal);

    CZnltermDoc& m_document;
    CString m_strName;
    std::map<CString, std::unique_ptr<CDdeItem>> m_items;
    std::map<HCONV, CDdeItem*> m_conversationItems;
    // Every advise link by conversation and item: a stop for a link that does not exist changes no
    // count, and a conversation that ends takes all its links with it.
    std::set<std::pair<HCONV, CDdeItem*>> m_links;
};

} // namespace qrt::term
