// The README and the user guide as a newcomer meets them: every program they name is made by the target
// scripts/run builds, and every command they give to paste works when pasted into a shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ui/Help.h"
#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string BuildDir() {
    return fs::canonical(qrt::test::BinaryDir() + "/..").string();
}

// The README and every page of the guide.
std::vector<std::string> DocumentFiles() {
    std::vector<std::string> files{qrt::test::SourceDir() + "/README.md"};
    for (const auto& entry : fs::directory_iterator(qrt::test::SourceDir() + "/docs"))
        if (entry.path().extension() == ".md" && entry.path().filename() != "ARCHITECTURE.md")
            files.push_back(entry.path().string());
    std::sort(files.begin() + 1, files.end());
    return files;
}

// A command run by bash -c in a folder of its own, with its output and errors collected. Bounded: a
// command still running when its time is up is ended with its whole process group.
struct Outcome {
    int status = -1; // -1: still running when the time was up, or ended by a signal
    std::string output;
};

class Pasted {
public:
    Pasted(const std::string& command, const std::string& folder,
           const std::vector<std::string>& environment) {
        int pipes[2];
        if (::pipe2(pipes, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipes[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so that everything it starts ends with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const std::string script = "cd '" + folder + "' && " + command;
        std::vector<std::string> arguments{"/bin/bash", "-c", script};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            variables.emplace_back(*entry);
        for (const std::string& change : environment) {
            const std::string name = change.substr(0, change.find('=') + 1);
            std::erase_if(variables, [&](const std::string& v) {
                return v.rfind(name.empty() ? change + "=" : name, 0) == 0;
            });
            if (change.find('=') != std::string::npos)
                variables.push_back(change);
        }
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&m_pid, "/bin/bash", &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pipes[1]);
        m_output = pipes[0];
    }
    ~Pasted() {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGTERM);
            int status = 0;
            // The group's leader has a trap that ends what it started; it is then killed for good.
            if (!WaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10000)) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
            ::kill(-m_pid, SIGKILL);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    // Reads until the command ends (its status) or the text shows; false when the time is up first.
    bool WaitForText(const std::string& text, int timeoutMs) {
        return WaitFor([&] { return !text.empty() && m_run.output.find(text) != std::string::npos; },
                       timeoutMs);
    }
    // Reads on until the condition holds (true), or the time is up or the command ended first.
    template <typename Condition> bool WaitUntil(Condition done, int timeoutMs) {
        return WaitFor(done, timeoutMs) && done();
    }
    pid_t Group() const { return m_pid; }
    Outcome Finish(int timeoutMs) {
        int status = 0;
        if (WaitFor([] { return false; }, timeoutMs) && m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        }
        return m_run;
    }
    const std::string& Output() const { return m_run.output; }

private:
    // Reads the output until the condition holds or the output ends (true), or the time is up (false).
    template <typename Condition> bool WaitFor(Condition done, int timeoutMs) {
        const auto deadline = qrt::test::Deadline(timeoutMs);
        while (!done()) {
            if (m_output < 0)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 1000))) < 0)
                return false;
            if (!fd.revents)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(m_output);
                m_output = -1;
            } else {
                m_run.output.append(buffer, static_cast<size_t>(n));
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    Outcome m_run;
};

// Where a pasted command runs: a folder holding "build" (the build tree these tests belong to), as the
// source tree does; the scripts run from the source tree itself, told where this build is.
std::string PasteFolder() {
    const std::string folder = qrt::test::TestHome() + "/paste";
    fs::create_directories(folder);
    if (!fs::exists(folder + "/build"))
        fs::create_directory_symlink(BuildDir(), folder + "/build");
    return folder;
}

// A file of /proc, "" when it is gone or not ours to read.
std::string ProcessFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : "";
}

// The processes of a process group that run the program, as the system lists them.
std::vector<pid_t> ProcessesOf(pid_t group, const std::string& program) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        if (!std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])))
            continue;
        const std::string stat = ProcessFile(entry.path().string() + "/stat");
        // "pid (name) state parent group ...": the name may hold blanks and parentheses.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0, processGroup = 0;
        if (stat.substr(open + 1, close - open - 1) == program && rest >> state >> parent >> processGroup &&
            processGroup == group)
            found.push_back(static_cast<pid_t>(std::stol(stat)));
    }
    return found;
}

// A variable of a process's environment, "" when it has none.
std::string EnvironmentOf(pid_t pid, const std::string& name) {
    const std::string environment = ProcessFile("/proc/" + std::to_string(pid) + "/environ");
    std::istringstream entries(environment);
    std::string entry;
    while (std::getline(entries, entry, '\0'))
        if (entry.rfind(name + "=", 0) == 0)
            return entry.substr(name.size() + 1);
    return "";
}

