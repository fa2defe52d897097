// Telnet negotiation, receive filters and output escaping of one connection.
#include "connections/telnet/TelnetSession.h"

#include <algorithm>
#include <cstring>

using namespace telnet;

namespace {

// A sub-negotiation is only ever answered by its option code, so only its first bytes are kept; the
// rest is skipped up to IAC SE however long the host makes it.
constexpr size_t kMaxSubnegotiationKept = 64;
// Control bytes the link would not take; a host that floods requests while the link is blocked loses
// the answers beyond this.
constexpr size_t kMaxPending = 4096;
// Answers pile up while a block is parsed; past this they are sent before parsing goes on, so that only
// a link that takes nothing can make the queue reach its limit.
constexpr size_t kFlushWhileParsing = 1024;
constexpr BYTE CR = '\r';
constexpr BYTE LF = '\n';

} // namespace

CTelnetSession::CTelnetSession(ITelnetLink& link) : m_link(link) {}

LinkStatus CTelnetSession::Start(bool binary, const char* terminalTypes) {
    std::lock_guard send(m_sendGuard);
    {
        std::lock_guard state(m_stateGuard);
        m_binaryNow = m_binaryBySettings = binary;
        if (binary) {
            SendCommand(WILL, OPT_BINARY);
            SendCommand(DO, OPT_BINARY);
        }
        SendCommand(WILL, OPT_SUPPRESS_GO_AHEAD);
        SendCommand(DO, OPT_SUPPRESS_GO_AHEAD);
        SendCommand(WILL, OPT_TERMINAL_TYPE);
        m_terminalTypes = terminalTypes ? terminalTypes : "";
        m_nextTerminalType = 0;
    }
    return Flush();
}

bool CTelnetSession::BinaryNow() const {
    std::lock_guard state(m_stateGuard);
    return m_binaryNow;
}

BYTE CTelnetSession::OptionState(BYTE option) const {
    std::lock_guard state(m_stateGuard);
    return m_options[option];
}

void CTelnetSession::SetBinaryMode(bool on) {
    std::lock_guard send(m_sendGuard);
    {
        std::lock_guard state(m_stateGuard);
        if (on && !m_binaryNow) {
            SendCommand(WILL, OPT_BINARY);
            SendCommand(DO, OPT_BINARY);
            m_binaryNow = true;
        } else if (!on && m_binaryNow && !m_binaryBySettings) {
            SendCommand(WONT, OPT_BINARY);
            SendCommand(DONT, OPT_BINARY);
            m_binaryNow = false;
        }
    }
    Flush();
}

void CTelnetSession::SendCommand(BYTE verb, BYTE option) {
    BYTE& state = m_options[option];
    switch (verb) {
    case WILL:
        state |= STATE_SENT_WILL;
        break;
    case DO:
        state |= STATE_SENT_DO;
        break;
    case WONT:
        state &= ~(STATE_HOST_DOES | STATE_SENT_WILL);
        break;
    case DONT:
        state &= ~(STATE_SENT_DO | STATE_HOST_WILL);
        break;
    }
    // A host that drops a NUL ending a read, as the NUL of a CR NUL cut off (busybox telnetd), would take
    // the first byte of the next send for BINARY's option code 0: a NOP after that command keeps it whole.
    const BYTE command[5] = {IAC, verb, option, IAC, NOP};
    Queue(command, option == OPT_BINARY ? 5 : 3);
}

// The answer table: agree silently to what we asked for, refuse what we did not, and let the host echo.
void CTelnetSession::HandleOption(BYTE verb, BYTE option) {
    BYTE& state = m_options[option];
    switch (verb) {
    case WILL:
        if (option == OPT_ECHO && !(state & STATE_SENT_DO)) {
            SendCommand(DO, OPT_ECHO);
            state |= STATE_HOST_WILL;
        } else if (state & STATE_SENT_DO) {
            state |= STATE_HOST_WILL;
        } else {
            SendCommand(DONT, option);
        }
        break;
    case WONT:
        if (state & STATE_SENT_DO)
            state &= ~(STATE_SENT_DO | STATE_HOST_WILL);
        break;
    case DO:
        if (state & STATE_SENT_WILL)
            state |= STATE_HOST_DOES;
        else
            SendCommand(WONT, option);
        break;
    case DONT:
        if (state & STATE_SENT_WILL)
            state &= ~(STATE_HOST_DOES | STATE_SENT_WILL);
        break;
    }
}

