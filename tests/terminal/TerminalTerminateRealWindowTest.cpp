// A stop from outside (SIGTERM or SIGHUP, as the end of the desktop session, a closed terminal or `kill`
// sends it, or the X server gone) while one of the terminal's boxes about received files is up: the
// terminal on Xvfb with a window manager, run by its own message loop as the program's main() runs it,
// files sent by sz from a real shell over Telnet, only real X key events. Whatever box is up, the program
// ends within seconds, its closure sequence reaches the host's shell before the connection ends, and a
// received file that had no place yet is kept beside the user's files (never over one) where standard
// error says; so are a changed session (never over its own file), a capture and a learned script. Another
// program's request to end (a client's Quit or Disconnect, a DDE ABORT) with any box up ends it the same
// way, and the program that asked hears that it was done.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "../connections/TelnetPeer.h"
#include "TerminalTestSupport.h"
#include "engine/CTeData.h"
#include "platform/InnerLoop.h"
#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"
#include "platform/TempFiles.h"
#include "platform/Variant.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/TerminationRequest.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CTypedTextQueue.h"
#include "terminal/automation/CZnlteATL.h"
#include "terminal/automation/CZnltermDocDispatch.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/view/CZnltermView.h"
#include "utils/DataFolders.h"

using namespace qrt::term::testing;
using qrt::test::Xdo;

namespace {

namespace fs = std::filesystem;

const std::string kSaveTitle = "Select destination for the received file(s)";

// The person at the desktop: answers the program's modal windows in turn, each once the window manager
// shows it and only once, a window picked by its title (a file dialog) or by words of its text (a box).
// A step without keys is where the stop from outside comes: `stop` sends it (SIGTERM to the test's own
// process unless told otherwise).
class Person {
public:
    struct Step {
        std::string words;             // in the title or the box's text
        std::vector<std::string> keys; // xdotool's arguments in the window; none: the stop comes here
        // Run on the window before the stop, until it holds (a file arriving in a progress box).
        std::function<bool(QWidget*)> ready = {};
    };
    // onStop runs just before the stop is sent.
    Person(
        std::vector<Step> steps, std::function<void()> onStop,
        std::function<void()> stop = [] { kill(getpid(), SIGTERM); })
        : m_steps(std::move(steps)), m_onStop(std::move(onStop)), m_stop(std::move(stop)) {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    ~Person() {
        m_timer.stop();
        qrt::test::Stop(m_typing, "xdotool");
    }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    bool Stopped() const { return m_stopped; }
    std::size_t Done() const { return m_done; }
    std::chrono::steady_clock::time_point StoppedAt() const { return m_stoppedAt; }

private:
    void Look() {
        if (m_typing > 0) {
            if (waitpid(m_typing, nullptr, WNOHANG) != m_typing)
                return;
            m_typing = 0;
        }
        if (m_done >= m_steps.size() || m_stopped)
            return;
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible() || !qrt::test::ShownByWindowManager(window))
            return;
        auto* box = qobject_cast<QMessageBox*>(window);
        // A box is answered once; a file dialog may take several steps (its name, then Return).
        if (box && box == m_last)
            return;
        const Step& step = m_steps[m_done];
        std::string said = window->windowTitle().toStdString();
        if (box)
            said += "\n" + box->text().toStdString();
        if (said.find(step.words) == std::string::npos)
            return;
        if (step.ready && !step.ready(window))
            return;
        m_last = window;
        ++m_done;
        if (step.keys.empty()) {
            m_stopped = true;
            m_stoppedAt = std::chrono::steady_clock::now();
            m_onStop();
            m_stop();
            return;
        }
        std::vector<std::string> command{"/usr/bin/xdotool", "windowactivate", "--sync",
                                         std::to_string(window->winId())};
        command.insert(command.end(), step.keys.begin(), step.keys.end());
        m_typing = qrt::test::Spawn(command);
    }

