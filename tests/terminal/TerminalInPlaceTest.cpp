// A terminal session embedded in another session, as a person uses it: Xvfb with openbox, the container
// terminal in this process, the real qrtterm as the server put into the container's view, and only real
// X events from xdotool. Edit > Insert New Object inserts a terminal session that comes up in place with
// its in-place toolbar in the container's frame (the container keeps its own menus); a button there opens
// the embedded session's terminal settings; the grip in its corner resizes its site; the container's menus
// open with Alt and their mnemonics typed in the session; the container's File > Save, chosen so while the
// session is active, writes the object with that change; the object keeps it
// through reopening the session file, comes back in place on a double-click, and a click outside it
// deactivates it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/InPlaceTestSupport.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/automation/CInPlaceFrame.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"
#include "utils/CceBase.h"

using namespace qrt::term::testing;
using namespace qrt::term::testing::inplace;
using qrt::test::ClickAt;
using qrt::test::MenuBarOf;
using qrt::test::OpenPopup;
using qrt::test::PumpEvents;
using qrt::test::Xdo;

namespace {

constexpr char kSessionType[] = "Quorbis 2007 Terminal Session";
constexpr char kTermName[] = "vt100-inplace";

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

bool Holds(const std::vector<BYTE>& data, const std::string& text) {
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

// Whether a window of the given name is shown on the display.
bool WindowShown(const std::string& name) {
    return WindowFound("--name '^" + name + "$'");
}

// The embedded session's toolbar in the container's frame, shown, with its buttons' pictures and tips.
bool InPlaceBarMerged(CZnltermCntrItem* item) {
    CToolBar* bar = item->GetMergedBar(0);
    if (!bar || !bar->IsVisible())
        return false;
    const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(*bar);
    const auto buttons = std::count_if(look.begin(), look.end(), [](const auto& b) { return b.picture; });
    return buttons == 10 && std::any_of(look.begin(), look.end(),
                                        [](const auto& b) { return b.toolTip == "Terminal Properties"; });
}

QRT_TEST_CHILD(EmbeddedTerminalSession) {
    const std::string session = args.at(1);
    Container container = StartContainer(args.at(0), session);
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    CZnltermView* view = container.view;
    CWnd* frame = container.frame;
    auto* frameWnd = dynamic_cast<CFrameWnd*>(frame);
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    // The server started by the insertion writes its standard error into a file of its own.
    const std::string serverErrors = session + ".errors";
    const int ownErrors = dup(2);
    const int errorFile = open(serverErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errorFile, 2);
    close(errorFile);
    const int inserted = InsertNewObject(frame, kSessionType);
    dup2(ownErrors, 2);
    close(ownErrors);
    if (inserted)
        return inserted;
    if (!PumpEvents(
            [&] {
                return document->GetEmbeddedItems().size() == 1 &&
                       document->GetEmbeddedItems()[0]->IsUIActive() &&
                       InPlaceBarMerged(document->GetEmbeddedItems()[0].get());
            },
            30000)) {
        fprintf(stderr, "the session is not active in place with its toolbar\n");
        return 15;
    }
    CZnltermCntrItem* item = document->GetEmbeddedItems()[0].get();
    // In place the session's groups join the container's File group: its commands are the session's.
    const std::vector<std::string> merged = {"&File",     "&Edit",  "&View", "&Connection",
                                             "&Settings", "&Tools", "&Help"};
    if (Titles(frame) != merged)
        fail("the merged menus are not the container's File and the session's groups: " +
             Joined(Titles(frame)));
    if (!ServerHasFocus(frame))
        fail("the embedded session did not take the focus");
    Shoot("embedded-session-open");

    // The merged Terminal Properties button opens the embedded session's settings; a new TERM name is
    // typed there and taken with OK.
    if (!ClickButton(item->GetMergedBar(0), [](QAction* action) {
            return action->isEnabled() && action->toolTip() == QLatin1String("Terminal Properties");
        }))
        fail("no enabled Terminal Properties button on the merged toolbar");
    if (!PumpEvents([] { return WindowShown("Terminal Properties"); }, 15000)) {
        fail("the embedded session's terminal settings did not open");
    } else {
        // Under the embedded session's dialog the container's frame, with the merged bars, takes no input.
        if (!PumpEvents([&] { return !frame->IsWindowEnabled(); }, 10000))
            fail("the container's frame stayed enabled under the embedded session's dialog");
        // Keys typed before the window manager gives the dialog the keyboard would go to the container.
        if (!PumpEvents([] { return ActiveWindowName() == "Terminal Properties"; }, 15000))
            fail("the embedded session's terminal settings did not take the keyboard");
        // A click on the merged Connect button meanwhile does nothing; the dialog stays over the container's
        // window with the keyboard.
        ClickButton(item->GetMergedBar(0),
                    [](QAction* action) { return action->toolTip() == QLatin1String("Connect"); });
        if (!PumpEvents([] { return ActiveWindowName() == "Terminal Properties"; }, 15000))
            fail("a click on the container's Connect button took the keyboard from the terminal settings");
        Shoot("embedded-session-settings");
        Xdo({"key", "--delay", "100", "alt+e", "ctrl+a"});
        Xdo({"type", "--delay", "40", kTermName});
        Xdo({"key", "Return"});
        if (!PumpEvents([] { return !WindowShown("Terminal Properties"); }, 15000))
            fail("the terminal settings did not close");
        if (!PumpEvents([&] { return frame->IsWindowEnabled() != FALSE; }, 10000))
            fail("the container's frame stayed disabled after the embedded session's dialog");
    }
    if (!ServerHasFocus(frame))
        fail("the embedded session did not take the focus back after its settings");
    // Its dialog had an owner that the desktop's manager knows: Qt was never asked to make the frame in the
    // container's window, which is no top-level window, the owner of one.
    if (const std::string errors = qrt::test::ReadFile(serverErrors);
        errors.find("must be a top level window") != std::string::npos)
        fail("the embedded session's windows were given an owner inside the container's window:\n" + errors);

    // The grip in the embedded session's corner makes its site in the view smaller.
    if (!DragServerGrip(item, -120, -60))
        fail("a drag on the embedded session's grip did not resize its site");
    Shoot("embedded-session-resized");

    // Alt+F, typed in the embedded session (its key map leaves it alone), opens the container's File menu
    // with the keyboard in it; Escape closes it and the session has the keyboard again.
    if (!MenuOpensByKey(frame, "alt+f", "&File"))
        fail("Alt+F in the embedded session did not open the container's File menu");
    Shoot("embedded-session-file-menu");
    if (!EscapeGivesKeyboardBack(frame, item))
        fail("Escape in the container's File menu did not give the embedded session the keyboard back");

    // File > Save of the container, chosen by its keys while the session is active, ends its turn and
    // writes the object as the embedded session saved it on the way.
    if (!MenuOpensByKey(frame, "alt+f", "&File"))
        fail("Alt+F did not open the container's File menu again");
    Xdo({"key", "s"});
    if (!PumpEvents([&] { return !item->IsUIActive() && !document->IsModified(); }, 15000))
        fail("the session was not saved");
    if (item->GetMergedBar(0) || (frameWnd && frameWnd->GetControlBar(CZnltermCntrItem::kMergedBarFirst)))
        fail("the embedded session's toolbar stayed in the container's frame");
    if (!Holds(item->GetData(), kTermName))
        fail("the saved object lacks the setting (" + std::to_string(item->GetData().size()) + " bytes)");
    Shoot("embedded-session-saved");

    // Opening the file anew brings the object back with its setting.
    if (const int problem = ReopenWithOneObject(document, session))
        return problem;
    item = document->GetEmbeddedItems()[0].get();
    if (!Holds(item->GetData(), kTermName) || item->IsRunning())
        fail("the reopened session's object lost its setting");

    // A double-click on its picture activates it in place again, its toolbar back in the frame.
    const RECT place = item->OnGetItemPosition();
    POINT picture{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    view->ClientToScreen(&picture);
    Xdo({"mousemove", "--sync", std::to_string(picture.x), std::to_string(picture.y), "click", "--repeat",
         "2", "--delay", "80", "1"});
    if (!PumpEvents([&] { return item->IsUIActive() && InPlaceBarMerged(item); }, 30000))
        fail("a double-click did not activate the object again");
    if (!ServerHasFocus(frame))
        fail("the embedded session did not take the focus when it came back");
    Shoot("embedded-session-again");

    // A click on the view's margin deactivates it: its bar goes and the terminal's own are as before.
    POINT margin{3, 3};
    view->ClientToScreen(&margin);
    ClickAt(QPoint(margin.x, margin.y));
    if (!PumpEvents([&] { return !item->IsUIActive() && !item->GetMergedBar(0); }, 10000))
        fail("a click outside did not deactivate the embedded session");
    if (!HasTitle(frame, "&Connection") ||
        (frameWnd && frameWnd->GetControlBar(CZnltermCntrItem::kMergedBarFirst)))
        fail("the container's menus or bars did not come back");
    Shoot("embedded-session-deactivated");
    item->Close();
    return failures == 0 ? 0 : 20;
}

TEST(TerminalInPlace, AnInsertedTerminalSessionWorksInPlaceAndKeepsItsSettings) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/embedded session.zzt";
    WriteContainerSession(session);
    EXPECT_EQ(qrt::test::RunChild("EmbeddedTerminalSession", {desktop.Display(), session}, 150000), 0);
}

// args: the display, the session file, what the embedded terminal session active in place holds when a
// client asks the container to quit. "changed": a change made in it (a TERM name in its Terminal
// Properties) that the container has not brought in yet holds the close as the container's own changes
// do: Quit answers FALSE at once and the person is asked. "box": its Terminal Properties up, which
// disables the container's frame: the close is not the ordinary one that would end the object under
// its box; the container ends as at a stop, its frame still there for the box's owner.
QRT_TEST_CHILD(ClientsQuitWithAnObjectInPlace) {
    const std::string how = args.at(2);
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    CWnd* frame = container.frame;
    const HWND frameWindow = frame->GetSafeHwnd();
    if (const int inserted = InsertNewObject(frame, kSessionType))
        return inserted;
    if (!PumpEvents(
            [&] {
                return document->GetEmbeddedItems().size() == 1 &&
                       document->GetEmbeddedItems()[0]->IsUIActive() &&
                       InPlaceBarMerged(document->GetEmbeddedItems()[0].get());
            },
            30000))
        return 15;
    CZnltermCntrItem* item = document->GetEmbeddedItems()[0].get();
    document->SetModifiedFlag(FALSE); // as if the container had been saved with the object
    if (!ClickButton(item->GetMergedBar(0),
                     [](QAction* action) {
                         return action->isEnabled() &&
                                action->toolTip() == QLatin1String("Terminal Properties");
                     }) ||
        !PumpEvents([] { return WindowShown("Terminal Properties"); }, 15000) ||
        !PumpEvents([&] { return !frame->IsWindowEnabled(); }, 10000))
        return 16;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    std::string said;
    if (how == "changed") {
        if (!PumpEvents([] { return ActiveWindowName() == "Terminal Properties"; }, 15000))
            return 17;
        Xdo({"key", "--delay", "100", "alt+e", "ctrl+a"});
        Xdo({"type", "--delay", "40", kTermName});
        Xdo({"key", "Return"});
        if (!PumpEvents([&] { return !WindowShown("Terminal Properties") && frame->IsWindowEnabled(); },
                        15000))
            return 18;
        if (document->IsModified())
            return 19; // the change is the object's alone until it comes out of its turn
        CString asked;
        qrt::ui::ExpectMessageBox(IDCANCEL, &asked);
        if (RunAutomationClient({"call", "document", "Quit"}, &said) != 0 || said != "FALSE\n")
            fail("the Quit held by the object's change was answered: " + said);
        if (!PumpEvents([] { return qrt::ui::PendingScripts() == 0; }, 10000) ||
            asked.find("Save changes") == CString::npos)
            fail("the person was not asked about the object's change: " + asked);
        if (!::IsWindow(frameWindow))
            fail("the container closed although the person kept it open");
    } else {
        if (RunAutomationClient({"call", "document", "Quit"}, &said) != 0 || said != "TRUE\n")
            fail("the Quit under the object's box was answered: " + said);
        PumpEvents([&] { return qrt::ui::IsProgramEnding() || !::IsWindow(frameWindow); }, 10000);
        if (!::IsWindow(frameWindow))
            fail("the container took the ordinary close under the object's box");
        else if (!qrt::ui::IsProgramEnding())
            fail("the container did not end as at a stop");
    }
    if (::IsWindow(frameWindow) && !document->GetEmbeddedItems().empty())
        document->GetEmbeddedItems()[0]->Close();
    return failures == 0 ? 0 : 20;
}

TEST(TerminalInPlace, AClientsQuitIsHeldByAnObjectInPlaceAndNeverClosesUnderItsBox) {
    for (const char* how : {"changed", "box"}) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/object-" + how + ".zzt";
        WriteContainerSession(session);
        EXPECT_EQ(
            qrt::test::RunChild("ClientsQuitWithAnObjectInPlace", {desktop.Display(), session, how}, 150000),
            0)
            << how;
    }
}

// A session object whose session shows its configurable toolbar, docked at the bottom: active in place,
// that bar joins the container's frame there, with its entries' pictures and tips, and follows a change
// made in the embedded session's options.
// In the embedded session's Application Properties, shown: the Configurable Toolbar page's tab, where the
// sheet shows it; the tree's first entry, Remove, and OK (Return from the title field).
void RemoveFirstToolbarEntry() {
    // Keys typed before the window manager gives the sheet the keyboard would go to the container.
    if (!PumpEvents([] { return ActiveWindowName() == "Application Properties"; }, 15000))
        fprintf(stderr, "the application properties did not take the keyboard\n");
    Xdo({"search", "--name", "^Application Properties$", "mousemove", "--window", "%1", "340", "28", "click",
         "1"});
    Xdo({"key", "--delay", "150", "Tab", "Home", "alt+r", "alt+t", "Return"});
    if (!PumpEvents([] { return !WindowFound("--name '^Application Properties$'"); }, 15000))
        fprintf(stderr, "the application properties did not close\n");
}

QRT_TEST_CHILD(EmbeddedSessionToolbar) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    if (!PumpEvents([&] { return document->GetEmbeddedItems().size() == 1; }, 10000))
        return 13;
    CZnltermCntrItem* item = document->GetEmbeddedItems()[0].get();
    const RECT place = item->OnGetItemPosition();
    POINT picture{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    container.view->ClientToScreen(&picture);
    Xdo({"mousemove", "--sync", std::to_string(picture.x), std::to_string(picture.y), "click", "--repeat",
         "2", "--delay", "80", "1"});
    if (!PumpEvents([&] { return item->IsUIActive() && InPlaceBarMerged(item); }, 30000))
        return 14;
    int failures = 0;
    CToolBar* sessionBar = nullptr;
    if (!PumpEvents(
            [&] {
                sessionBar = item->GetMergedBar(1);
                return sessionBar && sessionBar->IsVisible();
            },
            10000)) {
        fprintf(stderr, "the session's toolbar is not in the container's frame\n");
        ++failures;
    } else {
        // Where the session keeps it: at the bottom.
        auto* frameWnd = dynamic_cast<CFrameWnd*>(container.frame);
        if (!frameWnd || frameWnd->GetBarPlace(sessionBar).side != CBRS_ALIGN_BOTTOM) {
            fprintf(stderr, "the session's toolbar is not docked where the session keeps it\n");
            ++failures;
        }
        const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(*sessionBar);
        if (look.size() != 2 || !look[0].picture || look[0].toolTip != "List" ||
            look[1].toolTip != "Look up") {
            fprintf(stderr, "the session's toolbar lacks its entries' pictures and tips\n");
            ++failures;
        }
        // Its buttons are the embedded session's commands: an entry that runs at once is enabled there, one
        // that takes the marked text waits for a selection (as the frame's idle update asks the item).
        auto* widget = qobject_cast<QToolBar*>(sessionBar->GetWidget());
        auto enabled = [&](const char* tip) {
            for (QAction* action : widget ? widget->actions() : QList<QAction*>{})
                if (action->toolTip() == QLatin1String(tip)) {
                    CCmdUI ui;
                    ui.m_nID = action->data().toUInt();
                    return item->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui) && ui.m_bEnabled;
                }
            return false;
        };
        if (!PumpEvents([&] { return enabled("List") && !enabled("Look up"); }, 10000)) {
            fprintf(stderr, "the session's toolbar buttons do not follow the embedded session's states\n");
            ++failures;
        }
    }
    Shoot("embedded-session-toolbar");

