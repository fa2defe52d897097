// The SSH-1 client session over memory against the tests' server protocol: logins by password and RSA
// key, the pseudo-terminal request, data both ways and the end of the session; then tables of servers
// that misbehave (banners, keys, refusals, broken or hostile packets) and the exact failure each gives.
#include "connections/ssh/Ssh1Session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "connections/ssh/SshCrypto.h"
#include "connections/ssh/SshErrors.h"
#include "connections/ssh/testing/Ssh1TestServer.h"
#include "connections/ssh/testing/SshIdentityWriter.h"
#include "support/TestSupport.h"

using namespace qrt::test;

using Status = CSsh1Session::Status;

namespace {

// An ISshLink that keeps every byte the client sends in sent, for the test to hand to the server
// itself; nothing leaves the process.
struct MemoryLink : ISshLink {
    SshBytes sent;
    std::vector<size_t> packetSizes; // each SendAll is one packet (or the identification line)
    // When nonzero, SendAll returns this code and records nothing, so the client sees a send that
    // failed.
    int failWith = 0;
    int SendAll(const BYTE* data, size_t length) override {
        if (failWith)
            return failWith;
        sent.insert(sent.end(), data, data + length);
        // One entry per SendAll call, so a test can check each packet's length against
        // kSshMaxSentPacket.
        packetSizes.push_back(length);
        return 0;
    }
};

// Answers the client's host-key question with trust and records how often it was asked, for which
// host name and with which modulus.
struct HostKeys : ISshHostKeyCheck {
    bool trust = true;
    int asked = 0;
    std::string host;
    SshBytes modulus;
    bool TrustHostKey(const std::string& h, const CSshRsaKey& key) override {
        ++asked;
        host = h;
        modulus = key.Modulus();
        return trust;
    }
};

// Built once: a 1024-bit host key, a 768-bit server key and a 1024-bit user key; the 256-bit gap
// between host and server key is what lets the default handshake pass the key-size checks that the
// refusal table probes.
struct Keys {
    std::shared_ptr<CSshRsaKey> host = std::make_shared<CSshRsaKey>(CSshRsaKey::Generate(1024));
    std::shared_ptr<CSshRsaKey> server = std::make_shared<CSshRsaKey>(CSshRsaKey::Generate(768));
    CSshRsaKey user = CSshRsaKey::Generate(1024);
};

// A function-local static, so the keys are generated on first use and every later test reuses them
// instead of generating new RSA keys.
const Keys& TestKeys() {
    static const Keys keys;
    return keys;
}

// Its password "secret" matches the one ServerOptions gives the server; the refusal cases change
// single fields of this login.
SshLogin PasswordLogin() {
    SshLogin login;
    login.host = "test.example";
    login.user = "alice";
    login.password = "secret";
    login.hasPassword = true;
    login.terminalType = "vt220";
    return login;
}

// The shared_ptrs point at the same keys for every server, so the modulus the client reports can
// be compared with TestKeys().host.
Ssh1ServerOptions ServerOptions() {
    Ssh1ServerOptions options;
    options.hostKey = TestKeys().host;
    options.serverKey = TestKeys().server;
    options.password = "secret";
    return options;
}

// Runs the client session and the test server in memory: the client writes into m_link, the
// server's output collects in m_fromServer, and the helpers move bytes between them by hand.
class SshSession : public ::testing::Test {
protected:
    // Replaces any earlier server; its output callback appends to m_fromServer, and the hooks
    // record what the client asked for (pseudo-terminal, shell, input, exit confirmation).
    void StartServer(Ssh1ServerOptions options) {
        m_server =
            std::make_unique<CSsh1TestServer>(std::move(options), [this](const BYTE* data, size_t length) {
                m_fromServer.insert(m_fromServer.end(), data, data + length);
            });
        // Overwrites the 99s the fixture starts with, so a request for rows and columns of 0 can
        // be told from no request at all.
        m_server->onPty = [this](const std::string& type, uint32_t rows, uint32_t columns) {
            m_terminalType = type;
            m_rows = rows;
            m_columns = columns;
        };
        m_server->onShell = [this] { m_shell = true; };
        m_server->onInput = [this](const BYTE* data, size_t length) {
            m_input.emplace_back(data, data + length);
        };
        m_server->onExitConfirmed = [this] { m_exitConfirmed = true; };
        m_server->Start();
    }

