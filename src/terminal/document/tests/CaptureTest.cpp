// Capture: received bytes land in the capture file; stopping keeps, copies or discards them; a copy that
// fails keeps the data and says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "engine/CTEPrinter.h"
#include "platform/Clock.h"
#include "platform/tests/OtherUsers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/DataFolders.h"

using namespace qrt::term::testing;

namespace {

// The user's documents folder, where captured data that nobody delivered is kept.
std::string Documents() {
    CString folder;
    InitPersonalFolder(&folder);
    return folder;
}

// Makes the open file stop taking writes, as a full disk does, root included: its descriptor now writes
// to the device that is always full. FALSE when this process has no such file open.
bool FillTheDiskUnder(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target != file)
            continue;
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        const bool done =
            full >= 0 && dup3(full, std::stoi(entry.path().filename().string()), O_CLOEXEC) >= 0;
        if (full >= 0)
            close(full);
        return done;
    }
    return false;
}

// A folder that goes away, as a network folder does: it is moved aside and a file takes its name, so
// that nothing can be made or opened below it (root included) while what it held can still be checked.
void TakeAway(const std::string& folder) {
    std::filesystem::remove_all(folder + ".gone");
    std::filesystem::rename(folder, folder + ".gone");
    qrt::test::WriteFile(folder, "a file, not a folder");
}

// Whether the file holds exactly the bytes; told briefly when not (the texts here are long).
::testing::AssertionResult Holds(const std::string& path, const std::string& bytes) {
    if (!std::filesystem::exists(path))
        return ::testing::AssertionFailure() << path << " is not there";
    const std::string held = qrt::test::ReadFile(path);
    if (held == bytes)
        return ::testing::AssertionSuccess();
    std::size_t same = 0;
    while (same < held.size() && same < bytes.size() && held[same] == bytes[same])
        ++same;
    return ::testing::AssertionFailure()
           << path << " holds " << held.size() << " bytes, not " << bytes.size() << "; they differ from byte "
           << same << ": \"" << held.substr(same, 40) << "\"";
}

// What a host sends in blocks: 300 lines.
std::vector<std::string> HostLines() {
    std::vector<std::string> blocks;
    for (int line = 0; line < 300; line += 10) {
        std::string block;
        for (int i = line; i < line + 10; ++i)
            block += "line " + std::to_string(i) + " of the host's output\r\n";
        blocks.push_back(block);
    }
    return blocks;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_TRUE(m_document.OnNewDocument());
    }
    void TearDown() override { EXPECT_TRUE(qrt::ui::AutomationFailures().empty()); }
    TestKeyMapFactory m_keyMaps;
    CZnltermDoc m_document;
};

TEST_F(CaptureTest, NamedFileIsWrittenStraightAndKept) {
    const std::string named = qrt::test::TestHome() + "/named.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    m_document.StartCapture();
    m_document.StartCapture(); // the first file stays open
    ASSERT_TRUE(m_document.IsCapturing());
    m_document.ProcessReceivedData("abc", 3);
    m_document.ProcessReceivedData("\0def", 4);
    m_document.StopCapture();
    EXPECT_FALSE(m_document.IsCapturing());
    EXPECT_EQ(qrt::test::ReadFile(named), std::string("abc\0def", 7));
}

TEST_F(CaptureTest, DefaultNamedFileLivesInTheUsersDataFolder) {
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.StartCapture();
    const CString file = m_document.GetCaptureBufferFile();
    m_document.StopCapture();
    EXPECT_EQ(file.rfind(qrt::test::TestHome(), 0), 0u) << file;
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(CaptureTest, PromptSavesToTheChosenFileOrDiscardsOnCancel) {
    // A printer is there, so stopping asks where the data goes.
    qrt::printing::AddFilePrinter("Prompt Test", (qrt::test::TestHome() + "/prompt.prn").c_str());
    m_document.GetCapturePrinter().m_strPrinterName = "Prompt Test";
    const std::string chosen = qrt::test::TestHome() + "/chosen.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCapturePrompt;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("kept", 4);
    qrt::ui::ExpectMessageBox(IDNO);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({chosen}); });
    m_document.StopCapture();
    EXPECT_EQ(qrt::test::ReadFile(chosen), "kept");
    EXPECT_FALSE(std::filesystem::exists(buffer));

    m_document.StartCapture();
    const CString second = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("lost", 4);
    qrt::ui::ExpectMessageBox(IDCANCEL);
    m_document.StopCapture();
    EXPECT_FALSE(std::filesystem::exists(second));
    qrt::printing::RemoveFilePrinter("Prompt Test");
}

// Prompt, answered with a file, while the named file is chosen: the data go to that file, unasked.
TEST_F(CaptureTest, PromptAnsweredWithAFileUsesTheSelectedFile) {
    qrt::printing::AddFilePrinter("Prompt Named", (qrt::test::TestHome() + "/prompt-named.prn").c_str());
    m_document.GetCapturePrinter().m_strPrinterName = "Prompt Named";
    const std::string named = qrt::test::TestHome() + "/selected.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCapturePrompt;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    EXPECT_NE(buffer, named); // it goes there only once the user has said where
    m_document.ProcessReceivedData("selected", 8);
    qrt::ui::ExpectMessageBox(IDNO); // not printed: a file
    m_document.StopCapture();
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_EQ(qrt::test::ReadFile(named), "selected");
    EXPECT_FALSE(std::filesystem::exists(buffer));
    qrt::printing::RemoveFilePrinter("Prompt Named");
}

// The temporary file is gone once the user logs out: data the stop could not copy goes into the user's
// documents, beside a file of the same name, and the box says where.
TEST_F(CaptureTest, FailedCopyKeepsTheDataInTheDocumentsAndSaysWhere) {
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile; // no named file: asks for one
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("precious", 8);
    const std::string own = Documents() + "/out.log";
    qrt::test::WriteFile(own, "the user's own");
    const std::string unwritable = qrt::test::TestHome() + "/no-such-folder/out.log";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({unwritable}); });
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    m_document.StopCapture();
    const std::string kept = Documents() + "/out (1).log";
    EXPECT_NE(shown.find(unwritable), CString::npos) << shown;
    EXPECT_NE(shown.find(kept), CString::npos) << shown;
    EXPECT_EQ(qrt::test::ReadFile(kept), "precious");
    EXPECT_EQ(qrt::test::ReadFile(own), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(buffer));
    std::filesystem::remove(kept);
    std::filesystem::remove(own);
}