    // The embedded session's Application Properties, from its in-place toolbar: on the Configurable
    // Toolbar page the first entry is removed; on OK the container's copy of the bar follows at once.
    if (!ClickButton(item->GetMergedBar(0),
                     [](QAction* action) {
                         return action->isEnabled() &&
                                action->toolTip() == QLatin1String("Application Properties");
                     }) ||
        !PumpEvents([] { return WindowFound("--name '^Application Properties$'"); }, 15000)) {
        fprintf(stderr, "the embedded session's application properties did not open\n");
        ++failures;
    } else {
        RemoveFirstToolbarEntry();
        auto onlyLookUp = [&] {
            CToolBar* bar = item->GetMergedBar(1);
            if (!bar || !bar->IsVisible())
                return false;
            const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(*bar);
            return look.size() == 1 && look[0].picture && look[0].toolTip == "Look up";
        };
        if (!PumpEvents([&] { return onlyLookUp() && container.frame->IsWindowEnabled(); }, 15000)) {
            fprintf(stderr, "the container's copy of the session's toolbar did not follow the change\n");
            ++failures;
        }
        Shoot("embedded-session-toolbar-changed");
        // Without entries the bar goes from the container's frame.
        if (!ClickButton(item->GetMergedBar(0),
                         [](QAction* action) {
                             return action->isEnabled() &&
                                    action->toolTip() == QLatin1String("Application Properties");
                         }) ||
            !PumpEvents([] { return WindowFound("--name '^Application Properties$'"); }, 15000)) {
            fprintf(stderr, "the embedded session's application properties did not open again\n");
            ++failures;
        } else {
            RemoveFirstToolbarEntry();
            if (!PumpEvents([&] { return item->GetMergedBar(1) && !item->GetMergedBar(1)->IsVisible(); },
                            15000)) {
                fprintf(stderr, "the container's copy of the session's toolbar stayed without entries\n");
                ++failures;
            }
        }
    }
    item->Close();
    return failures;
}

