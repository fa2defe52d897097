// The terminal printer on file printers: raw jobs arrive byte for byte, page jobs become PDF documents
// whose text a PDF reader finds (lines, tabs, form feeds, wrapping), pass-through and copy mode route the
// host's bytes, the close delay keeps successive jobs in one document (by a manual clock), failures show
// their message once, and a thin-client session gets the job instead of a local printer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "EngineTestSupport.h"
#include "IThinClientFake.h"
#include "engine/EngineResources.h"
#include "platform/Clock.h"
#include "platform/EventLog.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/ProfileFile.h"
#include "platform/Timers.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"

using qrt::test::FakeThinClient;
using qrt::test::Terminal;
namespace fs = std::filesystem;

namespace {

// Runs pdftotext in layout mode with its output on stdout and its errors discarded, reading the
// pipe in 4096-byte chunks until end of file; if the pipe cannot open, the text is empty and the
// callers' assertions fail.
std::string PdfText(const std::string& pdf) {
    const std::string command = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// Splits at newlines, trims trailing spaces and form feeds, drops lines left empty or made only of
// form feeds, and strips leading form feeds, so the first line after pdftotext's page-ending form
// feed compares as plain text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // For a line of only spaces and form feeds find_last_not_of gives npos, and npos + 1 wraps
        // to 0, erasing the whole line.
        line.erase(line.find_last_not_of(" \f") + 1);
        if (!line.empty() && line.find_first_not_of('\f') != std::string::npos)
            lines.push_back(line.substr(line.find_first_not_of('\f')));
        start = end + 1;
    }
    return lines;
}

// Gives each test a folder named after it, captures message boxes, host notices and event-log text
// in vectors so tests can count them, and in TearDown restores the handlers and removes each
// printer AddPrinter registered.
class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        folder = qrt::test::TestHome() + "/printer-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        // Answering IDOK lets code waiting on a box carry on as if the user had confirmed it, with
        // no window shown.
        previousHandler = SetMessageBoxHandler([this](HWND, const CString& text, const CString&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        previousNotices = SetHostNoticeHandler([this](const CString& text) { notices.push_back(text); });
        previousLog =
            SetEventLogSink([this](WORD, const CString&, const CString& text) { logged.push_back(text); });
    }
    void TearDown() override {
        SetMessageBoxHandler(previousHandler);
        SetHostNoticeHandler(previousNotices);
        SetEventLogSink(previousLog);
        for (const std::string& name : added)
            qrt::printing::RemoveFilePrinter(name);
    }
    // Remembers the name so TearDown removes the printer even when the test stops early.
    void AddPrinter(const std::string& name, const std::string& path) {
        qrt::printing::AddFilePrinter(name, path);
        added.push_back(name);
    }
    // A nonzero raw passes bytes through unchanged and zero lays them out as a PDF page job; a
    // close delay of 10 keeps a document open across a clock advance of 9000 after the stop but
    // not 11000.
    static void Configure(CTEPrinter& printer, const std::string& name, int raw, BYTE delay = 0) {
        printer.m_strPrinterName = name;
        printer.m_bRawMode = raw;
        printer.m_byCloseDelay = delay;
    }
    static void Send(CTEPrinter& printer, const std::string& bytes) {
        printer.SendDataToPrinter(reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    }

    std::string folder;
    std::vector<std::string> added;
    std::vector<CString> messages; // boxes
    std::vector<CString> notices;  // told where they take no keys
    std::vector<CString> logged;
    MessageBoxHandler previousHandler;
    HostNoticeHandler previousNotices;
    EventLogSink previousLog;
};

// Dispatches every message that is waiting now (due timers among them).
void DispatchWaiting() {
    MSG msg;
    // PeekMessage never waits, so the loop ends as soon as the queue is empty.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

} // namespace

TEST_F(Printer, ARawJobReachesTheFilePrinterByteForByte) {
    const std::string path = folder + "/raw.prn";
    AddPrinter("Raw", path);
    // Every byte value three times over, 768 bytes, so NUL, CR, LF and form feed must all pass
    // unaltered.
    std::string data;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            data.push_back(static_cast<char>(b));
    CTEPrinter printer;
    Configure(printer, "Raw", 1);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    EXPECT_TRUE(printer.IsJobOpen());
    // Sent as 100 bytes, then byte 100 alone through SendCharToPrinter, then the other 667, so
    // both entry points must append to one document in order.
    Send(printer, data.substr(0, 100));
    printer.SendCharToPrinter(static_cast<BYTE>(data[100]));
    Send(printer, data.substr(101));
    EXPECT_FALSE(fs::exists(path)); // a document reaches the printer when it ends
    printer.StopPrintJob();
    EXPECT_FALSE(printer.IsJobOpen());
    EXPECT_EQ(qrt::test::ReadFile(path), data);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Printer, APageJobLaysTextOutInLinesAndPages) {
    const std::string path = folder + "/pages.pdf";
    AddPrinter("Pages", path);
    CTEPrinter printer;
    Configure(printer, "Pages", 0);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    // CR, NUL and the flow-control bytes never print; a tab is eight spaces; a form feed ends the page.
    Send(printer, "First line\r\nA\tB\r\n\x11Third\x13 line\n\fOn page two\n");
    Send(printer, std::string(300, 'x') + "\n");
    printer.StopPrintJob();
    const std::string text = PdfText(path);
    const std::vector<std::string> lines = Lines(text);
    // Keeps lines[0] to lines[3] in range plus at least one line of x's; the extracted text is
    // printed when it fails.
    ASSERT_GE(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0], "First line");
    EXPECT_EQ(lines[1], "A        B");
    EXPECT_EQ(lines[2], "Third line");
    EXPECT_EQ(lines[3], "On page two");
    // The form feed pdftotext puts at a page end must come before the page-two text, showing the
    // data's form feed started a new page.
    EXPECT_NE(text.find('\f'), std::string::npos);
    EXPECT_LT(text.find('\f'), text.find("On page two"));
    // A line longer than the page wraps at the last character that fits, and nothing is lost.
    std::size_t xs = 0;
    // Every line from the fifth on is a piece of the long line: only x's, lengths adding up to
    // 300, and more than one piece.
    for (std::size_t i = 4; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find_first_not_of('x'), std::string::npos);
        xs += lines[i].size();
    }
    EXPECT_EQ(xs, 300u);
    EXPECT_GT(lines.size(), 5u);
}

