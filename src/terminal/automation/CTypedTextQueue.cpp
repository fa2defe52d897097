// The queue of text that other programs give a session to type (CTypedTextQueue.h).
#include "terminal/automation/CTypedTextQueue.h"

#include <map>
#include <string>

#include "engine/CTeData.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/ui/CWinApp.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term {

namespace {

// The queues whose timers run, by timer: a thread timer's procedure learns only its timer.
std::map<UINT_PTR, CTypedTextQueue*>& Running() {
    static std::map<UINT_PTR, CTypedTextQueue*> running;
    return running;
}

// The deadline of the call being answered; 0 for none.
ULONGLONG g_callDeadline = 0;

} // namespace

CTypedTextQueue::CallDeadline::CallDeadline(ULONGLONG deadline) : m_previous(g_callDeadline) {
    g_callDeadline = deadline;
}

CTypedTextQueue::CallDeadline::~CallDeadline() {
    g_callDeadline = m_previous;
}

CTypedTextQueue::CTypedTextQueue(CZnltermDoc& document, std::weak_ptr<const void> alive)
    : m_document(document), m_alive(std::move(alive)) {}

CTypedTextQueue::~CTypedTextQueue() {
    if (m_timer) {
        ::KillTimer(nullptr, m_timer);
        Running().erase(m_timer);
    }
}

CString CTypedTextQueue::TooLongText(std::size_t length) {
    return "The text is too long to type: it has " + std::to_string(length) + " characters, and at most " +
           std::to_string(kCapacity) +
           " wait to be sent at a time (typing goes at 800 characters a second). Send it in parts.";
}

CString CTypedTextQueue::TooLateText() {
    return "The text was not typed: the texts before it did not leave room for it in time. Nothing of it "
           "will be sent; send it again later.";
}

CTypedTextQueue::Result CTypedTextQueue::Add(const CString& bytes, BOOL translate,
                                             std::vector<int> byteFlags) {
    if (bytes.size() > kCapacity)
        return Result::TooLong;
    CTeData* data = m_document.GetTeData();
    const unsigned long connection = data ? data->GetConnection() : 0;
    if (!connection)
        return Result::NotSent;
    const std::weak_ptr<const void> alive = m_alive;
    const ULONGLONG deadline = g_callDeadline;
    while (m_waiting + bytes.size() > kCapacity) {
        if (deadline != 0 && GetTickCount64() >= deadline)
            return Result::TooLate;
        // The pieces before this text go out meanwhile; the window draws and takes keys.
        KeepWindowsLive(CZnltermDoc::kSendPieceGapMs);
        if (alive.expired() || !m_document.GetTeData() ||
            m_document.GetTeData()->GetConnection() != connection)
            return Result::NotSent;
        // The wait may outlast the deadline (a box opened meanwhile): room found after it comes too late.
        if (deadline != 0 && GetTickCount64() >= deadline)
            return Result::TooLate;
    }
    if (bytes.empty())
        return Result::Queued;
    if (byteFlags.size() != bytes.size())
        byteFlags.clear();
    m_texts.push_back({bytes, std::move(byteFlags), 0, translate, connection});
    m_waiting += bytes.size();
    if (!m_timer) {
        SendPiece();
        if (!m_texts.empty()) {
            m_timer = ::SetTimer(nullptr, 0, CZnltermDoc::kSendPieceGapMs, &CTypedTextQueue::OnTimer);
            if (m_timer)
                Running()[m_timer] = this;
        }
    }
    return Result::Queued;
}

void CTypedTextQueue::SendPiece() {
    CTeData* data = m_document.GetTeData();
    const unsigned long connection = data ? data->GetConnection() : 0;
    // Text given for a connection that has ended goes with it.
    while (!m_texts.empty() && m_texts.front().connection != connection) {
        m_waiting -= m_texts.front().bytes.size() - m_texts.front().sent;
        m_texts.pop_front();
    }
    if (!m_texts.empty()) {
        Text& text = m_texts.front();
        const std::size_t end = CZnltermDoc::SendPieceEnd(text.bytes, text.sent, FALSE);
        const std::size_t length = end - text.sent;
        const bool sent =
            m_document.SendToHost(text.bytes.data() + text.sent, static_cast<UINT>(length),
                                  CZnltermDoc::kLearnPlain, text.translate, FALSE,
                                  text.byteFlags.empty() ? nullptr : text.byteFlags.data() + text.sent) != 0;
        // The document may have closed the connection while it wrote (a refused write).
        text.sent = end;
        m_waiting -= length;
        if (text.sent >= text.bytes.size() || !sent) {
            m_waiting -= text.bytes.size() - text.sent;
            m_texts.pop_front();
        }
    }
    if (m_texts.empty() && m_timer) {
        ::KillTimer(nullptr, m_timer);
        Running().erase(m_timer);
        m_timer = 0;
    }
}

void CTypedTextQueue::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = Running().find(id);
    if (found != Running().end())
        found->second->SendPiece();
}

} // namespace qrt::term
