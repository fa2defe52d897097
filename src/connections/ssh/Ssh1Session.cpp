// The SSH-1 client protocol of one connection.
#include "connections/ssh/Ssh1Session.h"

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "connections/ssh/SshCrypto.h"
#include "connections/ssh/SshErrors.h"
#include "connections/ssh/SshIdentityFile.h"

namespace {

// Sent after any 1.x banner; `sizeof - 1` leaves out the terminating NUL.
constexpr char kIdentification[] = "SSH-1.5-Quorbis 2007 SSH Client\n";
// A server's identification line is short; a peer that sends this much without a line end is not one.
constexpr size_t kMaxBannerLine = 255;

// Parses "SSH-<major>.<minor>-<software>": the major version, or -1 when the line is not of that form.
int BannerMajorVersion(const std::string& line) {
    // Parses the banner's major version. For "SSH-1.99-x" the major reads 1, stops at '.', the
    // minor 99 is skipped and the '-' is found, giving 1. "SSH-2.0-x" gives 2, and "SSH-1.5" with
    // no '-' gives -1. The major is capped at four digits, so it cannot overflow; a fifth digit
    // leaves `i` on a digit instead of '.', and the result is -1.
    if (line.compare(0, 4, "SSH-") != 0)
        return -1;
    size_t i = 4;
    int major = 0;
    size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 4; ++i, ++digits)
        major = major * 10 + (line[i] - '0');
    if (digits == 0 || i >= line.size() || line[i] != '.')
        return -1;
    size_t minorDigits = 0;
    for (++i; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        ++minorDigits;
    if (minorDigits == 0 || i >= line.size() || line[i] != '-')
        return -1;
    return major;
}

} // namespace

// Only references are kept, so the link and the host key check must outlive the session.
CSsh1Session::CSsh1Session(ISshLink& link, ISshHostKeyCheck& hostKeys) : m_link(link), m_hostKeys(hostKeys) {}

CSsh1Session::~CSsh1Session() {
    OPENSSL_cleanse(m_login.password.data(), m_login.password.size());
}

// `Begin` copies the login and sets the phase to `Banner`. After that, bytes passed to `Received`
// are consumed by `Advance` until the session is ready, and by `Read` afterwards.
void CSsh1Session::Begin(const SshLogin& login) {
    m_login = login;
    m_phase = Phase::Banner;
}

void CSsh1Session::Received(const BYTE* data, size_t length) {
    // Only buffers the bytes; nothing is parsed until `Advance` or `Read` runs.
    m_reader.Append(data, length);
}

CSsh1Session::Status CSsh1Session::Fail(int code) {
    // Only the first error is kept, so a failure that follows another does not hide the cause.
    // Clearing ready makes `Write` refuse, and dropping the pending count discards undelivered
    // data.
    if (m_error == 0)
        m_error = code;
    m_phase = Phase::Over;
    m_ready = false;
    m_pendingLeft = 0;
    return Status::Failed;
}

CSsh1Session::Status CSsh1Session::End() {
    // `TRANSPORT_ERROR_CLOSED` is the marker by which `Advance` and `Read` report `Ended` rather
    // than `Failed` once the phase is `Over`.
    if (m_error == 0)
        m_error = TRANSPORT_ERROR_CLOSED;
    m_phase = Phase::Over;
    m_ready = false;
    m_pendingLeft = 0;
    return Status::Ended;
}

int CSsh1Session::Send(BYTE type, const BYTE* data, size_t length) {
    // The guard serializes use of the shared packet buffer and of `m_sendCipher`, which
    // `HandlePublicKey` replaces under the same guard.
    std::lock_guard lock(m_sendGuard);
    if (!SshBuildPacket(type, data, length, m_sendCipher.get(), m_packet))
        return SSH_ERROR_ENCRYPT;
    return m_link.SendAll(m_packet.data(), m_packet.size());
}

CSsh1Session::Status CSsh1Session::HandleBanner(const std::string& line) {
    const int major = BannerMajorVersion(line);
    // A 2.x-only server gets its own error, distinct from a malformed banner.
    if (major == 2)
        return Fail(SSH_ERROR_VERSION_2_ONLY);
    if (major != 1)
        return Fail(SSH_ERROR_VERSION);
    // Any 1.x server (1.99 included) is spoken to as 1.5.
    if (m_link.SendAll(reinterpret_cast<const BYTE*>(kIdentification), sizeof kIdentification - 1) != 0)
        return Fail(TRANSPORT_ERROR_SEND_FAILED);
    m_phase = Phase::PublicKey;
    return Status::NeedMore;
}