    std::vector<Step> m_steps;
    std::function<void()> m_onStop;
    std::function<void()> m_stop;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    pid_t m_typing = 0;
    std::size_t m_done = 0;
    bool m_stopped = false;
    std::chrono::steady_clock::time_point m_stoppedAt;
};

// Once armed, ends the child with a word when the program has not ended in time: a program that spins
// cannot be asked.
class Deadline {
public:
    Deadline() = default;
    void Arm(int ms) {
        m_thread = std::thread([this, ms] {
            std::unique_lock lock(m_guard);
            if (!m_ended.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(ms)),
                                  [this] { return m_done; })) {
                const char text[] = "the program was still running long after the stop from outside\n";
                [[maybe_unused]] const ssize_t told = write(m_errors, text, sizeof text - 1);
                _exit(30);
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(m_guard);
            m_done = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_guard;
    std::condition_variable m_ended;
    bool m_done = false;                     // guarded by m_guard
    const int m_errors = dup(STDERR_FILENO); // the test's own standard error
    std::thread m_thread;
};

// Standard error goes to a file while it lives.
class CapturedErrors {
public:
    explicit CapturedErrors(std::string path) : m_path(std::move(path)) {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~CapturedErrors() { Restore(); }
    std::string Restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        return qrt::test::ReadFile(m_path);
    }

private:
    std::string m_path;
    int m_saved = -1;
};

// How the program is ended at the stop.
enum class End { Terminate, HangUp, DisplayLost };

struct Stop {
    const char* name;
    std::vector<std::string> hostFiles; // what sz sends, in order
    // The person's answers before the stop, and the window of the stop; `mine` is the user's folder.
    std::function<std::vector<Person::Step>(const fs::path& mine)> steps;
    std::vector<std::string> placed; // saved by the user's answers before the stop
    std::vector<std::string> kept;   // with no place yet: kept, their names as they were kept
    bool intoDocuments = false;      // kept in the documents folder (the user chose no folder yet)
    End end = End::Terminate;
    // The session changed, a capture on and a script being learned besides: all kept at the end.
    bool moreWork = false;
};

std::string HostText(const std::string& name) {
    return "the host's " + name + "\n";
}

std::vector<Person::Step> SaveBoxUp(const fs::path&) {
    return {{kSaveTitle, {}}};
}

std::vector<Person::Step> Receiving(const fs::path&) {
    return {{"Receiving File(s)", {}, [](QWidget* progress) {
                 for (QWidget* child : progress->findChildren<QWidget*>())
                     if (child->isVisible() && child->property("text").toString().contains("big.bin"))
                         return true;
                 return false;
             }}};
}

const std::vector<Stop>& Stops() {
    static const std::vector<Stop> stops = {
        // The stop while the second file arrives: the transfer stops, the first file is kept.
        {"receiving", {"receiving.txt", "big.bin"}, Receiving, {}, {"receiving.txt"}, true},
        {"save", {"save-box.txt"}, SaveBoxUp, {}, {"save-box.txt"}, true},
        {"drop",
         {"drop-question.txt"},
         [](const fs::path&) {
             return std::vector<Person::Step>{{kSaveTitle, {"key", "Escape"}}, {"want to drop it", {}}};
         },
         {},
         {"drop-question.txt"},
         true},
        {"more",
         {"a.txt", "b.txt", "c.txt"},
         [](const fs::path& mine) {
             return std::vector<Person::Step>{
                 {kSaveTitle, {"key", "ctrl+a", "type", "--delay", "10", (mine / "a.txt").string()}},
                 {kSaveTitle, {"key", "Return"}},
                 {"More than one file", {}}};
         },
         {"a.txt"},
         {"b (1).txt", "c.txt"}},
        // No to "Overwrite file" keeps the user's b.txt and offers the received one its own save box.
        {"overwrite-no",
         {"a.txt", "b.txt"},
         [](const fs::path& mine) {
             return std::vector<Person::Step>{
                 {kSaveTitle, {"key", "ctrl+a", "type", "--delay", "10", (mine / "a.txt").string()}},
                 {kSaveTitle, {"key", "Return"}},
                 {"More than one file", {"key", "alt+y"}},
                 {"Overwrite", {"key", "Return"}},
                 {kSaveTitle, {}}};
         },
         {"a.txt"},
         {"b (1).txt"}},
        {"overwrite",
         {"a.txt", "b.txt"},
         [](const fs::path& mine) {
             return std::vector<Person::Step>{
                 {kSaveTitle, {"key", "ctrl+a", "type", "--delay", "10", (mine / "a.txt").string()}},
                 {kSaveTitle, {"key", "Return"}},
                 {"More than one file", {"key", "alt+y"}},
                 {"Overwrite", {}}};
         },
         {"a.txt"},
         {"b (1).txt"}},
        {"save-hangup", {"hangup.txt"}, SaveBoxUp, {}, {"hangup.txt"}, true, End::HangUp},
        {"save-display-lost", {"display.txt"}, SaveBoxUp, {}, {"display.txt"}, true, End::DisplayLost, true},
        {"receiving-display-lost",
         {"receiving.txt", "big.bin"},
         Receiving,
         {},
         {"receiving.txt"},
         true,
         End::DisplayLost},
    };
    return stops;
}

const Stop* FindStop(const std::string& name) {
    for (const Stop& candidate : Stops())
        if (name == candidate.name)
            return &candidate;
    return nullptr;
}

fs::path StopRoot(const Stop& stop) {
    return fs::path(qrt::test::TestHome()) / (std::string("terminate-") + stop.name);
}

std::string ErrorsFile(const Stop& stop) {
    return qrt::test::TestHome() + "/terminate-" + stop.name + ".err";
}

const char* const kChangedCommand = "kept-at-the-end";

long long SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The X server of a display: the process at the other end of its socket.
pid_t XServerOf(const std::string& display) {
    const std::string path = "/tmp/.X11-unix/X" + display.substr(display.find(':') + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    close(fd);
    return known ? peer.pid : -1;
}

// The path standard error gave after the words, in `... "words" ...: it has been kept as "PATH"` lines.
std::string KeptPath(const std::string& told, const std::string& words) {
    const std::size_t at = told.find(words);
    if (at == std::string::npos)
        return {};
    const std::string marker = "kept as \"";
    const std::size_t start = told.find(marker, at);
    const std::size_t end = start == std::string::npos ? start : told.find('"', start + marker.size());
    if (end == std::string::npos || told.find('\n', at) < start)
        return {};
    return told.substr(start + marker.size(), end - start - marker.size());
}

// A file's bytes; empty when there is none.
std::string ReadIfThere(const std::string& path) {
    std::error_code missing;
    return fs::is_regular_file(path, missing) ? qrt::test::ReadFile(path) : std::string();
}

// What the user had after the stop; the number of faults, each written out.
int CheckTheStop(const Stop& stop, const std::string& told, long long tookMs) {
    const fs::path root = StopRoot(stop);
    CString documents;
    InitPersonalFolder(&documents);
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    fprintf(stderr, "the program ended %lld ms after the stop; it said: %s\n", tookMs, told.c_str());
    if (tookMs > qrt::test::Scaled(6000))
        fail("the program took " + std::to_string(tookMs) + " ms to end after the stop");
    if (fs::exists(fs::path(documents.c_str()) / "big.bin"))
        fail("big.bin, which had not arrived whole, was kept");
    for (const std::string& name : stop.placed)
        if (!fs::exists(root / "mine" / name) ||
            qrt::test::ReadFile((root / "mine" / name).string()) != HostText(name))
            fail(name + ", placed by the user before the stop, is not where the user chose");
    if (qrt::test::ReadFile((root / "mine" / "b.txt").string()) != "the user's own b\n")
        fail("the user's own b.txt was changed");
    const fs::path keptIn = stop.intoDocuments ? fs::path(documents.c_str()) : root / "mine";
    for (const std::string& name : stop.kept) {
        const fs::path kept = keptIn / name;
        const std::string hostName = name == "b (1).txt" ? "b.txt" : name;
        if (!fs::exists(kept) || qrt::test::ReadFile(kept.string()) != HostText(hostName))
            fail(hostName + ", with no place yet at the stop, was not kept as " + kept.string());
        if (told.find("\"" + kept.string() + "\"") == std::string::npos)
            fail("standard error did not say that " + hostName + " was kept as " + kept.string());
        fs::remove(kept);
    }
    // The host's shell ran the closure sequence before the connection ended (its shell is hung up then).
    // The shell makes the file before it writes the line: the line is waited for.
    const fs::path closureLog = root / "host" / "k.log";
    const auto reached = [&] {
        return ReadIfThere(closureLog.string()).find("CLOSURE-SEQ") != std::string::npos;
    };
    qrt::test::PumpEvents(reached, 5000);
    if (!reached())
        fail("the closure sequence did not reach the host's shell");
    if (stop.moreWork) {
        const std::string session = KeptPath(told, "session's changes");
        const std::string sessionFile = qrt::test::TestHome() + "/terminate-" + stop.name + ".zzt";
        if (session != (fs::path(documents.c_str()) / (std::string("terminate-") + stop.name + " (1).zzt"))
                           .string() ||
            ReadIfThere(session).find(kChangedCommand) == std::string::npos)
            fail("the changed session was not kept as a copy in the documents folder: \"" + session + "\"");
        if (ReadIfThere(sessionFile).find(kChangedCommand) != std::string::npos)
            fail("the user's session file was written over");
        const std::string capture = KeptPath(told, "captured data");
        if (capture.empty() || ReadIfThere(capture).find("CD-DONE") == std::string::npos)
            fail("the captured data was not kept: \"" + capture + "\"");
        const std::string script = KeptPath(told, "learned script");
        if (script.empty() || ReadIfThere(script).find("send=") == std::string::npos)
            fail("the learned script was not kept: \"" + script + "\": " + ReadIfThere(script));
        for (const std::string& path : {session, capture, script})
            if (!path.empty())
                fs::remove(path);
    }
    return failures;
}

// args: the display, the session file, the stop's name.
QRT_TEST_CHILD(TerminateWithAReceivedFilesBoxUp) {
    const Stop* stop = FindStop(args.at(2));
    if (!stop)
        return 2;
    const fs::path root = StopRoot(*stop);
    fs::create_directories(root / "host");
    fs::create_directories(root / "mine");
    std::string hostNames;
    for (const std::string& name : stop->hostFiles) {
        hostNames += " " + name;
        if (name != "big.bin") {
            qrt::test::WriteFile((root / "host" / name).string(), HostText(name));
            continue;
        }
        // Large enough to be stopped in the middle: the host reads it as fast as its disk gives zeros.
        std::ofstream big(root / "host" / name, std::ios::binary);
        big.seekp((512LL << 20) - 1);
        big.put('\0');
    }
    qrt::test::WriteFile((root / "mine" / "b.txt").string(), "the user's own b\n");
    std::optional<TelnetPeer> peer(std::in_place, TelnetPeer::Server::Inetutils);
    // The display gone, the toolkit ends this process from inside its loop: the host goes after
    // everything the terminal keeps (its keeper, made later, runs first).
    qrt::ui::StopKeeper endHost([&] { peer.reset(); });
    std::optional<RunningTerminal> started;
    // Automatic downloads start the receive with sz; the session's end runs a command at the host.
    if (const int problem = StartConnected(
            args, peer->Port(), started, [] { return true; },
            [](CZnltermDoc& document) {
                document.GetTeData()->m_bZmodemDetection = 1;
                document.GetClosureInfo()->SetSendSequence(TRUE, "echo CLOSURE-SEQ >> k.log^M");
            }))
        return problem;
    RunningTerminal& terminal = *started;
    if (stop->moreWork) {
        CZnltermDoc& document = *terminal.Document();
        document.m_Session.remoteCommand = kChangedCommand;
        document.SetModifiedFlag(TRUE);
        document.StartCapture();
        document.OnLearnScript();
        if (!document.IsCapturing() || !document.IsLearning())
            return 15;
    }
    Xdo({"type", "--delay", "20", "cd '" + (root / "host").string() + "'; echo CD-DONE\n"});
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "CD-DONE") >= 0; }, 10000))
        return 13;
    // From the stop on, the program's own loop runs it to its end.
    Deadline deadline;
    CapturedErrors errors(ErrorsFile(*stop));
    long long stoppedAt = 0;
    const std::string display = args.at(0);
    Person person(
        stop->steps(root / "mine"),
        [&] {
            deadline.Arm(15000);
            stoppedAt = SteadyMilliseconds();
            qrt::test::WriteFile((root / "stopped-at").string(), std::to_string(stoppedAt));
        },
        [&] {
            if (stop->end == End::DisplayLost)
                kill(XServerOf(display), SIGKILL);
            else
                kill(getpid(), stop->end == End::HangUp ? SIGHUP : SIGTERM);
        });
    Xdo({"type", "--delay", "20", "sz" + hostNames + "\n"});
    if (!PumpUntil([&] { return person.Stopped(); }, 60000)) {
        errors.Restore();
        fprintf(stderr, "the boxes went only %zu steps far\n", person.Done());
        return 14;
    }
    // The display gone, the toolkit ends the process from in here (the test checks what was kept).
    const int code = terminal.Run();
    const std::string told = errors.Restore();
    int failures = CheckTheStop(*stop, told, SteadyMilliseconds() - stoppedAt);
    if (stop->end == End::DisplayLost) {
        fprintf(stderr, "the program went on after its display had gone (exit code %d)\n", code);
        ++failures;
    }
    if (terminal.Document() && terminal.Document()->IsConnected()) {
        fprintf(stderr, "the program ended still connected\n");
        ++failures;
    }
    fs::remove_all(root);
    return failures == 0 ? 0 : 20;
}