TEST_F(Printer, PassThroughModeSendsHostBytesToThePrinterNotTheScreen) {
    const std::string path = folder + "/host.prn";
    AddPrinter("Host", path);
    Terminal t;
    // The terminal's own printer, so data fed as host output is routed by its print mode.
    Configure(t.data->m_Printer, "Host", 1);
    t.data->m_Printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    t.Feed("secret report\r\n");
    t.data->m_Printer.StopPrintJob();
    EXPECT_EQ(qrt::test::ReadFile(path), "secret report\r\n");
    // The screen is untouched: 24 empty rows read as the 23 newlines between them.
    EXPECT_EQ(qrt::test::ScreenText(t.Page()), std::string(23, '\n'));

    // Copy mode: both.
    t.data->m_Printer.StartPrintJob(TE_PRINTING_COPY);
    t.Feed("shown too");
    t.data->m_Printer.StopPrintJob();
    // Only the second job's bytes remain, so each document rewrites the file.
    EXPECT_EQ(qrt::test::ReadFile(path), "shown too");
    EXPECT_EQ(qrt::test::RowText(t.Page(), 0).substr(0, 9), "shown too");
}

TEST_F(Printer, TheCloseDelayKeepsSuccessiveJobsInOneDocument) {
    fs::create_directories(folder + "/jobs");
    // With the trailing slash the printer writes into the folder, one file per document; the
    // lambda reads only the finished ones.
    AddPrinter("Spool", folder + "/jobs/");
    // The manual clock starts at 1000 and moves only on Advance, so the close-delay timer fires
    // when the test says; the old clock is put back at the end.
    qrt::ManualClock clock{1000};
    qrt::Clock* previous = qrt::SetClock(&clock);
    auto documents = [this] {
        std::vector<std::string> contents;
        if (fs::exists(folder + "/jobs"))
            for (const auto& entry : fs::directory_iterator(folder + "/jobs"))
                if (entry.path().filename().string().rfind("job-", 0) == 0) // not a job still spooling
                    contents.push_back(qrt::test::ReadFile(entry.path().string()));
        std::sort(contents.begin(), contents.end());
        return contents;
    };
    {
        CTEPrinter printer;
        Configure(printer, "Spool", 1, 10);
        printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
        // The first stop is at 1000; 3000 later the delay has not run out, so the next start
        // continues the same document.
        Send(printer, "one;");
        printer.StopPrintJob();
        clock.Advance(3000);
        DispatchWaiting();
        printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
        Send(printer, "two;");
        printer.StopPrintJob();
        // The second stop at 4000 restarts the delay: at 13000 nothing is finished yet, at 15000
        // one document holds both jobs.
        clock.Advance(9000);
        DispatchWaiting();
        EXPECT_TRUE(documents().empty());
        clock.Advance(2000);
        DispatchWaiting();
        EXPECT_EQ(documents(), std::vector<std::string>{"one;two;"});

        printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
        Send(printer, "three;");
        // With the delay overridden, stopping closes at once.
        printer.OverrideTimeoutDisabled(1);
        printer.StopPrintJob();
        EXPECT_EQ(documents(), (std::vector<std::string>{"one;two;", "three;"}));

        // With the delay back on, four; lingers after its stop until the printer is destroyed.
        printer.OverrideTimeoutDisabled(0);
        printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
        Send(printer, "four;");
        printer.StopPrintJob();
    } // destroying a printer closes its lingering job
    EXPECT_EQ(documents(), (std::vector<std::string>{"four;", "one;two;", "three;"}));
    qrt::SetClock(previous);
}

