// The failure codes of the SSH plug-in, which it leaves in the process-wide last-error slot, and the
// terminal's text for each (one sorted table, SshErrorText). The socket-level codes it shares with the
// Telnet plug-in are the TRANSPORT_ERROR_ codes of platform/Transport.h.
#pragma once

#include "platform/Transport.h"

enum : int {
    SSH_ERROR_BAD_PACKET = 0x20000510,  // unexpected reply to CMSG_USER or CMSG_AUTH_RSA
    SSH_ERROR_NO_PASSWORD = 0x20000511, // password method without a password
    SSH_ERROR_PASSWORD_REFUSED = 0x20000512,
    SSH_ERROR_PTY_REFUSED = 0x20000513,
    SSH_ERROR_ENCRYPT = 0x20000514, // RSA of the session key, or packet encryption
    SSH_ERROR_DECRYPT = 0x20000515,
    SSH_ERROR_CRC = 0x20000516,
    SSH_ERROR_UNEXPECTED_TYPE = 0x20000517, // unknown type, a type out of its phase, a bad length
    SSH_ERROR_TYPE_ZERO = 0x20000518,
    SSH_ERROR_NO_CIPHER = 0x2000051A,      // the server does not offer triple DES
    SSH_ERROR_NO_AUTH_METHOD = 0x2000051B, // nor the authentication method
    SSH_ERROR_WEAK_KEYS = 0x2000051C,      // keys too short or too close in length
    SSH_ERROR_KEY_FILE_OPEN = 0x2000051D,
    SSH_ERROR_KEY_FILE_SIZE = 0x2000051E,
    SSH_ERROR_KEY_FILE_READ = 0x20000520,
    SSH_ERROR_KEY_FILE_PASSPHRASE = 0x20000521, // check bytes differ, a passphrase was given
    SSH_ERROR_KEY_FILE_PROTECTED = 0x20000522,  // check bytes differ, no passphrase was given
    SSH_ERROR_KEY_FILE_CIPHER = 0x20000523,
    SSH_ERROR_KEY_REFUSED = 0x20000524,
    SSH_ERROR_CHALLENGE_REFUSED = 0x20000525,
    SSH_ERROR_KEY_FILE_FORMAT = 0x20000526,
    SSH_ERROR_HOST_NOT_TRUSTED = 0x20000527, // unknown host not accepted, or its key changed
    SSH_ERROR_VERSION = 0x20000528,          // major version neither 1 nor 2
    SSH_ERROR_VERSION_2_ONLY = 0x20000529,
    SSH_ERROR_NO_BUFFER = 0x20001001, // a receive buffer cannot grow
};

struct SshErrorEntry {
    int code;
    const char* text; // a printf format with %lu (the code) for SSH_ERROR_NO_BUFFER
};

// The whole table, sorted by code.
const SshErrorEntry* SshErrorTable(size_t& count);
// The text of a code of this plug-in, or NULL.
const char* SshErrorText(int code);
