// Opening the TCP connection of a socket plug-in (Telnet, SSH): the host name looked up on a worker,
// the connect awaited without blocking, and meanwhile the calling thread's message queue kept moving, so
// that the connect-progress dialog paints and its Cancel (WM_TRANSPORT_CANCEL posted to the thread)
// ends the open within one 10 ms round. The look-up and the connect each get connect-timeout x 100
// rounds of 10 ms. WM_QUIT taken from the queue is posted again and ends the open as timed out.
#pragma once

#include "platform/Sockets.h"
#include "platform/Types.h"

enum class Pump { Continue, Quit, Cancelled };

// Takes one message of the calling thread's queue, as each round of a socket plug-in's waits does:
// WM_QUIT is posted again (Quit), WM_TRANSPORT_CANCEL ends the wait (Cancelled), others are dispatched.
Pump PumpOneMessage();

// Starts Windows Sockets 1.1 for the plug-in, the trace line first. False when it is not there.
bool StartWindowsSockets(const char* startTrace);

// The port to connect to: the configured one when not 0, else the service's port in the system's
// services table, else the fallback.
USHORT ProtocolPort(WORD configured, const char* service, USHORT fallback);

// Connects to the host (a dotted IPv4 address, or a name or IPv6 address to look up; the addresses of a
// name are tried in order until one accepts). Gives the connected socket, blocking, or INVALID_SOCKET
// with a TRANSPORT_ERROR_ code in error: HOST_NOT_FOUND, REFUSED, TIMED_OUT, CANCELLED or TRANSPORT.
SOCKET OpenHostConnection(const char* host, USHORT port, DWORD connectTimeoutSeconds, int& error);
