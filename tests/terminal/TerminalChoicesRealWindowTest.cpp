// What the user chooses in the terminal's boxes takes effect, or the user is told why it cannot, tried
// on a real X server with a window manager and only real key events and clicks: another terminal type
// chosen in Terminal Properties draws the screen whatever TERM name is kept, the VT220's character-set
// modes are one choice, a capture file that cannot be written (or a pipe whose reader stops) says so and
// loses nothing, and the Print box's orientation reaches the printed pages, through CUPS and to a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QTabBar>

#include "TerminalTestSupport.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/tests/OtherUsers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowSystem.h"
#include "support/PrivateCupsd.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"
#include "utils/DataFolders.h"

using namespace qrt::term::testing;
using qrt::test::WindowScript;
using qrt::test::Xdo;
namespace fs = std::filesystem;

// Named, not anonymous: the unity build puts this file beside others with helpers of the same names.
namespace choices {

struct Failures {
    int count = 0;
    void operator()(const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++count;
    }
    int Result() const { return count == 0 ? 0 : 20; }
};

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

// Opens a menu of the bar by Alt and its letter, then chooses the item by its letter, as a person at the
// keyboard does; whether the menu opened.
bool ChooseByKeys(const std::string& menuLetter, const std::string& itemLetter) {
    Xdo({"key", "alt+" + menuLetter});
    if (!qrt::test::PumpEvents([] { return qrt::test::OpenPopup() != nullptr; }, 5000))
        return false;
    Xdo({"key", itemLetter});
    return true;
}

bool NoModalWindow() {
    return PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
}

// ---------------------------------------------------------------- the terminal type

// Terminal Properties by keys: another type chosen in the list and the TERM name put back as it was;
// OK. The new type's engine draws the screen: the host's cursor move in that type's words places the
// text where it says, rather than printing the sequence or moving by the old type's rules, and the
// Wyse 60's status line comes and goes with that type.
QRT_TEST_CHILD(ChoicesTypeChangeKeepingTheTermName) {
    const std::string from = args.at(2);
    const std::string term = args.at(3);
    const std::string to = args.at(4);
    const std::string move = args.at(5); // to row 5, column 10 in the new type's words
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [&](CZnltermDoc& document) { document.LoadEmulator(from.c_str(), term.c_str()); }))
        return problem;
    RunningTerminal& terminal = *started;
    CZnltermDoc* document = terminal.Document();
    if (document->GetTerminalSettingsRecord().GetEmulatorName() != from)
        return 13;
    Failures fail;
    {
        // xdotool's type takes the rest of its arguments as text: each typing ends its answer.
        WindowScript script(
            {{"Terminal Properties", {"key", "alt+t", "type", "--delay", "60", to}},
             {"Terminal Properties", {"key", "alt+e", "ctrl+a", "type", "--delay", "30", term}},
             {"Terminal Properties", {"key", "Return"}}});
        if (!ChooseByKeys("s", "t"))
            fail("Alt+S did not open the Settings menu");
        if (!script.AllDone())
            fail("Settings, Terminal opened no Terminal Properties sheet");
    }
    if (!NoModalWindow())
        return 14;
    const CString emulator = document->GetTerminalSettingsRecord().GetEmulatorName();
    if (emulator != to)
        fail("the session's type is \"" + emulator + "\" after " + to + " was chosen");
    if (terminal.TeData()->GetTerminalType() != term)
        fail("the TERM name is \"" + terminal.TeData()->GetTerminalType() + "\", not the " + term + " kept");
    host.Send(move + "MARK");
    const auto marked = [&] {
        const CGenTePage* page = terminal.TeData()->GetCurrentPage();
        const int row = 4 + page->m_nReservedTop;
        return page->m_nCursorRow == row && page->m_nCursorCol == 13 &&
               FindRow(terminal.TeData(), std::string(9, ' ') + "MARK") == row;
    };
    if (!PumpUntil(marked, 10000))
        fail(to + "'s cursor move did not place the host's text at row 5, column 10; the screen:\n" +
             ScreenText(terminal.TeData()));
    // The Wyse 60's status line (its "FDX" field) is there under that type only.
    const bool wyseLine = ScreenText(terminal.TeData()).find("FDX") != std::string::npos;
    if (wyseLine != (to == "WY60"))
        fail(std::string("the Wyse 60's status line is ") + (wyseLine ? "still there" : "missing") +
             " under " + to + "; the screen:\n" + ScreenText(terminal.TeData()));
    Shoot("choices-type-" + from + "-to-" + to);
    return fail.Result();
}

