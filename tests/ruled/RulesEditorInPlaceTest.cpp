// The rules editor editing in place inside the terminal's window, as a person uses it: Xvfb with openbox,
// the terminal in this process, the real qrtruled put into the terminal's view, and only real X events
// from xdotool. Editing the session's rules: the editor's menus and toolbars join the terminal's frame
// while it is active, rules added there through the merged Rule menu and the merged rule toolbar reach
// the session, the merged menus open with Alt and their mnemonics typed in the editor, Escape and a click
// on the view give the terminal its own menus and bars back, and the editor goes into a window of its own
// on request. When the terminal's window gets the focus back from another window, the editor active in
// it gets the keyboard.
// A rules object inserted into the session (Insert New Object) keeps its rule through saving and
// reopening the session file and comes back in place on a double-click on its picture. A rules object
// that holds an object of its own shows, while not active, the editor's picture of it: that object, drawn
// small.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include "platform/CException.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/OleObjects.h"
#include "rules/CParseDetails.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/InPlaceTestSupport.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using namespace qrt::term::testing::inplace;
using qrt::test::ClickAt;
using qrt::test::MenuBarOf;
using qrt::test::OpenPopup;
using qrt::test::PumpEvents;
using qrt::test::Xdo;

namespace {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

// In the editor active in the view: a click in the empty part of the tree and Down choose "Conditional
// before Page"; after a click in its rules list the merged Rule menu's Add adds a rule, whose Find cell
// takes "hello"; a click below the rows ends its editing.
void AddRuleInPlace(CWnd* frame, CView* view, const std::function<void(const std::string&)>& fail) {
    RECT client{};
    view->GetClientRect(&client);
    POINT tree{CZnltermCntrItem::kSiteMargin + 60, client.bottom - CZnltermCntrItem::kSiteMargin - 20};
    POINT rows{client.right - 200, client.bottom - CZnltermCntrItem::kSiteMargin - 20};
    view->ClientToScreen(&tree);
    view->ClientToScreen(&rows);
    Xdo({"mousemove", "--sync", std::to_string(tree.x), std::to_string(tree.y), "click", "1"});
    if (!ServerHasFocus(frame))
        fail("a click did not give the editor the focus in place");
    Xdo({"key", "Down", "mousemove", "--sync", std::to_string(rows.x), std::to_string(rows.y), "click", "1"});
    if (!ServerHasFocus(frame))
        fail("the editor did not take the focus in place");
    if (!Choose(frame, "&Rule", "&Add"))
        fail("the merged Rule menu has no Add");
    // The editor carries out the command and takes the keyboard back.
    if (!ServerHasFocus(frame))
        fail("the editor did not take the focus back after a merged command");
    Xdo({"key", "--delay", "200", "Right", "Right", "Right", "Right", "Right", "h", "e", "l", "l", "o",
         "Return"});
    // A click below the rows ends any cell's editing (a cell's own editor keeps the keys it is given).
    Xdo({"mousemove", "--sync", std::to_string(rows.x), std::to_string(rows.y), "click", "1"});
}

// AddRuleInPlace, then Ctrl+S saves, asked again while nothing has arrived. Whether `saved` came to hold.
bool AddRuleInPlaceAndSave(CWnd* frame, CView* view, const std::function<void(const std::string&)>& fail,
                           const std::function<bool()>& saved) {
    AddRuleInPlace(frame, view, fail);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ServerHasFocus(frame);
        Xdo({"key", "ctrl+s"});
        if (PumpEvents(saved, 8000))
            return true;
    }
    return false;
}