// A selected capture file whose folder cannot be written (a file stands where the folder should, which
// stops root as well) starts the capture in a temporary file and says so; at the stop the data is copied
// to the selected file when it can be written by then, else kept where the user is told.
TEST_F(CaptureTest, ASelectedFileThatCannotBeWrittenSaysWhyAndKeepsTheData) {
    const std::string blocked = qrt::test::TestHome() + "/capture-folder";
    const std::string named = blocked + "/selected.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    for (const bool writableByStop : {false, true}) {
        SCOPED_TRACE(writableByStop ? "writable by the stop" : "still not writable at the stop");
        std::filesystem::remove_all(blocked);
        qrt::test::WriteFile(blocked, "a file, not a folder");
        CString started;
        qrt::ui::ExpectMessageBox(IDOK, &started);
        m_document.StartCapture();
        ASSERT_TRUE(m_document.IsCapturing()) << started;
        const CString buffer = m_document.GetCaptureBufferFile();
        EXPECT_NE(buffer, named);
        EXPECT_NE(started.find(named + "\ncannot be written"), CString::npos) << started;
        EXPECT_NE(started.find(buffer), CString::npos) << started;
        m_document.ProcessReceivedData("precious", 8);
        if (writableByStop) {
            std::filesystem::remove(blocked);
            std::filesystem::create_directory(blocked);
        }
        CString stopped;
        if (!writableByStop)
            qrt::ui::ExpectMessageBox(IDOK, &stopped);
        m_document.StopCapture();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_FALSE(std::filesystem::exists(buffer));
        if (writableByStop) {
            EXPECT_EQ(qrt::test::ReadFile(named), "precious");
        } else {
            const std::string kept = Documents() + "/selected.log";
            EXPECT_NE(stopped.find(kept), CString::npos) << stopped;
            EXPECT_EQ(qrt::test::ReadFile(kept), "precious");
            std::filesystem::remove(kept);
        }
    }
}

// A capture file that stops taking writes in the middle of a capture (a full disk): from the first
// failed write on the data goes to a new file, and the user is told at once, by a box that waits its turn
// so that the connection's reader never waits on it; at the stop the whole capture is delivered as if
// nothing had happened, or kept in the documents where the user is told.
TEST_F(CaptureTest, AFileThatStopsTakingWritesHandsTheCaptureOnAndSaysSoAtOnce) {
    struct Case {
        const char* name;
        bool named;          // straight into the selected file, else a temporary one
        bool writableByStop; // the selected file's folder is there again at the stop
        bool mayAsk;         // a stop the user makes, else the program's end
    } const cases[] = {
        {"the selected file, writable again at the stop", true, true, true},
        {"the selected file, gone at the stop", true, false, true},
        {"the selected file, gone at the program's end", true, false, false},
        {"a temporary file, delivered to the file chosen at the stop", false, true, true},
    };
    const std::string folder = qrt::test::TestHome() + "/stops";
    const std::string named = folder + "/capture.log";
    const std::string own = Documents() + "/capture.log";
    qrt::test::WriteFile(own, "the user's own");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
        m_document.m_Session.captureToNamedFile = c.named;
        m_document.m_Session.captureFileName = named;
        m_document.StartCapture();
        const CString first = m_document.GetCaptureBufferFile();
        std::string expected = "before\r\n";
        m_document.ProcessReceivedData(expected.data(), static_cast<UINT>(expected.size()));
        ASSERT_TRUE(FillTheDiskUnder(first));

        CString told;
        qrt::ui::ExpectMessageBox(IDOK, &told);
        for (const std::string& block : HostLines()) {
            m_document.ProcessReceivedData(block.data(), static_cast<UINT>(block.size()));
            expected += block;
        }
        EXPECT_EQ(qrt::ui::PendingScripts(), 1u); // not yet: the received data came first
        EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
        const CString moved = m_document.GetCaptureBufferFile();
        EXPECT_TRUE(m_document.IsCapturing());
        EXPECT_NE(moved, first);
        EXPECT_NE(told.find(first + "\ncannot be written: No space left on device"), CString::npos) << told;
        EXPECT_NE(told.find(moved), CString::npos) << told;
        m_document.ProcessReceivedData("after\r\n", 7);
        expected += "after\r\n";

        if (!c.writableByStop)
            TakeAway(folder);
        const std::string kept = Documents() + "/capture (1).log";
        const std::string chosen = qrt::test::TestHome() + "/chosen.log";
        CString stopped;
        if (!c.named)
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                                 [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({chosen}); });
        else if (!c.writableByStop && c.mayAsk)
            qrt::ui::ExpectMessageBox(IDOK, &stopped);
        ::testing::internal::CaptureStderr();
        m_document.StopCapture(c.mayAsk);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_FALSE(m_document.IsCapturing());
        EXPECT_FALSE(std::filesystem::exists(moved));
        if (!c.named) {
            EXPECT_TRUE(Holds(chosen, expected));
            EXPECT_FALSE(std::filesystem::exists(first));
        } else if (c.writableByStop) {
            EXPECT_TRUE(Holds(named, expected));
        } else {
            EXPECT_TRUE(Holds(kept, expected));
            EXPECT_NE((c.mayAsk ? stopped : said).find(kept), std::string::npos) << stopped << said;
            std::filesystem::remove(kept);
        }
    }
    EXPECT_EQ(qrt::test::ReadFile(own), "the user's own");
    std::filesystem::remove(own);
}

// No file at all can take the data for a while (the temporary folder and the documents cannot be written
// either): it is held, the user told once, and the first file that can take it gets all of it. Another
// file is tried at most once a second, not for every block the host sends.
TEST_F(CaptureTest, DataThatNoFileCanTakeIsHeldUntilOneCan) {
    qrt::ManualClock clock(1000);
    qrt::Clock* const previous = qrt::SetClock(&clock);
    const std::string folder = qrt::test::TestHome() + "/held";
    const std::string named = folder + "/capture.log";
    std::filesystem::create_directories(folder);
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    m_document.StartCapture();
    m_document.ProcessReceivedData("before ", 7);
    ASSERT_TRUE(FillTheDiskUnder(named));

    const std::string blocked = qrt::test::TestHome() + "/nowhere";
    qrt::test::WriteFile(blocked, "a file, not a folder");
    const auto saved = [](const char* name) {
        return std::getenv(name) ? std::string(std::getenv(name)) : "-";
    };
    const std::string runtime = saved("XDG_RUNTIME_DIR"), temp = saved("TMPDIR"),
                      documents = saved("XDG_DOCUMENTS_DIR");
    const std::string ownDocuments = Documents();
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        setenv(name, blocked.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (blocked + "/documents").c_str(), 1);
    CString held;
    qrt::ui::ExpectMessageBox(IDOK, &held);
    m_document.ProcessReceivedData("one ", 4);
    m_document.ProcessReceivedData("two ", 4);
    EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
    EXPECT_NE(held.find("held until one can"), CString::npos) << held;

    const auto restore = [](const char* name, const std::string& value) {
        if (value == "-")
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    };
    restore("XDG_RUNTIME_DIR", runtime);
    restore("TMPDIR", temp);
    restore("XDG_DOCUMENTS_DIR", documents);
    ASSERT_EQ(Documents(), ownDocuments);
    m_document.ProcessReceivedData("three ", 6);
    EXPECT_EQ(m_document.GetCaptureBufferFile(), named) << "tried again within the second";
    clock.Advance(1000);
    CString moved;
    qrt::ui::ExpectMessageBox(IDOK, &moved);
    m_document.ProcessReceivedData("four", 4);
    EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
    EXPECT_NE(moved.find(m_document.GetCaptureBufferFile()), CString::npos) << moved;
    m_document.StopCapture();
    EXPECT_EQ(qrt::test::ReadFile(named), "before one two three four");
    qrt::SetClock(previous);
}

