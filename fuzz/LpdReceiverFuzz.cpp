// libFuzzer target for the LPD server's receiver: whatever a host sends on one connection (commands,
// subcommands, counts, control files and data files, cut anywhere) is read, answered, spooled and
// printed, and nothing is written or removed outside the spool folder and the printer's output. The
// spool lies two folders deep in the private home, beside files that must stay as they are, so that a
// name that climbs out of it is seen.
//
// The first byte cuts the rest into reads of 1 to 255 bytes (0: whole); its high bit makes the
// connection end by the peer's close before the server's timers run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "FuzzHome.h"
#include "lpd/CLpd95Doc.h"
#include "lpd/CWinsockJobWnd.h"
#include "platform/MessageBox.h"
#include "platform/ui/Printing.h"

namespace {

namespace fs = std::filesystem;

struct NullLink : qrt::lpd::ILpdLink {
    bool Send(const void*, size_t) override { return true; }
    void SetTimer(DWORD) override {}
    void KillTimer() override {}
    ULONGLONG Now() override { return now; }
    ULONGLONG now = 0;
};

std::string g_root;  // home/lpd
std::string g_spool; // home/lpd/a/spool
std::string g_out;   // the printer's output folder
std::string g_cache;
std::set<fs::path> g_baseline;

// Every path in the private home that is not the spool's or the printer's.
std::set<fs::path> Outside() {
    std::set<fs::path> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(qrt::fuzz::PrivateHome(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().string();
        // The toolkit's font caches are its own business.
        if (path.rfind(g_spool, 0) == 0 || path.rfind(g_out, 0) == 0 || path.rfind(g_cache, 0) == 0)
            continue;
        paths.insert(it->path());
    }
    return paths;
}

void RunConnection(const uint8_t* data, size_t size, size_t chunk, bool closeFirst) {
    auto document = std::make_unique<qrt::lpd::CLpd95Doc>();
    document->SetSpoolDirectory(g_spool.c_str());
    document->OnNewDocument();
    document->SetQueue({"Fuzz Raw", "lp", true});
    document->SetQueue({"Fuzz Text", "text", false});
    NullLink link;
    {
        qrt::lpd::CWinsockJobWnd receiver(*document, link, "client.example", {});
        for (size_t at = 0; at < size && !receiver.Finished();) {
            const size_t n = chunk ? std::min(chunk, size - at) : size - at;
            receiver.Receive(data + at, n);
            at += n;
        }
        if (!receiver.Finished()) {
            if (closeFirst) {
                receiver.PeerClosed();
            } else {
                // The peer stays silent: first the job-complete time passes, then the idle limit.
                link.now += qrt::lpd::CWinsockJobWnd::kJobCompleteMs;
                receiver.TimerExpired();
                link.now += qrt::lpd::CWinsockJobWnd::kIdleTimeoutMs;
                if (!receiver.Finished())
                    receiver.TimerExpired();
            }
        }
    }
    document->WaitUntilIdle(20000);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string home = qrt::fuzz::PrivateHome();
    g_root = home + "/lpd";
    g_spool = g_root + "/a/spool";
    g_out = g_root + "/out";
    g_cache = home + "/.cache";
    fs::create_directories(g_spool);
    fs::create_directories(g_out);
    for (const std::string& canary : {home + "/canary", g_root + "/canary", g_root + "/a/canary"})
        std::ofstream(canary) << "keep";
    SetMessageBoxHandler([](HWND, const CString&, const CString&, UINT) { return IDOK; });
    qrt::printing::AddFilePrinter("Fuzz Raw", (g_out + "/").c_str());
    qrt::printing::AddFilePrinter("Fuzz Text", (g_out + "/").c_str());
    // One good job first, so that the settings and job counter it leaves in the home are the baseline.
    using namespace std::string_literals;
    const std::string job = "\x02lp\n\x02" "21 cfA001host\nHhost\nPu\nldfA001host\n\0\x03" "3 dfA001host\nhi\n\0"s;
    RunConnection(reinterpret_cast<const uint8_t*>(job.data()), job.size(), 0, true);
    g_baseline = Outside();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t chunk = data[0] & 0x7F;
    const bool closeFirst = data[0] & 0x80;
    RunConnection(data + 1, size - 1, chunk, closeFirst);
    const std::set<fs::path> now = Outside();
    for (const fs::path& path : now)
        if (!g_baseline.count(path))
            __builtin_trap(); // written outside the spool
    for (const fs::path& path : g_baseline)
        if (!now.count(path))
            __builtin_trap(); // removed outside the spool
    std::error_code ignored;
    for (const std::string& folder : {g_spool, g_out}) {
        fs::remove_all(folder, ignored);
        fs::create_directories(folder, ignored);
    }
    return 0;
}