QRT_TEST_CHILD(RulesEditorInPlace) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    CZnltermView* view = container.view;
    CWnd* frame = container.frame;
    const int rulesBefore = document->GetSessionRules().GetNoRules();
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    // The Rules Editor command opens the editor in the view, its menus merged into the terminal's bar.
    CZnltermCntrItem* item = nullptr;
    if (const int problem = OpenRulesEditorInPlace(container, item))
        return problem;
    if (HasTitle(frame, "&Connection") || !HasTitle(frame, "&File") || !HasTitle(frame, "&Tools"))
        fail("merged menus: " + Joined(Titles(frame)));
    // The editor is shown in the site, with the keyboard, before anything is pressed.
    if (!ServerHasFocus(frame))
        fail("the editor did not take the focus in place");
    Shoot("inplace-open");

    // Under the editor's About box, chosen from the merged Help menu, the terminal's frame with the merged
    // bars takes no input; once it is closed the frame takes input again and its status bar is idle.
    if (!Choose(frame, "&Help", "&About"))
        fail("the merged Help menu has no About");
    if (!PumpEvents([&] { return !frame->IsWindowEnabled(); }, 10000))
        fail("the terminal's frame stayed enabled under the editor's About box");
    // A click on a merged button meanwhile does nothing, and the box stays over the terminal's window with
    // the keyboard: Return closes it. Keys typed before the window manager gives the box the keyboard
    // would go to the terminal.
    const auto boxHasKeys = [] { return ActiveWindowName().rfind("About", 0) == 0; };
    if (!PumpEvents(boxHasKeys, 15000))
        fail("the editor's About box did not take the keyboard");
    ClickButton(item->GetMergedBar(1),
                [](QAction* action) { return action->toolTip() == QLatin1String("Create Rule"); });
    if (!PumpEvents(boxHasKeys, 15000))
        fail("a click on the merged Create Rule button took the keyboard from the editor's About box");
    Shoot("inplace-editor-dialog");
    Xdo({"key", "Return"});
    auto* status = dynamic_cast<CStatusBar*>(dynamic_cast<CFrameWnd*>(frame)->GetMessageBar());
    if (!PumpEvents([&] { return frame->IsWindowEnabled() && status && status->GetPaneText(0) == "Ready"; },
                    10000))
        fail("the terminal's frame did not come back to input and an idle status bar after the About box");

    const bool saved = AddRuleInPlaceAndSave(frame, view, fail, [&] {
        document->CheckRulesEditorFile();
        return document->GetSessionRules().GetNoRules() == rulesBefore + 1;
    });
    // The session's own rule, among the installation's system-wide ones.
    const auto& sessionRules = document->GetSessionRules().Rules;
    if (!saved) {
        fail("the rule added in place did not reach the session");
    } else if (std::none_of(sessionRules.begin(), sessionRules.end(),
                            [](const auto& rule) { return rule->FindText == "hello"; })) {
        fail("the session did not get the rule \"hello\"");
    }
    Shoot("inplace-rule-added");

    // The editor's two bars stand in the terminal's frame with its pictures and tips; the merged rule
    // toolbar's Create Rule button adds a rule as the menu does; View > Rule Toolbar hides that bar.
    CToolBar* mainBar = item->GetMergedBar(0);
    CToolBar* ruleBar = item->GetMergedBar(1);
    if (!mainBar || !ruleBar || !mainBar->IsVisible() || !ruleBar->IsVisible()) {
        fail("the editor's toolbars are not in the terminal's frame");
    } else {
        const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(*ruleBar);
        if (look.empty() || !look[0].picture || look[0].toolTip != "Create Rule")
            fail("the merged rule toolbar has not the editor's pictures and tips");
        if (!ClickButton(ruleBar, [](QAction* action) {
                return action->isEnabled() && action->toolTip() == QLatin1String("Create Rule");
            }))
            fail("no enabled Create Rule button on the merged rule toolbar");
        if (!ServerHasFocus(frame))
            fail("the editor did not take the focus back after a merged button");
        Xdo({"key", "ctrl+s"});
        if (!PumpEvents(
                [&] {
                    document->CheckRulesEditorFile();
                    return document->GetSessionRules().GetNoRules() == rulesBefore + 2;
                },
                20000))
            fail("the rule added with the merged button did not reach the session");
        Shoot("inplace-toolbar-rule-added");
        if (!Choose(frame, "&View", "&Rule Toolbar") ||
            !PumpEvents([&] { return !ruleBar->IsVisible(); }, 10000))
            fail("View > Rule Toolbar did not hide the merged rule toolbar");
        if (!ServerHasFocus(frame))
            fail("the editor did not take the focus back after View > Rule Toolbar");
        // The merged menus open with Alt and their mnemonics typed in the editor: Alt+R shows the Rule menu,
        // Escape gives the editor the keyboard back; Alt+V and R show the rule toolbar again.
        if (!MenuOpensByKey(frame, "alt+r", "&Rule"))
            fail("Alt+R in the editor did not open the merged Rule menu");
        Shoot("inplace-rule-menu");
        if (!EscapeGivesKeyboardBack(frame, item))
            fail("Escape in the merged Rule menu did not give the editor the keyboard back");
        if (!MenuOpensByKey(frame, "alt+v", "&View"))
            fail("Alt+V in the editor did not open the merged View menu");
        Xdo({"key", "r"});
        // The bar shown again is built anew.
        if (!PumpEvents([&] { return item->GetMergedBar(1) && item->GetMergedBar(1)->IsVisible(); }, 10000))
            fail("View > Rule Toolbar chosen by its keys did not show the merged rule toolbar");
        if (!ServerHasFocus(frame))
            fail("the editor did not take the focus back after a merged command chosen by its keys");
    }

    // The grip in the editor's corner makes its place in the view smaller; the editor keeps the keyboard.
    if (!DragServerGrip(item, -150, -80))
        fail("a drag on the editor's grip did not resize its place in the view");
    Shoot("inplace-resized");
    if (!ServerHasFocus(frame))
        fail("the editor did not keep the focus after a drag on its grip");

    // Escape in the editor gives the terminal its own menus back.
    Xdo({"key", "Escape"});
    if (!PumpEvents([&] { return !item->IsUIActive() && HasTitle(frame, "&Connection"); }, 10000))
        fail("Escape left the menus: " + Joined(Titles(frame)));
    if (item->GetMergedBar(0) ||
        dynamic_cast<CFrameWnd*>(frame)->GetControlBar(CZnltermCntrItem::kMergedBarFirst))
        fail("the editor's toolbars stayed in the terminal's frame");
    Shoot("inplace-escape");

    // The terminal's Rules Editor button brings it back in place, also while the editor has announced no
    // window of its own (none came in a new session by hand); a click on the view ends its turn again.
    document->OnRulesEditorWindow(nullptr);
    auto* toolbar = dynamic_cast<CToolBar*>(dynamic_cast<CFrameWnd*>(frame)->GetControlBar(AFX_IDW_TOOLBAR));
    auto rulesEditorButton = [](QAction* action) {
        return action->data().toUInt() == CZnltermDoc::kCommandRulesEditor;
    };
    auto buttonEnabled = [&] {
        auto* widget = toolbar ? qobject_cast<QToolBar*>(toolbar->GetWidget()) : nullptr;
        for (QAction* action : widget ? widget->actions() : QList<QAction*>{})
            if (rulesEditorButton(action))
                return action->isEnabled();
        return false;
    };
    // The button's state as the idle pass after that leaves it.
    if (toolbar)
        toolbar->OnUpdateCmdUI(dynamic_cast<CFrameWnd*>(frame), TRUE);
    if (!buttonEnabled() || !ClickButton(toolbar, rulesEditorButton))
        fail("the Rules Editor button is not enabled while the editor waits out of sight");
    if (!PumpEvents([&] { return item->IsUIActive() && HasTitle(frame, "&Rule"); }, 10000))
        fail("the editor did not come back in place");
    POINT margin{3, 3};
    view->ClientToScreen(&margin);
    ClickAt(QPoint(margin.x, margin.y));
    if (!PumpEvents([&] { return !item->IsUIActive() && HasTitle(frame, "&Connection"); }, 10000))
        fail("a click on the view left the menus: " + Joined(Titles(frame)));

    // On request it goes into a window of its own, and the terminal keeps its own menus.
    document->OnRulesEditor();
    if (!PumpEvents([&] { return item->IsUIActive(); }, 10000))
        fail("the editor did not come back in place a second time");
    if (!ServerHasFocus(frame))
        fail("the editor did not take the focus when it came back");
    if (!Choose(frame, "&File", "Open Rules Editor in Its Own"))
        fail("File has no way to the editor's own window");
    if (!PumpEvents([&] { return item->IsOpenInOwnWindow() && HasTitle(frame, "&Connection"); }, 10000))
        fail("the editor did not go into its own window");
    Shoot("inplace-own-window");
    document->CloseRulesEditor();
    return failures == 0 ? 0 : 20;
}

