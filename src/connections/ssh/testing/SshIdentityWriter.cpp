// Writing identity files for tests.
#include "connections/ssh/testing/SshIdentityWriter.h"

#include <cstring>

#include "connections/ssh/SshCrypto.h"
#include "connections/ssh/SshTripleDes.h"

// Builds the public part in one writer and the private part in another. The private part is
// padded, encrypted for cipher 3, then appended.
SshBytes MakeSshIdentity(const CSshRsaKey& key, const std::string& passphrase, BYTE cipher,
                         const std::string& comment) {
    SshBytes d, p, q, u;
    key.PrivateNumbers(d, p, q, u);
    CSshWriter file;
    const char header[] = "SSH PRIVATE KEY FILE FORMAT 1.1\n";
    // sizeof counts the terminating NUL, which is written after the header text.
    file.Raw(reinterpret_cast<const BYTE*>(header), sizeof header); // with its NUL
    file.Byte(cipher);
    file.Uint32(0);
    file.Uint32(static_cast<uint32_t>(key.Bits()));
    file.MpInt(key.Modulus());
    file.MpInt(key.Exponent());
    file.String(comment);
    CSshWriter secret;
    // Two bytes are written twice. After decryption the copies must agree, which lets a reader
    // notice a wrong passphrase.
    const BYTE check[2] = {0x5A, 0xC3};
    secret.Raw(check, 2);
    secret.Raw(check, 2);
    secret.MpInt(d);
    secret.MpInt(u);
    secret.MpInt(p);
    secret.MpInt(q);
    // The private part is padded with zeros to a multiple of 8, the triple DES block size.
    while (secret.Data().size() % 8)
        secret.Byte(0);
    // Only cipher 3 encrypts. Any other cipher byte is written as given and leaves the private
    // part in the clear.
    if (cipher == 3) {
        const SshBytes digest = SshMd5(SshBytes(passphrase.begin(), passphrase.end()));
        BYTE keys[24];
        // The key bytes are the 16-byte MD5 followed by its first 8 bytes again.
        std::memcpy(keys, digest.data(), 16);
        std::memcpy(keys + 16, digest.data(), 8);
        // Decryption undoes decrypt-1, encrypt-2, decrypt-3; with keys 1 and 3 equal, encrypting runs
        // the same passes the other way round.
        CSshTripleDes des(keys, CSshTripleDes::Direction::Encrypt);
        des.Apply(secret.Data().data(), secret.Data().size());
    }
    file.Raw(secret.Data());
    return file.Data();
}
