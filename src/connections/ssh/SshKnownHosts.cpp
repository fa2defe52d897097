// The known-hosts file.
#include "connections/ssh/SshKnownHosts.h"

#include <filesystem>
#include <fstream>

#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr char kFileName[] = "SSHKnownHosts.txt";

// Upper-case, high nibble first: {0x0A, 0xFF} gives "0AFF".
std::string Hex(const SshBytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

} // namespace

CSshKnownHosts::CSshKnownHosts(std::string path) : m_path(std::move(path)) {}

std::string CSshKnownHosts::DefaultPath() {
    return GetApplicationDataFolder() + "/" + kFileName;
}

// The modulus and exponent are joined with no separator, so the field's length carries the split.
std::string CSshKnownHosts::KeyField(const CSshRsaKey& key) {
    return Hex(key.Modulus()) + Hex(key.Exponent());
}

// Any byte at or below a space, and DEL, is refused because spaces separate fields and line ends
// separate entries; bytes from 0x80 up pass.
bool CSshKnownHosts::IsStorableHostName(const std::string& host) {
    if (host.empty())
        return false;
    for (unsigned char c : host)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

// A missing file or an unstorable name reads as Unknown. Every line is read, so an exact entry
// anywhere wins over an earlier disagreeing one.
CSshKnownHosts::Verdict CSshKnownHosts::Check(const std::string& host, const CSshRsaKey& key,
                                              int* line) const {
    std::ifstream file(m_path, std::ios::binary);
    if (!file || !IsStorableHostName(host))
        return Verdict::Unknown;
    const std::string full = KeyField(key);
    // The first ModulusBytes() digits of the 2N-digit modulus: for a 128-byte modulus, 128 of its
    // 256 digits, the form of an older partial entry.
    const std::string modulusHalf = Hex(key.Modulus()).substr(0, key.ModulusBytes());
    Verdict verdict = Verdict::Unknown;
    int number = 0;
    std::string text;
    while (std::getline(file, text)) {
        ++number;
        // Both line-end bytes are stripped, so files with CR LF line ends compare the same.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        const size_t first = text.find(' ');
        // The first field must be the whole host name, not merely begin with it.
        if (first == std::string::npos || text.compare(0, first, host) != 0 || first != host.size())
            continue;
        // The length field is not checked; the key field is everything after the second space.
        const size_t second = text.find(' ', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string field = text.substr(second + 1);
        if (field == full)
            return Verdict::Known;
        // A partial entry that agrees leaves the verdict as it is; any other mismatch makes it
        // Changed and records the first such line only.
        const bool partialAgrees = field.size() == key.ModulusBytes() && field == modulusHalf;
        if (!partialAgrees && verdict != Verdict::Changed) {
            verdict = Verdict::Changed;
            if (line)
                *line = number;
        }
    }
    return verdict;
}

// The folder is made before the append; the path is split at its last '/' only.
bool CSshKnownHosts::Add(const std::string& host, const CSshRsaKey& key) const {
    if (!IsStorableHostName(host) || !key.IsValid())
        return false;
    const size_t slash = m_path.rfind('/');
    if (slash != std::string::npos && !CreatePrivateFolderPath(m_path.substr(0, slash)))
        return false;
    // For a 128-byte modulus: "host 128 " then 256 modulus digits, the exponent digits, and a line
    // end.
    const std::string entry = host + " " + std::to_string(key.ModulusBytes()) + " " + KeyField(key) + "\n";
    if (!AppendToFile(m_path.c_str(), entry, TRUE))
        return false;
    // Only the user reads or changes the keys that vouch for hosts; an older, wider file is narrowed too.
    std::error_code error;
    // The mode is replaced on every add, not only when the file is created.
    std::filesystem::permissions(m_path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, error);
    return !error;
}