// The find texts of the rules a rules object's data (a rules file) holds; none when it does not read.
std::vector<CString> ObjectRules(const std::vector<BYTE>& data) {
    const std::string file = qrt::test::TestHome() + "/object.zzr";
    qrt::test::WriteFile(file, std::string(data.begin(), data.end()));
    CParseDetails rules;
    try {
        if (!rules.ArchiveFromFile(file.c_str()))
            return {};
    } catch (const CException&) {
        return {};
    }
    std::vector<CString> finds;
    for (const auto& rule : rules.Rules)
        finds.push_back(rule->FindText);
    return finds;
}

bool ObjectHasRule(const std::vector<BYTE>& data, const std::string& find) {
    const std::vector<CString> finds = ObjectRules(data);
    return std::find(finds.begin(), finds.end(), find) != finds.end();
}

QRT_TEST_CHILD(EmbeddedRulesObject) {
    const std::string session = args.at(1);
    Container container = StartContainer(args.at(0), session);
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    CZnltermView* view = container.view;
    CWnd* frame = container.frame;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    // Edit > Insert New Object lists the suite's servers; a double-click chooses the rules editor's.
    std::string types;
    if (const int problem = InsertNewObject(frame, "Quorbis 2007 Active Rules File", &types,
                                            [] { Shoot("object-insert-dialog"); }))
        return problem;
    if (types.find("Quorbis 2007 Active Rules File") == std::string::npos ||
        types.find("Quorbis 2007 Terminal Session") == std::string::npos) {
        fprintf(stderr, "the dialog lists: %s\n", types.c_str());
        return 15;
    }
    if (!PumpEvents(
            [&] {
                return document->GetEmbeddedItems().size() == 1 &&
                       document->GetEmbeddedItems()[0]->IsUIActive() && HasTitle(frame, "&Rule");
            },
            30000)) {
        fprintf(stderr, "the object is not active in place; menus: %s\n", Joined(Titles(frame)).c_str());
        return 16;
    }
    CZnltermCntrItem* item = document->GetEmbeddedItems()[0].get();

    // A rule added in the editor in place and saved there reaches the object, once the editor is shown
    // there with the keyboard.
    if (!ServerHasFocus(frame))
        fail("the editor did not take the focus in place");
    const bool saved = AddRuleInPlaceAndSave(frame, view, fail, [&] {
        document->CheckEmbeddedItems();
        return ObjectHasRule(item->GetData(), "hello");
    });
    if (!saved)
        fail("the rule saved in place did not reach the object (" + std::to_string(item->GetData().size()) +
             " bytes)");
    if (!document->IsModified())
        fail("the object's change left the session unmodified");
    Shoot("object-rule-added");

    // A rule added after that and left unsaved goes into the object when its turn ends, so that the
    // session's Save finds it there.
    const std::size_t rulesSaved = ObjectRules(item->GetData()).size();
    if (!ClickButton(item->GetMergedBar(1), [](QAction* action) {
            return action->isEnabled() && action->toolTip() == QLatin1String("Create Rule");
        }))
        fail("no enabled Create Rule button on the merged rule toolbar");

    // A click on the view's margin ends its turn: the terminal's menus and the object's picture.
    POINT margin{3, 3};
    view->ClientToScreen(&margin);
    ClickAt(QPoint(margin.x, margin.y));
    if (!PumpEvents([&] { return !item->IsUIActive() && HasTitle(frame, "&Connection"); }, 10000))
        fail("a click on the view left the menus: " + Joined(Titles(frame)));
    if (!PumpEvents(
            [&] {
                document->CheckEmbeddedItems();
                return ObjectRules(item->GetData()).size() == rulesSaved + 1;
            },
            10000))
        fail("the rule left unsaved did not reach the object when its turn ended");

    // File > Save writes the object into the session file; opening the file anew brings it back.
    if (!Choose(frame, "&File", "&Save"))
        fail("File has no Save");
    if (!PumpEvents([&] { return !document->IsModified(); }, 10000))
        fail("the session was not saved");
    if (const int problem = ReopenWithOneObject(document, session))
        return problem;
    item = document->GetEmbeddedItems()[0].get();
    if (!ObjectHasRule(item->GetData(), "hello") || item->IsRunning())
        fail("the reopened session's object lost its rule");
    if (ObjectRules(item->GetData()).size() != rulesSaved + 1)
        fail("the reopened session's object lost the rule saved when its turn ended");
    Shoot("object-reopened");

    // A double-click on its picture activates it in place again.
    const RECT place = item->OnGetItemPosition();
    POINT picture{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    view->ClientToScreen(&picture);
    Xdo({"mousemove", "--sync", std::to_string(picture.x), std::to_string(picture.y), "click", "--repeat",
         "2", "--delay", "80", "1"});
    if (!PumpEvents([&] { return item->IsUIActive() && HasTitle(frame, "&Rule"); }, 30000))
        fail("a double-click did not activate the object; menus: " + Joined(Titles(frame)));
    if (!ServerHasFocus(frame))
        fail("the editor did not take the focus when it came back");
    Shoot("object-active-again");
    return failures == 0 ? 0 : 20;
}

// A rules file that holds an embedded terminal session (not yet run), as the editor writes it: the rules,
// then the framework's item list (a count, the item's class, its ProgID, type name, aspect and data size).
std::vector<BYTE> RulesFileWithObject() {
    CParseDetails rules;
    rules.ClearRules();
    const std::string file = qrt::test::TestHome() + "/holder.zzr";
    rules.ArchiveToFile(file.c_str());
    std::string bytes = qrt::test::ReadFile(file);
    const auto word = [&](unsigned value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    };
    const auto text = [&](const std::string& value) {
        bytes += static_cast<char>(value.size());
        bytes += value;
    };
    word(1);
    word(0xFFFF);
    word(1);
    const std::string className = "CRulesEditorCntrItem";
    word(static_cast<unsigned>(className.size()));
    bytes += className;
    text("QRTterm.Document");
    text("Quorbis 2007 Terminal Session");
    bytes += std::string("\x01\0\0\0\0\0\0\0", 8);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// The pixels of the navy title bar of an object drawn in the rectangle (view coordinates), as shown.
int NavyPixels(CView* view, const RECT& area) {
    POINT corner{area.left, area.top};
    view->ClientToScreen(&corner);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QImage shot =
        screen->grabWindow(0, corner.x, corner.y, area.right - area.left, area.bottom - area.top).toImage();
    int navy = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            if (colour.red() < 40 && colour.green() < 40 && colour.blue() > 90 && colour.blue() < 170)
                ++navy;
        }
    return navy;
}

QRT_TEST_CHILD(RulesObjectPicture) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    CZnltermView* view = container.view;
    CWnd* frame = container.frame;
    qrt::ui::InsertableServer server;
    if (!qrt::ui::FindInsertableServer("QRTrules.Document", server))
        return 15;
    auto made = std::make_unique<CZnltermCntrItem>();
    made->SetView(view);
    made->SetObject("QRTrules.Document", server.name, RulesFileWithObject());
    CZnltermCntrItem* item = document->AddEmbeddedItem(std::move(made));
    view->Invalidate(FALSE);
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    // Below the object's own title bar: its body, which shows only a prompt before the editor drew it.
    const RECT place = item->OnGetItemPosition();
    const RECT body{place.left + 2, place.top + 26, place.right - 2, place.bottom - 2};
    if (!PumpEvents(
            [&] {
                return NavyPixels(view, RECT{place.left, place.top, place.right, place.top + 20}) > 0;
            },
            10000))
        return 16;
    if (NavyPixels(view, body) != 0)
        fail("the object's body shows a picture before the editor drew one");

    // A double-click on the picture activates it in place; a click on the view's margin ends that.
    POINT picture{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    view->ClientToScreen(&picture);
    Xdo({"mousemove", "--sync", std::to_string(picture.x), std::to_string(picture.y), "click", "--repeat",
         "2", "--delay", "80", "1"});
    if (!PumpEvents([&] { return item->IsUIActive() && HasTitle(frame, "&Rule"); }, 30000)) {
        fprintf(stderr, "a double-click did not activate the object; menus: %s\n",
                Joined(Titles(frame)).c_str());
        return 17;
    }
    POINT margin{3, 3};
    view->ClientToScreen(&margin);
    ClickAt(QPoint(margin.x, margin.y));
    if (!PumpEvents([&] { return !item->IsUIActive(); }, 10000))
        fail("a click on the view did not end the object's turn");

    // The editor's picture comes: the object's body shows the object the rules file holds, with its title
    // bar.
    if (!PumpEvents([&] { return !item->GetPicture().empty() && NavyPixels(view, body) > 40; }, 15000))
        fail("the inactive rules object shows no picture of the object it holds (" +
             std::to_string(item->GetPicture().size()) + " bytes sent, " +
             std::to_string(NavyPixels(view, body)) + " title pixels)");
    Shoot("object-picture");
    item->Close();
    return failures == 0 ? 0 : 20;
}

// A rules object active in the terminal's view; then the terminal vanishes without closing it (a crash,
// a kill). The object's editor, left with nothing to save into, ends: it used to stay, showing its
// temporary file in a window of its own. The editor's process id goes to the file named.
QRT_TEST_CHILD(RulesObjectContainerVanishes) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    if (const int problem = InsertNewObject(container.frame, "Quorbis 2007 Active Rules File"))
        return problem;
    CZnltermDoc* document = container.document;
    if (!PumpEvents(
            [&] {
                return document->GetEmbeddedItems().size() == 1 &&
                       document->GetEmbeddedItems()[0]->IsUIActive();
            },
            30000))
        return 16;
    const std::vector<pid_t> editors = ChildrenNamed("qrtruled");
    if (editors.size() != 1)
        return 17;
    qrt::test::WriteFile(args.at(2), std::to_string(editors.front()));
    _exit(0);
}

