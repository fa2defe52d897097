// libFuzzer target for the Telnet session's handling of what a host sends: the command and CR NUL
// filters over blocks cut anywhere, the answers they queue on a link that takes what it likes, and the
// escaping of the terminal's data written back meanwhile. The filter never grows a block and the parse
// state carries over whatever the cuts. Not part of the build; from the worktree root, with a clang
// build of the libraries as for src/utils/tests/fuzz/RecordsFuzz.cpp (target qrttlnet):
//   clang++ -std=c++20 -O1 -fsanitize=address,undefined,fuzzer -shared-libsan -Isrc \
//       src/connections/telnet/tests/fuzz/TelnetFilterFuzz.cpp src/connections/telnet/TelnetSession.cpp \
//       -o /tmp/telnet_filter_fuzz
//   LD_PRELOAD=$(clang++ -print-file-name=libclang_rt.asan-x86_64.so) \
//       /tmp/telnet_filter_fuzz -max_total_time=120 CORPUS_DIR
// The first byte chooses the start (bit 0: binary mode) and how much the link takes per send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "connections/telnet/TelnetSession.h"

namespace {

class FickleLink final : public ITelnetLink {
public:
    explicit FickleLink(size_t chunk) : m_chunk(chunk) {}
    LinkStatus Send(const BYTE* data, size_t length, size_t& taken) override {
        taken = 0;
        if (++m_calls % 7 == 0)
            return LinkStatus::Retry;
        taken = length < m_chunk ? length : m_chunk;
        wire.insert(wire.end(), data, data + taken);
        return LinkStatus::Ok;
    }
    std::vector<BYTE> wire;

private:
    size_t m_chunk;
    unsigned m_calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2)
        return 0;
    FickleLink link(1 + bytes[0] / 2);
    CTelnetSession session(link);
    session.Start((bytes[0] & 1) != 0, "vt100;vt220;ansi");
    std::vector<BYTE> input(bytes + 1, bytes + size);
    // Cuts where the input says: each block's length is its first byte modulo 97, plus one.
    size_t at = 0;
    while (at < input.size()) {
        size_t length = 1 + input[at] % 97;
        if (length > input.size() - at)
            length = input.size() - at;
        std::vector<BYTE> block(input.begin() + static_cast<std::ptrdiff_t>(at),
                                input.begin() + static_cast<std::ptrdiff_t>(at + length));
        const size_t kept = session.FilterReceived(block.data(), block.size());
        if (kept > length)
            std::abort();
        size_t consumed = 0;
        session.Write(block.data(), kept, consumed);
        if (consumed > kept)
            std::abort();
        session.FlushPending();
        at += length;
    }
    return 0;
}
