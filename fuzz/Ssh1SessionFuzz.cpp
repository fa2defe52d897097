// libFuzzer target for the SSH-1 client session: its packet reader, the server's public keys and the
// session key, then every packet after it, encrypted as a server would. The random source gives a zero
// session key (and fixed non-zero padding), so the packets of an input, written in plain, are encrypted
// here with that key and reach the client's handshake and data phases. Whatever the server says, the
// session must end in one of its states and read nothing outside its buffers.
//
// The first byte: bit 0 logs in with an RSA identity instead of a password; bit 1 feeds the rest as it
// stands (banner, keys and packets of the input's own, unencrypted until the key exchange); bits 4-7 cut
// what is fed into reads of 1 to 15 bytes, or whole. Otherwise the rest is a list of packets: a type,
// a 16-bit big-endian length and that many data bytes; type 0xFF puts the data on the link as it stands
// (broken framing after the key exchange).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzHome.h"
#include "connections/ssh/Ssh1Session.h"
#include "connections/ssh/SshPacket.h"
#include "connections/ssh/SshRsaKey.h"
#include "connections/ssh/SshTripleDes.h"
#include "connections/ssh/SshWire.h"
#include "connections/ssh/testing/SshIdentityWriter.h"

namespace {

// The session key is the one request of 32 bytes; padding (of packets and of RSA encryption) must not
// be zero, so every other request gets a fixed non-zero pattern.
int FixedBytes(unsigned char* out, int length) {
    std::memset(out, length == 32 ? 0 : 0x5A, static_cast<size_t>(length));
    return 1;
}
int FixedStatus() {
    return 1;
}
int FixedSeed(const void*, int) {
    return 1;
}
int FixedAdd(const void*, int, double) {
    return 1;
}
const RAND_METHOD kFixedRandom = {FixedSeed, FixedBytes, nullptr, FixedAdd, FixedBytes, FixedStatus};

struct NullLink : ISshLink {
    int SendAll(const BYTE*, size_t) override { return 0; }
};

struct TrustEveryKey : ISshHostKeyCheck {
    bool TrustHostKey(const std::string&, const CSshRsaKey&) override { return true; }
};

struct Keys {
    CSshRsaKey host = CSshRsaKey::Generate(1024);
    CSshRsaKey server = CSshRsaKey::Generate(768);
    std::string identity;
};

Keys* g_keys = nullptr;

SshBytes PublicKeyMessage() {
    CSshWriter message;
    const BYTE cookie[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    message.Raw(cookie, sizeof cookie);
    message.Uint32(static_cast<uint32_t>(g_keys->server.Bits()));
    message.MpInt(g_keys->server.Exponent());
    message.MpInt(g_keys->server.Modulus());
    message.Uint32(static_cast<uint32_t>(g_keys->host.Bits()));
    message.MpInt(g_keys->host.Exponent());
    message.MpInt(g_keys->host.Modulus());
    message.Uint32(0);
    message.Uint32(1u << ssh1::CIPHER_TRIPLE_DES);
    message.Uint32((1u << ssh1::AUTH_RSA) | (1u << ssh1::AUTH_PASSWORD));
    return message.Data();
}

// Hands what has been received to the session and runs it as the plug-in's reader does; false once it
// has ended.
bool Run(CSsh1Session& session, bool& ready) {
    for (int round = 0; round < 64; ++round) {
        if (!ready) {
            const CSsh1Session::Status status = session.Advance();
            if (status == CSsh1Session::Status::Ready) {
                ready = true;
                const BYTE typed[] = "ls\r";
                session.Write(typed, sizeof typed - 1);
                continue;
            }
            return status == CSsh1Session::Status::NeedMore;
        }
        BYTE out[97];
        size_t count = 0;
        const CSsh1Session::Status status = session.Read(out, sizeof out, count);
        if (status == CSsh1Session::Status::Data && count > sizeof out)
            __builtin_trap(); // more handed out than asked for
        if (status == CSsh1Session::Status::NeedMore)
            return true;
        if (status == CSsh1Session::Status::Ended || status == CSsh1Session::Status::Failed)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string home = qrt::fuzz::PrivateHome();
    g_keys = new Keys;
    const CSshRsaKey user = CSshRsaKey::Generate(768);
    const SshBytes identity = MakeSshIdentity(user, "secret");
    g_keys->identity = home + "/identity";
    std::ofstream(g_keys->identity, std::ios::binary)
        .write(reinterpret_cast<const char*>(identity.data()), static_cast<std::streamsize>(identity.size()));
    // From here on every random byte is fixed: the keys above were made with real ones.
    RAND_set_rand_method(&kFixedRandom);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    SshBytes stream;
    if (flags & 2) {
        stream.assign(data, data + size);
    } else {
        const char banner[] = "SSH-1.5-FuzzServer\n";
        stream.assign(banner, banner + sizeof banner - 1);
        SshBytes packet;
        const SshBytes keys = PublicKeyMessage();
        SshBuildPacket(ssh1::SMSG_PUBLIC_KEY, keys.data(), keys.size(), nullptr, packet);
        stream.insert(stream.end(), packet.begin(), packet.end());
        const BYTE zeroKey[32] = {};
        CSshTripleDes cipher(zeroKey, CSshTripleDes::Direction::Encrypt);
        size_t at = 0;
        while (at + 3 <= size) {
            const BYTE type = data[at];
            const size_t length = std::min<size_t>((size_t{data[at + 1]} << 8) | data[at + 2], size - at - 3);
            const BYTE* body = data + at + 3;
            at += 3 + length;
            if (type == 0xFF) {
                stream.insert(stream.end(), body, body + length);
                continue;
            }
            SshBuildPacket(type, body, length, &cipher, packet);
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
    }

    NullLink link;
    TrustEveryKey hostKeys;
    CSsh1Session session(link, hostKeys);
    SshLogin login;
    login.host = "fuzz.example";
    login.user = "alice";
    login.password = "secret";
    login.hasPassword = true;
    login.terminalType = "vt100";
    if (flags & 1) {
        login.method = ssh1::AUTH_RSA;
        login.identityFile = g_keys->identity;
    }
    session.Begin(login);
    const size_t chunk = flags >> 4;
    bool ready = false;
    for (size_t at = 0; at < stream.size();) {
        const size_t n = chunk ? std::min(chunk, stream.size() - at) : stream.size() - at;
        session.Received(stream.data() + at, n);
        at += n;
        if (!Run(session, ready))
            break;
    }
    return 0;
}