CSsh1Session::Status CSsh1Session::HandlePublicKey(const BYTE* data, size_t length) {
    // The fields are read in the packet's order and `Ok` is checked once after all the reads.
    CSshReader reader(data, length);
    const SshBytes cookie = reader.Raw(8);
    reader.Uint32();
    const SshBytes serverE = reader.MpInt();
    const SshBytes serverN = reader.MpInt();
    reader.Uint32();
    const SshBytes hostE = reader.MpInt();
    const SshBytes hostN = reader.MpInt();
    reader.Uint32(); // the server's protocol flags: this side asks for none
    const uint32_t ciphers = reader.Uint32();
    const uint32_t methods = reader.Uint32();
    if (!reader.Ok())
        return Fail(SSH_ERROR_UNEXPECTED_TYPE);
    // The cipher and method are bit numbers in the server's masks; cipher 3, for example, needs
    // bit value 8. Numbers of 32 or more are refused first, since the shift would be out of range.
    if (m_login.cipher >= 32 || !(ciphers & (1u << m_login.cipher)))
        return Fail(SSH_ERROR_NO_CIPHER);
    if (m_login.method >= 32 || !(methods & (1u << m_login.method)))
        return Fail(SSH_ERROR_NO_AUTH_METHOD);
    CSshRsaKey serverKey = CSshRsaKey::FromPublic(serverN, serverE);
    CSshRsaKey hostKey = CSshRsaKey::FromPublic(hostN, hostE);
    if (!serverKey.IsValid() || !hostKey.IsValid())
        return Fail(SSH_ERROR_WEAK_KEYS);
    if (serverKey.Bits() < kSshMinModulusBits || hostKey.Bits() < kSshMinModulusBits)
        return Fail(SSH_ERROR_WEAK_KEYS);
    // The session key is encrypted with the shorter modulus first and then with the longer one.
    // The longer modulus must therefore exceed the shorter by `kSshMinModulusGap` bytes so the
    // inner result fits.
    const bool serverShorter = serverKey.ModulusBytes() < hostKey.ModulusBytes();
    const CSshRsaKey& shorter = serverShorter ? serverKey : hostKey;
    const CSshRsaKey& longer = serverShorter ? hostKey : serverKey;
    if (longer.ModulusBytes() < shorter.ModulusBytes() + kSshMinModulusGap)
        return Fail(SSH_ERROR_WEAK_KEYS);

    // The session id is the MD5 of the host modulus, the server modulus and the cookie; anything
    // but 16 bytes fails.
    m_sessionId = SshMd5(hostKey.Modulus(), serverKey.Modulus(), cookie);
    BYTE sessionKey[32];
    if (m_sessionId.size() != 16 || !SshRandomBytes(sessionKey, sizeof sessionKey))
        return Fail(SSH_ERROR_ENCRYPT);
    // Only the first 16 of the 32 key bytes are masked with the session id before encryption; the
    // unmasked key is what keys the ciphers below.
    SshBytes masked(sessionKey, sessionKey + sizeof sessionKey);
    for (size_t i = 0; i < 16; ++i)
        masked[i] ^= m_sessionId[i];
    const SshBytes encrypted = longer.Encrypt(shorter.Encrypt(masked));
    OPENSSL_cleanse(masked.data(), masked.size());
    if (encrypted.empty()) {
        OPENSSL_cleanse(sessionKey, sizeof sessionKey);
        return Fail(SSH_ERROR_ENCRYPT);
    }
    CSshWriter message;
    message.Byte(m_login.cipher);
    message.Raw(cookie);
    // The mpint is written with the bit length of the longer modulus.
    message.MpInt(encrypted, static_cast<int>(8 * longer.ModulusBytes()));
    message.Uint32(0);

    // Trust in the host key is decided before anything is sent; every failure path from here on
    // wipes the key bytes.
    if (!m_hostKeys.TrustHostKey(m_login.host, hostKey)) {
        OPENSSL_cleanse(sessionKey, sizeof sessionKey);
        return Fail(SSH_ERROR_HOST_NOT_TRUSTED);
    }
    if (const int error = Send(ssh1::CMSG_SESSION_KEY, message)) {
        OPENSSL_cleanse(sessionKey, sizeof sessionKey);
        return Fail(error);
    }
    // Triple DES is the only cipher set up, and this check comes after the session key message has
    // already gone out.
    if (m_login.cipher != ssh1::CIPHER_TRIPLE_DES) {
        OPENSSL_cleanse(sessionKey, sizeof sessionKey);
        return Fail(SSH_ERROR_ENCRYPT);
    }
    {
        std::lock_guard lock(m_sendGuard);
        // From here on, `Send` encrypts with this cipher.
        m_sendCipher = std::make_unique<CSshTripleDes>(sessionKey, CSshTripleDes::Direction::Encrypt);
    }
    m_receiveCipher = std::make_unique<CSshTripleDes>(sessionKey, CSshTripleDes::Direction::Decrypt);
    OPENSSL_cleanse(sessionKey, sizeof sessionKey);
    // The next packet, `SMSG_SUCCESS`, is the first one read through the receive cipher.
    m_phase = Phase::KeyConfirm;
    return Status::NeedMore;
}

