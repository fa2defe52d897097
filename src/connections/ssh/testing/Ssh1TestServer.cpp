// The tests' SSH-1 server protocol.
#include "connections/ssh/testing/Ssh1TestServer.h"

#include <cstring>

#include "connections/ssh/SshCrypto.h"

// The options are moved in and kept for the object's life. hostKey and serverKey are dereferenced
// without a check once the client's identification arrives, so both must be set before Received is
// called.
CSsh1TestServer::CSsh1TestServer(Ssh1ServerOptions options, Output output)
    : m_options(std::move(options)), m_output(std::move(output)) {}

CSsh1TestServer::~CSsh1TestServer() = default;

void CSsh1TestServer::Start() {
    // The line ends with a bare line feed. The client's own line is read by TakeLine in Received.
    const std::string line = m_options.identification + "\n";
    m_output(reinterpret_cast<const BYTE*>(line.data()), line.size());
}

// Until HandleSessionKey creates the send cipher, a null cipher is passed and the packet is built
// in the clear. SendPacket builds through here, so tests get the same bytes it would send.
SshBytes CSsh1TestServer::BuildPacket(BYTE type, const SshBytes& data) {
    SshBytes packet;
    SshBuildPacket(type, data.data(), data.size(), m_sendCipher.get(), packet);
    return packet;
}

void CSsh1TestServer::SendPacket(BYTE type, const SshBytes& data) {
    const SshBytes packet = BuildPacket(type, data);
    m_output(packet.data(), packet.size());
}

// The bytes go out as one length-prefixed string. Passing another message type reuses the same
// layout.
void CSsh1TestServer::SendStdout(const BYTE* data, size_t length, BYTE type) {
    CSshWriter message;
    message.String(data, length);
    SendPacket(type, message.Data());
}

void CSsh1TestServer::SendExitStatus(uint32_t status) {
    CSshWriter message;
    message.Uint32(status);
    SendPacket(ssh1::SMSG_EXITSTATUS, message.Data());
}

// Only the first problem is kept, so a later Stop cannot hide the cause. Stop("") from a
// disconnect leaves Problem empty when nothing failed before. Once the phase is Over, Received
// still buffers bytes but handles none.
void CSsh1TestServer::Stop(const std::string& problem) {
    if (m_problem.empty())
        m_problem = problem;
    m_phase = Phase::Over;
}

void CSsh1TestServer::Received(const BYTE* data, size_t length) {
    // Bytes are buffered first, so a packet split over several calls is handled once it is whole.
    m_reader.Append(data, length);
    // Each pass takes one line or packet. The loop drains everything already buffered and ends
    // when the reader needs more bytes or the server has stopped.
    while (m_phase != Phase::Over) {
        if (m_phase == Phase::Identification) {
            std::string line;
            // The identification is read as a line of at most 255 characters. An overlong line
            // yields a result other than Packet and is refused below.
            const auto result = m_reader.TakeLine(line, 255);
            if (result == CSshPacketReader::Result::Incomplete)
                return;
            // Only protocol 1.5 is accepted: "SSH-1.5-plink" passes, while "SSH-2.0-x" or
            // "SSH-1.99-x" stops the server with that line as the problem.
            if (result != CSshPacketReader::Result::Packet || line.compare(0, 8, "SSH-1.5-") != 0)
                return Stop("bad client identification: " + line);
            m_clientIdentification = line;
            // A fresh cookie is made for each connection. The client must echo it in its
            // session-key message, where HandleSessionKey compares all 8 bytes.
            SshRandomBytes(m_cookie, sizeof m_cookie);
            const CSshRsaKey& server = *m_options.serverKey;
            const CSshRsaKey& host = *m_options.hostKey;
            CSshWriter message;
            message.Raw(m_cookie, sizeof m_cookie);
            message.Uint32(static_cast<uint32_t>(server.Bits()));
            message.MpInt(server.Exponent());
            message.MpInt(server.Modulus());
            message.Uint32(static_cast<uint32_t>(host.Bits()));
            message.MpInt(host.Exponent());
            message.MpInt(host.Modulus());
            // The word where the protocol puts its flags is sent as zero. It is followed by the
            // masks of offered ciphers and login methods, taken straight from the options.
            message.Uint32(0);
            message.Uint32(m_options.ciphers);
            message.Uint32(m_options.methods);
            // The session id is the MD5 of the host modulus, the server modulus and the cookie. It
            // unmasks the session key and enters the RSA challenge response, so it must exist
            // before either.
            m_sessionId = SshMd5(host.Modulus(), server.Modulus(), SshBytes(m_cookie, m_cookie + 8));
            m_phase = Phase::SessionKey;
            SendPacket(ssh1::SMSG_PUBLIC_KEY, message.Data());
            // The loop continues rather than returning, so a client packet that arrived in the
            // same chunk as its identification is read at once.
            continue;
        }
        // Until the session key is accepted, the receive cipher is null and packets are read in
        // the clear.
        const auto result = m_reader.Next(m_receiveCipher.get());
        if (result == CSshPacketReader::Result::Incomplete)
            return;
        // Any other reader result stops the server. A bad CRC is told apart; every other failure
        // is reported as a bad length.
        if (result != CSshPacketReader::Result::Packet)
            return Stop(result == CSshPacketReader::Result::BadCrc ? "bad CRC" : "bad length");
        HandlePacket(m_reader.Type(), m_reader.Data(), m_reader.DataLength());
    }
}

