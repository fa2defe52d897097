// The terminal program as a person reaches it: Xvfb with a window manager (openbox), the program's
// window on it, and only real X pointer and key events from xdotool. Every top-level menu opens by a
// click and by its mnemonic, a command is chosen from a popup, keys reach a loopback host as the key map
// says, and the wheel scrolls the scroll-back. Screenshots of the menus are kept in the build folder's
// artefacts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "TerminalTestSupport.h"
#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "keymap/CKeyMapInfo.h"
#include "keymap/tests/KeyMapTestSupport.h"
#include "platform/Beep.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/Help.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowSystem.h"
#include "support/LoopbackPort.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMapItem.h"

using namespace qrt::term::testing;
using qrt::test::CheckEveryMenuOpens;
using qrt::test::ClickAt;
using qrt::test::Installed;
using qrt::test::OpenPopup;
using qrt::test::VirtualDisplay;
using qrt::test::WindowManager;
using qrt::test::Xdo;

namespace {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

// What the session's key map sends for a key (its key data) with the modifiers; empty when unbound.
std::string Expected(CZnltermDoc* document, UINT keyData, int shift, int ctrl, int alt, bool* bound) {
    std::string sequence;
    int more = 0;
    *bound = false;
    while (CMapItem* item = document->GetKeyMap()->LookUpKey(keyData, shift, ctrl, alt, 0, 0, &more)) {
        *bound = true;
        if ((item->GetType() == CMapItem::typeSequence || item->GetType() == CMapItem::typeTerminalKey) &&
            item->GetDirection() != CMapItem::directionTerminal)
            sequence += item->GetRealSequence();
    }
    return sequence;
}

std::string Visible(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char buffer[8];
        if (c < 0x20 || c >= 0x7F)
            snprintf(buffer, sizeof buffer, "\\x%02X", c);
        else
            snprintf(buffer, sizeof buffer, "%c", c);
        text += buffer;
    }
    return text;
}

// What the host got between the markers that followed each key (no key sends the marker itself).
std::vector<std::string> SplitAtMarkers(const std::string& got) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t end; (end = got.find('z', at)) != std::string::npos; at = end + 1)
        parts.push_back(got.substr(at, end - at));
    return parts;
}