TEST(TerminalTerminateRealWindow, AStopFromOutsideWithABoxAboutReceivedFilesEndsTheProgramAndKeepsTheFiles) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/sz"))
        GTEST_SKIP() << "inetutils telnetd, socat or lrzsz is not installed";
    for (const Stop& stop : Stops()) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/terminate-" + stop.name + ".zzt";
        const int code = qrt::test::RunChild("TerminateWithAReceivedFilesBoxUp",
                                             {desktop.Display(), session, stop.name}, 120000);
        if (stop.end != End::DisplayLost) {
            EXPECT_EQ(code, 0) << "stop at: " << stop.name;
            continue;
        }
        // The toolkit ended the program as the display went: what it kept is checked here.
        const long long ended = SteadyMilliseconds();
        EXPECT_EQ(code, 1) << "stop at: " << stop.name;
        const std::string stoppedAt = ReadIfThere((StopRoot(stop) / "stopped-at").string());
        const long long took = stoppedAt.empty() ? 0 : ended - std::stoll(stoppedAt);
        EXPECT_EQ(CheckTheStop(stop, ReadIfThere(ErrorsFile(stop)), took), 0) << "stop at: " << stop.name;
        fs::remove_all(StopRoot(stop));
    }
}

// ---------------------------------------------------------------- the session's changes at the end

// args: the display, the session file. The first stop asks about the session's changes; a second one
// while the question is up ends the program with nobody's answer.
QRT_TEST_CHILD(SecondStopWhileAskedToSaveTheSession) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    const std::string before = qrt::test::ReadFile(args.at(1));
    terminal.Document()->m_Session.remoteCommand = kChangedCommand;
    terminal.Document()->SetModifiedFlag(TRUE);
    Deadline deadline;
    CapturedErrors errors(qrt::test::TestHome() + "/second-stop.err");
    Person person({{"Save changes", {}}}, [&] { deadline.Arm(15000); });
    kill(getpid(), SIGTERM);
    if (!PumpUntil([&] { return person.Stopped(); }, 30000))
        return 13;
    const int code = terminal.Run();
    const std::string told = errors.Restore();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            person.StoppedAt());
    fprintf(stderr, "the program ended %lld ms after the second stop (exit code %d); it said: %s\n",
            static_cast<long long>(took.count()), code, told.c_str());
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (took > std::chrono::milliseconds(qrt::test::Scaled(5000)))
        fail("the program took " + std::to_string(took.count()) + " ms to end after the second stop");
    if (qrt::test::ReadFile(args.at(1)) != before)
        fail("the session file was written over with nobody's answer");
    CString documents;
    InitPersonalFolder(&documents);
    const fs::path kept = fs::path(documents.c_str()) / (fs::path(args.at(1)).stem().string() + " (1).zzt");
    if (qrt::test::ReadFile(kept.string()).find(kChangedCommand) == std::string::npos)
        fail("the session's changes were not kept as " + kept.string());
    else if (told.find("\"" + kept.string() + "\"") == std::string::npos)
        fail("standard error did not say that the session's changes were kept as " + kept.string());
    fs::remove(kept);
    return failures == 0 ? 0 : 20;
}

TEST(TerminalTerminateRealWindow,
     ASecondStopWhileTheSessionQuestionIsUpLeavesTheSessionFileAndKeepsTheChanges) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(qrt::test::RunChild("SecondStopWhileAskedToSaveTheSession",
                                  {desktop.Display(), qrt::test::TestHome() + "/second-stop.zzt"}, 120000),
              0);
}