// The capture page changed while capture is on: the stop goes by where the capture went. The named file
// it went into stays (no question, nothing removed); a temporary file is delivered and removed.
TEST_F(CaptureTest, SettingsChangedDuringACaptureNeitherRemoveTheNamedFileNorStrandTheData) {
    const std::string named = qrt::test::TestHome() + "/changed-during.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    for (const bool namedFirst : {true, false}) {
        SCOPED_TRACE(namedFirst ? "from the named file" : "to the named file");
        std::filesystem::remove(named);
        m_document.m_Session.captureToNamedFile = namedFirst ? 1 : 0;
        m_document.m_Session.captureFileName = named;
        m_document.StartCapture();
        const CString buffer = m_document.GetCaptureBufferFile();
        m_document.ProcessReceivedData("during", 6);
        m_document.m_Session.captureToNamedFile = namedFirst ? 0 : 1;
        m_document.StopCapture();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_EQ(qrt::test::ReadFile(named), "during");
        EXPECT_EQ(std::filesystem::exists(buffer), namedFirst);
    }
}

// Without a temporary folder (a file stands where it would be made) a capture that needs one does not
// start, and says why.
TEST_F(CaptureTest, ACaptureWithoutATemporaryFileSaysWhyItDidNotStart) {
    const std::string blocked = qrt::test::TestHome() + "/no-temp-here";
    qrt::test::WriteFile(blocked, "a file, not a folder");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string temp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("XDG_RUNTIME_DIR", blocked.c_str(), 1);
    setenv("TMPDIR", blocked.c_str(), 1);
    m_document.m_Session.captureOutput = CZnltermDoc::kCapturePrompt;
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    m_document.StartCapture();
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (temp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", temp.c_str(), 1);
    EXPECT_FALSE(m_document.IsCapturing());
    EXPECT_NE(shown.find("Capture has not started"), CString::npos) << shown;
}

} // namespace

namespace {

TEST_F(CaptureTest, PrintingWithoutDialogSendsTheCaptureToTheCapturePrinter) {
    const std::string printed = qrt::test::TestHome() + "/capture-printer.prn";
    qrt::printing::AddFilePrinter("Capture Test", printed.c_str());
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToPrinter;
    m_document.m_Session.capturePrinterNoDialog = 1;
    m_document.GetCapturePrinter().m_strPrinterName = "Capture Test";
    m_document.GetCapturePrinter().m_bRawMode = 1;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("to paper\r\n", 10);
    m_document.StopCapture();
    EXPECT_EQ(qrt::test::ReadFile(printed), "to paper\r\n");
    EXPECT_FALSE(std::filesystem::exists(buffer));
    qrt::printing::RemoveFilePrinter("Capture Test");
}

} // namespace

// A capture outlives a dropped connection: what the next connection receives joins the same file, and a
// new session delivers the capture instead of leaving its file behind.
TEST_F(CaptureTest, CaptureGoesOnAfterReconnectingAndEndsWithTheSession) {
    MemoryComms comms;
    m_document.SetComms(&comms);
    GiveConnection(m_document);
    const std::string named = qrt::test::TestHome() + "/reconnect.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_document.StartCapture();
    m_document.ProcessReceivedData("first ", 6);
    m_document.CloseConnection(FALSE);
    EXPECT_TRUE(m_document.IsCapturing());
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_document.ProcessReceivedData("second", 6);
    m_document.CloseConnection(FALSE);
    EXPECT_EQ(qrt::test::ReadFile(named), "first second");

    // A temporary capture file is delivered (here: to the chosen file) when New replaces the session.
    m_document.StopCapture();
    m_document.m_Session.captureToNamedFile = 0;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("last", 4);
    const std::string chosen = qrt::test::TestHome() + "/delivered.log";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({chosen}); });
    ASSERT_TRUE(m_document.OnNewDocument());
    EXPECT_FALSE(m_document.IsCapturing());
    EXPECT_EQ(qrt::test::ReadFile(chosen), "last");
    EXPECT_FALSE(std::filesystem::exists(buffer));
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
}

// The selected file's folder goes away while the connection is closed, as a network folder does: what
// comes next cannot be joined to what the file holds. It goes to a new file at once, the user is told,
// and the stop keeps it in the documents and says where each part is.
TEST_F(CaptureTest, AFolderThatGoesAwayLeavesTheCaptureInPartsThatAreAllKept) {
    MemoryComms comms;
    m_document.SetComms(&comms);
    GiveConnection(m_document);
    const std::string folder = qrt::test::TestHome() + "/network";
    const std::string named = folder + "/capture.log";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_document.StartCapture();
    m_document.ProcessReceivedData("first part", 10);
    m_document.CloseConnection(FALSE);
    TakeAway(folder);

    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_document.ProcessReceivedData("second part", 11);
    EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
    EXPECT_NE(told.find(named + "\ncannot be written"), CString::npos) << told;
    EXPECT_NE(told.find(m_document.GetCaptureBufferFile()), CString::npos) << told;

    CString stopped;
    qrt::ui::ExpectMessageBox(IDOK, &stopped);
    m_document.StopCapture();
    m_document.CloseConnection(FALSE);
    const std::string kept = Documents() + "/capture.log";
    EXPECT_NE(stopped.find(named + "\n" + kept), CString::npos) << stopped;
    EXPECT_EQ(qrt::test::ReadFile(kept), "second part");
    EXPECT_EQ(qrt::test::ReadFile(folder + ".gone/capture.log"), "first part");
    std::filesystem::remove(kept);
}

