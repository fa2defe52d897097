// Printers and print jobs on file printers: raw jobs arrive byte for byte and only when their document
// ends, drawn jobs become PDF pages whose text a PDF reader finds, and the spooler's list and default
// printer calls follow their buffer rules.
#include "platform/ui/CDC.h"
#include "platform/ui/Printing.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            qrt::test::TestHome() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    void TearDown() override {
        for (const std::string& name : added)
            qrt::printing::RemoveFilePrinter(name);
        qrt::printing::SetDefaultPrinterName("");
    }
    void AddPrinter(const std::string& name, const std::string& path) {
        qrt::printing::AddFilePrinter(name, path);
        added.push_back(name);
    }
    std::string folder;
    std::vector<std::string> added;
};

// Runs a raw job; returns the job identifier (0 when it did not start).
DWORD RawJob(const std::string& printer, const std::string& data, bool end = true) {
    HANDLE handle = nullptr;
    std::string name = printer;
    if (!OpenPrinterA(name.data(), &handle, nullptr))
        return 0;
    char docName[] = "Raw test";
    char raw[] = "RAW";
    DOC_INFO_1A info{docName, nullptr, raw};
    DWORD job = StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(job, 0u);
    EXPECT_TRUE(StartPagePrinter(handle));
    // In two writes, to see that they append.
    const size_t half = data.size() / 2;
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(handle, const_cast<char*>(data.data()), static_cast<DWORD>(half), &written));
    EXPECT_EQ(written, half);
    EXPECT_TRUE(WritePrinter(handle, const_cast<char*>(data.data() + half),
                             static_cast<DWORD>(data.size() - half), &written));
    EXPECT_TRUE(EndPagePrinter(handle));
    if (end) {
        EXPECT_TRUE(EndDocPrinter(handle));
    }
    EXPECT_TRUE(ClosePrinter(handle));
    return job;
}

std::string AllBytes() {
    std::string data;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            data.push_back(static_cast<char>(b));
    return data;
}

TEST_F(PrintingTest, RawJobReachesAFilePrinterByteForByte) {
    const std::string data = AllBytes();
    const std::string byPath = folder + "/direct.prn";
    EXPECT_NE(RawJob("FILE:" + byPath, data), 0u);
    EXPECT_EQ(qrt::test::ReadFile(byPath), data);

    const std::string named = folder + "/named.prn";
    AddPrinter("Test Raw Printer", named);
    EXPECT_NE(RawJob("test raw printer", data), 0u) << "printer names compare without case";
    EXPECT_EQ(qrt::test::ReadFile(named), data);
    // A second job replaces the file's content.
    RawJob("Test Raw Printer", "second");
    EXPECT_EQ(qrt::test::ReadFile(named), "second");
}

TEST_F(PrintingTest, AbandonedRawJobsLeaveNothing) {
    const std::string path = folder + "/abandoned.prn";
    RawJob("FILE:" + path, "lost", false);
    EXPECT_FALSE(fs::exists(path));
    HANDLE handle = nullptr;
    std::string name = "FILE:" + path;
    ASSERT_TRUE(OpenPrinterA(name.data(), &handle, nullptr));
    DOC_INFO_1A info;
    ASSERT_NE(StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    DWORD written = 0;
    WritePrinter(handle, const_cast<char*>("x"), 1, &written);
    EXPECT_TRUE(AbortPrinter(handle));
    EXPECT_FALSE(EndDocPrinter(handle)) << "no document is open after an abort";
    ClosePrinter(handle);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(folder)) << "no spool file is left behind";
}

// Holds a pipe open for reading and writing (so that a writer's open never waits) and reads what
// arrives until `expected` bytes are there or 20 s have passed.
class PipeReader {
public:
    explicit PipeReader(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~PipeReader() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::string Read(size_t expected) {
        std::string data;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_fd >= 0 && data.size() < expected && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                data.append(buffer, static_cast<size_t>(n));
        }
        return data;
    }

private:
    int m_fd;
};

