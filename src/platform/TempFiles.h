// Temporary files. The system's temporary folder is the user's private folder (see SpecialFolders.h), so
// a temporary name can neither be read nor taken in advance by another user; names are made unique by
// exclusive creation, starting from an unpredictable number.
#pragma once

#include "platform/Types.h"

#include <cstdio>

// The private temporary folder with a trailing "/". Returns its length without the NUL, the size needed
// including the NUL when the buffer is too small (the buffer is left alone), or 0 with the last error
// when there is no private folder.
DWORD GetTempPath(DWORD size, LPSTR buffer);

// Makes folder + "/" + the first three bytes of the prefix + the number in upper-case hexadecimal +
// ".TMP" in a buffer of MAX_PATH bytes. With unique 0 the number is chosen and the file is created empty
// (mode 0600, exclusively: an existing name, file or link, is never reused) and the number is returned;
// otherwise the low 16 bits of unique make the name, nothing is created and unique is returned. 0 with
// the last error on failure: a prefix holding "/", a name too long for the buffer, a folder that cannot
// take the file, or every number in use.
UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// Creates an empty private temporary file (GetTempFileName with number 0 in the private temporary
// folder) and returns its path; "" with the last error on failure.
CString CreatePrivateTempFile(LPCSTR prefix);

// Creates the file as a new one of mode 0600 (never an existing name, nor through a link) and opens it
// for reading and writing. Null with the last error set (ERROR_FILE_EXISTS when the name is taken).
std::FILE* CreateExclusiveFile(LPCSTR path);