QRT_TEST_CHILD(RealWindowTerminal) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host{LoopbackHost::Keep::TypedText};
    if (host.Port() == 0)
        return 9;
    const std::string session = args.at(1);
    WriteLoopbackSession(session, host.Port());
    RunningTerminal terminal("\"" + session + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
        return 11;
    auto* frame = dynamic_cast<CFrameWnd*>(terminal.App().m_pMainWnd);
    auto* window = dynamic_cast<qrt::ui::WindowWidget*>(qrt::ui::WidgetOf(frame->GetSafeHwnd()));
    auto* bar = window ? qobject_cast<QMenuBar*>(window->menuBar) : nullptr;
    if (!bar)
        return 12;
    if (!PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
        return 13;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    // Every title opens its popup when clicked, and by its mnemonic with the keyboard focus in the
    // terminal: the key map leaves Alt combinations to the menus.
    CZnltermView* view = terminal.View();
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    ClickAt(QPoint(centre.x, centre.y));
    failures += CheckEveryMenuOpens(bar, QRT_TEST_ARTEFACTS, "terminal", {});

    // A command chosen with the pointer: View, Status Bar.
    CControlBar* status = frame->GetControlBar(AFX_IDW_STATUS_BAR);
    const bool statusShown = status && status->IsWindowVisible();
    qrt::test::ChooseFromMenu(bar, "&View", "&Status Bar");
    if (!status || !PumpUntil([&] { return status->IsWindowVisible() != statusShown; }, 5000))
        fail("View, Status Bar did not change the status bar");

    // Keys reach the host as the key map says; a marker after each key tells where its bytes end.
    ClickAt(QPoint(centre.x, centre.y));
    PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);
    struct Key {
        const char* name; // xdotool's
        UINT vk;
        int shift, ctrl, alt;
        const char* plain; // sent when the key map does not bind the key
    };
    const Key keys[] = {
        {"a", 'A', 0, 0, 0, "a"},           {"F1", VK_F1, 0, 0, 0, ""},
        {"Delete", VK_DELETE, 0, 0, 0, ""}, {"Up", VK_UP, 0, 0, 0, ""},
        {"F5", VK_F1 + 4, 0, 0, 0, ""},     {"Home", VK_HOME, 0, 0, 0, ""},
        {"alt+x", 'X', 0, 0, 1, ""},        {"ctrl+c", 'C', 0, 1, 0, "\x03"},
        {"shift+b", 'B', 1, 0, 0, "B"},     {"BackSpace", VK_BACK, 0, 0, 0, ""},
    };
    host.Clear();
    std::vector<std::string> typing{"key", "--delay", "20"};
    std::vector<std::string> wanted;
    for (const Key& key : keys) {
        bool bound = false;
        const UINT keyData = qrt::ui::KeyDataFromQt(key.vk, 0, 0) & 0x1FF;
        std::string sequence = Expected(terminal.Document(), keyData, key.shift, key.ctrl, key.alt, &bound);
        if (!bound || key.alt) // Alt combinations are the menus'
            sequence = key.plain;
        wanted.push_back(sequence);
        typing.push_back(key.name);
        typing.push_back("z");
    }
    Xdo(typing);
    PumpUntil([&] { return SplitAtMarkers(host.Data()).size() >= std::size(keys); }, 10000);
    const std::string got = host.Data();
    const std::vector<std::string> parts = SplitAtMarkers(got);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const std::string sent = i < parts.size() ? parts[i] : "(nothing: no marker)";
        if (sent != wanted[i])
            fail(std::string(keys[i].name) + ": the host got \"" + Visible(sent) + "\", the key map says \"" +
                 Visible(wanted[i]) + "\"");
    }
    Shoot("terminal-typed");

    // The wheel scrolls the scroll-back, three lines a notch.
    std::string lines;
    for (int i = 0; i < 80; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    terminal.TeData()->SetScrollbackSize(200);
    host.Send(lines);
    CGenTePage* page = terminal.TeData()->GetCurrentPage();
    if (!PumpUntil(
            [&] { return FindRow(terminal.TeData(), "line 79") >= 0 && page->m_nScrollbackLines > 6; })) {
        fail("the host's lines did not fill the scroll-back (" + std::to_string(page->m_nScrollbackLines) +
             " lines):\n" + ScreenText(terminal.TeData()));
    } else {
        const int bottom = page->m_nViewTop;
        Xdo({"mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y), "click", "4"});
        if (!PumpUntil([&] { return page->m_nViewTop == bottom - 3; }, 5000))
            fail("a wheel notch up moved the view from " + std::to_string(bottom) + " to " +
                 std::to_string(page->m_nViewTop));
        Shoot("terminal-wheel");
        Xdo({"click", "5"});
        if (!PumpUntil([&] { return page->m_nViewTop == bottom; }, 5000))
            fail("a wheel notch down did not come back");
    }

    // Learn Script chosen with the pointer shows the learn bar: its button is the only way to stop.
    CControlBar* learnBar = frame->GetControlBar(ID_BAR_LEARN);
    qrt::test::ChooseFromMenu(bar, "&Connection", "&Learn Script");
    if (!learnBar || !PumpUntil([&] { return learnBar->IsWindowVisible(); }, 5000))
        fail("Learn Script did not show the learn bar with Stop Learning");
    Shoot("terminal-learning");
    if (CScriptEngine* engine = terminal.Document()->GetScriptEngine())
        engine->StopLearning(TRUE);

    // Help Topics opens the terminal's page of the user guide, installed beside its help file.
    CString opened;
    qrt::ui::SetHelpPageOpener([&](const CString& url) { opened = url; });
    terminal.App().SetHelpFilePath(qrt::test::BinaryDir() + "/qrtterm.hlp");
    qrt::test::ChooseFromMenu(bar, "&Help", "&Help Topics");
    if (!PumpUntil([&] { return !opened.empty(); }, 5000) ||
        opened != "file://" + qrt::test::BinaryDir() + "/qrtterm.html")
        fail("Help Topics opened \"" + opened + "\", not the terminal's page of the guide");
    qrt::ui::SetHelpPageOpener({});
    return failures == 0 ? 0 : 20;
}

// Alt combinations follow the key map's "Process Terminal Alt Key": off, they are the menus' (also those
// the map binds, and Alt with a function key); on, they go to the key map and the host, and open no menu.
QRT_TEST_CHILD(RealWindowAltKeys) {
    LoopbackHost host{LoopbackHost::Keep::TypedText};
    std::optional<RunningTerminal> terminal;
    if (const int failed = StartConnected(args, host.Port(), terminal, [&] { return host.Connected(); }))
        return failed;
    CKeyMapInfo* keyMap = terminal->Document()->GetKeyMapInfo();
    if (!keyMap)
        return 13;
    const auto scan = [](UINT vk) { return qrt::ui::KeyDataFromQt(vk, 0, 0) & 0x1FF; };
    const auto sends = [](const char* text) { return qrt::test::Item(text, "", CMapItem::typeSequence); };
    using qrt::test::kAlt;
    using qrt::test::Key;
    keyMap->LoadContents(*qrt::test::MapOf({
        {{kAlt, Key(scan('F'), 'F')}, {sends("ALTF")}}, // F is the File menu's letter
        {{kAlt, Key(scan('X'), 'X')}, {sends("ALTX")}},
        {{kAlt, Key(scan(VK_F1 + 4), VK_F1 + 4)}, {sends("ALTF5")}},
    }));
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    keyMap->SetProcessTerminalAltKey(FALSE);
    host.Clear();
    Xdo({"key", "--delay", "20", "alt+x", "z", "alt+F5", "z"});
    PumpUntil([&] { return SplitAtMarkers(host.Data()).size() >= 2; }, 10000);
    Xdo({"key", "alt+f"});
    if (!PumpUntil([&] { return OpenPopup() != nullptr; }, 5000))
        fail("switch off: Alt+F opened no menu");
    Xdo({"key", "Escape"});
    PumpUntil([&] { return OpenPopup() == nullptr; }, 5000);
    Xdo({"key", "Escape", "z"}); // out of the bar's keyboard mode, then a marker to the host
    PumpUntil([&] { return SplitAtMarkers(host.Data()).size() >= 3; }, 10000);
    if (host.Data() != "zzz")
        fail("switch off: the host got \"" + Visible(host.Data()) + "\" from Alt+X, Alt+F5 and Alt+F");

    // F6 is bound neither with Alt nor without: it sends nothing, not the letter of its key code ("u").
    keyMap->SetProcessTerminalAltKey(TRUE);
    host.Clear();
    Xdo({"key", "--delay", "20", "alt+f", "z", "alt+s", "z", "alt+x", "z", "alt+F5", "z", "alt+F6", "z"});
    PumpUntil([&] { return SplitAtMarkers(host.Data()).size() >= 5; }, 10000);
    const std::vector<std::string> wanted{"ALTF", "s", "ALTX", "ALTF5", ""};
    if (SplitAtMarkers(host.Data()) != wanted)
        fail("switch on: the host got \"" + Visible(host.Data()) +
             "\" from Alt+F, Alt+S, Alt+X, Alt+F5 and Alt+F6");
    if (QMenu* popup = OpenPopup()) {
        fail("switch on: a menu opened: " + popup->title().toStdString());
        Xdo({"key", "Escape", "Escape"});
    }
    return failures == 0 ? 0 : 20;
}

// Every key of a PC keyboard's main blocks, pressed through real X key events in a connected session of
// one terminal type, against what the session's key map says; the keys that depart are listed.
QRT_TEST_CHILD(RealWindowKeyTable) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string type = args.at(2);
    const std::string keyboard = args.at(3);
    LoopbackHost host{LoopbackHost::Keep::TypedText};
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port());
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
        return 11;
    CZnltermDoc* document = terminal.Document();
    document->LoadEmulator(type.c_str(), nullptr);
    if (!document->GetKeyMap()->OpenDefaults(CZnltermDoc::GetEmulatorDllName(type.c_str()).c_str(),
                                             keyboard.c_str()))
        return 12;
    CZnltermView* view = terminal.View();
    if (!PumpUntil([&] { return view->GetParentFrame()->IsWindowVisible() != FALSE; }))
        return 13;
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    ClickAt(QPoint(centre.x, centre.y));
    PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);

    struct Key {
        std::string name; // xdotool's
        UINT vk;
        std::string text; // the key's character, sent when the key map does not bind the key
    };
    std::vector<Key> base;
    for (int i = 1; i <= 12; ++i)
        base.push_back({"F" + std::to_string(i), VK_F1 + static_cast<UINT>(i) - 1, ""});
    const Key editing[] = {
        {"Insert", VK_INSERT, ""},
        {"Delete", VK_DELETE, "\x7F"},
        {"Home", VK_HOME, ""},
        {"End", VK_END, ""},
        {"Prior", VK_PRIOR, ""},
        {"Next", VK_NEXT, ""},
        {"Up", VK_UP, ""},
        {"Down", VK_DOWN, ""},
        {"Left", VK_LEFT, ""},
        {"Right", VK_RIGHT, ""},
        {"BackSpace", VK_BACK, "\x08"},
        {"Tab", VK_TAB, "\t"},
        {"Return", VK_RETURN, "\r"},
        {"Escape", VK_ESCAPE, "\x1B"},
        {"KP_Enter", VK_RETURN, "\r"},
        {"KP_Add", VK_ADD, "+"},
        {"KP_Subtract", VK_SUBTRACT, "-"},
        {"KP_Multiply", VK_MULTIPLY, "*"},
        {"KP_Divide", VK_DIVIDE, "/"},
        {"a", 'A', "a"},
        {"1", '1', "1"},
        {"space", VK_SPACE, " "},
    };
    base.insert(base.end(), std::begin(editing), std::end(editing));
    struct Pressed {
        std::string name;
        std::string wanted;
    };
    std::vector<Pressed> pressed;
    std::vector<std::string> typing{"key", "--delay", "15"};
    const struct {
        const char* prefix;
        int shift, ctrl;
    } modifiers[] = {{"", 0, 0}, {"shift+", 1, 0}, {"ctrl+", 0, 1}};
    for (const auto& modifier : modifiers) {
        for (const Key& key : base) {
            // Keys whose X name differs from their Windows key by the keypad: the key data tells them apart.
            UINT keyData = qrt::ui::KeyDataFromQt(
                key.vk, key.name.rfind("KP_", 0) == 0 ? unsigned{Qt::KeypadModifier} : 0u, 0);
            if (key.name == "KP_Enter")
                keyData = 0x11C;
            else if (key.name == "KP_Divide")
                keyData = 0x135;
            bool bound = false;
            std::string wanted =
                Expected(document, keyData & 0x1FF, modifier.shift, modifier.ctrl, 0, &bound);
            if (!bound) {
                wanted = key.text;
                if (modifier.ctrl && wanted.size() == 1 && isalpha(static_cast<unsigned char>(wanted[0])))
                    wanted = std::string(1, static_cast<char>(wanted[0] & 0x1F));
                else if (modifier.ctrl && !wanted.empty())
                    continue; // what Ctrl makes of another key's character is the platform's, not the map's
                else if (modifier.shift && wanted == "a")
                    wanted = "A";
                else if (modifier.shift && wanted == "1")
                    wanted = "!";
            }
            pressed.push_back({modifier.prefix + key.name, wanted});
            typing.push_back(modifier.prefix + key.name);
            typing.push_back("z");
        }
    }
    host.Clear();
    Xdo(typing);
    PumpUntil([&] { return SplitAtMarkers(host.Data()).size() >= pressed.size(); }, 20000);
    const std::string got = host.Data();
    int failures = 0;
    const std::vector<std::string> parts = SplitAtMarkers(got);
    for (std::size_t i = 0; i < pressed.size(); ++i) {
        const Pressed& key = pressed[i];
        const std::string sent = i < parts.size() ? parts[i] : "(nothing: no marker)";
        if (sent != key.wanted) {
            fprintf(stderr, "%s %s: the host got \"%s\", the key map says \"%s\"\n", type.c_str(),
                    key.name.c_str(), Visible(sent).c_str(), Visible(key.wanted).c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 20;
}

// Settings, Connection... chosen with the pointer, then by its letter (Alt+S, O: the menu's Components
// has the C), opens the session's properties at the Connection page, pictured for the user guide; Escape
// closes them. The sheet is modal: a timer inside its loop waits for it to be active and painted,
// pictures it and presses Escape.
QRT_TEST_CHILD(RealWindowConnectionSheet) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host{LoopbackHost::Keep::TypedText};
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port());
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    auto* frame = dynamic_cast<CFrameWnd*>(terminal.App().m_pMainWnd);
    auto* window = dynamic_cast<qrt::ui::WindowWidget*>(qrt::ui::WidgetOf(frame->GetSafeHwnd()));
    auto* bar = window ? qobject_cast<QMenuBar*>(window->menuBar) : nullptr;
    if (!bar || !PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
        return 11;
    int failures = 0;
    for (const bool byKeys : {false, true}) {
        const char* how = byKeys ? "by its letter" : "with the pointer";
        int activeTicks = 0;
        pid_t escaper = -1;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* active = QApplication::activeWindow();
            if (escaper > 0 || !active || active->windowTitle() != "Session Properties")
                return;
            if (++activeTicks < 10)
                return;
            if (!byKeys)
                Shoot("terminal-connection-properties");
            escaper = qrt::test::Spawn({"/usr/bin/xdotool", "key", "Escape"});
        });
        watch.start();
        if (byKeys)
            qrt::test::Xdo({"key", "--delay", "100", "alt+s", "o"});
        else
            qrt::test::ChooseFromMenu(bar, "&Settings", "C&onnection...");
        const bool closed =
            PumpUntil([&] { return escaper > 0 && QApplication::activeWindow() == window; }, 20000);
        watch.stop();
        if (escaper > 0)
            waitpid(escaper, nullptr, 0);
        if (escaper <= 0)
            fprintf(stderr, "Settings, Connection... %s did not open the Session Properties sheet\n", how);
        else if (!closed)
            fprintf(stderr, "Escape did not close the Session Properties sheet opened %s\n", how);
        if (escaper <= 0 || !closed) {
            ++failures;
            qrt::test::Xdo({"key", "Escape", "Escape"}); // a menu left open
        }
    }
    return failures == 0 ? 0 : 20;
}

