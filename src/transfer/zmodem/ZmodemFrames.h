// ZMODEM as spoken on the wire: frame types, flags, the escape table, the encoder of hex headers,
// binary headers (CRC-16 and CRC-32) and data subpackets, the decoder of runs of subpacket data
// already received, and the reader that finds where a stopped sender's stream ends. Decoding that
// needs the link (waits, frame ends, cancels) lives in the engine (GFTransHelper).
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <string>

namespace qrt::transfer::zmodem {

constexpr BYTE ZPAD = '*';
constexpr BYTE ZDLE = 0x18;  // also CAN
constexpr BYTE CAN = 0x18;
constexpr BYTE ZBIN = 'A';
constexpr BYTE ZHEX = 'B';
constexpr BYTE ZBIN32 = 'C';
constexpr BYTE XON = 0x11;
constexpr BYTE XOFF = 0x13;

enum FrameType : int {
    ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7, ZFIN = 8,
    ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14, ZCOMPL = 15, ZCAN = 16,
    ZFREECNT = 17, ZCOMMAND = 18, ZSTDERR = 19,
};

// Data subpacket ends (after ZDLE), and the escapes of DEL and 0xFF.
enum : BYTE { ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k', ZRUB0 = 'l', ZRUB1 = 'm' };

// ZRINIT ZF0: receiver capabilities.
enum : BYTE { CANFDX = 0x01, CANOVIO = 0x02, CANBRK = 0x04, CANCRY = 0x08, CANLZW = 0x10, CANFC32 = 0x20,
              ESCCTL = 0x40, ESC8 = 0x80 };
// ZSINIT ZF0: the sender's escaping wishes.
enum : BYTE { TESCCTL = 0x40, TESC8 = 0x80 };
// ZFILE ZF0: conversion; ZF1: management option.
enum : BYTE { ZCBIN = 1, ZCNL = 2, ZCRESUM = 3 };
enum : BYTE { ZMNEWL = 1, ZMCRC = 2, ZMAPND = 3, ZMCLOB = 4, ZMNEW = 5, ZMDIFF = 6, ZMPROT = 7 };

// Header data: four bytes ZP0..ZP3. Positions are little-endian; flags count from the other end
// (ZF0 is ZP3).
enum : int { ZP0 = 0, ZP1 = 1, ZP2 = 2, ZP3 = 3, ZF3 = 0, ZF2 = 1, ZF1 = 2, ZF0 = 3 };

// The data block we send, and the longest subpacket a sender sends unless it uses its 8 KiB option.
constexpr size_t kMaxSubpacket = 1024;
// The longest subpacket we take: senders' 8 KiB option (lrzsz's sz -8) sends that much to a receiver
// that sets no buffer limit, as ours does not.
constexpr size_t kMaxReceivedSubpacket = 8192;
// Worst case of one encoded subpacket: every byte escaped, ZDLE and frame end, a CRC-32 escaped, XON.
constexpr size_t kTransmitBuffer = 2 * kMaxSubpacket + 2 + 8 + 2;
constexpr size_t kMaxHeader = 32;

// The bytes always sent as ZDLE followed by the byte XOR 0x40 (sorted): ZDLE itself, DLE, XON, XOFF
// and CR, with and without bit 7 (CR so that a Telnet or rlogin hop cannot mangle "CR @" sequences).
inline constexpr BYTE kEscapedBytes[] = {0x0D, 0x10, 0x11, 0x13, 0x18, 0x8D, 0x90, 0x91, 0x93};

void StorePosition(ULONGLONG position, BYTE header[4]);
DWORD HeaderPosition(const BYTE header[4]);

class ZmodemEncoder {
public:
    explicit ZmodemEncoder(bool escapeControls = false);
    // Escape every control character (0x00-0x1F and 0x80-0x9F) too, as a receiver may ask with ESCCTL.
    void SetEscapeControls(bool on);
    bool Escapes(BYTE c) const { return m_escape[c]; }

