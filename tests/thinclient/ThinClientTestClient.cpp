// The test thin client.
#include "ThinClientTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "thinclient/CCredentialCipher.h"
#include "support/TestSupport.h"

namespace {

// Reads four bytes as a big-endian number; the bytes 00 00 01 02 give 258.
unsigned long Be32(const unsigned char* p) {
    return (static_cast<unsigned long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
// Appends v as four bytes, most significant first, so 258 becomes 00 00 01 02, the form Be32 reads
// back.
void PutBe32(std::vector<unsigned char>& out, unsigned long v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}
// Each UTF-16 unit becomes two bytes, low byte first, so u"A" gives 41 00; characters outside the
// basic plane arrive as two surrogate units and are copied as they are.
std::vector<unsigned char> Utf16(const std::u16string& text) {
    std::vector<unsigned char> out;
    for (char16_t unit : text) {
        out.push_back(static_cast<unsigned char>(unit & 0xFF));
        out.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return out;
}

} // namespace

ThinClientTestClient::ThinClientTestClient(unsigned short port) {
    // The blank screen is built before connecting, so the accessors have a screen even when the
    // connect fails.
    m_screen.assign(static_cast<size_t>(m_rows), std::u16string(static_cast<size_t>(m_columns), u' '));
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed and set to -1, so Connected() is false and no reader thread
    // starts.
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_reader = std::thread([this] { Run(); });
}

ThinClientTestClient::~ThinClientTestClient() {
    // Shutting the socket down makes the reader's blocking recv return, so the join below can
    // finish; the descriptor is closed only after the join, so the reader never uses a closed
    // descriptor.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
    if (m_reader.joinable())
        m_reader.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

// Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a closed peer into an
// error instead of a signal, and any error ends the send silently.
void ThinClientTestClient::SendRaw(const std::vector<unsigned char>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(m_socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

void ThinClientTestClient::SendKey(unsigned char kind, unsigned short virtualKey, unsigned char state) {
    // A nine-byte packet: type 1, kind, the key big-endian, four zero bytes, then state; key 0x70
    // with state 0 gives 01 kind 00 70 00 00 00 00 00.
    SendRaw({1, kind, static_cast<unsigned char>(virtualKey >> 8), static_cast<unsigned char>(virtualKey), 0,
             0, 0, 0, state});
}

void ThinClientTestClient::SendText(const std::u16string& text) {
    // Type 9, then the byte count and the UTF-16 text; "hi" gives 09 00 00 00 04 68 00 69 00.
    std::vector<unsigned char> packet{9};
    const std::vector<unsigned char> bytes = Utf16(text);
    PutBe32(packet, static_cast<unsigned long>(bytes.size()));
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    SendRaw(packet);
}

void ThinClientTestClient::Answer() {
    // Type 5 with the byte 1, then the user and the password, each enciphered with the current key
    // and preceded by its big-endian length.
    CCredentialCipher cipher(CCredentialCipher::CurrentKey());
    const std::vector<BYTE> user = cipher.Encipher(Utf16(m_user));
    const std::vector<BYTE> password = cipher.Encipher(Utf16(m_password));
    std::vector<unsigned char> packet{5, 1};
    PutBe32(packet, static_cast<unsigned long>(user.size()));
    packet.insert(packet.end(), user.begin(), user.end());
    PutBe32(packet, static_cast<unsigned long>(password.size()));
    packet.insert(packet.end(), password.begin(), password.end());
    SendRaw(packet);
}

void ThinClientTestClient::Run() {
    unsigned char buffer[4096];
    for (;;) {
        // A result of zero or less means the peer closed, an error occurred or the destructor shut
        // the socket; waiters are woken so WaitFor sees Closed().
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        std::unique_lock lock(m_mutex);
        if (n <= 0) {
            m_closed = true;
            m_changed.notify_all();
            return;
        }
        // Bytes are appended rather than decoded from the buffer, because a packet may span
        // several reads; Decode leaves any unfinished tail in m_pending.
        m_pending.insert(m_pending.end(), buffer, buffer + n);
        const unsigned requestsBefore = m_credentialRequests;
        if (!Decode())
            m_broken = true;
        // Several requests in one batch still give one answer; the answer is sent after unlocking
        // so the send does not hold the mutex the accessors need.
        const bool answer = m_credentialRequests != requestsBefore;
        m_changed.notify_all();
        lock.unlock();
        if (answer)
            Answer();
    }
}

bool ThinClientTestClient::Decode() {
    size_t at = 0;
    // Writes at the output cursor, dropping cells outside the screen, and moves right; past the
    // last column it goes to the next row, and past the last row back to row 0.
    auto put = [&](char16_t c) {
        if (m_outputLine < m_rows && m_outputColumn < m_columns)
            m_screen[static_cast<size_t>(m_outputLine)][static_cast<size_t>(m_outputColumn)] = c;
        if (++m_outputColumn >= m_columns) {
            m_outputColumn = 0;
            if (++m_outputLine >= m_rows)
                m_outputLine = 0;
        }
    };
    while (at < m_pending.size() && !m_broken) {
        const unsigned char* p = m_pending.data() + at;
        const size_t left = m_pending.size() - at;
        const unsigned char type = p[0];
        size_t length = 0;
        // Below 0x80 a packet is one character: its length is the low five bits plus one, and bit
        // 0x40 selects a two-byte big-endian unit, so 01 41 writes 'A' and 42 00 41 writes it too.
        if (type < 0x80) {
            length = (type & 0x1F) + 1u;
            if (left < length)
                break;
            // Type 0 rewrites the cell with its own contents, which only moves the cursor one cell
            // on.
            if (type != 0)
                put(type & 0x40 ? static_cast<char16_t>((p[1] << 8) | p[2]) : p[1]);
            else
                put(m_screen[static_cast<size_t>(m_outputLine)][static_cast<size_t>(m_outputColumn)]);
            at += length;
            continue;
        }
        // Bytes that follow the type byte for types 0x80 to 0x9B; -1 marks types whose length is
        // worked out below or that are not known.
        static const int kFixed[0x1C] = {-1, 2,  1, 2, 1,  -1, -1, 1, 2,  3, 1,  1, 1, 1,
                                         -1, -1, 0, 1, -1, 0,  2,  2, -1, 0, -1, 0, 0, 1};
        const unsigned index = type - 0x80u;
        // Unknown types return false without consuming anything; Run then sets m_broken, which
        // stops all later decoding.
        if (index >= 0x1C)
            return false;
        int fields = kFixed[index];
        if (type == 0x86 || type == 0x8E) {
            const int menu = MenuLength(p, left, type == 0x8E);
            if (menu == 0)
                break;
            // MenuLength counts the type byte, so one is taken off here.
            fields = menu - 1;
        } else if (type == 0x85 || type == 0x98) {
            if (left < 5)
                break;
            // A four-byte length and then that many bytes; a length of 6 gives 10 fields and an
            // 11-byte packet.
            fields = static_cast<int>(4 + Be32(p + 1));
        } else if (type == 0x92) {
            if (left < 2)
                break;
            fields = (p[1] & 0x1F) + 1; // the default cell
        } else if (type == 0x96) {
            if (left < 2)
                break;
            fields = (p[1] & 8) ? 5 : 1;
        } else if (type == 0x8F) {
            if (left < 6)
                break;
            const size_t title = static_cast<size_t>((p[4] << 8) | p[5]);
            if (left < 8 + title)
                break;
            // A big-endian title length at bytes 4 and 5, the title, then a second big-endian
            // length; a title of 4 and a second length of 3 give 14 fields.
            fields = static_cast<int>(7 + title + static_cast<size_t>((p[6 + title] << 8) | p[7 + title]));
        }
        if (fields < 0)
            return false;
        length = 1 + static_cast<size_t>(fields);
        // Every break leaves the incomplete packet in m_pending for the next read.
        if (left < length)
            break;
        // Counted for each complete packet, including types handled by nothing below.
        ++m_counts[type];
        switch (type) {
        case 0x81:
            m_outputLine = p[1];
            m_outputColumn = p[2];
            break;
        case 0x82:
            m_outputColumn = p[1];
            break;
        case 0x88:
            m_rows = p[1];
            m_columns = p[2];
            m_screen.assign(static_cast<size_t>(m_rows),
                            std::u16string(static_cast<size_t>(m_columns), u' '));
            m_outputLine = m_outputColumn = 0;
            break;
        case 0x89: {
            // The count is signed, so a negative count scrolls nothing; with top 0, bottom 23 and
            // count 1, row 0 is dropped and a blank row goes in at 23.
            const int top = p[1], bottom = p[2], count = static_cast<signed char>(p[3]);
            for (int i = 0; i < count && top <= bottom && bottom < m_rows; ++i) {
                m_screen.erase(m_screen.begin() + top);
                m_screen.insert(m_screen.begin() + bottom,
                                std::u16string(static_cast<size_t>(m_columns), u' '));
            }
            break;
        }
        case 0x8A:
            if (p[1] < m_rows)
                m_screen[p[1]].assign(static_cast<size_t>(m_columns), u' ');
            break;
        case 0x85: {
            std::u16string url;
            // URL bytes start after the four-byte length and are UTF-16 low byte first; zero units
            // are dropped.
            for (size_t i = 5; i + 1 < length; i += 2)
                if (const char16_t unit = static_cast<char16_t>(p[i] | (p[i + 1] << 8)))
                    url.push_back(unit);
            m_urls.push_back(Narrow(url));
            break;
        }
        case 0x86:
        case 0x8E:
            m_menuTitles = MenuTitles(p, type == 0x8E);
            break;
        case 0x8B:
            ++m_credentialRequests;
            break;
        case 0x93:
            for (auto& row : m_screen)
                row.assign(static_cast<size_t>(m_columns), u' ');
            m_outputLine = m_outputColumn = 0;
            break;
        case 0x99:
            m_exit = true;
            break;
        default:
            break;
        }
        at += length;
    }
    // Only whole packets are removed; the unfinished tail stays at the front.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

int ThinClientTestClient::MenuLength(const unsigned char* p, size_t left, bool toolbar) {
    size_t at = 0;
    if (toolbar) {
        if (left < 3)
            return 0;
        // A little-endian entry count; each entry is two bytes, both zero for a separator,
        // otherwise a little-endian byte length, the title, and two more bytes.
        const size_t count = p[1] | (p[2] << 8);
        at = 3;
        for (size_t i = 0; i < count; ++i) {
            if (left < at + 2)
                return 0;
            const bool separator = p[at] == 0 && p[at + 1] == 0;
            at += 2;
            if (separator)
                continue;
            if (left < at + 2)
                return 0;
            // One entry with a 4-byte title gives 3 + 2 + 2 + 4 + 2 = 13, the whole packet with
            // its type byte.
            at += 2 + static_cast<size_t>(p[at] | (p[at + 1] << 8)) + 2;
        }
        return left < at ? 0 : static_cast<int>(at);
    }
    // The built-in entries (a separator byte or two bytes each), 0x80, the user entries, 0x80.
    at = 2;
    while (at < left && p[at] != 0x80)
        at += p[at] == 0x10 ? 1 : 2;
    ++at;
    while (at < left && p[at] != 0x80) {
        if (p[at] == 0x30 || p[at] == 0x10) {
            ++at;
            continue;
        }
        if (at + 1 >= left)
            return 0;
        // A user entry is two bytes, the second a count of UTF-16 units, then those units; 0x30
        // and 0x10 are single bytes.
        at += 2 + 2 * static_cast<size_t>(p[at + 1]);
    }
    // The extra one takes in the closing 0x80; running out of bytes before it gives 0.
    return at < left ? static_cast<int>(at + 1) : 0;
}

// No bounds checks: it is only called after MenuLength has proven the packet whole, and it walks
// the same layout.
std::vector<std::string> ThinClientTestClient::MenuTitles(const unsigned char* p, bool toolbar) {
    std::vector<std::string> titles;
    auto title = [&](size_t at, size_t bytes) {
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes; i += 2)
            text.push_back(static_cast<char16_t>(p[at + i] | (p[at + i + 1] << 8)));
        titles.push_back(Narrow(text));
    };
    size_t at = 0;
    if (toolbar) {
        const size_t count = p[1] | (p[2] << 8);
        at = 3;
        for (size_t i = 0; i < count; ++i) {
            const bool separator = p[at] == 0 && p[at + 1] == 0;
            at += 2;
            if (separator)
                continue;
            const size_t bytes = p[at] | (p[at + 1] << 8);
            title(at + 2, bytes);
            at += 2 + bytes + 2;
        }
        return titles;
    }
    at = 2;
    while (p[at] != 0x80)
        at += p[at] == 0x10 ? 1 : 2;
    ++at;
    while (p[at] != 0x80) {
        if (p[at] == 0x30 || p[at] == 0x10) {
            ++at;
            continue;
        }
        title(at + 2, 2 * static_cast<size_t>(p[at + 1]));
        at += 2 + 2 * static_cast<size_t>(p[at + 1]);
    }
    return titles;
}

std::string ThinClientTestClient::Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::vector<std::string> ThinClientTestClient::Urls() const {
    std::lock_guard lock(m_mutex);
    return m_urls;
}

std::vector<std::string> ThinClientTestClient::MenuTitlesSeen() const {
    std::lock_guard lock(m_mutex);
    return m_menuTitles;
}

std::string ThinClientTestClient::ScreenText() const {
    std::lock_guard lock(m_mutex);
    std::string text;
    for (const auto& row : m_screen) {
        for (char16_t c : row)
            text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        // Each row ends with a newline, so 25 rows give 25 lines.
        text.push_back('\n');
    }
    return text;
}

int ThinClientTestClient::Rows() const {
    std::lock_guard lock(m_mutex);
    return m_rows;
}
int ThinClientTestClient::Columns() const {
    std::lock_guard lock(m_mutex);
    return m_columns;
}
bool ThinClientTestClient::SawExit() const {
    std::lock_guard lock(m_mutex);
    return m_exit;
}
bool ThinClientTestClient::Closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}
unsigned ThinClientTestClient::CredentialRequests() const {
    std::lock_guard lock(m_mutex);
    return m_credentialRequests;
}
unsigned ThinClientTestClient::PacketsOfType(unsigned char type) const {
    std::lock_guard lock(m_mutex);
    // The type is an unsigned char, so it always indexes within the 256 counters.
    return m_counts[type];
}

bool ThinClientTestClient::WaitFor(const std::function<bool()>& condition, unsigned timeoutMs) {
    const auto deadline = qrt::test::Deadline(timeoutMs);
    // The condition runs without the mutex, since it usually calls the accessors, which lock it
    // themselves.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::unique_lock lock(m_mutex);
        // The 20 ms bound means a change signalled between the check and the wait costs at most
        // one short delay.
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}