// ---------------------------------------------------------------- the character-set modes

// xdotool's words for a click at a point of the screen.
std::vector<std::string> ClickWords(QPoint global) {
    return {"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y()), "click", "1"};
}

// A VT220 session's Terminal Properties, Configure..., its "DEC Multinational / National Mode" tab and
// each mode's button clicked with the pointer: the button clicked is the mode checked, the other one is
// not, although the list and the check box of the multinational mode stand between them.
QRT_TEST_CHILD(ChoicesCharacterSetModesByClicks) {
    using namespace qrt::term::options;
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [&](CZnltermDoc& document) { document.LoadEmulator("VT220", "vt220"); }))
        return problem;
    Failures fail;
    const auto sheet = [](QWidget* window) {
        return qrt::ui::ModalWindow(qrt::ui::ModalKind::PropertySheet, qrt::ui::HandleOf(window));
    };
    // On the button's round mark: the button's row is wider than its text, which alone takes clicks.
    const auto mark = [&](QWidget* window, int id) {
        QWidget* control = qrt::ui::WidgetOf(sheet(window).Item(id));
        return control ? control->mapToGlobal(QPoint(8, control->height() / 2)) : QPoint();
    };
    // The mode checked after a click: only `on` of the two buttons.
    const auto checked = [&](QWidget* window, int on, const std::string& clicked) {
        const int off = on == IDC_DEC_NATIONAL ? IDC_DEC_MULTINATIONAL : IDC_DEC_NATIONAL;
        if (!PumpUntil([&] { return sheet(window).GetCheck(on) == BST_CHECKED; }, 10000))
            fail("a click on " + clicked + " did not check it");
        if (sheet(window).GetCheck(off) != BST_UNCHECKED)
            fail("a click on " + clicked + " left the other mode's button checked as well");
    };
    {
        WindowScript script({
            {"Terminal Properties", {"key", "alt+c"}},
            {.title = "Terminal Settings",
             .xdotool = {},
             .command =
                 [&](QWidget* window) {
                     auto* tabs = window->findChild<QTabBar*>();
                     const qrt::ui::ModalWindow look = sheet(window);
                     for (int i = 0; tabs && i < look.PageCount(); ++i)
                         if (look.PageCaption(i) == "DEC Multinational / National Mode")
                             return ClickWords(tabs->mapToGlobal(tabs->tabRect(i).center()));
                     fail("Terminal Settings has no DEC Multinational / National Mode page");
                     return std::vector<std::string>{"key", "Escape"};
                 }},
            {.title = "Terminal Settings",
             .xdotool = {},
             .before =
                 [&](QWidget* window) {
                     if (!PumpUntil([&] { return sheet(window).IsVisible(IDC_DEC_NATIONAL); }, 10000))
                         fail("the tab did not show the DEC Multinational / National Mode page");
                     if (sheet(window).GetCheck(IDC_DEC_MULTINATIONAL) != BST_CHECKED)
                         fail("a new VT220 session's page does not start in the multinational mode");
                 },
             .command = [&](QWidget* window) { return ClickWords(mark(window, IDC_DEC_NATIONAL)); }},
            {.title = "Terminal Settings",
             .xdotool = {},
             .before =
                 [&](QWidget* window) {
                     checked(window, IDC_DEC_NATIONAL, "National Mode");
                     Shoot("choices-charset-national");
                 },
             .command = [&](QWidget* window) { return ClickWords(mark(window, IDC_DEC_MULTINATIONAL)); }},
            {.title = "Terminal Settings",
             .xdotool = {"key", "Escape"},
             .before =
                 [&](QWidget* window) {
                     checked(window, IDC_DEC_MULTINATIONAL, "Multinational Mode");
                     Shoot("choices-charset-multinational");
                 }},
            {"Terminal Properties", {"key", "Escape"}},
        });
        if (!ChooseByKeys("s", "t"))
            fail("Alt+S did not open the Settings menu");
        if (!script.AllDone(60000))
            fail("the sheets were not all answered (" + std::to_string(script.Done()) + " steps done)");
    }
    if (!NoModalWindow())
        return 14;
    return fail.Result();
}

// ---------------------------------------------------------------- capture

