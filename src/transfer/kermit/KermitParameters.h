// The Kermit link parameters: the record both sides exchange in the Send-Init packet and its acknowledge-
// ment, how it is packed into a data field and read back, and the capability bits.
#pragma once

#include "platform/Types.h"

#include <string>

namespace qrt::transfer {

struct KermitParameters {
    int maxl = 94;        // MAXL: longest normal packet
    int time = 10;        // TIME: seconds to wait for a character
    int npad = 0;         // NPAD: padding characters before a packet
    int retryLimit = 10;
    BYTE padc = 0;        // PADC
    BYTE eol = 13;        // EOL: packet terminator
    BYTE qctl = '#';      // QCTL: control prefix
    BYTE qbin = 'Y';      // QBIN: 8-bit prefix, or Y (willing) / N (refused)
    int eightBitPrefixing = 0;
    BYTE rept = '~';      // REPT: repeat prefix
    int repeatCounts = 0;
    BYTE capas[2] = {0, 0};
    int maxlx = 94;       // longest long packet
    int longPackets = 0;
    int windo = 0;
    int blockCheck = 1;
};

// Capability n (3 is attribute packets, 5 long packets) lives in byte n / 6 with the bit value 2^(6 - n % 6).
constexpr int kCapabilityAttributes = 3;
constexpr int kCapabilityLongPackets = 5;
void KermitSetCapability(KermitParameters& parameters, int capability);
bool KermitHasCapability(const KermitParameters& parameters, int capability);

KermitParameters KermitDefaultParameters();

inline char KermitToChar(int x) { return static_cast<char>(x + 32); }
inline int KermitUnChar(int c) { return (c & 0xFF) - 32; }

// The Send-Init data field: the first `fields` of MAXL, TIME, NPAD, PADC, EOL, QCTL, QBIN, CHKT, REPT,
// CAPAS, WINDO, MAXLX1, MAXLX2 (10 stops after CAPAS, 13 is all).
std::string KermitPackInit(const KermitParameters& parameters, int fields);
// Reads a peer's Send-Init field into parameters. Absent fields leave the record's values; TIME is kept
// within 2 to 60 seconds; a blank or NUL block check leaves the type as it was.
void KermitUnpackInit(KermitParameters& parameters, const std::string& data);

} // namespace qrt::transfer