// Characters typed with real keys between letters every emulation sends, in an emulation (args 2) with a
// character set (args 3, "" for its own): the host gets the emulation's bytes (args 4, in hex) for those it
// can send; each other is left out with a beep (args 5 beeps), never sent as a NUL or another character.
QRT_TEST_CHILD(RealWindowUnsendableCharacters) {
    LoopbackHost host{LoopbackHost::Keep::TypedText};
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    // The desktop's bell, counted (the windowing layer's own is in place by now).
    static std::atomic<int> rung{0};
    SetDesktopBell([] {
        ++rung;
        return true;
    });
    CZnltermDoc* document = terminal.Document();
    document->LoadEmulator(args.at(2).c_str(), nullptr);
    if (!args.at(3).empty()) {
        document->GetTeData()->m_strNationalSet = args.at(3);
        document->GetTeData()->GetEmulator()->UpdateCharacterSetInfo(document->GetTeData());
    }
    std::string expected;
    for (std::size_t i = 0; i + 1 < args.at(4).size(); i += 2)
        expected.push_back(static_cast<char>(std::stoi(args.at(4).substr(i, 2), nullptr, 16)));
    // a, u-umlaut, b, euro, c, U+4E2D, e, Cyrillic ZHE, f, Polish l-stroke, d.
    const std::vector<std::string> typed = {"a", "\xC3\xBC", "b", "\xE2\x82\xAC", "c", "\xE4\xB8\xAD",
                                            "e", "\xD0\x96", "f", "\xC5\x82",     "d"};
    // The keyboard gets keys for the characters first (xdotool would otherwise change the map around
    // each key press, which a busy program may read after the change back).
    if (!qrt::test::KeysForText("\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD\xD0\x96\xC5\x82"))
        return 13;
    if (!ClickIntoScreen(terminal))
        return 14;
    host.Clear();
    const int beepsBefore = rung;
    for (const std::string& text : typed)
        Xdo({"type", "--delay", "50", text});
    PumpUntil([&] { return host.Data().find('d') != std::string::npos; }, 10000);
    int failures = 0;
    const auto shown = [](const std::string& bytes) {
        std::string text;
        for (const unsigned char c : bytes) {
            char hex[8];
            std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
            text += hex;
        }
        return text;
    };
    if (host.Data() != expected) {
        fprintf(stderr, "%s: the host got \"%s\", not \"%s\"\n", args.at(2).c_str(),
                shown(host.Data()).c_str(), shown(expected).c_str());
        ++failures;
    }
    if (rung - beepsBefore != std::stoi(args.at(5))) {
        fprintf(stderr, "%s: %d beeps, not %s\n", args.at(2).c_str(), rung - beepsBefore, args.at(5).c_str());
        ++failures;
    }
    SetDesktopBell(nullptr);
    return failures == 0 ? 0 : 20;
}

