// The Telnet protocol of one connection, apart from its socket: option negotiation and the answer
// table, TERMINAL-TYPE answers, the filters that take Telnet commands and CR NUL out of received data,
// and the escaping of outgoing data. It talks to the host only through an ITelnetLink, so tests drive
// it over an in-memory link and the plug-in over its socket.
//
// Usage rules:
// - FilterReceived and FlushPending are called by the one thread that reads; Write, SetBinaryMode and
//   Start by the thread that writes. Both may run at once: sends to the link are serialised, and the
//   reader never waits for a writer stuck in a blocking send (its answers then wait for the writer).
// - Commands and sub-negotiations may be cut anywhere between received blocks; the parse state carries
//   over to the next block.
// - Control bytes (option answers, the second byte of an escape) that the link does not take at once
//   are kept and sent before anything else.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace telnet {

// Commands and options of RFC 854 and its option RFCs that this session speaks or recognises.
enum : BYTE {
    SE = 240,
    NOP = 241,
    DM = 242,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
};
enum : BYTE {
    OPT_BINARY = 0,
    OPT_ECHO = 1,
    OPT_SUPPRESS_GO_AHEAD = 3,
    OPT_TERMINAL_TYPE = 24,
};
enum : BYTE {
    TERMINAL_TYPE_IS = 0,
    TERMINAL_TYPE_SEND = 1,
};

// Bits of an option's state byte.
enum : BYTE {
    STATE_HOST_DOES = 0x01, // the host sent DO for our WILL: our side of the option is on
    STATE_SENT_WILL = 0x02,
    STATE_SENT_DO = 0x04,
    STATE_HOST_WILL = 0x08, // the host sent WILL for our DO: its side of the option is on
};

} // namespace telnet

// The outcome of a send to the link.
enum class LinkStatus {
    Ok,
    Retry, // nothing could be taken now (would block, no buffer space); the caller may try again
    Lost,  // the link failed for good
};

class ITelnetLink {
public:
    virtual ~ITelnetLink() = default;
    // Sends from the start of the data; gives the number of bytes taken (1 to length) with Ok, or 0 with
    // Retry or Lost.
    virtual LinkStatus Send(const BYTE* data, size_t length, size_t& taken) = 0;
};

class CTelnetSession {
public:
    explicit CTelnetSession(ITelnetLink& link);

    // The opening offers: binary transmission when asked for (and then for good: binary mode is never
    // left), suppress go-ahead both ways, terminal type. terminalTypes is a list separated by ";"
    // that successive TERMINAL-TYPE requests walk through; null or empty answers "unknown".
    LinkStatus Start(bool binary, const char* terminalTypes);

    // Removes Telnet commands (answering the host's option requests) and, unless binary transmission
    // is in force, the NUL after each CR from a received block in place; returns the bytes that remain.
    size_t FilterReceived(BYTE* block, size_t length);

    // Sends the caller's data with 255 doubled and, unless binary transmission is in force, a CR not
    // followed by LF sent as CR NUL. consumed counts the caller's bytes taken; Ok whenever some were
    // (fewer than length when the link would take no more), otherwise the link's Retry or Lost.
    LinkStatus Write(const BYTE* data, size_t length, size_t& consumed);

    // Sends the control bytes the link did not take before; the reader calls it on every round so that
    // a held escape or answer does not wait for the next data. Does nothing while a writer holds the
    // link (the writer sends them).
    LinkStatus FlushPending();
    // Control bytes are still waiting for the link.
    bool HasPending() const;

    // Switches binary transmission on or off at the caller's request; off does nothing when the
    // session's settings asked for binary at the start.
    void SetBinaryMode(bool on);

    bool BinaryNow() const;
    BYTE OptionState(BYTE option) const;

private:
    enum class Parse { Data, Iac, Option, Sub, SubIac };

    // Callers hold m_stateGuard.
    void SendCommand(BYTE verb, BYTE option);
    void HandleOption(BYTE verb, BYTE option);
    void HandleSubnegotiation();
    void AnswerTerminalType();
    void Queue(const BYTE* data, size_t length);
    // Callers hold m_sendGuard (and not m_stateGuard).
    LinkStatus Flush();

    ITelnetLink& m_link;
    std::mutex m_sendGuard;          // held across every send to the link, so escapes and commands stay whole
    mutable std::mutex m_stateGuard; // guards the fields up to m_pending; never held across a send
    BYTE m_options[256] = {};
    bool m_binaryNow = false;
    bool m_binaryBySettings = false;
    std::string m_terminalTypes;
    size_t m_nextTerminalType = 0;
    std::vector<BYTE> m_pending; // control bytes not yet taken by the link

    // Parse state carried between received blocks (reading thread only).
    Parse m_parse = Parse::Data;
    BYTE m_verb = 0;
    std::vector<BYTE> m_sub; // option code and the first bytes of a running sub-negotiation
    bool m_previousEndedWithCr = false;
};