// args: the display, the session file, whether the closure sequence ends the host's shell ("ends", the
// session closing as its connection ends) or leaves it running ("stays"). The window manager's close of
// the changed session sends the sequence, the window staying for the host to end the connection; then the
// question about the changes comes, once the connection has ended or at the window's second close. A
// stop while it is up ends the program at once, and the host's shell has run the sequence once: neither
// the second close nor the stop sends it again.
QRT_TEST_CHILD(StopAfterTheWindowsCloseSentTheClosure) {
    const bool ends = args.at(2) == "ends";
    const fs::path root = fs::path(qrt::test::TestHome()) / "close-then-stop";
    fs::create_directories(root);
    std::optional<TelnetPeer> peer(std::in_place, TelnetPeer::Server::Inetutils);
    qrt::ui::StopKeeper endHost([&] { peer.reset(); });
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, peer->Port(), started, [] { return true; },
            [&](CZnltermDoc& document) {
                document.GetClosureInfo()->SetSendSequence(TRUE, ends ? "echo CLOSURE-SEQ >> k.log; exit^M"
                                                                      : "echo CLOSURE-SEQ >> k.log^M");
                document.GetClosureInfo()->SetCloseOnDisconnect(ends);
            }))
        return problem;
    RunningTerminal& terminal = *started;
    terminal.Document()->m_Session.remoteCommand = kChangedCommand;
    terminal.Document()->SetModifiedFlag(TRUE);
    Xdo({"type", "--delay", "20", "cd '" + root.string() + "'; echo CD-DONE\n"});
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "CD-DONE") >= 0; }, 10000))
        return 13;
    const fs::path closureLog = root / "k.log";
    auto closures = [&] {
        const std::string log = ReadIfThere(closureLog.string());
        std::size_t count = 0;
        for (std::size_t at = log.find("CLOSURE-SEQ"); at != std::string::npos;
             at = log.find("CLOSURE-SEQ", at + 1))
            ++count;
        return count;
    };
    Deadline deadline;
    CapturedErrors errors(qrt::test::TestHome() + "/close-then-stop.err");
    Person person({{"Save changes", {}}}, [&] { deadline.Arm(15000); });
    // Closed from outside, as a task bar or Alt+F4 asks the window manager to.
    Xdo({"windowactivate", "--sync", std::to_string(terminal.App().m_pMainWnd->GetWidget()->winId()), "key",
         "alt+F4"});
    if (!PumpUntil([&] { return closures() > 0 || person.Stopped(); }, 10000))
        return 14;
    // With the host's shell still there the person closes the window again: the close goes on now, with
    // its question, and the stop comes while that is up.
    if (!ends && !person.Stopped() && !QApplication::activeModalWidget())
        Xdo({"windowactivate", "--sync", std::to_string(terminal.App().m_pMainWnd->GetWidget()->winId()),
             "key", "alt+F4"});
    if (!PumpUntil([&] { return person.Stopped(); }, 30000))
        return 15;
    const int code = terminal.Run();
    const std::string told = errors.Restore();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            person.StoppedAt());
    fprintf(stderr, "the program ended %lld ms after the stop (exit code %d); it said: %s\n",
            static_cast<long long>(took.count()), code, told.c_str());
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (took > std::chrono::milliseconds(qrt::test::Scaled(5000)))
        fail("the program took " + std::to_string(took.count()) + " ms to end after the stop");
    // A second sequence would have been answered before the connection ended.
    qrt::test::PumpEvents([&] { return closures() > 1; }, 1000);
    if (closures() != 1)
        fail("the host's shell ran the closure sequence " + std::to_string(closures()) + " times");
    if (const std::string kept = KeptPath(told, "session's changes"); !kept.empty())
        fs::remove(kept);
    fs::remove_all(root);
    return failures == 0 ? 0 : 20;
}

TEST(TerminalTerminateRealWindow, AStopAfterTheWindowsCloseSentTheClosureEndsAtOnceWithoutSendingItAgain) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    for (const char* host : {"stays", "ends"}) {
        QRT_REAL_DESKTOP(desktop);
        EXPECT_EQ(qrt::test::RunChild(
                      "StopAfterTheWindowsCloseSentTheClosure",
                      {desktop.Display(), qrt::test::TestHome() + "/close-then-stop.zzt", host}, 120000),
                  0)
            << host;
    }
}

// args: the display, the session file, the stop ("SIGTERM" or "SIGHUP"). A script has played to its end on
// the connected session, which has changed since: a stop with the window up asks whether to save the
// changes, as it does without a script, and the answer No ends the program with nothing kept.
QRT_TEST_CHILD(StopAfterAScriptPlayedAsksAboutTheSession) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    const std::string script = args.at(1) + ".zzs";
    qrt::test::WriteFile(script, "send \"played\"\nreceive \"done\"\n");
    {
        // Played as a person plays it: Connection, Play Script File..., its name in the file box.
        qrt::test::WindowScript open(
            {{"", {"key", "ctrl+a", "type", "--delay", "10", script}}, {"", {"key", "Return"}}});
        if (!qrt::test::ChooseFromMenu(qrt::test::MenuBarOf(terminal.App().m_pMainWnd), "&Connection",
                                       "&Play Script File...") ||
            !open.AllDone(30000))
            return 13;
    }
    if (!PumpUntil([&] { return host.Data().find("played") != std::string::npos; }))
        return 14;
    host.Send("done");
    if (!PumpUntil([&] { return !terminal.Document()->GetScriptEngine(); }))
        return 15;
    terminal.Document()->m_Session.remoteCommand = kChangedCommand;
    terminal.Document()->SetModifiedFlag(TRUE);
    Deadline deadline;
    deadline.Arm(30000);
    CapturedErrors errors(qrt::test::TestHome() + "/script-stop.err");
    const int signal = args.at(2) == "SIGHUP" ? SIGHUP : SIGTERM;
    Person person({{"Save changes", {"key", "alt+n"}}}, [] {});
    kill(getpid(), signal);
    const int code = terminal.Run();
    const std::string told = errors.Restore();
    fprintf(stderr, "the program ended with exit code %d; it said: %s\n", code, told.c_str());
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (person.Done() != 1)
        fail("the stop did not ask whether to save the session's changes");
    if (const std::string kept = KeptPath(told, "session's changes"); !kept.empty()) {
        fail("the session's changes were kept unasked as " + kept);
        fs::remove(kept);
    }
    return failures == 0 ? 0 : 20;
}

TEST(TerminalTerminateRealWindow, AStopAfterAScriptPlayedAsksAboutTheSessionsChanges) {
    for (const char* signal : {"SIGTERM", "SIGHUP"}) {
        QRT_REAL_DESKTOP(desktop);
        EXPECT_EQ(qrt::test::RunChild(
                      "StopAfterAScriptPlayedAsksAboutTheSession",
                      {desktop.Display(), qrt::test::TestHome() + "/script-stop-" + signal + ".zzt", signal},
                      120000),
                  0)
            << signal;
    }
}

// ---------------------------------------------------------------- a terminal an automation client uses