struct TypedCharacters {
    const char* emulator;
    const char* set;
    const char* sent; // in hex
    const char* beeps;
};

class TerminalTypedCharacters : public ::testing::TestWithParam<TypedCharacters> {};

TEST_P(TerminalTypedCharacters, CharactersTheEmulationCannotSendAreLeftOutWithABeep) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/unsendable.zzt";
    const TypedCharacters& c = GetParam();
    EXPECT_EQ(qrt::test::RunChild("RealWindowUnsendableCharacters",
                                  {desktop.Display(), session, c.emulator, c.set, c.sent, c.beeps}, 90000),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalTypedCharacters,
    ::testing::Values(
        // Nothing beyond ASCII.
        TypedCharacters{"VT100", "", "616263656664", "5"},
        // Eight bits with the Latin-2 set in the right half: u-umlaut as typed, l-stroke as Latin-2's.
        TypedCharacters{"VT220", "ISO Latin-2 Supplemental", "61FC62636566B364", "3"},
        // Code page 437: u-umlaut, but none of the others.
        TypedCharacters{"AT386", "", "61816263656664", "4"},
        // A code page with the euro sign and the Cyrillic letters, but neither u-umlaut nor U+4E2D.
        TypedCharacters{"SCOANSI", "Code Page 1251 - Windows Cyrillic", "6162886365C66664", "3"}),
    [](const auto& info) { return std::string(info.param.emulator); });

