#include "platform/WriteBehind.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/CException.h"

namespace {

// How long one write waits for the reader before the writer looks whether it should end.
constexpr DWORD kTickMs = 100;

} // namespace

WriteBehind::WriteBehind(CFile& file, std::size_t bound, std::function<void()> ended)
    : m_file(file), m_bound(bound), m_ended(std::move(ended)), m_thread([this] { Run(); }) {}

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
}

BOOL WriteBehind::Write(const void* data, std::size_t count) {
    std::lock_guard<std::mutex> lock(m_guard);
    if (m_failed || m_ending)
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

std::size_t WriteBehind::Held() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_heldBytes;
}

BOOL WriteBehind::Ended() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_failed ? TRUE : FALSE;
}

CString WriteBehind::Reason() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_reason;
}

BOOL WriteBehind::Finish(const std::function<void()>& meanwhile) {
    std::unique_lock<std::mutex> lock(m_guard);
    while (m_heldBytes > 0 && !m_failed) {
        if (m_changed.wait_for(lock, std::chrono::milliseconds(kTickMs),
                               [this] { return m_heldBytes == 0 || m_failed; }))
            break;
        lock.unlock();
        if (meanwhile)
            meanwhile();
        lock.lock();
    }
    return m_heldBytes == 0 ? TRUE : FALSE;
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
    auto lastTaken = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_guard);
    for (;;) {
        if (m_held.empty()) {
            m_changed.wait(lock, [this] { return m_ending || !m_held.empty(); });
            // Time with nothing to write is no time the reader failed to take anything.
            lastTaken = std::chrono::steady_clock::now();
        }
        if (m_ending)
            return;
        // Only this thread removes blocks, and adding some keeps the front one where it is.
        const std::string& front = m_held.front();
        const char* from = front.data() + m_taken;
        const UINT count = static_cast<UINT>(std::min<std::size_t>(front.size() - m_taken, 1 << 16));
        lock.unlock();
        UINT taken = 0;
        CString failure;
        try {
            taken = m_file.WriteAvailable(from, count, kTickMs);
        } catch (const CException& e) {
            failure = e.GetReason();
        }
        const auto now = std::chrono::steady_clock::now();
        lock.lock();
        if (!failure.empty()) {
            m_failed = true;
            m_reason = failure;
        } else if (taken > 0) {
            lastTaken = now;
            m_taken += taken;
            m_heldBytes -= taken;
            if (m_taken == m_held.front().size()) {
                m_held.pop_front();
                m_taken = 0;
            }
        } else if (now - lastTaken >= std::chrono::milliseconds(CFile::kSpecialStallWait)) {
            m_failed = true;
            m_reason = m_file.StalledReason();
        }
        m_changed.notify_all();
        if (m_failed) {
            lock.unlock();
            if (m_ended)
                m_ended();
            return;
        }
    }
}