    // Each writes into out (kMaxHeader or kTransmitBuffer bytes) and returns the length.
    size_t HexHeader(int type, const BYTE header[4], BYTE* out) const;
    size_t BinaryHeader(int type, const BYTE header[4], bool crc32, BYTE* out) const;
    size_t Subpacket(const BYTE* data, size_t length, BYTE frameEnd, bool crc32, BYTE* out) const;

private:
    bool m_escape[256];
    bool m_escapeControls = false;
};

// Decodes subpacket data from in (available bytes) into out (at most room bytes), up to the first byte
// that only the engine can take: a frame end, CAN, bare XON or XOFF, or an escape cut off by the end of
// in. Returns the count stored; used is set to the count of input bytes taken.
size_t DecodeRun(const BYTE* in, size_t available, BYTE* out, size_t room, size_t& used);

// The end of bytes that reads as text (printable characters, line ends, tabs, bells, UTF-8, control
// and operating-system sequences, as a shell's prompt holds): everything after the last byte that no
// text holds.
std::string TextAtTheEnd(const std::string& bytes);

// What a receiver reads after it told its sender to stop: the rest of the sender's stream (the data of
// the subpacket it was in, further subpackets and headers, its own cancel) and then the host's output
// (the shell's line and prompt). Fed byte by byte, it finds where the sender's stream ends: at its
// cancel, at a byte that cannot follow a closed frame, or past the longest subpacket. A sender may also
// stop inside a subpacket (lrzsz's sz does, its last bytes cut off): the text after its data is the
// host's only where the data is plainly not text; text data and the host's text cannot be told apart,
// and nothing of a file may reach the screen, so that text is taken for the sender's.
class SenderEnd {
public:
    // inData: the sender may be inside a frame's data, `taken` bytes into a subpacket; crc32: its
    // subpackets carry CRC-32; sample: data of the file received before.
    SenderEnd(bool inData, size_t taken, bool crc32, const BYTE* sample, size_t sampleLength);
    // After the session's last ZFIN, whose answer the sender's "OO" ends: taken came already after the
    // ZFIN's line end (an "O", bytes that show nothing), and that line end if lineEndSeen. What was taken
    // before a byte that is none of these was the host's.
    static SenderEnd Closing(const std::string& taken, bool lineEndSeen);

    // Takes the next byte; false when the sender's stream ended before it: that byte and what follows
    // are the host's, and the byte is not taken.
    bool Take(BYTE c);
    bool Ended() const { return m_state == State::Ended; }
    // Inside a subpacket's data, where any byte may come.
    bool InData() const { return m_state == State::Data; }
    // The host's output among the bytes taken: after Take refused a byte, those that came before it
    // (a partial header that was text after all); when the line went quiet instead, the text after a
    // sender that stopped inside binary data.
    std::string HostOutput() const;

private:
    enum class State {
        Data,
        Check,
        Between,
        Pads,
        Format,
        BinaryHeader,
        HexHeader,
        HexLineEnd,
        Cancel,
        Closing,
        Ended
    };

    bool EndBefore(std::string host);
    bool Cancelled();
    void Subpacket(size_t taken);
    void CountData(const std::string& data);
    bool DataIsBinary(const std::string& more) const;
    // The text after the open subpacket's data, when that data is no text (else nothing: it may be data).
    std::string TextAfterData() const;

    State m_state;
    bool m_crc32;
    bool m_escape = false;
    size_t m_count = 0; // data bytes of the open subpacket
    std::string m_run;  // the open subpacket's data (an escape as a NUL), or the header read so far
    BYTE m_frameEnd = 0;
    int m_left = 0;            // check bytes, or header bytes, still to come
    bool m_headerType = false; // the first byte of a binary header is still to come
    bool m_dataHeader = false; // the binary header is a ZDATA
    bool m_crSeen = false;
    std::string m_host;       // once ended: the host's bytes taken
    size_t m_dataSeen = 0;    // the sender's data looked at so far...
    size_t m_longestText = 0; // ...and its longest run of text
};

// After a stopped receive whose drain ended on a quiet line before the sender's stream plainly ended:
// a stalled line cannot be told from a stopped sender, so what comes later is read on as the rest of that
// stream, a block at a time, for as long as it comes. A byte that cannot follow the stream where it was
// ends the guard, and so does a block of plain text without ZDLE met inside the data (a shell's output
// holds no ZDLE, and the sender's data holds one at least every subpacket).
class SenderResidue {
public:
    explicit SenderResidue(const SenderEnd& sender) : m_sender(sender) {}
    // How many leading bytes of the block are the sender's, to be dropped. When the guard ends inside
    // them, host is set to the host's bytes among them, which come before the rest of the block.
    size_t Take(const BYTE* bytes, size_t length, std::string& host);
    bool Ended() const { return m_ended; }

private:
    SenderEnd m_sender;
    bool m_ended = false;
};

} // namespace qrt::transfer::zmodem