// A client of the terminal's socket as a script holds it: its requests answered while this thread serves
// them; the reply's fields, none when no reply came.
class ScriptClient {
public:
    ScriptClient()
        : m_connection(qrt::IpcConnection::Connect(qrt::kTerminalSocketPrefix + std::to_string(getpid()))) {}
    qrt::IpcFields Ask(const qrt::IpcFields& request) {
        qrt::IpcFields reply;
        if (!m_connection || !m_connection->Send(qrt::EncodeIpcFields(request)))
            return reply;
        std::vector<BYTE> message;
        for (;;) {
            if (!PumpUntil(
                    [&] { return m_connection->Receive(message, 0) || GetLastError() != ERROR_TIMEOUT; }) ||
                !qrt::DecodeIpcFields(message, reply) || reply.empty())
                return {};
            if (reply[0] == "ok" || reply[0] == "error")
                return reply;
        }
    }

private:
    std::unique_ptr<qrt::IpcConnection> m_connection;
};

// args: the display, the session file, how the program ends ("terminate" or "display-lost"). A client holds
// the session object with its events, and a DDE conversation with advise links on the stream and on a
// region, as the program ends: a stop from outside ends it whole (status 0), the display's loss after the
// program has kept the session's changes (status 1); neither crashes on the way.
QRT_TEST_CHILD(AClientsTerminalEnds) {
    const bool displayLost = args.at(2) == "display-lost";
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    ScriptClient client;
    if (client.Ask({"invoke", "session", "get", "Lines"}) != qrt::IpcFields{"ok", "24"} ||
        client.Ask({"advise"}) != qrt::IpcFields{"ok"})
        return 13;
    const qrt::IpcFields conversation = client.Ask({"dde", "connect", "QRTTERM", "\"" + args.at(1) + "\""});
    if (conversation.size() != 2 || conversation[0] != "ok")
        return 14;
    for (const char* item : {"QRTDDEStream", "X1Y1L80H1"})
        if (client.Ask({"dde", "advstart", conversation[1], item}) != qrt::IpcFields{"ok"})
            return 15;
    // Events and advises wait for the client, which reads none of them.
    host.Send("events for the client\r\n");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "events for the client") >= 0; }))
        return 16;
    if (displayLost) {
        terminal.Document()->m_Session.remoteCommand = kChangedCommand;
        terminal.Document()->SetModifiedFlag(TRUE);
    }
    Deadline deadline;
    deadline.Arm(15000);
    CapturedErrors errors(qrt::test::TestHome() + "/client-" + args.at(2) + ".err");
    const std::string display = args.at(0);
    QTimer::singleShot(0, [&] {
        if (displayLost)
            kill(XServerOf(display), SIGKILL);
        else
            kill(getpid(), SIGTERM);
    });
    // The display gone, the toolkit ends the process from in here (the test checks what was kept).
    const int code = terminal.Run();
    const std::string told = errors.Restore();
    fprintf(stderr, "the program ended with exit code %d; it said: %s\n", code, told.c_str());
    return displayLost ? 21 : code;
}

TEST(TerminalTerminateRealWindow, ATerminalThatAClientUsesEndsWholeAtAStopOrTheDisplaysLoss) {
    for (const char* end : {"terminate", "display-lost"}) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/client-" + end + ".zzt";
        const int code =
            qrt::test::RunChild("AClientsTerminalEnds", {desktop.Display(), session, end}, 120000);
        if (std::string(end) == "terminate") {
            EXPECT_EQ(code, 0) << end;
            continue;
        }
        EXPECT_EQ(code, 1) << end;
        CString documents;
        InitPersonalFolder(&documents);
        const fs::path kept = fs::path(documents.c_str()) / (fs::path(session).stem().string() + " (1).zzt");
        const std::string told = ReadIfThere(qrt::test::TestHome() + "/client-" + end + ".err");
        EXPECT_EQ(KeptPath(told, "session's changes"), kept.string()) << told;
        EXPECT_NE(ReadIfThere(kept.string()).find(kChangedCommand), std::string::npos) << kept;
        fs::remove(kept);
    }
}

// ---------------------------------------------------------------- captured data at the end

struct CaptureStop {
    const char* name;
    bool namedFileGone; // the session captures into a selected file whose folder went meanwhile
    bool changed;       // the session has unsaved changes: the first stop asks about them first
    // Menu and item letters of a box opened once capture runs, with the only stop while it is up.
    const char* opened;
    // The person's answers once capture starts, and the box of the second stop (the first stop comes
    // with no box up and brings the question where the captured data goes). None: the window is hidden,
    // as a script hides it, and the first stop ends the program unasked.
    std::vector<Person::Step> steps;
    const char* keptName; // in the documents folder
};

const std::vector<CaptureStop>& CaptureStops() {
    static const std::vector<CaptureStop> stops = {
        {"output-question", false, false, nullptr, {{"Capture Output", {}}}, "capture.log"},
        {"save-as",
         false,
         false,
         nullptr,
         {{"Capture Output", {"key", "Return"}}, {"Save As", {}}},
         "capture.log"},
        {"copy-failed",
         true,
         false,
         nullptr,
         {{"cannot be written", {"key", "Return"}}, {"could not be copied", {}}},
         "walk.log"},
        {"session-question", false, true, nullptr, {{"Save changes", {}}}, "capture.log"},
        {"terminal-properties", false, false, "st", {{"Terminal Properties", {}}}, "capture.log"},
        {"terminal-properties-copy-failed",
         true,
         false,
         "st",
         {{"cannot be written", {"key", "Return"}}, {"Terminal Properties", {}}},
         "walk.log"},
        {"hidden", false, false, nullptr, {}, "capture.log"},
    };
    return stops;
}

// The temporary capture files in the program's temporary folder.
std::vector<std::string> CaptureBuffers() {
    char folder[MAX_PATH] = {};
    GetTempPath(MAX_PATH, folder);
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("QRT", 0) == 0)
            names.push_back(entry.path().string());
    return names;
}

