// Reading SSH-1 identity files.
#include "connections/ssh/SshIdentityFile.h"

#include <cstring>
#include <fstream>

#include <openssl/crypto.h>

#include "connections/ssh/SshCrypto.h"
#include "connections/ssh/SshErrors.h"
#include "connections/ssh/SshTripleDes.h"

namespace {

// sizeof counts the terminating NUL, so the compare also checks the NUL that follows the text in
// the file.
constexpr char kHeader[] = "SSH PRIVATE KEY FILE FORMAT 1.1\n"; // followed by a NUL in the file
constexpr BYTE kCipherTripleDes = 3;

} // namespace

// Opening at the end lets tellg give the size, which is checked before any buffer is made; a
// failed tellg gives -1 and so the size error. The bytes are wiped after parsing because they hold
// the encrypted private part.
int LoadSshIdentityFile(const std::string& path, const std::string& passphrase, CSshRsaKey& key) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return SSH_ERROR_KEY_FILE_OPEN;
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<unsigned long long>(size) > kSshMaxIdentityFileSize)
        return SSH_ERROR_KEY_FILE_SIZE;
    SshBytes bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return SSH_ERROR_KEY_FILE_READ;
    const int result = ParseSshIdentity(bytes, passphrase, key);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return result;
}

// The public part is read first; the reserved bytes, the modulus size and the comment are skipped.
// A truncated header gives the format error before the cipher byte is judged.
int ParseSshIdentity(const SshBytes& file, const std::string& passphrase, CSshRsaKey& key) {
    const size_t headerLength = sizeof kHeader; // the text and its NUL
    if (file.size() < headerLength || std::memcmp(file.data(), kHeader, headerLength) != 0)
        return SSH_ERROR_KEY_FILE_FORMAT;
    CSshReader reader(file.data() + headerLength, file.size() - headerLength);
    const BYTE cipher = reader.Byte();
    reader.Raw(4);
    reader.Uint32();
    const SshBytes n = reader.MpInt();
    const SshBytes e = reader.MpInt();
    reader.String();
    if (!reader.Ok())
        return SSH_ERROR_KEY_FILE_FORMAT;
    if (cipher != kCipherTripleDes)
        return SSH_ERROR_KEY_FILE_CIPHER;

    // Everything after the comment is the encrypted private part.
    SshBytes secret = reader.Raw(reader.Left());
    const SshBytes digest =
        SshMd5(SshBytes(reinterpret_cast<const BYTE*>(passphrase.data()),
                        reinterpret_cast<const BYTE*>(passphrase.data()) + passphrase.size()));
    // The 24 key bytes are MD5 bytes 0-15 followed by bytes 0-7 again. An empty passphrase still
    // yields a key, the MD5 of no bytes.
    BYTE keys[24];
    std::memcpy(keys, digest.data(), 16);
    std::memcpy(keys + 16, digest.data(), 8);
    {
        // The braces end the cipher's life before the key bytes are wiped.
        CSshTripleDes des(keys, CSshTripleDes::Direction::Decrypt);
        des.Apply(secret.data(), secret.size());
    }
    OPENSSL_cleanse(keys, sizeof keys);
    int result = 0;
    // A wrong passphrase decrypts to bytes whose check pairs differ. Which error is returned
    // depends only on whether a passphrase was given, so the caller can tell "ask for one" from
    // "wrong one".
    if (secret.size() < 4 || secret[0] != secret[2] || secret[1] != secret[3]) {
        result = passphrase.empty() ? SSH_ERROR_KEY_FILE_PROTECTED : SSH_ERROR_KEY_FILE_PASSPHRASE;
    } else {
        CSshReader part(secret.data() + 4, secret.size() - 4);
        SshBytes d = part.MpInt();
        // u is read only to step past it.
        part.MpInt(); // u: libcrypto wants the inverse the other way round, derived from p and q
        SshBytes p = part.MpInt();
        SshBytes q = part.MpInt();
        // The format error is also given for a missing or empty d, p or q.
        if (!part.Ok() || d.empty() || p.empty() || q.empty())
            result = SSH_ERROR_KEY_FILE_FORMAT;
        else if (!(key = CSshRsaKey::FromPrivate(n, e, d, p, q)).IsValid())
            result = SSH_ERROR_KEY_FILE_FORMAT;
        // The secret numbers are wiped on every path through this branch.
        OPENSSL_cleanse(d.data(), d.size());
        OPENSSL_cleanse(p.data(), p.size());
        OPENSSL_cleanse(q.data(), q.size());
    }
    OPENSSL_cleanse(secret.data(), secret.size());
    return result;
}
