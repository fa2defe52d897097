// SSH-1 packets, both directions: a 32-bit length L of type, data and check; 8 - (L mod 8) bytes of
// random padding; the type; the data; a CRC-32 of padding, type and data. Everything after the length
// is encrypted once the session key is in force.
//
// The reader gathers received bytes and cuts whole packets out of them; a packet cut anywhere waits for
// its remaining bytes. A length is checked against its bounds before anything is set aside for it.
#pragma once

#include "connections/ssh/SshTripleDes.h"
#include "connections/ssh/SshWire.h"

// The largest L accepted from a peer (type, data and check): large enough for any data message a server
// sends, small enough that a corrupt or hostile length cannot make the reader hold much memory.
inline constexpr size_t kSshMaxReceivedLength = 262144;
// A whole outgoing packet, length field included, fits in this many bytes.
inline constexpr size_t kSshMaxSentPacket = 4096;
// The most data bytes of one outgoing packet whose data is a single string (a data message).
inline constexpr size_t kSshMaxSentString = 4078;

// A packet's whole size: length field, padding to a multiple of 8 (always at least one byte), type,
// data and check.
constexpr size_t SshPacketSize(size_t dataLength) {
    return 4 + ((dataLength + 5) / 8 + 1) * 8;
}
static_assert(SshPacketSize(kSshMaxSentString + 4) <= kSshMaxSentPacket &&
                  SshPacketSize(kSshMaxSentString + 5) > kSshMaxSentPacket,
              "the largest data message that fits");

// Builds one packet into out (replacing its contents); encrypted when a cipher is given. False when the
// random padding cannot be had.
bool SshBuildPacket(BYTE type, const BYTE* data, size_t length, CSshTripleDes* cipher, SshBytes& out);

class CSshPacketReader {
public:
    enum class Result {
        Incomplete, // more bytes are needed
        Packet,     // Type() and Data() hold the packet until the next call
        BadLength,  // the length is below 5 or above kSshMaxReceivedLength
        BadCrc,
    };

    void Append(const BYTE* data, size_t length);
    // Bytes received and not yet taken.
    size_t Buffered() const { return m_in.size() - m_start; }

    // The first line (up to and without its line end) when a line end is within the first `limit`
    // bytes. Incomplete while none is; BadLength when `limit` bytes hold none.
    Result TakeLine(std::string& line, size_t limit);
    // The next packet, decrypted with the cipher when one is given.
    Result Next(CSshTripleDes* cipher);

    BYTE Type() const { return m_type; }
    const BYTE* Data() const { return m_packet.data() + m_dataOffset; }
    size_t DataLength() const { return m_dataLength; }

private:
    void Consume(size_t length);

    SshBytes m_in;
    size_t m_start = 0;
    SshBytes m_packet;
    size_t m_dataOffset = 0;
    size_t m_dataLength = 0;
    BYTE m_type = 0;
};
