// The connection as a transfer sees it while it owns the session: the bytes the reader had already taken
// from the connection when it paused come first, then the connection itself. Every other call goes to
// the session's own comms unchanged.
//
// Usage rules:
// - Installed on the session's terminal data for the time of a transfer and taken off afterwards; what
//   the transfer left unread, and what it read past its own end (PutBack), is then handed back
//   (TakeRest) so that it reaches the screen in the order it came.
// - Append and TakeRest run on the user-interface thread, the reads on the transfer's worker: the held
//   bytes are guarded by a lock.
#pragma once

#include <mutex>
#include <string>

#include "engine/ITeComms.h"

namespace qrt::term {

class CHandOverComms final : public ITeComms {
public:
    explicit CHandOverComms(ITeComms* inner) : m_inner(inner) {}
    CHandOverComms(const CHandOverComms&) = delete;
    CHandOverComms& operator=(const CHandOverComms&) = delete;
    ~CHandOverComms() = default;

    ITeComms* Inner() const { return m_inner; }
    void Append(const char* data, std::size_t length);
    // Puts bytes the transfer read past its end back in front of the held ones: they came first.
    void PutBack(const std::string& bytes);
    // The held bytes not read yet; none are left held.
    std::string TakeRest();

    BOOL OpenConnection(str_connect_info* settings, LPCSTR terminalType, LPCSTR command, int state,
                        DWORD* handle, int* invokeHSS, int reserved) override {
        return m_inner->OpenConnection(settings, terminalType, command, state, handle, invokeHSS, reserved);
    }
    BOOL OpenConnectionHSS(DWORD handle) override { return m_inner->OpenConnectionHSS(handle); }
    BOOL CloseConnection(DWORD handle) override { return m_inner->CloseConnection(handle); }
    BOOL ReadConnection(DWORD handle, void* buffer, unsigned long size, unsigned long* read) override;
    BOOL WriteConnection(DWORD handle, const void* data, unsigned long length,
                         unsigned long* written) override {
        return m_inner->WriteConnection(handle, data, length, written);
    }
    void SetConnectionState(DWORD handle, int state) override { m_inner->SetConnectionState(handle, state); }
    BOOL IsParitySet(DWORD handle, BYTE* parity) override { return m_inner->IsParitySet(handle, parity); }
    BOOL SetXferFlag(DWORD handle, int on) override { return m_inner->SetXferFlag(handle, on); }
    BOOL ClearBuffer(DWORD handle, unsigned long which) override;
    unsigned long GetRXCount(DWORD handle, unsigned long wait, unsigned long* count) override;
    unsigned long GetTXCount(DWORD handle, unsigned long wait, unsigned long* count) override {
        return m_inner->GetTXCount(handle, wait, count);
    }
    unsigned long NumberOfDataBits(DWORD handle, unsigned long* bits) override {
        return m_inner->NumberOfDataBits(handle, bits);
    }
    unsigned long TelnetBinaryMode(DWORD handle, int on) override {
        return m_inner->TelnetBinaryMode(handle, on);
    }
    BOOL RegisterProtocolExtras(DWORD handle, str_protocol_extra* extras) override {
        return m_inner->RegisterProtocolExtras(handle, extras);
    }
    BOOL InvokeProtocolExtra(DWORD handle, unsigned long id) override {
        return m_inner->InvokeProtocolExtra(handle, id);
    }

private:
    ITeComms* m_inner;
    std::mutex m_lock;
    std::string m_held;
};

} // namespace qrt::term
