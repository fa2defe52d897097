// The registry: the settings store that every program, library and plug-in of the suite shares. It is
// an SQLite database per user ($QRT_HOME/registry.db, by default ~/.local/share/quorbis) in WAL mode,
// holding the hives HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS (with ".Default") and
// HKEY_CLASSES_ROOT, reached through the Win32-shaped calls below.
//
// Usage rules:
// - Key and value names compare case-insensitively (ASCII letters) and keep the case they were created
//   with; other UTF-8 characters compare exactly. A key name is at most 255 bytes and holds no
//   backslash; a path may end in one backslash, which is ignored. A longer name is refused
//   (ERROR_INVALID_PARAMETER), but a key stored by hand in the database with one is still opened,
//   enumerated and deleted, so that it can be cleared away.
// - Subkeys enumerate in name order (ASCII letters upper-cased), values in the order they were created;
//   rewriting a value keeps its place.
// - Values are raw bytes with their type; nothing is converted or terminated on the way in or out.
// - Every write is one transaction, so several processes may write at once and lose nothing; a busy
//   database is waited for and the write retried. A key deleted while a handle is open makes that
//   handle's calls fail with ERROR_KEY_DELETED.
// - Access masks are kept with the handle (the generic read, write and all bits and MAXIMUM_ALLOWED
//   map to the key rights): reading values needs KEY_QUERY_VALUE, writing or deleting
//   them KEY_SET_VALUE, enumerating subkeys KEY_ENUMERATE_SUB_KEYS, else ERROR_ACCESS_DENIED. Every
//   hive is writable: the database belongs to the user.
// - A volatile key (REG_OPTION_VOLATILE) lives as long as the process that created it: the creator's
//   pid, start time and boot are kept with the key, and keys whose creator is gone are swept when keys
//   are opened, created or counted. Only volatile keys may be created below a volatile key.
// - Every call returns a system error code (ERROR_SUCCESS = 0) and leaves the last error alone.
#pragma once

#include "platform/Types.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPDWORD = DWORD*;
// Declared only: the calls here take them as pointers and ignore them (pass NULL).
struct SECURITY_ATTRIBUTES;
struct FILETIME;

// The predefined roots, as Win32 numbers them.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000003u)))

// Value types.
enum : DWORD {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_LITTLE_ENDIAN = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Access rights of a key handle.
enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_CREATE_LINK = 0x0020,
    KEY_WOW64_64KEY = 0x0100,
    KEY_WOW64_32KEY = 0x0200,
    KEY_READ = 0x00020019,
    KEY_EXECUTE = 0x00020019,
    KEY_WRITE = 0x00020006,
    KEY_ALL_ACCESS = 0x000F003F,
};

// Options and dispositions of RegCreateKeyEx.
enum : DWORD {
    REG_OPTION_NON_VOLATILE = 0,
    REG_OPTION_VOLATILE = 1,
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Creates the key and any missing keys on its path (all with the given class and volatility), or opens
// it when it exists (class and options are then ignored).
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPCSTR keyClass, DWORD options, REGSAM access,
                    const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// Makes every committed change durable on disk.
LONG RegFlushKey(HKEY key);

// With data NULL only the type and size are reported; a buffer smaller than the value gives
// ERROR_MORE_DATA with the size needed and the buffer untouched. NULL or "" names the default value.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED for one with subkeys, as Win32 answers).
LONG RegDeleteKey(HKEY key, LPCSTR subKey);

// The names of a key's subkeys, read whole before the caller changes anything under the key; none when it
// cannot be opened. Names of any length are listed (path may be empty for the key itself).
CStringArray RegSubKeyNames(HKEY root, const char* path);
// Enumeration by index from 0 until ERROR_NO_MORE_ITEMS. Name sizes are in bytes and include the
// terminator on the way in, exclude it on the way out; a short name buffer gives ERROR_MORE_DATA.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                  LPDWORD classSize, FILETIME* lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize);
// Counts and longest lengths (names in bytes without terminator, data in bytes); any pointer may be
// NULL. The security descriptor size is reported as 0.
LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                     LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                     FILETIME* lastWriteTime);

// Writes the key and its non-volatile subtree to a new file (ERROR_ALREADY_EXISTS when the file is
// there), readable by the user only. Win32 asks the caller for the backup privilege (reading every key
// whatever its security); here the whole database belongs to the user, so the privilege is held when the
// handle may read the branch: it needs KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS (KEY_READ has both),
// else ERROR_PRIVILEGE_NOT_HELD. The file is text, UTF-8, one record a line:
//
//   QRTREG 1                               header, format version
//   K <path>                               a key: path relative to the saved key ("" for the key itself)
//   C <class>                              the class string of the key above, when it has one
//   V <name> <type> <hex data>             a value of the key above, in creation order
//
// Keys come parent first, subkeys in name order. <path>, <class> and <name> are double-quoted with \\,
// \" and \xHH (for bytes below 0x20 and 0x7F) escaped; <type> is decimal; <hex data> is two lower-case
// hexadecimal digits per byte ("-" for no bytes).
LONG RegSaveKey(HKEY key, LPCSTR fileName, const SECURITY_ATTRIBUTES* security);

// The database file of the current user.
CString GetRegistryDatabasePath();
