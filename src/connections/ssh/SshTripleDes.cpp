// Inner-CBC triple DES on libcrypto's single-DES key schedules. The provider interface offers no single
// DES outside the legacy provider, and two-key or three-key EDE in outer CBC is a different cipher, so
// the single-DES calls of libcrypto are used as they are.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "connections/ssh/SshTripleDes.h"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/des.h>

struct CSshTripleDes::Schedules {
    DES_key_schedule keys[3];
    DES_cblock chaining[3];
};

CSshTripleDes::CSshTripleDes(const BYTE* key, Direction direction)
    : m_schedules(std::make_unique<Schedules>()), m_direction(direction) {
    for (int i = 0; i < 3; ++i) {
        DES_cblock block;
        std::memcpy(block, key + 8 * i, 8);
        DES_set_key_unchecked(&block, &m_schedules->keys[i]);
        std::memset(m_schedules->chaining[i], 0, 8);
    }
}

CSshTripleDes::~CSshTripleDes() {
    OPENSSL_cleanse(m_schedules.get(), sizeof(Schedules));
}

void CSshTripleDes::Apply(BYTE* data, size_t length) {
    length -= length % 8;
    if (length == 0)
        return;
    Schedules& s = *m_schedules;
    const long n = static_cast<long>(length);
    if (m_direction == Direction::Encrypt) {
        DES_ncbc_encrypt(data, data, n, &s.keys[0], &s.chaining[0], DES_ENCRYPT);
        DES_ncbc_encrypt(data, data, n, &s.keys[1], &s.chaining[1], DES_DECRYPT);
        DES_ncbc_encrypt(data, data, n, &s.keys[2], &s.chaining[2], DES_ENCRYPT);
    } else {
        DES_ncbc_encrypt(data, data, n, &s.keys[2], &s.chaining[2], DES_DECRYPT);
        DES_ncbc_encrypt(data, data, n, &s.keys[1], &s.chaining[1], DES_ENCRYPT);
        DES_ncbc_encrypt(data, data, n, &s.keys[0], &s.chaining[0], DES_DECRYPT);
    }
}
