// Printers and print jobs on file printers: raw jobs arrive byte for byte and only when their document
// ends, drawn jobs become PDF pages whose text a PDF reader finds, and the spooler's list and default
// printer calls follow their buffer rules.
#include "platform/ui/CDC.h"
#include "platform/ui/Printing.h"

#include "platform/tests/OtherUsers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own under the test home, named after the test, so that files from
// different tests never meet; AddPrinter records each printer it adds so that TearDown can remove
// it.
class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            qrt::test::TestHome() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    // Removes every printer added through AddPrinter and clears the default printer, so that the
    // next test does not see them in its lists or as its default.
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
    // OpenPrinterA takes a writable char*, so the printer name is copied into a string of its own;
    // docName and raw are char arrays for the same reason, because DOC_INFO_1A holds non-const
    // pointers.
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
    // The data goes out in two writes of half each, e.g. "second" as "sec" then "ond", so the file
    // only matches if the second write appends to the first.
    EXPECT_TRUE(WritePrinter(handle, const_cast<char*>(data.data()), static_cast<DWORD>(half), &written));
    EXPECT_EQ(written, half);
    EXPECT_TRUE(WritePrinter(handle, const_cast<char*>(data.data() + half),
                             static_cast<DWORD>(data.size() - half), &written));
    EXPECT_TRUE(EndPagePrinter(handle));
    // With end false, the document is never ended and the handle is closed with it still open; the
    // job id is still returned.
    if (end) {
        EXPECT_TRUE(EndDocPrinter(handle));
    }
    EXPECT_TRUE(ClosePrinter(handle));
    return job;
}

