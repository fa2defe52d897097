// The first-run registration of the installed emulators, keyboards and protocols: what an installer
// writes under HKEY_LOCAL_MACHINE "Software\Corvane\Quorbis 2007\Common" ("Emulators", "Keyboards",
// "protocols") and, for programs that others start by their Windows name, under
// "Software\Microsoft\Windows\CurrentVersion\App Paths", taken from the component table that ships
// with the installation (src/platform/data/installed-components.ini). The registry runs it when a
// process first opens its database; a marker value records which table the database holds, so it runs
// once per database and again only when the shipped table changes (as an upgrade would). Values are
// written over; nothing else is removed.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// One key below "Common" with the values to write.
struct InstalledComponentValue {
    CString name;
    DWORD type = 0;
    std::vector<BYTE> data;
};
struct InstalledComponentKey {
    CString path; // "Emulators\VT100"
    std::vector<InstalledComponentValue> values;
};

// The key that holds the components and the marker value, below HKEY_LOCAL_MACHINE.
inline constexpr const char* kInstalledComponentsRoot = "Software\\Corvane\\Quorbis 2007\\Common";
inline constexpr const char* kInstalledComponentsMarker = "Installed Components";

// The component table of this installation (text of installed-components.ini).
const char* InstalledComponentsData();

// Parses a component table. On bad input returns false with a message naming the line.
bool ParseInstalledComponents(const CString& text, std::vector<InstalledComponentKey>& keys, CString& error);

// Registers a component table unless the marker says this database already holds it; `force` registers
// anyway (a repair). TRUE when the table is registered, FALSE when it does not parse or a write failed
// (the marker is then not set, so the next process tries again).
BOOL RegisterInstalledComponents(const CString& table, bool force);
// The same with the installation's own table.
BOOL RegisterInstalledComponents(bool force = false);
