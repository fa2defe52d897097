// The client side of SSH protocol 1.5 for one connection, apart from its socket: the identification
// exchange, the server's keys and the session key sent under both of them (the shorter modulus first),
// triple DES in both directions, the user's login by password or RSA identity, the pseudo-terminal and
// the shell, then data both ways and the end of the session.
//
// It receives only what its caller hands to Received and sends through an ISshLink, so tests drive it
// over memory and the plug-in over its socket. The caller loops: Received, then Advance until the
// handshake is Ready; then Read to take the host's data.
//
// Usage rules:
// - Received, Advance and Read are called by one thread (the reader); Write by another thread at any
//   time after Ready. Sends are serialised and each direction keeps its own cipher state.
// - A packet may arrive cut anywhere; nothing is decided on a partial packet. A length outside 5 to
//   kSshMaxReceivedLength ends the session before anything is set aside for it.
// - Messages are accepted only in their phase: a public key or an RSA challenge at any other time ends
//   the session, so a server cannot use this side to decrypt for it or to change keys.
// - Failures are sticky: once Failed (or Ended), every later call gives the same with the same Error().
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "connections/ssh/SshPacket.h"
#include "connections/ssh/SshRsaKey.h"

// Message types of SSH-1 (the client's and those the tests' server also takes).
namespace ssh1 {
enum : BYTE {
    MSG_DISCONNECT = 1,
    SMSG_PUBLIC_KEY = 2,
    CMSG_SESSION_KEY = 3,
    CMSG_USER = 4,
    CMSG_AUTH_RSA = 6,
    SMSG_AUTH_RSA_CHALLENGE = 7,
    CMSG_AUTH_RSA_RESPONSE = 8,
    CMSG_AUTH_PASSWORD = 9,
    CMSG_REQUEST_PTY = 10,
    CMSG_WINDOW_SIZE = 11,
    CMSG_EXEC_SHELL = 12,
    CMSG_EXEC_CMD = 13,
    SMSG_SUCCESS = 14,
    SMSG_FAILURE = 15,
    CMSG_STDIN_DATA = 16,
    SMSG_STDOUT_DATA = 17,
    SMSG_STDERR_DATA = 18,
    CMSG_EOF = 19,
    SMSG_EXITSTATUS = 20,
    MSG_IGNORE = 32,
    CMSG_EXIT_CONFIRMATION = 33,
    MSG_DEBUG = 36,
};
enum : BYTE {
    CIPHER_TRIPLE_DES = 3,
    AUTH_RSA = 2,
    AUTH_PASSWORD = 3,
};
} // namespace ssh1

// What the session sends through.
class ISshLink {
public:
    virtual ~ISshLink() = default;
    // Sends every byte (waiting while the link is full); 0, or TRANSPORT_ERROR_CLOSED when the link
    // took nothing because the peer has gone, or TRANSPORT_ERROR_SEND_FAILED.
    virtual int SendAll(const BYTE* data, size_t length) = 0;
};

// Decides whether the host's key is trusted: known for the host, or accepted by the user now.
class ISshHostKeyCheck {
public:
    virtual ~ISshHostKeyCheck() = default;
    virtual bool TrustHostKey(const std::string& host, const CSshRsaKey& hostKey) = 0;
};

struct SshLogin {
    std::string host; // as the connection settings give it: the known-hosts name
    std::string user;
    std::string password; // also the identity file's passphrase
    bool hasPassword = false;
    BYTE cipher = ssh1::CIPHER_TRIPLE_DES;
    BYTE method = ssh1::AUTH_PASSWORD;
    std::string identityFile;
    std::string terminalType; // at most kSshMaxTerminalType characters are sent
};

// The longest terminal type sent in the pseudo-terminal request.
inline constexpr size_t kSshMaxTerminalType = 79;
// The smallest modulus accepted for the server's keys: shorter keys are factored with ordinary means.
inline constexpr int kSshMinModulusBits = 768;
// How much longer the longer key's modulus must be: the inner RSA result must fit in the outer padding.
inline constexpr size_t kSshMinModulusGap = 16;

class CSsh1Session {
public:
    enum class Status {
        NeedMore, // hand more received bytes
        Ready,    // the shell runs (Advance)
        Data,     // Read handed out bytes
        Control,  // Read took a message that carries no data
        Ended,    // the host ended the session (disconnect, or exit status answered)
        Failed,   // Error() says why
    };

    CSsh1Session(ISshLink& link, ISshHostKeyCheck& hostKeys);
    ~CSsh1Session();
    CSsh1Session(const CSsh1Session&) = delete;
    CSsh1Session& operator=(const CSsh1Session&) = delete;

    void Begin(const SshLogin& login);
    void Received(const BYTE* data, size_t length);
    // Bytes received and not yet taken (a partial packet).
    size_t Buffered() const { return m_reader.Buffered(); }
    // Whether anything received waits to be read: data left from the last data message, or bytes of
    // packets not yet taken.
    bool HasUnread() const { return m_pendingLeft > 0 || m_reader.Buffered() > 0; }

    // Runs the handshake on what has been received: NeedMore, Ready, Ended or Failed.
    Status Advance();
    // After Ready. Data left from the last data message first (count up to size); otherwise the next
    // whole packet: Data, Control (count 0), NeedMore, Ended or Failed.
    Status Read(BYTE* out, size_t size, size_t& count);
    // After Ready: the data as data messages of at most kSshMaxSentString bytes each; 0 or a failure
    // code (nothing more may be sent after one).
    int Write(const BYTE* data, size_t length);

    int Error() const { return m_error; }
    // The type of the last packet read, MSG_IGNORE when a read found nothing.
    BYTE LastMessageType() const { return m_lastType; }
    // The host's exit status, once it has sent one; -1 before.
    long ExitStatus() const { return m_exitStatus; }

private:
    enum class Phase { Banner, PublicKey, KeyConfirm, User, Password, Rsa, RsaResponse, Pty, Ready, Over };

    Status Fail(int code);
    Status End();
    // Sends one packet; 0 or a failure code (also recorded).
    int Send(BYTE type, const BYTE* data = nullptr, size_t length = 0);
    int Send(BYTE type, const CSshWriter& writer) {
        return Send(type, writer.Data().data(), writer.Data().size());
    }
    Status HandleBanner(const std::string& line);
    Status HandlePublicKey(const BYTE* data, size_t length);
    Status StartAuthentication();
    Status RequestPty();
    Status HandleHandshakePacket(BYTE type, const BYTE* data, size_t length);

    ISshLink& m_link;
    ISshHostKeyCheck& m_hostKeys;
    SshLogin m_login;

    // Reader side (the reading thread).
    CSshPacketReader m_reader;
    std::unique_ptr<CSshTripleDes> m_receiveCipher;
    Phase m_phase = Phase::Banner;
    BYTE m_lastType = 32;
    const BYTE* m_pending = nullptr; // data of the last data message not yet handed out
    size_t m_pendingLeft = 0;
    SshBytes m_sessionId;
    CSshRsaKey m_userKey;
    std::atomic<long> m_exitStatus{-1};

    std::atomic<int> m_error{0};
    std::atomic<bool> m_ready{false};
    std::mutex m_sendGuard; // guards m_sendCipher and m_packet; held across each whole send
    std::unique_ptr<CSshTripleDes> m_sendCipher;
    SshBytes m_packet;
};
