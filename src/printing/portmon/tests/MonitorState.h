// What the port monitor keeps outside a test's own objects: its ports, its queue of jobs and the spool
// folder, the jobs recorded delivered, the remembered hosts and the node lists. A test that clears them
// first sees none of another test's, whatever ran before it in the process.
#pragma once

#include <filesystem>

#include "platform/ProfileFile.h"
#include "platform/SpoolerHost.h"
#include "support/TestSupport.h"
#include "utils/LibraryStartup.h"
#include "utils/tests/RegistryFixture.h"

inline void ClearMonitorState() {
    const std::string root = GetRegistryRoot();
    qrt::test::DeleteTree(HKEY_LOCAL_MACHINE, MonitorRegistryPath("Quorbis 2007 Remote Printer Port"));
    qrt::test::DeleteTree(HKEY_LOCAL_MACHINE, root + "PcToUnixPrinting");
    qrt::test::DeleteTree(HKEY_LOCAL_MACHINE, root + "Common\\Host Support");
    qrt::test::DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Corvane\\ZN95\\Remote Printer MRUHosts");
    qrt::test::DeleteTree(HKEY_CURRENT_USER, root + "Common\\Remote System MRU");
    std::filesystem::remove_all(qrt::test::TestHome() + "/spool");
    for (const char* file : {"quorb.ini", "ziz.ini"})
        std::filesystem::remove(ProfileFilePath(file));
}
