// A job's hand-over log; see CHandOverLog.h.
#include "lpd/CHandOverLog.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/FileSystem.h"

namespace qrt::lpd {
namespace {

// A decimal number of at most nine digits (line numbers and print-system identifiers), the whole text.
bool ParseNumber(const CString& text, unsigned long* value) {
    // Nine digits stay below 10^9, so the value fits a DWORD. Because the text is nonempty and all
    // digits, stoul cannot throw. Leading zeros are accepted: "007" gives 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != CString::npos)
        return false;
    *value = std::stoul(text);
    return true;
}

} // namespace

CString CHandOverLog::FileName(const CString& controlPath) {
    return controlPath + ".sent";
}

CString CHandOverLog::NewUuid() {
    std::random_device source;
    unsigned char bytes[16];
    // Each draw fills four bytes, lowest byte first, so four draws fill all 16 bytes.
    for (size_t i = 0; i < sizeof bytes; i += 4) {
        const unsigned value = source();
        for (size_t j = 0; j < 4; ++j)
            bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    // "urn:uuid:" is 9 characters, the UUID 36 more, and the terminator makes 46, which fits in
    // 48.
    char text[48];
    std::snprintf(text, sizeof text,
                  "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool CHandOverLog::IsNewUuidForm(const CString& text) {
    // In the form, "x" stands for any lowercase hex digit and "v" for 8, 9, a or b; every other
    // character must match as it is. That is exactly what NewUuid prints, since %02x writes
    // lowercase and byte 8's top bits 10 start its hex pair with 8 to b.
    static const CString form = "urn:uuid:xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";
    if (text.size() != form.size())
        return false;
    for (size_t i = 0; i < form.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (form[i] == 'x'   ? !hex
            : form[i] == 'v' ? !(c == '8' || c == '9' || c == 'a' || c == 'b')
                             : c != form[i])
            return false;
    }
    return true;
}

void CHandOverLog::Open(const CString& controlPath) {
    m_path = FileName(controlPath);
    m_entries.clear();
    // A missing log gives empty text and so no entries.
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // Only whole lines: a server stopped while it wrote one has not sent that document yet.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream line(text.substr(start, end - start));
        CString number, uuid, id, state, witness;
        line >> number >> uuid >> id >> state >> witness;
        unsigned long index = 0, job = 0;
        if (!ParseNumber(number, &index) || uuid.rfind("urn:uuid:", 0) != 0)
            continue;
        // Line shapes are "N uuid", "N uuid held", "N uuid none", "N uuid operator why", "N uuid
        // ID", "N uuid ID held" and "N uuid ID releasing W".
        if (id == "none") {
            m_entries.erase(index);
            continue;
        }
        if (id == "held") {
            m_entries[index] = Entry{uuid, false, 0, true, false, 0, {}};
            continue;
        }
        if (id == "operator") {
            const auto it = m_entries.find(index);
            // A note for an index that is absent, or that now holds another UUID, is stale and
            // ignored.
            if (it != m_entries.end() && it->second.uuid == uuid)
                it->second.operatorHold = state;
            continue;
        }
        // A fourth word that is neither a keyword nor a number makes the line unreadable, so it is
        // skipped.
        if (!id.empty() && !ParseNumber(id, &job))
            continue;
        const bool releasing = !id.empty() && state == "releasing";
        unsigned long subscription = 0;
        // A releasing line whose witness does not parse is still taken as releasing, with witness
        // 0.
        if (!releasing || !ParseNumber(witness, &subscription))
            subscription = 0;
        // "3 urn:uuid:… 57 releasing 12" gives an answered entry for job 57, held and releasing,
        // with witness 12. The fresh entry drops any operator note recorded earlier for that
        // index.
        m_entries[index] = Entry{uuid,
                                 !id.empty(),
                                 static_cast<DWORD>(job),
                                 !id.empty() && (state == "held" || releasing),
                                 releasing,
                                 static_cast<DWORD>(subscription),
                                 {}};
    }
}

const CHandOverLog::Entry* CHandOverLog::Find(size_t line) const {
    const auto it = m_entries.find(line);
    // The pointer stays valid until the entry is erased or Open clears the entries.
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<CString> CHandOverLog::Unsettled() const {
    std::vector<CString> uuids;
    for (const auto& [line, entry] : m_entries)
        if (!entry.answered || entry.held)
            uuids.push_back(entry.uuid);
    return uuids;
}

bool CHandOverLog::Append(const CString& text) {
    // This fails until Open has set m_path.
    return !m_path.empty() && AppendToFile(m_path.c_str(), text, TRUE);
}

bool CHandOverLog::Sending(size_t line, const CString& uuid, bool held) {
    // The log is written first, and memory changes only if that write succeeds, so memory never
    // holds more than the log does.
    if (!Append(std::to_string(line) + " " + uuid + (held ? " held\n" : "\n")))
        return false;
    m_entries[line] = Entry{uuid, false, 0, held, false, 0, {}};
    return true;
}

bool CHandOverLog::NotTaken(size_t line, const CString& uuid) {
    m_entries.erase(line);
    return Append(std::to_string(line) + " " + uuid + " none\n");
}

bool CHandOverLog::HeldForOperator(size_t line, const CString& uuid, const CString& why) {
    const auto it = m_entries.find(line);
    if (it == m_entries.end() || it->second.uuid != uuid || why.empty() ||
        why.find_first_of(" \t\r\n") != CString::npos)
        return false;
    it->second.operatorHold = why;
    return Append(std::to_string(line) + " " + uuid + " operator " + why + "\n");
}

bool CHandOverLog::Sent(size_t line, const CString& uuid, DWORD id, bool held) {
    // Replacing the entry clears any operator note and any releasing state.
    m_entries[line] = Entry{uuid, true, id, held, false, 0, {}};
    return Append(std::to_string(line) + " " + uuid + " " + std::to_string(id) + (held ? " held\n" : "\n"));
}

bool CHandOverLog::Releasing(size_t line, const CString& uuid, DWORD id, DWORD witness) {
    // The append comes first, as in Sending. The entry stays held while it is released, so
    // Unsettled still lists it.
    if (!Append(std::to_string(line) + " " + uuid + " " + std::to_string(id) + " releasing " +
                std::to_string(witness) + "\n"))
        return false;
    m_entries[line] = Entry{uuid, true, id, true, true, witness, {}};
    return true;
}

} // namespace qrt::lpd
