// The port monitor driven by the spooler host: its port list, documents through a port, the queue of
// spooled jobs and the spooler thread that delivers them to a daemon on loopback, retrying refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "FakeLpd.h"
#include "MonitorState.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/SpoolerHost.h"
#include "platform/Synchronization.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

namespace {

const char* const kMonitor = "Quorbis 2007 Remote Printer Port";

void AddPort(const CString& name, const CString& host, const CString& type, const CString& queue) {
    const CString key = MonitorRegistryPath(kMonitor) + "\\" + name;
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Description", REG_SZ, "Outputs to Remote Printer", 0, 0);
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ, host.c_str(), 0, 0);
    if (!type.empty())
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "HostType", REG_SZ, type.c_str(), 0, 0);
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "User", REG_SZ, "tester", 0, 0);
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Queue", REG_SZ, queue.c_str(), 0, 0);
}

std::vector<CString> Files(const CString& folder) {
    std::vector<CString> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The LPR library takes the daemon's port from the environment when the process first uses it, and any
// test that loads the monitor does (its spooler thread starts): one daemon serves every test of the
// program, named before the first test runs.
class DaemonEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        daemon = std::make_unique<FakeLpd>();
        setenv("QRT_LPD_PORT", std::to_string(daemon->Port()).c_str(), 1);
    }
    void TearDown() override { daemon.reset(); }
    static inline std::unique_ptr<FakeLpd> daemon;
};
[[maybe_unused]] ::testing::Environment* const g_daemon =
    ::testing::AddGlobalTestEnvironment(new DaemonEnvironment);

class PortMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearMonitorState();
        daemon.Reset();
        spool = qrt::test::TestHome() + "/spool/";
        std::filesystem::create_directories(spool);
        SetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ, spool.c_str(), 0, 1);
        AddPort("laser", "127.0.0.1", "LPR", "lp");
        AddPort("hostprinter", "pc9", "hss", "");
    }

    bool Print(const CString& port, const std::string& bytes, DWORD jobId) {
        size_t offset = 0;
        return host.PrintDocument(port.c_str(), "Office Laser", jobId, "Quarterly report",
                                  [&](char* buffer, size_t capacity) {
                                      const size_t n = std::min(capacity, bytes.size() - offset);
                                      bytes.copy(buffer, n, offset);
                                      offset += n;
                                      return n;
                                  });
    }

    // The loaded monitor's ports: name -> description.
    std::map<CString, CString> ListedPorts() {
        std::map<CString, CString> ports;
        DWORD needed = 0, returned = 0;
        host.Monitor().pfnEnumPorts(nullptr, 2, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed);
        if (host.Monitor().pfnEnumPorts(nullptr, 2, buffer.data(), needed, &needed, &returned))
            for (DWORD i = 0; i < returned; ++i) {
                const auto& info = reinterpret_cast<const PORT_INFO_2*>(buffer.data())[i];
                ports[info.pPortName] = info.pDescription;
            }
        return ports;
    }

    std::unique_ptr<CStringArray> QueuedJobs() {
        return std::unique_ptr<CStringArray>(
            EnumRegKey(HKEY_LOCAL_MACHINE, "PcToUnixPrinting\\SpoolJobs", 1));
    }

    FakeLpd& daemon = *DaemonEnvironment::daemon;
    CSpoolerHost host;
    CString spool;
};

TEST_F(PortMonitorTest, InitialisationNeedsATable) {
    HMODULE module = LoadLibrary("QRTPMON.DLL");
    ASSERT_NE(module, nullptr);
    auto initialise =
        reinterpret_cast<PFN_InitializeMonitorEx>(GetProcAddress(module, "InitializeMonitorEx"));
    CString path = MonitorRegistryPath(kMonitor);
    EXPECT_FALSE(initialise(path.data(), nullptr));
    FreeLibrary(module);
}