    // Moves bytes both ways until neither side has anything to say; the client's last handshake status.
    Status Handshake(const SshLogin& login = PasswordLogin()) {
        m_client.Begin(login);
        return Pump();
    }
    // Each round hands queued server bytes to the client, calls Advance, then hands what the
    // client sent to the server; at most 100 rounds, returning the status of the last Advance.
    Status Pump() {
        Status status = Status::NeedMore;
        for (int round = 0; round < 100; ++round) {
            // Taken before anything moves: a round that starts with both queues empty still calls
            // Advance, and the loop ends only if that round also drew nothing from the server.
            const bool quiet = m_link.sent.empty() && m_fromServer.empty();
            if (!m_fromServer.empty()) {
                SshBytes bytes;
                bytes.swap(m_fromServer);
                m_client.Received(bytes.data(), bytes.size());
            }
            status = m_client.Advance();
            // Without a server the client's bytes stay in m_link.sent.
            if (!m_link.sent.empty() && m_server) {
                SshBytes bytes;
                bytes.swap(m_link.sent);
                m_server->Received(bytes.data(), bytes.size());
            }
            if (quiet && m_fromServer.empty())
                break;
        }
        return status;
    }
    // Delivers what the server sent and reads once.
    Status ReadOnce(std::string& text, size_t size = 65536) {
        if (!m_fromServer.empty()) {
            m_client.Received(m_fromServer.data(), m_fromServer.size());
            m_fromServer.clear();
        }
        std::string buffer(size, '\0');
        size_t count = 0;
        const Status status = m_client.Read(reinterpret_cast<BYTE*>(buffer.data()), size, count);
        text.assign(buffer.data(), count);
        return status;
    }
    // Sends text as standard-output data through the server, which frames and encrypts it into
    // m_fromServer.
    void ServerSends(const std::string& text) {
        m_server->SendStdout(reinterpret_cast<const BYTE*>(text.data()), text.size());
    }

    MemoryLink m_link;
    HostKeys m_hostKeys;
    // Declared after m_link and m_hostKeys and given references to them; members are built in
    // declaration order, so both exist before the session does.
    CSsh1Session m_client{m_link, m_hostKeys};
    std::unique_ptr<CSsh1TestServer> m_server;
    SshBytes m_fromServer;
    std::string m_terminalType;
    // 99 is a sentinel that no pseudo-terminal request in these tests sends.
    uint32_t m_rows = 99, m_columns = 99;
    bool m_shell = false;
    bool m_exitConfirmed = false;
    std::vector<SshBytes> m_input;
};

} // namespace