// Without a display the terminal's first window, the New Session box, shows on the served screen at every
// start: a window mapped while the window manager was still taking the screen would stay unmapped.
TEST(Readme, RunWithoutADisplayShowsTheFirstWindowOnTheServedScreen) {
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Pasted pasted("scripts/run", qrt::test::SourceDir(),
                      {"QRT_BUILD_DIR=" + BuildDir(), "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        ASSERT_TRUE(pasted.WaitForText("served over VNC", 120000)) << pasted.Output();
        std::string display;
        const auto shown = [&](const char* only) {
            return qrt::test::Shell("DISPLAY=" + display + " xdotool search " + only +
                                    " --name '^New Session$' 2>/dev/null");
        };
        const bool mapped = pasted.WaitUntil(
            [&] {
                for (pid_t terminal : ProcessesOf(pasted.Group(), "qrtterm"))
                    if (display.empty())
                        display = EnvironmentOf(terminal, "DISPLAY");
                return !display.empty() && !shown("--onlyvisible").empty();
            },
            90000);
        ASSERT_FALSE(display.empty()) << "the terminal did not start: " << pasted.Output();
        EXPECT_TRUE(mapped) << (shown("").empty() ? "the box did not come" : "the box came but is not mapped")
                            << "; the screen's windows:\n"
                            << qrt::test::Shell("DISPLAY=" + display + " xwininfo -root -children 2>&1")
                            << pasted.Output();
    }
}

TEST(Readme, EveryProgramItNamesIsBuiltByTheTargetScriptsRunBuilds) {
    // What the target depends on, as the build tool has it.
    int status = -1;
    std::string inputs =
        qrt::test::Shell("'" QRT_MAKE_PROGRAM "' -C '" + BuildDir() + "' -t query qrt-programs", &status);
    ASSERT_EQ(status, 0) << inputs;
    inputs = inputs.substr(0, inputs.find("  outputs:"));

    std::set<std::string> named;
    const std::regex program(R"(build/bin/([A-Za-z0-9_]+))");
    for (const std::string& file : DocumentFiles()) {
        const std::string text = qrt::test::ReadFile(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), program); it != std::sregex_iterator();
             ++it)
            named.insert((*it)[1]);
    }
    for (const char* expected :
         {"qrtterm", "qrtautoctl", "qrtports", "qrtcupsbackend", "qrtscreendump", "qrtlpd"})
        EXPECT_TRUE(named.count(expected)) << expected << " is no longer named as build/bin/" << expected;
    for (const std::string& name : named) {
        EXPECT_NE(inputs.find("    bin/" + name + "\n"), std::string::npos)
            << name << " is named in the documents but not built by qrt-programs:\n"
            << inputs;
        EXPECT_EQ(::access((qrt::test::BinaryDir() + "/" + name).c_str(), X_OK), 0) << name;
    }
}

// Each program's Help opens the page beside its help file ("<program>.hlp"): made from the guide, with
// the chapters about the program and the anchors of the topics its windows ask for.
TEST(Readme, EveryProgramsHelpFileHasItsPageOfTheGuide) {
    struct Page {
        const char* program;
        const char* heading; // a chapter's title the page holds
        std::vector<DWORD> topics;
    };
    // A few topics of each: the face-lifting wizard's steps, controls of the Connection page, dialogs,
    // frames, menu commands, the mapping list's own request.
    const Page pages[] = {
        {"qrtterm",
         "The terminal: your first session",
         {0x20851, 0x20850, 0x2006B, 0x20853, 0x20075, 151082, 151079, 0x20000 + 20000, 0x10000 + 32780}},
        {"qrtkmap", "Keys and key maps", {0x20000 + 195, 0x20000 + 186, 1039}},
        {"qrtruled", "Screen rules", {0x20000 + 128, 0x20000 + 150}},
        {"qrtwizte", "The session wizard", {0x20000 + 107, 0x20000 + 117}},
        {"qrtlpd", "The LPD server", {0x20000 + 2000, 0x20000 + 3010}},
        {"qrtping", "Ping", {0x20000 + 102}},
        {"qrtprefs", "Where settings live", {0x20000 + 22423, 0x20000 + 22399}},
        {"qrtports", "Printing to host queues", {0x20000 + 1000, 0x20000 + 1700}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.program);
        const std::string helpFile = qrt::test::BinaryDir() + "/" + page.program + ".hlp";
        const CString found = qrt::ui::InstalledHelpPage(helpFile);
        ASSERT_EQ(found, qrt::test::BinaryDir() + "/" + page.program + ".html");
        const std::string html = qrt::test::ReadFile(found);
        EXPECT_NE(html.find(std::string(">") + page.heading + "</h1>"), std::string::npos);
        for (DWORD topic : page.topics)
            EXPECT_NE(html.find("id=\"" + std::to_string(topic) + "\""), std::string::npos) << topic;
        // Links lead to chapters of this page or of another program's page, never to a Markdown file.
        EXPECT_EQ(html.find(".md\""), std::string::npos);
        EXPECT_EQ(html.find(".md#"), std::string::npos);
    }
}

