// Kermit packets and block checks.
#include "transfer/kermit/KermitPacket.h"

#include <array>

namespace qrt::transfer {

std::string KermitBlockCheck1(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    return std::string(1, KermitToChar(static_cast<int>((sum + ((sum >> 6) & 3)) & 63)));
}

std::string KermitBlockCheck2(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    sum &= 0xFFF;
    return {KermitToChar(static_cast<int>(sum >> 6)), KermitToChar(static_cast<int>(sum & 63))};
}

namespace {

// The CRC of each byte value from 0: the protocol's two 4-bit steps per byte, taken a byte at a time.
constexpr std::array<WORD, 256> kCrcTable = [] {
    std::array<WORD, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned crc = 0;
        unsigned q = (crc ^ c) & 017;
        crc = (crc >> 4) ^ (q * 010201);
        q = (crc ^ (c >> 4)) & 017;
        crc = (crc >> 4) ^ (q * 010201);
        table[c] = static_cast<WORD>(crc);
    }
    return table;
}();

} // namespace

WORD KermitCrc16(const std::string& text) {
    unsigned crc = 0;
    for (unsigned char c : text) {
        if (c == 0)
            break;
        crc = (crc >> 8) ^ kCrcTable[(crc ^ c) & 0xFF];
    }
    return static_cast<WORD>(crc);
}

std::string KermitBlockCheck3(const std::string& text) {
    WORD crc = KermitCrc16(text);
    return {KermitToChar((crc >> 12) & 0x0F), KermitToChar((crc >> 6) & 0x3F), KermitToChar(crc & 0x3F)};
}

std::string KermitBlockCheck(const std::string& text, int type) {
    return type == 3   ? KermitBlockCheck3(text)
           : type == 2 ? KermitBlockCheck2(text)
                       : KermitBlockCheck1(text);
}

bool FindKermitSendInit(const char* bytes, size_t length, size_t& begin, size_t& end) {
    for (size_t at = 0; at + 1 < length; ++at) {
        if (bytes[at] != kKermitMark)
            continue;
        // LEN counts SEQ, TYPE, the data and the one-character check that S packets always carry.
        const int count = static_cast<unsigned char>(bytes[at + 1]) - 32;
        const size_t check = at + 1 + static_cast<size_t>(count);
        if (count < 3 || count > 94 || check >= length || bytes[at + 3] != 'S')
            continue;
        if (KermitBlockCheck1(std::string(bytes + at + 1, static_cast<size_t>(count))) !=
            std::string(1, bytes[check]))
            continue;
        begin = at;
        end = check + 1;
        if (end < length && bytes[end] == '\r')
            ++end;
        if (end < length && bytes[end] == '\n')
            ++end;
        return true;
    }
    return false;
}

std::string KermitBuildPacket(char type, int sequence, const std::string& data, int checkType, BYTE eol) {
    if (type == 'S' || type == 'I')
        checkType = 1;
    size_t count = data.size() + static_cast<size_t>(checkType);
    std::string body;
    if (count + 2 <= 94) {
        body += KermitToChar(static_cast<int>(count + 2));
        body += KermitToChar(sequence & 63);
        body += type;
    } else {
        std::string header;
        header += KermitToChar(0);
        header += KermitToChar(sequence & 63);
        header += type;
        header += KermitToChar(static_cast<int>(count / 95));
        header += KermitToChar(static_cast<int>(count % 95));
        body = header + KermitBlockCheck1(header);
    }
    body += data;
    return kKermitMark + body + KermitBlockCheck(body, checkType) + static_cast<char>(eol);
}

int KermitPacketReader::KermitReadByte(DWORD timeoutMs, bool parity) {
    int c = m_reader.Get(timeoutMs);
    if (c == LinkReader::Closed)
        return Closed;
    if (c == LinkReader::Cancelled)
        m_interrupted = true;
    if (c < 0)
        return -2; // time-out or cancel: no packet
    return parity ? (c & 0x7F) : c;
}

