// The hand-off as a person meets it: a session's keyboard page starts the real keyboard mapping program
// on a private copy of the session's map, on a real X server (Xvfb); real clicks from xdotool map a PC
// key to a terminal key and close the program from its map bar; the page then reads the change back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "keymap/CKeyMapInfo.h"
#include "keymap/KeyMapResources.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CKeyMapView.h"
#include "kmap/CMainFrame.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/TempFiles.h"
#include "platform/ui/Automation.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "utils/CHelpDialog.h"
#include "utils/DataFolders.h"

extern char** environ;

namespace qrt::test {
namespace {

using qrt::ui::ModalWindow;

bool Installed(const char* path) {
    return access(path, X_OK) == 0;
}

// Starts a program with its output discarded; its pid, or -1.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int quiet = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, quiet, 1);
    posix_spawn_file_actions_adddup2(&actions, quiet, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(quiet);
    return pid;
}

void Stop(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// Handles the sheet's messages until the condition holds; false when a generous bound passes first.
bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = qrt::test::Deadline(45000);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        qrt::ui::ProcessPendingEvents();
        pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
        if (poll(&wake, 1, 10) > 0)
            qrt::AcknowledgeMessageQueueWake();
    }
    return true;
}

// Where a person clicks in the program's window (window coordinates): measured on the same program,
// built into this test and started on the same kind of file, since both lay out the same.
struct Clicks {
    POINT pcKey{};
    POINT termKey{};
    POINT close{};
    CString termKeyText;
};

POINT InWindow(CWnd* frame, CWnd* window, const RECT& client) {
    POINT centre{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    window->ClientToScreen(&centre);
    RECT outer;
    frame->GetWindowRect(&outer);
    return POINT{centre.x - outer.left, centre.y - outer.top};
}

Clicks Measure(const CString& handOff) {
    Clicks clicks;
    CKeyMapApp app;
    const CStringArray line = CKeyMapInfo::BuildConfigureCommandLine(handOff, FALSE);
    app.m_arguments = CStringArray(line.begin() + 1, line.end());
    EXPECT_TRUE(app.InitInstance());
    qrt::ui::ProcessPendingEvents();
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    if (!document) {
        ADD_FAILURE() << "the program did not open the hand-off file";
        return clicks;
    }
    CPCKeyboardView* pc = nullptr;
    CTermKeyboardView* term = nullptr;
    POSITION position = document->GetFirstViewPosition();
    while (CView* view = document->GetNextView(position)) {
        if (!pc)
            pc = dynamic_cast<CPCKeyboardView*>(view);
        if (!term)
            term = dynamic_cast<CTermKeyboardView*>(view);
    }
    for (const auto& spot : document->m_pPCHotSpots)
        if (spot->GetScanCode() == 87) // F11
            clicks.pcKey = InWindow(frame, pc, pc->ClientKeyRect(*spot));
    // The terminal's PF1 key sends a sequence of its own.
    for (const auto& spot : document->m_pTermHotSpots)
        if (CKeyMapDoc::SelectKeyLegend(document->GetTermKeyText(spot->GetKeyCode())) == "PF1") {
            clicks.termKey = InWindow(frame, term, term->ClientKeyRect(*spot));
            clicks.termKeyText = "PF1";
        }
    CWnd* close = frame->m_wndMapBar.GetDlgItem(ID_MAP_CLOSE);
    RECT rect;
    close->GetClientRect(&rect);
    clicks.close = InWindow(frame, close, rect);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return clicks;
}

// The texts of what a PC key (no modifiers, Num Lock off) hands out, joined by "+".
std::string ItemsOf(CKeyMapInfo& map, UINT scanCode) {
    std::string texts;
    int more = 0;
    while (CMapItem* item = map.LookUpKey(scanCode, 0, 0, 0, 0, 0, &more))
        texts += (texts.empty() ? "" : "+") + item->GetText();
    return texts;
}

// The window shows before it grows to fit the pictures; the server routes a click by the window's size
// at that moment, so clicks wait (as a person's eyes do) until every point of them lies inside.
bool ShownAtFullSize(const Clicks& clicks) {
    return PumpUntil([&] {
        const std::string geometry = Shell("/usr/bin/xdotool search --onlyvisible --name 'Keyboard Mapping' "
                                           "getwindowgeometry --shell 2>/dev/null");
        const auto value = [&](const char* key) {
            const size_t at = geometry.find(key);
            return at == std::string::npos
                       ? 0L
                       : std::strtol(geometry.c_str() + at + std::strlen(key), nullptr, 10);
        };
        const long width = value("WIDTH="), height = value("HEIGHT=");
        for (POINT point : {clicks.pcKey, clicks.termKey, clicks.close})
            if (point.x >= width || point.y >= height)
                return false;
        return true;
    });
}

TEST(KeyMapHandOff, TheKeyboardPageStartsTheRealProgramAndReadsBackWhatItChanged) {
    if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    qrt::ui::ResetAutomation();
    CKeyMapInfo session;
    ASSERT_TRUE(session.OpenDefaults("qrtvt220.dll", "VT220"));
    CString sample;
    ASSERT_TRUE(session.GenerateTempFile(TestHome().c_str(), &sample));
    const Clicks clicks = Measure(sample);
    DeleteFile(sample.c_str());
    ASSERT_EQ(clicks.termKeyText, "PF1");
    const std::string before = ItemsOf(session, 87);

    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    // The program started from here shows its window on that display; this process's own windows are
    // made already and stay headless.
    const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    CKeyMapInfo workingCopy;
    workingCopy.LoadContents(session);
    CString terminalType = "VT220";
    CHelpPropertySheet sheet("Options");
    ASSERT_TRUE(session.BeginConfig(&sheet, &workingCopy, &terminalType));
    pid_t person = -1;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Options"), [&](ModalWindow& w) {
        ASSERT_TRUE(w.Press(IDC_KEYBOARD_CONFIGURE));
        EXPECT_FALSE(IsWindowEnabled(w.Handle())) << "the sheet waits for the program";
        // Once the program's window shows: F11 on the PC picture, PF1 on the terminal's, then the map
        // bar's Close, which stores the entry, writes the file back and ends the program.
        const auto at = [](POINT p) {
            return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)};
        };
        ASSERT_TRUE(ShownAtFullSize(clicks)) << "the program's window did not come up at its full size";
        std::vector<std::string> args{"/usr/bin/xdotool", "search", "--sync",
                                      "--onlyvisible",    "--name", "Keyboard Mapping",
                                      "windowfocus",      "--sync", "%1"};
        for (POINT point : {clicks.pcKey, clicks.termKey, clicks.close}) {
            args.insert(args.end(), {"mousemove", "--window", "%1", "--sync"});
            for (const std::string& coordinate : at(point))
                args.push_back(coordinate);
            args.insert(args.end(), {"click", "1"});
        }
        person = Spawn(args);
        ASSERT_GT(person, 0);
        ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(w.Handle()) != FALSE; }))
            << "the program did not end";
        w.Press(IDOK);
    });
    const INT_PTR result = sheet.DoModal();
    EXPECT_TRUE(session.EndConfig(&sheet, &workingCopy, result == IDOK));
    Stop(person);
    unsetenv("DISPLAY");
    if (platform.empty())
        unsetenv("QT_QPA_PLATFORM");
    else
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ItemsOf(session, 87), before + (before.empty() ? "" : "+") + "PF1");
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
}

