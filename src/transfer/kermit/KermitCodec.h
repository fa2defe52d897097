// Kermit data encoding: control, 8-bit and repeat prefixing of file data, names and command fields, and
// the decoding back to bytes.
#pragma once

#include "transfer/kermit/KermitParameters.h"

#include <cstdio>
#include <string>

namespace qrt::transfer {

// Appends one byte, repeated count times (1 to 94), as the parameters say.
void KermitEncodeByte(std::string& out, BYTE byte, int count, const KermitParameters& parameters);
// Encodes a whole string (names, command fields).
std::string KermitEncodeText(const std::string& text, const KermitParameters& parameters);

// Turns a file into data fields.
class KermitFileEncoder {
public:
    explicit KermitFileEncoder(std::FILE* file) : m_file(file) {}
    // The next data field: about capacity characters (the byte being encoded is always finished, so up
    // to four more); empty at the end of the file.
    std::string KermitEncodeFileData(const KermitParameters& parameters, size_t capacity);
    ULONGLONG BytesRead() const { return m_read; }
    bool Failed() const { return m_failed; }

private:
    int Peek();

    std::FILE* m_file;
    unsigned char m_buffer[4096];
    size_t m_pos = 0;
    size_t m_length = 0;
    ULONGLONG m_read = 0;
    bool m_failed = false;
};

// Decodes a data field, appending at most limit bytes to out (the rest is dropped). False when the
// field ends inside a prefix sequence.
bool KermitDecodeData(const std::string& data, const KermitParameters& parameters, std::string& out,
                      size_t limit);

} // namespace qrt::transfer
