// The byte stream cipher with which the thin client hides the user name and the password in its
// credentials answer. Both ends share the key and the start of the five index bytes; each field is
// enciphered from a fresh key set-up.
//
// The key is a machine setting (REG_BINARY "Credential Key" under HKEY_LOCAL_MACHINE
// "Software\Corvane\Quorbis Vendrel", 1 to 255 bytes, no NUL) whose default is the value the clients
// are built with, so a site can change it without a rebuild.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Types.h"

class CCredentialCipher {
public:
    // The key in use: the machine setting when it is present and valid, else the built-in default.
    static std::string CurrentKey();
    static const std::string& DefaultKey();

    explicit CCredentialCipher(std::string key);
    ~CCredentialCipher();

    std::vector<BYTE> Encipher(const std::vector<BYTE>& plain);
    std::vector<BYTE> Decipher(const std::vector<BYTE>& cipher);

private:
    void SetUp();
    BYTE KeyRandom(BYTE limit);
    BYTE Step();
    void Clear();

    std::string m_key;
    std::array<BYTE, 256> m_cards{};
    BYTE m_stepIndex = 0;
    BYTE m_runningIndex = 0;
    BYTE m_mixIndex = 0;
    BYTE m_lastPlain = 0;
    BYTE m_lastCipher = 0;
    BYTE m_sum = 0;
    size_t m_keyPosition = 0;
};

// A deciphered field as the terminal gets it: the bytes taken as NUL-terminated UTF-16 (little-endian),
// returned as UTF-8.
std::string CredentialFieldText(const std::vector<BYTE>& plain);
