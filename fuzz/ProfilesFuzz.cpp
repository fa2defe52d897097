// libFuzzer target for the profile (INI) file reader: a file of any content is read section by section
// and key by key into buffers of several sizes; nothing may be read or written outside them, and every
// answer must fit its buffer with its NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "platform/ProfileFile.h"

namespace {

// The names in a NUL-separated list that ends with an empty name; a list that runs off the buffer is a
// fault of the reader.
std::vector<std::string> Names(const std::vector<char>& buffer) {
    std::vector<std::string> names;
    for (size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
        const size_t length = strnlen(&buffer[at], buffer.size() - at);
        if (at + length == buffer.size())
            __builtin_trap();
        names.emplace_back(&buffer[at], length);
        at += length + 1;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qrt::fuzz::PrivateHome() + "/fuzz.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    for (DWORD capacity : {1u, 7u, 4096u}) {
        std::vector<char> sections(capacity, '\x7F');
        const DWORD length =
            GetPrivateProfileString(nullptr, nullptr, "", sections.data(), capacity, path.c_str());
        if (length >= capacity && capacity > 0)
            __builtin_trap();
        for (const std::string& section : Names(sections)) {
            std::vector<char> keys(capacity, '\x7F');
            GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), capacity, path.c_str());
            for (const std::string& key : Names(keys)) {
                std::vector<char> value(capacity, '\x7F');
                const DWORD got = GetPrivateProfileString(section.c_str(), key.c_str(), "", value.data(),
                                                          capacity, path.c_str());
                // A value may hold a NUL byte of the file, so only the end is checked.
                if (got >= capacity || value[got] != '\0')
                    __builtin_trap();
                GetPrivateProfileInt(section.c_str(), key.c_str(), 0, path.c_str());
                BYTE record[16];
                GetPrivateProfileStruct(section.c_str(), key.c_str(), record, sizeof record, path.c_str());
            }
            std::vector<char> entries(capacity, '\x7F');
            GetPrivateProfileSection(section.c_str(), entries.data(), capacity, path.c_str());
        }
    }
    return 0;
}