CSsh1Session::Status CSsh1Session::StartAuthentication() {
    // Password login sends the password itself. Otherwise the same password field is passed to the
    // identity file loader, and the key's modulus is offered for an RSA challenge.
    if (m_login.method == ssh1::AUTH_PASSWORD) {
        if (!m_login.hasPassword)
            return Fail(SSH_ERROR_NO_PASSWORD);
        CSshWriter message;
        message.String(m_login.password);
        const int error = Send(ssh1::CMSG_AUTH_PASSWORD, message);
        // Wipes the packet body, which holds a copy of the password.
        OPENSSL_cleanse(message.Data().data(), message.Data().size());
        if (error)
            return Fail(error);
        m_phase = Phase::Password;
        return Status::NeedMore;
    }
    if (const int error = LoadSshIdentityFile(m_login.identityFile, m_login.password, m_userKey))
        return Fail(error);
    CSshWriter message;
    message.MpInt(m_userKey.Modulus());
    if (const int error = Send(ssh1::CMSG_AUTH_RSA, message))
        return Fail(error);
    m_phase = Phase::Rsa;
    return Status::NeedMore;
}

CSsh1Session::Status CSsh1Session::RequestPty() {
    // Reached after every successful login path: the password and the user key are no longer
    // needed, so they are wiped or dropped here.
    OPENSSL_cleanse(m_login.password.data(), m_login.password.size());
    m_userKey = CSshRsaKey();
    CSshWriter message;
    // The terminal type is cut to `kSshMaxTerminalType` characters.
    message.String(std::string_view(m_login.terminalType).substr(0, kSshMaxTerminalType));
    for (int i = 0; i < 4; ++i)
        message.Uint32(0); // rows, columns, width and height: the host's defaults
    message.Byte(0);       // no terminal modes
    if (const int error = Send(ssh1::CMSG_REQUEST_PTY, message))
        return Fail(error);
    m_phase = Phase::Pty;
    return Status::NeedMore;
}