TEST_F(SshSession, PasswordLoginRunsTheShellAndCarriesDataBothWays) {
    StartServer(ServerOptions());
    ASSERT_EQ(Handshake(), Status::Ready) << std::hex << m_client.Error() << " " << m_server->Problem();
    EXPECT_EQ(m_server->ClientIdentification(), "SSH-1.5-Quorbis 2007 SSH Client");
    EXPECT_EQ(m_server->User(), "alice");
    EXPECT_TRUE(m_shell);
    EXPECT_EQ(m_terminalType, "vt220");
    EXPECT_EQ(m_rows, 0u); // the host's defaults
    EXPECT_EQ(m_columns, 0u);
    EXPECT_EQ(m_hostKeys.asked, 1);
    EXPECT_EQ(m_hostKeys.host, "test.example");
    EXPECT_EQ(m_hostKeys.modulus, TestKeys().host->Modulus());

    ServerSends("hello ");
    // Standard-error data must come out of Read just as standard-output data does, one message per
    // read.
    m_server->SendStdout(reinterpret_cast<const BYTE*>("world"), 5, ssh1::SMSG_STDERR_DATA);
    std::string text;
    EXPECT_EQ(ReadOnce(text), Status::Data);
    EXPECT_EQ(text, "hello ");
    EXPECT_EQ(ReadOnce(text), Status::Data);
    EXPECT_EQ(text, "world");
    // With both data messages read, a further read finds nothing to hand out; the last message the
    // client handled is an ignore message.
    EXPECT_EQ(ReadOnce(text), Status::NeedMore);
    EXPECT_EQ(m_client.LastMessageType(), ssh1::MSG_IGNORE);

    // Write sends at once through the link, so the test passes m_link.sent to the server itself
    // instead of pumping.
    ASSERT_EQ(m_client.Write(reinterpret_cast<const BYTE*>("ls\r"), 3), 0);
    m_server->Received(m_link.sent.data(), m_link.sent.size());
    ASSERT_EQ(m_input.size(), 1u);
    EXPECT_EQ(std::string(m_input[0].begin(), m_input[0].end()), "ls\r");
}

// The server announces 1.99 and the client still completes the 1.5 handshake; a 100-character
// terminal type reaches the server cut to kSshMaxTerminalType characters.
TEST_F(SshSession, LongTerminalTypesAreCutAndAnyOneDotServerIsSpokenToAsOneFive) {
    Ssh1ServerOptions options = ServerOptions();
    options.identification = "SSH-1.99-Both";
    StartServer(options);
    SshLogin login = PasswordLogin();
    login.terminalType = std::string(100, 'x');
    ASSERT_EQ(Handshake(login), Status::Ready);
    EXPECT_EQ(m_terminalType, std::string(kSshMaxTerminalType, 'x'));
}

TEST_F(SshSession, RsaIdentityLogsIn) {
    Ssh1ServerOptions options = ServerOptions();
    // The server keeps no password and accepts only the user's public key.
    options.password.clear();
    options.authorizedKeys.push_back(std::make_shared<CSshRsaKey>(
        CSshRsaKey::FromPublic(TestKeys().user.Modulus(), TestKeys().user.Exponent())));
    StartServer(std::move(options));
    const std::string path = TestHome() + "/identity";
    // The identity is written with passphrase "secret", the same text as the login's password,
    // which the client uses to open the file.
    WriteFile(path, [] {
        const SshBytes bytes = MakeSshIdentity(TestKeys().user, "secret");
        return std::string(bytes.begin(), bytes.end());
    }());
    SshLogin login = PasswordLogin();
    login.method = ssh1::AUTH_RSA;
    login.identityFile = path;
    EXPECT_EQ(Handshake(login), Status::Ready) << std::hex << m_client.Error();
    EXPECT_TRUE(m_shell);
}

// 10000 bytes in one message read through a 4096-byte buffer come out as 4096, 4096 and 1808
// bytes, and only then does "next" from the following message appear.
TEST_F(SshSession, DataLargerThanTheCallersBufferIsHandedOutBeforeTheNextMessage) {
    StartServer(ServerOptions());
    ASSERT_EQ(Handshake(), Status::Ready);
    const std::string big(10000, 'a');
    ServerSends(big);
    ServerSends("next");
    std::string all, text;
    while (all.size() < big.size()) {
        ASSERT_EQ(ReadOnce(text, 4096), Status::Data);
        EXPECT_LE(text.size(), 4096u);
        all += text;
    }
    EXPECT_EQ(all, big);
    ASSERT_EQ(ReadOnce(text, 4096), Status::Data);
    EXPECT_EQ(text, "next");
}