TEST_F(PortMonitorTest, EnumPortsReportsTheSizeNeededAndPacksStrings) {
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(host.Monitor().pfnEnumPorts(nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    const CString monitor = kMonitor;
    const DWORD expected = 2 * sizeof(PORT_INFO_2) + std::strlen("laser") + std::strlen("hostprinter") +
                           2 * (monitor.size() + std::strlen("Outputs to Remote Printer")) + 6;
    EXPECT_EQ(needed, expected);

    std::vector<BYTE> buffer(needed);
    EXPECT_FALSE(host.Monitor().pfnEnumPorts(nullptr, 2, buffer.data(), needed - 1, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(host.Monitor().pfnEnumPorts(nullptr, 2, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 2u);
    auto* ports = reinterpret_cast<PORT_INFO_2*>(buffer.data());
    std::set<CString> names = {ports[0].pPortName, ports[1].pPortName};
    EXPECT_EQ(names, (std::set<CString>{"hostprinter", "laser"}));
    EXPECT_STREQ(ports[0].pMonitorName, kMonitor);
    EXPECT_STREQ(ports[1].pDescription, "Outputs to Remote Printer");
    EXPECT_EQ(ports[0].fPortType, PORT_TYPE_WRITE);

    ASSERT_TRUE(host.Monitor().pfnEnumPorts(nullptr, 1, nullptr, 0, &needed, &returned) == FALSE);
    std::vector<BYTE> small(needed);
    ASSERT_TRUE(host.Monitor().pfnEnumPorts(nullptr, 1, small.data(), needed, &needed, &returned));
    EXPECT_EQ(returned, 2u);
}

TEST_F(PortMonitorTest, DocumentIsQueuedDeliveredByteExactAndMarkedSent) {
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(Print("laser", bytes, 41));
    EXPECT_EQ(GetJobControl("Office Laser", 41), JOB_CONTROL_SENT_TO_PRINTER);
    const auto jobs = daemon.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0] == bytes);
    host.Unload(); // ends the spooler thread after its pass
    EXPECT_EQ(QueuedJobs(), nullptr);
    EXPECT_TRUE(Files(spool).empty());
}

TEST_F(PortMonitorTest, EmptyDocumentQueuesNothingYetCountsAsSent) {
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    ASSERT_TRUE(Print("laser", "", 5));
    EXPECT_EQ(GetJobControl("Office Laser", 5), JOB_CONTROL_SENT_TO_PRINTER);
    EXPECT_EQ(QueuedJobs(), nullptr);
    EXPECT_TRUE(Files(spool).empty());
}

TEST_F(PortMonitorTest, JobDeletedWhileItsOutputComesLeavesNothingBehind) {
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    int calls = 0;
    EXPECT_TRUE(host.PrintDocument("laser", "Office Laser", 9, "Draft", [&](char* buffer, size_t capacity) {
        if (++calls == 1) {
            std::memset(buffer, 'x', capacity);
            return capacity;
        }
        SetJob("Office Laser", 9, JOB_CONTROL_DELETE);
        return size_t{0};
    }));
    EXPECT_EQ(GetJobControl("Office Laser", 9), JOB_CONTROL_DELETE);
    host.Unload();
    EXPECT_EQ(QueuedJobs(), nullptr);
    EXPECT_TRUE(Files(spool).empty());
}

TEST_F(PortMonitorTest, PortEntriesRefuseWhatDoesNotFitTheDocumentState) {
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    const MONITOR& m = host.Monitor();
    HANDLE port = nullptr;
    CString name = "laser", printer = "P", unknown = "LASER";
    EXPECT_FALSE(m.pfnOpenPort(unknown.data(), &port)); // names compare exactly
    ASSERT_TRUE(m.pfnOpenPort(name.data(), &port));
    ASSERT_TRUE(m.pfnStartDocPort(port, printer.data(), 1, 1, nullptr));
    EXPECT_FALSE(m.pfnStartDocPort(port, printer.data(), 2, 1, nullptr));
    HANDLE again = nullptr;
    EXPECT_FALSE(m.pfnOpenPort(name.data(), &again));
    BYTE buffer[4];
    DWORD read = 99;
    EXPECT_FALSE(m.pfnReadPort(port, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
    DWORD written = 0;
    EXPECT_TRUE(m.pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>("abc")), 3, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(m.pfnClosePort(port)); // ends the open document: queued
    EXPECT_EQ(daemon.WaitForJobs(1).at(0), "abc");

    int boxes = 0;
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const CString&, const CString& caption, UINT) {
            ++boxes;
            EXPECT_EQ(caption, "Printing Error");
            return IDOK;
        });
    EXPECT_FALSE(m.pfnEndDocPort(reinterpret_cast<HANDLE>(0x1234)));
    EXPECT_EQ(boxes, 1);
    SetMessageBoxHandler(previous);
}

TEST_F(PortMonitorTest, TraceLogFollowsEachWorkerThroughThePortListLock) {
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    HANDLE port = nullptr;
    CString unknown = "nosuch";
    EXPECT_FALSE(host.Monitor().pfnOpenPort(unknown.data(), &port));
    char windows[MAX_PATH] = {};
    GetWindowsDirectory(windows, sizeof windows);
    const std::string log = qrt::test::ReadFile(std::string(windows) + "/QRTPMON.LOG");
    EXPECT_EQ(log.rfind("InitializeMonitorEx (", 0), 0u) << log; // made anew by the initialisation
    // The spooler thread started by the load writes its lines (its own, its events' names) whenever it
    // runs, outside the lock: the worker's lines are followed without them.
    std::string worker;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("SPOOLER\t", 0) != 0 && line.rfind("QuorbisPortMonitorSpooler", 0) != 0)
            worker += line + "\n";
    EXPECT_NE(
        worker.find("  Entering port list lock\r\n  Entered port list lock\r\nOpenPort (nosuch)\r\n"
                    "Leaving OpenPort (FALSE)\r\n  Leaving port list lock\r\n  Left port list lock\r\n"),
        std::string::npos)
        << log;
}

TEST_F(PortMonitorTest, RefusedJobStaysQueuedWithAnErrorLineAndIsDeliveredLater) {
    daemon.Refuse(true);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    ASSERT_TRUE(Print("laser", "retry me\n", 7));
    ASSERT_TRUE(daemon.WaitForConnections(1));
    host.Unload();
    auto jobs = QueuedJobs();
    ASSERT_NE(jobs, nullptr);
    ASSERT_EQ(jobs->size(), 1u);
    EXPECT_EQ(jobs->at(0).substr(0, 3), "LPR");
    DWORD printType = 0;
    GetRegValue(HKEY_LOCAL_MACHINE, ("PcToUnixPrinting\\SpoolJobs\\" + jobs->at(0)).c_str(), "PrintType",
                REG_DWORD, &printType, 0, 1);
    EXPECT_EQ(printType, 9u);
    EXPECT_NE(qrt::test::ReadFile(spool + "Error.log")
                  .find("]: Error 1010 sending print job to host 127.0.0.1, "
                        "queue lp\r\n"),
              std::string::npos);
    EXPECT_EQ(qrt::test::ReadFile(spool + jobs->at(0)), "retry me\n");
    EXPECT_TRUE(daemon.WaitForJobs(0).empty());
    // The entry says why it waits, and whose document it is, for the program that printed it.
    const CString key = "PcToUnixPrinting\\SpoolJobs\\" + jobs->at(0);
    CString status, printer;
    DWORD jobId = 0;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Status", REG_SZ + REG_CSTRING, &status, 0, 1);
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Printer", REG_SZ + REG_CSTRING, &printer, 0, 1);
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "JobId", REG_DWORD, &jobId, 0, 1);
    EXPECT_EQ(status, "Error 1010 sending print job to host 127.0.0.1, queue lp");
    EXPECT_EQ(printer, "Office Laser");
    EXPECT_EQ(jobId, 7u);

    // The queue survives the monitor: the first pass of the next start delivers it.
    daemon.Refuse(false);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    EXPECT_EQ(daemon.WaitForJobs(1).at(0), "retry me\n");
    host.Unload();
    EXPECT_EQ(QueuedJobs(), nullptr);
}

TEST_F(PortMonitorTest, QueueEntriesWithoutFilesOrWithUnsafeSettingsAreNeverSent) {
    const CString jobs = "PcToUnixPrinting\\SpoolJobs\\";
    SetRegValue(HKEY_LOCAL_MACHINE, (jobs + "LPRGONE.TMP").c_str(), "Host", REG_SZ, "127.0.0.1", 0, 1);
    qrt::test::WriteFile(spool + "LPRBAD.TMP", "x");
    for (auto [name, value] : {std::pair{"Host", "-oProxy"}, {"Queue", "lp"}, {"User", "tester"}})
        SetRegValue(HKEY_LOCAL_MACHINE, (jobs + "LPRBAD.TMP").c_str(), name, REG_SZ, value, 0, 1);
    qrt::test::WriteFile(spool + "LPRBLANK.TMP", "x");
    for (auto [name, value] : {std::pair{"Host", "127.0.0.1"}, {"Queue", "lp"}, {"User", "J Doe"}})
        SetRegValue(HKEY_LOCAL_MACHINE, (jobs + "LPRBLANK.TMP").c_str(), name, REG_SZ, value, 0, 1);
    SetRegValue(HKEY_LOCAL_MACHINE, (jobs + "..").c_str(), "Host", REG_SZ, "127.0.0.1", 0, 1);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    host.Unload();
    auto left = QueuedJobs();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(*left, (CStringArray{"LPRBAD.TMP", "LPRBLANK.TMP"})); // kept for a later pass, never sent
    EXPECT_TRUE(daemon.WaitForJobs(0).empty());
    // Why they wait is logged and kept in each entry, as for any job the host did not take.
    const std::string log = qrt::test::ReadFile(spool + "Error.log");
    EXPECT_NE(log.find("]: Error 1003 connecting to host -oProxy, queue lp: The host name \"-oProxy\" begins "
                       "with \"-\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("]: Error 1016 setting user, host 127.0.0.1, queue lp\r\n"), std::string::npos) << log;
    CString status;
    GetRegValue(HKEY_LOCAL_MACHINE, (jobs + "LPRBLANK.TMP").c_str(), "Status", REG_SZ + REG_CSTRING, &status,
                0, 1);
    EXPECT_EQ(status, "Error 1016 setting user, host 127.0.0.1, queue lp");
}

// A port may hold a host stored before names were judged as they are now (a port after a colon, a part
// longer than a name may have): the port list says that it cannot print and why, and a job printed
// through it waits saying the same, in the log and in its entry, where its printing program reads it.
TEST_F(PortMonitorTest, AHostStoredBeforeItsJudgementSaysWhyNothingPrints) {
    const std::string longPart = std::string(64, 'a') + ".example";
    AddPort("withport", "127.0.0.1:515", "LPR", "lp");
    AddPort("longpart", longPart, "LPR", "lp");
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    auto ports = ListedPorts();
    const CString portWords = "ends in a port (\":515\"); a host name holds none: type the host alone";
    EXPECT_TRUE(ports["withport"].starts_with("Cannot print: The host name \"127.0.0.1:515\" " + portWords))
        << ports["withport"];
    EXPECT_NE(ports["longpart"].find("has a part of 64 characters"), CString::npos) << ports["longpart"];
    for (const char* name : {"withport", "longpart"}) {
        EXPECT_TRUE(ports[name].ends_with("Configure this port to change its host.")) << ports[name];
        EXPECT_EQ(ports[name].find("(Configure)"), CString::npos) << ports[name];
    }
    EXPECT_EQ(ports["laser"], "Outputs to Remote Printer");

    ASSERT_TRUE(Print("withport", "never sent\n", 12));
    const CString key = "PcToUnixPrinting\\SpoolJobs\\";
    CString status;
    const auto deadline = qrt::test::Deadline(30000);
    while (status.empty() && std::chrono::steady_clock::now() < deadline) {
        if (auto jobs = QueuedJobs(); jobs && jobs->size() == 1)
            GetRegValue(HKEY_LOCAL_MACHINE, (key + jobs->at(0)).c_str(), "Status", REG_SZ + REG_CSTRING,
                        &status, 0, 1);
        if (status.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // bounded polling of the entry
    }
    host.Unload();
    EXPECT_EQ(status,
              "Error 1003 connecting to host 127.0.0.1:515, queue lp: The host name \"127.0.0.1:515\" " +
                  portWords +
                  ", as a print server is reached at its printer service's own port. It "
                  "was not used.");
    EXPECT_NE(qrt::test::ReadFile(spool + "Error.log").find(status + "\r\n"), std::string::npos);
    EXPECT_TRUE(daemon.WaitForJobs(0).empty());
}

// A job that another spooler has claimed is left to it; once the claim is given up, it is delivered.
TEST_F(PortMonitorTest, JobClaimedByAnotherSpoolerIsNotSentTwice) {
    const CString name = "LPRCLAIM.TMP";
    qrt::test::WriteFile(spool + name, "claimed\n");
    const CString key = "PcToUnixPrinting\\SpoolJobs\\" + name;
    const DWORD printType = 9;
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "PrintType", REG_DWORD, &printType, 0, 1);
    for (auto [value, text] : {std::pair{"Host", "127.0.0.1"}, {"Queue", "lp"}, {"User", "tester"}})
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ, text, 0, 1);
    HANDLE claim = CreateMutex(nullptr, TRUE, ("QuorbisSpoolJob." + name).c_str());
    ASSERT_NE(claim, nullptr);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    host.Unload(); // after one pass
    EXPECT_TRUE(daemon.WaitForJobs(0).empty());
    ASSERT_NE(QueuedJobs(), nullptr);

    ReleaseMutex(claim);
    CloseHandle(claim);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    EXPECT_EQ(daemon.WaitForJobs(1).at(0), "claimed\n");
    host.Unload();
    EXPECT_EQ(QueuedJobs(), nullptr);
}

// Entries of jobs that another spooler printed wait for that spooler: this one sends its own job only.
TEST_F(PortMonitorTest, EntriesOfOtherSpoolersJobsAreLeftToThem) {
    const CString name = "LPROTHER.TMP";
    qrt::test::WriteFile(spool + name, "not mine\n");
    const CString key = "PcToUnixPrinting\\SpoolJobs\\" + name;
    const DWORD printType = 9, jobId = 77;
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "PrintType", REG_DWORD, &printType, 0, 1);
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "JobId", REG_DWORD, &jobId, 0, 1);
    for (auto [value, text] :
         {std::pair{"Printer", "Elsewhere"}, {"Host", "127.0.0.1"}, {"Queue", "lp"}, {"User", "tester"}})
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ, text, 0, 1);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    ASSERT_TRUE(Print("laser", "mine\n", 12));
    EXPECT_EQ(daemon.WaitForJobs(1), std::vector<std::string>{"mine\n"});
    host.Unload();
    auto left = QueuedJobs();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(*left, CStringArray{name});
    EXPECT_EQ(daemon.WaitForJobs(2, 200).size(), 1u);
}

