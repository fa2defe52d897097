// The text other programs give a session to type (SendKeys, SendUnicode, SendData, a DDE poke) waits
// here and goes out as typing does, a piece every 50 ms through the session's send routine, while the
// caller has its answer at once. The queue holds a bounded amount: a text that could never fit is
// refused, and a caller that finds too little room waits for it with the window live (no longer than it
// waits for its answer), so that no number of callers or size of text makes the program hold more than
// the bound, and texts go out one after another, never mixed. Keys the user types go out at once, between
// the pieces.
//
// Usage rules:
// - One per session automation (so per document), on the user-interface thread.
// - A text waits for the connection it was given on; once that ends (or another is made), what waits
//   is dropped.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/Types.h"

class CZnltermDoc;

namespace qrt::term {

class CTypedTextQueue {
public:
    // The most that waits to be typed: about eighty seconds of typing.
    static constexpr std::size_t kCapacity = 64 * 1024;

    enum class Result {
        Queued,  // waiting or sent
        TooLong, // longer than the queue holds: nothing sent
        NotSent, // no connection, or it ended (or the session went) while waiting for room
        TooLate, // the caller's time for an answer ran out while waiting for room: nothing sent
    };

    // While one lives, a text that waits for room waits no later than the deadline (GetTickCount64): the
    // caller stops waiting for its answer then, and a call it was told failed must not type afterwards.
    class CallDeadline {
    public:
        explicit CallDeadline(ULONGLONG deadline);
        ~CallDeadline();
        CallDeadline(const CallDeadline&) = delete;
        CallDeadline& operator=(const CallDeadline&) = delete;

    private:
        ULONGLONG m_previous;
    };

    // `alive` expires with the session: a wait for room looks at it before it touches anything again.
    CTypedTextQueue(CZnltermDoc& document, std::weak_ptr<const void> alive);
    ~CTypedTextQueue();
    CTypedTextQueue(const CTypedTextQueue&) = delete;
    CTypedTextQueue& operator=(const CTypedTextQueue&) = delete;

    // Queues the bytes (translated by the emulator as typing is when `translate`, only those whose
    // flag is set when `byteFlags` holds one per byte: CZnltermDoc::TextAsTyped); the first piece goes
    // out at once when nothing waits before it.
    Result Add(const CString& bytes, BOOL translate, std::vector<int> byteFlags = {});
    std::size_t Waiting() const { return m_waiting; }

    // What a refused text is told.
    static CString TooLongText(std::size_t length);
    static CString TooLateText();

private:
    struct Text {
        CString bytes;
        std::vector<int> byteFlags;
        std::size_t sent = 0;
        BOOL translate = FALSE;
        unsigned long connection = 0;
    };
    // Sends the next piece; the timer stops when nothing waits.
    void SendPiece();
    static void OnTimer(HWND, UINT, UINT_PTR id, DWORD);

    CZnltermDoc& m_document;
    std::weak_ptr<const void> m_alive;
    std::deque<Text> m_texts;
    std::size_t m_waiting = 0; // bytes not yet sent
    UINT_PTR m_timer = 0;
};

} // namespace qrt::term