TEST_F(SshSession, PacketsCutAtEveryByteWaitForTheirRest) {
    StartServer(ServerOptions());
    ASSERT_EQ(Handshake(), Status::Ready);
    ServerSends("split");
    // A copy of the framed, encrypted packet; m_fromServer is emptied so the bytes reach the
    // client only one at a time below.
    const SshBytes packet = m_fromServer;
    m_fromServer.clear();
    BYTE out[64];
    size_t count = 0;
    // Every proper prefix, from one byte up to all but the last, must leave Read at NeedMore with
    // nothing handed out.
    for (size_t i = 0; i + 1 < packet.size(); ++i) {
        m_client.Received(&packet[i], 1);
        ASSERT_EQ(m_client.Read(out, sizeof out, count), Status::NeedMore) << "after byte " << i;
    }
    m_client.Received(&packet.back(), 1);
    ASSERT_EQ(m_client.Read(out, sizeof out, count), Status::Data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), count), "split");
}

TEST_F(SshSession, ControlMessagesDeliverNothingAndEndNothing) {
    StartServer(ServerOptions());
    ASSERT_EQ(Handshake(), Status::Ready);
    std::string text;
    // Success, failure and ignore each end one read as Control with no data; the ignore message
    // carries a string, a four-byte length 1 followed by 'x'.
    for (BYTE type : {ssh1::SMSG_SUCCESS, ssh1::SMSG_FAILURE, ssh1::MSG_IGNORE}) {
        m_server->SendPacket(type, type == ssh1::MSG_IGNORE ? SshBytes{0, 0, 0, 1, 'x'} : SshBytes{});
        EXPECT_EQ(ReadOnce(text), Status::Control) << int(type);
        EXPECT_EQ(m_client.LastMessageType(), type);
    }
    // A debug message is read past: the next packet is handled in its place.
    m_server->SendPacket(ssh1::MSG_DEBUG, {0, 0, 0, 2, 'h', 'i'});
    ServerSends("after");
    EXPECT_EQ(ReadOnce(text), Status::Data);
    EXPECT_EQ(text, "after");
}

// The first read gives "bye"; the exit status then ends the session with code 3, and the client's
// confirmation is found in m_link.sent.
TEST_F(SshSession, ExitStatusIsConfirmedAndEndsTheSession) {
    StartServer(ServerOptions());
    ASSERT_EQ(Handshake(), Status::Ready);
    ServerSends("bye");
    m_server->SendExitStatus(3);
    std::string text;
    EXPECT_EQ(ReadOnce(text), Status::Data);
    EXPECT_EQ(ReadOnce(text), Status::Ended);
    EXPECT_EQ(m_client.ExitStatus(), 3);
    EXPECT_EQ(m_client.Error(), TRANSPORT_ERROR_CLOSED);
    m_server->Received(m_link.sent.data(), m_link.sent.size());
    EXPECT_TRUE(m_exitConfirmed);
    // Reads after the end keep reporting Ended, and writes fail.
    EXPECT_EQ(ReadOnce(text), Status::Ended); // and stays ended
    EXPECT_NE(m_client.Write(reinterpret_cast<const BYTE*>("x"), 1), 0);
}

TEST_F(SshSession, WritesAreSplitAtThePacketLimit) {
    StartServer(ServerOptions());
    ASSERT_EQ(Handshake(), Status::Ready);
    // Cleared so that only the packets of this write are checked, not the handshake's.
    m_link.packetSizes.clear();
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31);
    ASSERT_EQ(m_client.Write(reinterpret_cast<const BYTE*>(data.data()), data.size()), 0);
    m_server->Received(m_link.sent.data(), m_link.sent.size());
    // 10000 bytes give three input messages, the first a full kSshMaxSentString.
    ASSERT_EQ(m_input.size(), 3u);
    EXPECT_EQ(m_input[0].size(), kSshMaxSentString);
    std::string joined;
    for (const SshBytes& piece : m_input)
        joined.append(piece.begin(), piece.end());
    EXPECT_EQ(joined, data);
    for (size_t size : m_link.packetSizes)
        EXPECT_LE(size, kSshMaxSentPacket);
    // The first packet is 4 bytes under kSshMaxSentPacket.
    EXPECT_EQ(m_link.packetSizes[0], kSshMaxSentPacket - 4); // the largest piece that fits
}

