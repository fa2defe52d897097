// libFuzzer target for the ZMODEM and Kermit receivers: what a host sends is played to the receiving
// engine over a scripted link whose clock moves on by every wait, until the script ends the link.
// Whatever arrives, the receiver ends, and every file it reports is a complete one inside the receive
// folder under a base name. Not part of the build; from the worktree root, with a clang build of the
// libraries as for src/utils/tests/fuzz/RecordsFuzz.cpp (targets qrtzmodm qrtkerm):
//   L=/tmp/build-fuzz/lib/quorbis
//   clang++ -std=c++20 -O1 -fsanitize=address,undefined,fuzzer -shared-libsan -Isrc \
//       src/transfer/tests/fuzz/ReceiversFuzz.cpp -L$L -l:qrtzmodm.so -l:qrtkerm.so -l:qrtgente.so \
//       -l:qrtutils.so -l:qrtplatformui.so -l:qrtplatform.so -Wl,-rpath,$L -o /tmp/receivers_fuzz
//   QRT_HOME=$(mktemp -d) LD_PRELOAD=$(clang++ -print-file-name=libclang_rt.asan-x86_64.so) \
//       /tmp/receivers_fuzz -max_total_time=120 CORPUS_DIR
// The first byte chooses the receiver (even: ZMODEM, odd: Kermit) and the read chunk size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "transfer/kermit/KermitEngine.h"
#include "transfer/testing/RecordingEvents.h"
#include "transfer/testing/ScriptLink.h"
#include "transfer/zmodem/GFZmodem.h"

namespace {

namespace fs = std::filesystem;

const std::string& Folder() {
    static const std::string folder = [] {
        std::error_code error;
        fs::path path = fs::temp_directory_path(error) / ("receivers-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path, error);
        return path.string();
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace qrt::transfer;
    if (size < 1)
        return 0;
    testing::ScriptLink link(std::string(reinterpret_cast<const char*>(bytes) + 1, size - 1),
                             1 + bytes[0] / 2);
    link.closeAtEnd = true;
    testing::RecordingEvents events;
    if (bytes[0] % 2 == 0) {
        GFZmodem receiver(link, link, events);
        receiver.SetReceiveFolder(Folder());
        receiver.Receive();
    } else {
        KermitSettings settings;
        settings.receiveFolder = Folder();
        settings.receiveBuffer = 9024;
        KermitEngine(link, link, events, settings).Receive();
    }
    for (const ReceivedFile& file : events.received) {
        if (fs::path(file.path).parent_path() != fs::path(Folder()) ||
            file.baseName.find_first_of("/\\") != std::string::npos)
            std::abort();
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder(), error))
        fs::remove(entry.path(), error);
    return 0;
}
