// libFuzzer target for the Kermit receiver: the input is what the sender says, played to a receiver
// that writes into a private folder. Whatever it says, the receiver must end, keep every file inside
// the folder and read nothing outside its buffers.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzHome.h"
#include "transfer/kermit/KermitEngine.h"
#include "transfer/testing/RecordingEvents.h"
#include "transfer/testing/ScriptLink.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte cuts the script into reads of 1 to 16 bytes (or whole) and picks the block check.
    const size_t chunk = data[0] & 0x0F;
    const std::string folder = qrt::fuzz::FreshFolder("kermit");
    qrt::transfer::testing::ScriptLink link(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                                            chunk);
    link.closeAtEnd = true;
    qrt::transfer::testing::RecordingEvents events;
    qrt::transfer::KermitSettings settings;
    settings.receiveFolder = folder.c_str();
    qrt::transfer::KermitEngine receiver(link, link, events, settings);
    receiver.Receive();
    for (const auto& file : events.received)
        if (std::filesystem::path(file.path).parent_path() != std::filesystem::path(folder))
            __builtin_trap(); // a file outside the chosen folder
    return 0;
}