// The editor active in place in the terminal's view; another window takes the focus; then the terminal's
// window gets it back, by a click on its title and by the window manager's Alt+Tab. The keyboard goes on
// to the editor at once, from the terminal itself: the editor is held stopped meanwhile, so that it
// cannot take the focus back by itself, and nothing the user types goes to the host in between.
QRT_TEST_CHILD(RulesEditorInPlaceGetsTheFocusBack) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    CWnd* frame = container.frame;
    CZnltermCntrItem* item = nullptr;
    if (const int problem = OpenRulesEditorInPlace(container, item))
        return problem;
    if (!ServerHasFocus(frame))
        return 15;
    const unsigned long editorWindow = FocusedWindow();
    const std::vector<pid_t> editors = ChildrenNamed("qrtruled");
    if (editors.size() != 1)
        return 16;
    const pid_t editor = editors.front();

    QWidget other;
    other.setWindowTitle("Another Window");
    other.setGeometry(1050, 300, 200, 200); // beside the terminal's window, which stands at (20, 20)
    other.show();
    if (!qrt::test::WaitUntilShown(&other))
        return 17;
    QWidget* terminalWindow = MenuBarOf(frame)->window();
    int failures = 0;
    for (const bool byKeys : {false, true}) {
        const std::string how = byKeys ? "Alt+Tab" : "a click on the title";
        ClickAt(other.mapToGlobal(QPoint(100, 100)));
        if (!PumpEvents([&] { return FocusedWindow() == static_cast<unsigned long>(other.winId()); },
                        10000)) {
            fprintf(stderr, "%s: the other window did not take the focus\n", how.c_str());
            ++failures;
            continue;
        }
        kill(editor, SIGSTOP);
        if (byKeys) {
            Xdo({"key", "alt+Tab"});
        } else {
            const QRect outer = qrt::test::FrameOf(terminalWindow);
            const int titleHeight = terminalWindow->geometry().top() - outer.top();
            ClickAt(QPoint(outer.center().x(), outer.top() + std::max(titleHeight / 2, 1)));
        }
        const bool given = PumpEvents([&] { return FocusedWindow() == editorWindow; }, 5000);
        Shoot(byKeys ? "inplace-focus-back-by-keys" : "inplace-focus-back-by-title");
        kill(editor, SIGCONT);
        if (!given) {
            fprintf(stderr, "%s: the terminal's window kept the keyboard from the editor active in it\n",
                    how.c_str());
            ++failures;
        }
    }
    other.hide();
    document->CloseRulesEditor();
    return failures == 0 ? 0 : 20;
}

