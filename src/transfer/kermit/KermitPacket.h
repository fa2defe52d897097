// Kermit packets on the wire: MARK, LEN, SEQ, TYPE (LENX1, LENX2, HCHECK in the extended form), data,
// block check and EOL; the three block checks; and the reader that finds packets in the byte stream.
#pragma once

#include "transfer/TransferLink.h"
#include "transfer/kermit/KermitParameters.h"

#include <string>

namespace qrt::transfer {

constexpr char kKermitMark = 0x01;
// The longest data field an extended-length packet can describe (95 * 94 + 94, less nothing).
constexpr size_t kKermitMaxData = 95 * 94 + 94;

struct KermitPacket {
    char type = 0;
    int sequence = 0;
    std::string data; // still encoded
};

// Block checks over the characters from LEN to the last data character.
std::string KermitBlockCheck1(const std::string& text);
std::string KermitBlockCheck2(const std::string& text);
WORD KermitCrc16(const std::string& text);
std::string KermitBlockCheck3(const std::string& text);
std::string KermitBlockCheck(const std::string& text, int type);

// A whole packet as sent (without padding).
std::string KermitBuildPacket(char type, int sequence, const std::string& data, int checkType, BYTE eol);

// Where the first whole Send-Init packet (a sender's first packet) lies in bytes: from its MARK to past
// its EOL (CR, and a LF after it, where they came); false when bytes hold none whole.
bool FindKermitSendInit(const char* bytes, size_t length, size_t& begin, size_t& end);

class KermitPacketReader {
public:
    // Results of Read besides a packet type.
    enum : int { NoPacket = 0, Closed = -1 };

    // capacity bounds the data field accepted (longer packets are refused as bad), but for the packets
    // whose data cannot be split (F, X, A, E).
    KermitPacketReader(ITransferLink& link, ITransferClock& clock, size_t capacity)
        : m_reader(link), m_clock(clock), m_capacity(capacity) {}

    // Reads one packet, each character within timeoutMs (the search for MARK within timeoutMs in all).
    // S and I packets always carry a type-1 check. With parity, bit 7 of every character is dropped.
    // Returns the type, NoPacket (time-out, bad check or length) or Closed.
    int Read(KermitPacket& packet, DWORD timeoutMs, int checkType, bool parity);
    void SetCapacity(size_t capacity) { m_capacity = capacity; }
    LinkReader& Reader() { return m_reader; }
    // Whether the last Read found no packet because a cancel cut its wait short (not a time-out).
    bool Interrupted() const { return m_interrupted; }

private:
    int KermitReadByte(DWORD timeoutMs, bool parity);

    LinkReader m_reader;
    ITransferClock& m_clock;
    size_t m_capacity;
    bool m_interrupted = false;
};

} // namespace qrt::transfer
