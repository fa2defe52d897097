// The SSH plug-in's parts that need no peer: the packet check, the cipher's chaining, the identity file
// reader and its refusals, the known-hosts file, the error table and the protocol data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "connections/ssh/SshCrypto.h"
#include "connections/ssh/SshErrors.h"
#include "connections/ssh/SshIdentityFile.h"
#include "connections/ssh/SshKnownHosts.h"
#include "connections/ssh/SshPlugin.h"
#include "connections/ssh/SshTripleDes.h"
#include "connections/ssh/testing/SshIdentityWriter.h"
#include "support/TestSupport.h"

using namespace qrt::test;

namespace {

// The key is generated once and shared by the tests. At 1024 bits its modulus is 128 bytes, the
// length seen in the known-hosts entry.
const CSshRsaKey& UserKey() {
    static const CSshRsaKey key = CSshRsaKey::Generate(1024);
    return key;
}

// Copies the bytes as they are, so files can be written through WriteFile's string interface.
std::string Text(const SshBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(SshParts, CrcIsTheUninvertedReflectedCrc32) {
    const std::string check = "123456789";
    // "123456789" is the customary CRC check input. With no inversion in or out, a zero-length
    // input gives 0.
    EXPECT_EQ(SshCrc32(reinterpret_cast<const BYTE*>(check.data()), check.size()), 0x2DFD2D88u);
    // The 1000 bytes follow i*7+3, wrapping at 256, to cover more than the short check string.
    SshBytes long1000(1000);
    for (size_t i = 0; i < long1000.size(); ++i)
        long1000[i] = static_cast<BYTE>(i * 7 + 3);
    EXPECT_EQ(SshCrc32(long1000.data(), long1000.size()), 0x11B73DC6u);
    EXPECT_EQ(SshCrc32(nullptr, 0), 0u);
}

TEST(SshParts, TripleDesChainsAcrossCallsAndDecryptionUndoesIt) {
    BYTE key[24];
    // Any fixed 24-byte key will do, since the test only compares the cipher with itself.
    for (int i = 0; i < 24; ++i)
        key[i] = static_cast<BYTE>(i * 11 + 1);
    SshBytes plain(64);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<BYTE>(i);
    SshBytes whole = plain, pieces = plain;
    // The whole buffer is encrypted in one call and the same bytes again as 24 then 40 bytes.
    // Equal results show that the chain state carries over between calls.
    CSshTripleDes(key, CSshTripleDes::Direction::Encrypt).Apply(whole.data(), whole.size());
    {
        CSshTripleDes cipher(key, CSshTripleDes::Direction::Encrypt);
        cipher.Apply(pieces.data(), 24);
        cipher.Apply(pieces.data() + 24, 40);
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_NE(whole, plain);
    // Identical plain blocks give different cipher blocks: the chaining is in force.
    EXPECT_NE(SshBytes(whole.begin(), whole.begin() + 8), SshBytes(whole.begin() + 8, whole.begin() + 16));
    // Decryption is also split, at 32 bytes, and must restore the plain bytes exactly.
    CSshTripleDes decrypt(key, CSshTripleDes::Direction::Decrypt);
    decrypt.Apply(whole.data(), 32);
    decrypt.Apply(whole.data() + 32, 32);
    EXPECT_EQ(whole, plain);
}

TEST(SshParts, IdentityFilesAreReadOrRefusedWithTheirCodes) {
    // This file uses cipher 3 and the default comment, and the bad-header and truncated cases are
    // derived from it.
    const SshBytes good = MakeSshIdentity(UserKey(), "pass phrase");
    SshBytes badHeader = good;
    // Byte 4 lies inside the header text, so only the header check can refuse this file.
    badHeader[4] = 'X';
    // The file is cut to its first 50 bytes.
    SshBytes truncated(good.begin(), good.begin() + 50);
    struct Case {
        const char* name;
        SshBytes file;
        const char* passphrase;
        int error;
    } cases[] = {
        {"good", good, "pass phrase", 0},
        {"wrong passphrase", good, "guess", SSH_ERROR_KEY_FILE_PASSPHRASE},
        {"no passphrase", good, "", SSH_ERROR_KEY_FILE_PROTECTED},
        {"stored without encryption", MakeSshIdentity(UserKey(), "", 0), "", SSH_ERROR_KEY_FILE_CIPHER},
        {"another cipher", MakeSshIdentity(UserKey(), "x", 1), "x", SSH_ERROR_KEY_FILE_CIPHER},
        {"bad header", badHeader, "pass phrase", SSH_ERROR_KEY_FILE_FORMAT},
        {"truncated", truncated, "pass phrase", SSH_ERROR_KEY_FILE_FORMAT},
        {"empty", {}, "", SSH_ERROR_KEY_FILE_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index, taken from its address in the array, gives each case its own file.
        const std::string path = TestHome() + "/identity-" + std::to_string(&c - cases);
        WriteFile(path, Text(c.file));
        CSshRsaKey key;
        // On a mismatch the error codes are printed in hexadecimal.
        EXPECT_EQ(LoadSshIdentityFile(path, c.passphrase, key), c.error) << std::hex;
        if (c.error == 0) {
            ASSERT_TRUE(key.HasPrivate());
            EXPECT_EQ(key.Modulus(), UserKey().Modulus());
            // Decrypting what the public key encrypted proves the private numbers were read, not
            // just the modulus.
            const SshBytes secret(32, 0x42);
            EXPECT_EQ(key.Decrypt(UserKey().Encrypt(secret)), secret);
        }
    }
    CSshRsaKey key;
    EXPECT_EQ(LoadSshIdentityFile(TestHome() + "/no-such-identity", "", key), SSH_ERROR_KEY_FILE_OPEN);
    const std::string large = TestHome() + "/large-identity";
    // The file is one byte over the limit and is not a valid file either, so the SIZE code shows
    // that size is checked before format.
    WriteFile(large, std::string(kSshMaxIdentityFileSize + 1, 'x'));
    EXPECT_EQ(LoadSshIdentityFile(large, "", key), SSH_ERROR_KEY_FILE_SIZE);
}

TEST(SshParts, KnownHostsCompareWholeKeysAndKeepTheFilePrivate) {
    const std::string path = TestHome() + "/private/SSHKnownHosts.txt";
    CSshKnownHosts hosts(path);
    const CSshRsaKey& key = UserKey();
    const CSshRsaKey other = CSshRsaKey::Generate(1024);
    EXPECT_EQ(hosts.Check("alpha", key), CSshKnownHosts::Verdict::Unknown); // no file yet
    ASSERT_TRUE(hosts.Add("beta", other));
    ASSERT_TRUE(hosts.Add("alpha", key));
    // After an Add, only owner read and write may be set on the file.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(hosts.Check("alpha", key), CSshKnownHosts::Verdict::Known);
    EXPECT_EQ(hosts.Check("ALPHA", key), CSshKnownHosts::Verdict::Unknown); // names as given
    int line = 0;
    // alpha is found with a different key, and line reports its line, 2, because beta was added
    // first.
    EXPECT_EQ(hosts.Check("alpha", other, &line), CSshKnownHosts::Verdict::Changed);
    EXPECT_EQ(line, 2);
    // The same modulus with another exponent is another key.
    SshBytes exponent = key.Exponent();
    // Flipping one bit of the exponent's last byte leaves the modulus unchanged.
    exponent.back() ^= 2;
    EXPECT_EQ(hosts.Check("alpha", CSshRsaKey::FromPublic(key.Modulus(), exponent)),
              CSshKnownHosts::Verdict::Changed);
    // The file's entry form: name, modulus bytes, the key in upper-case hexadecimal.
    const std::string text = ReadFile(path);
    // 128 is the 1024-bit key's modulus length in bytes.
    const std::string entry = "alpha 128 " + CSshKnownHosts::KeyField(key) + "\n";
    EXPECT_NE(text.find(entry), std::string::npos);
    EXPECT_EQ(CSshKnownHosts::KeyField(key).find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // Older entries with half the modulus vouch for nothing: agreeing asks again, disagreeing refuses.
    const std::string half = CSshKnownHosts::KeyField(other).substr(0, 128);
    // Writing the file replaces the earlier entries. gamma's line ends in CR LF, so such line ends
    // must be read too.
    WriteFile(path, "gamma 128 " + half + "\r\ndelta 128 " + half + "\n");
    EXPECT_EQ(hosts.Check("gamma", other), CSshKnownHosts::Verdict::Unknown);
    EXPECT_EQ(hosts.Check("delta", key, &line), CSshKnownHosts::Verdict::Changed);
    EXPECT_EQ(line, 2);

    // A name that cannot be one field is never written, so it cannot forge entries.
    for (const char* name : {"", "two words", "line\nbreak", "tab\there"}) {
        // Each name is refused by Add and then not found, since nothing was written for it.
        EXPECT_FALSE(hosts.Add(name, key)) << name;
        EXPECT_EQ(hosts.Check(name, key), CSshKnownHosts::Verdict::Unknown) << name;
    }

    // A link at the file's name is not written through.
    const std::string target = TestHome() + "/private/elsewhere";
    WriteFile(target, "kept");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    // With a symlink at the path, Add fails and the target keeps its content.
    EXPECT_FALSE(hosts.Add("epsilon", key));
    EXPECT_EQ(ReadFile(target), "kept");
}

TEST(SshParts, ErrorTableIsSortedAndGivesTheTexts) {
    size_t count = 0;
    const SshErrorEntry* table = SshErrorTable(count);
    ASSERT_GT(count, 0u);
    // The codes must strictly increase, so no code appears twice.
    for (size_t i = 1; i < count; ++i)
        EXPECT_LT(table[i - 1].code, table[i].code) << i;
    EXPECT_STREQ(SshErrorText(SSH_ERROR_PASSWORD_REFUSED), "Remote server did not accept password");
    // Both of these codes map to one text.
    EXPECT_STREQ(SshErrorText(SSH_ERROR_CRC), SshErrorText(SSH_ERROR_BAD_PACKET));
    EXPECT_STREQ(SshErrorText(SSH_ERROR_HOST_NOT_TRUSTED), "Unknown or untrusted host, connection canceled.");
    // Codes without an entry give null, including a transport code.
    EXPECT_EQ(SshErrorText(0x20000519), nullptr);
    EXPECT_EQ(SshErrorText(TRANSPORT_ERROR_CLOSED), nullptr);
}

TEST(SshParts, ProtocolDataIsLaidOutAndReadBack) {
    SshSettings password;
    str_protocol_data* data = BuildSshData(password);
    ASSERT_NE(data, nullptr);
    // The default settings' 28 bytes are compared byte by byte.
    const BYTE expected[28] = {5, 0, 0,  0, 28, 0, 0,    0,    1,    0,    0, 0, 19, 0,
                               0, 0, 22, 0, 3,  3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,  0};
    EXPECT_EQ(std::memcmp(data, expected, sizeof expected), 0);
    std::free(data);

    SshSettings rsa;
    rsa.port = 2222;
    rsa.method = 2;
    rsa.reserved = 7;
    rsa.keyFile = "/home/u/id.key";
    data = BuildSshData(rsa);
    ASSERT_NE(data, nullptr);
    // The length grows by exactly the key-file name's size.
    EXPECT_EQ(data->length, 28u + rsa.keyFile.size());
    const auto* head = reinterpret_cast<const str_ssh_data*>(data);
    EXPECT_EQ(head->nameLength, rsa.keyFile.size() + 20);
    EXPECT_EQ(head->nameOffset, 0u);
    // Every field that was built must be read back unchanged.
    const SshSettings back = ReadSshData(data);
    EXPECT_EQ(back.port, 2222);
    EXPECT_EQ(back.method, 2);
    EXPECT_EQ(back.reserved, 7);
    EXPECT_EQ(back.keyFile, rsa.keyFile);

    // A name offset outside the data, or a name without its end inside it, gives no name.
    reinterpret_cast<str_ssh_data*>(data)->nameOffset = 1000;
    EXPECT_EQ(ReadSshData(data).keyFile, "");
    reinterpret_cast<str_ssh_data*>(data)->nameOffset = 0;
    // A length of 30 cuts the data short of the name's end.
    data->length = 30;
    EXPECT_EQ(ReadSshData(data).keyFile, "");
    std::free(data);

    // Data of another kind: the defaults.
    const str_protocol_data telnet{PROTOCOL_DATA_TELNET, 16};
    EXPECT_EQ(DefaultSshSettings(&telnet).port, 22);
    // Null data also gives the defaults.
    EXPECT_EQ(DefaultSshSettings(nullptr).method, 3);
}
