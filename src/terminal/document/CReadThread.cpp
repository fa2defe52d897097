// The reader thread: read, pack a block (joining what else arrives while the previous one is still being
// handed on), wait until the previous block was handed on, post.
#include "terminal/document/CReadThread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/ITeComms.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Synchronization.h"
#include "platform/Threads.h"
#include "utils/ErrorValue.h"

namespace qrt::term {
namespace {

// The most that reads gathered while the session is busy make into one block.
constexpr std::size_t kMaxJoinedBlock = 64 * 1024;
constexpr DWORD kFirstPassWaitMilliseconds = 10000;

bool IsSignalled(HANDLE event) {
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// Waits for the event or for the close request; true when the event came and no close was asked.
bool WaitOrClose(ReaderShared& shared, HANDLE event) {
    HANDLE handles[2] = {event, shared.closedEvent};
    for (;;) {
        if (shared.closing.load())
            return false;
        const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (shared.closing.load())
            return false;
        if (result == WAIT_OBJECT_0)
            return true;
        if (result != WAIT_OBJECT_0 + 1)
            return false; // a failed wait: end rather than spin
    }
}

// A hold asked for and not yet taken: looked at without taking it.
bool HoldRequested(ReaderShared& shared) {
    if (!IsSignalled(shared.holdEvent))
        return false;
    SetEvent(shared.holdEvent);
    return true;
}

DWORD ReadThreadProc(LPVOID parameter) {
    std::shared_ptr<ReaderShared> owned(*static_cast<std::shared_ptr<ReaderShared>*>(parameter));
    delete static_cast<std::shared_ptr<ReaderShared>*>(parameter);
    ReaderShared& shared = *owned;
    // Whatever way the thread goes, a hold waiting for its first pass is let go.
    struct FirstPassOnExit {
        HANDLE event;
        ~FirstPassOnExit() { SetEvent(event); }
    } firstPassOnExit{shared.firstPassEvent};
    if (!shared.connection || !shared.comms || !IsWindow(shared.window) || shared.bufferSize.load() <= 1) {
        shared.state = ReaderShared::State::Ended;
        return static_cast<DWORD>(-1);
    }
    std::vector<char> buffer;
    std::vector<char> pending; // the block being gathered
    try {
        buffer.resize(shared.bufferSize.load());
    } catch (const std::bad_alloc&) {
        shared.state = ReaderShared::State::Ended;
        return static_cast<DWORD>(-1);
    }
    SetEvent(shared.restartEvent);
    // An idle connection costs nothing: a read waits for data until a hold or close wakes it.
    shared.readWake.Install();

    while (!shared.closing.load() && !IsSignalled(shared.closedEvent)) {
        // A transfer's pause begins here, never inside a read or with a block half posted.
        if (IsSignalled(shared.holdEvent)) {
            shared.state = ReaderShared::State::Paused;
            if (!WaitOrClose(shared, shared.resumeEvent))
                break;
            IsSignalled(shared.resumeEvent); // clears a resume still pending
        }
        if (IsSignalled(shared.sizeEvent)) {
            const DWORD size = shared.bufferSize.load();
            if (size > 1) {
                try {
                    buffer.assign(size, 0);
                } catch (const std::bad_alloc&) {
                    // keep reading with the buffer we have
                }
            }
        }
        shared.state = ReaderShared::State::Reading;
        SetEvent(shared.firstPassEvent);
        unsigned long count = 0;
        // One byte is kept for the NUL that ends every block.
        if (!shared.comms->ReadConnection(shared.connection, buffer.data(),
                                          static_cast<unsigned long>(buffer.size() - 1), &count)) {
            qrtGetErrorValue(0);
            break;
        }
        if (count == 0)
            continue;
        if (count > buffer.size() - 1)
            count = static_cast<unsigned long>(buffer.size() - 1);
        shared.bytesRead += count;
        try {
            pending.assign(buffer.data(), buffer.data() + count);
        } catch (const std::bad_alloc&) {
            continue; // this block's data is lost; reading goes on
        }
        // While the session is still busy with the last block, what has arrived since joins this one:
        // a flood costs one hand-off for each block the session takes, not one for each read.
        bool restarted = false;
        bool ended = false;
        for (;;) {
            if (WaitForSingleObject(shared.restartEvent, 0) == WAIT_OBJECT_0) {
                restarted = true;
                break;
            }
            if (shared.closing.load() || pending.size() + buffer.size() > kMaxJoinedBlock ||
                HoldRequested(shared))
                break;
            unsigned long waiting = 0;
            if (!shared.comms->GetRXCount(shared.connection, 0, &waiting) || waiting == 0)
                break;
            unsigned long more = 0;
            if (!shared.comms->ReadConnection(shared.connection, buffer.data(),
                                              static_cast<unsigned long>(buffer.size() - 1), &more)) {
                qrtGetErrorValue(0);
                ended = true; // what was read still goes to the session first
                break;
            }
            more = std::min(more, static_cast<unsigned long>(buffer.size() - 1));
            shared.bytesRead += more;
            try {
                pending.insert(pending.end(), buffer.data(), buffer.data() + more);
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        char* block = new (std::nothrow) char[pending.size() + 5];
        if (!block) {
            if (ended)
                break;
            continue; // this block's data is lost; reading goes on
        }
        const DWORD length = static_cast<DWORD>(pending.size());
        std::memcpy(block, &length, 4);
        std::memcpy(block + 4, pending.data(), pending.size());
        block[pending.size() + 4] = '\0';
        if (!restarted) {
            shared.state = ReaderShared::State::WaitingRestart;
            if (!WaitOrClose(shared, shared.restartEvent)) {
                delete[] block;
                break;
            }
        }
        shared.state = ReaderShared::State::Reading;
        // Counted before it is posted: once the session has handled a block, the count includes it.
        ++shared.blocksPosted;
        if (!PostMessage(shared.window, shared.message, 1, reinterpret_cast<LPARAM>(block))) {
            --shared.blocksPosted;
            delete[] block; // the window has gone
        }
        if (ended)
            break;
    }
    // Finished before the notice, so the session that handles it sees a reader that has ended.
    shared.state = ReaderShared::State::Ended;
    shared.finished = 1;
    PostMessage(shared.window, shared.message, 2, 0);
    return 0;
}

} // namespace

CString ReaderEventName(const char* stem, HWND window) {
    char name[128];
    std::snprintf(name, sizeof name, "%s%d", stem, static_cast<int>(reinterpret_cast<INT_PTR>(window)));
    return name;
}

CString ClosedEventName(HWND window, int counter) {
    char name[128];
    std::snprintf(name, sizeof name, "%s%d%d", kConnectionClosedEvent,
                  static_cast<int>(reinterpret_cast<INT_PTR>(window)), counter);
    return name;
}

ReaderShared::~ReaderShared() {
    for (HANDLE event : {sizeEvent, holdEvent, resumeEvent, restartEvent, closedEvent, firstPassEvent})
        if (event)
            CloseHandle(event);
}

CReadThread::CReadThread(ITeComms* comms, DWORD connection, HWND window, UINT message, DWORD bufferSize,
                         HWND eventWindow, int connectionCounter)
    : m_shared(std::make_shared<ReaderShared>()) {
    ReaderShared& shared = *m_shared;
    shared.comms = comms;
    shared.connection = connection;
    shared.window = window;
    shared.message = message;
    shared.bufferSize = std::min(bufferSize, kMaxReadBufferSize);
    shared.sizeEvent =
        CreateEvent(nullptr, FALSE, FALSE, ReaderEventName(kReadBufferSizeEvent, eventWindow).c_str());
    shared.holdEvent =
        CreateEvent(nullptr, FALSE, TRUE, ReaderEventName(kXferHoldEvent, eventWindow).c_str());
    shared.resumeEvent =
        CreateEvent(nullptr, FALSE, TRUE, ReaderEventName(kXferResumeEvent, eventWindow).c_str());
    shared.restartEvent =
        CreateEvent(nullptr, FALSE, TRUE, ReaderEventName(kRestartReadEvent, eventWindow).c_str());
    shared.closedEvent =
        CreateEvent(nullptr, FALSE, FALSE, ClosedEventName(eventWindow, connectionCounter).c_str());
    shared.firstPassEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // A previous connection's reader may still hold same-named events: start them in their initial state.
    ResetEvent(shared.sizeEvent);
    SetEvent(shared.holdEvent);
    SetEvent(shared.resumeEvent);
    SetEvent(shared.restartEvent);
    auto* parameter = new std::shared_ptr<ReaderShared>(m_shared);
    m_thread = CreateThread(nullptr, 0, ReadThreadProc, parameter, 0, nullptr);
    if (!m_thread)
        delete parameter;
}

CReadThread::~CReadThread() {
    RequestClose();
    if (m_thread)
        CloseHandle(m_thread);
}

DWORD CReadThread::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (m_thread)
        GetExitCodeThread(m_thread, &code);
    return code;
}

void CReadThread::SetBufferSize(DWORD size) {
    m_shared->bufferSize = std::min(size, kMaxReadBufferSize);
    SetEvent(m_shared->sizeEvent);
}

void CReadThread::Restart() {
    SetEvent(m_shared->restartEvent);
}

void CReadThread::Hold() {
    // The first pass takes the hold and resume events that start signalled; a hold set before it would
    // merge with the initial one and the reader would never pause. The first pass needs nothing from
    // this thread, so the wait is short; its bound only keeps a thread that never runs from blocking.
    if (m_thread)
        WaitForSingleObject(m_shared->firstPassEvent, kFirstPassWaitMilliseconds);
    // The events keep a signal until it is taken: a resume left over from before would let the thread
    // straight through the pause this hold asks for.
    ResetEvent(m_shared->resumeEvent);
    SetEvent(m_shared->holdEvent);
    m_shared->readWake.Signal();
}

void CReadThread::Resume() {
    // Likewise a hold asked for twice would stop the thread again right after this resume.
    ResetEvent(m_shared->holdEvent);
    SetEvent(m_shared->resumeEvent);
}

void CReadThread::RequestClose() {
    m_shared->closing = true;
    SetEvent(m_shared->closedEvent);
    SetEvent(m_shared->restartEvent);
    SetEvent(m_shared->resumeEvent);
    m_shared->readWake.Signal();
}

bool CReadThread::WaitFinished(DWORD milliseconds) const {
    if (!m_thread || IsFinished())
        return true;
    return WaitForSingleObject(m_thread, milliseconds) == WAIT_OBJECT_0;
}

void CReadThread::FreeBlock(LPARAM block) {
    delete[] reinterpret_cast<char*>(block);
}

char* CReadThread::BlockData(LPARAM block, UINT* length) {
    char* bytes = reinterpret_cast<char*>(block);
    DWORD count = 0;
    std::memcpy(&count, bytes, 4);
    *length = count;
    return bytes + 4;
}

void CReadThread::CutBlock(LPARAM block, UINT offset, UINT count) {
    UINT length = 0;
    char* bytes = BlockData(block, &length);
    if (offset >= length)
        return;
    count = std::min(count, length - offset);
    std::memmove(bytes + offset, bytes + offset + count, length - offset - count);
    length -= count;
    bytes[length] = '\0';
    const DWORD stored = length;
    std::memcpy(reinterpret_cast<char*>(block), &stored, 4);
}

} // namespace qrt::term