namespace {

// change edits the server options, the login and the host-key answer before the case runs; error
// is the code expected from the client.
struct HandshakeCase {
    const char* name;
    std::function<void(Ssh1ServerOptions&, SshLogin&, HostKeys&)> change;
    int error; // 0: the shell runs
};

} // namespace

// Every case gets its own link, host-key answer, server and client, so a failed case leaves
// nothing for the next.
TEST_F(SshSession, HandshakeRefusalsGiveTheirCodes) {
    // Makes a new key of the given size for cases that need keys other than the shared ones.
    const auto key = [](int bits) { return std::make_shared<CSshRsaKey>(CSshRsaKey::Generate(bits)); };
    const HandshakeCase cases[] = {
        {"version 2 only", [](auto& o, auto&, auto&) { o.identification = "SSH-2.0-OpenSSH_9.2"; },
         SSH_ERROR_VERSION_2_ONLY},
        {"version 3", [](auto& o, auto&, auto&) { o.identification = "SSH-3.0-Future"; }, SSH_ERROR_VERSION},
        {"not ssh", [](auto& o, auto&, auto&) { o.identification = "HTTP/1.1 400 Bad Request"; },
         SSH_ERROR_VERSION},
        {"no version line", [](auto& o, auto&, auto&) { o.identification = std::string(300, 'S'); },
         SSH_ERROR_VERSION},
        {"short server key", [&](auto& o, auto&, auto&) { o.serverKey = key(512); }, SSH_ERROR_WEAK_KEYS},
        {"short host key", [&](auto& o, auto&, auto&) { o.hostKey = key(640), o.serverKey = key(1024); },
         SSH_ERROR_WEAK_KEYS},
        {"keys too close", [&](auto& o, auto&, auto&) { o.serverKey = key(1024); }, SSH_ERROR_WEAK_KEYS},
        {"host key the shorter",
         [&](auto& o, auto&, auto&) { o.hostKey = key(768), o.serverKey = key(1024); }, 0},
        {"no triple DES", [](auto& o, auto&, auto&) { o.ciphers = 1u << 2; }, SSH_ERROR_NO_CIPHER},
        {"no password method", [](auto& o, auto&, auto&) { o.methods = 1u << ssh1::AUTH_RSA; },
         SSH_ERROR_NO_AUTH_METHOD},
        {"host not trusted", [](auto&, auto&, auto& h) { h.trust = false; }, SSH_ERROR_HOST_NOT_TRUSTED},
        {"no user", [](auto&, auto& l, auto&) { l.user.clear(); }, TRANSPORT_ERROR_NO_USER},
        {"no password", [](auto&, auto& l, auto&) { l.hasPassword = false, l.password.clear(); },
         SSH_ERROR_NO_PASSWORD},
        {"wrong password", [](auto&, auto& l, auto&) { l.password = "guess"; }, SSH_ERROR_PASSWORD_REFUSED},
        {"pty refused", [](auto& o, auto&, auto&) { o.refusePty = true; }, SSH_ERROR_PTY_REFUSED},
        {"no login needed",
         [](auto& o, auto& l, auto&) { o.loginWithoutAuthentication = true, l.hasPassword = false; }, 0},
        {"identity not authorised",
         [](auto&, auto& l, auto&) {
             // The server's authorised keys list stays empty, so the key is refused.
             l.method = ssh1::AUTH_RSA;
             l.identityFile = TestHome() + "/refused-identity";
             const SshBytes bytes = MakeSshIdentity(TestKeys().user, "secret");
             WriteFile(l.identityFile, std::string(bytes.begin(), bytes.end()));
         },
         SSH_ERROR_KEY_REFUSED},
        {"challenge answered wrongly",
         [](auto& o, auto& l, auto&) {
             // The key is authorised but the server's challenge is wrong, so the client refuses
             // it.
             o.wrongChallenge = true;
             o.authorizedKeys.push_back(std::make_shared<CSshRsaKey>(
                 CSshRsaKey::FromPublic(TestKeys().user.Modulus(), TestKeys().user.Exponent())));
             l.method = ssh1::AUTH_RSA;
             l.identityFile = TestHome() + "/challenged-identity";
             const SshBytes bytes = MakeSshIdentity(TestKeys().user, "secret");
             WriteFile(l.identityFile, std::string(bytes.begin(), bytes.end()));
         },
         SSH_ERROR_CHALLENGE_REFUSED},
        {"identity missing",
         [](auto&, auto& l, auto&) { l.method = ssh1::AUTH_RSA, l.identityFile = TestHome() + "/none"; },
         SSH_ERROR_KEY_FILE_OPEN},
    };
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLink link;
        HostKeys hostKeys;
        Ssh1ServerOptions options = ServerOptions();
        SshLogin login = PasswordLogin();
        c.change(options, login, hostKeys);
        // Drops bytes left by the previous case's server before the new one starts.
        m_fromServer.clear();
        StartServer(options);
        CSsh1Session client(link, hostKeys);
        client.Begin(login);
        Status status = Status::NeedMore;
        // Unlike Pump, stops at the first status other than NeedMore, after at most 50 rounds.
        for (int round = 0; round < 50 && status == Status::NeedMore; ++round) {
            SshBytes bytes;
            bytes.swap(m_fromServer);
            client.Received(bytes.data(), bytes.size());
            status = client.Advance();
            SshBytes sent;
            sent.swap(link.sent);
            m_server->Received(sent.data(), sent.size());
        }
        if (c.error == 0) {
            EXPECT_EQ(status, Status::Ready) << std::hex << client.Error();
        } else {
            EXPECT_EQ(status, Status::Failed);
            EXPECT_EQ(client.Error(), c.error) << std::hex << client.Error();
            // A refused host key must stop the client before it authenticates.
            if (c.error == SSH_ERROR_HOST_NOT_TRUSTED) {
                EXPECT_FALSE(m_server->Authenticated());
            }
        }
    }
}

