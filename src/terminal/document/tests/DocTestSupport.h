// What the session document's tests share: an in-memory host behind the comms calls, a small key map,
// a message pump with a bounded wait, and a document ready to connect.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ITeComms.h"
#include "engine/ITeKeyMap.h"
#include "platform/CObject.h"
#include "terminal/document/SessionKeyMap.h"
#include "utils/CMapItem.h"

class CZnltermDoc;

namespace qrt::term::testing {

// A host in memory. Reads wait (in real time, but only until something happens: data, close, release)
// unless the host floods; writes are recorded and can be refused a number of times with "would block".
class MemoryComms : public ITeComms {
public:
    enum class Mode { Normal, Flood, Wedged };

    void SetMode(Mode mode);
    // Reads in the normal mode wait at most this long (real time) for data, and then read nothing, as a
    // library's reads do; without it they wait until data comes or the connection ends.
    void SetReadWait(std::chrono::milliseconds wait);
    void HostSends(const std::string& bytes);
    // Lets a wedged read return (the host finally answers with a close).
    void Release();
    void FailOpenWith(int errorCode) { m_openError = errorCode; }
    // The line goes, as a serial device pulled out or a modem's call ends: counts and reads fail as lost.
    void Lose();
    void RefuseWrites(int count) { m_refuseWrites = count; }
    void LimitWrite(unsigned long most) { m_writeLimit = most; }
    // The library fails to close (the connection ends all the same).
    void FailClose() { m_failClose = true; }
    std::string Written() const;
    std::vector<std::string> Writes() const;
    int Opens() const { return m_opens; }
    bool IsOpen() const;
    int ReadsInProgress() const;
    // Waits at most the limit until `more` reads have returned from now on, or the connection has closed.
    void WaitForMoreReads(int more, std::chrono::milliseconds limit);
    // The most reads that were ever in progress at once.
    int MostReadsAtOnce() const;
    // Waits at most the limit until that many reads are in progress at once, or until Release; whether
    // they were.
    bool WaitForReadsAtOnce(int reads, std::chrono::milliseconds limit);
    unsigned long LargestRead() const;

    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD* handle, int* invokeHSS, int) override;
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override;
    BOOL ReadConnection(DWORD, void* buffer, unsigned long size, unsigned long* read) override;
    BOOL WriteConnection(DWORD, const void* data, unsigned long length, unsigned long* written) override;
    void SetConnectionState(DWORD, int) override {}
    BOOL IsParitySet(DWORD, BYTE*) override { return FALSE; }
    BOOL SetXferFlag(DWORD, int) override { return TRUE; }
    BOOL ClearBuffer(DWORD, unsigned long) override { return TRUE; }
    unsigned long GetRXCount(DWORD, unsigned long, unsigned long* count) override;
    unsigned long GetTXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long NumberOfDataBits(DWORD, unsigned long* bits) override { return *bits = 8; }
    unsigned long TelnetBinaryMode(DWORD, int) override { return 0; }
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra*) override { return FALSE; }
    BOOL InvokeProtocolExtra(DWORD, unsigned long) override { return FALSE; }

private:
    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_changed;
    Mode m_mode = Mode::Normal;
    std::string m_pending;
    bool m_open = false;
    bool m_released = false;
    bool m_lost = false;
    int m_reads = 0;
    int m_readsDone = 0;
    std::chrono::milliseconds m_readWait{0};
    int m_mostReads = 0;
    unsigned long m_largestRead = 0;
    int m_openError = 0;
    int m_opens = 0;
    int m_refuseWrites = 0;
    bool m_failClose = false;
    unsigned long m_writeLimit = 0;
    std::vector<std::string> m_writes;
};

// A key map of a few fixed keys; everything else is unmapped (typed characters then pass through).
class TestKeyMap final : public ISessionKeyMap, public ITeKeyMap {
public:
    // Maps a key (key data, Shift, Ctrl, Alt) to items.
    void Map(UINT code, int shift, int ctrl, int alt, std::vector<std::shared_ptr<CMapItem>> items);

    void Serialize(CArchive& ar) override;
    CMapItem* LookUpKey(UINT code, int shift, int ctrl, int alt, int altGr, int numLock, int* more) override;
    int IsNumLockProgrammed() override { return 0; }
    CString GetTermKeyboardTypeName() override { return m_keyboard; }
    int OpenDefaults(LPCSTR, LPCSTR keyboard) override {
        m_keyboard = keyboard ? keyboard : "";
        return 1;
    }
    CString DeTokenizeSendKeys(const CString& text) override { return text; }
    ITeKeyMap* GetTeKeyMap() override { return this; }
    int ProgramKey(LPCSTR, unsigned long) override { return 0; }
    int IsPCKeyboardStyle() override { return 0; }

    CString m_keyboard;
    CString m_terminalLibrary;
    DWORD m_embedded = 1;

private:
    using Key = std::tuple<UINT, int, int, int>;
    std::map<Key, std::vector<std::shared_ptr<CMapItem>>> m_keys;
    const std::vector<std::shared_ptr<CMapItem>>* m_current = nullptr;
    std::size_t m_position = 0;
};

// Installs the test key map's factory while it lives.
class TestKeyMapFactory {
public:
    TestKeyMapFactory();
    ~TestKeyMapFactory();

private:
    SessionKeyMapFactory m_previous;
};

// Dispatches the calling thread's messages until the condition holds or 10 s of real time have passed;
// the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, unsigned timeoutMs = 10000);

// Sets the session's connection to a host name and the telnet protocol.
void GiveConnection(CZnltermDoc& document, const char* host = "host.example");

} // namespace qrt::term::testing

class CTeData;
namespace qrt::term::testing {
// The current page's lines, trailing blanks removed, joined with "\n".
std::string ScreenText(CTeData* data);
} // namespace qrt::term::testing