// Tools > Start Capture with the selected capture file in a folder that cannot be written (a file stands
// where the folder should, which stops root too) says why and captures into a temporary file; Stop
// Capture, the folder still not there, keeps the data in the documents and says where.
// The selected name and the reason expected come as the third and fourth arguments when the test planted
// what stands there; else the folder is blocked here.
QRT_TEST_CHILD(ChoicesCaptureToAFileThatCannotBeWritten) {
    const std::string blocked = qrt::test::TestHome() + "/capture-blocked";
    const std::string named = args.size() > 3 ? args[2] : blocked + "/session.log";
    const std::string reason = args.size() > 3 ? args[3] : std::string();
    if (args.size() <= 3)
        qrt::test::WriteFile(blocked, "a file where the folder should be");
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [&](CZnltermDoc& document) {
                document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
                document.m_Session.captureToNamedFile = 1;
                document.m_Session.captureFileName = named;
            }))
        return problem;
    RunningTerminal& terminal = *started;
    CZnltermDoc* document = terminal.Document();
    Failures fail;
    qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "choices-capture");
    if (!ChooseByKeys("t", "c"))
        fail("Alt+T did not open the Tools menu");
    if (!PumpUntil([&] { return !boxes.Texts().empty() && QApplication::activeModalWidget() == nullptr; }))
        return 13;
    const std::string said = boxes.Texts().front();
    if (said.find(named + "\ncannot be written: " + reason) == std::string::npos)
        fail("Start Capture did not say that " + named + " cannot be written: \"" + said + "\"");
    if (!document->IsCapturing())
        fail("Start Capture did not capture at all");
    const std::string buffer = document->GetCaptureBufferFile();
    if (buffer.empty() || said.find(buffer) == std::string::npos)
        fail("Start Capture did not say where the data is kept: \"" + said + "\"");
    host.Send("captured line\r\n");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "captured line") >= 0; }))
        return 14;
    if (!ChooseByKeys("t", "t"))
        fail("Alt+T did not open the Tools menu");
    if (!PumpUntil([&] { return boxes.Texts().size() > 1 && QApplication::activeModalWidget() == nullptr; }))
        return 15;
    // Kept in the user's documents, not in the temporary folder that logging out empties.
    CString documents;
    InitPersonalFolder(&documents);
    const std::string kept = documents + "/" + std::filesystem::path(named).filename().string();
    if (boxes.Texts().back().find(kept) == std::string::npos)
        fail("Stop Capture did not say where the data was kept: \"" + boxes.Texts().back() + "\"");
    if (qrt::test::ReadFile(kept) != "captured line\r\n")
        fail("the kept capture holds \"" + qrt::test::ReadFile(kept) + "\"");
    if (std::filesystem::exists(buffer))
        fail("the temporary capture file " + buffer + " was left behind");
    return fail.Result();
}

// Tools > Start Capture into a named pipe whose reader pauses (a pager whose person looks elsewhere): the
// window goes on showing what the host sends, and nothing is said, as the reader may read on. A stop from
// outside, the window hidden, then ends the program within seconds although the reader still has the rest
// to take; the rest is kept in the documents where standard error says, and what the pipe took and what
// was kept make the capture, in order, none of it twice.
QRT_TEST_CHILD(ChoicesCaptureIntoAPipeWhoseReaderPauses) {
    const std::string pipe = qrt::test::TestHome() + "/capture-pipe";
    std::filesystem::remove(pipe);
    if (mkfifo(pipe.c_str(), 0600) != 0)
        return 2;
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // open, and never read
    if (reader < 0)
        return 3;
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [&](CZnltermDoc& document) {
                document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
                document.m_Session.captureToNamedFile = 1;
                document.m_Session.captureFileName = pipe;
            }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    std::string text;
    for (int line = 0; line < 5000; ++line)
        text += "line " + std::to_string(line) + " of the host's output\r\n";
    text += "THE HOST'S LAST LINE\r\n";
    {
        qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "choices-capture-pipe");
        if (!ChooseByKeys("t", "c"))
            fail("Alt+T did not open the Tools menu");
        if (!PumpUntil([&] { return terminal.Document()->IsCapturing(); }))
            return 13;
        host.SendInBackground(text);
        if (!PumpUntil([&] { return FindRow(terminal.TeData(), "THE HOST'S LAST LINE") >= 0; }, 30000))
            return 14;
        // Longer than a reader that takes nothing used to be given.
        const auto pause = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
        PumpUntil([&] { return std::chrono::steady_clock::now() >= pause; }, 60000);
        if (!boxes.Texts().empty())
            fail("a box came while the reader paused: \"" + boxes.Texts().front() + "\"");
        if (terminal.Document()->GetCaptureBufferFile() != pipe)
            fail("the capture left the pipe while its reader paused");
    }
    AfxGetMainWnd()->ShowWindow(SW_HIDE);
    if (!PumpUntil([] { return !AfxGetMainWnd()->IsWindowVisible(); }))
        return 15;
    const std::string errors = qrt::test::TestHome() + "/capture-pipe.err";
    std::fflush(stderr);
    const int standardError = dup(STDERR_FILENO);
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    const auto stopped = std::chrono::steady_clock::now();
    kill(getpid(), SIGTERM);
    terminal.Run();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
    std::fflush(stderr);
    dup2(standardError, STDERR_FILENO);
    close(standardError);
    const std::string told = qrt::test::ReadFile(errors);
    if (took > std::chrono::milliseconds(qrt::test::Scaled(5000)))
        fail("the program took " + std::to_string(took.count()) + " ms to end after the stop");
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    close(reader);
    CString documents;
    InitPersonalFolder(&documents);
    const std::string kept = documents + "/capture-pipe";
    const std::string rest = std::filesystem::exists(kept) ? qrt::test::ReadFile(kept) : std::string();
    if (told.find("\"" + kept + "\"") == std::string::npos)
        fail("standard error did not say that the rest was kept as " + kept + ": \"" + told + "\"");
    if (got.empty() || rest.empty() || got + rest != text)
        fail("the pipe got " + std::to_string(got.size()) + " bytes and the documents " +
             std::to_string(rest.size()) + " of the " + std::to_string(text.size()) +
             " sent, not all of them in order, once");
    return fail.Result();
}

