// RSA keys through libcrypto's provider interface.
#include "connections/ssh/SshRsaKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace {

// BN_clear_free zeroes the number before releasing it. This matters because these BIGNUMs also
// carry d, p, q and the CRT values.
struct BnDeleter {
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// Reads the bytes as an unsigned big-endian number, and an empty vector gives zero. A null Bn
// means BN_bin2bn failed.
Bn ToBn(const SshBytes& bytes) {
    return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// The length is BN_num_bytes, so the result never has leading zero bytes, and a zero value gives
// an empty vector.
SshBytes FromBn(const BIGNUM* bn) {
    SshBytes bytes(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    return bytes;
}

// Returns empty when the key does not have the named parameter. The BIGNUM that libcrypto
// allocates is handed to a Bn, so it is cleared and freed after its bytes are copied.
SshBytes BnParam(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        return {};
    Bn owned(bn);
    return FromBn(bn);
}

// Drops leading zero bytes only. For example, {0, 0, 5, 7} gives {5, 7}, and all zeros give an
// empty vector.
SshBytes Strip(const SshBytes& bytes) {
    size_t start = 0;
    while (start < bytes.size() && bytes[start] == 0)
        ++start;
    return SshBytes(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

} // namespace

// Owns the libcrypto key, which EVP_PKEY_free releases when the CSshRsaKey that holds it is
// destroyed.
struct CSshRsaKey::Key {
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

CSshRsaKey::CSshRsaKey() = default;
CSshRsaKey::~CSshRsaKey() = default;
CSshRsaKey::CSshRsaKey(CSshRsaKey&&) noexcept = default;
CSshRsaKey& CSshRsaKey::operator=(CSshRsaKey&&) noexcept = default;

// An empty d sends FromPrivate down its public-only path, so the key is built with
// EVP_PKEY_PUBLIC_KEY.
CSshRsaKey CSshRsaKey::FromPublic(const SshBytes& modulus, const SshBytes& exponent) {
    return FromPrivate(modulus, exponent, {}, {}, {});
}

CSshRsaKey CSshRsaKey::FromPrivate(const SshBytes& modulus, const SshBytes& exponent, const SshBytes& d,
                                   const SshBytes& p, const SshBytes& q) {
    CSshRsaKey result;
    Bn n = ToBn(modulus), e = ToBn(exponent);
    // A conversion failure, a zero modulus or a zero exponent returns the empty key before any
    // libcrypto context is made.
    if (!n || !e || BN_is_zero(n.get()) || BN_is_zero(e.get()))
        return result;
    // Only d decides whether the key is private. p and q are not checked here; an empty p or q
    // fails later in BN_sub or BN_mod_inverse.
    const bool withPrivate = !d.empty();
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    BN_CTX* context = BN_CTX_new();
    Bn bd, bp, bq, dp, dq, qinv;
    // ok is a chain of && conditions, so the first failing step stops every later push. The
    // builder then never yields parameters.
    bool ok = builder && context && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n.get()) &&
              OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e.get());
    if (ok && withPrivate) {
        // The CRT numbers are derived here: identity files carry only d, p, q and an inverse that is
        // not the one libcrypto wants.
        bd = ToBn(d), bp = ToBn(p), bq = ToBn(q);
        dp.reset(BN_new()), dq.reset(BN_new()), qinv.reset(BN_new());
        Bn p1(BN_new()), q1(BN_new());
        // Derives dp = d mod (p-1), dq = d mod (q-1) and qinv = q^-1 mod p. For example, p = 11, q
        // = 13 and d = 103 give dp = 103 mod 10 = 3 and dq = 103 mod 12 = 7. They also give qinv =
        // 6, because 13 * 6 = 78 and 78 mod 11 = 1.
        ok = bd && bp && bq && dp && dq && qinv && p1 && q1 && BN_sub(p1.get(), bp.get(), BN_value_one()) &&
             BN_sub(q1.get(), bq.get(), BN_value_one()) && BN_mod(dp.get(), bd.get(), p1.get(), context) &&
             BN_mod(dq.get(), bd.get(), q1.get(), context) &&
             BN_mod_inverse(qinv.get(), bq.get(), bp.get(), context) &&
             OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_D, bd.get()) &&
             OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_FACTOR1, bp.get()) &&
             OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_FACTOR2, bq.get()) &&
             OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) &&
             OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) &&
             OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get());
    }
    // Each stage runs only if the one before it succeeded. A null at any stage leaves key null,
    // and the empty result is returned.
    OSSL_PARAM* params = ok ? OSSL_PARAM_BLD_to_param(builder) : nullptr;
    EVP_PKEY_CTX* keyContext = params ? EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr) : nullptr;
    EVP_PKEY* key = nullptr;
    if (keyContext && EVP_PKEY_fromdata_init(keyContext) == 1)
        EVP_PKEY_fromdata(keyContext, &key, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    // These run on every path. Each of these libcrypto free functions accepts null, so a failure
    // at any earlier stage still releases everything.
    EVP_PKEY_CTX_free(keyContext);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_CTX_free(context);
    if (!key)
        return result;
    result.m_key = std::make_unique<Key>();
    result.m_key->key = key;
    result.m_private = withPrivate;
    // The stored modulus and exponent are rewritten through FromBn, so leading zero bytes in the
    // caller's input are gone. Bits and ModulusBytes rely on this.
    result.m_modulus = FromBn(n.get());
    result.m_exponent = FromBn(e.get());
    return result;
}

