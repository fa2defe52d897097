// libFuzzer target for the VT100 emulation's output loop, the reader of everything a host sends: the
// input is fed whole to one terminal and in blocks to another, and the two screens (characters,
// attributes, line sizes, cursor) must be the same; the sanitizers watch both. Not part of the build; it
// links a qrtvt100 built with clang and the sanitizers, from the worktree root:
//   SAN="-fsanitize=address,undefined -shared-libsan"
//   CC=clang CXX=clang++ cmake -S . -B /tmp/build-fuzz -G Ninja -DQRT_BUILD_TESTS=OFF \
//       -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -O1" \
//       -DCMAKE_SHARED_LINKER_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="$SAN"
//   cmake --build /tmp/build-fuzz --target qrtvt100
//   L=/tmp/build-fuzz/lib/quorbis
//   clang++ -std=c++20 -O1 -fsanitize=address,undefined,fuzzer -shared-libsan -Isrc -I/tmp/build-fuzz/src \
//       src/emulations/vt100/tests/fuzz/OutputLoopFuzz.cpp -L$L -l:qrtvt100.so -l:qrtgente.so \
//       -l:qrtfont.so -l:qrtutils.so -l:qrtplatformui.so -l:qrtplatform.so -Wl,-rpath,$L -o /tmp/vt100_fuzz
//   LD_PRELOAD=$(clang++ -print-file-name=libclang_rt.asan-x86_64.so) \
//       /tmp/vt100_fuzz -max_total_time=120 -max_len=4096 CORPUS_DIR
// The first byte of an input chooses the block size (1 to 64) and whether 8-bit controls count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "emulations/vt100/CVT100TE.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/MessageBox.h"

namespace {

struct Screen {
    std::vector<WORD> chars;
    std::vector<DWORD> attrs;
    std::vector<int> lineTypes;
    int row = 0;
    int column = 0;
    bool operator==(const Screen&) const = default;
};

Screen Take(CTeData& data) {
    Screen s;
    CGenTePage* page = data.GetCurrentPage();
    for (int r = 0; r < page->m_nRows; ++r) {
        CLineInfo* line = page->GetCurrentLineInfo(r);
        s.lineTypes.push_back(line->m_nLineType);
        for (int c = 0; c < line->GetCount(); ++c) {
            s.chars.push_back(line->GetChar(c));
            s.attrs.push_back(line->GetAttr(c));
        }
    }
    s.row = page->m_nCursorRow;
    s.column = page->m_nCursorCol;
    return s;
}

struct Terminal {
    explicit Terminal(bool eightBit) : data(nullptr, nullptr, 61000, 1) {
        data.m_pEmulator = &emulator;
        emulator.InitialiseTerminal(&data);
        data.m_bIgnore8BitCSI = eightBit ? 0 : 1;
        data.m_bZmodemDetection = 1;
    }
    void Feed(const uint8_t* bytes, std::size_t length) {
        std::vector<BYTE> block(bytes, bytes + length);
        emulator.CheckOutput(&data, block.data(), static_cast<int>(block.size()));
    }
    CVT100TE emulator;
    CTeData data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
    // The host's requests to open a program ask the user first: the answer is no.
    static const bool quiet = [] {
        SetMessageBoxHandler([](HWND, const CString&, const CString&, UINT) { return IDNO; });
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const std::size_t blockSize = (input[0] & 0x3F) + 1;
    const bool eightBit = (input[0] & 0x40) != 0;
    const uint8_t* bytes = input + 1;
    const std::size_t length = size - 1;
    Terminal whole(eightBit);
    Terminal cut(eightBit);
    whole.Feed(bytes, length);
    for (std::size_t at = 0; at < length; at += blockSize)
        cut.Feed(bytes + at, std::min(blockSize, length - at));
    if (!(Take(whole.data) == Take(cut.data)))
        std::abort();
    return 0;
}