int KermitPacketReader::Read(KermitPacket& packet, DWORD timeoutMs, int checkType, bool parity) {
    m_interrupted = false;
    ULONGLONG deadline = m_clock.NowMs() + timeoutMs;
    int c = 0;
    for (;;) {
        // Find MARK (with or without a parity bit), all within the time-out.
        while ((c & 0x7F) != kKermitMark) {
            ULONGLONG now = m_clock.NowMs();
            if (now >= deadline)
                return NoPacket;
            c = KermitReadByte(static_cast<DWORD>(deadline - now), parity);
            if (c == Closed)
                return Closed;
            if (c < 0)
                return NoPacket;
        }
        // Any MARK met from here on starts the packet over.
        auto field = [&]() {
            int v = KermitReadByte(timeoutMs, parity);
            return v;
        };
        std::string body;
        int len = field();
        int seq = len >= 0 && (len & 0x7F) != kKermitMark ? field() : len;
        int type = seq >= 0 && (seq & 0x7F) != kKermitMark ? field() : seq;
        if (len == Closed || seq == Closed || type == Closed)
            return Closed;
        if (len < 0 || seq < 0 || type < 0)
            return NoPacket;
        if ((len & 0x7F) == kKermitMark || (seq & 0x7F) == kKermitMark || (type & 0x7F) == kKermitMark) {
            c = kKermitMark;
            continue;
        }
        body += static_cast<char>(len);
        body += static_cast<char>(seq);
        body += static_cast<char>(type);
        int check = (type == 'S' || type == 'I') ? 1 : checkType;
        long count = 0;
        if (KermitUnChar(len) == 0) {
            int x1 = field(), x2 = x1 >= 0 ? field() : x1, h = x2 >= 0 ? field() : x2;
            if (x1 == Closed || x2 == Closed || h == Closed)
                return Closed;
            if (h < 0)
                return NoPacket;
            if ((x1 & 0x7F) == kKermitMark || (x2 & 0x7F) == kKermitMark || (h & 0x7F) == kKermitMark) {
                c = kKermitMark;
                continue;
            }
            body += static_cast<char>(x1);
            body += static_cast<char>(x2);
            if (KermitBlockCheck1(body)[0] != static_cast<char>(h))
                return NoPacket;
            body += static_cast<char>(h);
            count = KermitUnChar(x1) * 95L + KermitUnChar(x2) - check;
        } else {
            count = KermitUnChar(len) - 2L - check;
        }
        // A file name, text header, attributes or error text cannot be split over packets, so a sender
        // sends a long one whole, beyond the length agreed (C-Kermit does for a long file name): it is
        // taken, up to what the length fields can describe.
        const bool unsplittable = type == 'F' || type == 'X' || type == 'A' || type == 'E';
        if (count < 0 || static_cast<size_t>(count) > (unsplittable ? kKermitMaxData : m_capacity))
            return NoPacket;
        size_t dataStart = body.size();
        bool restart = false;
        for (long i = 0; i < count + check && !restart; ++i) {
            int d = field();
            if (d == Closed)
                return Closed;
            if (d < 0)
                return NoPacket;
            if ((d & 0x7F) == kKermitMark)
                restart = true;
            else
                body += static_cast<char>(d);
        }
        if (restart) {
            c = kKermitMark;
            continue;
        }
        std::string received = body.substr(body.size() - static_cast<size_t>(check));
        body.resize(body.size() - static_cast<size_t>(check));
        // The terminator, when it is there already; a MARK in its place starts the next packet.
        if (m_reader.Waiting() && (m_reader.Peek() & 0x7F) != kKermitMark)
            m_reader.Get(0);
        if (KermitBlockCheck(body, check) != received)
            return NoPacket;
        packet.type = static_cast<char>(type);
        packet.sequence = KermitUnChar(seq) & 63;
        packet.data = body.substr(dataStart);
        return type;
    }
}

} // namespace qrt::transfer
