// A message as a list of byte strings, for the requests, replies and notices that the suite's processes
// exchange over an IpcConnection (automation calls, DDE conversations). Each field is a 32-bit
// little-endian length and that many bytes, so text with NUL bytes travels whole.
#pragma once

#include <vector>

#include "platform/Types.h"

namespace qrt {

using IpcFields = std::vector<CString>;

std::vector<BYTE> EncodeIpcFields(const IpcFields& fields);
// FALSE (fields left empty) for a message that is not a whole list: a length running past the end.
bool DecodeIpcFields(const std::vector<BYTE>& message, IpcFields& fields);
// How many fields the message holds, found without making them; kNotIpcFields for one that is not a
// whole list. A receiver that takes only a few fields refuses a longer list before it costs memory
// (each field, even an empty one, is a string of its own once decoded).
inline constexpr size_t kNotIpcFields = static_cast<size_t>(-1);
size_t CountIpcFields(const std::vector<BYTE>& message);

// A running terminal session serves automation and DDE on the socket name "qrtterm.<process id>".
inline constexpr char kTerminalSocketPrefix[] = "qrtterm.";
// The LPD server serves its document's automation class on "qrtlpd.<process id>".
inline constexpr char kLpdServerSocketPrefix[] = "qrtlpd.";

} // namespace qrt
