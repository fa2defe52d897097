// A connection for running an emulation without a host (tools, fuzzing): nothing comes in, and every
// reply the emulation writes is taken whole, and passed on to a sink as it comes when there is one; the
// recorder itself keeps only their count, so that a long run keeps no memory for them.
#pragma once

#include <cstdint>
#include <ostream>

#include "engine/ITeComms.h"

class CReplyRecorder final : public ITeComms {
public:
    explicit CReplyRecorder(std::ostream* sink = nullptr) : m_sink(sink) {}

    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD*, int*, int) override { return FALSE; }
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override { return TRUE; }
    BOOL ReadConnection(DWORD, void*, unsigned long, unsigned long* read) override {
        *read = 0;
        return TRUE;
    }
    BOOL WriteConnection(DWORD, const void* data, unsigned long length, unsigned long* written) override {
        if (m_sink != nullptr)
            m_sink->write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
        count += length;
        *written = length;
        return TRUE;
    }
    void SetConnectionState(DWORD, int) override {}
    BOOL IsParitySet(DWORD, BYTE*) override { return FALSE; }
    BOOL SetXferFlag(DWORD, int) override { return TRUE; }
    BOOL ClearBuffer(DWORD, unsigned long) override { return TRUE; }
    unsigned long GetRXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long GetTXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long NumberOfDataBits(DWORD, unsigned long* bits) override { return *bits = 8; }
    unsigned long TelnetBinaryMode(DWORD, int) override { return 0; }
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra*) override { return FALSE; }
    BOOL InvokeProtocolExtra(DWORD, unsigned long) override { return FALSE; }

    std::uint64_t count = 0; // bytes of all replies

private:
    std::ostream* m_sink;
};
