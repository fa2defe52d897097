// The session document's test helpers.
#include "terminal/document/tests/DocTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>

#include "connections/settings/CConnectInfo.h"
#include "keymap/CKeyMapInfo.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/MessageQueue.h"
#include "platform/Transport.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "utils/ErrorValue.h"

namespace qrt::term::testing {

// Any mode other than Normal counts as ready for a waiting normal read, so this wake lets such a
// read return TRUE with nothing read if no data is pending and the connection is still open.
void MemoryComms::SetMode(Mode mode) {
    std::lock_guard guard(m_lock);
    m_mode = mode;
    m_changed.notify_all();
}

// Bytes are appended, so several sends queue in order, and one read may take parts of more than
// one send.
void MemoryComms::HostSends(const std::string& bytes) {
    std::lock_guard guard(m_lock);
    m_pending += bytes;
    m_changed.notify_all();
}

// Reads and GetRXCount fail as lost from now on, even with data pending; only the next successful
// OpenConnection clears this.
void MemoryComms::Lose() {
    std::lock_guard guard(m_lock);
    m_lost = true;
    m_changed.notify_all();
}

// Besides freeing wedged reads, this ends a WaitForReadsAtOnce early. The next successful
// OpenConnection resets it.
void MemoryComms::Release() {
    std::lock_guard guard(m_lock);
    m_released = true;
    m_changed.notify_all();
}

// Joins every accepted write, so a test can compare the byte stream however the document split it;
// Writes keeps the split.
std::string MemoryComms::Written() const {
    std::lock_guard guard(m_lock);
    std::string all;
    for (const std::string& write : m_writes)
        all += write;
    return all;
}

std::vector<std::string> MemoryComms::Writes() const {
    std::lock_guard guard(m_lock);
    return m_writes;
}

bool MemoryComms::IsOpen() const {
    std::lock_guard guard(m_lock);
    return m_open;
}

unsigned long MemoryComms::LargestRead() const {
    std::lock_guard guard(m_lock);
    return m_largestRead;
}

void MemoryComms::SetReadWait(std::chrono::milliseconds wait) {
    std::lock_guard guard(m_lock);
    m_readWait = wait;
}

// Counts from the reads already done at the call: with 3 done and `more` 2, it waits until 5 have
// returned. Closing also ends the wait, and the caller is not told which happened.
void MemoryComms::WaitForMoreReads(int more, std::chrono::milliseconds limit) {
    std::unique_lock guard(m_lock);
    const int wanted = m_readsDone + more;
    m_changed.wait_for(guard, limit, [&] { return m_readsDone >= wanted || !m_open; });
}

int MemoryComms::ReadsInProgress() const {
    std::lock_guard guard(m_lock);
    return m_reads;
}

int MemoryComms::MostReadsAtOnce() const {
    std::lock_guard guard(m_lock);
    return m_mostReads;
}

// Returns whether the count was reached, not whether Release or the limit ended the wait.
bool MemoryComms::WaitForReadsAtOnce(int reads, std::chrono::milliseconds limit) {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, limit, [&] { return m_reads >= reads || m_released; });
    return m_reads >= reads;
}

// Every attempt is counted, failed ones too. `invokeHSS` is zeroed before the error check, so a
// failed open also reports 0.
BOOL MemoryComms::OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD* handle, int* invokeHSS, int) {
    std::lock_guard guard(m_lock);
    ++m_opens;
    if (invokeHSS)
        *invokeHSS = 0;
    if (m_openError) {
        qrtSetErrorValue(0, m_openError);
        return FALSE;
    }
    // A successful open clears the released and lost flags, so a reopened connection starts
    // without them; pending host bytes are kept.
    m_open = true;
    m_released = false;
    m_lost = false;
    *handle = 7;
    return TRUE;
}

// The connection is marked closed even when FailClose makes the call fail, and the wake lets
// normal-mode reads and WaitForMoreReads see it.
BOOL MemoryComms::CloseConnection(DWORD) {
    std::lock_guard guard(m_lock);
    m_open = false;
    m_changed.notify_all();
    return m_failClose ? FALSE : TRUE;
}

