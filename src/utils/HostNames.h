// The one judgement of host names, wherever a name comes into the suite from outside (a command line, a
// link, a URL, a typed field): a name no connection can look up is refused with a reason instead of being
// stored, listed among the recent hosts and shown in every box that lists them.
//
// A host is written as a name ("host.example"), an IPv4 address ("10.0.0.7") or an IPv6 address ("::1",
// "fe80::1%eth0"). Where a port may follow (a URL's host part), an IPv6 address takes brackets
// ("[::1]:23"); a host name field holds the host alone, as the connection looks it up.
#pragma once

#include "platform/Types.h"

// Which characters a host name may hold, as every refusal of one for a character says it.
inline constexpr const char* kHostNameCharacters =
    "A host name may hold only letters, digits and the characters . - _ :";

// The longest host name in characters (a final dot aside), and the longest part between dots.
inline constexpr size_t kMaxHostNameLength = 253;
inline constexpr size_t kMaxHostLabelLength = 63;

// "" when the text is a host alone: a name within the name system's limits, an IPv4 address or a bare
// IPv6 address. Otherwise what is wrong with it, as a message for the user that quotes the text's
// beginning only: a control character, a character no host name has (a name holds ASCII letters, digits,
// ".", "-" and "_", an IPv6 address ":" too; a name of another script is typed in its "xn--" form, which
// the refusal of one says), a leading "-", an empty part between dots, a port after a colon, an address in
// brackets, a URL, a name too long. Every program that takes a host, the port monitor's printer hosts
// included, judges it by this one rule.
CString HostNameRefusal(const CString& host);
// Where a session's port goes, as the refusal above says it of a name that ends in one.
inline constexpr const char* kSessionPortAdvice = "set the port in the connection's settings (Configure)";
// The refusal above, whose words for a name that ends in a port say where the program that takes the name
// has its place for one ("choose the port as the Ping Service").
CString HostNameRefusalFor(const CString& host, const char* portAdvice);

// Whether a connection of the protocol looks its host name up: a serial line's or a modem's name is the
// user's own label, which the judgement above does not concern but for its control characters.
bool IsHostNameLookedUp(const CString& protocol);
// The judgement above for the host name of a connection of the protocol; for a label only that it holds
// no control character.
CString HostNameRefusal(const CString& host, const CString& protocol);

// The host part of a URL: a host as above, or a name or IPv4 address followed by ":PORT", or an IPv6
// address in brackets with or without ":PORT" (PORT 1 to 65535). "" with the host (without brackets) and
// the port (0 when none is given), or what is wrong with it, as above; host and port are then untouched.
CString HostAndPortRefusal(const CString& text, CString& host, WORD& port);
