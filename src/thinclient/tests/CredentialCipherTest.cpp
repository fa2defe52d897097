// The credential stream cipher.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "thinclient/CCredentialCipher.h"

namespace {

// Packs UTF-16 text as little-endian bytes, low byte first, the layout the cipher and
// CredentialFieldText work on; u"ab" becomes {'a', 0, 'b', 0}.
std::vector<BYTE> Utf16(const std::u16string& text) {
    std::vector<BYTE> out;
    for (char16_t unit : text) {
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>(unit >> 8));
    }
    return out;
}

TEST(CredentialCipher, RoundTripsEveryFieldFromAFreshSetUp) {
    CCredentialCipher cipher(CCredentialCipher::DefaultKey());
    // The default key is 203 bytes long, and CurrentKey falls back to it in the registry test
    // below.
    EXPECT_EQ(CCredentialCipher::DefaultKey().size(), 203u);
    std::vector<BYTE> all(300);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<BYTE>(i * 7);
    // The three inputs are an empty field, a short name and 300 bytes whose values i*7 wrap past
    // 255. One cipher object serves every call, so each Encipher and each Decipher must start its
    // stream afresh for every round trip to hold.
    for (const std::vector<BYTE>& plain : {std::vector<BYTE>{}, Utf16(u"operator"), all}) {
        const std::vector<BYTE> sealed = cipher.Encipher(plain);
        EXPECT_EQ(sealed.size(), plain.size());
        if (!plain.empty()) {
            EXPECT_NE(sealed, plain);
        }
        EXPECT_EQ(cipher.Decipher(sealed), plain);
    }
    // The é (U+00E9) comes back as its two UTF-8 bytes C3 A9. The literal is split because a hex
    // escape would otherwise take in the following c.
    EXPECT_EQ(CredentialFieldText(cipher.Decipher(cipher.Encipher(Utf16(u"s\u00e9cret")))), "s\xc3\xa9"
                                                                                            "cret");
    EXPECT_EQ(CredentialFieldText({}), "");
}

// The keystream runs on across a single call. Bytes 8 onward of a joined buffer were therefore
// enciphered further into the stream than a fresh Decipher starts, so the user name and the
// password each have to be enciphered on their own.
TEST(CredentialCipher, OneStreamForBothFieldsDoesNotDecipherTheSecond) {
    CCredentialCipher cipher(CCredentialCipher::DefaultKey());
    const std::vector<BYTE> user = Utf16(u"user"), password = Utf16(u"pass");
    std::vector<BYTE> both = user;
    both.insert(both.end(), password.begin(), password.end());
    const std::vector<BYTE> sealed = cipher.Encipher(both);
    EXPECT_EQ(cipher.Decipher({sealed.begin(), sealed.begin() + 8}), user);
    EXPECT_NE(cipher.Decipher({sealed.begin() + 8, sealed.end()}), password);
}

TEST(CredentialCipher, KeyComesFromTheMachineSettingWhenValid) {
    // With no machine setting present, the default key is used.
    EXPECT_EQ(CCredentialCipher::CurrentKey(), CCredentialCipher::DefaultKey());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis Vendrel", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE site[] = {'s', 'i', 't', 'e'};
    RegSetValueEx(key, "Credential Key", 0, REG_BINARY, site, sizeof site);
    // A value of printable bytes is taken as the key just as it is.
    EXPECT_EQ(CCredentialCipher::CurrentKey(), "site");
    const BYTE withNul[] = {'a', 0, 'b'};
    RegSetValueEx(key, "Credential Key", 0, REG_BINARY, withNul, sizeof withNul);
    // A value with an embedded NUL is refused, and the default key comes back.
    EXPECT_EQ(CCredentialCipher::CurrentKey(), CCredentialCipher::DefaultKey());
    // Deleting the value keeps later tests on the default key.
    RegDeleteValue(key, "Credential Key");
    RegCloseKey(key);
    CCredentialCipher siteCipher("site");
    CCredentialCipher defaultCipher(CCredentialCipher::DefaultKey());
    EXPECT_NE(siteCipher.Encipher(Utf16(u"abc")), defaultCipher.Encipher(Utf16(u"abc")));
}

} // namespace