// The terminal ends while the program edits its map (a stop, or its display gone: the terminal's end runs
// CKeyMapInfo::EndConfigureAtStop): the program ends too, its unsaved change kept in the documents folder,
// and no hand-off file stays. (The program used to run on with nobody to hand the map to, its file left.)
TEST(KeyMapHandOff, TheTerminalsEndEndsTheProgramWhichKeepsTheMapAndLeavesNoFileBehind) {
    if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    qrt::ui::ResetAutomation();
    CKeyMapInfo session;
    ASSERT_TRUE(session.OpenDefaults("qrtvt220.dll", "VT220"));
    CString sample;
    ASSERT_TRUE(session.GenerateTempFile(TestHome().c_str(), &sample));
    const Clicks clicks = Measure(sample);
    DeleteFile(sample.c_str());
    CString documents;
    InitPersonalFolder(&documents);
    const auto files = [](const std::string& folder) {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.insert(entry.path().filename().string());
        return names;
    };
    char temp[MAX_PATH] = {};
    GetTempPath(sizeof temp, temp);
    const std::set<std::string> tempBefore = files(temp), documentsBefore = files(documents);

    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CKeyMapInfo workingCopy;
    workingCopy.LoadContents(session);
    CString terminalType = "VT220";
    CHelpPropertySheet sheet("Options");
    ASSERT_TRUE(session.BeginConfig(&sheet, &workingCopy, &terminalType));
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Options"), [&](ModalWindow& w) {
        ASSERT_TRUE(w.Press(IDC_KEYBOARD_CONFIGURE));
        // F11 mapped to PF1, by a person who has not closed the program yet.
        std::vector<std::string> args{"/usr/bin/xdotool", "search", "--sync",
                                      "--onlyvisible",    "--name", "Keyboard Mapping",
                                      "windowfocus",      "--sync", "%1"};
        for (POINT point : {clicks.pcKey, clicks.termKey}) {
            args.insert(args.end(), {"mousemove", "--window", "%1", "--sync", std::to_string(point.x),
                                     std::to_string(point.y), "click", "1"});
        }
        ASSERT_TRUE(ShownAtFullSize(clicks)) << "the program's window did not come up at its full size";
        const pid_t person = Spawn(args);
        ASSERT_GT(person, 0);
        waitpid(person, nullptr, 0);
        CKeyMapInfo::EndConfigureAtStop();
        EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(w.Handle()) != FALSE; }))
            << "the program did not end";
        w.Press(IDCANCEL);
    });
    const INT_PTR result = sheet.DoModal();
    session.EndConfig(&sheet, &workingCopy, result == IDOK);
    unsetenv("DISPLAY");
    if (platform.empty())
        unsetenv("QT_QPA_PLATFORM");
    else
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    EXPECT_EQ(files(temp), tempBefore) << "a hand-off file stayed";
    std::string kept;
    int copies = 0;
    for (const std::string& name : files(documents))
        if (!documentsBefore.count(name) && name.ends_with(".zzk")) {
            kept = documents + "/" + name;
            ++copies;
        }
    ASSERT_FALSE(kept.empty()) << "the change was not kept in the documents folder";
    EXPECT_EQ(copies, 1) << "the change was kept more than once";
    CKeyMapInfo keptMap;
    ASSERT_TRUE(keptMap.OpenKeyMap(kept.c_str()));
    EXPECT_NE(ItemsOf(keptMap, 87).find("PF1"), std::string::npos);
    std::filesystem::remove(kept);
    qrt::ui::ResetAutomation();
}