namespace {

// Lines a host sends, numbered from `first`, in blocks of ten.
std::string LinesFrom(int first, int count) {
    std::string text;
    for (int line = first; line < first + count; ++line)
        text += "line " + std::to_string(line) + " of the host's output\r\n";
    return text;
}

void Receive(CZnltermDoc& document, const std::string& text) {
    for (std::size_t at = 0; at < text.size(); at += 400) {
        const std::string block = text.substr(at, 400);
        document.ProcessReceivedData(block.data(), static_cast<UINT>(block.size()));
    }
}

// A file system of its own that a few kilobytes fill, as a full disk is full: root only.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : m_folder(folder) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        m_mounted = geteuid() == 0 && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=48k") == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// The selected capture file's folder is removed while capture runs and the host goes on sending: the
// open file takes it all, and the stop, a person's or the program's end, reads it back and keeps the whole
// capture in the documents, saying where. So does a capture whose connection closed and opened again
// meanwhile.
TEST_F(CaptureTest, ACaptureWhoseFolderIsRemovedIsReadBackAndKept) {
    MemoryComms comms;
    m_document.SetComms(&comms);
    GiveConnection(m_document);
    const std::string folder = qrt::test::TestHome() + "/capdir";
    const std::string named = folder + "/cap.log";
    const std::string kept = Documents() + "/cap.log";
    const struct {
        const char* name;
        bool mayAsk;
        bool reconnect;
    } cases[] = {
        {"Stop Capture", true, false},
        {"the program's end", false, false},
        {"Stop Capture after a reconnect", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(folder);
        m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
        m_document.m_Session.captureToNamedFile = 1;
        m_document.m_Session.captureFileName = named;
        ASSERT_EQ(m_document.OpenConnection(), 1);
        m_document.StartCapture();
        ASSERT_EQ(m_document.GetCaptureBufferFile(), named);
        const std::string before = LinesFrom(0, 300), after = LinesFrom(300, 300);
        Receive(m_document, before);
        std::filesystem::remove_all(folder);
        if (c.reconnect) {
            m_document.CloseConnection(FALSE);
            ASSERT_EQ(m_document.OpenConnection(), 1);
        }
        Receive(m_document, after);
        CString stopped;
        if (c.mayAsk)
            qrt::ui::ExpectMessageBox(IDOK, &stopped);
        ::testing::internal::CaptureStderr();
        m_document.StopCapture(c.mayAsk);
        const std::string said = ::testing::internal::GetCapturedStderr();
        m_document.CloseConnection(FALSE);
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_TRUE(Holds(kept, before + after));
        EXPECT_NE((c.mayAsk ? stopped : said).find(kept), std::string::npos) << stopped << said;
        EXPECT_NE((c.mayAsk ? stopped : said).find(named), std::string::npos) << stopped << said;
        EXPECT_NE((c.mayAsk ? stopped : said).find("was moved or removed while capture ran"),
                  std::string::npos)
            << stopped << said;
        EXPECT_FALSE(std::filesystem::exists(named));
        std::filesystem::remove(kept);
    }
}

// A selected name that is no file is written into as it is and never replaced: a named pipe that a
// program reads gets the capture; one that nobody reads is refused at the start with the reason, and the
// data kept elsewhere; a device that takes no writes (a full one) says the system's reason at once, and
// after the stop the data is kept in the documents. A missing folder is named as the system names it.
TEST_F(CaptureTest, APipeOrDeviceIsWrittenIntoAndNeverReplaced) {
    const std::string folder = qrt::test::TestHome() + "/devices";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    const auto kind = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : mode_t(0);
    };

    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    m_document.m_Session.captureFileName = pipe;
    m_document.StartCapture();
    ASSERT_EQ(m_document.GetCaptureBufferFile(), pipe);
    // The stop does not wait on the reader: what the pipe has yet to take reaches it afterwards.
    const auto takes = [](int from, std::size_t count) {
        std::string got;
        const auto until = qrt::test::Deadline(10000);
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            struct pollfd data = {from, POLLIN, 0};
            char block[64];
            const ssize_t n = poll(&data, 1, 100) > 0 ? read(from, block, sizeof block) : 0;
            if (n > 0)
                got.append(block, static_cast<std::size_t>(n));
        }
        return got;
    };
    m_document.ProcessReceivedData("through the pipe", 16);
    m_document.StopCapture();
    EXPECT_EQ(takes(reader, 16), "through the pipe");
    close(reader);
    EXPECT_EQ(kind(pipe), mode_t(S_IFIFO));

    // A pipe whose name is removed while capture runs holds nothing to read back: its reader has it all,
    // and nothing is said lost or made at the name.
    const int stillReading = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(stillReading, 0);
    m_document.StartCapture();
    ASSERT_EQ(m_document.GetCaptureBufferFile(), pipe);
    m_document.ProcessReceivedData("before, ", 8);
    ASSERT_EQ(unlink(pipe.c_str()), 0);
    m_document.ProcessReceivedData("after", 5);
    m_document.StopCapture();
    EXPECT_EQ(takes(stillReading, 13), "before, after");
    close(stillReading);
    EXPECT_EQ(kind(pipe), mode_t(0));
    EXPECT_FALSE(std::filesystem::exists(Documents() + "/pipe"));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    CString started;
    qrt::ui::ExpectMessageBox(IDOK, &started);
    m_document.StartCapture();
    EXPECT_NE(started.find(pipe + "\ncannot be written: a named pipe that no program reads"), CString::npos)
        << started;
    m_document.ProcessReceivedData("nobody reads", 12);
    CString stopped;
    qrt::ui::ExpectMessageBox(IDOK, &stopped);
    m_document.StopCapture();
    EXPECT_EQ(kind(pipe), mode_t(S_IFIFO));
    const std::string keptPipe = Documents() + "/pipe";
    EXPECT_NE(stopped.find(keptPipe), CString::npos) << stopped;
    EXPECT_EQ(qrt::test::ReadFile(keptPipe), "nobody reads");
    std::filesystem::remove(keptPipe);

    m_document.m_Session.captureFileName = folder + "/missing/cap.log";
    qrt::ui::ExpectMessageBox(IDOK, &started);
    m_document.StartCapture();
    EXPECT_NE(started.find("cannot be written: No such file or directory"), CString::npos) << started;
    CString missingStopped;
    qrt::ui::ExpectMessageBox(IDOK, &missingStopped);
    m_document.StopCapture();
    std::filesystem::remove(Documents() + "/cap.log");

    if (geteuid() != 0)
        return; // a device of the test's own needs root
    // The full device's numbers, in a node of the test's own: a fault replaces nothing that matters.
    const std::string device = folder + "/full";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    m_document.m_Session.captureFileName = device;
    m_document.StartCapture(); // no box: a device is opened as it is
    ASSERT_EQ(m_document.GetCaptureBufferFile(), device);
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    m_document.ProcessReceivedData("to a full device", 16);
    EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
    EXPECT_NE(told.find(device + "\ncannot be written: No space left on device"), CString::npos) << told;
    stopped.clear();
    qrt::ui::ExpectMessageBox(IDOK, &stopped);
    m_document.StopCapture();
    // At the stop the capture goes to the device again, in the background as to a pipe: its error is
    // told as soon as it comes.
    EXPECT_TRUE(PumpUntil([&] { return !stopped.empty(); }));
    EXPECT_EQ(kind(device), mode_t(S_IFCHR));
    const std::string keptDevice = Documents() + "/full";
    EXPECT_NE(stopped.find(keptDevice), CString::npos) << stopped;
    EXPECT_EQ(qrt::test::ReadFile(keptDevice), "to a full device");
    std::filesystem::remove(keptDevice);
}