// A job that carries its print system's identity: an entry that another job left with the same
// printer and id (the print system forgot that job and gave its id again) is not this job's and stays,
// the job itself is recorded as delivered by its identity, and the forgotten one goes once adopted.
TEST_F(PortMonitorTest, JobsAreToldApartAndRecordedDeliveredByTheirIdentity) {
    const CString name = "LPRFORGOT.TMP";
    qrt::test::WriteFile(spool + name, "forgotten\n");
    const CString key = "PcToUnixPrinting\\SpoolJobs\\" + name;
    const DWORD printType = 9, jobId = 31;
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "PrintType", REG_DWORD, &printType, 0, 1);
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "JobId", REG_DWORD, &jobId, 0, 1);
    for (auto [value, text] : {std::pair{"Printer", "Office Laser"},
                               {"JobUuid", "urn:uuid:forgotten"},
                               {"Host", "127.0.0.1"},
                               {"Queue", "lp"},
                               {"User", "tester"}})
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ, text, 0, 1);
    SetJobIdentity("Office Laser", jobId, "urn:uuid:new");
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    ASSERT_TRUE(Print("laser", "new\n", jobId));
    EXPECT_EQ(daemon.WaitForJobs(1), std::vector<std::string>{"new\n"});
    host.Unload();
    auto left = QueuedJobs();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(*left, CStringArray{name});
    std::unique_ptr<CStringArray> days(EnumRegKey(HKEY_LOCAL_MACHINE, "PcToUnixPrinting\\Delivered", 1));
    ASSERT_NE(days, nullptr);
    ASSERT_EQ(days->size(), 1u);
    const CString day = "PcToUnixPrinting\\Delivered\\" + days->front();
    DWORD when = 0;
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, day.c_str(), "urn:uuid:new", REG_DWORD, &when, 0, 1), 4);
    EXPECT_NE(when, 0u);

    AdoptSpoolerJob("urn:uuid:forgotten");
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    EXPECT_EQ(daemon.WaitForJobs(2), (std::vector<std::string>{"new\n", "forgotten\n"}));
    host.Unload();
    EXPECT_EQ(QueuedJobs(), nullptr);
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, day.c_str(), "urn:uuid:forgotten", REG_DWORD, &when, 0, 1), 4);
}

