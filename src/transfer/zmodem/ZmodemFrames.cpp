// Encoding of ZMODEM headers and data subpackets, decoding of received subpacket data, and the end of
// a stopped sender's stream. Data is scanned sixteen bytes at a time where the processor allows: most of
// a file needs no escape, and every byte passes here on both sides.
#include "transfer/zmodem/ZmodemFrames.h"

#include "transfer/zmodem/GFChecksum.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QRT_ZMODEM_VECTORS 1
#endif

namespace qrt::transfer::zmodem {

void StorePosition(ULONGLONG position, BYTE header[4]) {
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<BYTE>(position >> (8 * i));
}

DWORD HeaderPosition(const BYTE header[4]) {
    return header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<DWORD>(header[3]) << 24);
}

ZmodemEncoder::ZmodemEncoder(bool escapeControls) {
    SetEscapeControls(escapeControls);
}

void ZmodemEncoder::SetEscapeControls(bool on) {
    m_escapeControls = on;
    for (int c = 0; c < 256; ++c)
        m_escape[c] = on && (c & 0x60) == 0;
    for (BYTE c : kEscapedBytes)
        m_escape[c] = true;
}

namespace {

// Bytes that cannot stand as they are inside received data: ZDLE starts an escape, and bare XON and XOFF
// (with or without bit 7) are flow control that a hop added.
constexpr auto kNeedsDecoding = [] {
    std::array<bool, 256> table{};
    const BYTE special[] = {ZDLE, XON, XOFF, static_cast<BYTE>(XON | 0x80), static_cast<BYTE>(XOFF | 0x80)};
    for (BYTE c : special)
        table[c] = true;
    return table;
}();

// What the byte after a ZDLE stands for inside data, or -1 where the engine decides (CAN, the frame
// ends, flow control).
constexpr auto kUnescaped = [] {
    std::array<short, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<short>(c ^ 0x40);
    table[ZRUB0] = 0x7F;
    table[ZRUB1] = 0xFF;
    const BYTE undecided[] = {CAN, ZCRCE, ZCRCG, ZCRCQ, ZCRCW, XON, XOFF, static_cast<BYTE>(XON | 0x80),
                              static_cast<BYTE>(XOFF | 0x80)};
    for (BYTE c : undecided)
        table[c] = -1;
    return table;
}();

#ifdef QRT_ZMODEM_VECTORS

inline __m128i Load16(const BYTE* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store16(BYTE* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// One bit per byte of v that the encoder escapes (the same sets as SetEscapeControls builds).
inline unsigned EscapeMask(__m128i v, bool controls) {
    if (controls)
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(0x60)), _mm_setzero_si128())));
    // CR, DLE, XON and XOFF with or without bit 7; ZDLE only without it.
    __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
    __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(ZDLE)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(low, _mm_set1_epi8(0x0D)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(low, _mm_set1_epi8(0x10)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(low, _mm_set1_epi8(0x11)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(low, _mm_set1_epi8(0x13)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// One bit per byte of v that kNeedsDecoding marks.
inline unsigned DecodeMask(__m128i v) {
    __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x7F));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(ZDLE))),
                               _mm_cmpeq_epi8(low, _mm_set1_epi8(XON)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(low, _mm_set1_epi8(XOFF)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

#endif

inline size_t Put(const bool* escape, BYTE c, BYTE* out) {
    if (!escape[c]) {
        out[0] = c;
        return 1;
    }
    out[0] = ZDLE;
    out[1] = c ^ 0x40;
    return 2;
}

// Lower-case hex pairs, as every receiver accepts.
inline BYTE* PutHex(BYTE value, BYTE* out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out[0] = static_cast<BYTE>(kDigits[value >> 4]);
    out[1] = static_cast<BYTE>(kDigits[value & 0x0F]);
    return out + 2;
}

} // namespace

size_t ZmodemEncoder::HexHeader(int type, const BYTE header[4], BYTE* out) const {
    BYTE raw[5] = {static_cast<BYTE>(type), header[0], header[1], header[2], header[3]};
    WORD crc = GFCrc16::Block(raw, sizeof raw, 0);
    BYTE* p = out;
    *p++ = ZPAD;
    *p++ = ZPAD;
    *p++ = ZDLE;
    *p++ = ZHEX;
    for (BYTE b : raw)
        p = PutHex(b, p);
    p = PutHex(static_cast<BYTE>(crc >> 8), p);
    p = PutHex(static_cast<BYTE>(crc), p);
    *p++ = '\r';
    *p++ = '\n';
    // XON restarts a host that a stray XOFF stopped; not after the last two frames of a session.
    if (type != ZFIN && type != ZACK)
        *p++ = XON;
    return static_cast<size_t>(p - out);
}

size_t ZmodemEncoder::BinaryHeader(int type, const BYTE header[4], bool crc32, BYTE* out) const {
    size_t n = 0;
    out[n++] = ZPAD;
    out[n++] = ZDLE;
    out[n++] = crc32 ? ZBIN32 : ZBIN;
    BYTE raw[5] = {static_cast<BYTE>(type), header[0], header[1], header[2], header[3]};
    for (BYTE b : raw)
        n += Put(m_escape, b, out + n);
    if (crc32) {
        DWORD crc = ~GFCrc32::Block(raw, sizeof raw, 0xFFFFFFFFu);
        for (int i = 0; i < 4; ++i)
            n += Put(m_escape, static_cast<BYTE>(crc >> (8 * i)), out + n);
    } else {
        WORD crc = GFCrc16::Block(raw, sizeof raw, 0);
        n += Put(m_escape, static_cast<BYTE>(crc >> 8), out + n);
        n += Put(m_escape, static_cast<BYTE>(crc), out + n);
    }
    return n;
}

size_t ZmodemEncoder::Subpacket(const BYTE* data, size_t length, BYTE frameEnd, bool crc32, BYTE* out) const {
    if (length > kMaxSubpacket)
        length = kMaxSubpacket;
    BYTE* p = out;
    size_t i = 0;
#ifdef QRT_ZMODEM_VECTORS
    // Sixteen bytes go out as they are up to the first that needs an escape. The store may run past what
    // is kept, never past the buffer: the output is at most twice the input consumed, and sixteen input
    // bytes are still to come.
    while (i + 16 <= length) {
        __m128i v = Load16(data + i);
        Store16(p, v);
        unsigned mask = EscapeMask(v, m_escapeControls);
        if (mask == 0) {
            i += 16;
            p += 16;
            continue;
        }
        unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
        p += plain;
        i += plain;
        p[0] = ZDLE;
        p[1] = data[i++] ^ 0x40;
        p += 2;
    }
#endif
    // Both bytes of an escape are always stored and the output moves on by one or two: no branch on the
    // data, which is as good as random.
    for (; i < length; ++i) {
        BYTE c = data[i];
        size_t escaped = m_escape[c];
        p[0] = escaped ? ZDLE : c;
        p[1] = c ^ 0x40;
        p += 1 + escaped;
    }
    size_t n = static_cast<size_t>(p - out);
    out[n++] = ZDLE;
    out[n++] = frameEnd;
    if (crc32) {
        DWORD crc = GFCrc32::Block(data, length, 0xFFFFFFFFu);
        crc = ~GFCrc32::UpdateByte(frameEnd, crc);
        for (int i = 0; i < 4; ++i)
            n += Put(m_escape, static_cast<BYTE>(crc >> (8 * i)), out + n);
    } else {
        WORD crc = GFCrc16::Block(data, length, 0);
        crc = GFCrc16::UpdateByte(frameEnd, crc);
        n += Put(m_escape, static_cast<BYTE>(crc >> 8), out + n);
        n += Put(m_escape, static_cast<BYTE>(crc), out + n);
    }
    // The receiver answers a ZCRCW; XON makes sure a stopped line lets that answer through.
    if (frameEnd == ZCRCW)
        out[n++] = XON;
    return n;
}

size_t DecodeRun(const BYTE* in, size_t available, BYTE* out, size_t room, size_t& used) {
    size_t count = 0;
    size_t taken = 0;
    for (;;) {
#ifdef QRT_ZMODEM_VECTORS
        // Sixteen plain bytes at a time; the store may hold bytes past the first special one, which are
        // overwritten or never counted, and stays inside room.
        while (taken + 16 <= available && count + 16 <= room) {
            __m128i v = Load16(in + taken);
            Store16(out + count, v);
            unsigned mask = DecodeMask(v);
            if (mask) {
                unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
                taken += plain;
                count += plain;
                break;
            }
            taken += 16;
            count += 16;
        }
#endif
        while (taken < available && count < room && !kNeedsDecoding[in[taken]])
            out[count++] = in[taken++];
        if (taken >= available || count >= room)
            break;
        if (in[taken] != ZDLE || taken + 1 >= available || kUnescaped[in[taken + 1]] < 0)
            break;
        out[count++] = static_cast<BYTE>(kUnescaped[in[taken + 1]]);
        taken += 2;
    }
    used = taken;
    return count;
}

namespace {

// The length of the text character at i (a prompt's bytes), or 0 when the byte is no text's.
size_t TextCharLength(const std::string& bytes, size_t i) {
    const BYTE c = static_cast<BYTE>(bytes[i]);
    if ((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t' || c == 0x07)
        return 1;
    if (c == 0x1B)
        return i + 1 == bytes.size() || bytes[i + 1] == '[' || bytes[i + 1] == ']' ? 1 : 0;
    if (c < 0xC2 || c > 0xF4)
        return 0;
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // A character cut off by the end of what was read is kept: its rest follows.
    for (size_t k = 1; k < length && i + k < bytes.size(); ++k)
        if ((static_cast<BYTE>(bytes[i + k]) & 0xC0) != 0x80)
            return 0;
    return length;
}

size_t LongestTextRun(const std::string& bytes) {
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = TextCharLength(bytes, i);
        run = length ? run + length : 0;
        longest = std::max(longest, run);
        i += length ? length : 1;
    }
    return longest;
}

bool FlowControl(BYTE c) {
    return (c & 0x7F) == XON || (c & 0x7F) == XOFF;
}

// Data whose every run of text is shorter than this, over at least kEvidence bytes, is no text: random
// or compressed bytes hold text runs of ten or so. Text holding a run this long is taken for text.
constexpr size_t kBinaryTextRun = 64;
constexpr size_t kEvidence = 256;
constexpr size_t kMostPads = 8;

} // namespace

std::string TextAtTheEnd(const std::string& bytes) {
    size_t start = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = TextCharLength(bytes, i);
        i += length ? length : 1;
        if (!length)
            start = i;
    }
    return bytes.substr(start);
}

SenderEnd::SenderEnd(bool inData, size_t taken, bool crc32, const BYTE* sample, size_t sampleLength)
    : m_state(inData ? State::Data : State::Between), m_crc32(crc32), m_count(taken) {
    if (sample && sampleLength)
        CountData(std::string(reinterpret_cast<const char*>(sample), sampleLength));
}

SenderEnd SenderEnd::Closing(const std::string& taken, bool lineEndSeen) {
    SenderEnd end(false, 0, false, nullptr, 0);
    end.m_state = State::Closing;
    end.m_count = static_cast<size_t>(std::count(taken.begin(), taken.end(), 'O'));
    end.m_run = taken;
    end.m_crSeen = lineEndSeen;
    return end;
}

void SenderEnd::CountData(const std::string& data) {
    m_dataSeen += data.size();
    m_longestText = std::max(m_longestText, LongestTextRun(data));
}

bool SenderEnd::DataIsBinary(const std::string& more) const {
    return m_dataSeen + more.size() >= kEvidence &&
           std::max(m_longestText, LongestTextRun(more)) < kBinaryTextRun;
}

bool SenderEnd::EndBefore(std::string host) {
    m_host = std::move(host);
    m_run.clear();
    m_state = State::Ended;
    return false;
}

bool SenderEnd::Cancelled() {
    m_state = State::Cancel;
    m_escape = true; // the CAN just taken may start the frame end of what the sender had buffered
    return true;
}

void SenderEnd::Subpacket(size_t taken) {
    m_state = State::Data;
    m_count = taken;
    m_run.clear();
}

bool SenderEnd::Take(BYTE c) {
    switch (m_state) {
    case State::Data:
        if (m_escape) {
            m_escape = false;
            if (c == CAN)
                return Cancelled();
            if (c >= ZCRCE && c <= ZCRCW) {
                CountData(m_run);
                m_run.clear();
                m_frameEnd = c;
                m_left = m_crc32 ? 4 : 2;
                m_state = State::Check;
            } else {
                ++m_count;
                m_run += '\0';
            }
            return true;
        }
        if (c == ZDLE) {
            m_escape = true;
            return true;
        }
        if (FlowControl(c))
            return true;
        if (m_count >= kMaxReceivedSubpacket) {
            // No subpacket holds this byte: the sender stopped inside this one.
            return EndBefore(TextAfterData());
        }
        ++m_count;
        m_run += static_cast<char>(c);
        return true;
    case State::Check:
        if (m_escape) {
            m_escape = false;
            if (c == CAN)
                return Cancelled();
        } else if (c == ZDLE) {
            m_escape = true;
            return true;
        } else if (FlowControl(c)) {
            return true;
        }
        if (--m_left == 0) {
            if (m_frameEnd == ZCRCG || m_frameEnd == ZCRCQ)
                Subpacket(0);
            else
                m_state = State::Between;
        }
        return true;
    case State::Between:
        if (FlowControl(c))
            return true;
        if (c == CAN)
            return Cancelled();
        if ((c & 0x7F) != ZPAD)
            return EndBefore({});
        m_run.assign(1, static_cast<char>(c));
        m_state = State::Pads;
        return true;
    case State::Pads:
        // Senders put one or two pads before a header; a row of them is the host's.
        if (((c & 0x7F) != ZPAD && c != ZDLE) || m_run.size() >= kMostPads)
            return EndBefore(m_run);
        m_run += static_cast<char>(c);
        if (c == ZDLE)
            m_state = State::Format;
        return true;
    case State::Format:
        if (c == ZBIN || c == ZBIN32) {
            m_crc32 = c == ZBIN32;
            m_left = 5 + (m_crc32 ? 4 : 2);
            m_headerType = true;
            m_state = State::BinaryHeader;
        } else if ((c & 0x7F) == ZHEX) {
            m_left = 14;
            m_state = State::HexHeader;
        } else {
            return EndBefore(m_run);
        }
        m_run += static_cast<char>(c);
        return true;
    case State::BinaryHeader: {
        if (m_escape) {
            m_escape = false;
            if (c == CAN)
                return Cancelled();
            c = c == ZRUB0 ? 0x7F : c == ZRUB1 ? 0xFF : static_cast<BYTE>(c ^ 0x40);
        } else if (c == ZDLE) {
            m_escape = true;
            return true;
        } else if (FlowControl(c)) {
            return true;
        }
        if (m_headerType)
            m_dataHeader = c == ZDATA;
        m_headerType = false;
        if (--m_left == 0) {
            if (m_dataHeader)
                Subpacket(0);
            else
                m_state = State::Between;
        }
        return true;
    }
    case State::HexHeader: {
        const BYTE d = c & 0x7F;
        if (!((d >= '0' && d <= '9') || (d >= 'a' && d <= 'f')))
            return EndBefore(m_run);
        m_run += static_cast<char>(c);
        if (--m_left == 0) {
            m_crSeen = false;
            m_state = State::HexLineEnd;
        }
        return true;
    }
    case State::HexLineEnd:
        if ((c & 0x7F) == '\r' && !m_crSeen) {
            m_crSeen = true;
            return true;
        }
        m_state = State::Between;
        return (c & 0x7F) == '\n' || Take(c);
    case State::Cancel:
        // The sender's own cancel: CANs, then backspaces that wipe them from a screen. What it still had
        // buffered may follow: lrzsz's sz ends with an empty subpacket (ZDLE ZCRCE and its check).
        if (m_escape && c >= ZCRCE && c <= ZCRCW) {
            m_escape = false;
            m_frameEnd = c;
            m_left = m_crc32 ? 4 : 2;
            m_state = State::Check;
            return true;
        }
        m_escape = c == CAN;
        if (c == CAN || c == 0x08)
            return true;
        return EndBefore({});
    case State::Closing:
        // m_count: the "O"s taken; m_crSeen: the line end's LF; m_run: what was taken after the line end,
        // the host's after all unless the "OO" comes. Around the "O"s a host may put bytes that show
        // nothing (a Telnet data mark, flow control).
        if (c == 'O') {
            m_run += 'O';
            if (++m_count == 2) {
                m_run.clear();
                m_state = State::Ended;
            }
            return true;
        }
        if (m_count == 0 && m_run.empty() && !m_crSeen &&
            ((c & 0x7F) == '\r' || (c & 0x7F) == '\n' || c == XON)) {
            m_crSeen = (c & 0x7F) == '\n';
            return true;
        }
        if (c == 0 || FlowControl(c) || c >= 0x80) {
            m_run += static_cast<char>(c);
            return true;
        }
        return EndBefore(m_run);
    case State::Ended:
        return false;
    }
    return false;
}

std::string SenderEnd::TextAfterData() const {
    std::string text = TextAtTheEnd(m_run);
    return DataIsBinary(m_run.substr(0, m_run.size() - text.size())) ? text : std::string();
}

std::string SenderEnd::HostOutput() const {
    if (m_state == State::Ended)
        return m_host;
    return m_state == State::Data ? TextAfterData() : std::string();
}

size_t SenderResidue::Take(const BYTE* bytes, size_t length, std::string& host) {
    host.clear();
    if (m_ended)
        return 0;
    const std::string block(reinterpret_cast<const char*>(bytes), length);
    if (m_sender.InData() && block.find(static_cast<char>(ZDLE)) == std::string::npos &&
        TextAtTheEnd(block) == block) {
        m_ended = true;
        return 0;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!m_sender.Take(bytes[i])) {
            m_ended = true;
            host = m_sender.HostOutput();
            return i;
        }
    }
    m_ended = m_sender.Ended(); // the stream's own end taken (a closing "OO")
    return length;
}

} // namespace qrt::transfer::zmodem
