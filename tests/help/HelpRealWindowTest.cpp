// Help asked for as a person asks for it, in the terminal, the session wizard, the key mapping program, the
// rules editor, ping, the print server and the port monitor: the built programs run on a desktop of their
// own (Xvfb with openbox) and get real X keys from xdotool: F1 in their dialogs, property sheets, wizards,
// menus and windows, each Help button once, and Help Topics. A stand-in for xdg-open, first on PATH, writes
// down what each request opens; every request must name the program's page of the user guide beside it, at
// the anchor of the topic the window asks for, and that anchor must be on the page.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SpoolerHost.h"
#include "support/LoopbackPort.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

namespace qrt::test {
namespace {

namespace fs = std::filesystem;

// The topics windows ask for (see platform/ui/Help.h).
constexpr unsigned Window(unsigned templateOrResource) {
    return 0x20000 + templateOrResource;
}
constexpr unsigned Command(unsigned command) {
    return 0x10000 + command;
}
// A control's topic, whichever control is under the pointer: any anchor of the page.
constexpr unsigned kAnyControl = ~0u;

// Waits until the condition holds, at most `timeoutMs` on a quiet machine (scaled); whether it held.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    const auto deadline = Deadline(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Runs xdotool to its end, at most 20 s (scaled); whether it succeeded.
bool Xdotool(const std::vector<std::string>& args) {
    Step(args);
    std::vector<std::string> command{"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = Spawn(command);
    if (pid <= 0)
        return false;
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A picture of the whole screen as the artefact name.png (this process has no toolkit of its own).
void ShootScreen(const std::string& name) {
    Shell("/usr/bin/import -window root '" + std::string(QRT_TEST_ARTEFACTS) + "/" + name +
          ".png' 2>/dev/null");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// A program on the desktop, driven by keys, and the help requests it makes.
class HelpDesk {
public:
    explicit HelpDesk(std::string program) : m_program(std::move(program)) {
        const std::string folder = TestHome() + "/help-opener";
        fs::create_directories(folder);
        m_log = folder + "/opened.log";
        fs::remove(m_log);
        const std::string opener = folder + "/xdg-open";
        WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_log + "'\n");
        ::chmod(opener.c_str(), 0755);
        const char* path = std::getenv("PATH");
        setenv("PATH", (folder + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~HelpDesk() { Stop(); }
    HelpDesk(const HelpDesk&) = delete;
    HelpDesk& operator=(const HelpDesk&) = delete;

    bool Start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{BinaryDir() + "/" + m_program};
        argv.insert(argv.end(), args.begin(), args.end());
        m_pid = Spawn(argv);
        return m_pid > 0;
    }
    void Stop() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5000)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    bool Running() const { return m_pid > 0 && ::kill(m_pid, 0) == 0; }

    // The visible window of the program whose title matches, once it is there; empty when it never came.
    std::string WaitWindow(const std::string& title) {
        std::string id;
        WaitFor([&] {
            const std::vector<std::string> found = Visible(title);
            id = found.empty() ? "" : found.front();
            return !id.empty();
        });
        return id;
    }
    // Waits until no visible window of the program has the title; whether it went.
    bool WaitGone(const std::string& title) {
        return WaitFor([&] { return Visible(title).empty(); });
    }
    // Right-clicks the middle of the window (the pointer lands on a control there).
    bool RightClickMiddle(const std::string& window) {
        const std::string geometry =
            Shell("/usr/bin/xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
        auto value = [&](const std::string& name) {
            const std::size_t at = geometry.find(name + "=");
            return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
        };
        const int x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
        if (x < 0 || y < 0 || width <= 0 || height <= 0)
            return false;
        return Xdotool({"windowactivate", "--sync", window, "mousemove", "--sync",
                        std::to_string(x + width / 2), std::to_string(y + height / 2), "click", "3"});
    }
    // Makes the window the active one, then types the keys into it, one after the other.
    bool Keys(const std::string& window, const std::vector<std::string>& keys) {
        std::vector<std::string> args{"windowactivate", "--sync", window, "key", "--delay", "120"};
        args.insert(args.end(), keys.begin(), keys.end());
        if (Xdotool(args))
            return true;
        std::string typed;
        for (const std::string& key : keys)
            typed += " " + key;
        std::fprintf(stderr, "window %s did not become active, or its keys%s were not typed in time\n",
                     window.c_str(), typed.c_str());
        ShootScreen("help-keys-" + window);
        return false;
    }

    // Waits for the next request the opener was given: the page and topic must be the ones expected (topic
    // 0: the page's top), and the page must hold the topic's anchor. What went wrong, or empty.
    std::string Expect(const std::string& page, unsigned topic) {
        std::string target;
        WaitFor([&] {
            const std::vector<std::string> lines = Lines(ReadLog());
            if (lines.size() <= m_seen)
                return false;
            target = lines[m_seen];
            return true;
        });
        if (target.empty())
            return "nothing was opened";
        ++m_seen;
        std::string url = target;
        if (target.rfind("file://", 0) != 0) {
            // A page of the program's own that forwards to the URL (xdg-open would drop the anchor).
            const std::string forwarding = ReadFile(target);
            const std::size_t at = forwarding.find("url=");
            const std::size_t end = forwarding.find('"', at);
            if (at == std::string::npos || end == std::string::npos)
                return "the opened " + target + " forwards nowhere: " + forwarding;
            url = forwarding.substr(at + 4, end - at - 4);
            for (std::size_t amp; (amp = url.find("&amp;")) != std::string::npos;)
                url.replace(amp, 5, "&");
        }
        std::string wanted = "file://" + BinaryDir() + "/" + page;
        if (topic == kAnyControl) {
            const std::size_t hash = url.find('#');
            if (hash == std::string::npos || url.substr(0, hash) != wanted)
                return "opened " + url + ", not a topic of " + wanted;
            topic = static_cast<unsigned>(std::strtoul(url.c_str() + hash + 1, nullptr, 10));
            if (topic < 0x20000)
                return "opened " + url + ", which is not a control's topic";
        }
        if (topic)
            wanted += "#" + std::to_string(topic);
        if (url != wanted)
            return "opened " + url + ", not " + wanted;
        const std::string html = ReadFile(BinaryDir() + "/" + page);
        if (topic && html.find("id=\"" + std::to_string(topic) + "\"") == std::string::npos)
            return page + " has no anchor " + std::to_string(topic);
        return "";
    }

private:
    std::vector<std::string> Visible(const std::string& title) const {
        return Lines(Shell("/usr/bin/xdotool search --all --onlyvisible --pid " + std::to_string(m_pid) +
                           " --name '" + title + "' 2>/dev/null"));
    }
    std::string ReadLog() const {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_program;
    std::string m_log;
    std::size_t m_seen = 0;
    pid_t m_pid = -1;
};

// The heading of the section a topic's anchor stands in on a page beside the programs; "" when the anchor
// is at the page's top, "(missing)" when the page has none.
std::string SectionOf(const std::string& page, unsigned topic) {
    const std::string html = ReadFile(BinaryDir() + "/" + page);
    const std::size_t at = html.find("<a id=\"" + std::to_string(topic) + "\">");
    if (at == std::string::npos)
        return "(missing)";
    const std::size_t heading = html.rfind("<h", at);
    while (heading != std::string::npos) {
        const std::size_t open = html.find('>', heading);
        const std::size_t close = html.find("</h", open);
        if (open == std::string::npos || close == std::string::npos || close > at)
            break;
        return html.substr(open + 1, close - open - 1);
    }
    return "";
}

// The first visible words after a topic's anchor, tags left out and blanks folded: where the browser opens.
std::string TextAfter(const std::string& page, unsigned topic) {
    const std::string html = ReadFile(BinaryDir() + "/" + page);
    std::size_t at = html.find("<a id=\"" + std::to_string(topic) + "\">");
    std::string text;
    for (bool inTag = false; at != std::string::npos && at < html.size() && text.size() < 60; ++at) {
        const char c = html[at];
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag &&
                 !(std::isspace(static_cast<unsigned char>(c)) && (text.empty() || text.back() == ' ')))
            text += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    }
    return text;
}

// Anchors after which the browser would show the end of a text or the next section: those followed, past
// other anchors and blanks, by the end of an element (a list item, a paragraph, a chapter).
std::vector<std::string> AnchorsAtAnEnd(const std::string& page) {
    const std::string html = ReadFile(BinaryDir() + "/" + page);
    std::vector<std::string> found;
    for (std::size_t at = html.find("<a id=\""); at != std::string::npos;
         at = html.find("<a id=\"", at + 1)) {
        std::size_t next = html.find("</a>", at) + 4;
        while (next < html.size() && (std::isspace(static_cast<unsigned char>(html[next])) ||
                                      html.compare(next, 7, "<a id=\"") == 0))
            next =
                std::isspace(static_cast<unsigned char>(html[next])) ? next + 1 : html.find("</a>", next) + 4;
        if (html.compare(next, 2, "</") == 0)
            found.push_back(html.substr(at + 7, html.find('"', at + 7) - at - 7) + " before " +
                            html.substr(next, html.find('>', next) - next + 1));
    }
    return found;
}

// What the pictures of a failure show: the whole screen at that moment.
#define QRT_HELP_STEP(desk, what, page, topic)                                                               \
    do {                                                                                                     \
        const std::string problem = (desk).Expect(page, topic);                                              \
        if (!problem.empty())                                                                                \
            ShootScreen(std::string("help-") +                                                               \
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());                    \
        EXPECT_EQ(problem, "") << (what);                                                                    \
    } while (false)

// Topics that landed in the wrong section or on no anchor at all: the settings commands of the
// terminal's menu (they opened "The window"), its window itself and the sub-menus' titles, which ask for
// it (they opened "Starting the terminal"), a serial port's box, which the programs build themselves (no
// page had its anchor), the terminal's Print Preview (the page's top) and ping's Pinging window (the
// next heading); F1 on the key mapping program's Current Mappings list (the start of the program's
// section) and in the rules editor's print dialog (the page's top); and topics that landed at the end of
// their text: the session wizard's steps, whose anchors followed each step's words. No anchor of any page
// stands at the end of a text. F1 on Help > Help Topics opened the section about Help > About.
TEST(HelpPages, TopicsLandInTheSectionsAboutThem) {
    const struct {
        const char* page;
        unsigned topic;
        const char* section;
        const char* opensAt = ""; // the first words the browser shows, where it matters
    } cases[] = {
        {"qrtterm.html", Command(32778), "Connection Properties"},
        {"qrtterm.html", Command(0xE143), "Help in the programs"},
        {"qrtkmap.html", Command(0xE143), "Help in the programs"},
        {"qrtruled.html", Command(0xE143), "Help in the programs"},
        {"qrtterm.html", Command(0xE140), "About"},
        {"qrtterm.html", Command(32780), "Terminal settings"},
        {"qrtterm.html", Command(34013), "Session Properties"},
        {"qrtterm.html", Command(32812), "Application Properties"},
        {"qrtterm.html", Command(34012), "Appearance"},
        {"qrtterm.html", Command(34027), "Saving the session"},
        {"qrtterm.html", Window(128), "The window"},
        {"qrtterm.html", Window(0x7A00), "Serial lines"},
        {"qrtwizte.html", Window(0x7A00), "The session wizard"},
        {"qrtterm.html", Window(0xE1A4), "Printing the screen", "File &gt; Print..."},
        {"qrtping.html", Window(130), "The Pinging window", "Ping... opens the window"},
        {"qrtkmap.html", 1039, "The key mapping program", "View &gt; List Mappings"},
        {"qrtruled.html", Window(57760), "The rules editor", "Ctrl+P prints the list"},
        {"qrtwizte.html", Window(108), "The session wizard", "Connection Type:"},
        {"qrtwizte.html", Window(109), "The session wizard", "Remote System:"},
        {"qrtwizte.html", Window(110), "The session wizard", "Terminal Type:"},
        {"qrtwizte.html", Window(144), "The session wizard", "Terminal Type:"},
        {"qrtwizte.html", Window(111), "The session wizard", "Rules Agent Processing:"},
        {"qrtwizte.html", Window(112), "The session wizard", "Learn Script:"},
        {"qrtwizte.html", Window(113), "The session wizard", "User Login Details:"},
        {"qrtwizte.html", Window(115), "The session wizard", "User Login Details:"},
        {"qrtwizte.html", Window(114), "The session wizard", "Remote Command:"},
        {"qrtwizte.html", Window(116), "The session wizard", "Save As...:"},
        {"qrtwizte.html", Window(118), "The session wizard", "Create a Shortcut:"},
        {"qrtwizte.html", Window(117), "The session wizard", "Finish:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SectionOf(c.page, c.topic), c.section) << c.page << " #" << c.topic;
        EXPECT_EQ(TextAfter(c.page, c.topic).rfind(c.opensAt, 0), 0u)
            << c.page << " #" << c.topic << " opens at: " << TextAfter(c.page, c.topic);
    }
    for (const auto& entry : std::filesystem::directory_iterator(BinaryDir())) {
        if (entry.path().extension() == ".html") {
            EXPECT_EQ(AnchorsAtAnEnd(entry.path().filename().string()), std::vector<std::string>{})
                << entry.path().filename();
        }
    }
}

TEST(HelpRealWindow, SessionWizardEveryStepsHelp) {
    QRT_REAL_DESKTOP(desktop);
    HelpDesk desk("qrtwizte");
    ASSERT_TRUE(desk.Start());
    const std::string wizard = desk.WaitWindow("^Terminal Session Wizard$");
    ASSERT_FALSE(wizard.empty());
    // The default way through: overview, connection type, remote system, terminal type, rules agent, learn
    // script, save as, shortcut, finish.
    const unsigned steps[] = {107, 108, 109, 110, 111, 112, 116, 118, 117};
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        ASSERT_TRUE(desk.Keys(wizard, {"alt+h"}));
        QRT_HELP_STEP(desk, "Help on wizard step " + std::to_string(step), "qrtwizte.html",
                      Window(steps[step]));
        if (steps[step] == 109) { // the remote system's name, without which the wizard does not go on
            ASSERT_TRUE(desk.Keys(wizard, {"p", "l", "u", "t", "o"}));
        }
        if (step + 1 < std::size(steps)) {
            ASSERT_TRUE(desk.Keys(wizard, {"alt+n"}));
        }
    }
    ASSERT_TRUE(desk.Keys(wizard, {"F1"}));
    QRT_HELP_STEP(desk, "F1 on the wizard's last step", "qrtwizte.html", Window(117));
    ASSERT_TRUE(desk.Keys(wizard, {"Escape"}));
}

// The terminal's dialogs, property sheets and wizard, each reached from its menu: F1 on every page, the
// Help button where there is one (the sheets have none; the Face-Lifting Wizard's steps have), a right
// click on a control, F1 on a highlighted menu item, Help Topics.
TEST(HelpRealWindow, TerminalDialogsSheetsAndWizard) {
    QRT_REAL_DESKTOP(desktop);
    HelpDesk desk("qrtterm");
    ASSERT_TRUE(desk.Start());
    const std::string page = "qrtterm.html";
    const std::string box = desk.WaitWindow("^New Session$");
    ASSERT_FALSE(box.empty()) << "the New Session box never showed";
    ASSERT_TRUE(desk.Keys(box, {"F1"}));
    QRT_HELP_STEP(desk, "F1 in the New Session box", page, Window(186));
    ASSERT_TRUE(desk.Keys(box, {"Return"})) << "Default Settings in the New Session box";
    ASSERT_TRUE(desk.WaitGone("^New Session$")) << "the New Session box stayed";
    const std::string frame = desk.WaitWindow("Terminal Emulator$");
    ASSERT_FALSE(frame.empty()) << "the terminal's window never showed";

    ASSERT_TRUE(desk.Keys(frame, {"alt+h", "h"}));
    QRT_HELP_STEP(desk, "Help Topics", page, 0);
    ASSERT_TRUE(desk.Keys(frame, {"alt+f", "F1"}));
    QRT_HELP_STEP(desk, "F1 on File > New", page, Command(57600));
    ASSERT_TRUE(desk.Keys(frame, {"Escape", "Escape"}));
    // Settings: Session, Connection, Terminal; F1 there opens the section about the terminal's settings.
    ASSERT_TRUE(desk.Keys(frame, {"alt+s", "Down", "Down", "F1"}));
    QRT_HELP_STEP(desk, "F1 on Settings > Terminal...", page, Command(32780));
    EXPECT_EQ(SectionOf(page, Command(32780)), "Terminal settings");
    // Tools ends with the Kermit sub-menu: its title asks for the window's topic.
    ASSERT_TRUE(desk.Keys(frame, {"alt+t", "Up", "F1"}));
    QRT_HELP_STEP(desk, "F1 on the title Tools > Kermit", page, Window(128));
    EXPECT_EQ(SectionOf(page, Window(128)), "The window");

    // Opens a window from the terminal's menus with the keys; its id, after a failure that names the step.
    auto open = [&](const std::string& what, const std::vector<std::string>& keys, const std::string& title) {
        if (!desk.Keys(frame, keys)) {
            ADD_FAILURE() << "the keys for " << what << " were not typed";
            return std::string();
        }
        const std::string window = desk.WaitWindow(title);
        if (window.empty()) {
            ShootScreen("help-terminal-open");
            ADD_FAILURE() << what << " never showed";
        }
        return window;
    };
    // Escape closes the window and leaves the keys with the terminal again.
    auto close = [&](const std::string& what, const std::string& window, const std::string& title) {
        EXPECT_TRUE(desk.Keys(window, {"Escape"}) && desk.WaitGone(title)) << "Escape did not close " << what;
    };
    struct SheetPage {
        const char* name;
        unsigned topic;
    };
    // F1 on each page in turn, Ctrl+Tab to the next.
    auto pages = [&](const std::string& sheet, const std::string& window,
                     std::initializer_list<SheetPage> list) {
        for (const SheetPage& each : list) {
            ASSERT_TRUE(desk.Keys(window, {"F1"})) << sheet << ", " << each.name;
            QRT_HELP_STEP(desk, "F1 on " + sheet + ", " + each.name, page, Window(each.topic));
            ASSERT_TRUE(desk.Keys(window, {"ctrl+Tab"})) << sheet << ", after " << each.name;
        }
    };

    {
        const std::string title = "^Session Properties$";
        const std::string sheet = open("Settings > Session...", {"alt+s", "s"}, title);
        ASSERT_FALSE(sheet.empty());
        pages("Session Properties", sheet, {{"Startup", 1400}, {"General", 1900}, {"Capture", 2118}});
        ASSERT_TRUE(desk.Keys(sheet, {"F1"}));
        QRT_HELP_STEP(desk, "F1 on Session Properties, Connection", page, Window(20000));
        ASSERT_TRUE(desk.RightClickMiddle(sheet));
        QRT_HELP_STEP(desk, "a right click on a control of the Connection page", page, kAnyControl);
        close("Session Properties", sheet, title);
    }
    {
        const std::string title = "^Terminal Properties$";
        const std::string sheet = open("Settings > Terminal...", {"alt+s", "t"}, title);
        ASSERT_FALSE(sheet.empty());
        pages("Terminal Properties", sheet, {{"Terminal", 1500}, {"Keyboard", 20500}});
        // The VT220, the type after the VT100, has the most pages: Configure... opens them.
        const std::string settings = "^Terminal Settings$";
        ASSERT_TRUE(desk.Keys(sheet, {"alt+t", "Down", "alt+c"})) << "Configure... for the VT220";
        const std::string configure = desk.WaitWindow(settings);
        ASSERT_FALSE(configure.empty()) << "Configure... opened no Terminal Settings";
        pages("Terminal Settings", configure,
              {{"Display", 1800},
               {"Answer Back", 2001},
               {"DEC Multinational / National Mode", 2002},
               {"Printing", 2004},
               {"Advanced", 2127}});
        close("Terminal Settings", configure, settings);
        close("Terminal Properties", sheet, title);
    }
    {
        const std::string title = "^Application Properties$";
        const std::string sheet = open("Settings > Application...", {"alt+s", "a"}, title);
        ASSERT_FALSE(sheet.empty());
        pages("Application Properties", sheet,
              {{"Application", 1000},
               {"Closure Options", 1100},
               {"Mouse Mapping", 2115},
               {"Popup Menu", 2005},
               {"Configurable Toolbar", 2123}});
        close("Application Properties", sheet, title);
    }
    {
        const std::string title = "^Application Appearance$";
        const std::string sheet = open("Settings > Appearance...", {"alt+s", "p"}, title);
        ASSERT_FALSE(sheet.empty());
        pages("Application Appearance", sheet,
              {{"Line Drawing Alternatives", 2113},
               {"Patterned Border", 2112},
               {"Color Intensity", 2114},
               {"Attribute Mapping", 20169},
               {"Title and Icon", 269},
               {"Font", 2111}});
        close("Application Appearance", sheet, title);
    }
    {
        // Every step's Help button and F1; Escape then puts back what the wizard changed.
        const std::string title = "^Face-Lifting Wizard";
        const std::string wizard = open("Settings > Face-Lifting Wizard...", {"alt+s", "f"}, title);
        ASSERT_FALSE(wizard.empty());
        const SheetPage steps[] = {{"Introduction", 2129},
                                   {"Appearance", 2128},
                                   {"Toolbar and Popup", 107},
                                   {"Rules Agent", 2131},
                                   {"Finish", 117}};
        for (const SheetPage& step : steps) {
            ASSERT_TRUE(desk.Keys(wizard, {"alt+h"})) << step.name;
            QRT_HELP_STEP(desk, std::string("Help on the Face-Lifting Wizard's ") + step.name, page,
                          Window(step.topic));
            ASSERT_TRUE(desk.Keys(wizard, {"F1"})) << step.name;
            QRT_HELP_STEP(desk, std::string("F1 on the Face-Lifting Wizard's ") + step.name, page,
                          Window(step.topic));
            if (step.topic != 117) {
                ASSERT_TRUE(desk.Keys(wizard, {"alt+n"})) << "Next after " << step.name;
            }
        }
        close("the Face-Lifting Wizard", wizard, title);
    }
    // Dialogs of one page each: the menu's keys, the title and the topic.
    const struct {
        const char* what;
        std::vector<std::string> keys;
        const char* title;
        unsigned topic;
    } dialogs[] = {
        {"Settings > Components...", {"alt+s", "c"}, "^Component Configuration Files$", 22122},
        {"Tools > ZModem > Configure...", {"alt+t", "z", "c"}, "^Configure Zmodem File Transfer$", 129},
        {"Tools > Kermit > Configure...", {"alt+t", "k", "c"}, "^Configure Kermit File Transfer", 102},
        {"Help > About...", {"alt+h", "a"}, "^About ", 20111},
    };
    for (const auto& each : dialogs) {
        const std::string window = open(each.what, each.keys, each.title);
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(desk.Keys(window, {"F1"})) << each.what;
        QRT_HELP_STEP(desk, std::string("F1 in the window of ") + each.what, page, Window(each.topic));
        close(each.what, window, each.title);
    }
    {
        // A new session names no host yet: Connect asks for it first; Configure... there opens the settings
        // of the connection's kind.
        const std::string title = "^Connection Properties$";
        const std::string sheet = open("Connection > Connect", {"alt+c", "c"}, title);
        ASSERT_FALSE(sheet.empty());
        ASSERT_TRUE(desk.Keys(sheet, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in Connection Properties", page, Window(20000));
        ASSERT_TRUE(desk.Keys(sheet, {"alt+c"})) << "Configure... in Connection Properties";
        const std::string telnet = "^Configure Telnet Port$";
        const std::string port = desk.WaitWindow(telnet);
        ASSERT_FALSE(port.empty()) << "Configure... opened no Configure Telnet Port";
        ASSERT_TRUE(desk.Keys(port, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in Configure Telnet Port", page, Window(22000));
        close("Configure Telnet Port", port, telnet);
        close("Connection Properties", sheet, title);
    }
}

TEST(HelpRealWindow, KeyMappingRulesEditorAndPing) {
    QRT_REAL_DESKTOP(desktop);
    {
        HelpDesk desk("qrtkmap");
        ASSERT_TRUE(desk.Start());
        const std::string main = desk.WaitWindow("Keyboard Mapping");
        ASSERT_FALSE(main.empty());
        ASSERT_TRUE(desk.Keys(main, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in the key mapping program's window", "qrtkmap.html", Window(195));
        ASSERT_TRUE(desk.Keys(main, {"alt+f", "F1"}));
        QRT_HELP_STEP(desk, "F1 on File > New", "qrtkmap.html", Command(57600));
        ASSERT_TRUE(desk.Keys(main, {"ctrl+n"}));
        const std::string selection = desk.WaitWindow("^Keyboard Selection$");
        ASSERT_FALSE(selection.empty());
        ASSERT_TRUE(desk.Keys(selection, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in Keyboard Selection", "qrtkmap.html", Window(186));
        ASSERT_TRUE(desk.Keys(selection, {"Escape"}));
        ASSERT_TRUE(desk.Keys(main, {"alt+h", "h"}));
        QRT_HELP_STEP(desk, "the key mapping program's Help Topics", "qrtkmap.html", 0);
    }
    {
        HelpDesk desk("qrtruled");
        ASSERT_TRUE(desk.Start());
        const std::string main = desk.WaitWindow("Rules Agent Editor");
        ASSERT_FALSE(main.empty());
        ASSERT_TRUE(desk.Keys(main, {"alt+f", "F1"}));
        QRT_HELP_STEP(desk, "F1 on the rules editor's File > New", "qrtruled.html", Command(57600));
        ASSERT_TRUE(desk.Keys(main, {"alt+f", "r"}));
        const std::string properties = desk.WaitWindow("^Rule File Properties$");
        ASSERT_FALSE(properties.empty());
        ASSERT_TRUE(desk.Keys(properties, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in Rule File Properties", "qrtruled.html", Window(150));
        ASSERT_TRUE(desk.Keys(properties, {"Escape"}));
        ASSERT_TRUE(desk.Keys(main, {"alt+h", "h"}));
        QRT_HELP_STEP(desk, "the rules editor's Help Topics", "qrtruled.html", 0);
    }
    {
        HelpDesk desk("qrtping");
        ASSERT_TRUE(desk.Start());
        const std::string dialog = desk.WaitWindow("Quorbis");
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(desk.Keys(dialog, {"alt+h"}));
        QRT_HELP_STEP(desk, "the ping program's Help button", "qrtping.html", 0);
        ASSERT_TRUE(desk.Keys(dialog, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in the ping program", "qrtping.html", Window(102));
    }
}

TEST(HelpRealWindow, PrintServerAndPrinterPorts) {
    QRT_REAL_DESKTOP(desktop);
    {
        // The server's first start opens its configuration sheet by itself; it listens where nobody else
        // does.
        const DWORD port = FreeLoopbackPort();
        SetRegValue(HKEY_CURRENT_USER, "UnixToPcPrinting", "ListenAddress", REG_SZ, "127.0.0.1", 0, 1);
        SetRegValue(HKEY_CURRENT_USER, "UnixToPcPrinting", "Port", REG_DWORD, &port, sizeof port, 1);
        HelpDesk desk("qrtlpd");
        ASSERT_TRUE(desk.Start());
        const std::string sheet = desk.WaitWindow("^Remote Print Server Configuration$");
        ASSERT_FALSE(sheet.empty());
        ASSERT_TRUE(desk.Keys(sheet, {"F1"}));
        QRT_HELP_STEP(desk, "F1 on the server's General page", "qrtlpd.html", Window(2000));
        ASSERT_TRUE(desk.Keys(sheet, {"ctrl+Tab", "F1"}));
        QRT_HELP_STEP(desk, "F1 on the server's Printers page", "qrtlpd.html", Window(1000));
        ASSERT_TRUE(desk.Keys(sheet, {"Escape"}));
    }
    // The port monitor's windows as qrtports opens them, on settings of the test's own.
    const std::string system = TestHome() + "/system-settings";
    fs::create_directories(system);
    ::chmod(system.c_str(), 0700);
    setenv("QRT_SYSTEM_HOME", system.c_str(), 1);
    ASSERT_EQ(RunChild("StorePort", {system}), 0);
    {
        HelpDesk desk("qrtports");
        ASSERT_TRUE(desk.Start({"add"}));
        const std::string wizard = desk.WaitWindow("Add QRT Remote Printer Port");
        ASSERT_FALSE(wizard.empty());
        ASSERT_TRUE(desk.Keys(wizard, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in the add-port wizard", "qrtports.html", Window(1000));
        ASSERT_TRUE(desk.Keys(wizard, {"Escape"}));
    }
    {
        HelpDesk desk("qrtports");
        ASSERT_TRUE(desk.Start({"configure", "laser"}));
        const std::string sheet = desk.WaitWindow("Properties");
        ASSERT_FALSE(sheet.empty());
        ASSERT_TRUE(desk.Keys(sheet, {"alt+h"}));
        QRT_HELP_STEP(desk, "the port sheet's Help button", "qrtports.html", Window(1700));
        ASSERT_TRUE(desk.Keys(sheet, {"F1"}));
        QRT_HELP_STEP(desk, "F1 in the port sheet", "qrtports.html", Window(1700));
        ASSERT_TRUE(desk.Keys(sheet, {"Escape"}));
    }
}

// An LPR port "laser" in the system settings (args[0]), as the add-port wizard stores one.
QRT_TEST_CHILD(StorePort) {
    setenv("QRT_HOME", args.at(0).c_str(), 1);
    const CString key = MonitorRegistryPath("Quorbis 2007 Remote Printer Port") + "\\laser";
    for (const auto& [name, value] :
         {std::pair{"Host", "pc2"}, std::pair{"HostType", "LPR"}, std::pair{"User", "me"},
          std::pair{"Queue", "lp"}, std::pair{"Description", "Outputs to Remote Printer"}})
        if (!SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, value, 0, 0))
            return 1;
    return 0;
}

} // namespace
} // namespace qrt::test
