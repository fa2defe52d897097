// The known-hosts file "SSHKnownHosts.txt" in the user's private data folder (mode 0600): one entry a
// line, three fields separated by single spaces: the host name exactly as the connection settings give
// it, the decimal length N of the host key's modulus in bytes, and the key in upper-case hexadecimal,
// two digits a byte, most significant first: the whole modulus followed by the exponent.
//
// Keys are compared in full. An older entry whose key field holds only the first N hexadecimal digits
// of the modulus cannot vouch for a whole key: it is read as a key to confirm when it agrees with the
// received key, and as a changed key when it does not.
#pragma once

#include <string>

#include "connections/ssh/SshRsaKey.h"

class CSshKnownHosts {
public:
    enum class Verdict {
        Known,   // an entry holds exactly this key
        Unknown, // no entry says anything against it (no file, no entry, or a partial entry that agrees)
        Changed, // the host has an entry with another key
    };

    explicit CSshKnownHosts(std::string path);
    // The file in the user's private data folder.
    static std::string DefaultPath();

    // For Changed, line gets the number (from 1) of the first entry that disagrees.
    Verdict Check(const std::string& host, const CSshRsaKey& key, int* line = nullptr) const;
    // Appends an entry, creating the file (0600) and its folder when missing. False when the host name
    // cannot be written as one field (empty, or holding spaces or control characters) or the file
    // cannot be written.
    bool Add(const std::string& host, const CSshRsaKey& key) const;

    const std::string& Path() const { return m_path; }
    // The key field of a key.
    static std::string KeyField(const CSshRsaKey& key);
    static bool IsStorableHostName(const std::string& host);

private:
    std::string m_path;
};