// The terminal as the program runs it, with its rules editor in place and a rule added there but not
// saved. The editor's process id, the path of the link's socket and the rules' hand-off file go to the
// file args[2], a line each; args[3] is
// written once the terminal shows a box. Then the terminal's loop runs until a request to end (or a kill)
// ends the process, as the program's would.
QRT_TEST_CHILD(SessionWithRulesEditorEnds) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CZnltermDoc* document = container.document;
    CWnd* frame = container.frame;
    CZnltermCntrItem* item = nullptr;
    if (const int problem = OpenRulesEditorInPlace(container, item))
        return problem;
    int failures = 0;
    AddRuleInPlace(frame, container.view, [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    });
    if (failures != 0)
        return 15;
    const std::vector<pid_t> editors = ChildrenNamed("qrtruled");
    if (editors.size() != 1)
        return 16;
    const std::string prefix = "qrtole." + std::to_string(getpid()) + ".";
    std::string socket;
    for (const auto& entry : std::filesystem::directory_iterator(GetPrivateTempFolder()))
        if (const std::string name = entry.path().filename().string();
            name.compare(0, prefix.size(), prefix) == 0 && entry.path().extension() == ".sock")
            socket = entry.path().string();
    if (socket.empty())
        return 17;
    Shoot("orphaned-before");
    // Whole or not at all: the test reads it while this goes on.
    qrt::test::WriteFile(args.at(2) + ".part", std::to_string(editors.front()) + "\n" + socket + "\n" +
                                                   document->GetRulesEditorFile());
    std::filesystem::rename(args.at(2) + ".part", args.at(2));
    QTimer asked;
    QObject::connect(&asked, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            qrt::test::WriteFile(args.at(3), "asked");
    });
    asked.start(50);
    _exit(container.terminal->App().Run());
}

