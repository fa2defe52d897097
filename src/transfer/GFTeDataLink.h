// The byte link that both transfer libraries hand their protocol engine: every byte of a transfer goes
// through the session's terminal data (CTeData::ReadConnection and WriteConnection), and every wait is
// measured by the platform clock, which the engines are given too.
//
// The connection's read returns what is waiting (after at most a brief wait of the connection's own),
// so a read with a time-out polls it, resting a millisecond between empty reads instead of spinning. A
// write the connection cannot take now ("try again": a full socket buffer) is retried the same way; only
// a connection that takes nothing for a minute, or fails for good, fails the write.
#pragma once

#include "engine/CTeData.h"
#include "platform/Clock.h"
#include "platform/Transport.h"
#include "transfer/TransferLink.h"
#include "utils/ErrorValue.h"

#include <algorithm>
#include <atomic>

namespace qrt::transfer {

// The platform clock as the engines read it (tests may replace it; see platform/Clock.h).
class PlatformTransferClock final : public ITransferClock {
public:
    ULONGLONG NowMs() override { return GetTickCount64(); }
};

class GFTeDataLink : public ITransferLink {
public:
    // Flags of CTeData::ClearBuffer.
    static constexpr unsigned long kPurgeReceive = 8;
    static constexpr unsigned long kPurgeTransmit = 4;
    // A connection that accepts writes but takes no byte for this long has failed.
    static constexpr ULONGLONG kWriteStallLimitMs = 60000;

    // continueFlag, when given, is the owner's continue flag: a wait notices its clearing as a Cancel.
    explicit GFTeDataLink(CTeData* data, const std::atomic<int>* continueFlag = nullptr)
        : m_data(data), m_continue(continueFlag) {}

    int Write(const BYTE* data, size_t length) override {
        if (!m_data)
            return -1;
        size_t done = 0;
        ULONGLONG stalledSince = 0;
        while (done < length) {
            unsigned long chunk = static_cast<unsigned long>(std::min<size_t>(length - done, 1u << 30));
            unsigned long written = 0;
            // The reason of a failed write is in the process-wide slot: cleared first, so that an old
            // "try again" is never taken for this write's.
            qrtSetErrorValue(0, 0);
            if (!m_data->WriteConnection(data + done, chunk, &written)) {
                if (qrtGetErrorValue(0) != TRANSPORT_ERROR_RETRY)
                    return -1;
                written = 0;
            }
            if (written > chunk)
                written = chunk;
            if (written > 0) {
                done += written;
                stalledSince = 0;
                continue;
            }
            const ULONGLONG now = GetTickCount64();
            if (stalledSince == 0)
                stalledSince = now;
            else if (now - stalledSince >= kWriteStallLimitMs || m_cancel.load() ||
                     (m_continue && m_continue->load() == 0))
                return -1;
            Sleep(1);
        }
        return static_cast<int>(length);
    }

    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
        if (!m_data)
            return ReadClosed;
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            if (m_cancel.exchange(false) || UserStopped())
                return ReadCancelled;
            // A look without waiting asks first: the connection's read itself waits a while for data
            // (a Telnet read 25 ms), which the engines' checks between blocks cannot afford.
            unsigned long waiting = 0;
            if (timeoutMs == 0 && (!m_data->GetRXCount(0, &waiting) || waiting == 0))
                return ReadTimeout;
            unsigned long count = 0;
            unsigned long size = static_cast<unsigned long>(std::min<size_t>(capacity, 1u << 30));
            if (!ConnectionRead(buffer, size, &count))
                return ReadClosed;
            if (count > 0)
                return static_cast<int>(std::min<unsigned long>(count, size));
            if (GetTickCount64() - start >= timeoutMs)
                return ReadTimeout;
            Sleep(1);
        }
    }

    void PurgeInput() override {
        if (m_data)
            m_data->ClearBuffer(kPurgeReceive);
    }
    void PurgeOutput() override {
        if (m_data)
            m_data->ClearBuffer(kPurgeTransmit);
    }
    void Cancel() override { m_cancel.store(true); }

    CTeData* TeData() const { return m_data; }

protected:
    // One read of what is waiting: TRUE with the count (possibly 0), FALSE when the connection failed.
    virtual BOOL ConnectionRead(BYTE* buffer, unsigned long size, unsigned long* count) {
        return m_data->ReadConnection(buffer, size, count);
    }

private:
    // True once, when the owner's flag is first seen cleared; later reads go on (to drain the line).
    bool UserStopped() {
        if (!m_continue || m_stopSeen || m_continue->load() != 0)
            return false;
        m_stopSeen = true;
        return true;
    }

    CTeData* m_data;
    const std::atomic<int>* m_continue;
    bool m_stopSeen = false; // the reading thread's own
    std::atomic<bool> m_cancel{false};
};

} // namespace qrt::transfer