// ---------------------------------------------------------------- printing

// The page size a PDF document's first page is shown at, in points, its rotation applied.
std::optional<std::pair<double, double>> ShownPageSize(const std::string& pdf) {
    const std::string text = qrt::test::ReadFile(pdf);
    std::smatch box;
    if (!std::regex_search(
            text, box, std::regex(R"(/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])")))
        return std::nullopt;
    double width = std::stod(box[3]) - std::stod(box[1]);
    double height = std::stod(box[4]) - std::stod(box[2]);
    std::smatch rotate;
    if (std::regex_search(text, rotate, std::regex(R"(/Rotate\s+(-?\d+))")) &&
        std::stoi(rotate[1]) % 180 != 0)
        std::swap(width, height);
    return std::make_pair(width, height);
}

// The one file in the folder that a finished job left (names without a leading dot), when it has come.
std::string NewJobFile(const std::string& folder, const std::vector<std::string>& before) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '.' && std::find(before.begin(), before.end(), name) == before.end())
            return entry.path().string();
    }
    return {};
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// File > Print by keys, the printer and the orientation chosen in the Print box: the page that reaches
// the CUPS queue, and the file printer's file, is upright for Portrait and on its side for Landscape.
QRT_TEST_CHILD(ChoicesPrintOrientationReachesThePage) {
    const std::string root = qrt::test::TestHome() + "/orientation";
    const std::string cupsOut = root + "/cups";
    const std::string filesOut = root + "/files";
    fs::create_directories(cupsOut);
    fs::create_directories(filesOut);
    qrt::test::PrivateCupsd::Options options;
    options.printers =
        "<Printer Office>\nDeviceURI keep:/\nState Idle\nAccepting Yes\nShared No\n</Printer>\n";
    options.backends = {
        {"keep", "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct keep \"Keep\" \"Keep\"'; exit 0; }\n"
                 "part='" +
                     cupsOut +
                     "/.job-'$1\n"
                     "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >\"$part\" || exit 1\n"
                     "mv \"$part\" '" +
                     cupsOut + "/job-'$1.pdf\n"}};
    qrt::test::PrivateCupsd cupsd(root + "/cupsd", options);
    if (cupsd.Port() == 0) {
        std::fprintf(stderr, "cupsd did not start: %s\n", cupsd.Log().c_str());
        return 11;
    }
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(cupsd.Port())).c_str(), 1);
    setenv("QRT_FILE_PRINTERS", ("Files=" + filesOut + "/").c_str(), 1);
    unsetenv("QRT_DEFAULT_PRINTER");
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    host.Send("a page to print\r\n");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "a page to print") >= 0; }))
        return 13;
    Failures fail;
    const struct {
        const char* printer;
        const std::string& folder;
    } printers[] = {{"Office", cupsOut}, {"Files", filesOut}};
    for (const auto& printer : printers) {
        for (const bool landscape : {false, true}) {
            const std::string what =
                std::string(printer.printer) + (landscape ? ", Landscape" : ", Portrait");
            const std::vector<std::string> before = FilesIn(printer.folder);
            {
                WindowScript script({{"Print", {"key", "alt+n", "type", "--delay", "60", printer.printer}},
                                     {"Print", {"key", landscape ? "alt+a" : "alt+o", "Return"}}});
                if (!ChooseByKeys("f", "p"))
                    fail(what + ": Alt+F did not open the File menu");
                if (!script.AllDone())
                    fail(what + ": File, Print opened no Print box");
            }
            if (!NoModalWindow())
                return 14;
            std::string job;
            PumpUntil([&] { return !(job = NewJobFile(printer.folder, before)).empty(); }, 30000);
            if (job.empty()) {
                fail(what + ": no page came out; cupsd's log:\n" + cupsd.Log());
                continue;
            }
            const auto size = ShownPageSize(job);
            if (!size) {
                fail(what + ": " + job + " holds no page");
                continue;
            }
            if (landscape ? size->first <= size->second : size->first >= size->second)
                fail(what + ": the page is " + std::to_string(size->first) + " x " +
                     std::to_string(size->second) + " points");
        }
    }
    return fail.Result();
}

} // namespace choices