namespace {

// Frames a packet without any server, for cases that feed bytes straight after a banner, before
// keys are agreed.
SshBytes Packet(BYTE type, const SshBytes& data) {
    SshBytes packet;
    SshBuildPacket(type, data.data(), data.size(), nullptr, packet);
    return packet;
}

struct RawCase {
    const char* name;
    // The fields after bytes are the status and error code the first Advance must give.
    SshBytes bytes; // what the server sends after its identification line
    Status status;
    int error;
};

} // namespace

TEST_F(SshSession, BrokenPacketsBeforeTheKeyExchangeEndTheHandshake) {
    SshBytes badCrc = Packet(ssh1::SMSG_PUBLIC_KEY, SshBytes(40, 1));
    // Flipping a bit of the last byte, part of the packet's trailing checksum.
    badCrc.back() ^= 0x01;
    const SshBytes whole = Packet(ssh1::SMSG_PUBLIC_KEY, SshBytes(40, 1));
    // The first 20 bytes of a valid packet: the client waits, with no error.
    const SshBytes firstHalf(whole.begin(), whole.begin() + 20);
    const RawCase cases[] = {
        {"bad CRC", badCrc, Status::Failed, SSH_ERROR_CRC},
        // Refused on its length alone: nothing waits for, or sets aside, the two gigabytes announced.
        {"huge length", {0x7F, 0xFF, 0xFF, 0xFF}, Status::Failed, SSH_ERROR_UNEXPECTED_TYPE},
        {"length just over the bound", {0x00, 0x04, 0x00, 0x01}, Status::Failed, SSH_ERROR_UNEXPECTED_TYPE},
        {"length below five",
         {0, 0, 0, 4, 1, 2, 3, 4, 5, 6, 7, 8},
         Status::Failed,
         SSH_ERROR_UNEXPECTED_TYPE},
        {"type zero", Packet(0, {}), Status::Failed, SSH_ERROR_TYPE_ZERO},
        {"success instead of the key", Packet(ssh1::SMSG_SUCCESS, {}), Status::Failed,
         SSH_ERROR_UNEXPECTED_TYPE},
        {"challenge out of its phase", Packet(ssh1::SMSG_AUTH_RSA_CHALLENGE, {0, 8, 1}), Status::Failed,
         SSH_ERROR_UNEXPECTED_TYPE},
        {"truncated public key", Packet(ssh1::SMSG_PUBLIC_KEY, SshBytes(12, 0)), Status::Failed,
         SSH_ERROR_UNEXPECTED_TYPE},
        {"disconnect", Packet(ssh1::MSG_DISCONNECT, {0, 0, 0, 2, 'n', 'o'}), Status::Ended,
         TRANSPORT_ERROR_CLOSED},
        {"stops mid-packet", firstHalf, Status::NeedMore, 0},
    };
    // Each case: a fresh client, the banner "SSH-1.5-Raw", the case's bytes, then Advance twice.
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLink link;
        HostKeys hostKeys;
        CSsh1Session client(link, hostKeys);
        client.Begin(PasswordLogin());
        const std::string banner = "SSH-1.5-Raw\n";
        client.Received(reinterpret_cast<const BYTE*>(banner.data()), banner.size());
        client.Received(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(client.Advance(), c.status);
        EXPECT_EQ(client.Error(), c.error) << std::hex << client.Error();
        EXPECT_EQ(client.Advance(), c.status); // failures are sticky
        // No case reaches the host-key question: each ends or waits before any key is judged.
        EXPECT_EQ(hostKeys.asked, 0);
    }
}