TEST(TerminalRealWindow, SessionPropertiesOpenFromTheSettingsMenu) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/sheet.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowConnectionSheet", {desktop.Display(), session}, 90000), 0);
}

TEST(TerminalRealWindow, AltKeysFollowTheKeyMapsSwitch) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/altkeys.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowAltKeys", {desktop.Display(), session}, 90000), 0);
}

TEST(TerminalRealWindow, MenusKeysAndTheWheelWorkWithRealEvents) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/realwindow.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowTerminal", {desktop.Display(), session}, 90000), 0);
}

} // namespace

namespace {

struct TerminalType {
    const char* emulator;
    const char* keyboard;
};

class TerminalKeyTable : public ::testing::TestWithParam<TerminalType> {};

TEST_P(TerminalKeyTable, RealKeysReachTheHostAsTheKeyMapSays) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/keytable.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowKeyTable",
                                  {desktop.Display(), session, GetParam().emulator, GetParam().keyboard},
                                  90000),
              0);
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalKeyTable,
                         ::testing::Values(TerminalType{"VT220", "VT220"}, TerminalType{"VT320", "VT320"},
                                           TerminalType{"VT420", "VT420"}, TerminalType{"VT420", "VT420 PC"},
                                           TerminalType{"WY60", "Wyse ASCII"},
                                           TerminalType{"SCOANSI", "SCO ANSI"},
                                           TerminalType{"AT386", "AT386"}),
                         [](const auto& info) {
                             std::string name = info.param.emulator;
                             if (std::string(info.param.keyboard).find(" PC") != std::string::npos)
                                 name += "PC";
                             return name;
                         });

} // namespace