// 768 bytes holding every byte value from 0 to 255 three times, so NULs, line ends and high bytes
// must all pass through unchanged.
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
    // A "FILE:" name prints straight to the path that follows it, with no printer added first.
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
    // The job is started and written to but never ended, so nothing may reach the path.
    RawJob("FILE:" + path, "lost", false);
    EXPECT_FALSE(fs::exists(path));
    HANDLE handle = nullptr;
    std::string name = "FILE:" + path;
    ASSERT_TRUE(OpenPrinterA(name.data(), &handle, nullptr));
    // Only the level matters here; the document is started, written to and then aborted.
    DOC_INFO_1A info;
    ASSERT_NE(StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    DWORD written = 0;
    WritePrinter(handle, const_cast<char*>("x"), 1, &written);
    // After the abort, the document is gone, so EndDocPrinter must fail and no output or spool
    // file may remain in the folder.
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
    // Polls in steps of 100 ms so that the deadline is checked even while nothing arrives; a
    // failed open (m_fd below 0) returns an empty string at once.
    std::string Read(size_t expected) {
        std::string data;
        const auto deadline = qrt::test::Deadline(20000);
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
    // The fifo takes the place of a device; the reader opens it before the job does, so the
    // printer's open has a reader on the other end.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeReader reader(pipe);
    const std::string data = AllBytes();
    EXPECT_NE(RawJob("FILE:" + pipe, data), 0u);
    EXPECT_EQ(reader.Read(data.size()), data);
    // An abandoned job on a device must neither replace the fifo with a plain file nor leave a
    // part file behind, which is what the next checks look for.
    RawJob("FILE:" + pipe, "lost", false); // abandoned: the device stays where it was
    struct stat status {};
    ASSERT_EQ(::stat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
    // The fifo must be the only entry left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "no part file is left beside it";
}

TEST_F(PrintingTest, FolderPrinterKeepsOneFilePerJob) {
    // A path ending in "/" makes this a folder printer, which writes each job to job-<id>.prn
    // inside that folder.
    AddPrinter("Folder", folder + "/");
    DWORD first = RawJob("Folder", "one");
    DWORD second = RawJob("Folder", "two");
    // Distinct ids are needed, or both jobs would name the same file.
    ASSERT_NE(first, second);
    EXPECT_EQ(qrt::test::ReadFile(folder + "/job-" + std::to_string(first) + ".prn"), "one");
    EXPECT_EQ(qrt::test::ReadFile(folder + "/job-" + std::to_string(second) + ".prn"), "two");
}

// A folder printer's folder is reached as every file the user names is: another user's link in /tmp
// standing for it leads the job nowhere, and the job does not start.
TEST_F(PrintingTest, AFolderPrinterIsNotLedByAnotherUsersLink) {
    // Giving the link to another user needs lchown on a link the test does not own, so the test
    // only runs as root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's link";
    const qrt::test::SharedFolders folders;
    const std::string link = folders["tmp/her-link"];
    fs::create_symlink(folders["private"], link);
    // lchown changes the owner of the link itself, not of the folder it points to.
    ASSERT_EQ(::lchown(link.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    AddPrinter("Led", link + "/");
    HANDLE handle = nullptr;
    std::string name = "Led";
    ASSERT_TRUE(OpenPrinterA(name.data(), &handle, nullptr));
    char docName[] = "Raw test";
    char raw[] = "RAW";
    DOC_INFO_1A info{docName, nullptr, raw};
    // The job must fail to start, and nothing may be written into the folder the link points to.
    EXPECT_EQ(StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    ClosePrinter(handle);
    EXPECT_TRUE(fs::is_empty(folders["private"]));
}

TEST_F(PrintingTest, BadPrintersAndDocumentsAreRefused) {
    HANDLE handle = nullptr;
    char unknown[] = "No Such Printer Anywhere";
    EXPECT_FALSE(OpenPrinterA(unknown, &handle, nullptr));
    EXPECT_EQ(GetLastError(), 1801u);
    EXPECT_EQ(handle, nullptr);
    CDC dc;
    // A printer DC for an unknown printer is refused too, not only OpenPrinterA.
    EXPECT_FALSE(dc.CreateDC(nullptr, unknown, nullptr, nullptr));

    std::string name = "FILE:" + folder + "/emf.prn";
    ASSERT_TRUE(OpenPrinterA(name.data(), &handle, nullptr));
    char emf[] = "NT EMF 1.008";
    DOC_INFO_1A info{nullptr, nullptr, emf};
    // A document whose datatype is not raw is refused, and so is info of level 3; neither leaves a
    // document open.
    EXPECT_EQ(StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(StartDocPrinterA(handle, 3, reinterpret_cast<LPBYTE>(&info)), 0u);
    // written starts at 1 so that the check below sees WritePrinter set it to 0 on failure.
    DWORD written = 1;
    EXPECT_FALSE(WritePrinter(handle, const_cast<char*>("x"), 1, &written)) << "no document started";
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(ClosePrinter(handle));
    // The handle is closed once already, so a second close of the same handle fails.
    EXPECT_FALSE(ClosePrinter(handle));
}

// A print server on a loopback port for one kind of answer to every request: none (the connection is
// closed once the request has come), or an IPP refusal with its status message.
class FakePrintServer {
public:
    explicit FakePrintServer(std::string refusal) : m_refusal(std::move(refusal)) {
        // The address is zeroed, so bind takes port 0 and the system picks a free port, which
        // getsockname then reads back; on any failure m_port stays 0 and no thread starts, which
        // the test's check on Port() catches.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakePrintServer() {
        // Serve polls in steps of 50 ms, so it sees m_stop within about that time and the join
        // returns.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    unsigned short Port() const { return m_port; }

private:
    // Takes one connection at a time: reads the whole request, answers only when a refusal is set
    // and the body is at least 8 bytes, then closes; with no refusal the client sees the
    // connection closed without an answer.
    void Serve() {
        while (!m_stop) {
            pollfd ready{m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const std::string request = ReadRequest(connection);
            // Bytes 4 to 7 of an IPP message are its request id, which the answer must echo for
            // the client to accept it.
            if (!m_refusal.empty() && request.size() >= 8)
                Answer(connection, request.substr(4, 4));
            ::close(connection);
        }
    }
    // The request's body (its IPP message), after its headers; a client that waits to be told to go on
    // is told so.
    static std::string ReadRequest(int connection) {
        std::string data;
        const auto deadline = qrt::test::Deadline(5000);
        bool continued = false;
        // Returns the body once the headers and the whole body have arrived, and an empty string
        // when the peer closes first or 5 s pass.
        while (std::chrono::steady_clock::now() < deadline) {
            const std::size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                // An absent "100-continue" gives npos, which is never below end, so the interim
                // answer is only sent when the header asks for it, and only once.
                if (!continued && data.find("100-continue") < end) {
                    continued = true;
                    const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
                    (void)!::write(connection, go.data(), go.size());
                }
                // Without the header, find gives npos and the test fails; with it, the number
                // starts 16 characters on, just past "Content-Length: ", e.g. a header end at 100
                // and a length of 20 need 124 bytes read.
                const std::size_t length = data.find("Content-Length: ");
                if (length < end &&
                    data.size() >= end + 4 + std::strtoul(data.c_str() + length + 16, nullptr, 10))
                    return data.substr(end + 4);
                // For a chunked body the first chunk's size line is skipped, e.g. "1a\r\n" after
                // the blank line, and the rest, trailing chunk markers included, is returned; the
                // IPP bytes the server needs lie at its start.
                if (data.find("\r\n0\r\n\r\n", end) != std::string::npos) // chunked: the whole of it
                    return data.substr(end + 4 + data.substr(end + 4).find("\r\n") + 2);
            }
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return {};
    }
    void Answer(int connection, const std::string& requestId) {
        // Each attribute is its tag byte, the name's length in two big-endian bytes, the name,
        // then the value's length the same way and the value.
        const auto attribute = [](char tag, const std::string& name, const std::string& value) {
            std::string bytes(1, tag);
            bytes += {static_cast<char>(name.size() >> 8), static_cast<char>(name.size() & 0xFF)};
            bytes += name;
            bytes += {static_cast<char>(value.size() >> 8), static_cast<char>(value.size() & 0xFF)};
            return bytes + value;
        };
        // IPP 2.0, server-error-not-accepting-jobs.
        std::string ipp = std::string("\x02\x00\x05\x06", 4) + requestId + "\x01";
        ipp += attribute('\x47', "attributes-charset", "utf-8");
        ipp += attribute('\x48', "attributes-natural-language", "en");
        ipp += attribute('\x41', "status-message", m_refusal);
        ipp += "\x03";
        // Connection: close and an exact Content-Length let the client read the whole answer and
        // then see the end.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                                   std::to_string(ipp.size()) + "\r\nConnection: close\r\n\r\n" + ipp;
        (void)!::write(connection, answer.data(), answer.size());
    }

    std::string m_refusal;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A job that CUPS did not take says why: CUPS's own reason when it refused the job, what became of the
// request when no answer came. The library's text for a broken connection is the system's last error of
// the moment, which read "printer refused the job: Success" on the print server's queue.
TEST_F(PrintingTest, AJobThatCupsDidNotTakeSaysWhy) {
    // The library is opened only to learn that it is installed, and is closed again at once.
    if (void* library = ::dlopen("libcups.so.2", RTLD_LAZY))
        ::dlclose(library);
    else
        GTEST_SKIP() << "libcups is not installed";
    const char* before = std::getenv("CUPS_SERVER");
    // The variable is changed for each case, so its value is kept here and restored after the
    // loop.
    const std::string kept = before ? before : "";
    struct Case {
        const char* what;
        // refusal feeds the server's answer; listening, text and refused give the outcome the job
        // must report.
        std::string refusal; // empty: the connection is closed
        bool listening;
        std::string text;
        bool refused;
    };
    const Case cases[] = {
        {"connection closed", "", true, "CUPS did not answer: the connection to it broke", false},
        {"refused", "Destination \"lp\" is not accepting jobs.", true,
         "Destination \"lp\" is not accepting jobs.", true},
        {"nobody listening", "", false, "CUPS cannot be reached", false},
    };
    for (const Case& c : cases) {
        FakePrintServer server(c.refusal);
        ASSERT_NE(server.Port(), 0);
        unsigned short port = server.Port();
        // The inner server is destroyed when its block ends, which frees its port, so port names a
        // port with nobody on it.
        if (!c.listening) {
            // A port nobody listens on: another server's, once it has gone.
            FakePrintServer gone("");
            port = gone.Port();
        }
        ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
        bool finished = true;
        CString text;
        bool refused = false;
        // CUPS keeps its server per thread: a thread of the case's own reads the one set here.
        std::thread job([&] {
            qrt::printing::PrinterEntry printer;
            printer.name = "lp";
            // If the spool does not start or the write fails, the ASSERT ends only the thread,
            // finished stays true and the check below fails.
            auto spool = qrt::printing::SpoolJob::Start(printer, "Report", "", true);
            ASSERT_TRUE(spool);
            ASSERT_TRUE(spool->Write("text\n", 5));
            finished = spool->Finish();
            // The error text and refusal flag are read on the same thread as the job, right after
            // Finish.
            text = qrt::printing::LastPrinterErrorText();
            refused = qrt::printing::LastPrinterErrorIsRefusal();
        });
        job.join();
        EXPECT_FALSE(finished) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(refused, c.refused) << c.what;
    }
    if (before)
        ::setenv("CUPS_SERVER", kept.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
}

TEST_F(PrintingTest, PrinterListsFollowTheSpoolerBufferRules) {
    AddPrinter("List One", folder + "/one.prn");
    AddPrinter("List Two", folder + "/two.prn");
    DWORD needed = 0;
    // returned starts at 7 so that the check below sees the failing call set it to 0.
    DWORD returned = 7;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 1, nullptr, 0, &needed,
                               &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(returned, 0u);
    // The needed size covers the entries and the strings they point to, so it is more than the two
    // structures alone.
    ASSERT_GT(needed, 2 * sizeof(PRINTER_INFO_1A));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 1, buffer.data(),
                              needed, &needed, &returned));
    ASSERT_GE(returned, 2u);
    const auto* level1 = reinterpret_cast<const PRINTER_INFO_1A*>(buffer.data());
    EXPECT_STREQ(level1[0].pName, "List One");
    EXPECT_STREQ(level1[1].pName, "List Two");

    qrt::printing::SetDefaultPrinterName("List Two");
    // The first call only gets the size needed; the buffer is then sized to it.
    EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, 2, nullptr, 0, &needed, &returned);
    buffer.assign(needed, 0);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, 2, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    const auto* level2 = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    EXPECT_STREQ(level2->pPrinterName, "List Two");
    EXPECT_EQ(std::string(level2->pPortName), "FILE:" + folder + "/two.prn");
    EXPECT_TRUE(level2->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    // Level 3 is not supported, so the call fails.
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), 124u);

    // Four bytes cannot hold "List Two", so the call fails and sets size to the 9 it needs; the
    // second call passes that size, which the 32-byte buffer covers.
    DWORD size = 4;
    char name[32];
    EXPECT_FALSE(GetDefaultPrinterA(name, &size));
    EXPECT_EQ(size, 9u) << "the name and its terminating NUL";
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "List Two");
}

std::string PdfText(const std::string& pdf) {
    // pdftotext writes the text to standard output with a form feed between pages; when it fails
    // or is missing, the text is empty and the checks below fail.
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
    // dmFields marks the orientation as the only field the DC should take from this DEVMODE.
    landscape.dmFields = DM_ORIENTATION;
    landscape.dmOrientation = DMORIENT_LANDSCAPE;
    {
        CDC sideways;
        ASSERT_TRUE(sideways.CreateDC(nullptr, "Pdf Printer", nullptr, &landscape));
        // In landscape the page is wider than it is tall; the portrait DC below is the reverse.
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
    // The clip box starts at the full printable area, in device pixels.
    EXPECT_EQ(printable.right, dc.GetDeviceCaps(HORZRES));
    EXPECT_EQ(printable.bottom, dc.GetDeviceCaps(VERTRES));

    LOGFONTA lf;
    // A 12-point font at 300 pixels per inch is 300 × 12 / 72 = 50 pixels; the minus sign asks for
    // a character height rather than a cell height.
    lf.lfHeight = -(300 * 12 / 72);
    SetLogFontFace(lf, "Courier New");
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* previous = dc.SelectObject(&font);
    DOCINFOA info;
    info.lpszDocName = "Quorbis test job";
    const int job = dc.StartDoc(&info);
    ASSERT_GT(job, 0);
    // The PDF is only written when the document ends.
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
    // Each page text must fall on its own side of the first form feed, which shows that the two
    // pages stayed separate.
    const size_t pageBreak = text.find('\f');
    const size_t second = text.find(pages[1]);
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, pageBreak);
    EXPECT_LT(pageBreak, second) << "one text per page";

    // A document without pages prints nothing; an aborted one neither.
    fs::remove(pdf);
    // A document with no pages must leave no file behind, and neither may an aborted one.
    ASSERT_GT(dc.StartDoc("Empty"), 0);
    EXPECT_GT(dc.EndDoc(), 0);
    EXPECT_FALSE(fs::exists(pdf));
    ASSERT_GT(dc.StartDoc("Aborted"), 0);
    dc.StartPage();
    dc.TextOut(0, 0, "gone");
    EXPECT_GT(dc.AbortDoc(), 0);
    EXPECT_FALSE(fs::exists(pdf));
    // After AbortDoc no page is open, so ending one fails.
    EXPECT_EQ(dc.EndPage(), SP_ERROR);
}

} // namespace