// Each case completes a real handshake first, so its packet is built, encrypted and numbered by
// the server as a session packet would be.
TEST_F(SshSession, BrokenOrHostilePacketsOfTheSessionEndIt) {
    struct Case {
        const char* name;
        std::function<SshBytes(CSsh1TestServer&)> make;
        int error;
    };
    const Case cases[] = {
        {"bad CRC",
         [](CSsh1TestServer& s) {
             SshBytes p = s.BuildPacket(ssh1::SMSG_STDOUT_DATA, {0, 0, 0, 1, 'x'});
             p[6] ^= 0x40; // encrypted: decryption garbles the block and the check fails
             return p;
         },
         SSH_ERROR_CRC},
        {"public key again",
         [](CSsh1TestServer& s) { return s.BuildPacket(ssh1::SMSG_PUBLIC_KEY, SshBytes(64, 0)); },
         SSH_ERROR_UNEXPECTED_TYPE},
        {"challenge in the session",
         [](CSsh1TestServer& s) {
             return s.BuildPacket(ssh1::SMSG_AUTH_RSA_CHALLENGE, {0, 8, 1});
         },
         SSH_ERROR_UNEXPECTED_TYPE},
        {"string longer than its packet",
         [](CSsh1TestServer& s) {
             // The string announces 256 bytes but the packet holds only one, so the client refuses
             // it instead of reading past its data.
             return s.BuildPacket(ssh1::SMSG_STDOUT_DATA, {0, 0, 1, 0, 'x'});
         },
         SSH_ERROR_BAD_PACKET},
        {"unknown type", [](CSsh1TestServer& s) { return s.BuildPacket(99, {}); }, SSH_ERROR_UNEXPECTED_TYPE},
        {"type zero", [](CSsh1TestServer& s) { return s.BuildPacket(0, {}); }, SSH_ERROR_TYPE_ZERO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLink link;
        HostKeys hostKeys;
        m_fromServer.clear();
        StartServer(ServerOptions());
        CSsh1Session client(link, hostKeys);
        client.Begin(PasswordLogin());
        Status status = Status::NeedMore;
        for (int round = 0; round < 50 && status == Status::NeedMore; ++round) {
            SshBytes bytes;
            bytes.swap(m_fromServer);
            client.Received(bytes.data(), bytes.size());
            status = client.Advance();
            // Passes the client's bytes to the server and clears them for the next round.
            m_server->Received(link.sent.data(), link.sent.size());
            link.sent.clear();
        }
        ASSERT_EQ(status, Status::Ready);
        const SshBytes bytes = c.make(*m_server);
        client.Received(bytes.data(), bytes.size());
        BYTE out[16];
        size_t count = 0;
        EXPECT_EQ(client.Read(out, sizeof out, count), Status::Failed);
        EXPECT_EQ(client.Error(), c.error) << std::hex << client.Error();
        // After a failed read the session refuses to send.
        EXPECT_NE(client.Write(out, 1), 0); // nothing more goes out
    }
}

// The first send fails: Advance reports Failed with the link's own code.
TEST_F(SshSession, ALinkThatFailsEndsTheHandshakeWithItsCode) {
    StartServer(ServerOptions());
    m_link.failWith = TRANSPORT_ERROR_SEND_FAILED;
    m_client.Begin(PasswordLogin());
    m_client.Received(m_fromServer.data(), m_fromServer.size());
    EXPECT_EQ(m_client.Advance(), Status::Failed);
    EXPECT_EQ(m_client.Error(), TRANSPORT_ERROR_SEND_FAILED);
}

TEST_F(SshSession, RandomPacketsNeverCrashAndAlwaysSettle) {
    // Well-framed packets of random types and contents, in every phase a server can reach: each either
    // carries the session on or ends it with a code; none is read past its data.
    std::mt19937 random(1234);
    // A buffer of 0 to most bytes, inclusive, of random values; the seed is fixed, so every run
    // sees the same sequence.
    auto bytes = [&](size_t most) {
        SshBytes data(random() % (most + 1));
        for (BYTE& b : data)
            b = static_cast<BYTE>(random());
        return data;
    };
    // First phase: each round a fresh client gets a banner and one random packet of type 0 to 39
    // in place of the server's key; it may only wait, fail or end, and any end carries a nonzero
    // code.
    for (int round = 0; round < 300; ++round) {
        MemoryLink link;
        HostKeys hostKeys;
        CSsh1Session client(link, hostKeys);
        client.Begin(PasswordLogin());
        const std::string banner = "SSH-1.5-Random\n";
        client.Received(reinterpret_cast<const BYTE*>(banner.data()), banner.size());
        const SshBytes payload = bytes(300);
        const SshBytes packet = Packet(static_cast<BYTE>(random() % 40), payload);
        client.Received(packet.data(), packet.size());
        const Status status = client.Advance();
        EXPECT_TRUE(status == Status::NeedMore || status == Status::Failed || status == Status::Ended);
        if (status != Status::NeedMore) {
            EXPECT_NE(client.Error(), 0);
        }
    }
    // Second phase: random packets inside an established session.
    StartServer(ServerOptions());
    ASSERT_EQ(Handshake(), Status::Ready);
    BYTE out[512];
    for (int round = 0; round < 300; ++round) {
        const BYTE type = static_cast<BYTE>(random() % 40);
        // These two types end the session by design, which would leave no session for the
        // following rounds.
        if (type == ssh1::SMSG_EXITSTATUS || type == ssh1::MSG_DISCONNECT)
            continue;
        m_server->SendPacket(type, bytes(64));
        m_client.Received(m_fromServer.data(), m_fromServer.size());
        m_fromServer.clear();
        size_t count = 0;
        Status status = m_client.Read(out, sizeof out, count);
        // Drains all data before judging the status of the read that follows it.
        while (status == Status::Data)
            status = m_client.Read(out, sizeof out, count);
        if (status == Status::Failed)
            break; // an unknown or out-of-phase type ends the session, as it must
        EXPECT_TRUE(status == Status::NeedMore || status == Status::Control) << int(type);
    }
}