// A selected file on a disk that fills up holds the first part of the capture; when the disk is still full
// at the stop, the whole capture is kept in the documents and the box says that the selected file holds
// only the first part of it.
TEST_F(CaptureTest, ASelectedFileLeftWithTheFirstPartSaysSo) {
    const std::string folder = qrt::test::TestHome() + "/small-disk";
    SmallDisk disk(folder);
    if (!disk.Mounted())
        GTEST_SKIP() << "a small file system of its own needs root";
    const std::string named = folder + "/capture.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    m_document.StartCapture();
    const std::string text = LinesFrom(0, 3000); // more than the disk holds
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    Receive(m_document, text);
    EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
    EXPECT_NE(told.find(named + "\ncannot be written: No space left on device"), CString::npos) << told;
    const std::string first = qrt::test::ReadFile(named);
    ASSERT_FALSE(first.empty());
    ASSERT_LT(first.size(), text.size());

    CString stopped;
    qrt::ui::ExpectMessageBox(IDOK, &stopped);
    m_document.StopCapture();
    const std::string kept = Documents() + "/capture.log";
    EXPECT_TRUE(Holds(kept, text));
    EXPECT_NE(stopped.find(named), CString::npos) << stopped;
    EXPECT_NE(stopped.find(kept), CString::npos) << stopped;
    EXPECT_NE(stopped.find("only the part captured before"), CString::npos) << stopped;
    EXPECT_EQ(qrt::test::ReadFile(named), first);
    std::filesystem::remove(kept);
}

} // namespace

namespace {

// Whether a message box's text names the path.
::testing::AssertionResult Says(const CString& text, const std::string& what) {
    if (text.find(what) != CString::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" does not say \"" << what << "\"";
}

// Everything the pipe holds now, without waiting for more.
std::string Drain(int reader) {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    return got;
}

// Another user's links, files and pipes in a folder everyone shares (sticky and world-writable, as /tmp
// is) are never what a capture writes into, at the start or at the stop: each is refused with the reason,
// and the data is kept where the user is told; what they lead to is never made, cut or fed.
TEST_F(CaptureTest, AnotherUsersLinkOrFileInASharedFolderIsNeverWrittenThrough) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another local user's files need root to be made";
    const qrt::test::SharedFolders folders;
    const std::string shared = folders["tmp"];
    const std::string name = shared + "/qcap.log";
    const std::string secret = folders["private"] + "/secret.log";
    const std::string chosen = folders["private"] + "/chosen.log";
    const std::string herPipe = folders["hers"] + "/pipe";
    qrt::test::WriteFile(secret, "root's own\n");
    chmod(secret.c_str(), 0600);
    ASSERT_EQ(
        qrt::test::RunAs(qrt::test::kHer, [&] { return mkfifo(herPipe.c_str(), 0622) == 0 ? "" : "no"; }),
        "");
    // She reads her pipe: whatever reaches it is hers.
    const int reader = open(herPipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct Case {
        const char* name;
        std::string plantedTo; // her link at the name leads there; empty: her own file stands there
        bool atStop;           // the name is given at the stop (Save As), the capture in a temporary file
    } const cases[] = {
        {"her dangling link, at the start", chosen, false},
        {"her link to root's file, at the start", secret, false},
        {"her link to the pipe she reads, at the start", herPipe, false},
        {"her file, at the start", "", false},
        {"her dangling link, at the stop", chosen, true},
        {"her link to the pipe she reads, at the stop", herPipe, true},
    };
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureFileName = name;
    const std::string kept = Documents() + "/qcap.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(name);
        const std::string planted = qrt::test::RunAs(qrt::test::kHer, [&]() -> std::string {
            if (c.plantedTo.empty()) {
                const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                return fd >= 0 && write(fd, "hers\n", 5) == 5 && close(fd) == 0 ? "" : "no file";
            }
            return symlink(c.plantedTo.c_str(), name.c_str()) == 0 ? "" : "no link";
        });
        ASSERT_EQ(planted, "");
        m_document.m_Session.captureToNamedFile = c.atStop ? 0 : 1;
        CString started;
        if (!c.atStop)
            qrt::ui::ExpectMessageBox(IDOK, &started);
        m_document.StartCapture();
        ASSERT_TRUE(m_document.IsCapturing());
        const CString buffer = m_document.GetCaptureBufferFile();
        EXPECT_NE(buffer, name);
        m_document.ProcessReceivedData("root's session\r\n", 16);
        if (c.atStop)
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                                 [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({name}); });
        CString stopped;
        qrt::ui::ExpectMessageBox(IDOK, &stopped);
        m_document.StopCapture();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        const std::string refusal = c.plantedTo.empty() ? "a file that another user made in a shared folder"
                                                        : "a link that another user made in a shared folder";
        if (!c.atStop) {
            EXPECT_TRUE(Says(started, name + "\ncannot be written: " + refusal));
        }
        EXPECT_TRUE(Says(stopped, refusal));
        EXPECT_TRUE(Says(stopped, kept));
        EXPECT_TRUE(Holds(kept, "root's session\r\n"));
        EXPECT_FALSE(std::filesystem::exists(chosen));
        EXPECT_TRUE(Holds(secret, "root's own\n"));
        EXPECT_EQ(Drain(reader), "");
        if (c.plantedTo.empty())
            EXPECT_TRUE(Holds(name, "hers\n"));
        else
            EXPECT_TRUE(std::filesystem::is_symlink(name));
        EXPECT_FALSE(std::filesystem::exists(buffer));
        std::filesystem::remove(kept);
    }
    close(reader);
}

// A second name in a shared folder of a file she may read (root's, in her group): refused at Start Capture
// and again at the stop, whether selected beforehand or named at the stop, where the data would otherwise
// take that file's mode and group. The capture is kept in the documents.
TEST_F(CaptureTest, AFileWithASecondNameInASharedFolderIsRefusedAtTheStartAndAtTheStop) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another local user's group needs root to be given";
    const qrt::test::SharedFolders folders;
    const std::string name = folders["tmp"] + "/qcap.log";
    const std::string linked = folders["private"] + "/linked.log";
    const std::string refusal =
        "a file with more than one name in a shared folder (another user may have made this one)";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureFileName = name;
    const std::string kept = Documents() + "/qcap.log";
    for (const bool atStop : {false, true}) {
        SCOPED_TRACE(atStop ? "named at the stop" : "selected");
        std::filesystem::remove(name);
        qrt::test::WriteFile(linked, "linked\n");
        ASSERT_EQ(chown(linked.c_str(), qrt::test::kRoot, qrt::test::kHer), 0);
        ASSERT_EQ(chmod(linked.c_str(), 0660), 0);
        ASSERT_EQ(link(linked.c_str(), name.c_str()), 0);
        m_document.m_Session.captureToNamedFile = atStop ? 0 : 1;
        CString started;
        if (!atStop)
            qrt::ui::ExpectMessageBox(IDOK, &started);
        m_document.StartCapture();
        ASSERT_TRUE(m_document.IsCapturing());
        m_document.ProcessReceivedData("root's session\r\n", 16);
        if (atStop)
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                                 [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({name}); });
        CString stopped;
        qrt::ui::ExpectMessageBox(IDOK, &stopped);
        m_document.StopCapture();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        if (!atStop) {
            EXPECT_TRUE(Says(started, name + "\ncannot be written: " + refusal));
        }
        EXPECT_TRUE(Says(stopped, refusal));
        EXPECT_TRUE(Says(stopped, kept));
        EXPECT_TRUE(Holds(kept, "root's session\r\n"));
        EXPECT_TRUE(Holds(name, "linked\n"));
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        std::filesystem::remove(kept);
    }
}

