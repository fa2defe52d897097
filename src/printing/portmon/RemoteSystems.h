// The remote systems the add-port wizard and the configuration sheet offer, and the defaults they fill
// in: the standard product remembers remote systems in the current user's registry, the Harlow variant
// takes its nodes from the host-connection setup files "quorb.ini" and "ziz.ini" (read only). Functions
// keep no state; they run on the thread of the dialog that calls them.
#pragma once

#include "platform/Types.h"

struct RemoteSystemVariant {
    bool harlow = false;
    bool hostSupportInstalled = false;
};

// Appends the hosts of the remote-system MRU, in stored order; their number.
int GetMRUHosts(CStringArray& hosts);
// Puts the host at the head of the remote-system MRU and the user at the head of the host's own list.
void AddRemoteSystem(const CString& host, const CString& user);
// The user last used with the host (Harlow: the node's "username"), else the logon name; at most 99
// characters.
CString GetHostUser(const RemoteSystemVariant& variant, const CString& host);
// The text up to its first space.
CString FirstWord(const CString& text);
// The queue proposed for a port: the port name's first word, as far as a queue can hold it (up to a
// control character, in whole letters within the bytes a port keeps), so that the pages take it.
CString DefaultQueue(const CString& portName);
// The default host-support command of a port: lp -c -d QUEUE %R;rm %R with the port's default queue,
// shortened so that the command fits in what a port keeps.
CString MakeDefaultHssCommand(const CString& portName);
bool IsNodeOnTcpIp(const RemoteSystemVariant& variant, const CString& node);
bool IsHostSupportAvailable(const RemoteSystemVariant& variant, const CString& host);
// Empties the list and appends the nodes of "quorb.ini" that are not local and reachable; their number.
int GetNodeList(const RemoteSystemVariant& variant, CStringArray& nodes);
// Moves the host to the head of the list and updates the remote printer host list under
// HKEY_LOCAL_MACHINE, only when that key already exists.
void AddRemotePrinterHost(const CString& host, const CString& user, CStringArray& hosts);