BOOL MemoryComms::ReadConnection(DWORD, void* buffer, unsigned long size, unsigned long* read) {
    std::unique_lock guard(m_lock);
    *read = 0;
    // Counts this read as in progress and records the highest concurrency and the largest buffer
    // ever asked for.
    ++m_reads;
    m_mostReads = std::max(m_mostReads, m_reads);
    m_largestRead = std::max(m_largestRead, size);
    m_changed.notify_all();
    // The destructor runs on every return path. Because `done` is declared after `guard`, it is
    // destroyed first, so the counters change while the lock is still held.
    struct Done {
        int& reads;
        int& readsDone;
        std::condition_variable& changed;
        ~Done() {
            --reads;
            ++readsDone;
            changed.notify_all();
        }
    } done{m_reads, m_readsDone, m_changed};
    // A wedged read ignores closes and mode changes; only Release lets it out.
    if (m_mode == Mode::Wedged) {
        // A read stuck in the library: a close does not free it, only Release does.
        m_changed.wait(guard, [&] { return m_released; });
        qrtSetErrorValue(0, TRANSPORT_ERROR_CLOSED);
        return FALSE;
    }
    // A flood never waits: each read fills the whole buffer with 'x', so the reader never runs
    // dry. It fails only once the connection is closed.
    if (m_mode == Mode::Flood) {
        if (!m_open) {
            qrtSetErrorValue(0, TRANSPORT_ERROR_CLOSED);
            return FALSE;
        }
        std::memset(buffer, 'x', size);
        *read = size;
        return TRUE;
    }
    // Without a read wait, this blocks until close, loss, data or a mode change. With one, a
    // timeout falls through and returns TRUE with zero bytes.
    const auto ready = [&] { return !m_open || m_lost || !m_pending.empty() || m_mode != Mode::Normal; };
    if (m_readWait.count() > 0)
        m_changed.wait_for(guard, m_readWait, ready);
    else
        m_changed.wait(guard, ready);
    // Loss is checked before pending data, so bytes still queued at Lose are never delivered.
    if (m_lost) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_LOST);
        return FALSE;
    }
    if (!m_pending.empty()) {
        // Hands out at most the buffer size: 10 pending bytes and a size of 4 give 4, leaving 6
        // for the next read.
        const std::size_t n = std::min<std::size_t>(size, m_pending.size());
        std::memcpy(buffer, m_pending.data(), n);
        m_pending.erase(0, n);
        *read = static_cast<unsigned long>(n);
        return TRUE;
    }
    // A close is reported only once pending data has been drained, so bytes sent before the close
    // are still read.
    if (!m_open) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_CLOSED);
        return FALSE;
    }
    // Reached after a timed wait expires or a mode change: success with nothing read.
    return TRUE;
}

BOOL MemoryComms::WriteConnection(DWORD, const void* data, unsigned long length, unsigned long* written) {
    std::lock_guard guard(m_lock);
    *written = 0;
    if (!m_open) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_CLOSED);
        return FALSE;
    }
    // Refusals are used up one per call before anything is recorded; each fails with the retry
    // error and zero written.
    if (m_refuseWrites > 0) {
        --m_refuseWrites;
        qrtSetErrorValue(0, TRANSPORT_ERROR_RETRY);
        return FALSE;
    }
    // A limit of 0 means none. With a limit of 3, a 10-byte write records and reports 3, and the
    // caller must send the rest.
    const unsigned long n = m_writeLimit ? std::min(length, m_writeLimit) : length;
    m_writes.emplace_back(static_cast<const char*>(data), n);
    *written = n;
    return TRUE;
}

// Reports the pending byte count with a return of 1, or 0 with the lost error. It does not look at
// whether the connection is open.
unsigned long MemoryComms::GetRXCount(DWORD, unsigned long, unsigned long* count) {
    std::lock_guard guard(m_lock);
    *count = 0;
    if (m_lost) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_LOST);
        return 0;
    }
    *count = static_cast<unsigned long>(m_pending.size());
    return 1;
}

void TestKeyMap::Map(UINT code, int shift, int ctrl, int alt, std::vector<std::shared_ptr<CMapItem>> items) {
    // Replaces any earlier items mapped to the same code and modifiers.
    m_keys[Key{code, shift, ctrl, alt}] = std::move(items);
}

