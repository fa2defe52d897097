// Writes into a pipe, terminal or device (CFile::IsSpecial) from a thread of its own, so that a slow
// reader never holds the writer: what the reader has not taken yet is held, up to a bound, and goes out
// in order as fast as the reader takes it. A reader may pause for as long as it likes (a pager waits for
// its person): it is gone only when the file says so (a pipe nobody reads any more, a device's error).
// One gone is gone: the writes end there, and what it did not take is handed back whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CFile.h"

class WriteBehind {
public:
    // Says when a writer is done with its file, so that the next one into the same file waits its turn
    // and the reader gets the first whole before the second begins.
    class Turn {
    public:
        void End();
        BOOL IsOver() const;
        // Waits up to the time; whether it is over.
        BOOL WaitFor(unsigned ms) const;

    private:
        mutable std::mutex m_guard;
        mutable std::condition_variable m_over;
        bool m_done = false;
    };

    // Writes into the open file, which outlives this; at most `bound` bytes are held for the reader.
    // `ended`, when given, is called from the writing thread as soon as the reader goes. `after`, when
    // given, is the turn of an earlier writer into the same file: nothing goes out before it is over.
    WriteBehind(CFile& file, std::size_t bound, std::function<void()> ended = nullptr,
                std::shared_ptr<const Turn> after = nullptr);
    // Ends the writes (see TakeUnsent): what the reader has not taken by then is dropped.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Holds the bytes for the reader; FALSE, with nothing of them held, once the reader has gone or the
    // writes are sealed, or when it is already so far behind that they would pass the bound. Reason()
    // says why.
    BOOL Write(const void* data, std::size_t count);
    // For a writer that takes no other writes: the file's bytes, read as the reader takes them, so that
    // a capture of any size goes out without being held in memory. FALSE, with the reason, when it
    // cannot be read.
    BOOL FollowWith(const CString& path, CString* reason);
    // No more writes come: once the reader has taken everything, the file is closed (the reader sees its
    // end) and this writer's turn is over.
    void Seal();
    CString Reason() const;
    // Whether the reader has gone (or the file failed).
    BOOL Ended() const;
    // Whether the reader took everything of sealed writes and the file is closed.
    BOOL Done() const;
    // Waits while the reader takes what is held, and returns TRUE once it took it all; FALSE as soon as
    // it goes. `meanwhile` runs every tenth of a second or so while the wait lasts.
    BOOL Finish(const std::function<void()>& meanwhile);
    // Ends the writes and hands back, in order, what the reader has not taken and that is held in
    // memory; with a followed file, what follows it is that file from FollowedTo() on.
    std::string TakeUnsent();
    ULONGLONG FollowedTo() const;
    // How many bytes the reader has yet to take.
    std::size_t Held() const;
    // How many bytes the file took: its reader has them, or, when it went, had all but what the pipe
    // held (PipeBufferSize at that moment, 0 for other files).
    ULONGLONG Sent() const;
    UINT PipeHeld() const;
    std::shared_ptr<const Turn> GetTurn() const { return m_turn; }

private:
    void Run();
    void RunWrites();
    void End();

    CFile& m_file;
    const std::size_t m_bound;
    const std::function<void()> m_ended;
    const std::shared_ptr<const Turn> m_after;
    const std::shared_ptr<Turn> m_turn = std::make_shared<Turn>();
    mutable std::mutex m_guard;
    std::condition_variable m_changed;
    std::deque<std::string> m_held; // the reader takes the front block from m_taken on
    std::size_t m_taken = 0;
    std::size_t m_heldBytes = 0;
    std::unique_ptr<CFile> m_follow; // read by the writing thread only, once FollowWith opened it
    ULONGLONG m_followAt = 0;        // what of it is read into m_held
    ULONGLONG m_followLeft = 0;
    ULONGLONG m_sent = 0;
    UINT m_pipeHeld = 0;
    bool m_failed = false;
    bool m_sealed = false;
    bool m_closed = false;
    bool m_ending = false;
    CString m_reason;
    std::thread m_thread;
};
