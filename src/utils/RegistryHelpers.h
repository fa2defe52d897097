// The registry helpers through which every program, library and plug-in of the suite reads and writes
// its settings. Conventions:
// - root is a predefined root or an open key; with the prefix flag set, the subkey is taken below the
//   registry root of the utility library (GetRegistryRoot: "Software\Corvane\Quorbis 2007\"), and the
//   Server and Shared variants below that root's "Server\" and "Shared\" keys.
// - type is a registry value type; type + REG_CSTRING means that data is a CString* and the value's type
//   is type - REG_CSTRING.
// - Reads from HKEY_CURRENT_USER fall back to HKEY_USERS\.Default when the key or value is missing or a
//   text read into a CString is empty; not after a type mismatch, a size query or a binary read.
// - A read never writes past the caller's buffer: size is the buffer's size in bytes. For REG_BINARY a
//   buffer smaller than the value is left untouched and the value's size returned (compare it with
//   yours); for every other raw type a value larger than a non-zero size is not read and 0 returned. A
//   size of 0 means 4 bytes for REG_DWORD and REG_DWORD_BIG_ENDIAN and no buffer for other raw types.
// - Keys that the write helpers create are non-volatile and carry the class "KV95".
// All are exported under their plain names; programs bind GetRegValue, SetRegValue and DeleteRegValue
// by name at run time.
#pragma once

#include "platform/Registry.h"
#include "platform/Types.h"

inline constexpr int REG_CSTRING = 0x100;

extern "C" {

// The value's size in bytes (strings with their NUL), 0 on failure. data NULL asks for the size only.
UINT GetRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, void* data, UINT size, int prefix);
// Several values of one key, each read as GetRegValue reads it (result: what it would return), with the
// key and its fall-back opened once for all of them.
struct RegValueRead {
    LPCSTR name;
    int type;
    void* data;
    UINT size;
    UINT result;
};
void GetRegValues(HKEY root, LPCSTR subKey, RegValueRead* values, UINT count, int prefix);
UINT GetServerRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, void* data, UINT size,
                       int prefix);
UINT GetSharedRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, void* data, UINT size,
                       int prefix);

// Creates the key when missing and writes the value: a CString with its NUL, size bytes for REG_BINARY,
// GetRegDataSize bytes for other types.
BOOL SetRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, const void* data, UINT size,
                 int prefix);
BOOL SetServerRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, const void* data, UINT size,
                       int prefix);
BOOL SetSharedRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int type, const void* data, UINT size,
                       int prefix);

void DeleteRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int prefix);
void DeleteServerRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int prefix);
void DeleteSharedRegValue(HKEY root, LPCSTR subKey, LPCSTR valueName, int prefix);

// The system's code: only a key without subkeys is deleted.
LONG DeleteRegKey(HKEY root, LPCSTR subKey, int prefix);
// The system's code of opening the key or of saving its branch to the file (RegSaveKey's format).
LONG SaveRegistryBranch(HKEY root, LPCSTR subKey, LPCSTR fileName, int prefix);

// Names of the subkeys (in the registry's order) or values; a new array the caller deletes, or NULL for
// a missing key or one without entries.
CStringArray* EnumRegKey(HKEY root, LPCSTR subKey, int prefix);
CStringArray* EnumServerRegKey(HKEY root, LPCSTR subKey, int prefix);
CStringArray* EnumSharedRegKey(HKEY root, LPCSTR subKey, int prefix);
CStringArray* EnumRegValues(HKEY root, LPCSTR subKey, int prefix);

// Whether a volatile key can be created (and is then deleted) directly below the root.
BOOL IsRegistryWriteable(HKEY root);

// Turns the text "user level" of "Common\Emulators" into a DWORD (0 for a non-zero number, else 3), in
// the default user's hive and then the current user's.
void UpgradeUserLevel();

// Sets *terminalName to the installed emulator whose "dll name" equals the library name (compared
// without case); leaves it alone when none does. Always TRUE.
BOOL GetTerminalNameFromDLLName(LPCSTR libraryName, CString* terminalName);

// Copies the "dll name" of an installed protocol into the buffer, truncated to size - 1 characters and a
// NUL. FALSE, with the buffer untouched, when the protocol is not registered or size is 0.
BOOL GetProtocolDLLName(LPCSTR protocolName, LPSTR buffer, UINT size);

// The installation's program folder, ending in a separator. Always 0.
int GetInstallationDirectory(CString* directory);

// Bytes SetRegValue writes for a raw value of a type other than REG_BINARY: the first string and its
// NUL for REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ; 4 for the DWORD types; else 0.
DWORD GetRegDataSize(int type, const void* data);
}