void CSsh1TestServer::HandleSessionKey(const BYTE* data, size_t length) {
    CSshReader reader(data, length);
    // The message holds a cipher byte, the echoed 8-byte cookie and the encrypted key. A trailing
    // 32-bit flags word is read only so that Ok() confirms the message is complete.
    const BYTE cipher = reader.Byte();
    const SshBytes cookie = reader.Raw(8);
    const SshBytes encrypted = reader.MpInt();
    reader.Uint32();
    // Only triple DES is accepted, whatever the options offer.
    if (!reader.Ok() || cipher != ssh1::CIPHER_TRIPLE_DES || std::memcmp(cookie.data(), m_cookie, 8) != 0)
        return Stop("bad session key message");
    const CSshRsaKey& server = *m_options.serverKey;
    const CSshRsaKey& host = *m_options.hostKey;
    // The client encrypts with the shorter key first, so the longer key is undone first, and with
    // equal sizes the host key counts as shorter. Example: a 96-byte server key and a 128-byte
    // host key decrypt with the host key, then the server key.
    const bool serverShorter = server.ModulusBytes() < host.ModulusBytes();
    const CSshRsaKey& shorter = serverShorter ? server : host;
    const CSshRsaKey& longer = serverShorter ? host : server;
    SshBytes key = shorter.Decrypt(longer.Decrypt(encrypted));
    // A wrong key pair or garbled data gives another length, so exactly 32 bytes are required.
    if (key.size() != 32)
        return Stop("session key does not decrypt");
    // The first 16 bytes are unmasked with the 16-byte session id before the ciphers take the key
    // from its start.
    for (size_t i = 0; i < 16; ++i)
        key[i] ^= m_sessionId[i];
    // Both ciphers exist before SMSG_SUCCESS is sent, so that reply already goes out encrypted.
    m_sendCipher = std::make_unique<CSshTripleDes>(key.data(), CSshTripleDes::Direction::Encrypt);
    m_receiveCipher = std::make_unique<CSshTripleDes>(key.data(), CSshTripleDes::Direction::Decrypt);
    m_phase = Phase::User;
    SendPacket(ssh1::SMSG_SUCCESS);
}