// The question before a capture replaces an earlier one names the file that would be replaced, not the
// link the session names; either answer keeps the link, the file it leads to taking the capture.
TEST_F(CaptureTest, TheReplaceQuestionNamesTheFileALinkLeadsTo) {
    const std::string folder = qrt::test::TestHome() + "/linked";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/real");
    const std::string link = folder + "/session.log";
    const std::string file = folder + "/real/earlier.log";
    ASSERT_EQ(symlink("real/earlier.log", link.c_str()), 0);
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = link;
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "replaced" : "added to");
        qrt::test::WriteFile(file, "earlier capture\n");
        CString asked;
        qrt::ui::ExpectMessageBox(answer, &asked);
        m_document.StartCapture();
        m_document.ProcessReceivedData("new\n", 4);
        m_document.StopCapture();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_TRUE(Says(asked, link + "\nleads to\n" + file + "\nwhich already exists. Replace it?"));
        EXPECT_TRUE(Holds(file, answer == IDYES ? "new\n" : "earlier capture\nnew\n"));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
}

// A named capture file moved, removed or replaced while capture runs still takes the host's output; at
// the stop, a person's or the program's end, the whole capture is read back and kept in the documents
// with a box or a line on standard error, and nothing is written at the old name: not a new file there,
// not over whatever stands there now. So too when the data had moved on from the file before (it stopped
// taking writes) and the file is then moved away, and when the file moved away stops taking writes.
TEST_F(CaptureTest, ACaptureFileMovedOrRemovedWhileCaptureRunsIsKeptInTheDocuments) {
    const std::string folder = qrt::test::TestHome() + "/moved";
    const std::string named = folder + "/cap.log";
    const std::string moved = folder + "/elsewhere.log";
    const std::string kept = Documents() + "/cap.log";
    enum class Change { Removed, Renamed, Replaced, FullThenReplaced, RenamedThenFull };
    const struct {
        const char* name;
        Change change;
        bool mayAsk;
    } cases[] = {
        {"removed, its folder kept", Change::Removed, true},
        {"renamed away", Change::Renamed, true},
        {"renamed away, another file put in its place", Change::Replaced, true},
        {"renamed away, at the program's end", Change::Renamed, false},
        {"stopped taking writes, then replaced", Change::FullThenReplaced, true},
        {"renamed away, then stopped taking writes", Change::RenamedThenFull, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The moved file must really fill: what it holds is read back through its own descriptor.
        std::optional<SmallDisk> small;
        if (c.change == Change::RenamedThenFull && !small.emplace(folder).Mounted())
            continue; // a file system of its own needs root
        m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
        m_document.m_Session.captureToNamedFile = 1;
        m_document.m_Session.captureFileName = named;
        m_document.StartCapture();
        ASSERT_EQ(m_document.GetCaptureBufferFile(), named);
        const std::string before = LinesFrom(0, 100), after = LinesFrom(100, 100);
        Receive(m_document, before);
        if (c.change == Change::FullThenReplaced) {
            ASSERT_TRUE(FillTheDiskUnder(named));
            qrt::ui::ExpectMessageBox(IDOK);
            Receive(m_document, after.substr(0, 400));
            EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
        }
        if (c.change == Change::Removed)
            std::filesystem::remove(named);
        else
            std::filesystem::rename(named, moved);
        if (c.change == Change::Replaced || c.change == Change::FullThenReplaced)
            qrt::test::WriteFile(named, "the user's new file\n");
        if (c.change == Change::RenamedThenFull) {
            qrt::test::WriteFile(folder + "/filler", std::string(64 << 10, 'f')); // as much as it takes
            CString told;
            qrt::ui::ExpectMessageBox(IDOK, &told);
            Receive(m_document, after);
            EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
            EXPECT_TRUE(Says(told, named + "\ncannot be written: No space left on device"));
        } else {
            Receive(m_document, c.change == Change::FullThenReplaced ? after.substr(400) : after);
        }
        CString stopped;
        if (c.mayAsk)
            qrt::ui::ExpectMessageBox(IDOK, &stopped);
        ::testing::internal::CaptureStderr();
        m_document.StopCapture(c.mayAsk);
        const CString said = c.mayAsk ? stopped : CString(::testing::internal::GetCapturedStderr());
        if (c.mayAsk)
            ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_TRUE(Holds(kept, before + after));
        EXPECT_TRUE(Says(said, kept));
        EXPECT_TRUE(Says(said, named));
        if (c.change == Change::Replaced || c.change == Change::FullThenReplaced)
            EXPECT_TRUE(Holds(named, "the user's new file\n"));
        else
            EXPECT_FALSE(std::filesystem::exists(named));
        std::filesystem::remove(kept);
    }
}

// Runs the call here, on the window's thread, while a watchdog empties the pipe should the call still be
// held after a long while; whether the call came back by itself. What the watchdog took joins `drained`.
bool ReturnsByItself(int reader, const std::function<void()>& call, std::string& drained) {
    std::mutex guard;
    std::condition_variable changed;
    bool done = false;
    bool held = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(guard);
        if (changed.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(20000)), [&] { return done; }))
            return;
        held = true;
        while (!done) {
            lock.unlock();
            struct pollfd data = {reader, POLLIN, 0};
            if (poll(&data, 1, 100) > 0)
                drained += Drain(reader);
            lock.lock();
        }
    });
    call();
    {
        std::lock_guard<std::mutex> lock(guard);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    return !held;
}

