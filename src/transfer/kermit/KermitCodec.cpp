// Kermit prefix encoding of data fields.
#include "transfer/kermit/KermitCodec.h"

namespace qrt::transfer {

namespace {

// Appends the byte, repeated count times, as the parameters say. Inline: file data is encoded a byte at a
// time through it.
inline void EncodeByte(std::string& out, BYTE byte, int count, const KermitParameters& p) {
    // At most three characters stand for the byte: 8-bit prefix, control prefix, the character.
    char one[3];
    int length = 0;
    BYTE b = byte;
    if (p.eightBitPrefixing && (b & 0x80)) {
        one[length++] = static_cast<char>(p.qbin);
        b &= 0x7F;
    }
    BYTE low = b & 0x7F;
    if (low < 32 || low == 127) {
        one[length++] = static_cast<char>(p.qctl);
        b ^= 0x40;
    } else if (low == p.qctl || (p.eightBitPrefixing && low == p.qbin) || (p.repeatCounts && low == p.rept)) {
        one[length++] = static_cast<char>(p.qctl);
    }
    one[length++] = static_cast<char>(b);
    if (p.repeatCounts && count >= 3) {
        out += static_cast<char>(p.rept);
        out += KermitToChar(count);
        out.append(one, static_cast<std::size_t>(length));
        return;
    }
    for (int i = 0; i < count; ++i)
        out.append(one, static_cast<std::size_t>(length));
}

} // namespace

void KermitEncodeByte(std::string& out, BYTE byte, int count, const KermitParameters& p) {
    EncodeByte(out, byte, count, p);
}

std::string KermitEncodeText(const std::string& text, const KermitParameters& p) {
    std::string out;
    for (unsigned char c : text)
        KermitEncodeByte(out, c, 1, p);
    return out;
}

int KermitFileEncoder::Peek() {
    if (m_pos >= m_length) {
        m_length = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        m_pos = 0;
        if (m_length == 0) {
            m_failed = m_failed || std::ferror(m_file) != 0;
            return -1;
        }
    }
    return m_buffer[m_pos];
}

std::string KermitFileEncoder::KermitEncodeFileData(const KermitParameters& p, size_t capacity) {
    std::string out;
    out.reserve(capacity + 8);
    while (out.size() < capacity) {
        if (m_pos >= m_length && Peek() < 0)
            break;
        const BYTE c = m_buffer[m_pos++];
        int count = 1;
        if (p.repeatCounts) {
            // A run is gathered up to 94, the most one repeat count can say.
            while (count < 94 && (m_pos < m_length || Peek() >= 0) && m_buffer[m_pos] == c) {
                ++m_pos;
                ++count;
            }
        }
        m_read += static_cast<ULONGLONG>(count);
        EncodeByte(out, c, count, p);
    }
    return out;
}

bool KermitDecodeData(const std::string& data, const KermitParameters& p, std::string& out, size_t limit) {
    size_t i = 0;
    auto next = [&](int& c) {
        if (i >= data.size())
            return false;
        c = static_cast<unsigned char>(data[i++]);
        return true;
    };
    int c;
    while (next(c)) {
        int count = 1;
        if (p.repeatCounts && c == p.rept) {
            int n;
            if (!next(n) || !next(c))
                return false;
            count = KermitUnChar(n);
            if (count < 0)
                count = 0;
        }
        int high = 0;
        if (p.eightBitPrefixing && c == p.qbin) {
            if (!next(c))
                return false;
            high = 0x80;
        }
        if (c == p.qctl) {
            if (!next(c))
                return false;
            // The protocol's range: '?' (DEL) and '@' to '_' stand for control characters.
            int low = c & 0x7F;
            if (low >= 63 && low <= 95)
                c ^= 0x40;
        }
        c |= high;
        for (int k = 0; k < count && out.size() < limit; ++k)
            out += static_cast<char>(c);
    }
    return true;
}

} // namespace qrt::transfer