namespace {

struct TypeChange {
    const char* from;
    const char* term; // kept through the change
    const char* to;
    const char* move;
};

class TerminalTypeChange : public ::testing::TestWithParam<TypeChange> {};

TEST_P(TerminalTypeChange, TheNewTypeDrawsTheScreenWhateverTermNameIsKept) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/type-change.zzt";
    const TypeChange& change = GetParam();
    EXPECT_EQ(qrt::test::RunChild(
                  "ChoicesTypeChangeKeepingTheTermName",
                  {desktop.Display(), session, change.from, change.term, change.to, change.move}, 120000),
              0);
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeChange,
                         ::testing::Values(TypeChange{"WY60", "wy60", "VT220", "\x1b[5;10H"},
                                           TypeChange{"VT420", "vt420", "WY60", "\x1b=$)"}),
                         [](const auto& info) {
                             return std::string(info.param.from) + "To" + info.param.to;
                         });

TEST(TerminalChoices, TheVt220sCharacterSetModesAreOneChoiceUnderTheMouse) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/charset-modes.zzt";
    EXPECT_EQ(qrt::test::RunChild("ChoicesCharacterSetModesByClicks", {desktop.Display(), session}, 90000),
              0);
}

TEST(TerminalChoices, StartCaptureSaysWhyTheSelectedFileCannotBeWrittenAndKeepsTheData) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/capture-blocked.zzt";
    EXPECT_EQ(
        qrt::test::RunChild("ChoicesCaptureToAFileThatCannotBeWritten", {desktop.Display(), session}, 90000),
        0);
}

// Another user's dangling link in a folder everyone shares, where root's capture would make the file she
// chose: refused at Start Capture with the reason, the data kept, nothing made where it leads.
TEST(TerminalChoices, StartCaptureRefusesAnotherUsersLinkInASharedFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another local user's link needs root to be made";
    QRT_REAL_DESKTOP(desktop);
    const qrt::test::SharedFolders folders;
    const std::string named = folders["tmp"] + "/qcap.log";
    const std::string chosen = folders["private"] + "/chosen.log";
    ASSERT_EQ(qrt::test::RunAs(qrt::test::kHer,
                               [&] { return symlink(chosen.c_str(), named.c_str()) == 0 ? "" : "no link"; }),
              "");
    const std::string session = qrt::test::TestHome() + "/capture-planted.zzt";
    EXPECT_EQ(qrt::test::RunChild(
                  "ChoicesCaptureToAFileThatCannotBeWritten",
                  {desktop.Display(), session, named, "a link that another user made in a shared folder"},
                  90000),
              0);
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_TRUE(std::filesystem::is_symlink(named));
}

TEST(TerminalChoices, ACaptureIntoAPipeWhoseReaderPausesHoldsNeitherTheWindowNorAStopSignal) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/capture-pipe.zzt";
    EXPECT_EQ(
        qrt::test::RunChild("ChoicesCaptureIntoAPipeWhoseReaderPauses", {desktop.Display(), session}, 90000),
        0);
}

TEST(TerminalChoices, ThePrintBoxsOrientationReachesThePagesOfCupsAndFilePrinters) {
    if (!qrt::test::PrivateCupsd::Installed())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/orientation.zzt";
    EXPECT_EQ(
        qrt::test::RunChild("ChoicesPrintOrientationReachesThePage", {desktop.Display(), session}, 150000),
        0);
}

} // namespace
