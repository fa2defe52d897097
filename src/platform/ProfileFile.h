// Profile (INI) files: "[section]" headers and "key=value" entries, read and written with the Windows
// profile calls. The suite exchanges such files between its programs (the wizard's session description
// file), reads those of other programs ("quorb.ini", "ziz.ini", "trelmint.ini") and keeps a few values in
// win.ini, which lives in the Windows folder stand-in (SpecialFolders.h).
//
// Rules of the format as these calls keep them:
// - Section and key names compare case-insensitively (ASCII) and keep the case they were written with;
//   blanks around names and values are not part of them; the first of duplicate sections or keys counts.
// - Lines starting with ";" are comments; comments, blank lines, unknown lines and the file's line ends
//   (LF or CR LF) survive every rewrite, which changes only the lines it must.
// - A value enclosed in matching single or double quotes is read without them.
// - A name or value that would break the line structure (a line break; "=" in a key; "]" in a section
//   name; a key starting with ";" or "[") is refused with ERROR_INVALID_PARAMETER instead of being written.
// - A file name without a "/" names a file in the Windows folder; NULL names win.ini there.
// - Each write rewrites the file as a whole into a temporary file in the same folder and renames it over
//   the old one, so readers see the old or the new file, never a part; writers of one folder are
//   serialised with a lock on the folder, so concurrent programs do not lose each other's writes.
#pragma once

#include "platform/Types.h"

// Value of a key, copied into the buffer and truncated to size - 1 bytes; returns the bytes copied
// without the NUL. When the file, section or key is missing, the default (trailing blanks removed; NULL
// is "") is copied instead. With a NULL section the buffer receives the section names, with a NULL key
// the key names of the section (the default when it has none): each name followed by a NUL and the list
// by one more NUL; the return value counts the bytes before that final NUL. A list that does not fit is
// cut at size - 2 bytes and ended with two NULs, and the return value is then size - 2.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName);
// The value as a number: decimal with an optional sign, or hexadecimal after "0x"; the digits up to the
// first other character count, so a value without leading digits is 0. The default when the key is
// missing or empty.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// All "key=value" lines of a section, as a NUL-separated list like the key list above.
DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);

// Sets a key (creating the file and the section when needed); a NULL value deletes the key, a NULL key
// the whole section. All NULL does nothing and succeeds.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// Replaces the entries of a section by a NUL-separated list of "key=value" lines ended by an empty one;
// the section's comments stay. NULL entries delete the section.
BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR entries, LPCSTR fileName);

// A block of bytes as text: two upper-case hexadecimal digits per byte and then two more for the sum of
// the bytes modulo 256. Reading refuses (FALSE, ERROR_INVALID_DATA, the block untouched) a value whose
// length does not match the size or whose digits or checksum are wrong. Writing a NULL block deletes the key.
BOOL GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR fileName);
BOOL WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size, LPCSTR fileName);

// The same on win.ini.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
// [MAIL] "MAPI", when win.ini does not set it, is 1 where the desktop's mail composer (xdg-email) is
// installed.
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// The path that the calls above use for a file name.
CString ProfileFilePath(LPCSTR fileName);