// args: the display, the session file, the stop's name.
QRT_TEST_CHILD(TerminateWithCapturedDataUndelivered) {
    const CaptureStop* stop = nullptr;
    for (const CaptureStop& candidate : CaptureStops())
        if (args.at(2) == candidate.name)
            stop = &candidate;
    if (!stop)
        return 2;
    const fs::path gone = fs::path(qrt::test::TestHome()) / "gone";
    fs::create_directories(gone);
    CString documents;
    InitPersonalFolder(&documents);
    // The user's own file of the name is not replaced.
    qrt::test::WriteFile((fs::path(documents.c_str()) / stop->keptName).string(), "the user's own log\n");
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [&](CZnltermDoc& document) {
                if (!stop->namedFileGone)
                    return;
                document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
                document.m_Session.captureToNamedFile = 1;
                document.m_Session.captureFileName = (gone / "walk.log").string();
            }))
        return problem;
    RunningTerminal& terminal = *started;
    fs::remove_all(gone);
    const std::vector<std::string> buffersBefore = CaptureBuffers();
    Deadline deadline;
    CapturedErrors errors(qrt::test::TestHome() + "/capture-" + stop->name + ".err");
    Person person(stop->steps, [&] { deadline.Arm(15000); });
    auto choose = [](char menu, char item) {
        Xdo({"key", std::string("alt+") + menu});
        if (!PumpUntil([] { return qrt::test::OpenPopup() != nullptr; }, 5000))
            return false;
        Xdo({"key", std::string(1, item)});
        return true;
    };
    if (!choose('t', 'c'))
        return 13;
    if (!PumpUntil([&] { return terminal.Document()->IsCapturing() && !QApplication::activeModalWidget(); }))
        return 14;
    if (stop->changed)
        terminal.Document()->SetModifiedFlag(TRUE);
    host.Send("the host's captured line\r\n");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "the host's captured line") >= 0; }))
        return 15;
    std::chrono::steady_clock::time_point lastStop;
    if (stop->steps.empty()) {
        AfxGetMainWnd()->ShowWindow(SW_HIDE);
        if (!PumpUntil([] { return !AfxGetMainWnd()->IsWindowVisible(); }))
            return 16;
        deadline.Arm(15000);
        lastStop = std::chrono::steady_clock::now();
        kill(getpid(), SIGTERM);
    } else {
        if (stop->opened ? !choose(stop->opened[0], stop->opened[1]) : kill(getpid(), SIGTERM) != 0)
            return 18;
        if (!PumpUntil([&] { return person.Stopped(); }, 60000)) {
            errors.Restore();
            fprintf(stderr, "the boxes went only %zu steps far\n", person.Done());
            return 17;
        }
        lastStop = person.StoppedAt();
    }
    const int code = terminal.Run();
    const std::string told = errors.Restore();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastStop);
    fprintf(stderr, "the program ended %lld ms after the last stop (exit code %d); it said: %s\n",
            static_cast<long long>(took.count()), code, told.c_str());
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (took > std::chrono::milliseconds(qrt::test::Scaled(5000)))
        fail("the program took " + std::to_string(took.count()) + " ms to end after the last stop");
    if (terminal.Document() && terminal.Document()->IsConnected())
        fail("the program ended still connected");
    const fs::path name(stop->keptName);
    const fs::path kept =
        fs::path(documents.c_str()) / (name.stem().string() + " (1)" + name.extension().string());
    if (qrt::test::ReadFile((fs::path(documents.c_str()) / stop->keptName).string()) !=
        "the user's own log\n")
        fail("the user's own " + std::string(stop->keptName) + " was changed");
    if (!fs::exists(kept) ||
        qrt::test::ReadFile(kept.string()).find("the host's captured line") == std::string::npos)
        fail("the captured data was not kept as " + kept.string());
    else if (told.find("\"" + kept.string() + "\"") == std::string::npos)
        fail("standard error did not say that the captured data was kept as " + kept.string());
    if (CaptureBuffers() != buffersBefore)
        fail("a temporary capture file was left behind");
    fs::remove(kept);
    fs::remove(fs::path(documents.c_str()) / stop->keptName);
    return failures == 0 ? 0 : 20;
}

TEST(TerminalTerminateRealWindow, AStopFromOutsideWithCapturedDataUndeliveredKeepsItWhereTheUserFindsIt) {
    for (const CaptureStop& stop : CaptureStops()) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/capture-" + stop.name + ".zzt";
        EXPECT_EQ(qrt::test::RunChild("TerminateWithCapturedDataUndelivered",
                                      {desktop.Display(), session, stop.name}, 120000),
                  0)
            << "stop at: " << stop.name;
    }
}

// ---------------------------------------------------------------- a request to end while a box is up

// Another program's request, run in the background so that the terminal's own loop (a box's, here) serves
// it: qrtautoctl with what it prints and says kept.
class BackgroundClient {
public:
    explicit BackgroundClient(const std::vector<std::string>& args) {
        if (pipe2(m_printed, O_CLOEXEC) != 0 || fcntl(m_printed[0], F_SETFL, O_NONBLOCK) != 0)
            return;
        std::vector<std::string> command{"/bin/sh",
                                         "-c",
                                         "exec \"$@\" >&5 2>&5",
                                         "sh",
                                         qrt::test::BinaryDir() + "/qrtautoctl",
                                         "--pid",
                                         std::to_string(getpid())};
        command.insert(command.end(), args.begin(), args.end());
        m_pid = qrt::test::Spawn(command, m_printed[1]);
        close(m_printed[1]);
    }
    ~BackgroundClient() {
        if (m_pid > 0 && m_status == kRunning) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_printed[0]);
    }
    BackgroundClient(const BackgroundClient&) = delete;
    BackgroundClient& operator=(const BackgroundClient&) = delete;
    // Its exit status once it has ended, within the time (scaled); -1 when it did not.
    int Wait(int timeoutMs) {
        const auto deadline = qrt::test::Deadline(timeoutMs);
        while (m_pid > 0 && m_status == kRunning) {
            Drain();
            int raw = 0;
            if (waitpid(m_pid, &raw, WNOHANG) == m_pid)
                m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            else if (std::chrono::steady_clock::now() > deadline)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Drain();
        return m_status == kRunning ? -1 : m_status;
    }
    const std::string& Said() const { return m_said; }

private:
    void Drain() {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(m_printed[0], buffer, sizeof buffer)) > 0)
            m_said.append(buffer, static_cast<std::size_t>(got));
    }
    static constexpr int kRunning = -2;
    int m_printed[2] = {-1, -1};
    pid_t m_pid = -1;
    int m_status = kRunning;
    std::string m_said;
};

// A box of the terminal up when another program asks it to end.
struct BoxForEnd {
    const char* name;
    const char* words; // in the box's title or text (a menu's items) once it is up
    bool changed;      // the session has unsaved changes: kept as at a stop
    // Brings the box up once the program's loop runs; a client that does so is kept in `opener`.
    std::function<void(RunningTerminal&, const std::string& session, std::optional<BackgroundClient>& opener)>
        open;
};

void PostCommand(CWnd* window, UINT command) {
    ::PostMessage(window->GetSafeHwnd(), WM_COMMAND, command, 0);
}

const std::vector<BoxForEnd>& BoxesForEnd() {
    static const std::vector<BoxForEnd> boxes = {
        {"save-as", "Save As", true,
         [](RunningTerminal& terminal, const std::string&, std::optional<BackgroundClient>&) {
             PostCommand(terminal.App().m_pMainWnd, ID_FILE_SAVE_AS);
         }},
        {"script-time-out", "Terminal Emulator", true,
         [](RunningTerminal& terminal, const std::string& session, std::optional<BackgroundClient>&) {
             const std::string script = session + ".zzs";
             qrt::test::WriteFile(script, "receive \"never\", wait=1\nsend \"after\"\n");
             terminal.Document()->PlayScriptByName(script.c_str());
         }},
        // Before the file is read, the question whether to close the connection.
        {"session-file", "connection will be closed", false,
         [](RunningTerminal&, const std::string& session, std::optional<BackgroundClient>& opener) {
             const std::string broken = session + ".broken.zzt";
             qrt::test::WriteFile(broken, "no session in here");
             opener.emplace(std::vector<std::string>{"put", "session", "SessionFile", broken});
         }},
        {"terminal-properties", "Terminal Properties", true,
         [](RunningTerminal& terminal, const std::string&, std::optional<BackgroundClient>&) {
             PostCommand(terminal.App().m_pMainWnd, qrt::term::options::ID_CONFIGURE_TERMINAL);
         }},
        {"reset-question", "reset the terminal", true,
         [](RunningTerminal& terminal, const std::string&, std::optional<BackgroundClient>&) {
             PostCommand(terminal.App().m_pMainWnd, CZnltermDoc::kCommandResetTerminal);
         }},
        // The connection ends the box: a Disconnect of a session that closes as it ends still ends the
        // program as at a stop, not by a close after the box that asks about the changes.
        {"receive-progress", "Receiving File(s)", true,
         [](RunningTerminal& terminal, const std::string&, std::optional<BackgroundClient>&) {
             PostCommand(terminal.View(), CZnltermView::kCommandZmodemReceive);
         }},
        {"context-menu", "Select", true,
         [](RunningTerminal& terminal, const std::string&, std::optional<BackgroundClient>&) {
             QTimer::singleShot(0, [&terminal] { terminal.View()->ShowContextMenu(5, 5, FALSE); });
         }},
        // Nothing to ask about: the close would go straight through and free the view under its menu.
        {"context-menu-unchanged", "Select", false,
         [](RunningTerminal& terminal, const std::string&, std::optional<BackgroundClient>&) {
             QTimer::singleShot(0, [&terminal] { terminal.View()->ShowContextMenu(5, 5, FALSE); });
         }},
    };
    return boxes;
}

