// The server's settings under the current user's product root, key "UnixToPcPrinting": the values the
// server has always kept (spool directory, job counter, default printer font, start-up and trace
// values, per-printer queue names) and the network limits that guard it: the address and port it
// listens on, the hosts it accepts jobs from, job size limits and a connection limit.
#pragma once

#include <vector>

#include "platform/Types.h"
#include "platform/ui/Fonts.h"

namespace qrt::lpd {

inline constexpr const char* kSettingsKey = "UnixToPcPrinting";

// The RFC 1179 port, which needs privileges; an unprivileged process listens on kUserPort instead.
inline constexpr int kPrivilegedPort = 515;
inline constexpr int kUserPort = 5515;

struct NetworkSettings {
    CString listenAddress = "0.0.0.0"; // "ListenAddress"
    int port = 0;                      // "Port"; 0 = 515 for root, else kUserPort
    // "AllowedHosts": names or addresses separated by blanks or commas; "*" admits every host. Only the
    // local machine by default: hosts are let in by the user.
    CString allowedHosts = "127.0.0.1 ::1 localhost";
    ULONGLONG maxJobBytes = 256ull << 20;   // "MaxJobSize": bytes of all data files of one job
    ULONGLONG maxControlBytes = 1ull << 20; // "MaxControlFileSize"
    int maxConnections = 128;               // "MaxConnections"
    // Not settings: what keeps a peer from holding connections (see CWinsockJobWnd::Limits), and the
    // share of the connection limit that one host may take (in percent).
    DWORD lineTimeoutMs = 20000;
    DWORD dataWindowMs = 60000;
    ULONGLONG minWindowBytes = 1024;
    int hostSharePercent = 25;
};

// Whether two settings have the same stored values.
bool SameStoredSettings(const NetworkSettings& a, const NetworkSettings& b);
NetworkSettings ReadNetworkSettings();
void WriteNetworkSettings(const NetworkSettings& settings);
// The port to listen on when the setting is 0.
int DefaultPort();

DWORD ReadDword(const char* value, DWORD fallback, const CString& subKey = kSettingsKey);
void WriteDword(const char* value, DWORD data, const CString& subKey = kSettingsKey);
CString ReadString(const char* value, const CString& fallback, const CString& subKey = kSettingsKey);
void WriteString(const char* value, const CString& data, const CString& subKey = kSettingsKey);
void DeleteValue(const char* value, const CString& subKey = kSettingsKey);

// The trace file when "TraceFile" names none: beside the settings.
CString DefaultTraceFile();

// Why the settings must not be taken: run as root (a user's own settings reach root through sudo -E, which
// keeps the user's $HOME), the server takes only settings root owns: their folder and its files root's,
// writable by nobody else, and so is every folder above it (a shared folder such as /tmp where nobody can
// move root's folder away is fine). Empty when they may be taken (always, when not run as root).
CString UntrustedSettings();

} // namespace qrt::lpd
