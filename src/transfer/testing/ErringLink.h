// A poor line in front of a link to a peer program, on the bytes coming from the peer: it holds up to
// `depth` bytes on their way (what the peer sent and the engine has not read yet, as a network's buffers
// do: an answer of the engine reaches the peer at once, but the peer's bytes sent before it still come
// first), flips one byte in every flipEvery bytes, and stalls for stallMs once stallAt bytes have come.
// The link is also the engine's clock: it runs with the machine's, but a stall passes on it without
// taking time, so the engine waits through a long stall in its time-outs at once, while the peer, which
// the stall does not reach, is held up only by what the engine does meanwhile.
#pragma once

#include "transfer/TransferLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace qrt::transfer::testing {

class ErringLink final : public ITransferLink, public ITransferClock {
public:
    struct Faults {
        size_t depth = 0;
        size_t flipEvery = 0; // 0: none
        size_t stallAt = 0;
        DWORD stallMs = 0; // 0: no stall
    };

    ErringLink(ITransferLink& inner, const Faults& faults) : m_inner(inner), m_faults(faults) {}

    int Write(const BYTE* data, size_t length) override { return m_inner.Write(data, length); }
    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
        Fill();
        if (m_cancelled) {
            m_cancelled = false;
            return ReadCancelled;
        }
        if (!m_stalled && m_faults.stallMs > 0 && m_arrived >= m_faults.stallAt) {
            m_stalled = true;
            m_stallLeft = m_faults.stallMs;
        }
        if (m_stallLeft > 0) {
            const DWORD passed = std::min(timeoutMs, m_stallLeft);
            m_skewMs += passed;
            m_stallLeft -= passed;
            if (m_stallLeft > 0 || passed == timeoutMs)
                return ReadTimeout;
            timeoutMs -= passed;
        }
        if (m_held.empty()) {
            if (m_closed)
                return ReadClosed;
            BYTE chunk[16384];
            const int n = m_inner.Read(chunk, sizeof chunk, timeoutMs);
            if (n <= 0)
                return n;
            m_held.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
        }
        // Up to the stall, so that it comes at its place.
        if (!m_stalled && m_faults.stallMs > 0)
            capacity = std::min(capacity, std::max<size_t>(m_faults.stallAt - m_arrived, 1));
        const size_t n = std::min(capacity, m_held.size());
        std::memcpy(buffer, m_held.data(), n);
        m_held.erase(0, n);
        for (size_t i = 0; i < n; ++i)
            if (++m_arrived % (m_faults.flipEvery ? m_faults.flipEvery : ~size_t{0}) == 0)
                buffer[i] ^= 0x01;
        return static_cast<int>(n);
    }
    void PurgeInput() override {
        m_held.clear();
        m_inner.PurgeInput();
    }
    void PurgeOutput() override { m_inner.PurgeOutput(); }
    void Cancel() override { m_inner.Cancel(); }

    ULONGLONG NowMs() override {
        using namespace std::chrono;
        return static_cast<ULONGLONG>(
                   duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
               m_skewMs;
    }

    size_t Flipped() const { return m_faults.flipEvery ? m_arrived / m_faults.flipEvery : 0; }
    bool Stalled() const { return m_stalled && m_stallLeft == 0; }

private:
    // Takes what the peer has sent so far onto the line, as far as the line holds.
    void Fill() {
        BYTE chunk[16384];
        while (!m_closed && m_held.size() < m_faults.depth) {
            const int n = m_inner.Read(chunk, std::min(sizeof chunk, m_faults.depth - m_held.size()), 0);
            m_closed = n == ReadClosed;
            m_cancelled = n == ReadCancelled;
            if (n <= 0)
                return;
            m_held.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
        }
    }

    ITransferLink& m_inner;
    Faults m_faults;
    std::string m_held; // on the line, not read yet
    bool m_closed = false;
    bool m_cancelled = false; // a cancel met while filling, for the next read
    size_t m_arrived = 0;
    bool m_stalled = false;
    DWORD m_stallLeft = 0;
    ULONGLONG m_skewMs = 0;
};

} // namespace qrt::transfer::testing
