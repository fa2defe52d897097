// The keyboard mapping program as a person runs it: Xvfb with openbox, the program's window on a key
// map, and only real X pointer and key events from xdotool. Every top-level menu opens by a click and by
// its mnemonic, a command chosen from a popup does its work, and Alt combinations reach the menu bar or
// the PC picture as Process Terminal Alt Key says. Screenshots are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include "keymap/CKeyMapInfo.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CKeyMapView.h"
#include "kmap/CMainFrame.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowSystem.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "utils/DataFolders.h"

namespace qrt::test {
namespace {

const std::string kArtefacts = QRT_TEST_ARTEFACTS;

// The VT220's default map saved as the file to open; whether that worked.
bool SaveVt220Defaults(const char* file) {
    CKeyMapInfo defaults;
    return defaults.OpenDefaults("qrtvt220.dll", "VT220") && defaults.SaveToFile(file);
}

QRT_TEST_CHILD(RealWindowKeyMap) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string file = TestHome() + "/real window.zzk";
    if (!SaveVt220Defaults(file.c_str()))
        return 9;
    CKeyMapApp app;
    app.m_arguments = {file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    QMenuBar* bar = MenuBarOf(frame);
    if (!frame || !bar || !frame->GetKeyMapDocument())
        return 11;
    if (!WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 12;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    failures += CheckEveryMenuOpens(bar, kArtefacts, "kmap");

    // Help: the shared About box with the program's version; Help Topics asks for the help file.
    CString version;
    qrt::ui::ExpectDialog(20111, [&](qrt::ui::ModalWindow& w) {
        version = w.GetText(20115);
        w.Press(IDOK);
    });
    if (!ChooseFromMenu(bar, "&Help", "&About Keyboard Mapping...") ||
        !PumpEvents([&] { return !version.empty(); }, 5000) || version != "Version: 7.1.0")
        fail("the About box shows \"" + version + "\"");
    qrt::ui::ClearHelpRequests();
    if (!ChooseFromMenu(bar, "&Help", "&Help Topics") ||
        !PumpEvents([] { return !qrt::ui::HelpRequests().empty(); }, 5000))
        fail("Help Topics asked for no help");

    // A command chosen with the pointer: View, Mapped Keys.
    const BOOL shown = frame->m_bShowMappedKeys;
    if (!ChooseFromMenu(bar, "&View", "&Mapped Keys") ||
        !PumpEvents([&] { return frame->m_bShowMappedKeys != shown; }, 5000))
        fail("View, Mapped Keys did not change what the pictures show");
    PumpEvents([] { return false; }, 100); // the pictures' repaint
    Shoot(kArtefacts, "kmap-mapped-keys");

    // Alt and a letter open a menu while the terminal's Alt key is not processed; while it is, they are
    // keys of the PC picture and open nothing.
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    auto heldV = [&] {
        for (const auto& spot : document->m_pPCHotSpots)
            if (spot->GetScanCode() == 0x2F && spot->GetState()) // the V key
                return true;
        return false;
    };
    auto setProcessAlt = [&](BOOL on) {
        if (document->m_bProcessTermAlt != on)
            ChooseFromMenu(bar, "&Options", "&Process Terminal Alt Key");
        return PumpEvents([&] { return document->m_bProcessTermAlt == on; }, 5000);
    };
    QAction* view = nullptr;
    for (QAction* title : bar->actions())
        if (title->text() == "&View")
            view = title;
    if (!view || !setProcessAlt(FALSE)) {
        fail("no View menu, or Process Terminal Alt Key could not be turned off");
    } else {
        Xdo({"key", "alt+v"});
        if (!PumpEvents([&] { return OpenPopup() == view->menu(); }, 5000))
            fail("with Process Terminal Alt Key off, Alt+V did not open View");
        if (document->m_bPCAlt || heldV())
            fail("with Process Terminal Alt Key off, Alt+V also pressed keys of the picture");
        Xdo({"key", "Escape"});
        PumpEvents([&] { return OpenPopup() == nullptr; }, 5000);
        Xdo({"key", "Escape"});
    }
    if (!setProcessAlt(TRUE)) {
        fail("Process Terminal Alt Key could not be turned on");
    } else {
        Xdo({"key", "alt+v"});
        if (!PumpEvents([&] { return document->m_bPCAlt && heldV(); }, 5000))
            fail("with Process Terminal Alt Key on, Alt+V did not press Alt and V on the picture ");
        Shoot(kArtefacts, "kmap-alt-v");
        if (OpenPopup()) {
            fail("with Process Terminal Alt Key on, Alt+V opened a menu");
            Xdo({"key", "Escape"});
        }
    }

    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// A named pipe given as the key map: the program's load message names it, and the window comes without
// a document (opening it waited for a writer for ever).
QRT_TEST_CHILD(RealWindowKeyMapPipe) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string pipe = TestHome() + "/pipe.zzk";
    std::filesystem::remove(pipe);
    if (mkfifo(pipe.c_str(), 0600) != 0)
        return 9;
    qrt::ui::EnsureApplication();
    CKeyMapApp app;
    app.m_arguments = {pipe};
    std::vector<std::string> texts;
    CMainFrame* frame = nullptr;
    {
        MessageBoxAnswerer answerer(kArtefacts, "kmap-pipe");
        app.InitInstance();
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        PumpEvents([&] { return frame && frame->IsWindowVisible() && QApplication::activeWindow(); }, 20000);
        texts = answerer.Texts();
    }
    Shoot(kArtefacts, "kmap-pipe-after");
    int failures = 0;
    if (texts.size() != 1 || texts[0].find(pipe) == std::string::npos) {
        fprintf(stderr, "%zu boxes; the first: %s\n", texts.size(), texts.empty() ? "" : texts[0].c_str());
        ++failures;
    }
    if (!frame || !frame->IsWindowVisible() || frame->GetKeyMapDocument()) {
        fprintf(stderr, "the window did not come without a document\n");
        ++failures;
    }
    if (frame)
        frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// File > New chosen by keys with no map open, the keyboard taken with Return: the command's dialog runs
// while the menu that chose it is replaced by the map's own, and the program goes on with the new map.
QRT_TEST_CHILD(RealWindowKeyMapNewByKeys) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CKeyMapApp app;
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !MenuBarOf(frame) || frame->GetKeyMapDocument())
        return 11;
    if (!WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 12;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    {
        WindowScript script({{"Keyboard Selection", {"key", "Return"}}});
        Xdo({"key", "alt+f"});
        if (!PumpEvents([] { return OpenPopup() != nullptr; }, 5000))
            fail("Alt+F did not open File");
        Xdo({"key", "n"});
        if (!script.AllDone())
            fail("New did not ask for the keyboard");
    }
    if (!PumpEvents([&] { return frame->GetKeyMapDocument() != nullptr; }, 10000))
        fail("no map came after the keyboard was chosen");
    Shoot(kArtefacts, "kmap-new-by-keys");
    bool window = false;
    for (QAction* title : MenuBarOf(frame)->actions())
        window = window || title->text() == "&Window";
    if (!window)
        fail("the map's menu did not replace the one without a map");
    // The program still answers the keys: the map's File menu opens.
    Xdo({"key", "alt+f"});
    if (!PumpEvents([] { return OpenPopup() != nullptr; }, 5000))
        fail("Alt+F did not open the map's File menu");
    Xdo({"key", "Escape"});
    PumpEvents([] { return OpenPopup() == nullptr; }, 5000);
    if (CKeyMapDoc* document = frame->GetKeyMapDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// Two key maps tiled side by side, each narrower than its pictures: the PC picture scrolls by its bar to
// the keypad, whose right-most key then takes a click; Cascade leaves each window its pictures' panes.
QRT_TEST_CHILD(RealWindowKeyMapTiled) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    std::vector<CString> files;
    for (const char* name : {"first.zzk", "second.zzk"}) {
        files.push_back(TestHome() + "/" + name);
        if (!SaveVt220Defaults(files.back().c_str()))
            return 9;
    }
    CKeyMapApp app;
    app.m_arguments = {files[0]};
    if (!app.InitInstance() || !app.OpenDocumentFile(files[1].c_str()))
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !MenuBarOf(frame) || !WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 11;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    if (!ChooseFromMenu(MenuBarOf(frame), "&Window", "&Tile") ||
        !PumpEvents([&] { return !frame->MDIGetActive()->IsMaximized(); }, 5000))
        fail("Window, Tile did not tile the maps");
    PumpEvents([] { return false; }, 300); // the tiled windows' layout and paint
    Shoot(kArtefacts, "kmap-tiled");
    CKeyMapDoc* document = frame->GetKeyMapDocument();
    CPCKeyboardView* view = frame->GetActivePCView();
    if (!document || !view)
        return 12;
    CHotSpot* keypad = nullptr;
    for (const auto& spot : document->m_pPCHotSpots)
        if (!keypad || spot->GetHotspotRect().right > keypad->GetHotspotRect().right)
            keypad = spot.get();
    QScrollBar* bar = nullptr;
    for (QScrollBar* each : qrt::ui::WidgetOf(view->GetSafeHwnd())->findChildren<QScrollBar*>())
        if (each->orientation() == Qt::Horizontal && each->isVisible())
            bar = each;
    RECT client{};
    view->GetClientRect(&client);
    if (!bar || view->ClientKeyRect(*keypad).right <= client.right) {
        fail("the tiled PC picture shows no scroll bar for its right-hand keys");
    } else {
        // The bar's right arrow, clicked as a person does until the keypad is in sight.
        const QPoint arrow = bar->mapToGlobal(QPoint(bar->width() - bar->height() / 2, bar->height() / 2));
        ClickAt(arrow);
        for (int i = 0; i < 60 && view->ClientKeyRect(*keypad).right > client.right + 1; ++i) {
            Xdo({"click", "1"}); // where the pointer stands: a move there would wait for one that never comes
            PumpEvents([] { return false; }, 50);
        }
        const RECT key = view->ClientKeyRect(*keypad);
        if (key.right > client.right + 1)
            fail("the scroll bar did not bring the keypad into sight");
        POINT centre{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
        view->ClientToScreen(&centre);
        ClickAt(QPoint(centre.x, centre.y));
        if (!PumpEvents([&] { return keypad->GetState() != FALSE; }, 5000))
            fail("a click on the scrolled keypad's key did not press it");
        Shoot(kArtefacts, "kmap-tiled-scrolled");
    }
    if (!ChooseFromMenu(MenuBarOf(frame), "&Window", "&Cascade"))
        fail("no Window, Cascade");
    PumpEvents([] { return false; }, 300);
    Shoot(kArtefacts, "kmap-cascaded");
    for (CMDIChildWnd* child : frame->GetChildFrames()) {
        RECT inside{};
        child->GetClientRect(&inside);
        if (inside.bottom - inside.top < 100)
            fail("a cascaded window is " + std::to_string(inside.bottom - inside.top) + " pixels high");
    }
    for (CMDIChildWnd* child : frame->GetChildFrames())
        if (auto* each = dynamic_cast<CKeyMapDoc*>(child->GetActiveDocument()))
            each->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// Keys typed in a window in front of the pictures belong to that window, not to the PC picture: the
// Down and Return that choose Sequence... from a key's context menu leave that key the one being mapped,
// and Escape in the file chooser of Application... closes it without asking to drop the mapping.
QRT_TEST_CHILD(RealWindowKeyMapKeysOfWindowsInFront) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    if (!KeysForText("ü€"))
        return 8;
    const std::string file = TestHome() + "/in front.zzk";
    if (!SaveVt220Defaults(file.c_str()))
        return 9;
    CKeyMapApp app;
    app.m_arguments = {file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    CPCKeyboardView* view = frame ? frame->GetActivePCView() : nullptr;
    if (!document || !view || !WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 11;
    const auto found = document->m_pScanCodeMap.find(0x10); // Q
    if (found == document->m_pScanCodeMap.end())
        return 12;
    CHotSpot* q = found->second;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    const auto held = [&] {
        std::string names;
        for (const auto& spot : document->m_pPCHotSpots)
            if (spot->GetState())
                names += " " + std::string(document->GetPCKeyText(spot->GetScanCode(), FALSE).c_str());
        return names;
    };
    std::vector<std::string> boxes;
    {
        MessageBoxAnswerer answerer(kArtefacts, "kmap-in-front", "n");
        {
            WindowScript script(
                {{"Escape Sequence Definition", {"type", "--args", "1", "ü€", "key", "Return"}}});
            // The menu runs its own loop inside the click: the person, on a thread of their own, lights
            // Sequence... with Down a key at a time and chooses it with Return, while a timer in that loop
            // tells them what the menu shows.
            std::atomic<int> lit{-2}; // the lit item's position: -1 none, -2 no menu open
            std::atomic<int> sequenceAt{-1};
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                QMenu* menu = OpenPopup();
                const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
                for (int i = 0; i < actions.size(); ++i)
                    if (actions[i]->text().startsWith("Sequence"))
                        sequenceAt = i;
                lit = menu ? static_cast<int>(actions.indexOf(menu->activeAction())) : -2;
            });
            watch.start(20);
            const RECT key = view->ClientKeyRect(*q);
            POINT centre{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
            view->ClientToScreen(&centre);
            std::atomic<bool> chosen{false};
            std::thread person([&] {
                const auto press = [](std::vector<std::string> args) {
                    args.insert(args.begin(), "/usr/bin/xdotool");
                    Step(args);
                    const pid_t pid = Spawn(args);
                    waitpid(pid, nullptr, 0);
                };
                const auto until = [](const std::function<bool()>& condition) {
                    const auto deadline = Deadline(5000);
                    while (!condition() && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return condition();
                };
                press({"mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y), "click",
                       "3"});
                if (!until([&] { return lit >= -1 && sequenceAt >= 0; }))
                    return;
                for (int i = 0; i < 8 && lit != sequenceAt; ++i) {
                    const int before = lit;
                    press({"key", "Down"});
                    until([&] { return lit != before; });
                }
                if (lit == sequenceAt) {
                    press({"key", "Return"});
                    chosen = true;
                }
            });
            const bool came = script.AllDone();
            person.join();
            watch.stop();
            Shoot(kArtefacts, "kmap-in-front-sequence");
            if (!chosen)
                fail("Sequence... could not be chosen by keys from Q's menu");
            else if (!came)
                fail("Sequence... chosen by keys from the menu brought no Escape Sequence Definition");
        }
        PumpEvents([&] { return !document->m_pCurrentItems.empty(); }, 5000);
        if (held() != " Q")
            fail("after Sequence... chosen by keys the keys held are \"" + held() + "\", not Q");
        if (document->m_pCurrentItems.size() != 1 ||
            document->m_pCurrentItems.front()->GetReadableSequence() != CString("ü€"))
            fail("Q's mapping does not hold the sequence typed");

        // The mapping is still being made: Application... and its file chooser, closed with Escape.
        {
            WindowScript script({{"Open", {"key", "Escape"}}});
            QWidget* application =
                qrt::ui::WidgetOf(frame->m_wndMapBar.GetDlgItem(ID_MAP_APPLICATION)->GetSafeHwnd());
            if (!PumpEvents([&] { return application->isEnabled(); }, 5000))
                fail("Application... stayed grey while Q was being mapped");
            ClickAt(application->mapToGlobal(application->rect().center()));
            if (!script.AllDone())
                fail("Application... brought no file chooser");
        }
        // A box asked for by the Escape comes, and is answered, before the chooser goes.
        PumpEvents([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
        Shoot(kArtefacts, "kmap-in-front-after");
        boxes = answerer.Texts();
    }
    for (const std::string& text : boxes)
        fail("a box came: " + text);
    if (document->m_nMode != 1 || document->m_pCurrentItems.size() != 1 || held() != " Q")
        fail("the mapping of Q did not stay as it was (keys held \"" + held() + "\")");
    document->m_bEntryChanged = FALSE; // dropped without the question
    document->CancelMapping();
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// The PC key and the items a key map file holds for it, joined by "+".
std::string ItemsOf(const std::string& file, UINT scanCode, int shift = 0) {
    CKeyMapInfo map;
    if (!map.LoadFromFile(file.c_str()))
        return "(unreadable)";
    std::string texts;
    int more = 0;
    while (CMapItem* item = map.LookUpKey(scanCode, shift, 0, 0, 0, 1, &more))
        texts += (texts.empty() ? "" : "+") + std::string(item->GetText().c_str());
    return texts;
}

// Real modifier keys as a person uses them: the Ctrl of Ctrl+S saves and holds nothing on the picture
// afterwards; Shift held while a key is clicked goes into that key's mapping only. Then what the map bar
// shows is what File > Save writes, and Exit asks about a mapping made after that.
QRT_TEST_CHILD(RealWindowKeyMapModifiersAndSaving) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string file = TestHome() + "/modifiers.zzk";
    if (!SaveVt220Defaults(file.c_str()))
        return 9;
    CKeyMapApp app;
    app.m_arguments = {file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    CPCKeyboardView* pc = frame ? frame->GetActivePCView() : nullptr;
    CTermKeyboardView* term = nullptr;
    for (POSITION at = document ? document->GetFirstViewPosition() : nullptr; at;)
        if (auto* each = dynamic_cast<CTermKeyboardView*>(document->GetNextView(at)))
            term = each;
    if (!document || !pc || !term || !WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 11;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    const auto click = [](CKeyMapView* view, const CHotSpot& spot) {
        const RECT key = view->ClientKeyRect(spot);
        POINT centre{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
        view->ClientToScreen(&centre);
        ClickAt(QPoint(centre.x, centre.y));
    };
    const auto pcKey = [&](DWORD scanCode) {
        return document->m_pScanCodeMap.at(static_cast<WORD>(scanCode));
    };
    CHotSpot* termKey = nullptr; // the first terminal key that sends something
    for (const auto& spot : document->m_pTermHotSpots) {
        const DWORD code = spot->GetKeyCode();
        const CString sequence = document->GetTermKeySequence(code);
        if (!termKey && code != 16 && code != 17 && code != 18 && code != 501 && !sequence.empty() &&
            sequence != "None")
            termKey = spot.get();
    }
    if (!termKey)
        return 12;
    qrt::ui::ModalWindow bar(qrt::ui::ModalKind::Dialog, frame->m_wndMapBar.m_hWnd);
    // Clicks a PC key and waits until the map bar names the combination.
    const auto mapKey = [&](DWORD scanCode, const std::string& expected) {
        click(pc, *pcKey(scanCode));
        if (!PumpEvents([&] { return bar.GetText(IDC_KEY_TEXT) == expected; }, 5000))
            fail("the map bar shows \"" + std::string(bar.GetText(IDC_KEY_TEXT).c_str()) + "\", not \"" +
                 expected + "\"");
    };
    // Adds the terminal key to the mapping being made.
    const auto addTermKey = [&] {
        const std::size_t before = document->m_pCurrentItems.size();
        click(term, *termKey);
        if (!PumpEvents([&] { return document->m_pCurrentItems.size() == before + 1; }, 5000))
            fail("a click on the terminal picture added no item");
        // The picture takes no click while the key flashes.
        if (!PumpEvents([&] { return !termKey->GetState(); }, 5000))
            fail("the clicked terminal key stays pressed");
    };

    Xdo({"key", "ctrl+s"});
    if (!PumpEvents([&] { return !document->IsModified() && !document->m_bPCCtrl; }, 5000))
        fail("after Ctrl+S the picture still holds Ctrl");
    mapKey(0x3F, "F5");
    document->CancelMapping();

    // Shift held while F8 is clicked: Shift-F8, which keeps Shift when the next key stores it; the next
    // key clicked is F9 alone.
    Xdo({"keydown", "shift"});
    PumpEvents([&] { return document->m_bPCShift != FALSE; }, 5000);
    mapKey(0x42, "Shift-F8");
    Xdo({"keyup", "shift"});
    addTermKey();
    const std::string shiftF8 = document->m_pCurrentItems.back()->GetText();
    // F9 pressed on the keyboard while the terminal picture, clicked last, has the focus: the key is
    // pressed once, not again by the windows that hold the picture.
    Xdo({"key", "F9"});
    if (!PumpEvents([&] { return bar.GetText(IDC_KEY_TEXT) == "F9"; }, 5000))
        fail("F9 pressed on the keyboard shows \"" + std::string(bar.GetText(IDC_KEY_TEXT).c_str()) + "\"");
    if (document->m_bPCShift)
        fail("Shift stayed held after its key went up");
    bool stored = false; // Shift-F8 with the terminal key
    for (const auto& map : document->m_pMaps) {
        bool shift = false;
        bool f8 = false;
        for (int i = 0; i < map->GetPCHotSpotArraySize(); ++i) {
            shift = shift || map->GetPCHotSpot(i)->GetKeyCode() == 16;
            f8 = f8 || map->GetPCHotSpot(i)->GetScanCode() == 0x42;
        }
        for (int i = 0; shift && f8 && i < map->GetMapItemArraySize(); ++i)
            stored = stored || map->GetMapItem(i)->GetText() == shiftF8;
    }
    if (!stored)
        fail("Shift-F8 was not stored with " + shiftF8 + " when F9 was clicked");
    document->CancelMapping();

    // Without sticky keys a Shift held down counts for every key clicked while it is down.
    if (!ChooseFromMenu(MenuBarOf(frame), "&Options", "&Sticky keys") ||
        !PumpEvents([&] { return !document->m_bStickyKeys; }, 5000))
        fail("Options > Sticky keys did not turn sticky keys off");
    Xdo({"keydown", "shift"});
    PumpEvents([&] { return document->m_bPCShift != FALSE; }, 5000);
    mapKey(0x42, "Shift-F8");
    mapKey(0x43, "Shift-F9");
    Xdo({"keyup", "shift"});
    if (!PumpEvents([] { return GetKeyState(VK_SHIFT) >= 0; }, 5000))
        fail("the program did not hear Shift's release");
    mapKey(0x44, "F10");
    document->CancelMapping();
    document->ToggleStickyKeys();

    // F2 mapped and saved with File > Save while the map bar still shows it.
    mapKey(0x3C, "F2");
    addTermKey();
    const std::string f2 = document->m_pCurrentItems.back()->GetText();
    if (!ChooseFromMenu(MenuBarOf(frame), "&File", "&Save\tCtrl+S") ||
        !PumpEvents([&] { return !document->IsModified(); }, 5000))
        fail("File > Save did not save");
    if (ItemsOf(file, 0x3C).find(f2) == std::string::npos)
        fail("the file holds \"" + ItemsOf(file, 0x3C) + "\" for F2, not the " + f2 + " being mapped");

    // F3 mapped after the save, the first change since: Exit asks whether to save it.
    document->m_bEntryChanged = FALSE; // F2's mapping, saved or (where it is lost) dropped without asking
    document->CancelMapping();
    mapKey(0x3D, "F3");
    addTermKey();
    std::vector<std::string> boxes;
    const HWND window = frame->GetSafeHwnd();
    {
        MessageBoxAnswerer answerer(kArtefacts, "kmap-exit", "alt+n");
        ChooseFromMenu(MenuBarOf(frame), "&File", "E&xit");
        PumpEvents([&] { return !::IsWindow(window); }, 10000);
        boxes = answerer.Texts();
    }
    if (boxes.size() != 1)
        fail("Exit asked " + std::to_string(boxes.size()) + " questions about the mapping of F3, not one");
    if (::IsWindow(window)) {
        fail("Exit did not end the program after No");
        document->SetModifiedFlag(FALSE);
        frame->DestroyWindow();
    }
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// A new key map saved with Ctrl+S: the Ctrl goes up while the Save As chooser is in front, and the
// picture holds no Ctrl afterwards.
QRT_TEST_CHILD(RealWindowKeyMapNewSavedByKeys) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string file = TestHome() + "/new by keys.zzk";
    CKeyMapApp app;
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 11;
    {
        WindowScript script({{"Keyboard Selection", {"key", "Return"}}});
        Xdo({"key", "ctrl+n"});
        if (!script.AllDone())
            return 12;
    }
    CKeyMapDoc* document = nullptr;
    if (!PumpEvents([&] { return (document = frame->GetKeyMapDocument()) != nullptr; }, 10000))
        return 13;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    {
        WindowScript script(
            {{"Save As", {"key", "ctrl+a", "type", "--delay", "20", file}}, {"Save As", {"key", "Return"}}});
        Xdo({"key", "ctrl+s"});
        if (!script.AllDone())
            fail("Ctrl+S did not ask where to save the new key map");
    }
    if (!PumpEvents([&] { return std::filesystem::exists(file); }, 5000))
        fail("Ctrl+S and its Save As saved nothing");
    // The chooser took the Ctrl's release; the program's idle pass, which this loop does not run, sees it.
    app.OnIdle(0);
    if (document->m_bPCCtrl)
        fail("after Ctrl+S and its Save As the picture still holds Ctrl");
    CPCKeyboardView* pc = frame->GetActivePCView();
    const RECT key = pc->ClientKeyRect(*document->m_pScanCodeMap.at(0x3F)); // F5
    POINT centre{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
    pc->ClientToScreen(&centre);
    ClickAt(QPoint(centre.x, centre.y));
    qrt::ui::ModalWindow bar(qrt::ui::ModalKind::Dialog, frame->m_wndMapBar.m_hWnd);
    if (!PumpEvents([&] { return bar.GetText(IDC_KEY_TEXT) == "F5"; }, 5000))
        fail("the map bar shows \"" + std::string(bar.GetText(IDC_KEY_TEXT).c_str()) + "\" for F5");
    document->CancelMapping();
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// A printed page as grey pixels: two prints of the same picture give the same bytes; "" without a page.
std::string PageRaster(const std::string& pdf) {
    const std::string image = pdf + ".pgm";
    std::filesystem::remove(image);
    Shell("/usr/bin/pdftoppm -r 40 -gray -singlefile '" + pdf + "' '" + pdf + "' 2>/dev/null");
    return std::filesystem::exists(image) ? ReadFile(image) : "";
}

// Ctrl+P typed with the Ctrl resting down while the print dialog is up and the page is drawn: the picture
// behind the dialog and the page show the map as it is without a modifier (no Ctrl lit, the marks of the
// keys mapped without one), the page that Print gives with no key held.
QRT_TEST_CHILD(RealWindowKeyMapPrintedByKeys) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string file = TestHome() + "/printed by keys.zzk";
    if (!SaveVt220Defaults(file.c_str()))
        return 9;
    CKeyMapApp app;
    app.m_arguments = {file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    CPCKeyboardView* pc = frame ? frame->GetActivePCView() : nullptr;
    if (!document || !pc || !WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 11;
    CHotSpot* ctrl = nullptr;
    for (const auto& spot : document->m_pPCHotSpots)
        if (spot->GetKeyCode() == kKeyCtrl)
            ctrl = spot.get();
    if (!ctrl)
        return 12;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    const CString printer = "Key Map Printer";
    // The page the picture prints when `ask` asks for it; the dialog is answered through the automation
    // hook, after its picture behind is kept and whether that holds Ctrl noted.
    bool ctrlBehindDialog = false;
    const auto print = [&](const std::string& name, const std::function<void()>& ask) {
        const std::string pdf = TestHome() + "/" + name + ".pdf";
        qrt::printing::AddFilePrinter(printer, pdf.c_str());
        qrt::ui::ExpectDialog(CPrintDialog::IDD, [&](qrt::ui::ModalWindow& w) {
            ctrlBehindDialog = document->m_bPCCtrl || ctrl->GetState();
            qrt::ui::SaveWindowImage(pc->m_hWnd,
                                     (kArtefacts + "/kmap-" + name + "-behind-print.png").c_str());
            w.SelectText(1139, printer);
            w.Press(IDOK);
        });
        ask();
        if (!PumpEvents([&] { return std::filesystem::exists(pdf); }, 10000))
            fail("Print for " + name + " printed no page");
        return PageRaster(pdf);
    };
    const std::string plain = print("print-plain", [&] { frame->SendMessage(WM_COMMAND, ID_FILE_PRINT); });

    Xdo({"keydown", "ctrl"});
    if (!PumpEvents([&] { return document->m_bPCCtrl != FALSE; }, 5000))
        fail("Ctrl held on the keyboard lit no Ctrl on the picture");
    const std::string byKeys = print("print-ctrl-p", [] { Xdo({"key", "p"}); });
    Xdo({"keyup", "ctrl"});
    if (ctrlBehindDialog)
        fail("while the print dialog was up the picture held Ctrl");
    if (plain.empty() || byKeys != plain)
        fail("the page Ctrl+P printed is not the page printed with no key held");
    Shoot(kArtefacts, "kmap-print-ctrl-p-after");

    // The pages tell a Ctrl held on the picture: one clicked there (sticky keys) is printed.
    document->PressPCKey(ctrl);
    const std::string clicked =
        print("print-ctrl-clicked", [&] { frame->SendMessage(WM_COMMAND, ID_FILE_PRINT); });
    if (!ctrlBehindDialog || clicked == plain)
        fail("a page printed with Ctrl clicked on the picture looks like one without");
    document->PressPCKey(ctrl);
    qrt::printing::RemoveFilePrinter(printer);
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// The visible text of the help page from a topic's anchor on, tags left out: where F1 lands.
std::string TextAtAnchor(const std::string& url) {
    const std::size_t hash = url.find('#');
    if (hash == std::string::npos || url.rfind("file://", 0) != 0)
        return "";
    const std::string html = ReadFile(url.substr(7, hash - 7));
    const std::size_t at = html.find("id=\"" + url.substr(hash + 1) + "\"");
    if (at == std::string::npos)
        return "";
    std::string text;
    bool inTag = true; // inside the anchor's own tag
    for (std::size_t i = at; i < html.size() && text.size() < 400; ++i) {
        if (html[i] == '<')
            inTag = true;
        else if (html[i] == '>')
            inTag = false;
        else if (!inTag)
            text += html[i] == '\n' ? ' ' : html[i];
    }
    return text;
}

// F1 as a person presses it lands on the section of the guide about the window it was pressed in: the
// key mapping window started from a session's Keyboard page, Escape Sequence Definition, and the print
// dialog that Ctrl+P opens.
QRT_TEST_CHILD(RealWindowKeyMapHelp) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const bool fromTerminal = args.at(1) == "te";
    const std::string file = TestHome() + "/help.zzk";
    if (!SaveVt220Defaults(file.c_str()))
        return 9;
    qrt::ui::EnsureApplication();
    qrt::ui::SetHelpPageOpener([](const CString&) {});
    // Print opens its dialog only where a printer is installed.
    qrt::printing::AddFilePrinter("Help Printer", (TestHome() + "/help.prn").c_str());
    CKeyMapApp app;
    app.SetHelpFilePath((BinaryDir() + "/qrtkmap.hlp").c_str());
    app.m_arguments = fromTerminal ? CStringArray{file, "te"} : CStringArray{file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !frame->GetKeyMapDocument() || !WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 11;
    int failures = 0;
    // Where the last help request landed, against the text expected there.
    const auto landed = [&](const std::string& where, const std::string& expected) {
        if (!PumpEvents([] { return !qrt::ui::HelpRequests().empty(); }, 5000)) {
            fprintf(stderr, "F1 in %s asked for no help\n", where.c_str());
            ++failures;
            return;
        }
        const std::string url = qrt::ui::HelpRequests().back().url;
        const std::string text = TextAtAnchor(url);
        if (text.find(expected) == std::string::npos) {
            fprintf(stderr, "F1 in %s opened %s at \"%s\", not at \"%s\"\n", where.c_str(), url.c_str(),
                    text.substr(0, 120).c_str(), expected.c_str());
            ++failures;
        }
        qrt::ui::ClearHelpRequests();
    };
    // A dialog runs its own loop where the keys that opened it wait: F1 and Escape are typed there.
    const auto inDialog = [&](const std::string& title, const std::function<void()>& open) {
        WindowScript script({{title, {"key", "F1", "sleep", "0.5", "key", "Escape"}}});
        open();
        if (!script.AllDone())
            fprintf(stderr, "no %s came\n", title.c_str());
    };
    qrt::ui::ClearHelpRequests();
    Xdo({"key", "F1"});
    landed("the main window", fromTerminal ? "Started from the terminal" : "shows the PC keyboard above");
    // F1 asks for help only: it is no key of the picture.
    if (CKeyMapDoc* document = frame->GetKeyMapDocument(); document->m_nMode != 0) {
        fprintf(stderr, "F1 also started mapping a key of the picture\n");
        ++failures;
    }
    if (!fromTerminal) {
        // Escape Sequence Definition, from the Map Definition bar once a PC key is being mapped.
        CKeyMapDoc* document = frame->GetKeyMapDocument();
        CPCKeyboardView* view = frame->GetActivePCView();
        const RECT key = view->ClientKeyRect(*document->m_pPCHotSpots.front());
        POINT centre{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
        view->ClientToScreen(&centre);
        ClickAt(QPoint(centre.x, centre.y));
        PumpEvents([&] { return document->m_nMode == 1; }, 5000);
        QWidget* sequence = qrt::ui::WidgetOf(frame->m_wndMapBar.GetDlgItem(ID_MAP_SEQUENCE)->GetSafeHwnd());
        PumpEvents([&] { return sequence->isEnabled(); }, 5000);
        inDialog("Escape Sequence Definition",
                 [&] { ClickAt(sequence->mapToGlobal(sequence->rect().center())); });
        landed("Escape Sequence Definition", "Escape Sequence Definition");
        document->CancelMapping();
    }
    // Ctrl+P prints the pictures.
    inDialog("Print", [] { Xdo({"key", "ctrl+p"}); });
    landed("the print dialog", "Ctrl+P");
    if (CKeyMapDoc* document = frame->GetKeyMapDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// args: the display, how the program is ended with its question about the changed map up: "stop" (a
// second stop request) or "display" (the test ends the X server once "box-up" exists in the test home);
// or "menu": the only stop comes while the view's context menu is up, and ends the program as the second
// does, with no question (the close ran inside the menu's loop and asked). Its standard error goes to
// "stopped.err" there.
QRT_TEST_CHILD(RealWindowKeyMapStoppedWithChanges) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string file = TestHome() + "/stopped.zzk";
    if (!SaveVt220Defaults(file.c_str()))
        return 9;
    const int errors =
        open((TestHome() + "/stopped.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(errors, STDERR_FILENO);
    close(errors);
    CKeyMapApp app;
    app.m_arguments = {file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    if (!document)
        return 11;
    document->m_bProcessTermAlt = !document->m_bProcessTermAlt;
    document->SetModifiedFlag(TRUE);
    bool asked = false;
    if (args.at(1) == "menu") {
        CPCKeyboardView* view = frame->GetActivePCView();
        if (!view)
            return 12;
        app.m_pMainWnd->ShowWindow(SW_SHOW);
        QTimer watch;
        watch.setInterval(20);
        bool stopped = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                asked = true;
                box->close();
            } else if (!stopped && OpenPopup()) {
                stopped = true;
                raise(SIGTERM);
            }
        });
        watch.start();
        QTimer::singleShot(0, [view] {
            POINT at{20, 20};
            view->ClientToScreen(&at);
            view->ShowContextMenu(at);
        });
        app.Run();
        return asked ? 3 : stopped ? 0 : 4;
    }
    // The first stop closes the window as Exit does, which asks about the changed map; the end comes
    // while that question is up.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!QApplication::activeModalWidget() || !QApplication::activeModalWidget()->isVisible())
            return;
        watch.stop();
        if (args.at(1) == "stop")
            raise(SIGTERM);
        else
            WriteFile(TestHome() + "/box-up", "up\n");
    });
    watch.start();
    raise(SIGTERM);
    app.Run();
    return 0;
}

// The map's own file stays as it was; the changes are in the documents folder, and standard error says
// where.
void CheckChangesKept(const std::string& before) {
    const std::string file = TestHome() + "/stopped.zzk";
    EXPECT_EQ(ReadFile(file), before) << "the key map's own file was written with nobody's answer";
    CString documents;
    InitPersonalFolder(&documents);
    const std::string kept = std::string(documents.c_str()) + "/stopped (1).zzk";
    EXPECT_TRUE(std::filesystem::exists(kept) && ReadFile(kept) != before) << kept;
    const std::string told = ReadFile(TestHome() + "/stopped.err");
    EXPECT_NE(told.find("\"" + kept + "\""), std::string::npos) << told;
    std::filesystem::remove(kept);
}

TEST(KeyMapRealWindow, AStopWithTheQuestionUpKeepsTheChangesBesideTheMapsFile) {
    QRT_REAL_DESKTOP(desktop);
    std::string before;
    {
        const std::string file = TestHome() + "/stopped.zzk";
        ASSERT_TRUE(SaveVt220Defaults(file.c_str()));
        before = ReadFile(file);
    }
    EXPECT_EQ(RunChild("RealWindowKeyMapStoppedWithChanges", {desktop.Display(), "stop"}, 60000), 0);
    CheckChangesKept(before);
}

TEST(KeyMapRealWindow, AStopWithTheContextMenuUpKeepsTheChangesUnasked) {
    QRT_REAL_DESKTOP(desktop);
    std::string before;
    {
        const std::string file = TestHome() + "/stopped.zzk";
        ASSERT_TRUE(SaveVt220Defaults(file.c_str()));
        before = ReadFile(file);
    }
    EXPECT_EQ(RunChild("RealWindowKeyMapStoppedWithChanges", {desktop.Display(), "menu"}, 60000), 0);
    CheckChangesKept(before);
}

TEST(KeyMapRealWindow, TheXServerGoneWithTheQuestionUpKeepsTheChangesBesideTheMapsFile) {
    if (!Installed("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    auto display = std::make_optional<VirtualDisplay>();
    ASSERT_FALSE(display->Name().empty());
    std::string before;
    {
        const std::string file = TestHome() + "/stopped.zzk";
        ASSERT_TRUE(SaveVt220Defaults(file.c_str()));
        before = ReadFile(file);
    }
    std::filesystem::remove(TestHome() + "/box-up");
    const int pid = StartChild("RealWindowKeyMapStoppedWithChanges", {display->Name(), "display"});
    ASSERT_GT(pid, 0);
    const auto deadline = Deadline(30000);
    while (!std::filesystem::exists(TestHome() + "/box-up") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    display.reset();
    EXPECT_EQ(WaitChild(pid, 30000), 1);
    CheckChangesKept(before);
}

TEST(KeyMapRealWindow, HelpLandsOnTheSectionOfTheWindowAsked) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapHelp", {desktop.Display(), ""}, 60000), 0);
}

TEST(KeyMapRealWindow, HelpFromTheTerminalsMapLandsOnItsSection) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapHelp", {desktop.Display(), "te"}, 60000), 0);
}

TEST(KeyMapRealWindow, RealModifiersHoldOnlyWhileDownAndTheMappingBeingMadeIsSaved) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapModifiersAndSaving", {desktop.Display()}, 90000), 0);
}

TEST(KeyMapRealWindow, CtrlPPrintsTheMapAsItIsWithoutTheCtrl) {
    QRT_REAL_DESKTOP(desktop);
    if (!std::filesystem::exists("/usr/bin/pdftoppm"))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    EXPECT_EQ(RunChild("RealWindowKeyMapPrintedByKeys", {desktop.Display()}, 60000), 0);
}

TEST(KeyMapRealWindow, TheCtrlOfCtrlSOnANewMapHoldsNothingAfterItsSaveAs) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapNewSavedByKeys", {desktop.Display()}, 60000), 0);
}

TEST(KeyMapRealWindow, KeysOfWindowsInFrontPressNoKeyOfThePicture) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapKeysOfWindowsInFront", {desktop.Display()}, 60000), 0);
}

TEST(KeyMapRealWindow, TiledMapsScrollToTheirRightHandKeys) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapTiled", {desktop.Display()}, 60000), 0);
}

TEST(KeyMapRealWindow, NewChosenByKeysWithoutAMapOpensOne) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapNewByKeys", {desktop.Display()}, 60000), 0);
}

TEST(KeyMapRealWindow, ANamedPipeIsRefusedWithTheLoadMessage) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMapPipe", {desktop.Display()}, 60000), 0);
}

TEST(KeyMapRealWindow, MenusAndACommandWorkWithRealEvents) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowKeyMap", {desktop.Display()}, 90000), 0);
}

} // namespace
} // namespace qrt::test
