// Kermit prefix encoding of data fields.
#include "transfer/kermit/KermitCodec.h"

namespace qrt::transfer {

void KermitEncodeByte(std::string& out, BYTE byte, int count, const KermitParameters& p) {
    std::string one;
    BYTE b = byte;
    if (p.eightBitPrefixing && (b & 0x80)) {
        one += static_cast<char>(p.qbin);
        b &= 0x7F;
    }
    BYTE low = b & 0x7F;
    if (low < 32 || low == 127) {
        one += static_cast<char>(p.qctl);
        b ^= 0x40;
    } else if (low == p.qctl || (p.eightBitPrefixing && low == p.qbin) || (p.repeatCounts && low == p.rept)) {
        one += static_cast<char>(p.qctl);
    }
    one += static_cast<char>(b);
    if (p.repeatCounts && count >= 3) {
        out += static_cast<char>(p.rept);
        out += KermitToChar(count);
        out += one;
        return;
    }
    for (int i = 0; i < count; ++i)
        out += one;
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

int KermitFileEncoder::Get() {
    int c = Peek();
    if (c >= 0) {
        ++m_pos;
        ++m_read;
    }
    return c;
}

std::string KermitFileEncoder::KermitEncodeFileData(const KermitParameters& p, size_t capacity) {
    std::string out;
    while (out.size() < capacity) {
        int c = Get();
        if (c < 0)
            break;
        int count = 1;
        if (p.repeatCounts) {
            // A run is gathered up to 94, the most one repeat count can say.
            while (count < 94 && Peek() == c) {
                Get();
                ++count;
            }
        }
        KermitEncodeByte(out, static_cast<BYTE>(c), count, p);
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
