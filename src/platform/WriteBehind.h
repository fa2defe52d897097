// Writes into a pipe, terminal or device (CFile::IsSpecial) from a thread of its own, so that a slow
// reader never holds the writer: what the reader has not taken yet is held, up to a bound, and goes out
// in order as fast as the reader takes it. A reader that takes nothing for CFile::kSpecialStallWait has
// stopped, and one gone is gone: the writes end there, and what it did not take is handed back whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CFile.h"

class WriteBehind {
public:
    // Writes into the open file, which outlives this; at most `bound` bytes are held for the reader.
    // `ended`, when given, is called from the writing thread as soon as the reader stops or goes.
    WriteBehind(CFile& file, std::size_t bound, std::function<void()> ended = nullptr);
    // Ends the writes (see TakeUnsent): what the reader has not taken by then is dropped.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Holds the bytes for the reader; FALSE, with nothing of them held, once the reader has stopped or
    // gone, or when it is already so far behind that they would pass the bound. Reason() says why.
    BOOL Write(const void* data, std::size_t count);
    CString Reason() const;
    // Whether the reader has stopped or gone.
    BOOL Ended() const;
    // Waits while the reader takes what is held, and returns TRUE once it took it all; FALSE as soon as
    // it stops or goes. `meanwhile` runs every tenth of a second or so while the wait lasts.
    BOOL Finish(const std::function<void()>& meanwhile);
    // Ends the writes and hands back, in order, what the reader has not taken.
    std::string TakeUnsent();
    // How many bytes the reader has yet to take.
    std::size_t Held() const;

private:
    void Run();
    void End();

    CFile& m_file;
    const std::size_t m_bound;
    const std::function<void()> m_ended;
    mutable std::mutex m_guard;
    std::condition_variable m_changed;
    std::deque<std::string> m_held; // the reader takes the front block from m_taken on
    std::size_t m_taken = 0;
    std::size_t m_heldBytes = 0;
    bool m_failed = false;
    bool m_ending = false;
    CString m_reason;
    std::thread m_thread;
};
