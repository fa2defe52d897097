// SSH-1 wire encodings.
#include "connections/ssh/SshWire.h"

// When bits < 0, the count is the value's bit length after leading zeros are skipped. For example,
// {0x00, 0x01, 0x80} gives 9 bits, written as 0x00 0x09 0x01 0x80. A given count is written as it
// stands.
void CSshWriter::MpInt(const SshBytes& bigEndian, int bits) {
    size_t start = 0;
    if (bits < 0) {
        while (start < bigEndian.size() && bigEndian[start] == 0)
            ++start;
        const size_t length = bigEndian.size() - start;
        bits = 0;
        if (length) {
            BYTE top = bigEndian[start];
            int topBits = 0;
            while (top) {
                ++topBits;
                top >>= 1;
            }
            bits = static_cast<int>((length - 1) * 8) + topBits;
        }
    }
    const size_t bytes = (static_cast<size_t>(bits) + 7) / 8;
    m_data.push_back(static_cast<BYTE>(bits >> 8));
    m_data.push_back(static_cast<BYTE>(bits));
    // Pad on the left or cut leading bytes so that exactly `bytes` follow.
    const size_t have = bigEndian.size() - start;
    // Pads or trims so that exactly (bits+7)/8 bytes follow. For example, with bits 1024 and 127
    // bytes of input, one zero byte is written first. If the input is longer, its leading bytes
    // are skipped.
    if (have < bytes)
        m_data.insert(m_data.end(), bytes - have, 0);
    else
        start += have - bytes;
    m_data.insert(m_data.end(), bigEndian.begin() + static_cast<std::ptrdiff_t>(start), bigEndian.end());
}

// A failure is sticky. Once Take fails, every later call fails and Left reads zero, so fields
// after a short one come back empty or zero.
bool CSshReader::Take(size_t length, const BYTE*& start) {
    if (!m_ok || length > m_left) {
        m_ok = false;
        m_left = 0;
        return false;
    }
    start = m_data;
    m_data += length;
    m_left -= length;
    return true;
}

BYTE CSshReader::Byte() {
    const BYTE* p = nullptr;
    return Take(1, p) ? *p : 0;
}

uint32_t CSshReader::Uint32() {
    const BYTE* p = nullptr;
    if (!Take(4, p))
        return 0;
    // Assembles the four bytes most significant first.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

SshBytes CSshReader::Raw(size_t length) {
    const BYTE* p = nullptr;
    if (!Take(length, p))
        return {};
    return SshBytes(p, p + length);
}

// A length beyond the remaining data fails the reader through Raw and Take before any vector is
// built.
SshBytes CSshReader::String() {
    const uint32_t length = Uint32();
    return Raw(length);
}

std::string CSshReader::Text() {
    const SshBytes bytes = String();
    return std::string(bytes.begin(), bytes.end());
}

// The bit count fixes the byte count. For example, 1023 bits need (1023+7)/8 = 128 bytes, and a
// count of zero gives an empty vector with the reader still Ok.
SshBytes CSshReader::MpInt(int* bits) {
    const BYTE* p = nullptr;
    if (!Take(2, p))
        return {};
    const int count = (p[0] << 8) | p[1];
    if (bits)
        *bits = count;
    return Raw((static_cast<size_t>(count) + 7) / 8);
}
