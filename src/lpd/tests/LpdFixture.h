// A server document in the test's home with file printers: "Raw Printer" (queue "lp", unformatted)
// whose jobs land as files in a folder, and an in-memory link that records what the server sends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lpd/CLpd95Doc.h"
#include "lpd/CWinsockJobWnd.h"
#include "lpd/LpdSettings.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"
#include "utils/LibraryStartup.h"
#include "utils/tests/RegistryFixture.h"

namespace qrt::lpd::test {

namespace fs = std::filesystem;

struct MemoryLink : ILpdLink {
    std::string sent;
    DWORD timer = 0; // 0: not set
    ULONGLONG now = 1000;
    bool Send(const void* data, size_t size) override {
        sent.append(static_cast<const char*>(data), size);
        return true;
    }
    void SetTimer(DWORD ms) override { timer = ms; }
    void KillTimer() override { timer = 0; }
    ULONGLONG Now() override { return now; }
    // Lets the clock run to the timer and fires it.
    void Expire(CWinsockJobWnd& receiver) {
        now += timer;
        receiver.TimerExpired();
    }
};

class LpdFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The server's stored settings (queues, job numbers, spool folder) are each test's own.
        qrt::test::DeleteTree(HKEY_CURRENT_USER, std::string(GetRegistryRoot()) + kSettingsKey);
        static int serial = 0;
        root = fs::path(qrt::test::TestHome()) / ("lpd" + std::to_string(++serial));
        fs::create_directories(root / "out");
        spool = (root / "spool").string();
        qrt::printing::AddFilePrinter("Raw Printer", (root / "out").string() + "/");
        document = std::make_unique<CLpd95Doc>();
        document->SetSpoolDirectory(spool);
        document->OnNewDocument();
        document->SetQueue({"Raw Printer", "lp", true});
    }
    void TearDown() override {
        document.reset();
        qrt::printing::RemoveFilePrinter("Raw Printer");
    }

    std::unique_ptr<CWinsockJobWnd> Receiver(MemoryLink& link, const CString& host = "client.example",
                                             CWinsockJobWnd::Limits limits = {}) {
        return std::make_unique<CWinsockJobWnd>(*document, link, host, limits);
    }
    // Feeds the bytes in blocks of the given size.
    static void Feed(CWinsockJobWnd& receiver, const std::string& bytes, size_t block = 4096) {
        for (size_t i = 0; i < bytes.size() && !receiver.Finished(); i += block)
            receiver.Receive(reinterpret_cast<const BYTE*>(bytes.data()) + i,
                             std::min(block, bytes.size() - i));
    }
    // Every printed job's bytes, in job order.
    std::vector<std::string> Printed() {
        EXPECT_TRUE(document->WaitUntilIdle(30000));
        std::vector<fs::path> files;
        for (auto& entry : fs::directory_iterator(root / "out"))
            files.push_back(entry.path());
        // "job-<id>.prn", the ids counted up by the process: ordered by number, not as text.
        const auto id = [](const fs::path& f) { return std::stoul(f.filename().string().substr(4)); };
        std::sort(files.begin(), files.end(),
                  [&](const fs::path& a, const fs::path& b) { return id(a) < id(b); });
        std::vector<std::string> jobs;
        for (auto& f : files)
            jobs.push_back(qrt::test::ReadFile(f.string()));
        return jobs;
    }
    size_t SpoolFiles() {
        size_t count = 0;
        if (fs::exists(spool))
            for ([[maybe_unused]] auto& entry : fs::directory_iterator(spool))
                ++count;
        return count;
    }
    static std::string Control(const std::string& host, const std::string& user,
                               const std::vector<std::string>& lines) {
        std::string text = "H" + host + "\nP" + user + "\n";
        for (auto& line : lines)
            text += line + "\n";
        return text;
    }
    // A whole job as RFC 1179 sends it: receive-job command, control file, then the data files.
    static std::string Job(const std::string& queue, const std::string& control,
                           const std::vector<std::pair<std::string, std::string>>& data) {
        std::string bytes = "\x02" + queue + "\n";
        bytes += "\x02" + std::to_string(control.size()) + " cfA123client\n" + control + std::string(1, '\0');
        for (auto& [name, content] : data)
            bytes +=
                "\x03" + std::to_string(content.size()) + " " + name + "\n" + content + std::string(1, '\0');
        return bytes;
    }

    fs::path root;
    std::string spool;
    std::unique_ptr<CLpd95Doc> document;
};

} // namespace qrt::lpd::test