// A process's status line from /proc; empty once it has gone.
std::string ProcessStat(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    std::getline(in, line);
    return line;
}

// The process id of this process's child running the keyboard mapping program; 0 when there is none.
pid_t ProgramChild() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string stat = ProcessStat(entry.path().filename().string());
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        const pid_t parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
        if (parent == getpid() && stat.substr(open + 1, close - open - 1) == "qrtkmap")
            return static_cast<pid_t>(std::atol(stat.c_str()));
    }
    return 0;
}

bool Gone(pid_t pid) {
    const std::string stat = ProcessStat(std::to_string(pid));
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// The names in a folder.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The ".zzk" files that came into the documents folder since `before`, each holding F11 mapped to PF1,
// removed once looked at; the count of them.
int TakeKeptMaps(const std::set<std::string>& before) {
    CString documents;
    InitPersonalFolder(&documents);
    int kept = 0;
    for (const std::string& name : Names(documents))
        if (!before.count(name) && name.ends_with(".zzk")) {
            const std::string path = documents + "/" + name;
            CKeyMapInfo map;
            EXPECT_TRUE(map.OpenKeyMap(path.c_str())) << name;
            EXPECT_NE(ItemsOf(map, 87).find("PF1"), std::string::npos) << name;
            std::filesystem::remove(path);
            ++kept;
        }
    return kept;
}

std::string TempFolder() {
    char temp[MAX_PATH] = {};
    GetTempPath(sizeof temp, temp);
    return temp;
}

// In the program's window on the display: F11 clicked on the PC picture, PF1 on the terminal's, and the
// map bar's Close when `close`; false when the clicks could not be made.
bool ClickIntoProgram(const Clicks& clicks, bool close) {
    if (!ShownAtFullSize(clicks))
        return false;
    std::vector<std::string> args{"/usr/bin/xdotool", "search", "--sync",
                                  "--onlyvisible",    "--name", "Keyboard Mapping",
                                  "windowfocus",      "--sync", "%1"};
    std::vector<POINT> points{clicks.pcKey, clicks.termKey};
    if (close)
        points.push_back(clicks.close);
    for (POINT point : points)
        args.insert(args.end(), {"mousemove", "--window", "%1", "--sync", std::to_string(point.x),
                                 std::to_string(point.y), "click", "1"});
    const pid_t person = Spawn(args);
    if (person <= 0)
        return false;
    int status = 0;
    waitpid(person, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each of the moments at which the display goes under the program and the terminal, which see it each in
// its own time: the terminal's end runs its keepers (CKeyMapInfo::EndConfigureAtStop among them, as the
// terminal's own keeper), with the sheet still up.
enum class DisplayEnd {
    // The program sees it first and hands the map back; the terminal ends before its loop runs.
    ProgramFirst,
    // The program sees it first and hands the map back, the terminal's loop reads the map back into the
    // sheet, and then the terminal sees it.
    ProgramFirstAndTheMapReadBack,
    // The terminal sees it first, while the program (stopped) still holds its change.
    TerminalFirst,
};

// Whichever sees the display's end first, and whatever the terminal's loop did in between, the map
// changed in the program is kept once in the documents folder and no hand-off file stays. (The program
// used to hand the map back into the file, which the terminal, seeing the end after it, removed unread;
// and a map read back into the sheet before the terminal saw the end went with the terminal.)
TEST(KeyMapHandOff, TheDisplaysEndKeepsTheChangedMapOnceWhicheverProgramSeesItFirst) {
    if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    qrt::ui::ResetAutomation();
    CKeyMapInfo session;
    ASSERT_TRUE(session.OpenDefaults("qrtvt220.dll", "VT220"));
    CString sample;
    ASSERT_TRUE(session.GenerateTempFile(TestHome().c_str(), &sample));
    const Clicks clicks = Measure(sample);
    DeleteFile(sample.c_str());
    CString documents;
    InitPersonalFolder(&documents);
    const std::string temp = TempFolder();
    const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    for (const DisplayEnd order :
         {DisplayEnd::ProgramFirst, DisplayEnd::ProgramFirstAndTheMapReadBack, DisplayEnd::TerminalFirst}) {
        SCOPED_TRACE(order == DisplayEnd::ProgramFirst ? "the program sees the end first"
                     : order == DisplayEnd::TerminalFirst
                         ? "the terminal sees the end first"
                         : "the program sees the end first and the terminal reads the map back");
        const std::set<std::string> tempBefore = Names(temp), documentsBefore = Names(documents);
        // The terminal's own keeper, made at its start.
        qrt::ui::StopKeeper terminal([] { CKeyMapInfo::EndConfigureAtStop(); });
        auto display = std::make_optional<VirtualDisplay>();
        ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display->Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        CKeyMapInfo workingCopy;
        workingCopy.LoadContents(session);
        CString terminalType = "VT220";
        CHelpPropertySheet sheet("Options");
        ASSERT_TRUE(session.BeginConfig(&sheet, &workingCopy, &terminalType));
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Options"), [&](ModalWindow& w) {
            ASSERT_TRUE(w.Press(IDC_KEYBOARD_CONFIGURE));
            // F11 mapped to PF1, by a person who has not closed the program yet.
            ASSERT_TRUE(ClickIntoProgram(clicks, false)) << "the program's window took no clicks";
            const pid_t program = ProgramChild();
            ASSERT_GT(program, 0);
            // The program has taken the clicks once it has taken a key typed after them: Alt+F opens its
            // File menu, a window of its own.
            const auto windows = [&] {
                return Shell("/usr/bin/xdotool search --onlyvisible --pid " + std::to_string(program) +
                             " 2>/dev/null");
            };
            const std::string before = windows();
            Shell("/usr/bin/xdotool key alt+f 2>/dev/null");
            ASSERT_TRUE(PumpUntil([&] { return windows() != before; })) << "the program took no key";
            // The sheet's loop does not run meanwhile unless pumped: nothing reads the map back.
            const auto ended = [&] {
                const auto deadline = Deadline(30000);
                while (!Gone(program) && std::chrono::steady_clock::now() < deadline)
                    usleep(20000);
                return Gone(program);
            };
            switch (order) {
            case DisplayEnd::ProgramFirst:
                display.reset();
                EXPECT_TRUE(ended()) << "the program did not end with its display";
                qrt::ui::KeepWorkNow();
                break;
            case DisplayEnd::ProgramFirstAndTheMapReadBack:
                display.reset();
                EXPECT_TRUE(ended()) << "the program did not end with its display";
                EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(w.Handle()) != FALSE; }))
                    << "the sheet did not read the map back";
                EXPECT_NE(ItemsOf(workingCopy, 87).find("PF1"), std::string::npos);
                qrt::ui::KeepWorkNow();
                break;
            case DisplayEnd::TerminalFirst:
                kill(program, SIGSTOP);
                qrt::ui::KeepWorkNow();
                display.reset();
                kill(program, SIGCONT);
                EXPECT_TRUE(ended()) << "the program did not end with its display";
                break;
            }
            w.Press(IDCANCEL);
        });
        const INT_PTR result = sheet.DoModal();
        session.EndConfig(&sheet, &workingCopy, result == IDOK);
        EXPECT_EQ(Names(temp), tempBefore) << "a hand-off file stayed";
        EXPECT_EQ(TakeKeptMaps(documentsBefore), 1) << "the change was not kept once in the documents folder";
    }
    unsetenv("DISPLAY");
    if (platform.empty())
        unsetenv("QT_QPA_PLATFORM");
    else
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    qrt::ui::ResetAutomation();
}

