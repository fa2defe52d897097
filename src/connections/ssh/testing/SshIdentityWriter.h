// Writes SSH-1 identity files for tests, in the layout the plug-in reads (see SshIdentityFile.h), with
// a chosen cipher byte so that the reader's refusals can be shown.
#pragma once

#include <string>

#include "connections/ssh/SshRsaKey.h"

// The file's bytes; cipher 3 encrypts the private part with the passphrase, 0 leaves it plain.
SshBytes MakeSshIdentity(const CSshRsaKey& key, const std::string& passphrase, BYTE cipher = 3,
                         const std::string& comment = "test key");
