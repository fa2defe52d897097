// A link that plays a fixed byte script to the engine and records what the engine writes, with a clock
// that moves on by each time-out the engine waits through. For table tests of one side of a protocol.
#pragma once

#include "transfer/TransferLink.h"

#include <algorithm>
#include <string>

namespace qrt::transfer::testing {

class ScriptLink final : public ITransferLink, public ITransferClock {
public:
    explicit ScriptLink(std::string script = {}, size_t chunk = 0) : m_script(std::move(script)), m_chunk(chunk) {}

    void Append(const std::string& bytes) { m_script += bytes; }
    // The script's bytes past the first atOnce arrive one by one, gapMs apart on the link's clock, as
    // through a relay that forwards each byte on its own.
    void Dribble(size_t atOnce, DWORD gapMs) {
        m_atOnce = atOnce;
        m_gapMs = gapMs;
        m_dribbleFrom = now;
    }
    int Write(const BYTE* data, size_t length) override {
        written.append(reinterpret_cast<const char*>(data), length);
        if (onWrite)
            onWrite(*this);
        return static_cast<int>(length);
    }
    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
        if (m_pos >= m_script.size()) {
            if (closeAtEnd)
                return ReadClosed;
            now += timeoutMs;
            return ReadTimeout;
        }
        size_t arrived = m_script.size();
        if (m_gapMs) {
            arrived = std::max(m_atOnce, ArrivedBy(now));
            if (arrived <= m_pos) {
                const ULONGLONG next = m_dribbleFrom + (m_pos + 1 - m_atOnce) * m_gapMs;
                if (next > now + timeoutMs) {
                    now += timeoutMs;
                    return ReadTimeout;
                }
                now = next;
                arrived = m_pos + 1;
            }
        }
        size_t n = std::min(capacity, std::min(arrived, m_script.size()) - m_pos);
        if (m_chunk)
            n = std::min(n, m_chunk);
        std::copy_n(m_script.data() + m_pos, n, buffer);
        m_pos += n;
        return static_cast<int>(n);
    }
    void PurgeInput() override {}
    void PurgeOutput() override {}
    void Cancel() override {}
    ULONGLONG NowMs() override { return now; }

    std::string written;
    ULONGLONG now = 0;
    bool closeAtEnd = false;
    // Called after every write: lets a test answer what the engine just sent.
    void (*onWrite)(ScriptLink&) = nullptr;

private:
    size_t ArrivedBy(ULONGLONG time) const {
        return m_atOnce + static_cast<size_t>((time - m_dribbleFrom) / m_gapMs);
    }

    std::string m_script;
    size_t m_chunk;
    size_t m_pos = 0;
    size_t m_atOnce = 0;
    DWORD m_gapMs = 0;
    ULONGLONG m_dribbleFrom = 0;
};

} // namespace qrt::transfer::testing