// Dispatches each handshake packet by phase. Each case either sends the next request and advances
// the phase, or fails on a type it does not expect.
CSsh1Session::Status CSsh1Session::HandleHandshakePacket(BYTE type, const BYTE* data, size_t length) {
    switch (m_phase) {
    case Phase::PublicKey:
        if (type != ssh1::SMSG_PUBLIC_KEY)
            return Fail(SSH_ERROR_UNEXPECTED_TYPE);
        return HandlePublicKey(data, length);
    case Phase::KeyConfirm: {
        if (type != ssh1::SMSG_SUCCESS)
            return Fail(SSH_ERROR_UNEXPECTED_TYPE);
        if (m_login.user.empty())
            return Fail(TRANSPORT_ERROR_NO_USER);
        CSshWriter message;
        message.String(m_login.user);
        if (const int error = Send(ssh1::CMSG_USER, message))
            return Fail(error);
        m_phase = Phase::User;
        return Status::NeedMore;
    }
    case Phase::User:
        // Success right after the user name means the server asks for no authentication; failure
        // means authentication must follow.
        if (type == ssh1::SMSG_SUCCESS)
            return RequestPty();
        if (type == ssh1::SMSG_FAILURE)
            return StartAuthentication();
        return Fail(SSH_ERROR_BAD_PACKET);
    case Phase::Password:
        return type == ssh1::SMSG_SUCCESS ? RequestPty() : Fail(SSH_ERROR_PASSWORD_REFUSED);
    case Phase::Rsa: {
        if (type == ssh1::SMSG_FAILURE)
            return Fail(SSH_ERROR_KEY_REFUSED);
        if (type != ssh1::SMSG_AUTH_RSA_CHALLENGE)
            return Fail(SSH_ERROR_BAD_PACKET);
        CSshReader reader(data, length);
        const SshBytes challenge = reader.MpInt();
        if (!reader.Ok())
            return Fail(SSH_ERROR_BAD_PACKET);
        SshBytes plain = m_userKey.Decrypt(challenge);
        // The challenge must decrypt to exactly 32 bytes; the response is the MD5 of those bytes
        // followed by the session id.
        if (plain.size() != 32) {
            OPENSSL_cleanse(plain.data(), plain.size());
            return Fail(SSH_ERROR_DECRYPT);
        }
        const SshBytes response = SshMd5(plain, m_sessionId);
        OPENSSL_cleanse(plain.data(), plain.size());
        if (const int error = Send(ssh1::CMSG_AUTH_RSA_RESPONSE, response.data(), response.size()))
            return Fail(error);
        m_phase = Phase::RsaResponse;
        return Status::NeedMore;
    }
    case Phase::RsaResponse:
        return type == ssh1::SMSG_SUCCESS ? RequestPty() : Fail(SSH_ERROR_CHALLENGE_REFUSED);
    case Phase::Pty:
        if (type != ssh1::SMSG_SUCCESS)
            return Fail(SSH_ERROR_PTY_REFUSED);
        // Once the pty is granted the shell is started, and the session counts as ready without
        // waiting for a reply.
        if (const int error = Send(ssh1::CMSG_EXEC_SHELL))
            return Fail(error);
        m_phase = Phase::Ready;
        m_ready = true;
        return Status::Ready;
    default:
        return Fail(SSH_ERROR_UNEXPECTED_TYPE);
    }
}

CSsh1Session::Status CSsh1Session::Advance() {
    // Loops so that several packets already buffered are handled in one call. It stops when input
    // runs out, or when the session becomes ready, fails or ends.
    for (;;) {
        switch (m_phase) {
        case Phase::Over:
            return m_error == TRANSPORT_ERROR_CLOSED ? Status::Ended : Status::Failed;
        case Phase::Ready:
            return Status::Ready;
        case Phase::Banner: {
            std::string line;
            switch (m_reader.TakeLine(line, kMaxBannerLine)) {
            case CSshPacketReader::Result::Incomplete:
                return Status::NeedMore;
            case CSshPacketReader::Result::Packet:
                // A successful banner leaves the phase at `PublicKey`; `continue` moves on to
                // packet reading in the same call.
                if (HandleBanner(line) == Status::Failed)
                    return Status::Failed;
                continue;
            // Any other reader result, such as a line longer than `kMaxBannerLine`, is treated as
            // a bad version.
            default:
                return Fail(SSH_ERROR_VERSION);
            }
        }
        default:
            break;
        }
        // Before the session key exists the receive cipher is null and is passed through as such.
        switch (m_reader.Next(m_receiveCipher.get())) {
        case CSshPacketReader::Result::Incomplete:
            m_lastType = ssh1::MSG_IGNORE;
            return Status::NeedMore;
        case CSshPacketReader::Result::BadLength:
            return Fail(SSH_ERROR_UNEXPECTED_TYPE);
        case CSshPacketReader::Result::BadCrc:
            return Fail(SSH_ERROR_CRC);
        case CSshPacketReader::Result::Packet:
            break;
        }
        const BYTE type = m_reader.Type();
        m_lastType = type;
        // Ignore and debug packets are skipped in every handshake phase.
        if (type == ssh1::MSG_IGNORE || type == ssh1::MSG_DEBUG)
            continue;
        if (type == ssh1::MSG_DISCONNECT)
            return End();
        if (type == 0)
            return Fail(SSH_ERROR_TYPE_ZERO);
        const Status status = HandleHandshakePacket(type, m_reader.Data(), m_reader.DataLength());
        // `NeedMore` from a handler means it is waiting for the next packet, which may already be
        // buffered.
        if (status != Status::NeedMore)
            return status;
    }
}