// The visible windows of a process: X id and title.
std::vector<std::pair<std::string, std::string>> WindowsOf(pid_t pid) {
    std::vector<std::pair<std::string, std::string>> windows;
    std::istringstream ids(
        qrt::test::Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        std::string title = qrt::test::Shell("xdotool getwindowname " + id + " 2>/dev/null");
        while (!title.empty() && title.back() == '\n')
            title.pop_back();
        windows.emplace_back(id, title);
    }
    return windows;
}

bool IsDialog(const std::string& window) {
    return qrt::test::Shell("xprop -id " + window + " _NET_WM_WINDOW_TYPE 2>/dev/null")
               .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
}

// The terminal whose rules editor is open in place is killed. The editor says at once that its session is
// gone and offers to save the rules to a file: Yes brings Save As, and the file holds the rule added in
// the editor and never saved; the window then edits that file, and the link's socket is gone. (The
// editor used to stay as the session's editor, its saves going to a file no session reads, without a
// word, and the socket stayed.) A terminal asked twice to end while the editor asks about its rules ends
// the editor too, which keeps them in the documents folder (RulesEditorSessionEnd's tests).
TEST(RulesEditorInPlace, AnEditorWhoseSessionEndedSaysSoAndSavesTheRulesToAFile) {
    const struct {
        const char* way;
        std::vector<int> requests;
    } ends[] = {{"killed", {SIGKILL}}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.way);
        QRT_REAL_DESKTOP(desktop);
        const std::string home = qrt::test::TestHome();
        const std::string session = home + "/orphaned.zzt";
        const std::string info = home + "/orphaned.info";
        const std::string asked = home + "/orphaned.asked";
        const std::string saved = home + "/kept-rules.zzr";
        for (const std::string& file : {info, asked, saved})
            std::filesystem::remove(file);
        WriteContainerSession(session);
        const int terminal =
            qrt::test::StartChild("SessionWithRulesEditorEnds", {desktop.Display(), session, info, asked});
        pid_t editor = 0;
        std::string socket, handOff;
        const bool ready = Within(100000, [&] {
            if (std::filesystem::exists(info)) {
                std::istringstream lines(qrt::test::ReadFile(info));
                std::string pid;
                std::getline(lines, pid);
                std::getline(lines, socket);
                std::getline(lines, handOff);
                editor = static_cast<pid_t>(std::atol(pid.c_str()));
            }
            return editor > 0 || Ended(terminal);
        });
        if (!ready || editor <= 0) {
            ADD_FAILURE() << "the terminal did not open its rules editor in place";
            kill(terminal, SIGKILL);
            qrt::test::WaitChild(terminal, 10000);
            continue;
        }
        for (std::size_t i = 0; i < end.requests.size(); ++i) {
            kill(terminal, end.requests[i]);
            // A request the terminal takes as a close: its box (or its end) comes before the next.
            if (i + 1 < end.requests.size())
                Within(20000, [&] { return Ended(terminal) || std::filesystem::exists(asked); });
        }
        qrt::test::WaitChild(terminal, 30000);

        // The editor's box, not asked for, active over whatever else it shows: Return (its default, Yes)
        // brings Save As.
        std::string box;
        const bool told = Within(20000, [&] {
            std::string active = qrt::test::Shell("xdotool getactivewindow 2>/dev/null");
            while (!active.empty() && active.back() == '\n')
                active.pop_back();
            for (const auto& [id, title] : WindowsOf(editor))
                if (id == active && IsDialog(id))
                    box = id;
            return !box.empty() || Ended(editor);
        });
        // This process shows no window of its own: the screen is pictured from outside.
        qrt::test::Shell(std::string("import -window root '" QRT_TEST_ARTEFACTS "/orphaned-told-") +
                         (end.requests.size() == 1 ? "kill" : "term") + ".png' 2>/dev/null");
        EXPECT_TRUE(told && !box.empty()) << "the editor said nothing of its session's end";
        std::string saveAs;
        // A box drops keys (and activations) that come before input has rested half a second, each one
        // restarting the wait: a Return is pressed again only after a pause well past that.
        const auto saveAsUp = [&] {
            for (const auto& [id, title] : WindowsOf(editor))
                if (title == "Save As")
                    saveAs = id;
            return !saveAs.empty() || Ended(editor);
        };
        if (!box.empty())
            Within(20000, [&] {
                qrt::test::Shell("xdotool windowactivate --sync " + box + " key Return 2>/dev/null");
                return Within(2000, saveAsUp);
            });
        if (!box.empty()) {
            EXPECT_FALSE(saveAs.empty()) << "Yes brought no Save As";
        }
        if (!saveAs.empty()) {
            qrt::test::Shell("xdotool windowactivate --sync " + saveAs + " key ctrl+a type --delay 20 '" +
                             saved + "' 2>/dev/null");
            Within(20000, [&] {
                qrt::test::Shell("xdotool windowactivate --sync " + saveAs + " key Return 2>/dev/null");
                return std::filesystem::exists(saved) || Ended(editor);
            });
        }
        CParseDetails rules;
        bool read = false;
        try {
            read = std::filesystem::exists(saved) && rules.ArchiveFromFile(saved.c_str());
        } catch (const CException&) {
        }
        EXPECT_TRUE(read) << "no rules file was saved";
        if (read) {
            EXPECT_FALSE(rules.IsSessionReference) << "the saved file is a session's hand-off, not rules";
            bool kept = false;
            for (const auto& rule : rules.Rules)
                kept = kept || rule->FindText == "hello";
            EXPECT_TRUE(kept) << "the rule added in the editor is not in the saved file";
        }
        const bool named = Within(10000, [&] {
            for (const auto& [id, title] : WindowsOf(editor))
                if (title.find("kept-rules.zzr") != std::string::npos)
                    return true;
            return false;
        });
        EXPECT_TRUE(named) << "the editor's window does not edit the file it saved";
        EXPECT_FALSE(std::filesystem::exists(socket)) << socket << " stayed";
        EXPECT_FALSE(std::filesystem::exists(handOff))
            << "the session's hand-off file " << handOff << " stayed";
        kill(editor, SIGTERM);
        if (!Within(20000, [&] { return Ended(editor); })) {
            ADD_FAILURE() << "the editor did not end when asked";
            kill(editor, SIGKILL);
        }
    }
}

