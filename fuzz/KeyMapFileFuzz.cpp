// libFuzzer target for the key-map file: a file of any content is loaded as the session's key map (every
// version of the archive, a reference to another file, the records and the objects they name), then
// looked up and stored again. A file that cannot be read raises the framework's exceptions or is
// reported; nothing may be read outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzHome.h"
#include "keymap/CKeyMapInfo.h"
#include "platform/CException.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    SetMessageBoxHandler([](HWND, const CString&, const CString&, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = qrt::fuzz::FreshFolder("keymap");
    const std::string path = folder + "/fuzz.zzk";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        CKeyMapInfo map;
        if (map.LoadFromFile(path.c_str())) {
            int more = 0;
            for (UINT code : {0x70u, 0x41u, 0x0Du})
                map.LookUpKey(code, 0, 0, 0, 0, 0, &more);
            map.SaveToFile((folder + "/again.zzk").c_str());
        }
    } catch (const CException&) {
    }
    return 0;
}