// A terminal whose sheet holds a map read back from the program: a stop request ends the sheet's loop as
// cancelled, with nobody asked. Arguments: the display, then the clicks (x y of the PC key, the terminal
// key, Close). 0 when the sheet came back cancelled; the map is looked for by the test.
QRT_TEST_CHILD(KeyMapReadBackThenAStop) {
    if (args.size() != 7)
        return 2;
    qrt::ui::ResetAutomation();
    CKeyMapInfo session;
    if (!session.OpenDefaults("qrtvt220.dll", "VT220"))
        return 3;
    Clicks clicks;
    clicks.pcKey = {std::stoi(args[1]), std::stoi(args[2])};
    clicks.termKey = {std::stoi(args[3]), std::stoi(args[4])};
    clicks.close = {std::stoi(args[5]), std::stoi(args[6])};
    qrt::ui::StopKeeper terminal([] { CKeyMapInfo::EndConfigureAtStop(); });
    CKeyMapInfo workingCopy;
    workingCopy.LoadContents(session);
    CString terminalType = "VT220";
    CHelpPropertySheet sheet("Options");
    if (!session.BeginConfig(&sheet, &workingCopy, &terminalType))
        return 4;
    int problem = 0;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Options"), [&](ModalWindow& w) {
        // The program on the display; this process, its windows made, stays headless.
        setenv("DISPLAY", args[0].c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (!w.Press(IDC_KEYBOARD_CONFIGURE) || !ClickIntoProgram(clicks, true))
            problem = 5;
        else if (!PumpUntil([&] { return IsWindowEnabled(w.Handle()) != FALSE; }))
            problem = 6;
        else if (ItemsOf(workingCopy, 87).find("PF1") == std::string::npos)
            problem = 7;
        // The request that finds a box up: every loop ends, the box's as cancelled.
        qrt::ui::EndWithNobodyToAsk();
    });
    const INT_PTR result = sheet.DoModal();
    session.EndConfig(&sheet, &workingCopy, result == IDOK);
    // The program's exit.
    qrt::ui::KeepWorkNow();
    if (problem)
        return problem;
    return result == IDCANCEL ? 0 : 8;
}

