// An RSA key of SSH-1 (server key, host key or the user's identity) on libcrypto: the public part as
// the protocol sends it (modulus and exponent as big-endian bytes) and, for the user's key, the private
// part. Encryption and decryption use PKCS #1 v1.5 padding, as SSH-1 does.
#pragma once

#include <memory>

#include "connections/ssh/SshWire.h"

class CSshRsaKey {
public:
    CSshRsaKey();
    ~CSshRsaKey();
    CSshRsaKey(CSshRsaKey&&) noexcept;
    CSshRsaKey& operator=(CSshRsaKey&&) noexcept;

    // Each gives an empty key (IsValid false) when libcrypto refuses the numbers.
    static CSshRsaKey FromPublic(const SshBytes& modulus, const SshBytes& exponent);
    static CSshRsaKey FromPrivate(const SshBytes& modulus, const SshBytes& exponent, const SshBytes& d,
                                  const SshBytes& p, const SshBytes& q);
    // A new key pair (the test server's keys).
    static CSshRsaKey Generate(int bits);

    bool IsValid() const { return m_key != nullptr; }
    bool HasPrivate() const { return m_private; }
    // Big-endian, without leading zero bytes.
    const SshBytes& Modulus() const { return m_modulus; }
    const SshBytes& Exponent() const { return m_exponent; }
    int Bits() const;
    size_t ModulusBytes() const { return m_modulus.size(); }

    // PKCS #1 v1.5 type 2; the result has the modulus's length. Empty on failure (the input is longer
    // than the modulus allows).
    SshBytes Encrypt(const SshBytes& plain) const;
    // The input may lack leading zero bytes (as an mp-int sends it). Empty on failure.
    SshBytes Decrypt(const SshBytes& cipher) const;
    // The private numbers of a generated key, for writing identity files in tests.
    bool PrivateNumbers(SshBytes& d, SshBytes& p, SshBytes& q, SshBytes& u) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key; // libcrypto's key; null for an empty key
    bool m_private = false;
    SshBytes m_modulus;
    SshBytes m_exponent;
};
