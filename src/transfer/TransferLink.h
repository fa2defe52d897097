// The byte link and clock that the ZMODEM and Kermit engines run over. The engines never touch a
// connection, a socket or the system clock themselves: the caller injects a link (the session's
// connection, a descriptor, or an in-memory pipe in tests) and a clock, so that every time-out is
// computed from the injected clock and can be driven without waiting.
#pragma once

#include "platform/Types.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace qrt::transfer {

// Monotonic milliseconds. Time-outs are computed from it; only differences matter.
class ITransferClock {
public:
    virtual ~ITransferClock() = default;
    virtual ULONGLONG NowMs() = 0;
};

// The machine's steady clock.
class SteadyTransferClock final : public ITransferClock {
public:
    ULONGLONG NowMs() override {
        using namespace std::chrono;
        return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

// A full-duplex byte link. One thread (the engine's) reads and writes; Cancel may be called from any
// thread.
class ITransferLink {
public:
    // Results of Read besides a positive count.
    enum : int {
        ReadTimeout = 0,     // nothing arrived within the time-out
        ReadClosed = -1,     // the other end closed or the link failed
        ReadCancelled = -2,  // Cancel interrupted the wait
    };

    virtual ~ITransferLink() = default;
    // Writes all bytes. Returns the count (== length) or -1 when the link failed.
    virtual int Write(const BYTE* data, size_t length) = 0;
    // Waits at most timeoutMs (0: only looks) for bytes and reads up to capacity of them; returns the
    // count or one of the results above.
    virtual int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) = 0;
    // Drops received bytes not yet read (the protocols resynchronise after an error this way).
    virtual void PurgeInput() = 0;
    // Drops bytes written but not yet sent, where the link can (a socket cannot: then nothing).
    virtual void PurgeOutput() = 0;
    // Interrupts the Read that waits now, or the next one: it returns ReadCancelled once. Later reads
    // work again, so that an engine can still drain the line after a cancel.
    virtual void Cancel() = 0;
};

// Byte-at-a-time reading over a link through a bounded buffer (the link is read in large chunks, so
// that a busy line costs few calls; the protocols parse byte by byte, or take runs of plain bytes
// straight out of the buffer).
class LinkReader {
public:
    // Results of Get besides a byte 0-255.
    enum : int { Timeout = -1, Closed = -2, Cancelled = -3 };
    // A socket's or terminal's worth of input: enough for several full-size packets of either
    // protocol per read.
    static constexpr size_t kCapacity = 32768;

    explicit LinkReader(ITransferLink& link) : m_link(link), m_buffer(new BYTE[kCapacity]) {}

    int Get(DWORD timeoutMs) {
        if (m_pos < m_length)
            return m_buffer[m_pos++];
        int n = m_link.Read(m_buffer.get(), kCapacity, timeoutMs);
        if (n > 0) {
            m_length = static_cast<size_t>(n);
            m_pos = 1;
            return m_buffer[0];
        }
        m_pos = m_length = 0;
        if (n == ITransferLink::ReadTimeout)
            return Timeout;
        return n == ITransferLink::ReadCancelled ? Cancelled : Closed;
    }

    // True when a byte can be read at once (looks at the link without waiting).
    bool Waiting() {
        if (m_pos < m_length)
            return true;
        int n = m_link.Read(m_buffer.get(), kCapacity, 0);
        if (n <= 0)
            return false;
        m_length = static_cast<size_t>(n);
        m_pos = 0;
        return true;
    }

    // Waits up to timeoutMs for a byte without taking it; true when one is there.
    bool Wait(DWORD timeoutMs) {
        if (m_pos < m_length)
            return true;
        int n = m_link.Read(m_buffer.get(), kCapacity, timeoutMs);
        if (n <= 0)
            return false;
        m_length = static_cast<size_t>(n);
        m_pos = 0;
        return true;
    }

    // The next buffered byte without taking it; -1 when none is buffered.
    int Peek() const { return m_pos < m_length ? m_buffer[m_pos] : -1; }

    // The bytes buffered now (the link is not read); Consume takes count of them.
    size_t Buffered(const BYTE*& data) const {
        data = m_buffer.get() + m_pos;
        return m_length - m_pos;
    }
    void Consume(size_t count) { m_pos += count < m_length - m_pos ? count : m_length - m_pos; }

    // Takes the bytes read from the link and not yet used, in order (what came past the end of a
    // transfer belongs to the session).
    std::string TakeBuffered() {
        std::string rest(reinterpret_cast<const char*>(m_buffer.get() + m_pos), m_length - m_pos);
        m_pos = m_length = 0;
        return rest;
    }

    void Purge() {
        m_pos = m_length = 0;
        m_link.PurgeInput();
    }

    ITransferLink& Link() { return m_link; }

private:
    ITransferLink& m_link;
    std::unique_ptr<BYTE[]> m_buffer;
    size_t m_pos = 0;
    size_t m_length = 0;
};

} // namespace qrt::transfer