// A request to end from another program: its arguments for qrtautoctl and what it prints when it has
// been carried out.
struct EndRequest {
    const char* name;
    std::vector<std::string> (*args)(const std::string& session);
    const char* answer;
    bool closeOnDisconnect; // the session closes the program as its connection ends
};

const EndRequest kEndRequests[] = {
    {"quit",
     [](const std::string&) {
         return std::vector<std::string>{"call", "document", "Quit"};
     },
     "TRUE\n", false},
    {"abort",
     [](const std::string& session) {
         return std::vector<std::string>{"dde", "\"" + session + "\"", "execute", "[ABORT]"};
     },
     "", false},
    {"disconnect",
     [](const std::string&) {
         return std::vector<std::string>{"call", "document", "Disconnect"};
     },
     "TRUE\n", true},
};

// The text a box shows: its title, and a message box's text or a menu's items.
std::string BoxWords(QWidget* box) {
    std::string said = box->windowTitle().toStdString();
    if (auto* message = qobject_cast<QMessageBox*>(box))
        said += "\n" + message->text().toStdString();
    if (auto* menu = qobject_cast<QMenu*>(box))
        for (const QAction* action : menu->actions())
            said += "\n" + action->text().toStdString();
    return said;
}

// args: the display, the session file, the box's name, the request's name. The box comes up, then
// another program asks the terminal to end: the program ends whole, as at a stop from outside, with the
// session's changes kept beside the user's file, and the program that asked hears that it was done.
QRT_TEST_CHILD(EndRequestWithABoxUp) {
    const BoxForEnd* box = nullptr;
    for (const BoxForEnd& candidate : BoxesForEnd())
        if (args.at(2) == candidate.name)
            box = &candidate;
    const EndRequest* request = nullptr;
    for (const EndRequest& candidate : kEndRequests)
        if (args.at(3) == candidate.name)
            request = &candidate;
    if (!box || !request)
        return 2;
    const std::string session = args.at(1);
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [&](CZnltermDoc& document) {
                document.GetClosureInfo()->SetCloseOnDisconnect(request->closeOnDisconnect);
                // A client's Quit sends none, also where it ends as a stop. (With a closure sequence the
                // session file's box is another: a word to disconnect first.)
                if (std::string(request->name) == "quit" && std::string(box->name) != "session-file")
                    document.GetClosureInfo()->SetSendSequence(TRUE, "bye-now^M");
            }))
        return problem;
    RunningTerminal& terminal = *started;
    const std::string before = qrt::test::ReadFile(session);
    if (box->changed) {
        terminal.Document()->m_Session.remoteCommand = kChangedCommand;
        terminal.Document()->SetModifiedFlag(TRUE);
    }
    Deadline deadline;
    CapturedErrors errors(qrt::test::TestHome() + "/end-" + box->name + "-" + request->name + ".err");
    std::optional<BackgroundClient> opener;
    std::optional<BackgroundClient> asking;
    std::chrono::steady_clock::time_point askedAt;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* up = QApplication::activeModalWidget();
        if (!up)
            up = QApplication::activePopupWidget();
        // Framed, not necessarily active: a window manager gives no keyboard to a box that another
        // program's request brought up. A menu has no frame.
        const bool shown = up && (qobject_cast<QMenu*>(up) ? up->isVisible() && up->windowHandle() &&
                                                                 up->windowHandle()->isExposed()
                                                           : qrt::test::FramedByWindowManager(up));
        if (asking || !shown || BoxWords(up).find(box->words) == std::string::npos)
            return;
        askedAt = std::chrono::steady_clock::now();
        asking.emplace(request->args(session));
    });
    watch.start();
    deadline.Arm(60000);
    box->open(terminal, session, opener);
    // From here the program's own loop runs it to its end.
    const int code = terminal.Run();
    watch.stop();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - askedAt);
    const std::string told = errors.Restore();
    fprintf(stderr, "the program ended %lld ms after the request (exit code %d); it said: %s\n",
            static_cast<long long>(took.count()), code, told.c_str());
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (!asking)
        return 13; // the box did not come
    if (code != 0)
        fail("the program ended with exit code " + std::to_string(code));
    if (took > std::chrono::milliseconds(qrt::test::Scaled(6000)))
        fail("the program took " + std::to_string(took.count()) + " ms to end after the request");
    if (const int status = asking->Wait(10000); status != 0 || asking->Said() != request->answer)
        fail("the request was answered with status " + std::to_string(status) + ": " + asking->Said());
    if (opener && opener->Wait(10000) < 0)
        fail("the client whose request brought the box up had no answer");
    if (terminal.Document() && terminal.Document()->IsConnected())
        fail("the program ended still connected");
    if (host.Data().find("bye-now") != std::string::npos)
        fail("the client's Quit sent the host the closure sequence");
    if (qrt::test::ReadFile(session) != before)
        fail("the session file was written over with nobody's answer");
    const std::string kept = KeptPath(told, "session's changes");
    if (box->changed) {
        CString documents;
        InitPersonalFolder(&documents);
        const fs::path expected =
            fs::path(documents.c_str()) / (fs::path(session).stem().string() + " (1).zzt");
        if (kept != expected.string() || ReadIfThere(kept).find(kChangedCommand) == std::string::npos)
            fail("the session's changes were not kept as " + expected.string() + ": \"" + kept + "\"");
    } else if (!kept.empty()) {
        fail("an unchanged session was kept as " + kept);
    }
    if (!kept.empty())
        fs::remove(kept);
    return failures == 0 ? 0 : 20;
}

class TerminalEndRequestRealWindow : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TerminalEndRequestRealWindow, ARequestToEndWithABoxUpEndsTheProgramAsAStopDoes) {
    const BoxForEnd& box = BoxesForEnd()[GetParam()];
    for (const EndRequest& request : kEndRequests) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/end-" + box.name + "-" + request.name + ".zzt";
        EXPECT_EQ(qrt::test::RunChild("EndRequestWithABoxUp",
                                      {desktop.Display(), session, box.name, request.name}, 120000),
                  0)
            << box.name << " up, " << request.name;
    }
}