TEST_F(PortMonitorTest, DeletingAPortAsksFirst) {
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    CString name = "laser";
    CString question;
    int answer = IDNO;
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const CString& text, const CString&, UINT) {
            question = text;
            return answer;
        });
    EXPECT_FALSE(host.Monitor().pfnDeletePort(nullptr, nullptr, name.data()));
    EXPECT_EQ(question, "Are you sure you want to remove remote printer 'laser' ?");
    HKEY key = nullptr;
    const CString portKey = MonitorRegistryPath(kMonitor) + "\\laser";
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, portKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    answer = IDYES;
    EXPECT_TRUE(host.Monitor().pfnDeletePort(nullptr, nullptr, name.data()));
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, portKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    HANDLE port = nullptr;
    EXPECT_FALSE(host.Monitor().pfnOpenPort(name.data(), &port));
    SetMessageBoxHandler(previous);
}

// Ports stored with a name or a value longer than the monitor reads back (made before the dialogs
// counted bytes): a name of 121 bytes, which sorts first, and a host of 100. The others are listed beside
// them and print; each of them is listed with the reason, prints nothing, is not configured (the box says
// why) and can be deleted.
TEST_F(PortMonitorTest, APortThatCannotBeReadHidesNoOtherAndCanBeDeleted) {
    CString longName = "a";
    for (int i = 0; i < 40; ++i)
        longName += "中";
    AddPort(longName, "127.0.0.1", "LPR", "lp");
    AddPort("wide", CString(100, 'h'), "LPR", "lp");
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    const MONITOR& m = host.Monitor();
    std::map<CString, CString> ports = ListedPorts();
    EXPECT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports["laser"], "Outputs to Remote Printer");
    EXPECT_EQ(
        ports[longName],
        "Cannot be read (its name is 121 bytes long, more than the 100 a port's name may have): delete this "
        "port and add it again");
    EXPECT_EQ(
        ports["wide"],
        "Cannot be read (its host is longer than the 99 bytes a port can hold): delete this port and add it "
        "again");
    EXPECT_TRUE(Print("laser", "beside them\n", 5));
    EXPECT_EQ(daemon.WaitForJobs(1).at(0), "beside them\n");

    std::vector<CString> boxes;
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const CString& text, const CString& caption, UINT) {
            boxes.push_back(caption + ": " + text);
            return IDYES;
        });
    for (CString name : {longName, CString("wide")}) {
        SCOPED_TRACE(name);
        HANDLE port = nullptr;
        EXPECT_FALSE(m.pfnOpenPort(name.data(), &port));
        EXPECT_FALSE(m.pfnConfigurePort(nullptr, nullptr, name.data()));
        EXPECT_TRUE(m.pfnDeletePort(nullptr, nullptr, name.data()));
    }
    SetMessageBoxHandler(previous);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0],
              "Configure Remote Printer Port: The port '" + longName +
                  "' cannot be read: its name is 121 bytes long, more than the 100 a port's name may "
                  "have.\n\nDelete it and add it again.");
    EXPECT_EQ(boxes[1], "Delete: Are you sure you want to remove remote printer '" + longName + "' ?");
    EXPECT_EQ(boxes[2], "Configure Remote Printer Port: The port 'wide' cannot be read: its host is longer "
                        "than the 99 bytes a port can hold.\n\nDelete it and add it again.");
    ports = ListedPorts();
    EXPECT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports.count("laser"), 1u);
    EXPECT_EQ(RegSubKeyNames(HKEY_LOCAL_MACHINE, MonitorRegistryPath(kMonitor).c_str()),
              (CStringArray{"hostprinter", "laser"}));
}

