// Pictures of the library's windows kept beside the test program in the build folder
// ("utils-windows/NAME.png"), for checking them by eye.
#pragma once

#include <filesystem>

#include "platform/Types.h"

inline CString WindowPicture(const CString& name) {
    std::filesystem::create_directories("utils-windows");
    return (std::filesystem::current_path() / "utils-windows" / (name + ".png")).string();
}
