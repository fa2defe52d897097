#include "platform/WriteBehind.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/CException.h"

namespace {

// How long one write waits for the reader before the writer looks whether it should end.
constexpr DWORD kTickMs = 100;
// How much of a followed file is read at a time.
constexpr std::size_t kFollowPiece = 1 << 16;

} // namespace

void WriteBehind::Turn::End() {
    {
        std::lock_guard<std::mutex> lock(m_guard);
        m_done = true;
    }
    m_over.notify_all();
}

BOOL WriteBehind::Turn::IsOver() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_done ? TRUE : FALSE;
}

BOOL WriteBehind::Turn::WaitFor(unsigned ms) const {
    std::unique_lock<std::mutex> lock(m_guard);
    return m_over.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }) ? TRUE : FALSE;
}

WriteBehind::WriteBehind(CFile& file, std::size_t bound, std::function<void()> ended,
                         std::shared_ptr<const Turn> after)
    : m_file(file), m_bound(bound), m_ended(std::move(ended)), m_after(std::move(after)),
      m_thread([this] { Run(); }) {}

WriteBehind::~WriteBehind() {
    End();
}

void WriteBehind::End() {
    {
        std::lock_guard<std::mutex> lock(m_guard);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_turn->End();
}

BOOL WriteBehind::Write(const void* data, std::size_t count) {
    std::lock_guard<std::mutex> lock(m_guard);
    if (m_failed || m_ending || m_sealed)
        return FALSE;
    if (count > m_bound - std::min(m_bound, m_heldBytes)) {
        m_reason = "the program reading it is more than " + std::to_string(m_bound >> 20) + " MB behind";
        return FALSE;
    }
    if (count == 0)
        return TRUE;
    m_held.emplace_back(static_cast<const char*>(data), count);
    m_heldBytes += count;
    m_changed.notify_all();
    return TRUE;
}

BOOL WriteBehind::FollowWith(const CString& path, CString* reason) {
    auto follow = std::make_unique<CFile>();
    CFileException error;
    if (!follow->Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        if (reason)
            *reason = error.GetReason();
        return FALSE;
    }
    const ULONGLONG length = follow->GetLength();
    std::lock_guard<std::mutex> lock(m_guard);
    // Nothing reads m_follow before it has something left to read.
    m_follow = std::move(follow);
    m_followAt = 0;
    m_followLeft = length;
    m_changed.notify_all();
    return TRUE;
}

void WriteBehind::Seal() {
    {
        std::lock_guard<std::mutex> lock(m_guard);
        m_sealed = true;
    }
    m_changed.notify_all();
}

std::size_t WriteBehind::Held() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_heldBytes + static_cast<std::size_t>(m_followLeft);
}

ULONGLONG WriteBehind::Sent() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_sent;
}

UINT WriteBehind::PipeHeld() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_pipeHeld;
}

ULONGLONG WriteBehind::FollowedTo() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_followAt;
}

BOOL WriteBehind::Ended() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_failed ? TRUE : FALSE;
}

BOOL WriteBehind::Done() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_closed ? TRUE : FALSE;
}

CString WriteBehind::Reason() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_reason;
}

BOOL WriteBehind::Finish(const std::function<void()>& meanwhile) {
    std::unique_lock<std::mutex> lock(m_guard);
    const auto over = [this] { return (m_heldBytes == 0 && m_followLeft == 0) || m_failed; };
    while (!over()) {
        if (m_changed.wait_for(lock, std::chrono::milliseconds(kTickMs), over))
            break;
        lock.unlock();
        if (meanwhile)
            meanwhile();
        lock.lock();
    }
    return m_heldBytes == 0 && m_followLeft == 0 ? TRUE : FALSE;
}

std::string WriteBehind::TakeUnsent() {
    End();
    std::string unsent;
    unsent.reserve(m_heldBytes);
    for (const std::string& block : m_held) {
        const std::size_t from = &block == &m_held.front() ? m_taken : 0;
        unsent.append(block, from, std::string::npos);
    }
    m_held.clear();
    m_taken = 0;
    m_heldBytes = 0;
    return unsent;
}

void WriteBehind::Run() {
    RunWrites();
    // Closed, failed or ended: the next writer into the file may go.
    m_turn->End();
}

void WriteBehind::RunWrites() {
    // The earlier writer into the same file goes first, whole.
    while (m_after && !m_after->WaitFor(kTickMs)) {
        std::lock_guard<std::mutex> lock(m_guard);
        if (m_ending)
            return;
    }
    std::unique_lock<std::mutex> lock(m_guard);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_held.empty() || m_followLeft > 0 || m_sealed; });
        if (m_ending)
            return;
        CString failure;
        if (m_held.empty() && m_followLeft > 0) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<ULONGLONG>(m_followLeft, kFollowPiece));
            lock.unlock();
            std::string piece(count, '\0');
            UINT got = 0;
            try {
                got = m_follow->Read(piece.data(), static_cast<UINT>(count));
                if (got == 0)
                    failure = "what was kept for it could not be read back";
            } catch (const CException& e) {
                failure = e.GetReason();
            }
            lock.lock();
            if (failure.empty()) {
                piece.resize(got);
                m_held.push_back(std::move(piece));
                m_heldBytes += got;
                m_followAt += got;
                m_followLeft -= got;
                continue;
            }
        } else if (m_held.empty()) {
            // Sealed, and the reader has it all: it sees the end of the data.
            lock.unlock();
            m_file.Abort();
            lock.lock();
            m_closed = true;
            m_changed.notify_all();
            return;
        } else {
            // Only this thread removes blocks, and adding some keeps the front one where it is.
            const std::string& front = m_held.front();
            const char* from = front.data() + m_taken;
            const UINT count = static_cast<UINT>(std::min<std::size_t>(front.size() - m_taken, 1 << 16));
            lock.unlock();
            UINT taken = 0;
            // A reader that takes nothing for a while has not gone: it may be a person's pager.
            try {
                taken = m_file.WriteAvailable(from, count, kTickMs);
            } catch (const CException& e) {
                failure = e.GetReason();
            }
            const UINT pipeHeld = failure.empty() ? 0 : m_file.PipeBufferSize();
            lock.lock();
            if (failure.empty()) {
                m_sent += taken;
                m_taken += taken;
                m_heldBytes -= taken;
                if (m_taken == m_held.front().size()) {
                    m_held.pop_front();
                    m_taken = 0;
                }
                m_changed.notify_all();
                continue;
            }
            m_pipeHeld = pipeHeld;
        }
        m_failed = true;
        m_reason = failure;
        m_changed.notify_all();
        lock.unlock();
        if (m_ended)
            m_ended();
        return;
    }
}
