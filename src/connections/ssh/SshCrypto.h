// The small cryptographic helpers of SSH-1: the packet check (CRC-32 of the reflected polynomial
// 0xEDB88320, starting value 0 and no final inversion, which is how SSH-1 defines it), MD5 and random
// bytes from libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>

#include "connections/ssh/SshWire.h"

uint32_t SshCrc32(const BYTE* data, size_t length);
SshBytes SshMd5(const SshBytes& first, const SshBytes& second = {}, const SshBytes& third = {});
// False only when the generator cannot be seeded.
bool SshRandomBytes(BYTE* out, size_t length);