CSsh1Session::Status CSsh1Session::Read(BYTE* out, size_t size, size_t& count) {
    count = 0;
    if (m_phase == Phase::Over)
        return m_error == TRANSPORT_ERROR_CLOSED ? Status::Ended : Status::Failed;
    // `Read` belongs to the ready phase; calling it earlier fails the session.
    if (m_phase != Phase::Ready)
        return Fail(SSH_ERROR_UNEXPECTED_TYPE);
    for (;;) {
        // A pending payload is handed out first, at most `size` bytes per call. For example, 100
        // bytes with a size of 40 go out as 40, 40 and 20 over three calls. No new packet is taken
        // until the payload is drained, which keeps `m_pending` valid.
        if (m_pendingLeft) {
            count = std::min(size, m_pendingLeft);
            std::memcpy(out, m_pending, count);
            m_pending += count;
            m_pendingLeft -= count;
            return Status::Data;
        }
        switch (m_reader.Next(m_receiveCipher.get())) {
        case CSshPacketReader::Result::Incomplete:
            m_lastType = ssh1::MSG_IGNORE;
            return Status::NeedMore;
        case CSshPacketReader::Result::BadLength:
            return Fail(SSH_ERROR_UNEXPECTED_TYPE);
        case CSshPacketReader::Result::BadCrc:
            return Fail(SSH_ERROR_CRC);
        case CSshPacketReader::Result::Packet:
            break;
        }
        const BYTE type = m_reader.Type();
        m_lastType = type;
        switch (type) {
        case ssh1::SMSG_STDOUT_DATA:
        case ssh1::SMSG_STDERR_DATA: {
            CSshReader reader(m_reader.Data(), m_reader.DataLength());
            const uint32_t length = reader.Uint32();
            // The length prefix must fit within what is left of the packet.
            if (!reader.Ok() || length > reader.Left())
                return Fail(SSH_ERROR_BAD_PACKET);
            // An empty data packet is reported as `Control`, not as zero bytes of `Data`.
            if (length == 0)
                return Status::Control;
            m_pending = m_reader.Data() + 4; // valid until the reader takes the next packet
            m_pendingLeft = length;
            continue;
        }
        case ssh1::SMSG_SUCCESS:
        case ssh1::SMSG_FAILURE:
        case ssh1::MSG_IGNORE:
            return Status::Control;
        case ssh1::MSG_DEBUG:
            continue;
        case ssh1::SMSG_EXITSTATUS: {
            CSshReader reader(m_reader.Data(), m_reader.DataLength());
            const uint32_t status = reader.Uint32();
            if (reader.Ok())
                m_exitStatus = static_cast<long>(status);
            // The exit status is kept when present, the confirmation is sent whatever its result,
            // and the session ends.
            Send(ssh1::CMSG_EXIT_CONFIRMATION);
            return End();
        }
        case ssh1::MSG_DISCONNECT:
            return End();
        case 0:
            return Fail(SSH_ERROR_TYPE_ZERO);
        default:
            return Fail(SSH_ERROR_UNEXPECTED_TYPE);
        }
    }
}

int CSsh1Session::Write(const BYTE* data, size_t length) {
    // Before the session is ready, or after it has ended, `Write` returns the stored error, or the
    // closed code when there is none.
    if (!m_ready)
        return m_error ? static_cast<int>(m_error) : static_cast<int>(TRANSPORT_ERROR_CLOSED);
    CSshWriter message;
    while (length > 0) {
        // Large writes go out as several packets of at most `kSshMaxSentString` bytes; 2.5 times
        // that limit goes as two full pieces and one half piece.
        const size_t piece = std::min(length, kSshMaxSentString);
        message.Data().clear();
        message.String(data, piece);
        if (const int error = Send(ssh1::CMSG_STDIN_DATA, message)) {
            // After a failed send the session stops accepting writes; later calls return through
            // the check at the top.
            m_ready = false;
            return error;
        }
        data += piece;
        length -= piece;
    }
    return 0;
}