TEST(TerminalInPlace, AnEmbeddedSessionsConfigurableToolbarJoinsTheContainersFrame) {
    QRT_REAL_DESKTOP(desktop);
    const std::string object = qrt::test::TestHome() + "/object session.zzt";
    WriteLoopbackSession(object, 9, [](CZnltermDoc& document) {
        document.m_Session.startupOption = CZnltermDoc::kStartupNone;
        document.m_Session.configToolbarShown = 1;
        document.m_Session.configToolbarDockBar = AFX_IDW_DOCKBAR_BOTTOM;
        CMenuCustomData& toolbar = document.GetConfigToolbar();
        auto list = std::make_unique<CceSendSequence>();
        list->SetTitle("List");
        list->SetResourceID(202);
        list->SetSequence("ls -l\\r");
        auto lookUp = std::make_unique<CceActionAs>();
        lookUp->SetTitle("Look up");
        lookUp->SetResourceID(201);
        lookUp->SetURL("https://example.org/?q=<P1>");
        toolbar.GetUserEntries().push_back(std::move(list));
        toolbar.GetUserEntries().push_back(std::move(lookUp));
        toolbar.SetName("Session Tools");
    });
    std::ifstream in(object, std::ios::binary);
    std::vector<BYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    const std::string session = qrt::test::TestHome() + "/container session.zzt";
    WriteLoopbackSession(session, 9, [&](CZnltermDoc& document) {
        document.m_Session.startupOption = CZnltermDoc::kStartupNone;
        auto item = std::make_unique<CZnltermCntrItem>();
        item->SetObject("QRTterm.Document", kSessionType, data);
        document.AddEmbeddedItem(std::move(item));
    });
    EXPECT_EQ(qrt::test::RunChild("EmbeddedSessionToolbar", {desktop.Display(), session}, 120000), 0);
}