// What the host's printing cannot do is told once, on the status bar and in the log, never in a box:
// a box would take the session's keyboard at the host's will.
TEST_F(Printer, AnUnusablePrinterIsToldOnceWithoutABoxAndTheDataDropped) {
    CTEPrinter printer;
    Configure(printer, "No Such Printer", 0);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    // The failure is found when the job starts, before any data is sent.
    EXPECT_EQ(printer.GetErrorState(), 1);
    Send(printer, "lost\n");
    printer.StopPrintJob();
    EXPECT_TRUE(messages.empty());
    const CString invalid = "Printer name is invalid, data sent from the host will not be sent to a printer.";
    EXPECT_EQ(notices, std::vector<CString>{invalid});
    EXPECT_EQ(logged, std::vector<CString>{invalid});

    notices.clear();
    // Raw mode is a new setting, so the same missing name is told once more.
    Configure(printer, "No Such Printer", 1);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    EXPECT_EQ(notices.size(), 1u);
    printer.StopPrintJob();

    // With a machine default the empty name would print there, so the rest is skipped; the
    // expectations above still count.
    if (!qrt::printing::DefaultPrinterName().empty())
        GTEST_SKIP() << "this machine has a default printer";
    notices.clear();
    Configure(printer, "", 0);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    Send(printer, "lost\n");
    printer.StopPrintJob();
    EXPECT_EQ(notices, std::vector<CString>{"No system default printer set, data sent from the host will not "
                                            "be sent to a printer."});
    EXPECT_TRUE(messages.empty());
}

