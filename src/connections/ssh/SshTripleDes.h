// SSH-1's triple DES: three single-DES passes in CBC mode, each with its own key and chaining value
// ("inner CBC"): encryption is encrypt with key 1, decrypt with key 2, encrypt with key 3; decryption
// the reverse. One object is one direction of a connection, so its chaining values carry from packet to
// packet; identity files use the same form with fresh zero chaining values.
#pragma once

#include <memory>

#include "connections/ssh/SshWire.h"

class CSshTripleDes {
public:
    enum class Direction { Encrypt, Decrypt };

    // key: 24 bytes (keys 1, 2 and 3); chaining values start at zero.
    CSshTripleDes(const BYTE* key, Direction direction);
    ~CSshTripleDes();
    CSshTripleDes(const CSshTripleDes&) = delete;
    CSshTripleDes& operator=(const CSshTripleDes&) = delete;

    // In place; length is a multiple of 8 (a shorter tail is left as it is).
    void Apply(BYTE* data, size_t length);

private:
    struct Schedules;
    std::unique_ptr<Schedules> m_schedules;
    Direction m_direction;
};
