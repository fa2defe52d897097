// libFuzzer target for the Telnet receive filter: whatever a host sends, FilterReceived keeps the data
// bytes in place (never more than it was given), answers option requests through the link and never
// reads or writes outside the block. The input is cut into reads at the 0xFE bytes it holds, so that
// commands split across reads are reached; the first byte chooses binary mode and a link that takes
// one byte at a time or nothing now and then.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzHome.h"
#include "connections/telnet/TelnetSession.h"

namespace {

class FuzzLink : public ITelnetLink {
public:
    explicit FuzzLink(uint8_t mode) : m_mode(mode) {}
    LinkStatus Send(const BYTE*, size_t length, size_t& taken) override {
        ++m_calls;
        if ((m_mode & 2) && m_calls % 3 == 0) {
            taken = 0;
            return LinkStatus::Retry;
        }
        taken = (m_mode & 4) ? 1 : length;
        return LinkStatus::Ok;
    }

private:
    uint8_t m_mode;
    unsigned m_calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    FuzzLink link(mode);
    CTelnetSession session(link);
    session.Start((mode & 1) != 0, (mode & 8) ? "vt100;vt220;ansi" : nullptr);
    std::vector<BYTE> block;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0xFE)
            ++end;
        block.assign(data + at, data + end);
        const size_t kept = session.FilterReceived(block.data(), block.size());
        if (kept > block.size())
            __builtin_trap();
        session.FlushPending();
        at = end + 1;
    }
    const BYTE text[] = {'a', '\r', 0xFF, 'b'};
    size_t consumed = 0;
    session.Write(text, sizeof text, consumed);
    return 0;
}