// A named pipe whose reader is slower than the host (2.5 KB/s, a pipe that holds 4 KB) gets the whole
// capture, in order: neither the window nor the stop waits on it, the reader going on in the background,
// nobody is told anything, and nothing is kept elsewhere.
TEST_F(CaptureTest, ASlowPipeReaderGetsTheWholeCapture) {
    const std::string folder = qrt::test::TestHome() + "/slow";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string pipe = folder + "/reader";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = pipe;
    m_document.StartCapture();
    ASSERT_EQ(m_document.GetCaptureBufferFile(), pipe);
    const std::string text = LinesFrom(0, 300);
    std::mutex guard;
    std::string got;
    const auto taken = [&] {
        std::lock_guard<std::mutex> lock(guard);
        return got.size();
    };
    std::thread slow([&] {
        const auto until = qrt::test::Deadline(60000);
        char buffer[1024];
        while (taken() < text.size() && std::chrono::steady_clock::now() < until) {
            struct pollfd data = {reader, POLLIN, 0};
            if (poll(&data, 1, 100) <= 0)
                continue;
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(guard);
                got.append(buffer, static_cast<std::size_t>(n));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the reader's own pace
        }
    });
    Receive(m_document, text);
    m_document.StopCapture(TRUE);
    EXPECT_LT(taken(), text.size()) << "the stop waited on the reader";
    EXPECT_FALSE(m_document.IsCapturing());
    EXPECT_TRUE(PumpUntil([&] { return taken() == text.size(); }, 60000));
    slow.join();
    close(reader);
    EXPECT_TRUE(PumpUntil([] { return CaptureDeliveries::Pending() == 0; }));
    EXPECT_TRUE(CaptureDeliveries::TakeStopped().empty());
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text) << "not the capture, in order";
    EXPECT_FALSE(std::filesystem::exists(Documents() + "/reader"));
}

// The program's end waits on a slow reader of a stopped capture only a few seconds: what it has not taken
// by then is kept in the documents, a box saying where at a person's Quit, standard error at a stop signal.
// What the reader took and what was kept make the whole capture, in order, once. A capture kept in a
// temporary file because nobody read the pipe at its start goes to a reader that came meanwhile as any:
// the stop does not wait on it either.
TEST_F(CaptureTest, TheProgramsEndWaitsOnASlowReaderOnlyAFewSeconds) {
    const std::string folder = qrt::test::TestHome() + "/slowend";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string pipe = folder + "/reader";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* name;
        bool readerAtTheStart;
        bool quit; // a person's Quit, not a stop signal
    } cases[] = {
        {"straight into the pipe, a stop signal", true, false},
        {"kept until a reader came, a person's Quit", false, true},
    };
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = pipe;
    const std::string text = LinesFrom(0, 3000); // a minute's worth at the reader's pace
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reader = -1;
        if (c.readerAtTheStart) {
            reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_document.StartCapture();
            ASSERT_EQ(m_document.GetCaptureBufferFile(), pipe);
        } else {
            qrt::ui::ExpectMessageBox(IDOK); // nobody reads it yet: the capture goes to a temporary file
            m_document.StartCapture();
            reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        ASSERT_GE(reader, 0);
        fcntl(reader, F_SETPIPE_SZ, 4096);
        std::mutex guard;
        std::string got;
        const auto taken = [&] {
            std::lock_guard<std::mutex> lock(guard);
            return got.size();
        };
        std::thread slow([&] {
            // Until the writer closes the pipe: what the pipe held when it did is the reader's too.
            const auto until = qrt::test::Deadline(60000);
            char buffer[1024];
            while (std::chrono::steady_clock::now() < until) {
                struct pollfd data = {reader, POLLIN, 0};
                if (poll(&data, 1, 100) <= 0)
                    continue;
                const ssize_t n = read(reader, buffer, sizeof buffer);
                if (n == 0)
                    break;
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(guard);
                    got.append(buffer, static_cast<std::size_t>(n));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the reader's own pace
            }
        });
        const auto start = std::chrono::steady_clock::now();
        Receive(m_document, text);
        m_document.StopCapture(c.quit);
        EXPECT_LT(taken(), text.size() / 2) << "the stop waited on the reader";
        CString said;
        if (c.quit)
            qrt::ui::ExpectMessageBox(IDOK, &said);
        ::testing::internal::CaptureStderr();
        CZnltermDoc::FinishCaptureDeliveries(c.quit);
        const std::string line = ::testing::internal::GetCapturedStderr();
        const auto took = std::chrono::steady_clock::now() - start;
        slow.join();
        close(reader);
        EXPECT_LT(took, std::chrono::milliseconds(qrt::test::Scaled(CaptureDeliveries::kEndWait + 3000)));
        EXPECT_EQ(CaptureDeliveries::Pending(), 0u);
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        const std::string kept = Documents() + "/reader";
        if (!c.quit)
            said = line;
        EXPECT_TRUE(Says(said, kept)) << said;
        EXPECT_TRUE(Says(said, "the program ended before the program reading it took it all")) << said;
        EXPECT_LT(got.size(), text.size());
        EXPECT_TRUE(got + qrt::test::ReadFile(kept) == text) << "not the capture whole, in order, once";
        std::filesystem::remove(kept);
    }
}

