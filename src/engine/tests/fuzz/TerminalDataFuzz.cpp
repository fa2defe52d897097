// libFuzzer target for the stored terminal data of session and terminal-settings files: the block read
// on its own and as an object named by class, between other objects, as a session file holds it.
// Whatever is read must either raise the framework's exceptions or give terminal data whose values are
// in range and that can be stored again. Not part of the build; it links a qrtgente built with clang and
// the sanitizers, from the worktree root:
//   SAN="-fsanitize=address,undefined -shared-libsan"
//   CC=clang CXX=clang++ cmake -S . -B /tmp/build-fuzz -G Ninja -DQRT_BUILD_TESTS=OFF \
//       -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -O1" \
//       -DCMAKE_SHARED_LINKER_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="$SAN"
//   cmake --build /tmp/build-fuzz --target qrtgente qrtres
//   L=/tmp/build-fuzz/lib/quorbis
//   clang++ -std=c++20 -O1 -fsanitize=address,undefined,fuzzer -shared-libsan -Isrc \
//       src/engine/tests/fuzz/TerminalDataFuzz.cpp -L$L -l:qrtgente.so -l:qrtutils.so \
//       -l:qrtplatformui.so -l:qrtplatform.so -Wl,-rpath,$L -o /tmp/terminal_data_fuzz
//   QRT_HOME=$(mktemp -d) LD_PRELOAD=$(clang++ -print-file-name=libclang_rt.asan-x86_64.so) \
//       /tmp/terminal_data_fuzz -max_total_time=120 CORPUS_DIR src/engine/tests/data
// The first byte of an input chooses the form (even: the block alone, odd: objects by class).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/CTeData.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CMemFile.h"

namespace {

void CheckRanges(const CTeData& data) {
    if (data.m_nLines < 1 || data.m_nColumns < 1 || data.m_nColumns > TE_MAX_COLUMNS ||
        data.m_nScrollbackSize < 0 || data.m_nTopReservedLines < 0 || data.m_nBottomReservedLines < 0 ||
        data.m_nTopReservedLines + data.m_nBottomReservedLines >= data.m_nLines ||
        data.m_nCursorBlinkInterval < 0)
        std::abort();
}

void StoreAgain(CTeData& data) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    data.Serialize(ar);
    ar.Close();
    std::free(file.Detach());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1)
        return 0;
    std::vector<BYTE> input(bytes + 1, bytes + size);
    CMemFile file(input.data(), static_cast<UINT>(input.size()));
    try {
        CArchive ar(&file, CArchive::load);
        std::vector<std::unique_ptr<CObject>> owned;
        if (bytes[0] % 2 == 0) {
            CTeData data;
            data.Serialize(ar);
            CheckRanges(data);
            StoreAgain(data);
        } else {
            for (int i = 0; i < 4; ++i) {
                std::unique_ptr<CObject> object(ar.ReadNewObject(nullptr));
                if (!object)
                    continue;
                if (auto* data = dynamic_cast<CTeData*>(object.get())) {
                    CheckRanges(*data);
                    StoreAgain(*data);
                }
                owned.push_back(std::move(object));
            }
        }
    } catch (const CException&) {
    }
    return 0;
}
