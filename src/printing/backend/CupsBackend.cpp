// qrtcupsbackend: the CUPS backend through which Linux printing reaches a remote printer port. A CUPS
// printer whose device is "quorbis:/PORT" hands each job to this program, which prints it through the
// port monitor's port PORT, as the print spooler would, and waits until the monitor's spooler thread has
// delivered it to the host's queue (the job leaves CUPS only once the remote queue acknowledged it).
//
// Arguments (CUPS backend convention): none to list the device; else job-id user title copies options
// [file], the job read from the file or standard input. Exit status 0 when delivered, 1 on failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Clock.h"
#include "platform/SpoolerHost.h"
#include "utils/RegistryHelpers.h"

namespace {

const char* const kMonitorLibrary = "QRTPMON.DLL";
const char* const kMonitorName = "Quorbis 2007 Remote Printer Port";
const char* const kScheme = "quorbis:";
// How often the queue is looked at while the spooler thread delivers (it retries every 10 seconds).
constexpr DWORD kQueueLookMs = 200;

// The port named by the device URI: "quorbis:/NAME" or "quorbis:NAME"; a port name is a plain name.
bool PortFromUri(const char* uri, CString& port) {
    if (!uri || std::strncmp(uri, kScheme, std::strlen(kScheme)) != 0)
        return false;
    const char* name = uri + std::strlen(kScheme);
    while (*name == '/')
        ++name;
    port = name;
    if (port.empty() || port.size() > 100)
        return false;
    for (unsigned char c : port)
        if (c < ' ' || c == '/' || c == '\\' || c == '%' || c == 0x7F)
            return false;
    return true;
}

bool QueueEmpty() {
    std::unique_ptr<CStringArray> jobs(EnumRegKey(HKEY_LOCAL_MACHINE, "PcToUnixPrinting\\SpoolJobs", 1));
    return !jobs || jobs->empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::printf("network quorbis \"Unknown\" \"Quorbis remote printer port\"\n");
        return 0;
    }
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }
    CString port;
    if (!PortFromUri(std::getenv("DEVICE_URI"), port)) {
        std::fprintf(stderr, "ERROR: the device URI must be quorbis:/PORT with a port name\n");
        return 1;
    }
    std::FILE* input = argc == 7 ? std::fopen(argv[6], "rb") : stdin;
    if (!input) {
        std::fprintf(stderr, "ERROR: cannot open %s\n", argv[6]);
        return 1;
    }
    const char* printer = std::getenv("PRINTER");
    const DWORD jobId = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));

    CSpoolerHost host;
    if (!host.Load(kMonitorLibrary, kMonitorName)) {
        std::fprintf(stderr, "ERROR: the port monitor could not be loaded\n");
        return 1;
    }
    std::fprintf(stderr, "STATE: +connecting-to-device\n");
    const BOOL printed = host.PrintDocument(
        port.c_str(), printer ? printer : "", jobId,
        [input](char* buffer, size_t capacity) { return std::fread(buffer, 1, capacity, input); });
    if (input != stdin)
        std::fclose(input);
    if (!printed || GetJobControl(printer ? printer : "", jobId) != JOB_CONTROL_SENT_TO_PRINTER) {
        std::fprintf(stderr, "ERROR: the job could not be spooled through port %s\n", port.c_str());
        return 1;
    }
    // The monitor's spooler thread delivers in the background and retries a host that refuses; this
    // process carries the thread, so it stays until every queued job has reached its queue.
    std::fprintf(stderr, "INFO: sending the job to the remote queue\n");
    while (!QueueEmpty())
        Sleep(kQueueLookMs);
    std::fprintf(stderr, "STATE: -connecting-to-device\n");
    return 0;
}
