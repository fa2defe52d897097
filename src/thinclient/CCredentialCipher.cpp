// The credential stream cipher.
#include "thinclient/CCredentialCipher.h"

#include <stdexcept>

#include "platform/Registry.h"
#include "platform/Variant.h"

namespace {

// Shared with the thin client; the index bytes start at these values on both ends.
constexpr BYTE kStartStep = 1;
constexpr BYTE kStartRunning = 3;
constexpr BYTE kStartMix = 5;
constexpr BYTE kStartLastPlain = 7;
constexpr BYTE kStartLastCipher = 11;

// The key is kept in one byte's worth of length, as the clients expect.
constexpr size_t kMaxKeyLength = 255;

} // namespace

const std::string& CCredentialCipher::DefaultKey() {
    static const std::string key =
        "\x4F\x53\x6E\x2E\x4F\x39\x39\x35\x7B\x34\x33\x77\x3C\x63\x2F\x29\x7A\xE9\x7E\x61\x3B\x25\x56\x51"
        "\x6E\x71\x60\x38\x2F\x50\x78\x71\x30\x5A\x4A\x2E\x54\x36\x57\x3F\x71\x78\x5F\x51\x29\x7A\x6A\x49"
        "\x60\x7E\x66\x23\x46\x64\x4C\x71\x3D\x7C\xB8\x76\x32\x30\x38\x4B\x28\x54\x4F\x4A\x31\x6C\x25\x36"
        "\x26\x7C\x74\x7D\x40\x51\x4A\x46\x4D\x66\x42\x3D\x7B\x52\x46\x77\x7A\x50\x6D\x6B\x5D\x64\x6B\x50"
        "\x6E\x2C\x3B\xF9\x7A\x5F\x48\x33\x6A\x6D\x6F\x6D\x62\x71\x4D\x2D\x60\x41\x45\x2F\x42\x70\x46\x4B"
        "\x29\x27\x5E\x46\x5F\x53\x27\x2D\x76\x48\x71\x2F\x54\x6B\x56\x25\x3C\x7C\x5F\x21\xD1\x5F\x4B\x4F"
        "\x54\x32\x26\x21\x41\x7B\x6C\x50\x51\x34\x75\x66\x5E\x72\x7A\x51\x5B\x4B\x61\x64\x57\x67\x29\x3D"
        "\x4E\x35\x2F\x47\x30\x69\x74\x53\x78\x3D\x5D\x65\x26\xA5\x31\x47\x24\x6C\x25\x34\x78\x31\x63\x24"
        "\x6F\x61\x5C\x5D\x24\x2A\x4E\x4E\x39\x2A\x21";
    return key;
}

std::string CCredentialCipher::CurrentKey() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis Vendrel", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return DefaultKey();
    BYTE data[kMaxKeyLength + 1] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG result = RegQueryValueEx(key, "Credential Key", nullptr, &type, data, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_BINARY || size == 0 || size > kMaxKeyLength)
        return DefaultKey();
    std::string value(reinterpret_cast<const char*>(data), size);
    // The key is a C string on both ends: a NUL would end it early on the client's side.
    if (value.find('\0') != std::string::npos)
        return DefaultKey();
    return value;
}

CCredentialCipher::CCredentialCipher(std::string key) : m_key(std::move(key)) {
    if (m_key.empty() || m_key.size() > kMaxKeyLength)
        throw std::invalid_argument("credential key must hold 1 to 255 bytes");
}

CCredentialCipher::~CCredentialCipher() {
    Clear();
}

void CCredentialCipher::Clear() {
    m_cards.fill(0);
    m_stepIndex = m_runningIndex = m_mixIndex = m_lastPlain = m_lastCipher = 0;
    m_sum = 0;
    m_keyPosition = 0;
}

BYTE CCredentialCipher::KeyRandom(BYTE limit) {
    if (limit == 0)
        return 0;
    unsigned mask = 1;
    while (mask < limit)
        mask = 2 * mask + 1;
    unsigned tries = 0;
    unsigned u = 0;
    do {
        m_sum = static_cast<BYTE>(m_cards[m_sum] + static_cast<BYTE>(m_key[m_keyPosition]));
        if (++m_keyPosition == m_key.size()) {
            m_keyPosition = 0;
            m_sum = static_cast<BYTE>(m_sum + m_key.size());
        }
        u = m_sum & mask;
        if (++tries > 11)
            u %= limit;
    } while (u > limit);
    return static_cast<BYTE>(u);
}

void CCredentialCipher::SetUp() {
    for (unsigned i = 0; i < 256; ++i)
        m_cards[i] = static_cast<BYTE>(i);
    m_stepIndex = kStartStep;
    m_runningIndex = kStartRunning;
    m_mixIndex = kStartMix;
    m_lastPlain = kStartLastPlain;
    m_lastCipher = kStartLastCipher;
    m_sum = 0;
    m_keyPosition = 0;
    for (int i = 255; i >= 0; --i) {
        const BYTE j = KeyRandom(static_cast<BYTE>(i));
        std::swap(m_cards[static_cast<size_t>(i)], m_cards[j]);
    }
}

BYTE CCredentialCipher::Step() {
    m_runningIndex = static_cast<BYTE>(m_runningIndex + m_cards[m_stepIndex]);
    ++m_stepIndex;
    const BYTE t = m_cards[m_lastCipher];
    m_cards[m_lastCipher] = m_cards[m_runningIndex];
    m_cards[m_runningIndex] = m_cards[m_lastPlain];
    m_cards[m_lastPlain] = m_cards[m_stepIndex];
    m_cards[m_stepIndex] = t;
    m_mixIndex = static_cast<BYTE>(m_mixIndex + m_cards[t]);
    const BYTE sum = static_cast<BYTE>(m_cards[m_lastPlain] + m_cards[m_mixIndex] + m_cards[m_runningIndex] +
                                       m_cards[m_lastCipher] + m_cards[m_stepIndex]);
    return m_cards[m_cards[sum]];
}

std::vector<BYTE> CCredentialCipher::Encipher(const std::vector<BYTE>& plain) {
    SetUp();
    std::vector<BYTE> out;
    out.reserve(plain.size());
    for (BYTE p : plain) {
        const BYTE c = static_cast<BYTE>(p ^ Step());
        m_lastPlain = p;
        m_lastCipher = c;
        out.push_back(c);
    }
    Clear();
    return out;
}

std::vector<BYTE> CCredentialCipher::Decipher(const std::vector<BYTE>& cipher) {
    SetUp();
    std::vector<BYTE> out;
    out.reserve(cipher.size());
    for (BYTE c : cipher) {
        const BYTE p = static_cast<BYTE>(c ^ Step());
        m_lastCipher = c;
        m_lastPlain = p;
        out.push_back(p);
    }
    Clear();
    return out;
}

std::string CredentialFieldText(const std::vector<BYTE>& plain) {
    std::u16string text;
    for (size_t i = 0; i + 1 < plain.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return Utf16ToUtf8(text);
}
