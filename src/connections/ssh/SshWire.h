// The SSH-1 wire encodings of a packet's data: big-endian 32-bit integers, strings (a 32-bit length and
// the bytes) and mp-ints (a 16-bit bit count and (bits + 7) / 8 bytes, most significant first). The
// reader never reads past its data: a field that does not fit marks the reader failed and reads as
// empty, so a parser checks Ok() once after taking its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

using SshBytes = std::vector<BYTE>;

class CSshWriter {
public:
    void Byte(BYTE value) { m_data.push_back(value); }
    void Uint32(uint32_t value) {
        const BYTE bytes[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16),
                               static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
        Raw(bytes, 4);
    }
    void Raw(const BYTE* data, size_t length) { m_data.insert(m_data.end(), data, data + length); }
    void Raw(const SshBytes& data) { Raw(data.data(), data.size()); }
    void String(std::string_view text) {
        Uint32(static_cast<uint32_t>(text.size()));
        Raw(reinterpret_cast<const BYTE*>(text.data()), text.size());
    }
    void String(const BYTE* data, size_t length) {
        Uint32(static_cast<uint32_t>(length));
        Raw(data, length);
    }
    // An unsigned number given as big-endian bytes; leading zero bytes are dropped unless a bit count is
    // given (a value that must keep the modulus's full length).
    void MpInt(const SshBytes& bigEndian, int bits = -1);

    const SshBytes& Data() const { return m_data; }
    SshBytes& Data() { return m_data; }

private:
    SshBytes m_data;
};

class CSshReader {
public:
    CSshReader(const BYTE* data, size_t length) : m_data(data), m_left(length) {}

    BYTE Byte();
    uint32_t Uint32();
    SshBytes Raw(size_t length);
    // A string's bytes; a length beyond the data fails the reader.
    SshBytes String();
    std::string Text();
    // An mp-int's bytes as sent (big-endian), and its bit count.
    SshBytes MpInt(int* bits = nullptr);

    bool Ok() const { return m_ok; }
    size_t Left() const { return m_left; }

private:
    bool Take(size_t length, const BYTE*& start);

    const BYTE* m_data;
    size_t m_left;
    bool m_ok = true;
};