void CSsh1TestServer::HandlePacket(BYTE type, const BYTE* data, size_t length) {
    // Ignore and debug messages are dropped in every phase. A disconnect ends the session with no
    // problem recorded. Both checks come before the phase is looked at.
    if (type == ssh1::MSG_IGNORE || type == ssh1::MSG_DEBUG)
        return;
    if (type == ssh1::MSG_DISCONNECT)
        return Stop("");
    CSshReader reader(data, length);
    switch (m_phase) {
    case Phase::SessionKey:
        if (type != ssh1::CMSG_SESSION_KEY)
            return Stop("expected the session key");
        return HandleSessionKey(data, length);
    case Phase::User:
        if (type != ssh1::CMSG_USER)
            return Stop("expected the user");
        m_user = reader.Text();
        // With loginWithoutAuthentication, success to the user message means no login is needed.
        // Otherwise failure asks the client to authenticate.
        m_phase = m_options.loginWithoutAuthentication ? Phase::Prepare : Phase::Authentication;
        return SendPacket(m_options.loginWithoutAuthentication ? ssh1::SMSG_SUCCESS : ssh1::SMSG_FAILURE);
    case Phase::Authentication:
        if (type == ssh1::CMSG_AUTH_PASSWORD) {
            const std::string password = reader.Text();
            // A password is refused when none is configured or the password bit is missing from
            // methods, so an empty password never matches an empty setting.
            const bool ok = reader.Ok() && !m_options.password.empty() && password == m_options.password &&
                            (m_options.methods & (1u << ssh1::AUTH_PASSWORD));
            if (ok)
                m_phase = Phase::Prepare;
            return SendPacket(ok ? ssh1::SMSG_SUCCESS : ssh1::SMSG_FAILURE);
        }
        if (type == ssh1::CMSG_AUTH_RSA) {
            const SshBytes modulus = reader.MpInt();
            m_challengedKey = nullptr;
            // Keys are matched by modulus only. When several share it, the last one is challenged.
            for (const auto& key : m_options.authorizedKeys)
                if (key->Modulus() == modulus)
                    m_challengedKey = key.get();
            if (!m_challengedKey)
                return SendPacket(ssh1::SMSG_FAILURE);
            // m_challenge keeps the true 32 random bytes for the check in the Challenge phase.
            m_challenge.assign(32, 0);
            SshRandomBytes(m_challenge.data(), m_challenge.size());
            SshBytes sent = m_challenge;
            // wrongChallenge flips one bit of the sent copy only, so even a correct client answer
            // cannot match.
            if (m_options.wrongChallenge)
                sent[0] ^= 1;
            CSshWriter message;
            message.MpInt(m_challengedKey->Encrypt(sent));
            m_phase = Phase::Challenge;
            return SendPacket(ssh1::SMSG_AUTH_RSA_CHALLENGE, message.Data());
        }
        return SendPacket(ssh1::SMSG_FAILURE); // other methods are not offered
    case Phase::Challenge: {
        if (type != ssh1::CMSG_AUTH_RSA_RESPONSE)
            return Stop("expected the challenge response");
        // The response is 16 bytes that must equal the MD5 of the challenge followed by the
        // session id. A mismatch returns to Authentication instead of stopping.
        const SshBytes response = reader.Raw(16);
        const bool ok = reader.Ok() && response == SshMd5(m_challenge, m_sessionId);
        m_phase = ok ? Phase::Prepare : Phase::Authentication;
        return SendPacket(ok ? ssh1::SMSG_SUCCESS : ssh1::SMSG_FAILURE);
    }
    case Phase::Prepare:
        switch (type) {
        case ssh1::CMSG_REQUEST_PTY: {
            const std::string terminalType = reader.Text();
            const uint32_t rows = reader.Uint32();
            const uint32_t columns = reader.Uint32();
            // All three fields are read before the check. With refusePty or a short message the
            // client gets failure and onPty is not called.
            if (m_options.refusePty || !reader.Ok())
                return SendPacket(ssh1::SMSG_FAILURE);
            if (onPty)
                onPty(terminalType, rows, columns);
            return SendPacket(ssh1::SMSG_SUCCESS);
        }
        // A window size before the session is accepted silently, with no reply and no callback.
        case ssh1::CMSG_WINDOW_SIZE:
            return;
        // Shell and command requests get no reply packet. The phase moves before the callback, so
        // the callback already sees InSession true and can send data.
        case ssh1::CMSG_EXEC_SHELL:
            m_phase = Phase::Session;
            if (onShell)
                onShell();
            return;
        case ssh1::CMSG_EXEC_CMD: {
            const std::string command = reader.Text();
            m_phase = Phase::Session;
            if (onCommand)
                onCommand(command);
            return;
        }
        default:
            return SendPacket(ssh1::SMSG_FAILURE); // compression, forwarding and the like
        }
    case Phase::Session:
        switch (type) {
        case ssh1::CMSG_STDIN_DATA: {
            // Data arrives as a length-prefixed string, and a short one stops the server.
            const SshBytes bytes = reader.String();
            if (!reader.Ok())
                return Stop("bad data message");
            if (onInput)
                onInput(bytes.data(), bytes.size());
            return;
        }
        case ssh1::CMSG_EOF:
            if (onEndOfInput)
                onEndOfInput();
            return;
        // A malformed window size is dropped silently rather than stopping the server.
        case ssh1::CMSG_WINDOW_SIZE: {
            const uint32_t rows = reader.Uint32();
            const uint32_t columns = reader.Uint32();
            if (onWindowSize && reader.Ok())
                onWindowSize(rows, columns);
            return;
        }
        // After the exit confirmation the phase is Over, so Received handles nothing more.
        case ssh1::CMSG_EXIT_CONFIRMATION:
            m_phase = Phase::Over;
            if (onExitConfirmed)
                onExitConfirmed();
            return;
        // Other messages in the session are ignored without a reply.
        default:
            return;
        }
    default:
        return Stop("message out of phase");
    }
}
