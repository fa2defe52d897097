// The reader thread of one connection: it reads the host's bytes through the comms library and posts
// them, one block at a time, as "WM_READTHREAD" to the window that receives them; the user-interface
// thread lets the next block come by setting the restart event.
//
// Usage rules:
// - The thread shares only the block below with the user-interface thread, and keeps it alive by its
//   own reference: a session may forget its reader (after at most one bounded wait) while the thread
//   is still inside a read, and nothing the thread touches is freed under it.
// - Closing never waits on the thread: RequestClose wakes every wait the thread can be in (restart,
//   pause, a read waiting for data), and the thread ends at its next safe point. A transfer pauses it with the hold event and
//   lets it go on with the resume event; the pause is taken at the top of a pass, never in a read (the hold
//   ends a read that is waiting for data).
// - A block is one read of up to the buffer size, joined by what further reads find already waiting
//   while the previous block has not been handed on yet (up to 64 KiB in all).
// - A received block is a 32-bit count, the bytes and a NUL, allocated with new[] by the thread and
//   freed with FreeBlock by whoever handles the message (or by the thread when posting fails).
#pragma once

#include <atomic>
#include <memory>

#include "platform/Handles.h"
#include "platform/ReadWake.h"
#include "platform/Types.h"

class ITeComms;

namespace qrt::term {

// Names of the reader's events; each is followed by the receiving view's window handle.
inline constexpr const char* kReadBufferSizeEvent = "QuorbisReadBufferSizeEvent";
inline constexpr const char* kXferHoldEvent = "QuorbisXferHoldEvent";
inline constexpr const char* kXferResumeEvent = "QuorbisXferResumeEvent";
inline constexpr const char* kRestartReadEvent = "QuorbisRestartReadEvent";
inline constexpr const char* kConnectionClosedEvent = "QuorbisConnectionClosed";

// The largest read buffer: the session's setting accepts up to this many bytes, and a larger value (a
// damaged or hand-made session file) must not become an allocation of that size.
inline constexpr DWORD kMaxReadBufferSize = 100000;

// "%s%d" of a stem and a window handle.
CString ReaderEventName(const char* stem, HWND window);
// "%s%d%d": the closed event also carries the connection counter.
CString ClosedEventName(HWND window, int counter);

// The state the thread and the user-interface thread share.
struct ReaderShared {
    ITeComms* comms = nullptr;
    DWORD connection = 0;
    HWND window = nullptr; // where blocks and the end notice go
    UINT message = 0;      // "WM_READTHREAD"
    std::atomic<DWORD> bufferSize{0};
    std::atomic<DWORD> finished{0};
    std::atomic<bool> closing{false};
    // What the thread is doing, for tests and for a bounded close.
    enum class State { Starting, Reading, WaitingRestart, Paused, Ended };
    std::atomic<State> state{State::Starting};
    std::atomic<unsigned long> blocksPosted{0};
    // Every byte a read brought, posted or not (a reader asked to end drops what its last read brought).
    std::atomic<unsigned long long> bytesRead{0};
    HANDLE sizeEvent = nullptr;
    HANDLE holdEvent = nullptr;
    HANDLE resumeEvent = nullptr;
    HANDLE restartEvent = nullptr;
    HANDLE closedEvent = nullptr;
    // Ends the thread's wait inside a read that waits for data without a limit.
    CReadWake readWake;
    // Set once the first pass has taken the initial hold and resume (or the thread has ended): a hold
    // asked for before then would be taken for the initial one and lost.
    HANDLE firstPassEvent = nullptr;
    ~ReaderShared();
};

class CReadThread {
public:
    // Creates the five events (named after eventWindow and the connection counter) and starts the
    // thread; Started() tells whether it runs.
    CReadThread(ITeComms* comms, DWORD connection, HWND window, UINT message, DWORD bufferSize,
                HWND eventWindow, int connectionCounter);
    ~CReadThread();
    CReadThread(const CReadThread&) = delete;
    CReadThread& operator=(const CReadThread&) = delete;

    bool Started() const { return m_thread != nullptr; }
    // The block handed to the thread when it did not start (-1 from the thread procedure).
    DWORD ExitCode() const;
    void SetBufferSize(DWORD size);
    // The previous block has been handed on: the next may come.
    void Restart();
    // Pauses the thread at the top of its next pass; a thread that has not yet made its first pass is
    // waited for (bounded) so that the hold is not taken for the initial one.
    void Hold();
    void Resume();
    // Wakes the thread out of every wait and makes it end at its next safe point.
    void RequestClose();
    // Waits at most milliseconds (real time) for the end; true when the thread has ended.
    bool WaitFinished(DWORD milliseconds) const;
    bool IsFinished() const { return m_shared->finished.load() == 1; }
    ReaderShared::State State() const { return m_shared->state.load(); }
    unsigned long BlocksPosted() const { return m_shared->blocksPosted.load(); }
    unsigned long long BytesRead() const { return m_shared->bytesRead.load(); }

    static void FreeBlock(LPARAM block);
    // The bytes and count of a block.
    static char* BlockData(LPARAM block, UINT* length);
    // Takes count bytes out of a block from offset on (they are someone else's: a transfer's).
    static void CutBlock(LPARAM block, UINT offset, UINT count);

private:
    std::shared_ptr<ReaderShared> m_shared;
    HANDLE m_thread = nullptr;
};

} // namespace qrt::term
