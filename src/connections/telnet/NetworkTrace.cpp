// The network trace file of the socket plug-ins.
#include "connections/telnet/NetworkTrace.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Sockets.h"
#include "platform/SpecialFolders.h"
#include "utils/LibraryStartup.h"

namespace {

std::mutex g_traceGuard; // serialises trace lines of all threads

bool TracingEnabled() {
    CString path = GetRegistryRoot() + "Common\\Emulators";
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG rc = RegQueryValueEx(key, "Enable Network Logging", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                              &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value != 0;
}

} // namespace

CString NetworkTracePath() {
    return GetApplicationDataFolder() + "/qrtnetw.log";
}

CString FormatNetworkTraceLine(const char* date, const char* time, int socket, int result, int error,
                               const char* event) {
    char head[160];
    std::snprintf(head, sizeof head, "%s %s -\tSocket(%d)\tRet(%d)\tErr(%d)  ", date, time, socket, result,
                  error);
    CString line = head;
    if (event && *event) {
        line += '\t';
        line += event;
    }
    line += '\n';
    return line;
}

void TraceNetworkEvent(int socket, int result, const char* event) {
    const int error = WSAGetLastError();
    if (!TracingEnabled())
        return;
    std::lock_guard lock(g_traceGuard);
    std::time_t now = std::time(nullptr);
    char date[16] = "";
    char time[16] = "";
    if (const std::tm* local = std::localtime(&now)) {
        std::strftime(date, sizeof date, "%m/%d/%y", local);
        std::strftime(time, sizeof time, "%H:%M:%S", local);
    }
    if (!CreatePrivateFolderPath(GetApplicationDataFolder()))
        return;
    // Never through a link at the trace's name, nor into another user's file: a trace is lost instead.
    AppendToFile(NetworkTracePath().c_str(), FormatNetworkTraceLine(date, time, socket, result, error, event),
                 TRUE);
}