void CTelnetSession::HandleSubnegotiation() {
    if (!m_sub.empty() && m_sub[0] == OPT_TERMINAL_TYPE)
        AnswerTerminalType();
}

// Each request is answered with the name at the cursor; the cursor then moves past the next ";" when a
// name follows it, so the list is walked once and its last name repeated.
void CTelnetSession::AnswerTerminalType() {
    std::string name;
    if (m_nextTerminalType < m_terminalTypes.size()) {
        size_t separator = m_terminalTypes.find(';', m_nextTerminalType);
        name = m_terminalTypes.substr(m_nextTerminalType, separator == std::string::npos
                                                              ? std::string::npos
                                                              : separator - m_nextTerminalType);
        if (separator != std::string::npos && separator + 1 < m_terminalTypes.size())
            m_nextTerminalType = separator + 1;
    }
    if (name.empty())
        name = "unknown";
    std::vector<BYTE> answer = {IAC, SB, OPT_TERMINAL_TYPE, TERMINAL_TYPE_IS};
    for (unsigned char c : name) {
        answer.push_back(c);
        if (c == IAC)
            answer.push_back(IAC);
    }
    answer.push_back(IAC);
    answer.push_back(SE);
    Queue(answer.data(), answer.size());
}

void CTelnetSession::Queue(const BYTE* data, size_t length) {
    if (m_pending.size() + length <= kMaxPending)
        m_pending.insert(m_pending.end(), data, data + length);
}

bool CTelnetSession::HasPending() const {
    std::lock_guard state(m_stateGuard);
    return !m_pending.empty();
}

LinkStatus CTelnetSession::FlushPending() {
    std::unique_lock send(m_sendGuard, std::try_to_lock);
    return send.owns_lock() ? Flush() : LinkStatus::Ok;
}

LinkStatus CTelnetSession::Flush() {
    for (;;) {
        BYTE chunk[512];
        size_t length = 0;
        {
            std::lock_guard state(m_stateGuard);
            length = std::min(m_pending.size(), sizeof chunk);
            std::memcpy(chunk, m_pending.data(), length);
        }
        if (length == 0)
            return LinkStatus::Ok;
        size_t taken = 0;
        LinkStatus status = m_link.Send(chunk, length, taken);
        if (status == LinkStatus::Ok && taken == 0)
            status = LinkStatus::Retry;
        if (status != LinkStatus::Ok)
            return status;
        std::lock_guard state(m_stateGuard);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
    }
}