// Damage only the settings database itself can hold, stored there by hand: a port key named beyond a key
// name's 255 bytes (sorting first, so that a list that stopped at it would show nothing), and a host stored
// as a number. Each is listed as unreadable beside the good ones, which keep printing, and can be deleted.
TEST_F(PortMonitorTest, DamageStoredByHandIsListedAsUnreadableAndHidesNothing) {
    const CString longName = "a" + CString(299, 'n');
    const CString placeholder = "a" + CString(254, 'n');
    AddPort(placeholder, "127.0.0.1", "LPR", "lp");
    const std::string rename =
        "python3 -c 'import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); "
        "d.execute(\"UPDATE keys SET name=?, fold=? WHERE name=?\", (sys.argv[2], sys.argv[2].upper(), "
        "sys.argv[3])); d.commit()' '" + GetRegistryDatabasePath() + "' " + longName + " " + placeholder;
    ASSERT_EQ(std::system(rename.c_str()), 0);
    AddPort("numeric", "127.0.0.1", "LPR", "lp");
    const DWORD number = 1270001;
    SetRegValue(HKEY_LOCAL_MACHINE, (MonitorRegistryPath(kMonitor) + "\\numeric").c_str(), "Host", REG_DWORD,
                &number, sizeof number, 0);
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    std::map<CString, CString> ports = ListedPorts();
    EXPECT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[longName], "Cannot be read (its name is 300 bytes long, more than the 100 a port's name "
                               "may have): delete this port and add it again");
    EXPECT_EQ(ports["numeric"], "Cannot be read (its host is not stored as text): delete this port and add "
                                "it again");
    EXPECT_TRUE(Print("laser", "beside them\n", 5));
    EXPECT_EQ(daemon.WaitForJobs(1).at(0), "beside them\n");

    const MessageBoxHandler previous =
        SetMessageBoxHandler([](HWND, const CString&, const CString&, UINT) { return IDYES; });
    for (CString name : {longName, CString("numeric")}) {
        SCOPED_TRACE(name.substr(0, 10));
        HANDLE port = nullptr;
        EXPECT_FALSE(host.Monitor().pfnOpenPort(name.data(), &port));
        EXPECT_FALSE(host.Monitor().pfnConfigurePort(nullptr, nullptr, name.data()));
        EXPECT_TRUE(host.Monitor().pfnDeletePort(nullptr, nullptr, name.data()));
    }
    SetMessageBoxHandler(previous);
    EXPECT_EQ(RegSubKeyNames(HKEY_LOCAL_MACHINE, MonitorRegistryPath(kMonitor).c_str()),
              (CStringArray{"hostprinter", "laser"}));
}

