// Host access lists: an administrator restricts the hosts and URLs users reach with two lists of
// subkeys under the current user's <root>"Sentry": "Allowed" entries always pass, "Disallowed" entries
// are refused. A disallowed "ALL" refuses everything no allowed entry lets through, and a disallowed
// "http:", "ftp:", "telnet:", "gopher:" or "news:" refuses every URL of that scheme likewise. Before the
// terminal connects it asks NNValidateURL about "telnet://" + host; a refusal shows the "Protection
// failure" dialog with the rule that refused.
//
// An entry matches a URL when the hosts are the same host, the ports are equal and the directory is the
// entry's or lies below it; an entry's "AllowSubFolders" value excludes the folders below it (0 for an
// allowed entry, 1 for a disallowed one: they then let through, or refuse, only their own directory).
// Hosts are the same when a name of one equals a name of the other or they share an address: the
// names are the host as written (the "Sentry\Domain" "DomainName" appended to a name without a dot)
// and its canonical name; the addresses are all IPv4 addresses of the name (or the address written).
// A dotted address gets a name only from a reverse entry that the forward look-up of that name confirms,
// so nobody gets past the lists by publishing a reverse entry for their own address.
//
// The lists are read once per process. The lists and the look-up cache are process-wide; look-ups block
// the calling thread but run outside the locks, so a slow name holds up only the callers asking about
// that name.
#pragma once

#include "platform/Types.h"

extern "C" {

// Reads the lists and the domain (once per process).
void NNInitialise();
// TRUE when the URL may be reached. FALSE when a rule refuses it; with show not 0 the "Protection
// failure" dialog names the rule first.
BOOL NNValidateURL(LPCSTR url, BOOL show);
// Drops the lists and the look-up cache (the flags and the domain stay, as the lists are not read again).
void NNDeinitialise();
}

// The rule that refuses the URL ("ALL", the refused scheme or the matching disallowed entry), or "" when
// it may be reached: NNValidateURL without the dialog, which needs windows (qrtutilsui).
CString HostListRefusal(LPCSTR url);

// The first entry of the list that matches the URL, as listed, or "" (also for no list). listKey is the
// list's key below the root ("Sentry\Allowed" or "Sentry\Disallowed"), where "AllowSubFolders" is read.
CString FindHostListEntry(const CStringArray* list, const CString& url, const CString& listKey);

// The confirmed canonical name (or the text itself) and the first address (or "") of a host text.
void ResolveHost(const CString& text, CString& name, CString& address);
