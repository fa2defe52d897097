// The server side of SSH protocol 1.5, for tests only: written from the protocol description, proven
// against an independent client (plink), and then used to test the plug-in. It works over memory like
// the client session: bytes go in through Received and out through the output function, and the shell
// side is reached through callbacks, so the same object serves the in-memory tests and the test daemon
// (qrtssh1d) that runs a shell on a pseudo-terminal.
//
// It speaks what a 1.5 server must: its identification, the public-key message, the session key under
// both keys, triple DES both ways, password and RSA logins, the pseudo-terminal, shell and command
// requests (other requests are refused), data both ways, end of input, window sizes, exit status.
// Options make it misbehave in the ways the tests need.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connections/ssh/Ssh1Session.h"

struct Ssh1ServerOptions {
    std::string identification = "SSH-1.5-QuorbisTestServer";
    std::shared_ptr<CSshRsaKey> hostKey;   // required
    std::shared_ptr<CSshRsaKey> serverKey; // required
    uint32_t ciphers = 1u << ssh1::CIPHER_TRIPLE_DES;
    uint32_t methods = (1u << ssh1::AUTH_RSA) | (1u << ssh1::AUTH_PASSWORD);
    std::string password;                                          // empty: every password is refused
    std::vector<std::shared_ptr<const CSshRsaKey>> authorizedKeys; // public keys allowed to log in
    bool loginWithoutAuthentication = false;                       // CMSG_USER answered with success
    bool refusePty = false;
    bool wrongChallenge = false; // the challenge is not the one the response is checked against
};

class CSsh1TestServer {
public:
    using Output = std::function<void(const BYTE* data, size_t length)>;

    CSsh1TestServer(Ssh1ServerOptions options, Output output);
    ~CSsh1TestServer();

    // Sends the identification line.
    void Start();
    void Received(const BYTE* data, size_t length);

    // Sends a packet, encrypted once the session key is in force.
    void SendPacket(BYTE type, const SshBytes& data = {});
    void SendStdout(const BYTE* data, size_t length, BYTE type = ssh1::SMSG_STDOUT_DATA);
    void SendExitStatus(uint32_t status);
    // Bytes sent as they are (for broken framing).
    void SendRaw(const SshBytes& bytes) { m_output(bytes.data(), bytes.size()); }
    // Builds a packet as SendPacket would, without sending it (for tests that cut or corrupt it).
    SshBytes BuildPacket(BYTE type, const SshBytes& data);

    // What the client asked for.
    std::function<void(const std::string& terminalType, uint32_t rows, uint32_t columns)> onPty;
    std::function<void()> onShell;
    std::function<void(const std::string& command)> onCommand;
    std::function<void(const BYTE* data, size_t length)> onInput;
    std::function<void()> onEndOfInput;
    std::function<void(uint32_t rows, uint32_t columns)> onWindowSize;
    std::function<void()> onExitConfirmed;

    // Why the server stopped talking (a protocol error of the client), or empty.
    const std::string& Problem() const { return m_problem; }
    bool InSession() const { return m_phase == Phase::Session; }
    bool Authenticated() const { return m_phase == Phase::Prepare || m_phase == Phase::Session; }
    const std::string& User() const { return m_user; }
    const std::string& ClientIdentification() const { return m_clientIdentification; }

private:
    enum class Phase { Identification, SessionKey, User, Authentication, Challenge, Prepare, Session, Over };

    void HandlePacket(BYTE type, const BYTE* data, size_t length);
    void HandleSessionKey(const BYTE* data, size_t length);
    void Stop(const std::string& problem);

    Ssh1ServerOptions m_options;
    Output m_output;
    CSshPacketReader m_reader;
    std::unique_ptr<CSshTripleDes> m_sendCipher;
    std::unique_ptr<CSshTripleDes> m_receiveCipher;
    Phase m_phase = Phase::Identification;
    BYTE m_cookie[8] = {};
    SshBytes m_sessionId;
    SshBytes m_challenge;
    const CSshRsaKey* m_challengedKey = nullptr;
    std::string m_user;
    std::string m_clientIdentification;
    std::string m_problem;
    SshBytes m_packet;
};