TEST_F(Printer, AHostAskingAgainIsRefusedQuietlyUntilTheUserActs) {
    CTEPrinter printer;
    Configure(printer, "No Such Printer", 0);
    // Fifty failed host jobs leave the error state set each time but are told only once.
    for (int request = 0; request < 50; ++request) {
        printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
        Send(printer, "lost\n");
        printer.StopPrintJob();
        EXPECT_EQ(printer.GetErrorState(), 1);
    }
    EXPECT_EQ(notices.size(), 1u);

    // The user's own print is told in a box, again; the host's next start is not.
    printer.TellNextFailure();
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    printer.StopPrintJob();
    EXPECT_EQ(messages.size(), 1u);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    printer.StopPrintJob();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(notices.size(), 1u);
    // Other printer settings are news.
    Configure(printer, "Another Missing Printer", 0);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    printer.StopPrintJob();
    EXPECT_EQ(notices.size(), 2u);

    // Once a job opens, the next failure is news again.
    const std::string path = folder + "/back.prn";
    AddPrinter("Back", path);
    Configure(printer, "Back", 1);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    Send(printer, "printed");
    printer.StopPrintJob();
    EXPECT_EQ(qrt::test::ReadFile(path), "printed");
    Configure(printer, "Another Missing Printer", 0);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    printer.StopPrintJob();
    // The name of the second notice counts as news again because the job on Back opened in
    // between; host failures never add a box.
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Printer, TheDefaultPrinterComesFromTheProfileThenTheMachine) {
    const std::string path = folder + "/default.prn";
    AddPrinter("Profile Printer", path);
    // The profile's windows/device entry names the printer in its first comma-separated field,
    // used here because the printer name is empty.
    ASSERT_TRUE(WriteProfileString("windows", "device", "Profile Printer,driver,port"));
    CTEPrinter printer;
    Configure(printer, "", 1);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    Send(printer, "via profile");
    printer.StopPrintJob();
    // A null value removes the entry before the checks, so a failing check cannot leave this
    // default for later tests.
    WriteProfileString("windows", "device", nullptr);
    EXPECT_EQ(qrt::test::ReadFile(path), "via profile");
    EXPECT_TRUE(messages.empty());
}

TEST_F(Printer, FilesArePrintedInPiecesAndUnreadableOnesRefused) {
    const std::string path = folder + "/file.prn";
    AddPrinter("Files", path);
    std::string content;
    // 5000 bytes of a to z repeating, so a lost or misordered piece shows in the comparison.
    for (int i = 0; i < 5000; ++i)
        content.push_back(static_cast<char>('a' + i % 26));
    qrt::test::WriteFile(folder + "/in.txt", content);
    CTEPrinter printer;
    Configure(printer, "Files", 1);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    EXPECT_TRUE(printer.SendFileToPrinter((folder + "/in.txt").c_str()));
    // A missing file and a directory are both refused, each with its own box, and add nothing to
    // the document.
    EXPECT_FALSE(printer.SendFileToPrinter((folder + "/missing.txt").c_str()));
    EXPECT_FALSE(printer.SendFileToPrinter(folder.c_str()));
    printer.StopPrintJob();
    EXPECT_EQ(qrt::test::ReadFile(path), content);
    EXPECT_EQ(messages, (std::vector<CString>{"Invalid file to print.", "Invalid file to print."}));

    printer.DisableAllPrinting();
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    EXPECT_EQ(printer.GetTEPrintingMode(), TE_PRINTING_OFF);
    EXPECT_FALSE(printer.SendFileToPrinter((folder + "/in.txt").c_str()));
}

TEST_F(Printer, AThinClientSessionPrintsInsteadOfALocalPrinter) {
    FakeThinClient client;
    CTEPrinter printer;
    Configure(printer, "No Such Printer", 1);
    // With a thin-client session the job goes to the client, so no local job opens even for a
    // missing printer name.
    printer.SetVendrelPrinting(&client);
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    EXPECT_FALSE(printer.IsJobOpen());
    // The literal is split so the escape is not read together with E as one hex escape, and the
    // length 7 keeps the embedded NUL.
    Send(printer, std::string("\x1B"
                              "E\0data",
                              7));
    // An orientation change during the job reaches the client as a print option before the end.
    printer.SetPaperOrientation(TE_ORIENTATION_LANDSCAPE);
    printer.StopPrintJob();
    EXPECT_EQ(client.Texts(), (std::vector<std::string>{"SendPrintStart(1)", "SendPrintData(bytes)",
                                                        "SetPrintOption(0,ui1:2)", "SendPrintEnd()"}));
    EXPECT_EQ(client.object->printed, (std::vector<BYTE>{0x1B, 'E', 0, 'd', 'a', 't', 'a'}));
    EXPECT_TRUE(messages.empty());
}