// args: the display, the session file, the request's name. No box is up, but the session has unsaved
// changes: the close waits for the person's answer. The client hears at once that the terminal has not
// ended (FALSE, a refused execute) rather than TRUE for a close that may not come, or nothing while the
// question waits; the question is the person's, who says No, and the terminal ends.
QRT_TEST_CHILD(EndRequestHeldByTheSaveQuestion) {
    const EndRequest* request = nullptr;
    for (const EndRequest& candidate : kEndRequests)
        if (args.at(2) == candidate.name)
            request = &candidate;
    if (!request)
        return 2;
    const std::string session = args.at(1);
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [](CZnltermDoc& document) { document.GetClosureInfo()->SetSendSequence(FALSE, ""); }))
        return problem;
    RunningTerminal& terminal = *started;
    terminal.Document()->m_Session.remoteCommand = kChangedCommand;
    terminal.Document()->SetModifiedFlag(TRUE);
    Deadline deadline;
    std::optional<BackgroundClient> asking;
    int status = -1;
    bool questioned = false;
    std::chrono::steady_clock::time_point questionAt;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!asking) {
            asking.emplace(request->args(session));
            return;
        }
        if (status < 0)
            status = asking->Wait(0);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !qrt::test::FramedByWindowManager(box) ||
            BoxWords(box).find("Save changes") == std::string::npos)
            return;
        if (!questioned)
            questionAt = std::chrono::steady_clock::now();
        questioned = true;
        // The person answers once the client has its answer, or once it is clear that none comes.
        if (status >= 0 || std::chrono::steady_clock::now() - questionAt >
                               std::chrono::milliseconds(qrt::test::Scaled(8000)))
            box->button(QMessageBox::No)->click();
    });
    watch.start();
    deadline.Arm(60000);
    const int code = terminal.Run();
    watch.stop();
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (!questioned)
        fail("the person was not asked about the changes");
    if (status < 0)
        fail("the client had no answer while the question waited");
    // Quit answers FALSE; a refused execute ends qrtautoctl with status 1.
    const std::string expected = std::string(request->name) == "quit" ? "FALSE\n" : "";
    if (status >= 0 && (status != (expected.empty() ? 1 : 0) || asking->Said().find(expected) != 0))
        fail("the request was answered with status " + std::to_string(status) + ": " + asking->Said());
    if (code != 0)
        fail("the program ended with exit code " + std::to_string(code));
    return failures == 0 ? 0 : 20;
}

TEST(TerminalEndRequestRealWindow, ARequestToEndThatTheSaveQuestionHoldsIsAnsweredAtOnceAndLeftToThePerson) {
    for (const char* name : {"quit", "abort"}) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/held-" + name + ".zzt";
        EXPECT_EQ(qrt::test::RunChild("EndRequestHeldByTheSaveQuestion", {desktop.Display(), session, name},
                                      120000),
                  0)
            << name;
    }
}

// ---------------------------------------------------------------- the person's own close in a client's wait

// args: the display, the session file, how the person closes ("close-box": the window manager's close, as
// Alt+F4 asks it; "file-exit": File > Exit). A client's text waits for room to be typed, the terminal's
// windows live meanwhile, when the person closes the changed session's window: the close is the person's,
// not a stop. It comes once the client's call has returned and asks whether to save the changes; the
// person's No ends the program with nothing kept unasked.
QRT_TEST_CHILD(PersonsCloseWhileAClientWaits) {
    const std::string how = args.at(2);
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    terminal.Document()->m_Session.remoteCommand = kChangedCommand;
    terminal.Document()->SetModifiedFlag(TRUE);
    // The session object a client's SendKeys calls.
    ScriptClient client;
    if (client.Ask({"invoke", "session", "get", "Lines"}) != qrt::IpcFields{"ok", "24"})
        return 13;
    qrt::term::CZnlteATL* session =
        qrt::term::CSessionAutomation::Find(*terminal.Document())->GetDispatchObject().GetSessionObject();
    if (!session)
        return 14;
    Deadline deadline;
    deadline.Arm(90000);
    CapturedErrors errors(qrt::test::TestHome() + "/persons-close-" + how + ".err");
    const std::string window = std::to_string(terminal.App().m_pMainWnd->GetWidget()->winId());
    Person person({{"Save changes", {"key", "alt+n"}}}, [] {});
    // The queue full, a further text waits about five seconds for room, as a client's call does.
    bool waiting = false;
    HRESULT waited = E_FAIL;
    QTimer::singleShot(0, [&] {
        const auto sendKeys = [&](const std::string& text) {
            BSTR keys = SysAllocString(Utf8ToUtf16(text).c_str());
            const HRESULT result = session->SendKeys(keys);
            SysFreeString(keys);
            return result;
        };
        if (sendKeys(std::string(qrt::term::CTypedTextQueue::kCapacity, 'x')) != S_OK)
            return;
        waiting = true;
        waited = sendKeys(std::string(4000, 'y'));
        waiting = false;
    });
    bool closed = false;   // the person asked to close
    bool menuOpen = false; // File's menu, for Exit
    pid_t typing = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (typing > 0) {
            if (waitpid(typing, nullptr, WNOHANG) != typing)
                return;
            typing = 0;
        }
        // The person's close, while the text waits for room.
        if (closed || !waiting)
            return;
        if (how == "close-box") {
            closed = true;
            typing =
                qrt::test::Spawn({"/usr/bin/xdotool", "windowactivate", "--sync", window, "key", "alt+F4"});
        } else if (!menuOpen) {
            menuOpen = true;
            typing =
                qrt::test::Spawn({"/usr/bin/xdotool", "windowactivate", "--sync", window, "key", "alt+f"});
        } else if (QMenu* menu = qrt::test::OpenPopup(); menu && menu->isVisible()) {
            closed = true;
            typing = qrt::test::Spawn({"/usr/bin/xdotool", "key", "x"});
        }
    });
    watch.start();
    const int code = terminal.Run();
    watch.stop();
    const std::string told = errors.Restore();
    fprintf(stderr, "the program ended (exit code %d); it said: %s\n", code, told.c_str());
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (!closed)
        return 15; // the wait did not come
    if (person.Done() != 1)
        fail("the person's close did not ask whether to save the changes");
    if (waited != S_OK)
        fail("the client's text that waited was not typed");
    if (const std::string kept = KeptPath(told, "session's changes"); !kept.empty()) {
        fail("the session's changes were kept unasked as " + kept);
        fs::remove(kept);
    }
    if (typing > 0)
        qrt::test::Stop(typing, "xdotool");
    return failures == 0 ? 0 : 20;
}

TEST(TerminalPersonsCloseRealWindow, ThePersonsCloseWhileAClientWaitsAsksAboutTheChangesOnceTheWaitIsOver) {
    for (const char* how : {"close-box", "file-exit"}) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/persons-close-" + how + ".zzt";
        EXPECT_EQ(
            qrt::test::RunChild("PersonsCloseWhileAClientWaits", {desktop.Display(), session, how}, 120000),
            0)
            << how;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBox, TerminalEndRequestRealWindow,
                         ::testing::Range<std::size_t>(0, BoxesForEnd().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = BoxesForEnd()[info.param].name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
