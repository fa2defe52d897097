// A connection for running an emulation without a host (tools, fuzzing): nothing comes in, and every
// reply the emulation writes is taken whole and kept.
#pragma once

#include <string>

#include "engine/ITeComms.h"

class CReplyRecorder final : public ITeComms {
public:
    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD*, int*, int) override { return FALSE; }
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override { return TRUE; }
    BOOL ReadConnection(DWORD, void*, unsigned long, unsigned long* read) override {
        *read = 0;
        return TRUE;
    }
    BOOL WriteConnection(DWORD, const void* data, unsigned long length, unsigned long* written) override {
        bytes.append(static_cast<const char*>(data), length);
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

    std::string bytes; // the replies, in the order written
};