CSshRsaKey CSshRsaKey::Generate(int bits) {
    CSshRsaKey result;
    // The modulus and exponent are read back from the new key. If a read fails, that field stays
    // empty, but the key is still valid.
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (!key)
        return result;
    result.m_key = std::make_unique<Key>();
    result.m_key->key = key;
    result.m_private = true;
    result.m_modulus = BnParam(key, OSSL_PKEY_PARAM_RSA_N);
    result.m_exponent = BnParam(key, OSSL_PKEY_PARAM_RSA_E);
    return result;
}

// Counts 8 bits for each byte below the top one, plus the bit length of the top byte. For example,
// a modulus of {0x01, 0x00} gives 1*8 + 1 = 9. A leading zero byte would give a wrong count.
int CSshRsaKey::Bits() const {
    if (m_modulus.empty())
        return 0;
    int top = 0;
    for (BYTE b = m_modulus[0]; b; b >>= 1)
        ++top;
    return static_cast<int>((m_modulus.size() - 1) * 8) + top;
}

SshBytes CSshRsaKey::Encrypt(const SshBytes& plain) const {
    if (!m_key)
        return {};
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_key->key, nullptr);
    // The output buffer is sized to the modulus, which is the length of a PKCS #1 ciphertext.
    // length is then set to what libcrypto actually wrote.
    SshBytes out(m_modulus.size());
    size_t length = out.size();
    const bool ok = context && EVP_PKEY_encrypt_init(context) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_encrypt(context, out.data(), &length, plain.data(), plain.size()) == 1;
    EVP_PKEY_CTX_free(context);
    if (!ok)
        return {};
    out.resize(length);
    return out;
}

SshBytes CSshRsaKey::Decrypt(const SshBytes& cipher) const {
    if (!m_key || !m_private)
        return {};
    // A ciphertext sent as an mp-int can lack leading zero bytes. The input is stripped and then
    // left-padded to exactly ModulusBytes. For example, with a 128-byte modulus a 126-byte cipher
    // gets two zero bytes in front.
    SshBytes input = Strip(cipher);
    // After stripping, an input longer than the modulus cannot be a ciphertext for this key, so
    // the call fails before libcrypto is called.
    if (input.size() > m_modulus.size())
        return {};
    input.insert(input.begin(), m_modulus.size() - input.size(), 0);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_key->key, nullptr);
    SshBytes out(m_modulus.size());
    size_t length = out.size();
    const bool ok = context && EVP_PKEY_decrypt_init(context) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_decrypt(context, out.data(), &length, input.data(), input.size()) == 1;
    EVP_PKEY_CTX_free(context);
    if (!ok)
        return {};
    out.resize(length);
    return out;
}

bool CSshRsaKey::PrivateNumbers(SshBytes& d, SshBytes& p, SshBytes& q, SshBytes& u) const {
    if (!m_key || !m_private)
        return false;
    EVP_PKEY* key = m_key->key;
    d = BnParam(key, OSSL_PKEY_PARAM_RSA_D);
    p = BnParam(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
    q = BnParam(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    // u is libcrypto's COEFFICIENT1, which is q^-1 mod p. It is not part of the success test, so
    // true can come with an empty u.
    u = BnParam(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    return !d.empty() && !p.empty() && !q.empty();
}