// A map handed back and read into the sheet is still the sheet's alone: a stop that ends the terminal
// before the sheet's OK keeps it once in the documents folder, and no hand-off file stays. (It went with
// the cancelled sheet.)
TEST(KeyMapHandOff, AStopWithTheMapReadBackIntoTheSheetKeepsItOnce) {
    if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    qrt::ui::ResetAutomation();
    CKeyMapInfo session;
    ASSERT_TRUE(session.OpenDefaults("qrtvt220.dll", "VT220"));
    CString sample;
    ASSERT_TRUE(session.GenerateTempFile(TestHome().c_str(), &sample));
    const Clicks clicks = Measure(sample);
    DeleteFile(sample.c_str());
    CString documents;
    InitPersonalFolder(&documents);
    const std::string temp = TempFolder();
    const std::set<std::string> tempBefore = Names(temp), documentsBefore = Names(documents);
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    std::vector<std::string> args{display.Name()};
    for (POINT point : {clicks.pcKey, clicks.termKey, clicks.close})
        args.insert(args.end(), {std::to_string(point.x), std::to_string(point.y)});
    EXPECT_EQ(RunChild("KeyMapReadBackThenAStop", args, 90000), 0);
    EXPECT_EQ(Names(temp), tempBefore) << "a hand-off file stayed";
    EXPECT_EQ(TakeKeptMaps(documentsBefore), 1) << "the change was not kept once in the documents folder";
}

} // namespace
} // namespace qrt::test