size_t CTelnetSession::FilterReceived(BYTE* block, size_t length) {
    size_t kept = 0;
    bool answered = false;
    // A writer stuck in a blocking send holds the link: the answers then go out with its next send.
    auto flushAnswers = [this] {
        std::unique_lock send(m_sendGuard, std::try_to_lock);
        if (send.owns_lock())
            Flush();
    };
    // Callers hold m_stateGuard.
    auto answeredNow = [&] {
        answered = true;
        return m_pending.size() >= kFlushWhileParsing;
    };
    size_t i = 0;
    while (i < length) {
        if (m_parse == Parse::Data) {
            // Data runs up to the next IAC move down in one piece.
            const void* found = std::memchr(block + i, IAC, length - i);
            size_t end = found ? static_cast<size_t>(static_cast<const BYTE*>(found) - block) : length;
            if (kept != i)
                std::memmove(block + kept, block + i, end - i);
            kept += end - i;
            i = end;
            if (i < length) {
                m_parse = Parse::Iac;
                ++i;
            }
            continue;
        }
        const BYTE c = block[i++];
        switch (m_parse) {
        case Parse::Data:
            break;
        case Parse::Iac:
            if (c == IAC) {
                block[kept++] = IAC;
                m_parse = Parse::Data;
            } else if (c >= WILL) {
                m_verb = c;
                m_parse = Parse::Option;
            } else if (c == SB) {
                m_sub.clear();
                m_parse = Parse::Sub;
            } else {
                // DM and the other two-byte commands carry no data; the byte after them is data again.
                m_parse = Parse::Data;
            }
            break;
        case Parse::Option: {
            bool full;
            {
                std::lock_guard state(m_stateGuard);
                HandleOption(m_verb, c);
                full = answeredNow();
            }
            if (full)
                flushAnswers();
            m_parse = Parse::Data;
            break;
        }
        case Parse::Sub:
            if (c == IAC)
                m_parse = Parse::SubIac;
            else if (m_sub.size() < kMaxSubnegotiationKept)
                m_sub.push_back(c);
            break;
        case Parse::SubIac:
            if (c == SE) {
                bool full;
                {
                    std::lock_guard state(m_stateGuard);
                    HandleSubnegotiation();
                    full = answeredNow();
                }
                if (full)
                    flushAnswers();
                m_parse = Parse::Data;
            } else {
                // Only IAC SE ends a sub-negotiation; IAC IAC is a 255 inside it.
                if (c == IAC && m_sub.size() < kMaxSubnegotiationKept)
                    m_sub.push_back(IAC);
                m_parse = Parse::Sub;
            }
            break;
        }
    }
    if (answered)
        flushAnswers();

    bool binary;
    {
        std::lock_guard state(m_stateGuard);
        binary = m_binaryNow;
    }
    if (binary || kept == 0)
        return kept;
    // NVT text: CR NUL stands for a bare CR; the pair may be cut between two blocks. Text rarely holds
    // a NUL, so the search is for NULs, each checked against the byte before it.
    const bool endsWithCr = block[kept - 1] == CR;
    BYTE previous = m_previousEndedWithCr ? CR : LF; // the received byte before the one looked at
    size_t out = 0;
    size_t in = 0;
    while (in < kept) {
        const void* found = std::memchr(block + in, 0, kept - in);
        const size_t end = found ? static_cast<size_t>(static_cast<const BYTE*>(found) - block) : kept;
        if (end > in) {
            previous = block[end - 1];
            if (out != in)
                std::memmove(block + out, block + in, end - in);
            out += end - in;
        }
        if (!found)
            break;
        if (previous != CR)
            block[out++] = 0;
        previous = 0;
        in = end + 1;
    }
    m_previousEndedWithCr = endsWithCr;
    return out;
}

LinkStatus CTelnetSession::Write(const BYTE* data, size_t length, size_t& consumed) {
    consumed = 0;
    std::lock_guard send(m_sendGuard);
    LinkStatus status = Flush();
    if (status != LinkStatus::Ok)
        return status;
    bool binary;
    {
        std::lock_guard state(m_stateGuard);
        binary = m_binaryNow;
    }

    auto needsEscape = [&](size_t k) {
        if (data[k] == IAC)
            return true;
        return !binary && data[k] == CR && (k + 1 == length || data[k + 1] != LF);
    };
    // The block goes to the link whole, escapes and all: a peer that takes a packet by its length (a
    // Kermit server told to finish) and then leaves must find the packet's CR in the same read, not
    // leave it to the shell that reads next.
    std::vector<BYTE> wire;
    std::vector<size_t> seconds; // where each escape's second byte stands in `wire`, in order
    wire.reserve(length + length / 8 + 2);
    for (size_t k = 0; k < length; ++k) {
        wire.push_back(data[k]);
        if (needsEscape(k)) {
            seconds.push_back(wire.size());
            wire.push_back(data[k] == IAC ? IAC : 0);
        }
    }
    size_t sent = 0;
    while (sent < wire.size()) {
        size_t taken = 0;
        status = m_link.Send(wire.data() + sent, wire.size() - sent, taken);
        if (status == LinkStatus::Ok && taken == 0)
            status = LinkStatus::Retry;
        if (status != LinkStatus::Ok)
            break;
        sent += taken;
    }
    if (sent < wire.size() && std::binary_search(seconds.begin(), seconds.end(), sent)) {
        // A pair must stay whole on the wire: its second byte goes before anything else, also before
        // answers the reader queued meanwhile.
        std::lock_guard state(m_stateGuard);
        m_pending.insert(m_pending.begin(), wire[sent]);
        ++sent;
    }
    // Bytes already on the wire count as consumed even when the link stopped taking, so the caller
    // never sends them twice.
    consumed =
        sent - static_cast<size_t>(std::lower_bound(seconds.begin(), seconds.end(), sent) - seconds.begin());
    if (consumed == 0)
        return status;
    // Answers the reader could not send while this write held the link.
    Flush();
    return LinkStatus::Ok;
}
