/*
 * Serves a transfer's reads from bytes held back from the session before any read reaches the
 * wrapped comms, with one lock guarding those bytes for Append, PutBack and TakeRest. A read
 * returns only held bytes while any remain. ClearBuffer with the receive flag discards them, and
 * GetRXCount adds them to the inner count.
 */
#include "terminal/view/CHandOverComms.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qrt::term {
namespace {
// The receive flag of ClearBuffer.
constexpr unsigned long kPurgeReceive = 8;
} // namespace

void CHandOverComms::Append(const char* data, std::size_t length) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_held.append(data, length);
}

void CHandOverComms::PutBack(const std::string& bytes) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_held.insert(0, bytes);
}

std::string CHandOverComms::TakeRest() {
    const std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_held, std::string());
}

BOOL CHandOverComms::ReadConnection(DWORD handle, void* buffer, unsigned long size, unsigned long* read) {
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (!m_held.empty()) {
            // With 3 bytes held and size 10, 3 are copied and the inner connection is not read
            // until a later call.
            const std::size_t count = std::min<std::size_t>(size, m_held.size());
            std::memcpy(buffer, m_held.data(), count);
            m_held.erase(0, count);
            if (read)
                *read = static_cast<unsigned long>(count);
            return TRUE;
        }
    }
    // Runs outside the lock, so Append is not held up while the inner read runs.
    return m_inner->ReadConnection(handle, buffer, size, read);
}

BOOL CHandOverComms::ClearBuffer(DWORD handle, unsigned long which) {
    if (which & kPurgeReceive) {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_held.clear();
    }
    return m_inner->ClearBuffer(handle, which);
}

unsigned long CHandOverComms::GetRXCount(DWORD handle, unsigned long wait, unsigned long* count) {
    std::size_t held = 0;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        held = m_held.size();
    }
    unsigned long waiting = 0;
    const unsigned long result = m_inner->GetRXCount(handle, wait, &waiting);
    if (count)
        *count = waiting + static_cast<unsigned long>(held);
    // Any held bytes make the result 1, whatever the inner call returned.
    return held ? 1 : result;
}

} // namespace qrt::term