// A port named with a backslash before the wizard refused one was stored as a key inside another ("back"
// holding "slash"): the outer one is listed with the reason, naming the port inside, prints nothing, and
// its delete removes both instead of failing as if the user lacked the rights.
TEST_F(PortMonitorTest, APortStoredInsideAnotherByABackslashIsListedAndDeletedWithIt) {
    AddPort("back\\slash", "127.0.0.1", "LPR", "lp");
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    const MONITOR& m = host.Monitor();
    std::map<CString, CString> ports = ListedPorts();
    EXPECT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports["back"], "Cannot be read (it holds the port 'back\\slash', whose name has a backslash): "
                             "delete this port and add it again");
    std::vector<CString> boxes;
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const CString& text, const CString& caption, UINT) {
            boxes.push_back(caption + ": " + text);
            return IDYES;
        });
    CString name = "back";
    HANDLE port = nullptr;
    EXPECT_FALSE(m.pfnOpenPort(name.data(), &port));
    EXPECT_TRUE(m.pfnDeletePort(nullptr, nullptr, name.data()));
    SetMessageBoxHandler(previous);
    EXPECT_EQ(boxes,
              (std::vector<CString>{"Delete: Are you sure you want to remove remote printer 'back' ?"}));
    EXPECT_EQ(ListedPorts().size(), 2u);
    EXPECT_EQ(RegSubKeyNames(HKEY_LOCAL_MACHINE, MonitorRegistryPath(kMonitor).c_str()),
              (CStringArray{"hostprinter", "laser"}));
}

} // namespace
