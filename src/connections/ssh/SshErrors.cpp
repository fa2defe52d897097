// The SSH plug-in's failure texts, as the terminal shows them.
#include "connections/ssh/SshErrors.h"

#include <algorithm>
#include <iterator>

namespace {

// Shared by the packet-level codes (bad packet, CRC, unexpected type, type zero), so all of them
// show the same message.
constexpr const char* kBadPacket =
    "Error encountered while communicating with remote server\nBad or corrupt packet "
    "received";
// Encryption and decryption failures show the same text.
constexpr const char* kCrypt = "Error encountered while encrypting/decrypting data";

// Sorted by code (checked by a test). Texts are the system's own, spelling included.
const SshErrorEntry kTable[] = {
    {SSH_ERROR_BAD_PACKET, kBadPacket},
    {SSH_ERROR_NO_PASSWORD, "Password authentication requries a password"},
    {SSH_ERROR_PASSWORD_REFUSED, "Remote server did not accept password"},
    {SSH_ERROR_PTY_REFUSED, "Remote server failed to create terminal session"},
    {SSH_ERROR_ENCRYPT, kCrypt},
    {SSH_ERROR_DECRYPT, kCrypt},
    {SSH_ERROR_CRC, kBadPacket},
    {SSH_ERROR_UNEXPECTED_TYPE, kBadPacket},
    {SSH_ERROR_TYPE_ZERO, kBadPacket},
    {SSH_ERROR_NO_CIPHER, "Remote server does not support required SSH cipher"},
    {SSH_ERROR_NO_AUTH_METHOD, "Remote server does not support required SSH authentication method"},
    {SSH_ERROR_WEAK_KEYS, "Remote server using unacceptable/insecure keys"},
    {SSH_ERROR_KEY_FILE_OPEN, "Failed to open private key file"},
    {SSH_ERROR_KEY_FILE_SIZE, "Private key file too large to load"},
    {SSH_ERROR_KEY_FILE_READ, "Unabled to read entire private key file"},
    {SSH_ERROR_KEY_FILE_PASSPHRASE, "Incorrect passphrase for private key file"},
    {SSH_ERROR_KEY_FILE_PROTECTED, "Private key file is passphrase protected"},
    {SSH_ERROR_KEY_FILE_CIPHER, "Private key file is encrypted with an unsupported cipher"},
    {SSH_ERROR_KEY_REFUSED, "Remote server rejected private key"},
    {SSH_ERROR_CHALLENGE_REFUSED, "Remote server did not accept challenge response"},
    {SSH_ERROR_KEY_FILE_FORMAT, "Private key was not in a valid SSH format"},
    {SSH_ERROR_HOST_NOT_TRUSTED, "Unknown or untrusted host, connection canceled."},
    {SSH_ERROR_VERSION, "Remote server is using an incompatible protocol version"},
    {SSH_ERROR_VERSION_2_ONLY,
     "The Remote server that you are trying to connect to is using the SSH2 protocol and "
     "either does not support or is not configured to use version 1."},
    {SSH_ERROR_NO_BUFFER, "An unexpected error %lu has occurred"},
};

} // namespace

// Hands out the whole table with its length; this is how the order can be checked from outside.
const SshErrorEntry* SshErrorTable(size_t& count) {
    count = std::size(kTable);
    return kTable;
}

// A binary search, which works only because the table is sorted by code. lower_bound finds the
// first entry whose code is not less than the one asked for; an unknown code lands on a larger
// code or on the end, and gives nullptr.
const char* SshErrorText(int code) {
    const auto* end = std::end(kTable);
    const auto* found =
        std::lower_bound(std::begin(kTable), end, code,
                         [](const SshErrorEntry& entry, int value) { return entry.code < value; });
    return found != end && found->code == code ? found->text : nullptr;
}
