// Registered messages broadcast between the user's programs of the suite: a program that joins (the
// terminal, the rules editor) hears what another one posts or sends to HWND_BROADCAST, and can answer
// the window that a broadcast names.
//
// Usage rules:
// - JoinMessageBroadcasts opens the process's endpoint, the socket "qrtmsg.<process id>" of IpcSocket.h
//   (private runtime folder, this user only, both ends checking the other's credentials), served by a
//   thread of its own. LeaveMessageBroadcasts closes it; a program calls it before it ends. A socket left
//   by a process that died is removed by the next broadcast that finds it.
// - Only registered messages (0xC000 to 0xFFFF) leave the process, and only while it has joined. They
//   travel by name, so both sides agree on the number; WPARAM and LPARAM travel as numbers. Other
//   processes receive them as posted messages, also when the sender used SendMessage (a send across
//   processes would let two programs that broadcast at once wait on each other).
// - A parameter that is a top-level window of the sender arrives as a stand-in window of the receiver:
//   IsWindow is TRUE until a message for it finds the sender gone, GetWindowThreadProcessId names the
//   sender's process, a registered message posted or sent to it reaches the real window (posted), and
//   ShowWindow and SetForegroundWindow on it restore and activate the real window. A number that happens to
//   equal a window handle of the sender is taken as that window.
// - A broadcast is at most kMaxBroadcastFrame bytes; a peer reaches at most kMaxBroadcastPeers others
//   with one broadcast, and a receiver keeps at most kMaxRemoteWindows stand-ins (the oldest goes).
#pragma once

#include "platform/Types.h"

namespace qrt {

inline constexpr size_t kMaxBroadcastFrame = 1024;
inline constexpr size_t kMaxBroadcastPeers = 256;
inline constexpr size_t kMaxRemoteWindows = 64;
inline constexpr char kBroadcastSocketPrefix[] = "qrtmsg.";

// FALSE with the last error when the endpoint cannot be made; TRUE when it is already open.
BOOL JoinMessageBroadcasts();
void LeaveMessageBroadcasts();

// Called by PostMessage and SendMessage for HWND_BROADCAST: hands a registered message to the other
// processes that joined; nothing when this one has not.
void BroadcastToOtherProcesses(UINT message, WPARAM wParam, LPARAM lParam);

// The registered message by which ShowWindow and SetForegroundWindow on a stand-in ask the real window's
// program to show (wParam: the SW_ command) and activate it; the windowing layer answers it.
UINT RemoteShowWindowMessage();
// Whether the window stands for a window of another process.
bool IsRemoteWindow(HWND window);
// The process a stand-in's window belongs to; 0 for any other window.
DWORD RemoteWindowProcess(HWND window);

} // namespace qrt