// How each documented command is tried.
enum class Way {
    Run,      // to its end: the status and a piece of its output are checked
    Start,    // it starts something that goes on running: a piece of its output shows, then it is ended
    Elsewhere // another test runs it (named in the note), in the setting it needs
};

struct Expectation {
    const char* pattern; // the whole command, as a regular expression
    Way way;
    const char* text; // Run, Start: what its output shows; Elsewhere: which test, or why not here
    int status = 0;
    int timeoutMs = 120000;
};

const Expectation kCommands[] = {
    {R"(scripts/run --help)", Way::Run, "usage: scripts/run [SESSION.zzt | HOST | telnet://"},
    // No display here: the window is served over VNC.
    {R"(scripts/run)", Way::Start, "starting the terminal, served over VNC at 127.0.0.1:"},
    {R"(scripts/test( .*)?|\.ci/run|scripts/fuzz.*)", Way::Elsewhere, "the test runners themselves"},
    {R"(cmake --install build --prefix ~/\.local/quorbis)", Way::Run, ""},
    {R"(build/bin/qrtautoctl .*)", Way::Elsewhere, "AutomationEndToEnd.ReadmeCommandsWorkAsPasted"},
    // A recording of a real program, and its screen.
    {R"(TERM=vt100 script .*)", Way::Run, ""},
    {R"(sed .*typescript > recording\.bin)", Way::Run, ""},
    {R"(build/bin/qrtscreendump --type vt100 recording\.bin)", Way::Run, "Hello"},
    {R"(build/bin/qrtgallery gallery .*)", Way::Run, "gallery/index.html"},
};

const Expectation* ExpectationOf(const std::string& command) {
    for (const Expectation& expectation : kCommands)
        if (std::regex_match(command, std::regex(expectation.pattern)))
            return &expectation;
    return nullptr;
}

// What a run of "cmake --install" left: everything under its prefix, the programs where the guide says.
void CheckInstall(const std::string& prefix) {
    const std::string manifest = qrt::test::ReadFile(BuildDir() + "/install_manifest.txt");
    ASSERT_FALSE(manifest.empty());
    std::istringstream lines(manifest);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ(line.rfind(prefix + "/", 0), 0u) << line << " is outside the prefix " << prefix;
    for (const char* file : {"bin/qrtterm", "bin/qrtautoctl", "bin/qrtlpd", "sbin/qrtports",
                             "lib/cups/backend/quorbis", "lib/quorbis/qrtpmon.so", "bin/qrtterm.html"})
        EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;
    // The installed pages link to each other where they are installed, and send nobody to the build.
    for (const char* page :
         {"bin/qrtterm.html", "bin/qrtwizte.html", "bin/qrtping.html", "sbin/qrtports.html"}) {
        SCOPED_TRACE(page);
        const std::string html = qrt::test::ReadFile(prefix + "/" + page);
        ASSERT_FALSE(html.empty());
        EXPECT_EQ(html.find("build/bin"), std::string::npos);
        const std::regex link(R"(href="([^"#:]+)#)");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator();
             ++it)
            EXPECT_TRUE(fs::exists(fs::path(prefix + "/" + page).parent_path() / (*it)[1].str())) << (*it)[1];
    }
    struct stat backend {};
    ASSERT_EQ(::stat((prefix + "/lib/cups/backend/quorbis").c_str(), &backend), 0);
    EXPECT_EQ(backend.st_mode & 07777, 0700u)
        << "CUPS runs a backend as root only when others may not run it";
}

TEST(Readme, EveryCommandWorksAsPasted) {
    const std::string folder = PasteFolder();
    for (const std::string& file : DocumentFiles()) {
        for (const std::string& command : qrt::test::DocumentedCommands(file)) {
            SCOPED_TRACE(file + ": " + command);
            const Expectation* expectation = ExpectationOf(command);
            ASSERT_NE(expectation, nullptr) << "a documented command that no test runs";
            if (expectation->way == Way::Elsewhere)
                continue;
            const bool script = command.rfind("scripts/", 0) == 0;
            // Without a display, as on a machine reached over ssh.
            Pasted pasted(command, script ? qrt::test::SourceDir() : folder,
                          {"QRT_BUILD_DIR=" + BuildDir(), "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
            if (expectation->way == Way::Start) {
                EXPECT_TRUE(pasted.WaitForText(expectation->text, expectation->timeoutMs)) << pasted.Output();
                continue;
            }
            const Outcome run = pasted.Finish(expectation->timeoutMs);
            EXPECT_EQ(run.status, expectation->status) << run.output;
            EXPECT_NE(run.output.find(expectation->text), std::string::npos) << run.output;
            if (command.rfind("cmake --install", 0) == 0)
                CheckInstall(qrt::test::TestHome() + "/.local/quorbis");
        }
    }
}

} // namespace