// A device or pipe as the output (/dev/null, a printer's device) is written in place, never replaced by
// a plain file; a pipe stands in for the device here.
TEST_F(PrintingTest, DeviceOutputIsWrittenInPlace) {
    const std::string pipe = folder + "/device";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeReader reader(pipe);
    const std::string data = AllBytes();
    EXPECT_NE(RawJob("FILE:" + pipe, data), 0u);
    EXPECT_EQ(reader.Read(data.size()), data);
    RawJob("FILE:" + pipe, "lost", false); // abandoned: the device stays where it was
    struct stat status {};
    ASSERT_EQ(::stat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "no part file is left beside it";
}

TEST_F(PrintingTest, FolderPrinterKeepsOneFilePerJob) {
    AddPrinter("Folder", folder + "/");
    DWORD first = RawJob("Folder", "one");
    DWORD second = RawJob("Folder", "two");
    ASSERT_NE(first, second);
    EXPECT_EQ(qrt::test::ReadFile(folder + "/job-" + std::to_string(first) + ".prn"), "one");
    EXPECT_EQ(qrt::test::ReadFile(folder + "/job-" + std::to_string(second) + ".prn"), "two");
}

TEST_F(PrintingTest, BadPrintersAndDocumentsAreRefused) {
    HANDLE handle = nullptr;
    char unknown[] = "No Such Printer Anywhere";
    EXPECT_FALSE(OpenPrinterA(unknown, &handle, nullptr));
    EXPECT_EQ(GetLastError(), 1801u);
    EXPECT_EQ(handle, nullptr);
    CDC dc;
    EXPECT_FALSE(dc.CreateDC(nullptr, unknown, nullptr, nullptr));

    std::string name = "FILE:" + folder + "/emf.prn";
    ASSERT_TRUE(OpenPrinterA(name.data(), &handle, nullptr));
    char emf[] = "NT EMF 1.008";
    DOC_INFO_1A info{nullptr, nullptr, emf};
    EXPECT_EQ(StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(StartDocPrinterA(handle, 3, reinterpret_cast<LPBYTE>(&info)), 0u);
    DWORD written = 1;
    EXPECT_FALSE(WritePrinter(handle, const_cast<char*>("x"), 1, &written)) << "no document started";
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(ClosePrinter(handle));
    EXPECT_FALSE(ClosePrinter(handle));
}

TEST_F(PrintingTest, PrinterListsFollowTheSpoolerBufferRules) {
    AddPrinter("List One", folder + "/one.prn");
    AddPrinter("List Two", folder + "/two.prn");
    DWORD needed = 0;
    DWORD returned = 7;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 1, nullptr, 0, &needed,
                               &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(returned, 0u);
    ASSERT_GT(needed, 2 * sizeof(PRINTER_INFO_1A));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 1, buffer.data(),
                              needed, &needed, &returned));
    ASSERT_GE(returned, 2u);
    const auto* level1 = reinterpret_cast<const PRINTER_INFO_1A*>(buffer.data());
    EXPECT_STREQ(level1[0].pName, "List One");
    EXPECT_STREQ(level1[1].pName, "List Two");

    qrt::printing::SetDefaultPrinterName("List Two");
    EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, 2, nullptr, 0, &needed, &returned);
    buffer.assign(needed, 0);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, 2, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    const auto* level2 = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    EXPECT_STREQ(level2->pPrinterName, "List Two");
    EXPECT_EQ(std::string(level2->pPortName), "FILE:" + folder + "/two.prn");
    EXPECT_TRUE(level2->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), 124u);

    DWORD size = 4;
    char name[32];
    EXPECT_FALSE(GetDefaultPrinterA(name, &size));
    EXPECT_EQ(size, 9u) << "the name and its terminating NUL";
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "List Two");
}

std::string PdfText(const std::string& pdf) {
    std::string command = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

TEST_F(PrintingTest, DrawnPagesBecomeAPdfDocument) {
    const std::string pdf = folder + "/drawn.pdf";
    AddPrinter("Pdf Printer", pdf);
    DEVMODEA landscape;
    landscape.dmFields = DM_ORIENTATION;
    landscape.dmOrientation = DMORIENT_LANDSCAPE;
    {
        CDC sideways;
        ASSERT_TRUE(sideways.CreateDC(nullptr, "Pdf Printer", nullptr, &landscape));
        EXPECT_GT(sideways.GetDeviceCaps(HORZRES), sideways.GetDeviceCaps(VERTRES));
    }
    CDC dc;
    ASSERT_TRUE(dc.CreateDC(nullptr, "Pdf Printer", nullptr, nullptr));
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 300);
    EXPECT_LT(dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    RECT printable;
    dc.GetClipBox(&printable);
    EXPECT_EQ(printable.right, dc.GetDeviceCaps(HORZRES));
    EXPECT_EQ(printable.bottom, dc.GetDeviceCaps(VERTRES));

    LOGFONTA lf;
    lf.lfHeight = -(300 * 12 / 72);
    SetLogFontFace(lf, "Courier New");
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* previous = dc.SelectObject(&font);
    DOCINFOA info;
    info.lpszDocName = "Quorbis test job";
    const int job = dc.StartDoc(&info);
    ASSERT_GT(job, 0);
    EXPECT_FALSE(fs::exists(pdf)) << "nothing reaches the printer before the document ends";
    const char* pages[] = {"First page of the job", "Second page of the job"};
    for (const char* text : pages) {
        ASSERT_GT(dc.StartPage(), 0);
        dc.TextOut(0, 0, text);
        dc.MoveTo(0, 100);
        dc.LineTo(1000, 100);
        ASSERT_GT(dc.EndPage(), 0);
    }
    EXPECT_GT(dc.EndDoc(), 0);
    dc.SelectObject(previous);

    const std::string bytes = qrt::test::ReadFile(pdf);
    ASSERT_EQ(bytes.substr(0, 5), "%PDF-");
    const std::string text = PdfText(pdf);
    const size_t first = text.find(pages[0]);
    const size_t pageBreak = text.find('\f');
    const size_t second = text.find(pages[1]);
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, pageBreak);
    EXPECT_LT(pageBreak, second) << "one text per page";

    // A document without pages prints nothing; an aborted one neither.
    fs::remove(pdf);
    ASSERT_GT(dc.StartDoc("Empty"), 0);
    EXPECT_GT(dc.EndDoc(), 0);
    EXPECT_FALSE(fs::exists(pdf));
    ASSERT_GT(dc.StartDoc("Aborted"), 0);
    dc.StartPage();
    dc.TextOut(0, 0, "gone");
    EXPECT_GT(dc.AbortDoc(), 0);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(dc.EndPage(), SP_ERROR);
}

} // namespace
