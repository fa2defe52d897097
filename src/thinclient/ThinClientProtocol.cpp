// Server packets and the reader of client packets.
#include "thinclient/ThinClientProtocol.h"

#include <cstring>

#include "platform/Variant.h"

namespace {

// Multi-byte fields in client packets are big-endian.
DWORD BigEndian32(const BYTE* p) {
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
}
WORD BigEndian16(const BYTE* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

// Fixed lengths of the client packets, type byte included; 0 for the variable ones.
constexpr size_t kFixedLength[16] = {0, 9, 3, 1, 3, 0, 2, 2, 3, 0, 0, 5, 2, 2, 1, 2};

} // namespace

namespace ServerPacket {

std::vector<BYTE> Bytes(std::initializer_list<BYTE> bytes) {
    return std::vector<BYTE>(bytes);
}

void AppendBigEndian32(std::vector<BYTE>& out, DWORD value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

void AppendBigEndian16(std::vector<BYTE>& out, WORD value) {
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value));
}

// The text is written as UTF-16 low byte first, followed by a two-byte NUL.
void AppendUtf16WithNul(std::vector<BYTE>& out, const std::string& utf8) {
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

std::vector<BYTE> Url(const std::string& url) {
    std::vector<BYTE> text;
    AppendUtf16WithNul(text, url);
    std::vector<BYTE> out{TC_URL};
    // The length counts bytes, NUL included, so "ab" gives 00 00 00 06 and then six bytes.
    AppendBigEndian32(out, static_cast<DWORD>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::vector<BYTE> MessageBoxPacket(const std::string& title, const std::string& message, WORD iconId,
                                   bool restoreWindow) {
    std::vector<BYTE> titleText, messageText;
    AppendUtf16WithNul(titleText, title);
    AppendUtf16WithNul(messageText, message);
    // Byte counts travel in 16 bits: a longer text is cut, keeping its NUL.
    auto fit = [](std::vector<BYTE>& text) {
        // Cutting to 0xFFFE keeps the count even and within 16 bits, and zeroing the last two
        // bytes keeps a terminator. A 70,000-byte text becomes 65,534 bytes.
        if (text.size() > 0xFFFE) {
            text.resize(0xFFFE);
            text[0xFFFC] = text[0xFFFD] = 0;
        }
    };
    fit(titleText);
    fit(messageText);
    std::vector<BYTE> out{TC_MESSAGE_BOX};
    // The layout is the icon id, the restore flag, then each text as a 16-bit byte count followed
    // by its bytes.
    AppendBigEndian16(out, iconId);
    out.push_back(restoreWindow ? 1 : 0);
    AppendBigEndian16(out, static_cast<WORD>(titleText.size()));
    out.insert(out.end(), titleText.begin(), titleText.end());
    AppendBigEndian16(out, static_cast<WORD>(messageText.size()));
    out.insert(out.end(), messageText.begin(), messageText.end());
    return out;
}

std::vector<BYTE> MouseMessaging(const std::string& text) {
    BYTE flags = 0;
    BYTE button = 0;
    bool haveButton = false;
    // Letters set flag bits and the first digit from 0 to 5 picks the button. "DL3" gives flags
    // 0x03 and button 3, and "+R12" gives 0x28 and button 1.
    for (char c : text) {
        switch (c) {
        case 'D':
            flags |= 0x01;
            break;
        case 'L':
            flags |= 0x02;
            break;
        case 'M':
            flags |= 0x04;
            break;
        case 'R':
            flags |= 0x08;
            break;
        case 'K':
            flags |= 0x10;
            break;
        case '+':
            flags |= 0x20;
            break;
        default:
            // Later digits, digits above 5 and any other characters are ignored; with no digit the
            // button stays 0.
            if (!haveButton && c >= '0' && c <= '5') {
                button = static_cast<BYTE>(c - '0');
                haveButton = true;
            }
        }
    }
    return {TC_MOUSE_MESSAGING, flags, button};
}

std::vector<BYTE> PrintData(const BYTE* data, size_t length) {
    std::vector<BYTE> out{TC_PRINT_DATA};
    // The payload is sent unchanged after a 32-bit big-endian byte count.
    AppendBigEndian32(out, static_cast<DWORD>(length));
    out.insert(out.end(), data, data + length);
    return out;
}

} // namespace ServerPacket

bool CClientPacketReader::Receive(const BYTE* data, size_t length, IClientPacketHandler& handler) {
    // Every packet is taken out of the buffer before any is handled: a handler may lead, through the
    // terminal, to a nested Receive (a credentials wait pumps messages), which then finds the buffer
    // consistent and the packets still to handle in order.
    bool fatal = false;
    while (length > 0 && !fatal) {
        // Input is copied in pieces no larger than the free buffer space, and packets are
        // extracted after each piece. Input longer than the buffer is taken in several pieces.
        const size_t take = std::min(length, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, data, take);
        m_used += take;
        data += take;
        length -= take;
        // A fatal length drops everything buffered and stops copying. Packets already extracted
        // are still handled below, and the call returns false.
        if (Extract() == Parse::Fatal) {
            m_used = 0;
            fatal = true;
        }
    }
    while (!m_ready.empty()) {
        // The packet is taken off the queue before it is handled, so a nested Receive never
        // handles it a second time.
        const std::vector<BYTE> packet = std::move(m_ready.front());
        m_ready.pop_front();
        Dispatch(packet, handler);
    }
    return !fatal;
}

void CClientPacketReader::Dispatch(const std::vector<BYTE>& packet, IClientPacketHandler& handler) {
    const BYTE* p = packet.data();
    const size_t need = packet.size();
    // The fixed offsets read below rely on Extract having passed only packets whose full length
    // for their type has arrived.
    switch (p[0]) {
    case TCC_KEY:
        handler.OnKey({p[1], BigEndian16(p + 2), BigEndian32(p + 4), p[8]});
        break;
    case TCC_RULE_CLICK:
        handler.OnRuleClick(p[1], p[2]);
        break;
    case TCC_POPUP_REQUEST:
        handler.OnPopupRequest();
        break;
    case TCC_COMMAND_CODE:
        handler.OnCommandCode(BigEndian16(p + 1));
        break;
    case TCC_CREDENTIALS:
        // Mode 1 carries a 4-byte user length, the user bytes, a 4-byte password length and the
        // password, which runs to the end of the packet.
        if (p[1] == 1) {
            const DWORD userLength = BigEndian32(p + 2);
            const std::vector<BYTE> user(p + 6, p + 6 + userLength);
            const std::vector<BYTE> password(p + 10 + userLength, p + need);
            handler.OnCredentials(1, user, password);
        } else {
            // Any other mode carries no fields, so empty user and password values are passed.
            handler.OnCredentials(p[1], {}, {});
        }
        break;
    case TCC_SUPPORT_ANSWER:
        handler.OnSupportAnswer(p[1]);
        break;
    case TCC_TOOLBAR_WANTED:
        handler.OnToolbarWanted(p[1] == 1);
        break;
    case TCC_COMMAND:
        handler.OnCommand(BigEndian16(p + 1));
        break;
    case TCC_SEND_TEXT:
    case TCC_KEEP_TEXT: {
        std::u16string text;
        // Text starts after the 5-byte header as little-endian units and stops at the first NUL or
        // at the end; an odd final byte is ignored.
        for (size_t i = 5; i + 1 < need; i += 2) {
            const char16_t unit = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        // Both text packets share one handler, and the flag is true only for TCC_SEND_TEXT.
        handler.OnText(text, p[0] == TCC_SEND_TEXT);
        break;
    }
    case TCC_MOUSE:
        handler.OnMouse({p[1], p[2], p[3], p[4]});
        break;
    case TCC_SPOOLED_PRINTING:
        handler.OnSpooledPrinting(p[1] == 1);
        break;
    case TCC_PRINT_RATE:
        handler.OnPrintRate(p[1]);
        break;
    case TCC_REFUSE_PERSISTENCE:
        handler.OnRefusePersistence();
        break;
    case TCC_SPOOL_CONTROL:
        handler.OnSpoolControl(p[1]);
        break;
    // A type without a case here is consumed and ignored.
    default:
        break;
    }
}

CClientPacketReader::Parse CClientPacketReader::Extract() {
    size_t at = 0;
    while (at < m_used) {
        const BYTE* p = m_buffer.data() + at;
        const size_t left = m_used - at;
        const BYTE type = p[0];
        // A byte that cannot start a packet is skipped on its own, so the reader can find the next
        // valid type byte.
        if (type == 0 || type > TCC_SPOOL_CONTROL) {
            ++at;
            continue;
        }
        size_t need = kFixedLength[type];
        if (type == TCC_CREDENTIALS) {
            // Two bytes are needed before the mode, and with it the layout, is known.
            if (left < 2)
                break;
            need = 2;
            if (p[1] == 1) {
                if (left < 6)
                    break;
                const DWORD userLength = BigEndian32(p + 2);
                // The whole packet must fit the buffer. Checking each length against what is left
                // before adding keeps the sums from wrapping. With a 6-byte user and an 8-byte
                // password, need becomes 24.
                if (userLength > kClientBufferSize - 10)
                    return Parse::Fatal;
                if (left < 10 + userLength)
                    break;
                const DWORD passwordLength = BigEndian32(p + 6 + userLength);
                if (passwordLength > kClientBufferSize - 10 - userLength)
                    return Parse::Fatal;
                need = 10 + userLength + passwordLength;
            }
        } else if (type == TCC_SEND_TEXT || type == TCC_KEEP_TEXT) {
            if (left < 5)
                break;
            // The text length counts the bytes after the 5-byte header.
            const DWORD textLength = BigEndian32(p + 1);
            if (textLength > kClientBufferSize - 5)
                return Parse::Fatal;
            need = 5 + textLength;
        }
        // An incomplete packet ends the scan, and its bytes wait for more input.
        if (left < need)
            break;
        m_ready.emplace_back(p, p + need);
        at += need;
    }
    // Unconsumed bytes move to the front so the next copy appends after them.
    std::memmove(m_buffer.data(), m_buffer.data() + at, m_used - at);
    m_used -= at;
    return Parse::Done;
}

bool CThinClientSender::Send(const std::vector<BYTE>& packet) {
    // After a failure every later Send is refused.
    if (m_failed)
        return false;
    // Exceeding kMaxQueued marks the sender failed instead of letting the queue grow without
    // bound.
    if (Queued() + packet.size() > kMaxQueued) {
        m_failed = true;
        return false;
    }
    m_queue.insert(m_queue.end(), packet.begin(), packet.end());
    // Writing starts at once; whatever the link will not take stays queued for a later Flush.
    return Flush();
}

bool CThinClientSender::Flush() {
    while (!m_failed && Queued() > 0) {
        const int written = m_link.Write(m_queue.data() + m_queueStart, Queued());
        // On would-block the rest stays queued from m_queueStart.
        if (written == IThinClientLink::LINK_WOULD_BLOCK)
            break;
        // A write of zero bytes, or a link error, fails the sender for good.
        if (written <= 0) {
            m_failed = true;
            break;
        }
        m_queueStart += static_cast<size_t>(written);
    }
    // Sent bytes are dropped once everything is out, or once more than 64 KiB has been sent, so
    // erasing from the front does not happen on every write.
    if (m_queueStart == m_queue.size() || m_queueStart > (1u << 16)) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueStart));
        m_queueStart = 0;
    }
    return !m_failed;
}
