// SSH-1 packet framing.
#include "connections/ssh/SshPacket.h"

#include <algorithm>
#include <cstring>

#include "connections/ssh/SshCrypto.h"

namespace {

// Most significant byte first, as SSH-1 sends its lengths.
void PutUint32(BYTE* p, uint32_t value) {
    p[0] = static_cast<BYTE>(value >> 24);
    p[1] = static_cast<BYTE>(value >> 16);
    p[2] = static_cast<BYTE>(value >> 8);
    p[3] = static_cast<BYTE>(value);
}

uint32_t GetUint32(const BYTE* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

} // namespace

// Padding is always 1 to 8 bytes, so the length field aside, the packet is a multiple of 8: with
// no data, l is 5 and padding 3; with 3 data bytes, l is 8 and padding 8.
bool SshBuildPacket(BYTE type, const BYTE* data, size_t length, CSshTripleDes* cipher, SshBytes& out) {
    const size_t l = length + 5;
    const size_t padding = 8 - (l % 8);
    out.resize(4 + padding + l);
    BYTE* p = out.data();
    PutUint32(p, static_cast<uint32_t>(l));
    if (!SshRandomBytes(p + 4, padding))
        return false;
    p[4 + padding] = type;
    if (length)
        std::memcpy(p + 5 + padding, data, length);
    // The CRC covers padding, type and data, and is written right after them.
    const size_t checked = padding + 1 + length;
    PutUint32(p + 4 + checked, SshCrc32(p + 4, checked));
    // Encryption covers padding through CRC, padding + l bytes, which is a multiple of 8; the
    // length field stays clear.
    if (cipher)
        cipher->Apply(p + 4, padding + l);
    return true;
}

// Taken bytes are dropped only when new ones arrive, so Data() stays valid until then.
void CSshPacketReader::Append(const BYTE* data, size_t length) {
    if (m_start > 0) {
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_in.insert(m_in.end(), data, data + length);
}

// When everything is taken the buffer is emptied, which avoids an erase on the next Append.
void CSshPacketReader::Consume(size_t length) {
    m_start += length;
    if (m_start == m_in.size()) {
        m_in.clear();
        m_start = 0;
    }
}

// The search window is the smaller of what is buffered and the limit. A limit of 0 is BadLength;
// an empty buffer is Incomplete. The line end is consumed, and a CR before it is dropped.
CSshPacketReader::Result CSshPacketReader::TakeLine(std::string& line, size_t limit) {
    const BYTE* begin = m_in.data() + m_start;
    const size_t window = std::min(Buffered(), limit);
    if (window == 0)
        return limit == 0 ? Result::BadLength : Result::Incomplete;
    const BYTE* end = static_cast<const BYTE*>(std::memchr(begin, '\n', window));
    if (!end)
        return Buffered() >= limit ? Result::BadLength : Result::Incomplete;
    size_t length = static_cast<size_t>(end - begin);
    line.assign(reinterpret_cast<const char*>(begin), length);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    Consume(length + 1);
    return Result::Packet;
}

// The length is bounded before the reader waits for or copies the body: for l = 13 the padding is
// 3, so 16 bytes must follow the length field.
CSshPacketReader::Result CSshPacketReader::Next(CSshTripleDes* cipher) {
    if (Buffered() < 4)
        return Result::Incomplete;
    const BYTE* p = m_in.data() + m_start;
    const uint32_t l = GetUint32(p);
    if (l < 5 || l > kSshMaxReceivedLength)
        return Result::BadLength;
    const size_t padded = l + (8 - l % 8);
    if (Buffered() < 4 + padded)
        return Result::Incomplete;
    // The packet is copied out and consumed before decryption and CRC, so a packet with a bad CRC
    // is dropped from the buffer too.
    m_packet.assign(p + 4, p + 4 + padded);
    Consume(4 + padded);
    if (cipher)
        cipher->Apply(m_packet.data(), padded);
    // The last 4 bytes are the CRC of everything before them.
    const size_t checked = padded - 4;
    if (SshCrc32(m_packet.data(), checked) != GetUint32(m_packet.data() + checked))
        return Result::BadCrc;
    // The type follows the padding, and the data is l less the type byte and the CRC.
    const size_t padding = padded - l;
    m_type = m_packet[padding];
    m_dataOffset = padding + 1;
    m_dataLength = l - 5;
    return Result::Packet;
}