// A named pipe whose reader pauses never holds the window nor the stop, and nobody is told anything: what
// the pipe does not take is held for it. A reader that goes is told of, with how much its pipe may have
// taken with it and from which byte on the rest is kept; so is one that goes after the stop. One still
// paused at the program's end has the rest kept too. What the reader got, what its pipe still held and what
// was kept make the capture, none of it twice.
TEST_F(CaptureTest, APipeWhoseReaderPausesOrGoesNeverHoldsTheWindowOrTheStop) {
    const std::string folder = qrt::test::TestHome() + "/stalled";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string pipe = folder + "/reader";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string kept = Documents() + "/reader";
    enum class Reader { GoesAfterTheStop, PausedAtTheEnd, Goes };
    const struct {
        const char* name;
        Reader reader;
        bool mayAsk;
    } cases[] = {
        {"straight into the pipe, its reader gone after a person's stop", Reader::GoesAfterTheStop, true},
        {"delivered into the pipe at the program's end", Reader::PausedAtTheEnd, false},
        {"straight into the pipe, its reader gone", Reader::Goes, true},
    };
    const std::string text = LinesFrom(0, 5000); // more than a pipe holds, twice over
    // The program leaves SIGPIPE as it comes, which ends a process that writes into a pipe nobody reads
    // any more; the tests' main ignores it.
    const struct SignalAsItComes {
        SignalAsItComes() { ignored = std::signal(SIGPIPE, SIG_DFL); }
        ~SignalAsItComes() { std::signal(SIGPIPE, ignored); }
        void (*ignored)(int) = nullptr;
    } asTheProgramHasIt;
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = pipe;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reader = -1;
        if (c.reader == Reader::PausedAtTheEnd) {
            qrt::ui::ExpectMessageBox(IDOK); // nobody reads it yet: the capture goes to a temporary file
            m_document.StartCapture();
            reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else {
            reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_document.StartCapture();
            ASSERT_EQ(m_document.GetCaptureBufferFile(), pipe);
        }
        ASSERT_GE(reader, 0);
        const std::size_t pipeHolds = static_cast<std::size_t>(fcntl(reader, F_GETPIPE_SZ));
        std::string got; // what the reader took while capture ran
        CString told;
        if (c.reader == Reader::Goes)
            qrt::ui::ExpectMessageBox(IDOK, &told);
        const bool received = ReturnsByItself(
            reader,
            [&] {
                const std::size_t part = c.reader == Reader::Goes ? 20000 : text.size();
                Receive(m_document, text.substr(0, part));
                if (c.reader == Reader::Goes) {
                    // All of it in the pipe before its reader goes, so that the pipe loses none of it.
                    const auto until = qrt::test::Deadline(10000);
                    while (got.size() < part && std::chrono::steady_clock::now() < until) {
                        struct pollfd data = {reader, POLLIN, 0};
                        if (poll(&data, 1, 100) > 0)
                            got += Drain(reader);
                    }
                    close(reader);
                    reader = -1;
                    // The pipe's writer finds the reader gone at its next write, and the capture moves on.
                    std::size_t at = part;
                    while (at < text.size() && m_document.GetCaptureBufferFile() == pipe &&
                           std::chrono::steady_clock::now() < until) {
                        Receive(m_document, text.substr(at, 400));
                        at += 400;
                        PumpUntil([&] { return m_document.GetCaptureBufferFile() != pipe; }, 50);
                    }
                    Receive(m_document, text.substr(std::min(at, text.size())));
                }
            },
            got);
        EXPECT_TRUE(received) << "the window was held until the pipe was emptied";
        EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; }));
        if (c.reader == Reader::Goes) {
            EXPECT_TRUE(Says(told, pipe + "\ncannot be written: "));
            EXPECT_TRUE(Says(told, "Broken pipe"));
            EXPECT_TRUE(Says(told, "The first " + std::to_string(got.size()) + " bytes went to it"));
            EXPECT_TRUE(Says(told, "(what the pipe holds) may not have reached the program reading it"));
            EXPECT_TRUE(Says(told, "from byte " + std::to_string(got.size() + 1) + " on"));
        }
        // The reader takes once what the pipe holds, and then pauses again: the writes fill it once more.
        if (reader >= 0) {
            char once[65536];
            const ssize_t n = read(reader, once, sizeof once);
            if (n > 0)
                got.append(once, static_cast<std::size_t>(n));
        }
        std::string atStop; // what the pipe held, and the reader took, after the stop
        CString stopped;
        if (c.reader == Reader::Goes)
            qrt::ui::ExpectMessageBox(IDOK, &stopped); // nobody reads the pipe it was to go to
        ::testing::internal::CaptureStderr();
        bool stoppedByItself = true;
        const auto stop = [&] {
            m_document.StopCapture(c.mayAsk);
            if (c.reader == Reader::PausedAtTheEnd)
                CZnltermDoc::FinishCaptureDeliveries();
        };
        if (reader < 0)
            stop();
        else
            stoppedByItself = ReturnsByItself(reader, stop, atStop);
        const std::string line = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(stoppedByItself) << "the stop was held until the pipe was emptied";
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        if (c.reader == Reader::GoesAfterTheStop) {
            // Nothing is said while the reader may yet read; once it goes, what it did not take is kept.
            EXPECT_TRUE(stopped.empty()) << stopped;
            EXPECT_TRUE(line.empty()) << line;
            qrt::ui::ExpectMessageBox(IDOK, &stopped);
            close(reader);
            reader = -1;
            EXPECT_TRUE(PumpUntil([&] { return !stopped.empty(); }));
            EXPECT_TRUE(Says(stopped, "did not take all of the capture (Broken pipe)"));
            EXPECT_TRUE(Says(stopped, "(what the pipe holds) may not have reached the program reading it"));
        }
        EXPECT_TRUE(Says(c.mayAsk ? stopped : CString(line), kept));
        if (reader >= 0) {
            atStop += Drain(reader);
            close(reader);
        }
        EXPECT_LT(got.size(), text.size());
        EXPECT_EQ(text.substr(0, got.size()), got);
        EXPECT_EQ(text.substr(got.size(), atStop.size()), atStop);
        // What the pipe had not taken is kept, once: after what it took, and, for a reader that went,
        // after what its pipe held.
        const std::size_t keptSize = std::filesystem::exists(kept) ? std::filesystem::file_size(kept) : 0;
        ASSERT_LE(keptSize, text.size());
        const std::size_t from = text.size() - keptSize;
        EXPECT_TRUE(Holds(kept, text.substr(from)));
        if (c.reader == Reader::GoesAfterTheStop) {
            EXPECT_LE(from - got.size(), pipeHolds);
            EXPECT_TRUE(Says(stopped, "from byte " + std::to_string(from + 1) + " on"));
        } else {
            EXPECT_EQ(from, got.size() + atStop.size());
        }
        EXPECT_EQ(CaptureDeliveries::Pending(), 0u);
        std::filesystem::remove(kept);
    }
}

// A pipe's reader that pauses (a pager waiting for its person) is never taken for gone, and a stopped
// capture ends its stream: the reader gets everything and then the end of the data. A capture started into
// the same pipe while the last one's tail still waits for the reader follows it whole, never mixed in.
TEST_F(CaptureTest, APipesReaderThatPausesGetsEachCaptureWholeAndThenTheEnd) {
    const std::string folder = qrt::test::TestHome() + "/pager";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string pipe = folder + "/pager";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = pipe;
    std::string first;
    for (int line = 0; line < 2000; ++line)
        first += "A" + std::to_string(line) + " first capture ----\r\n";
    std::string second;
    for (int line = 0; line < 2000; ++line)
        second += "B" + std::to_string(line) + " second capture ====\r\n";

    m_document.StartCapture();
    ASSERT_EQ(m_document.GetCaptureBufferFile(), pipe);
    Receive(m_document, first);
    // The person reads the first screen and then pauses, longer than a write into the pipe ever waits;
    // nobody is told anything meanwhile, and the capture stays in the pipe.
    std::string got = Drain(reader);
    const auto pause = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= pause; }, 60000);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_EQ(m_document.GetCaptureBufferFile(), pipe);
    m_document.StopCapture(TRUE);
    m_document.StartCapture();
    ASSERT_EQ(m_document.GetCaptureBufferFile(), pipe);
    Receive(m_document, second);
    m_document.StopCapture(TRUE);
    EXPECT_FALSE(m_document.IsCapturing());

    // Then it reads on, to the end of the data.
    bool ended = false;
    const auto until = qrt::test::Deadline(20000);
    while (!ended && std::chrono::steady_clock::now() < until) {
        PumpUntil([] { return false; }, 10);
        char buffer[65536];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        ended = n == 0;
    }
    close(reader);
    EXPECT_TRUE(ended) << "the reader never saw the end of the data";
    EXPECT_EQ(got.size(), first.size() + second.size());
    EXPECT_TRUE(got == first + second) << "not both captures whole, one after the other";
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_TRUE(PumpUntil([] { return CaptureDeliveries::Pending() == 0; }));
    EXPECT_TRUE(CaptureDeliveries::TakeStopped().empty());
    EXPECT_FALSE(std::filesystem::exists(Documents() + "/pager"));
}

} // namespace
