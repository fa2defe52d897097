// The name system's limits on host names, checked where a name comes into the suite from outside (a
// command line, a link, a typed field): a name no host can have is refused with a reason instead of
// being stored, listed among the recent hosts and shown in every box that lists them.
#pragma once

#include "platform/Types.h"

// The longest host name in characters (a final dot aside), and the longest part between dots.
inline constexpr size_t kMaxHostNameLength = 253;
inline constexpr size_t kMaxHostLabelLength = 63;

// "" when the host name keeps to the limits (no control character, no port after a single colon);
// otherwise what is wrong with it, as a message for the user that quotes the name's beginning only.
CString HostNameRefusal(const CString& host);