TEST(RulesEditorInPlace, TheEditorInPlaceGetsTheKeyboardWhenTheTerminalsWindowGetsItBack) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/focus back.zzt";
    WriteContainerSession(session);
    EXPECT_EQ(qrt::test::RunChild("RulesEditorInPlaceGetsTheFocusBack", {desktop.Display(), session}, 100000),
              0);
}

TEST(RulesEditorInPlace, AnObjectsEditorEndsWhenItsContainerVanishes) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/vanishing container.zzt";
    const std::string pidFile = qrt::test::TestHome() + "/object editor.pid";
    WriteContainerSession(session);
    ASSERT_EQ(
        qrt::test::RunChild("RulesObjectContainerVanishes", {desktop.Display(), session, pidFile}, 100000),
        0);
    const pid_t editor = static_cast<pid_t>(std::atol(qrt::test::ReadFile(pidFile).c_str()));
    ASSERT_GT(editor, 0);
    bool ended = Ended(editor);
    for (const auto deadline = qrt::test::Deadline(15000);
         !ended && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = Ended(editor);
    }
    if (!ended)
        kill(editor, SIGKILL);
    EXPECT_TRUE(ended) << "the object's editor went on after its container had gone";
}

TEST(RulesEditorInPlace, ARulesObjectShowsTheEditorsPictureOfItWhileNotActive) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/rules object picture.zzt";
    WriteContainerSession(session);
    EXPECT_EQ(qrt::test::RunChild("RulesObjectPicture", {desktop.Display(), session}, 100000), 0);
}

TEST(RulesEditorInPlace, AnEmbeddedRulesObjectSurvivesSavingAndReopeningTheSession) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/embedded object.zzt";
    WriteContainerSession(session);
    EXPECT_EQ(qrt::test::RunChild("EmbeddedRulesObject", {desktop.Display(), session}, 120000), 0);
}

TEST(RulesEditorInPlace, TheEditorEditsTheSessionsRulesInsideTheTerminalsWindow) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/rules in place.zzt";
    WriteContainerSession(session);
    EXPECT_EQ(qrt::test::RunChild("RulesEditorInPlace", {desktop.Display(), session}, 100000), 0);
}

} // namespace