void TestKeyMap::Serialize(CArchive& ar) {
    // Stores version 3, the keyboard, a zero, the embedded flag, the library name, an empty string
    // and a zero key count.
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(3) << m_keyboard << static_cast<DWORD>(0) << m_embedded << m_terminalLibrary
           << CString() << static_cast<DWORD>(0);
        return;
    }
    DWORD version = 0;
    ar >> version;
    // Older versions are accepted: the keyboard and a discarded value are read only above version
    // 2, and the embedded flag only from version 2.
    if (version > 2) {
        DWORD alt = 0;
        ar >> m_keyboard >> alt;
    }
    if (version >= 2)
        ar >> m_embedded;
    CString pcLibrary;
    DWORD count = 0;
    ar >> m_terminalLibrary >> pcLibrary >> count;
    // This map stores no keys, so a file claiming any is rejected.
    if (count != 0)
        AfxThrowArchiveException(CArchiveException::genericException);
}

// Works as an iterator over calls. The first call finds the key's items, each call returns the
// next item with `more` 1, and the call after the last returns null with `more` 0 and resets. An
// unmapped key returns null with `more` 1.
CMapItem* TestKeyMap::LookUpKey(UINT code, int shift, int ctrl, int alt, int, int, int* more) {
    if (!m_current) {
        auto it = m_keys.find(Key{code, shift, ctrl, alt});
        // Alt without Ctrl falls back to the same code and Shift with neither Ctrl nor Alt.
        if (it == m_keys.end() && alt && !ctrl)
            it = m_keys.find(Key{code, shift, 0, 0});
        if (it == m_keys.end()) {
            m_position = 0;
            *more = 1;
            return nullptr;
        }
        m_current = &it->second;
    }
    // While a sequence is under way, the key arguments are ignored until it ends.
    if (m_position < m_current->size()) {
        *more = 1;
        return (*m_current)[m_position++].get();
    }
    *more = 0;
    m_current = nullptr;
    m_position = 0;
    return nullptr;
}

TestKeyMapFactory::TestKeyMapFactory() {
    SessionKeyMapFactory factory;
    factory.create = [] { return std::make_unique<TestKeyMap>(); };
    // Only the terminal library name of the stored key map is kept; a null object read from the
    // archive throws.
    factory.readObject = [](CArchive& ar) -> std::unique_ptr<ISessionKeyMap> {
        std::unique_ptr<CKeyMapInfo> read(
            static_cast<CKeyMapInfo*>(ar.ReadNewObject(RUNTIME_CLASS(CKeyMapInfo))));
        if (!read)
            AfxThrowArchiveException(CArchiveException::genericException);
        auto map = std::make_unique<TestKeyMap>();
        map->m_terminalLibrary = read->GetTermDLLName();
        return map;
    };
    // The factory in place before is kept and restored by the destructor, so nested instances
    // unwind in reverse order.
    m_previous = SetSessionKeyMapFactory(factory);
}

TestKeyMapFactory::~TestKeyMapFactory() {
    SetSessionKeyMapFactory(m_previous);
}

bool PumpUntil(const std::function<bool()>& condition, unsigned timeoutMs) {
    const auto deadline = qrt::test::Deadline(timeoutMs);
    while (!condition()) {
        // At the deadline the condition is checked once more, so one made true by the last message
        // still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        // Nothing queued: wait until something is posted, or a short while (a condition may change
        // without a message).
        pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
        // Waits at most 5 ms for a post. The wake is acknowledged so the next poll can block
        // again.
        if (poll(&wake, 1, 5) > 0)
            qrt::AcknowledgeMessageQueueWake();
    }
    return true;
}

void GiveConnection(CZnltermDoc& document, const char* host) {
    document.GetConnectInfo()->SetProtocolName("telnet");
    // Only the protocol and host are set; other connection settings stay as they were.
    document.GetConnectInfo()->SetHostName(host);
}

} // namespace qrt::term::testing

#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"

namespace qrt::term::testing {

std::string ScreenText(CTeData* data) {
    std::string text;
    // Null data or no current page gives an empty string.
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    if (!page)
        return text;
    for (int row = 0; row < data->m_nLines; ++row) {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        std::string out;
        // A row without line info comes out empty. Characters outside printable ASCII become
        // spaces.
        for (int i = 0; line && i < line->GetCount(); ++i) {
            const WORD ch = line->GetChar(i);
            out.push_back(ch >= 32 && ch < 127 ? static_cast<char>(ch) : ' ');
        }
        // An all-blank row gives npos, and npos + 1 wraps to 0, so the whole row is erased.
        out.erase(out.find_last_not_of(' ') + 1);
        // Rows are joined, not terminated: three rows with only the middle one holding "ab" give
        // "\nab\n".
        if (row)
            text += "\n";
        text += out;
    }
    return text;
}

} // namespace qrt::term::testing
