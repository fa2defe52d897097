// A comms library for the terminal data that carries a session's connection over a transfer link (one
// end of a socket pair, or a scripted link), so that the transfer objects can be tested through the
// same CTeData calls the terminal uses. It records the connection-state, transfer-flag and purge calls.
#pragma once

#include "engine/ITeComms.h"
#include "transfer/TransferLink.h"
#include "utils/ErrorValue.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qrt::transfer::testing {

class LinkComms final : public ITeComms {
public:
    // A read waits this long for data, as the connection plug-ins do.
    static constexpr DWORD kReadWaitMs = 5;

    explicit LinkComms(ITransferLink& link) : m_link(link) {}

    BOOL ReadConnection(DWORD, void* buffer, unsigned long size, unsigned long* read) override {
        *read = 0;
        if (!readFault.empty())
            throw std::runtime_error(readFault);
        if (!m_ahead.empty()) {
            const size_t n = std::min<size_t>(size, m_ahead.size());
            std::memcpy(buffer, m_ahead.data(), n);
            m_ahead.erase(0, n);
            *read = static_cast<unsigned long>(n);
            return TRUE;
        }
        if (m_closed)
            return FALSE;
        int n = m_link.Read(static_cast<BYTE*>(buffer), size, kReadWaitMs);
        if (n == ITransferLink::ReadClosed)
            return FALSE;
        *read = n > 0 ? static_cast<unsigned long>(n) : 0;
        return TRUE;
    }
    BOOL WriteConnection(DWORD, const void* data, unsigned long length, unsigned long* written) override {
        *written = 0;
        if (!writeRefusals.empty()) {
            const int error = writeRefusals.front();
            writeRefusals.erase(writeRefusals.begin());
            qrtSetErrorValue(0, error);
            return FALSE;
        }
        if (m_link.Write(static_cast<const BYTE*>(data), length) < 0)
            return FALSE;
        *written = length;
        return TRUE;
    }
    void SetConnectionState(DWORD, int state) override { Log("state " + std::to_string(state)); }
    BOOL IsParitySet(DWORD, BYTE* parity) override {
        *parity = 0;
        return parityOn;
    }
    BOOL SetXferFlag(DWORD, int on) override {
        Log("xfer " + std::to_string(on));
        return TRUE;
    }
    BOOL ClearBuffer(DWORD, unsigned long which) override {
        if (which == 8) {
            m_ahead.clear();
            m_link.PurgeInput();
        }
        return TRUE;
    }
    // As a plug-in answers: 1 with count 1 when data (or the end of the link) is there within the wait
    // in microseconds, else 0. What it looked at is kept for the next read.
    unsigned long GetRXCount(DWORD, unsigned long wait, unsigned long* count) override {
        if (m_ahead.empty() && !m_closed) {
            BYTE buffer[4096];
            int n = m_link.Read(buffer, sizeof buffer, static_cast<DWORD>(wait / 1000));
            if (n > 0)
                m_ahead.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            m_closed = n == ITransferLink::ReadClosed;
        }
        *count = !m_ahead.empty() || m_closed ? 1 : 0;
        return *count;
    }
    unsigned long GetTXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long NumberOfDataBits(DWORD, unsigned long* bits) override { return *bits = 8; }
    unsigned long TelnetBinaryMode(DWORD, int) override { return 0; }
    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD*, int*, int) override { return FALSE; }
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override { return FALSE; }
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra*) override { return FALSE; }
    BOOL InvokeProtocolExtra(DWORD, unsigned long) override { return FALSE; }

    // The state and flag calls so far, repeats of the same call in a row folded into one.
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

    BOOL parityOn = FALSE;
    // When set, a read throws with this text (a fault inside the connection's code).
    std::string readFault;
    // The next writes fail, one for each code here, with that code in the last-error slot (a plug-in's
    // TRANSPORT_ERROR_RETRY or TRANSPORT_ERROR_LOST). Set before the transfer starts.
    std::vector<int> writeRefusals;

private:
    void Log(const std::string& call) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_calls.empty() || m_calls.back() != call)
            m_calls.push_back(call);
    }

    ITransferLink& m_link;
    // Bytes GetRXCount took from the link, and whether it found the link ended (the reading thread's).
    std::string m_ahead;
    bool m_closed = false;
    mutable std::mutex m_lock; // guards m_calls
    std::vector<std::string> m_calls;
};

} // namespace qrt::transfer::testing