// Whether a process runs (one that ended and waits to be reaped does not).
bool Running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// The server a container process started: its child whose command line names the embedding switch.
int EmbeddedServerOf(int container) {
    DIR* processes = opendir("/proc");
    int found = 0;
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t name = line.rfind(')');
        int parent = 0;
        char state = 0;
        if (name == std::string::npos ||
            std::sscanf(line.c_str() + name + 1, " %c %d", &state, &parent) != 2 || parent != container)
            continue;
        std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        const std::string words((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
        if (words.find(std::string(1, '\0') + "/Embedding" + std::string(1, '\0')) != std::string::npos) {
            found = pid;
            break;
        }
    }
    if (processes)
        closedir(processes);
    return found;
}

// Whether a process shows a window of the suite's on the display.
bool ShowsWindow(int pid) {
    return WindowFound("--pid " + std::to_string(pid) + " --name 'Quorbis'");
}

// Polls a condition of other processes until it holds, at most the time given.
bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    const auto deadline = qrt::test::Deadline(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A terminal session active in place; its server's process id goes into the file given, then the parent
// ends this container outright.
QRT_TEST_CHILD(ContainerKilledOutright) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    if (const int problem = InsertNewObject(container.frame, kSessionType))
        return problem;
    if (!PumpEvents(
            [&] {
                return document->GetEmbeddedItems().size() == 1 &&
                       document->GetEmbeddedItems()[0]->IsUIActive();
            },
            30000))
        return 15;
    if (!ServerHasFocus(container.frame))
        return 16;
    const int server = EmbeddedServerOf(getpid());
    if (!server)
        return 17;
    qrt::test::WriteFile(args.at(2) + ".part", std::to_string(server));
    std::rename((args.at(2) + ".part").c_str(), args.at(2).c_str());
    PumpEvents([] { return false; }, 120000);
    return 18;
}

// A container killed outright (no word to its server): the server, which may hold a host connection,
// does not stay on hidden. It comes up in a window of its own, where the user can save or close it.
TEST(TerminalInPlace, AServerWhoseContainerIsKilledShowsItselfInAWindowOfItsOwn) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/killed container.zzt";
    WriteContainerSession(session);
    const std::string pidFile = qrt::test::TestHome() + "/server.pid";
    std::remove(pidFile.c_str());
    const int container =
        qrt::test::StartChild("ContainerKilledOutright", {desktop.Display(), session, pidFile});
    int server = 0;
    int status = 0;
    const bool started = WaitFor(
        [&] {
            std::ifstream in(pidFile);
            if (in >> server)
                return true;
            // The container ended before (it tells why on its way).
            return waitpid(container, &status, WNOHANG) == container;
        },
        120000);
    ASSERT_TRUE(started && server > 0) << "the container did not get its server running in place (exit "
                                       << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
    kill(container, SIGKILL);
    waitpid(container, &status, 0);
    const bool settled = WaitFor([&] { return !Running(server) || ShowsWindow(server); }, 30000);
    const bool shown = Running(server) && ShowsWindow(server);
    if (Running(server)) {
        kill(server, SIGKILL);
        WaitFor([&] { return !Running(server); }, 10000);
    }
    EXPECT_TRUE(settled) << "the server stayed on hidden after its container was killed";
    EXPECT_TRUE(shown) << "the server did not come up in a window of its own";
}

} // namespace
