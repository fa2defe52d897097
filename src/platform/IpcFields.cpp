// The field list codec of IpcFields.h.
#include "platform/IpcFields.h"

namespace qrt {

// Writes each field as its length in four bytes, lowest first, followed by its bytes: {"ab", ""}
// gives 02 00 00 00 'a' 'b' 00 00 00 00. An empty list gives an empty message.
std::vector<BYTE> EncodeIpcFields(const IpcFields& fields) {
    std::vector<BYTE> message;
    for (const CString& field : fields) {
        const auto length = static_cast<std::uint32_t>(field.size());
        for (int shift = 0; shift < 32; shift += 8)
            message.push_back(static_cast<BYTE>(length >> shift));
        message.insert(message.end(), field.begin(), field.end());
    }
    return message;
}

// Walks the same layout as DecodeIpcFields but only counts. An empty message holds zero fields.
size_t CountIpcFields(const std::vector<BYTE>& message) {
    size_t count = 0;
    size_t at = 0;
    while (at < message.size()) {
        if (message.size() - at < 4)
            return kNotIpcFields;
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(message[at + static_cast<size_t>(i)]) << (8 * i);
        at += 4;
        // A field may end exactly at the message's end; one byte more is refused.
        if (length > message.size() - at)
            return kNotIpcFields;
        at += length;
        ++count;
    }
    return count;
}

// Any malformed header clears fields again, so the caller never keeps the fields read before the
// fault.
bool DecodeIpcFields(const std::vector<BYTE>& message, IpcFields& fields) {
    fields.clear();
    size_t at = 0;
    while (at < message.size()) {
        if (message.size() - at < 4) {
            fields.clear();
            return false;
        }
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(message[at + static_cast<size_t>(i)]) << (8 * i);
        at += 4;
        if (length > message.size() - at) {
            fields.clear();
            return false;
        }
        fields.emplace_back(reinterpret_cast<const char*>(message.data() + at), length);
        at += length;
    }
    return true;
}

} // namespace qrt
