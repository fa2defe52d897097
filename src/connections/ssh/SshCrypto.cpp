// CRC-32 (slicing by eight, tables built at compile time), MD5 and random bytes.
#include "connections/ssh/SshCrypto.h"

#include <array>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte-at-a-time table. Table t gives the effect of one byte followed by t zero
// bytes, which lets eight bytes be folded into the CRC in one step.
constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        tables[0][i] = crc;
    }
    for (size_t t = 1; t < 8; ++t)
        for (uint32_t i = 0; i < 256; ++i)
            tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    return tables;
}

constexpr CrcTables kCrc = MakeCrcTables();

} // namespace

// Starts at 0 with no final inversion, so empty input gives 0.
uint32_t SshCrc32(const BYTE* data, size_t length) {
    uint32_t crc = 0;
    while (length >= 8) {
        // The first four bytes are read little-endian and XORed with the CRC. They lie furthest
        // from the end of the block, so they take tables 7 to 4, while bytes 4 to 7 go straight
        // through tables 3 to 0.
        const uint32_t low = crc ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                                    uint32_t{data[3]} << 24);
        crc = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^
              kCrc[4][low >> 24] ^ kCrc[3][data[4]] ^ kCrc[2][data[5]] ^ kCrc[1][data[6]] ^ kCrc[0][data[7]];
        data += 8;
        length -= 8;
    }
    // The remaining 0 to 7 bytes go through one at a time.
    while (length--)
        crc = (crc >> 8) ^ kCrc[0][(crc ^ *data++) & 0xFF];
    return crc;
}

// The three parts are hashed in order as one message; empty parts add nothing.
SshBytes SshMd5(const SshBytes& first, const SshBytes& second, const SshBytes& third) {
    SshBytes digest(16);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned int length = 0;
    const bool ok = context && EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, first.data(), first.size()) == 1 &&
                    EVP_DigestUpdate(context, second.data(), second.size()) == 1 &&
                    EVP_DigestUpdate(context, third.data(), third.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
    EVP_MD_CTX_free(context);
    // Any failure returns an empty vector instead of 16 bytes, so the size tells a caller whether
    // the digest is valid.
    if (!ok)
        digest.clear();
    return digest;
}

bool SshRandomBytes(BYTE* out, size_t length) {
    // A length of 0 succeeds without calling the generator.
    return length == 0 || RAND_bytes(out, static_cast<int>(length)) == 1;
}
