// The user's SSH-1 identity file for RSA authentication: the text "SSH PRIVATE KEY FILE FORMAT 1.1\n"
// and a NUL, the cipher byte (only 3, triple DES, is accepted), 4 reserved bytes, the 32-bit modulus
// size, mp-ints n and e, a comment string, then the private part encrypted with SSH-1 triple DES keyed
// from the MD5 of the passphrase (keys 1 and 3 its bytes 0-7, key 2 bytes 8-15): two check bytes and
// the same two again, mp-ints d, u, p and q, padding.
#pragma once

#include <string>

#include "connections/ssh/SshRsaKey.h"

// Files above this size are refused: an identity file of the largest keys in use is a few KiB.
inline constexpr size_t kSshMaxIdentityFileSize = 65536;

// Loads the key; 0, or an SSH_ERROR_KEY_FILE_ code. An empty passphrase counts as none given.
int LoadSshIdentityFile(const std::string& path, const std::string& passphrase, CSshRsaKey& key);
// The same from the file's bytes.
int ParseSshIdentity(const SshBytes& file, const std::string& passphrase, CSshRsaKey& key);
