// qrtports: the remote printer ports of the CUPS backend, made and changed where the backend reads them.
// It drives the port monitor as the print spooler's port pages would: it lists the ports and opens the
// monitor's add-port wizard, its configuration sheet and its delete question. The settings are those of
// the system settings folder (QRT_SYSTEM_HOME, else the folder chosen at build time), which the backend
// trusts only when root owns it: run as root.
//
//   qrtports                  lists the ports: name, device URI ("quorbis:/PORT") and description
//   qrtports add              the add-port wizard
//   qrtports configure PORT   the configuration sheet of a port
//   qrtports delete PORT      removes a port, after asking
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/SpecialFolders.h"
#include "platform/SpoolerHost.h"

#ifndef QRT_SYSTEM_SETTINGS_DIR
#define QRT_SYSTEM_SETTINGS_DIR "/var/lib/quorbis"
#endif

namespace {

const char* const kMonitorLibrary = "QRTPMON.DLL";
const char* const kMonitorName = "Quorbis 2007 Remote Printer Port";

constexpr const char* kUsage =
    "usage: qrtports [add | configure PORT | delete PORT]\n"
    "Lists the remote printer ports of the CUPS backend \"quorbis\", or opens the add-port wizard, the\n"
    "configuration sheet of a port or the question to delete it. Run as root: the backend uses only\n"
    "settings that root owns.\n";

struct Port {
    CString name;
    CString description;
};

// The monitor's ports; false when they could not be listed.
bool Ports(const MONITOR& monitor, std::vector<Port>& ports) {
    DWORD needed = 0, count = 0;
    monitor.pfnEnumPorts(nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (!monitor.pfnEnumPorts(nullptr, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count))
        return false;
    const auto* info = reinterpret_cast<const PORT_INFO_2*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        ports.push_back({info[i].pPortName, info[i].pDescription});
    return true;
}

// The device URI of a port, as lpadmin takes it and the backend lists it: characters other than
// letters, digits and "-._~" escaped as %XX.
CString DeviceUri(const CString& port) {
    CString uri = "quorbis:/";
    for (unsigned char c : port) {
        if (std::isalnum(c) || std::strchr("-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

int List(const std::vector<Port>& ports) {
    if (ports.empty())
        std::fprintf(stderr, "qrtports: there are no remote printer ports yet; \"qrtports add\" makes one\n");
    for (const Port& port : ports)
        std::printf("%s\t%s\t%s\n", port.name.c_str(), DeviceUri(port.name).c_str(), port.description.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    UseOnlyRootsOwnEnvironment();
    const char* command = argc > 1 ? argv[1] : "list";
    const bool needsPort = std::strcmp(command, "configure") == 0 || std::strcmp(command, "delete") == 0;
    if (argc > 3 || (needsPort && argc != 3) || (!needsPort && argc > 2) ||
        (!needsPort && std::strcmp(command, "add") != 0 && std::strcmp(command, "list") != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* system = std::getenv("QRT_SYSTEM_HOME");
    const char* folder = system && *system == '/' ? system : QRT_SYSTEM_SETTINGS_DIR;
    if (::geteuid() != 0)
        std::fprintf(stderr, "qrtports: not run as root; the CUPS backend refuses settings that root does "
                             "not own\n");
    // Root writes its settings, and the monitor its log, only where nobody else can put or change a file:
    // looked at before anything is made there, and again once the folder is made.
    const auto refused = [folder] {
        const CString why = UntrustedByRoot(folder);
        if (!why.empty())
            std::fprintf(
                stderr,
                "qrtports: the settings folder %s is refused: %s. Run as root, it uses only a folder "
                "of root's that nobody else may write (QRT_SYSTEM_HOME)\n",
                folder, why.c_str());
        return !why.empty();
    };
    if (refused())
        return 1;
    // Settings and their folder are made private to their owner.
    ::umask(077);
    ::setenv("QRT_HOME", folder, 1);
    // Named locks where the backends keep theirs, so that a spooler started here and theirs see each other.
    const CString runtime = CString(folder) + "/run";
    const bool made = ::mkdir(folder, 0700) == 0 || errno == EEXIST;
    if (refused())
        return 1;
    if (made && (::mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST))
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    CSpoolerHost host;
    if (!host.Load(kMonitorLibrary, kMonitorName)) {
        std::fprintf(stderr, "qrtports: the port monitor could not be loaded\n");
        return 1;
    }
    const MONITOR& monitor = host.Monitor();
    CString monitorName = kMonitorName;
    std::vector<Port> ports;
    if (!Ports(monitor, ports)) {
        std::fprintf(stderr, "qrtports: the ports could not be listed\n");
        return 1;
    }
    if (std::strcmp(command, "list") == 0)
        return List(ports);
    BOOL done = TRUE;
    if (std::strcmp(command, "add") == 0) {
        done = monitor.pfnAddPort(nullptr, nullptr, monitorName.data());
    } else {
        CString port = argv[2];
        if (std::none_of(ports.begin(), ports.end(), [&](const Port& p) { return p.name == port; })) {
            std::fprintf(stderr, "qrtports: there is no port \"%s\" (\"qrtports\" lists them)\n", argv[2]);
            return 1;
        }
        done = std::strcmp(command, "configure") == 0
                   ? monitor.pfnConfigurePort(nullptr, nullptr, port.data())
                   : monitor.pfnDeletePort(nullptr, nullptr, port.data());
        if (!done)
            std::fprintf(stderr, "qrtports: port \"%s\" unchanged\n", argv[2]);
    }
    return done ? 0 : 1;
}
