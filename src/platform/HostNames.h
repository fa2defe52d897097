// Host-name look-ups for the host access lists: a name's canonical name and all its IPv4 addresses, and
// the name that an address's reverse entry gives. The look-ups block the calling thread.
//
// A reverse entry is whatever the owner of the address's network chose to publish: callers that decide
// on access confirm it with a forward look-up of the name before they trust it.
//
// Tests replace the name service with SetHostNameResolver.
#pragma once

#include <functional>
#include <optional>

#include "platform/Types.h"

struct HostNameEntry {
    CString officialName;   // the canonical name
    CStringArray addresses; // dotted IPv4 addresses, in the name service's order
};

// Forward look-up of a name; FALSE when the name service knows none (the entry is then untouched).
BOOL LookUpHostName(const CString& name, HostNameEntry* entry);
// Reverse look-up of a dotted IPv4 address; the entry's addresses hold the address itself.
BOOL LookUpHostAddress(const CString& address, HostNameEntry* entry);

// reverse false: the query is a name; true: a dotted address.
using HostNameResolver = std::function<BOOL(bool reverse, const CString& query, HostNameEntry* entry)>;
// Replaces the name service; an empty resolver restores the system's. Returns the one it replaces.
HostNameResolver SetHostNameResolver(HostNameResolver resolver);

// The ASCII form in which the name system writes a name of another script ("bücher.example" gives
// "xn--bcher-kva.example"), for a message that tells the user what to type: "" when the name holds a
// character that no name of any script has (a symbol such as the euro sign, a byte that begins no UTF-8
// character). No answer in a program without the windowing layer, which installs the toolkit's conversion
// as it loads.
std::optional<CString> AsciiHostNameForm(const CString& name);
using AsciiHostNameConverter = CString (*)(const CString& name);
void SetAsciiHostNameConverter(AsciiHostNameConverter converter);
