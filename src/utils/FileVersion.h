// The version of a file of the suite as the About box and the splash window show it: the product version
// of the file's version resource, "major.minor.build". Only the suite's own modules carry version
// resources here (in their resource tables), so a file has one when it is a module of this process
// (the program or a loaded library) whose table holds a version resource.
#pragma once

#include "platform/Types.h"

// The version resource of the suite's modules (type 16, name 1): the fixed part (VS_FIXEDFILEINFO) with
// file and product version 7.1.0.0. Each program and library puts it in its own resource table.
inline constexpr DWORD kSuiteVersionInfo[] = {
    0xFEEF04BD, 0x00010000, 0x00070001, 0x00000000, 0x00070001, 0x00000000, 0x3F, 0, 0x00040004, 2, 0, 0, 0,
};

extern "C" {
// Writes "%d.%d.%d" of the product version into the buffer (20 characters are enough); FALSE, with the
// buffer untouched, when the file cannot be opened or has no version resource.
BOOL GetIJSFileVersion(LPCSTR path, LPSTR buffer);
}
