// The rules editor as a person runs it: Xvfb with openbox, the editor's window, and only real X pointer
// and key events from xdotool. Every top-level menu opens by a click and by its mnemonic, a command
// chosen from a popup does its work, and the wheel scrolls the rules list. Screenshots are kept in the
// build folder's artefacts.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>

#include "platform/ProcessLaunch.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowSystem.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRuleCategoryView.h"
#include "ruled/CRuleCellEditors.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorView.h"
#include "rules/CParseDetails.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/Walker.h"

namespace qrt::test {
namespace {

const std::string kArtefacts = QRT_TEST_ARTEFACTS;

// A rules file of rules before the pages, one for each text to find.
std::string RulesFile(const std::string& name, const std::vector<std::string>& finds) {
    CParseDetails model;
    model.ClearRules();
    model.SetToSystemWide(FALSE);
    model.SetIfAddSystemAdvanced(FALSE);
    for (const std::string& find : finds) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = find;
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        rule->Appearance.SetToDefault();
        model.Rules.push_back(std::move(rule));
    }
    const std::string path = TestHome() + "/" + name;
    model.ArchiveToFile(path.c_str());
    return path;
}

// More rules than the list shows at once.
std::string ManyRules() {
    std::vector<std::string> finds;
    for (int i = 0; i < 80; ++i)
        finds.push_back("rule " + std::to_string(i));
    return RulesFile("many rules.zzr", finds);
}

// The editor of this process opened on a rules file, its window shown and active; 0, or the child's exit
// code for what is missing.
int StartEditor(CRulesEditorApp& app, const std::string& path, CMainFrame*& frame) {
    app.m_arguments = {path};
    if (!app.InitInstance())
        return 10;
    frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !frame->GetRulesView())
        return 11;
    if (!WaitUntilShown(qrt::ui::WidgetOf(frame->GetSafeHwnd())))
        return 12;
    return 0;
}

QRT_TEST_CHILD(RealWindowRulesEditor) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, ManyRules(), frame))
        return problem;
    QMenuBar* bar = MenuBarOf(frame);
    if (!bar)
        return 11;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    // The rules list, full of rules, has the keyboard focus.
    if (!frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE))
        fail("the category of the rules could not be chosen");
    CListCtrl& list = frame->GetRulesView()->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 80; }, 5000))
        fail("the list shows " + std::to_string(list.GetItemCount()) + " rules, not 80");
    RECT area;
    list.GetWindowRect(&area);
    const QPoint inList((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    ClickAt(inList);

    failures += CheckEveryMenuOpens(bar, kArtefacts, "ruled");

    // The Caps Lock pane shows its text only while the key is on (the panes follow at idle time).
    const auto capsShown = [&] {
        app.OnIdle(0);
        UINT id, style;
        int width;
        frame->m_wndStatusBar.GetPaneInfo(frame->m_wndStatusBar.CommandToIndex(ID_INDICATOR_CAPS), id, style,
                                          width);
        return (style & SBPS_DISABLED) == 0;
    };
    if (!PumpEvents([&] { return !capsShown(); }, 5000))
        fail("the Caps Lock pane shows its text while the key is off");
    Xdo({"key", "Caps_Lock"});
    if (!PumpEvents(capsShown, 5000))
        fail("the Caps Lock pane stays blank while the key is on");
    Shoot(kArtefacts, "ruled-caps-lock");
    Xdo({"key", "Caps_Lock"});
    if (!PumpEvents([&] { return !capsShown(); }, 5000))
        fail("the Caps Lock pane keeps its text after the key went off");

    // A command chosen with the pointer: View, Status Bar.
    const bool statusShown = frame->m_wndStatusBar.IsWindowVisible();
    if (!ChooseFromMenu(bar, "&View", "&Status Bar") ||
        !PumpEvents([&] { return frame->m_wndStatusBar.IsWindowVisible() != statusShown; }, 5000))
        fail("View, Status Bar did not change the status bar");
    Shoot(kArtefacts, "ruled-status-bar");

    // The wheel over the list scrolls it, and back.
    const int top = list.GetTopIndex();
    Xdo({"mousemove", "--sync", std::to_string(inList.x()), std::to_string(inList.y()), "click", "5"});
    if (!PumpEvents([&] { return list.GetTopIndex() > top; }, 5000))
        fail("a wheel notch down left the list's top row at " + std::to_string(list.GetTopIndex()));
    Shoot(kArtefacts, "ruled-wheel");
    Xdo({"click", "4"});
    if (!PumpEvents([&] { return list.GetTopIndex() == top; }, 5000))
        fail("a wheel notch up took the list's top row to " + std::to_string(list.GetTopIndex()) + ", not " +
             std::to_string(top));

    // File, Exit ends the program.
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    if (!ChooseFromMenu(bar, "&File", "E&xit") ||
        !PumpEvents([&] { return app.m_pMainWnd == nullptr; }, 5000)) {
        fail("File, Exit did not close the editor");
        frame->DestroyWindow();
    }
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// Keys alone after a click: a cell edited and left with Tab, the next cell reached with Tab and typed
// into, Return; then, with the list scrolled to its right end, the Delete key takes the first rule and
// the rows keep their height.
QRT_TEST_CHILD(RealWindowRulesEditorKeys) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string path = RulesFile("three.zzr", {"one", "two", "three"});
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CListCtrl4& list = frame->GetRulesView()->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 3; }, 5000))
        return 13;
    RECT row;
    list.GetItemRect(0, &row, 0);
    const long height = row.bottom - row.top;

    // The find text of the first rule: clicked, typed over, Tab; Tab again to the action, typed, Return.
    RECT cell;
    POINT at{};
    // A person sees each key land before the next: every key waits for the one before to show.
    const auto editorHolds = [&](const char* text) {
        return PumpEvents(
            [&] {
                HWND focus = GetFocus();
                char typed[64] = {};
                return focus && focus != list.m_hWnd && GetWindowText(focus, typed, sizeof typed) >= 0 &&
                       std::string(typed) == text;
            },
            5000);
    };
    // The click counts once the list has the keyboard and the clicked rule.
    list.GetCellRect(0, 5, 0, &cell);
    at = POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    list.ClientToScreen(&at);
    ClickAt(QPoint(at.x, at.y));
    if (!PumpEvents([&] { return GetFocus() == list.m_hWnd && list.GetItemState(0, LVIS_SELECTED) != 0; }))
        fail("a click on the first rule's find text did not reach the list");
    Xdo({"type", "--delay", "50", "x"});
    if (!editorHolds("x"))
        fail("typing on a cell opened no editor holding it");
    Xdo({"key", "Tab"});
    if (!PumpEvents([&] { return list.GetItemText(0, 5) == "x"; }, 5000))
        fail("Tab stored '" + std::string(list.GetItemText(0, 5)) + "' as the find text, not 'x'");
    Xdo({"key", "Tab"});
    Xdo({"type", "--delay", "50", "y"});
    if (!editorHolds("y"))
        fail("typing after Tab reached no editor");
    Xdo({"key", "Return"});
    if (!PumpEvents([&] { return list.GetItemText(0, 7) == "y"; }, 5000))
        fail("keys after Tab left the action '" + std::string(list.GetItemText(0, 7)) + "', not 'y'");
    Shoot(kArtefacts, "ruled-keys-next-cell");

    // The first rule chosen by a click on its action, with the list scrolled so far that its number
    // column is out of sight, and deleted.
    list.GetCellRect(0, 7, 0, &cell);
    at = POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    list.ClientToScreen(&at);
    ClickAt(QPoint(at.x, at.y));
    if (!PumpEvents(
            [&] {
                list.GetCellRect(0, 0, 0, &cell);
                return cell.right <= 0;
            },
            5000))
        fail("the list is not scrolled past the rules' numbers");
    Xdo({"key", "Delete"});
    if (!PumpEvents([&] { return list.GetItemCount() == 2; }, 5000))
        fail("the Delete key left " + std::to_string(list.GetItemCount()) + " rules");
    qrt::ui::ProcessPendingEvents();
    list.GetItemRect(0, &row, 0);
    if (row.bottom - row.top != height)
        fail("rows are " + std::to_string(row.bottom - row.top) + " pixels high after the delete, were " +
             std::to_string(height));
    Shoot(kArtefacts, "ruled-keys-delete");

    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

// Help, About and Help Topics chosen with the pointer: the shared About box with the editor's version,
// then the editor's help.
QRT_TEST_CHILD(RealWindowRulesEditorAbout) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, ManyRules(), frame))
        return problem;
    CString version;
    qrt::ui::ExpectDialog(20111, [&](qrt::ui::ModalWindow& w) {
        version = w.GetText(20115);
        w.Press(IDOK);
    });
    const bool chosen = ChooseFromMenu(MenuBarOf(frame), "&Help", "&About RulesEditor...") &&
                        PumpEvents([&] { return !version.empty(); }, 5000);
    fprintf(stderr, "About box: \"%s\"\n", version.c_str());
    // Help Topics stays enabled and asks for the editor's HTML help.
    qrt::ui::ClearHelpRequests();
    const bool helped = ChooseFromMenu(MenuBarOf(frame), "&Help", "&Help Topics") &&
                        PumpEvents([] { return !qrt::ui::HelpRequests().empty(); }, 5000) &&
                        qrt::ui::HelpRequests().back().html;
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    if (!helped)
        return 21;
    return chosen && version == "Version: 7.1.0" ? 0 : 20;
}

TEST(RulesEditorRealWindow, TheAboutBoxShowsTheVersionAndHelpTopicsAsksForHelp) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorAbout", {desktop.Display()}, 90000), 0);
}

// A named pipe given as the rules file: the editor's load message names it, and the editor ends as for
// any file it cannot read (it used to wait for the pipe's writer for ever, showing nothing).
QRT_TEST_CHILD(RealWindowRulesEditorPipe) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string pipe = TestHome() + "/pipe.zzr";
    std::filesystem::remove(pipe);
    if (mkfifo(pipe.c_str(), 0600) != 0)
        return 9;
    qrt::ui::EnsureApplication();
    CRulesEditorApp app;
    app.m_arguments = {pipe};
    std::vector<std::string> texts;
    {
        MessageBoxAnswerer answerer(kArtefacts, "ruled-pipe");
        if (app.InitInstance() && app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        texts = answerer.Texts();
    }
    qrt::ui::ProcessPendingEvents();
    if (texts.size() != 1 || texts[0].find(pipe) == std::string::npos) {
        fprintf(stderr, "%zu boxes; the first: %s\n", texts.size(), texts.empty() ? "" : texts[0].c_str());
        return 20;
    }
    return 0;
}

TEST(RulesEditorRealWindow, ANamedPipeIsRefusedWithTheLoadMessage) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorPipe", {desktop.Display()}, 60000), 0);
}

TEST(RulesEditorRealWindow, KeysMoveOnFromAnEditedCellAndDeleteKeepsTheRowHeight) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorKeys", {desktop.Display()}, 90000), 0);
}

TEST(RulesEditorRealWindow, MenusACommandAndTheWheelWorkWithRealEvents) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditor", {desktop.Display()}, 90000), 0);
}

// The Active and Case Sensitive switches as a person uses them: a click makes the box the current
// cell, Space and a double click switch it, and the screen shows each change at once (the boxes were
// switched but drawn again only when another category was chosen).
QRT_TEST_CHILD(RealWindowRulesEditorSwitches) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string path = RulesFile("switches.zzr", {"one", "two"});
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CRulesEditorView* view = frame->GetRulesView();
    CListCtrl4& list = view->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 2; }, 5000))
        return 13;
    // What the screen shows of a cell, as pixels.
    const auto onScreen = [&](int column) {
        RECT cell;
        list.GetCellRect(0, column, 0, &cell);
        POINT at{cell.left, cell.top};
        list.ClientToScreen(&at);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x, at.y, cell.right - cell.left, cell.bottom - cell.top)
            .toImage();
    };
    const auto center = [&](int column) {
        RECT cell;
        list.GetCellRect(0, column, 0, &cell);
        POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        list.ClientToScreen(&at);
        return QPoint(at.x, at.y);
    };
    // The screen catches up with a change within a few passes of the event loop, or never.
    const auto shows = [&](int column, const QImage& image, bool same) {
        return PumpEvents([&] { return (onScreen(column) == image) == same; }, 3000);
    };
    for (int column : {COLUMN_ACTIVE, COLUMN_CASE}) {
        const std::string name = column == COLUMN_ACTIVE ? "Active" : "Case Sensitive";
        const int image = list.GetCellImage(0, column);
        ClickAt(center(column));
        if (!PumpEvents([&] { return view->m_nCurColumn == column && list.GetItemState(0, LVIS_SELECTED); }))
            fail("a click on the " + name + " box did not make it the current cell");
        PumpEvents([] { return false; }, 300);
        const QImage current = onScreen(column);
        Xdo({"key", "space"});
        if (!PumpEvents([&] { return list.GetCellImage(0, column) != image; }, 5000))
            fail("Space did not switch the " + name + " box");
        else if (!shows(column, current, false))
            fail("the " + name + " box switched by Space is not drawn again");
        const QImage switched = onScreen(column);
        Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
        if (!PumpEvents([&] { return list.GetCellImage(0, column) == image; }, 5000))
            fail("a double click did not switch the " + name + " box back");
        else if (!shows(column, switched, false) || !shows(column, current, true))
            fail("the " + name + " box switched back by a double click is not drawn as it was");
        Shoot(kArtefacts, "ruled-switch-" + std::to_string(column));
    }
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, TheSwitchesChangeByKeyAndDoubleClickAndAreDrawnAtOnce) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorSwitches", {desktop.Display()}, 90000), 0);
}

// A selected system-wide rule's row stands out from the rows around it whether the keyboard is in the
// list or in the tree, and whether a cell of it is current or the whole row.
QRT_TEST_CHILD(RealWindowRulesEditorSelectedSystemRow) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CParseDetails system;
    system.ClearRules();
    system.SetToSystemWide(TRUE);
    for (long id : {2L, 3L}) {
        auto rule = std::make_unique<CActiveRule>();
        rule->RuleID = id;
        rule->FindText = "system " + std::to_string(id);
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->ActionType = OPERATION_APPLICATION;
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        rule->Appearance.SetToDefault();
        system.Rules.push_back(std::move(rule));
    }
    CString systemWide;
    GetDefaultFileRulesAgent(systemWide);
    std::filesystem::create_directories(std::filesystem::path(systemWide).parent_path());
    if (!system.ArchiveToFile(systemWide.c_str()))
        return 9;
    CParseDetails own;
    own.ClearRules();
    own.SetToSystemWide(FALSE);
    own.SetIfAddSystemAdvanced(TRUE);
    const std::string path = TestHome() + "/selected system row.zzr";
    if (!own.ArchiveToFile(path.c_str()))
        return 9;
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CRulesEditorView* view = frame->GetRulesView();
    CListCtrl4& list = view->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 2; }, 5000))
        return 13;
    const auto cellPoint = [&](int row, int column, int dx, int dy) {
        RECT cell;
        list.GetCellRect(row, column, 0, &cell);
        POINT at{dx < 0 ? (cell.left + cell.right) / 2 : cell.left + dx, cell.top + dy};
        list.ClientToScreen(&at);
        return QPoint(at.x, at.y);
    };
    // The Lines cell holds "*" in its middle: near its left edge is the row's ground.
    const auto ground = [&](int row) {
        const QPoint at = cellPoint(row, COLUMN_LINES, 5, 5);
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
    };
    const auto apart = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    const auto describe = [](QRgb c) {
        return "rgb(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," +
               std::to_string(qBlue(c)) + ")";
    };
    struct Case {
        int column;
        bool inTree;
        const char* name;
    };
    for (const Case& c : {Case{COLUMN_FIND, false, "a cell current, keys in the list"},
                          Case{COLUMN_FIND, true, "a cell current, keys in the tree"},
                          Case{COLUMN_RULE_NO, false, "the row current, keys in the list"},
                          Case{COLUMN_RULE_NO, true, "the row current, keys in the tree"}}) {
        ClickAt(cellPoint(0, c.column, -1, 10));
        if (!PumpEvents([&] {
                return view->m_nCurColumn == c.column && list.GetSelectedCount() == 1 &&
                       list.GetItemState(0, LVIS_SELECTED) && ::GetFocus() == list.m_hWnd;
            }))
            fail(std::string("a click did not select the first row alone, ") + c.name);
        if (c.inTree) {
            Xdo({"key", "F6"});
            if (!PumpEvents([&] { return ::GetFocus() != list.m_hWnd; }))
                fail(std::string("F6 left the keys in the list, ") + c.name);
        }
        // The screen catches up within a few passes of the event loop.
        PumpEvents([&] { return apart(ground(0), ground(1)) >= 90; }, 2000);
        const QRgb selected = ground(0);
        const QRgb other = ground(1);
        if (apart(selected, other) < 90)
            fail(std::string("the selected system-wide row is ") + describe(selected) + ", the other " +
                 describe(other) + ": " + c.name);
        Shoot(kArtefacts, std::string("ruled-selected-system-row-") + std::to_string(c.column) +
                              (c.inTree ? "-tree" : "-list"));
        if (c.inTree)
            Xdo({"key", "F6"});
    }
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, ASelectedSystemWideRowStandsOutWhereverTheKeysAre) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorSelectedSystemRow", {desktop.Display()}, 90000), 0);
}

// Ctrl+P prints the rules list as the window shows it: the print dialog comes, and the printed pages
// hold the column titles and every rule's cells.
QRT_TEST_CHILD(RealWindowRulesEditorPrint) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string pdf = TestHome() + "/rules.pdf";
    std::vector<std::string> finds;
    for (int i = 0; i < 120; ++i) // more than a page holds
        finds.push_back("find " + std::to_string(i));
    const std::string path = RulesFile("printed.zzr", finds);
    qrt::ui::EnsureApplication();
    qrt::printing::AddFilePrinter("Rules Printer", pdf.c_str());
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CListCtrl4& list = frame->GetRulesView()->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 120; }, 5000))
        return 13;
    // Ctrl+P, and Return on the print dialog it is to bring.
    const auto printByCtrlP = [&](const std::string& where) {
        WindowScript script({{"Print", {"key", "Return"}}});
        Xdo({"key", "ctrl+p"});
        if (!script.AllDone())
            fail("Ctrl+P" + where + " brought no print dialog");
    };
    printByCtrlP("");
    if (!PumpEvents([&] { return std::filesystem::exists(pdf); }, 10000)) {
        fail("nothing was printed");
    } else {
        std::filesystem::copy_file(pdf, kArtefacts + "/ruled-print.pdf",
                                   std::filesystem::copy_options::overwrite_existing);
        std::string text;
        if (FILE* pipe = popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                text.append(buffer, got);
            pclose(pipe);
        }
        for (const std::string& expected :
             {std::string("Find"), std::string("Action Type"), finds.front(), finds.back()})
            if (text.find(expected) == std::string::npos)
                fail("the printed pages do not show \"" + expected + "\"");
        if (text.find('\f') == std::string::npos || text.find('\f') > text.find(finds.back()))
            fail("the rules that do not fit on the first page are not on a page of their own");
    }
    // With the keys in the tree (F6), Ctrl+P prints the list beside it all the same.
    std::filesystem::remove(pdf);
    Xdo({"key", "F6"});
    CWnd* tree = frame->GetCategoryView();
    if (!PumpEvents([&] { return CWnd::GetFocus() == tree || tree->IsChild(CWnd::GetFocus()); }, 5000))
        fail("F6 did not give the tree the keys");
    printByCtrlP(" in the tree");
    if (!PumpEvents([&] { return std::filesystem::exists(pdf); }, 10000))
        fail("Ctrl+P in the tree printed nothing");
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, CtrlPPrintsTheRulesListOnAsManyPagesAsItNeeds) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorPrint", {desktop.Display()}, 90000), 0);
}

// With no web browser to open help, the box that says so stands over the window F1 was pressed in: the
// editor's window, and the print dialog in front of it; both stand away from the middle of the screen,
// where the box stood.
QRT_TEST_CHILD(RealWindowRulesEditorNoBrowserBox) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    qrt::printing::AddFilePrinter("Rules Printer", (TestHome() + "/help.pdf").c_str());
    SetProcessLauncher([](const ProcessLaunchRequest&) { return static_cast<int>(SE_ERR_NOASSOC); });
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, RulesFile("help.zzr", {"help"}), frame))
        return problem;
    // A page to open, which the launcher then finds no browser for.
    WriteFile(TestHome() + "/ruled.html", "<html></html>");
    app.SetHelpFilePath((TestHome() + "/ruled.hlp").c_str());
    int failures = 0;
    QWidget* window = qrt::ui::WidgetOf(frame->GetSafeHwnd());
    const QPoint place(260, 320);
    window->move(place);
    PumpEvents([&] { return (FrameOf(window).topLeft() - place).manhattanLength() < 40; }, 5000);
    const auto check = [&](const char* where, const QRect& box, const QRect& under) {
        const QPoint off = box.center() - under.center();
        if (box.isEmpty() || std::abs(off.x()) > 20 || std::abs(off.y()) > 30) {
            fprintf(stderr, "F1 in %s: the box stands at %d,%d %dx%d, not over the window at %d,%d %dx%d\n",
                    where, box.x(), box.y(), box.width(), box.height(), under.x(), under.y(), under.width(),
                    under.height());
            ++failures;
        }
    };

    QRect box;
    {
        WindowScript script(
            {{"Help", {"key", "Return"}, [&](QWidget* shown) { box = FrameOf(shown); }}});
        Xdo({"key", "F1"});
        if (!script.AllDone())
            return 14;
    }
    check("the editor's window", box, FrameOf(window));

    QRect dialog;
    box = QRect();
    {
        // The dialog goes to the lower left, apart from the editor's middle too.
        WindowScript script({{"Print",
                              {"key", "F1"},
                              [&](QWidget* shown) {
                                  shown->move(330, 700);
                                  PumpEvents([&] { return FrameOf(shown).x() < 400; }, 5000);
                                  dialog = FrameOf(shown);
                              }},
                             {"Help",
                              {"key", "Return"},
                              [&](QWidget* shown) {
                                  box = FrameOf(shown);
                                  Shoot(kArtefacts, "ruled-no-browser");
                              }},
                             {"Print", {"key", "Escape"}}});
        Xdo({"key", "ctrl+p"});
        if (!script.AllDone())
            return 15;
    }
    check("the print dialog", box, dialog);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    SetProcessLauncher({});
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, TheNoBrowserBoxOfHelpStandsOverTheWindowF1WasPressedIn) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorNoBrowserBox", {desktop.Display()}, 90000), 0);
}

// The window manager of the display (openbox names its process on the root window), or 0.
pid_t WindowManagerOf() {
    const std::string property = Shell("xprop -root _OPENBOX_PID 2>/dev/null");
    const std::size_t equals = property.find('=');
    return equals == std::string::npos ? 0 : static_cast<pid_t>(std::atol(property.c_str() + equals + 1));
}

// Stops the window manager while it lives, as a desktop too busy to show a window does.
class StalledWindowManager {
public:
    explicit StalledWindowManager(pid_t manager) : m_manager(manager) {
        if (m_manager > 0)
            ::kill(m_manager, SIGSTOP);
    }
    ~StalledWindowManager() {
        if (m_manager > 0)
            ::kill(m_manager, SIGCONT);
    }
    StalledWindowManager(const StalledWindowManager&) = delete;
    StalledWindowManager& operator=(const StalledWindowManager&) = delete;

private:
    pid_t m_manager;
};

// Text typed on the action of a Message Box rule goes into the box's first field whole, the key that
// opened the box and the keys typed while it came up included (the first letters were lost). The cell is
// reached by keys, the text typed faster than the box comes up, and the box is answered with Return.
// With args[1] "stalled", the window manager stands still for two seconds as the text is typed, so that
// the box is shown and given the keyboard late (the keys typed meanwhile were lost after a second).
QRT_TEST_CHILD(RealWindowRulesEditorMessageBoxTyped) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const bool stalled = args.size() > 1 && args[1] == "stalled";
    const pid_t manager = stalled ? WindowManagerOf() : 0;
    if (stalled && manager <= 0)
        return 9;
    const std::vector<std::string> typed = {"Host error found", "€ über 中 fehlt"};
    CParseDetails model;
    model.ClearRules();
    model.SetToSystemWide(FALSE);
    model.SetIfAddSystemAdvanced(FALSE);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = "error " + std::to_string(i);
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->ActionType = OPERATION_MESSAGE_BOX;
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        rule->Appearance.SetToDefault();
        model.Rules.push_back(std::move(rule));
    }
    const std::string path = TestHome() + "/message box.zzr";
    model.ArchiveToFile(path.c_str());
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CRulesEditorView* view = frame->GetRulesView();
    CListCtrl4& list = view->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == static_cast<int>(typed.size()); }, 5000))
        return 13;
    const auto boxUp = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->windowTitle() == "Message Box" && ShownByWindowManager(modal);
    };
    Walker walker(kArtefacts, "ruled-message-box-typed");
    const int failures = walker.Run([&](Walker& w) {
        for (std::size_t row = 0; row < typed.size(); ++row) {
            const QPoint at = w.OnUi([&] {
                RECT cell;
                list.GetCellRect(static_cast<int>(row), COLUMN_FIND, 0, &cell);
                POINT center{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
                list.ClientToScreen(&center);
                return QPoint(center.x, center.y);
            });
            // The find text clicked, then Tab twice to the action, which lies out of sight to the right.
            w.Click(at);
            if (w.WaitFor([&] { return view->m_nCurColumn == COLUMN_FIND; }))
                w.Key("Tab");
            if (w.WaitFor([&] { return view->m_nCurColumn == COLUMN_ACTION_TYPE; }))
                w.Key("Tab");
            if (!w.WaitFor([&] {
                    return GetFocus() == list.m_hWnd && view->m_nCurColumn == COLUMN_ACTION &&
                           list.GetItemState(static_cast<int>(row), LVIS_SELECTED) != 0;
                })) {
                w.Fail("a click and Tab twice did not make the action of rule " + std::to_string(row) +
                       " the current cell");
                continue;
            }
            if (stalled) {
                const StalledWindowManager stall(manager);
                w.Type(typed[row], 2);
                // What a busy desktop takes to show the box: longer than the program used to hold the
                // keys for it.
                std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            } else {
                w.Type(typed[row], 2);
            }
            if (!w.WaitFor(boxUp, 10000)) {
                w.Fail("typing on the action of rule " + std::to_string(row) + " opened no Message Box");
                continue;
            }
            w.Shoot("typed-" + std::to_string(row));
            w.Key("Return");
            if (!w.WaitFor([] { return QApplication::activeModalWidget() == nullptr; }))
                w.Fail("Return did not close the Message Box");
            const std::string title = w.OnUi([&] {
                const auto* rule =
                    reinterpret_cast<const CActiveRule*>(list.GetRowData(static_cast<int>(row)));
                return rule ? std::string(rule->MessageBoxAction.GetTitle()) : std::string("(no rule)");
            });
            if (title != typed[row])
                w.Fail("typing '" + typed[row] + "' on the action of rule " + std::to_string(row) +
                       " gave the box the title '" + title + "'");
        }
    });
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, TextTypedOnAMessageBoxActionReachesTheBoxWhole) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorMessageBoxTyped", {desktop.Display()}, 120000), 0);
}

TEST(RulesEditorRealWindow, TextTypedOnAMessageBoxActionReachesTheBoxWholeOnADesktopSlowToShowIt) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorMessageBoxTyped", {desktop.Display(), "stalled"}, 120000), 0);
}

// A line or column range typed as text that names none ("abc" read as line 0, the status line, without a
// word): Tab brings a message and the editor stays with the text, which a number then replaces; left by
// a click elsewhere, such text leaves the cell as it was.
QRT_TEST_CHILD(RealWindowRulesEditorRangeRefused) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string path = RulesFile("ranges.zzr", {"one", "two"});
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CRulesEditorView* view = frame->GetRulesView();
    CListCtrl4& list = view->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 2; }, 5000))
        return 13;
    const auto center = [&](int row, int column) {
        RECT cell;
        list.GetCellRect(row, column, 0, &cell);
        POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        list.ClientToScreen(&at);
        return QPoint(at.x, at.y);
    };
    const auto editorHolds = [&](const std::string& text) {
        HWND focus = GetFocus();
        char typed[64] = {};
        return focus && focus != list.m_hWnd && GetWindowText(focus, typed, sizeof typed) >= 0 &&
               text == typed;
    };
    const auto boxText = []() -> std::string {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                return box->text().toStdString();
        return "";
    };
    // The editor takes keys over its text once the message's loop is over, when it selects the text
    // whole: keys that came before went in after the text (the first) or over it all (the rest).
    const auto editorTakesKeysOver = [&](const std::string& text) {
        int start = 0;
        int end = 0;
        if (view->m_pTextEditor)
            view->m_pTextEditor->GetSel(start, end);
        return boxText().empty() && editorHolds(text) && start == 0 && end > 0;
    };
    struct Range {
        int column;
        const char* wrong;
        const char* right;
        const char* stored;
    };
    const Range ranges[] = {{COLUMN_LINES, "abc", "5", "5"}, {COLUMN_COLUMNS, "über", "3-", "3 -"}};
    Walker walker(kArtefacts, "ruled-range");
    const int failures = walker.Run([&](Walker& w) {
        for (const Range& range : ranges) {
            const std::string name = range.column == COLUMN_LINES ? "Lines" : "Columns";
            w.Click(w.OnUi([&] { return center(0, range.column); }));
            if (!w.WaitFor([&] { return GetFocus() == list.m_hWnd && view->m_nCurColumn == range.column; })) {
                w.Fail("a click did not make the " + name + " cell current");
                continue;
            }
            w.Type(range.wrong);
            w.Key("Tab");
            std::string said;
            if (!w.WaitFor([&] { return !(said = boxText()).empty(); })) {
                w.Fail("Tab after '" + std::string(range.wrong) + "' in " + name +
                       " brought no message; the cell reads '" +
                       w.OnUi([&] { return std::string(list.GetItemText(0, range.column)); }) + "'");
                continue;
            }
            w.Shoot("refused-" + name);
            if (said.find(std::string("\"") + range.wrong + "\" names no") == std::string::npos)
                w.Fail("the message says: " + said);
            w.Key("Return");
            if (!w.WaitFor([&] { return editorTakesKeysOver(range.wrong); }))
                w.Fail("after the message the " + name + " editor does not hold '" + range.wrong +
                       "' selected");
            w.Type(range.right);
            w.Key("Tab");
            if (!w.WaitFor([&] { return list.GetItemText(0, range.column) == std::string(range.stored); }))
                w.Fail(name + " reads '" +
                       w.OnUi([&] { return std::string(list.GetItemText(0, range.column)); }) + "', not '" +
                       range.stored + "'");
        }
        // Left by a click on another rule, the text that names nothing is dropped.
        w.Click(w.OnUi([&] { return center(1, COLUMN_LINES); }));
        w.WaitFor([&] { return GetFocus() == list.m_hWnd && view->m_nCurColumn == COLUMN_LINES; });
        w.Type("xyz");
        if (!w.WaitFor([&] { return editorHolds("xyz"); }))
            w.Fail("typing on the second rule's lines opened no editor");
        w.Click(w.OnUi([&] { return center(0, COLUMN_FIND); }));
        if (!w.WaitFor([&] {
                return list.GetItemText(1, COLUMN_LINES) == std::string("*") && !view->m_pTextEditor;
            }))
            w.Fail("a click elsewhere left the second rule's lines '" +
                   w.OnUi([&] { return std::string(list.GetItemText(1, COLUMN_LINES)); }) + "'");
    });
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, ARangeThatNamesNoLineIsRefusedWithAWord) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorRangeRefused", {desktop.Display()}, 120000), 0);
}

// The panes by keys: F6 from the rules list reaches the category tree, whose arrow keys then choose
// the category, and Shift+F6 goes back to the list (the tree's pane took the focus, its tree never).
QRT_TEST_CHILD(RealWindowRulesEditorPanes) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string path = RulesFile("panes.zzr", {"one"});
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    CRuleCategoryView* tree = frame->GetCategoryView();
    tree->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CRulesEditorDoc* document = frame->GetRulesDocument();
    CListCtrl4& list = frame->GetRulesView()->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 1; }, 5000))
        return 13;
    RECT area;
    list.GetWindowRect(&area);
    ClickAt(QPoint((area.left + area.right) / 2, area.bottom - 10));
    if (!PumpEvents([&] { return GetFocus() == list.m_hWnd; }))
        fail("a click on the list did not give it the keys");
    Xdo({"key", "F6"});
    if (!PumpEvents([&] { return GetFocus() == tree->GetTreeCtrl().m_hWnd; }, 5000))
        fail("F6 did not take the keys to the category tree");
    Xdo({"key", "Down"});
    if (!PumpEvents([&] { return document->m_nSelection == CATEGORY_PAGE_SWITCHING; }, 5000))
        fail("Down in the tree chose the category " + std::to_string(document->m_nSelection) +
             ", not Page Switching");
    Xdo({"key", "shift+F6"});
    if (!PumpEvents([&] { return GetFocus() == list.m_hWnd; }, 5000))
        fail("Shift+F6 did not take the keys back to the rules list");
    // A click in the tree, then F6: the keys go to the list.
    RECT item;
    CTreeCtrl& categories = tree->GetTreeCtrl();
    categories.GetItemRect(categories.GetSelectedItem(), &item, TRUE);
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    categories.ClientToScreen(&at);
    ClickAt(QPoint(at.x, at.y));
    if (!PumpEvents([&] { return GetFocus() == categories.m_hWnd; }))
        fail("a click on the tree did not give it the keys");
    Xdo({"key", "F6"});
    if (!PumpEvents([&] { return GetFocus() != categories.m_hWnd; }, 5000))
        fail("F6 after a click in the tree left the keys there");
    Shoot(kArtefacts, "ruled-panes");
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, F6TakesTheKeysBetweenTheTreeAndTheList) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorPanes", {desktop.Display()}, 90000), 0);
}

// A cell editor's token menu by keys: the Menu key opens it below the editor (it opened at the screen's
// corner), and an item chosen with the arrow keys and Return inserts its token at the caret, or around
// the text selected, characters beyond ASCII whole.
QRT_TEST_CHILD(RealWindowRulesEditorTokenMenuByKeys) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string path = RulesFile("tokens.zzr", {"one"});
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CRulesEditorView* view = frame->GetRulesView();
    CListCtrl4& list = view->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 1; }, 5000))
        return 13;
    Walker walker(kArtefacts, "ruled-token-menu");
    const int failures = walker.Run([&](Walker& w) {
        w.Click(w.OnUi([&] {
            RECT cell;
            list.GetCellRect(0, COLUMN_FIND, 0, &cell);
            POINT center{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
            list.ClientToScreen(&center);
            return QPoint(center.x, center.y);
        }));
        if (!w.WaitFor([&] { return GetFocus() == list.m_hWnd && view->m_nCurColumn == COLUMN_FIND; })) {
            w.Fail("a click did not make the find text the current cell");
            return;
        }
        w.Type("w");
        if (!w.WaitFor([&] { return view->m_pTextEditor && GetFocus() == view->m_pTextEditor->m_hWnd; })) {
            w.Fail("typing opened no editor");
            return;
        }
        w.Key("Menu");
        if (!w.WaitFor([] { return OpenPopup() && OpenPopup()->isVisible(); })) {
            w.Fail("the Menu key opened no token menu");
            return;
        }
        const std::string where = w.OnUi([&] {
            RECT editor;
            view->m_pTextEditor->GetWindowRect(&editor);
            const QPoint corner = OpenPopup()->geometry().topLeft();
            const bool near =
                std::abs(corner.x() - editor.left) <= 40 && std::abs(corner.y() - editor.bottom) <= 40;
            return near ? std::string()
                        : "the menu opened at " + std::to_string(corner.x()) + "," +
                              std::to_string(corner.y()) + ", the editor's bottom left is " +
                              std::to_string(editor.left) + "," + std::to_string(editor.bottom);
        });
        if (!where.empty())
            w.Fail(where);
        w.Shoot("open");
        // The find menu ends with Parameter Token: Up from the first item reaches it.
        w.Key("Up");
        w.Key("Return");
        if (!w.WaitFor([&] {
                return !OpenPopup() && view->m_pTextEditor &&
                       view->m_pTextEditor->GetWindowTextString() == "w<P1></P1>";
            }))
            w.Fail("Parameter Token chosen by keys left the editor holding '" + w.OnUi([&] {
                return std::string(view->m_pTextEditor ? view->m_pTextEditor->GetWindowTextString()
                                                       : CString("(no editor)"));
            }) + "'");
        // Typed after it and selected with Shift and the arrow keys, "ü€中" goes inside the next pair.
        w.Type("ü€中");
        for (int i = 0; i < 3; ++i)
            w.Key("shift+Left");
        w.Key("Menu");
        if (!w.WaitFor([] { return OpenPopup() && OpenPopup()->isVisible(); })) {
            w.Fail("the Menu key opened no token menu over the selection");
            return;
        }
        w.Key("Up");
        w.Key("Return");
        if (!w.WaitFor([&] {
                return !OpenPopup() && view->m_pTextEditor &&
                       view->m_pTextEditor->GetWindowTextString() == "w<P1></P1><P2>ü€中</P2>";
            }))
            w.Fail("Parameter Token around the selected \"ü€中\" left the editor holding '" + w.OnUi([&] {
                return std::string(view->m_pTextEditor ? view->m_pTextEditor->GetWindowTextString()
                                                       : CString("(no editor)"));
            }) + "'");
        w.Key("Escape");
    });
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, TheTokenMenuByKeysOpensAtTheEditor) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorTokenMenuByKeys", {desktop.Display()}, 90000), 0);
}

// Cut takes whole rules, so a paste brings a cut rule back whole (lines, find text, action type, the
// message box's title and text), with Ctrl+V on another rule, by the Paste button and in an empty
// category; it used to put only the cell that was current, and only over a rule that was there. Copy with
// one rule selected still copies the current cell's value alone.
QRT_TEST_CHILD(RealWindowRulesEditorCutAndPaste) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string find = "ERRÖR ü€中<*>";
    CParseDetails model;
    model.ClearRules();
    model.SetToSystemWide(FALSE);
    model.SetIfAddSystemAdvanced(FALSE);
    for (const std::string& text : {find, std::string("other")}) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = text;
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        rule->Appearance.SetToDefault();
        if (text == find) {
            rule->FirstLine = 3;
            rule->LastLine = -1;
            rule->ActionType = OPERATION_MESSAGE_BOX;
            rule->MessageBoxAction.SetTitle("Host Ärger");
            rule->MessageBoxAction.SetMessage("Read ü€中 again");
        }
        model.Rules.push_back(std::move(rule));
    }
    const std::string path = TestHome() + "/cut.zzr";
    model.ArchiveToFile(path.c_str());
    CRulesEditorApp app;
    CMainFrame* frame = nullptr;
    if (const int problem = StartEditor(app, path, frame))
        return problem;
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    CRulesEditorView* view = frame->GetRulesView();
    CListCtrl4& list = view->GetListCtrl();
    CRulesEditorDoc* document = frame->GetRulesDocument();
    if (!PumpEvents([&] { return list.GetItemCount() == 2; }, 5000))
        return 13;
    const auto findCell = [&](int row) {
        RECT cell;
        list.GetCellRect(row, COLUMN_FIND, 0, &cell);
        POINT center{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        list.ClientToScreen(&center);
        return QPoint(center.x, center.y);
    };
    const auto rows = [&] { return list.GetItemCount(); };
    Walker walker(kArtefacts, "ruled-cut");
    const int failures = walker.Run([&](Walker& w) {
        // The find cell of a rule clicked, so that a key reaches the list with that rule alone selected.
        const auto clickFind = [&](int row) {
            w.Click(w.OnUi([&] { return findCell(row); }));
            if (!w.WaitFor([&] {
                    return GetFocus() == list.m_hWnd && view->m_nCurColumn == COLUMN_FIND &&
                           list.GetSelectedCount() == 1 && list.GetItemState(row, LVIS_SELECTED) != 0;
                }))
                w.Fail("a click did not make the find text of rule " + std::to_string(row) + " current");
        };
        clickFind(0);
        w.Key("ctrl+x");
        if (!w.WaitFor([&] { return rows() == 1; }))
            w.Fail("Ctrl+X left " + std::to_string(w.OnUi(rows)) + " rules");
        w.Shoot("cut");
        // On the rule that is left, with its find text current: the cut rule goes in before it.
        clickFind(0);
        w.Key("ctrl+v");
        if (!w.WaitFor([&] { return rows() == 2; }))
            w.Fail("Ctrl+V on another rule made " + std::to_string(w.OnUi(rows)) + " rules, not 2");
        // The Paste button adds it once more.
        const QPoint button = w.OnUi([&] {
            for (QToolBar* bar : qrt::ui::WidgetOf(frame->GetSafeHwnd())->findChildren<QToolBar*>())
                for (QAction* action : bar->actions())
                    if (bar->isVisible() && action->isEnabled() && action->toolTip() == "Paste")
                        if (QWidget* widget = bar->widgetForAction(action))
                            return widget->mapToGlobal(widget->rect().center());
            return QPoint();
        });
        if (button.isNull())
            w.Fail("no enabled Paste button");
        else
            w.Click(button);
        if (!w.WaitFor([&] { return rows() == 3; }))
            w.Fail("the Paste button made " + std::to_string(w.OnUi(rows)) + " rules, not 3");
        w.Shoot("pasted");
        // An empty category takes it too.
        w.OnUi([&] { frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_AFTER); });
        if (!w.WaitFor([&] { return rows() == 0; }))
            w.Fail("the category after the pages is not empty");
        const QPoint empty = w.OnUi([&] {
            RECT area;
            list.GetWindowRect(&area);
            return QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        });
        w.Click(empty);
        w.WaitFor([&] { return GetFocus() == list.m_hWnd; });
        w.Key("ctrl+v");
        if (!w.WaitFor([&] { return rows() == 1; }))
            w.Fail("Ctrl+V in an empty category made " + std::to_string(w.OnUi(rows)) + " rules, not 1");
        w.Key("ctrl+s");
        if (!w.WaitFor([&] { return !document->IsModified(); }))
            w.Fail("Ctrl+S did not save the rules");
    });
    CParseDetails saved;
    saved.ArchiveFromFile(path.c_str());
    int whole = 0;
    int after = 0;
    int others = 0;
    for (const auto& rule : saved.Rules) {
        if (rule->FindText == "other") {
            ++others;
            continue;
        }
        const bool same = rule->FindText == find && rule->FirstLine == 3 && rule->LastLine == -1 &&
                          rule->ActionType == OPERATION_MESSAGE_BOX &&
                          rule->MessageBoxAction.GetTitle() == "Host Ärger" &&
                          rule->MessageBoxAction.GetMessageA() == "Read ü€中 again";
        if (!same) {
            fprintf(stderr, "a pasted rule reads: lines %d-%d, find '%s', action type %d, box '%s' / '%s'\n",
                    rule->FirstLine, rule->LastLine, rule->FindText.c_str(), rule->ActionType,
                    rule->MessageBoxAction.GetTitle().c_str(), rule->MessageBoxAction.GetMessageA().c_str());
            continue;
        }
        ++whole;
        after += rule->RuleType == RULE_TYPE_AFTER_PAGES ? 1 : 0;
    }
    int problems = failures;
    if (whole != 3 || after != 1 || others != 1) {
        fprintf(stderr, "saved: %d whole copies of the cut rule (%d after the pages), %d other rules\n",
                whole, after, others);
        ++problems;
    }

    // Copy with one rule selected is the current cell's: pasted on another rule it sets that cell alone.
    frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE);
    if (!PumpEvents([&] { return list.GetItemCount() == 3; }, 5000))
        return 14;
    const int other = list.GetItemText(2, COLUMN_FIND) == std::string("other") ? 2 : -1;
    Walker copier(kArtefacts, "ruled-copy-cell");
    problems += copier.Run([&](Walker& w) {
        if (other < 0) {
            w.Fail("the rule \"other\" is not the last");
            return;
        }
        // What the other rule holds besides its find text, which the paste must leave.
        const auto rest = [&] {
            return std::to_string(list.GetItemCount()) + " rules, lines '" +
                   std::string(list.GetItemText(other, COLUMN_LINES)) + "', action type " +
                   std::to_string(list.GetCellImage(other, COLUMN_ACTION_TYPE));
        };
        const std::string before = w.OnUi(rest);
        w.Click(w.OnUi([&] { return findCell(0); }));
        w.WaitFor([&] { return view->m_nCurColumn == COLUMN_FIND && list.GetItemState(0, LVIS_SELECTED); });
        w.Key("ctrl+c");
        w.Click(w.OnUi([&] { return findCell(other); }));
        w.WaitFor(
            [&] { return view->m_nCurColumn == COLUMN_FIND && list.GetItemState(other, LVIS_SELECTED); });
        w.Key("ctrl+v");
        if (!w.WaitFor([&] { return list.GetItemText(other, COLUMN_FIND) == find; }))
            w.Fail("a copied find text pasted on another rule left it '" +
                   w.OnUi([&] { return std::string(list.GetItemText(other, COLUMN_FIND)); }) + "'");
        if (const std::string after = w.OnUi(rest); after != before)
            w.Fail("a cell's value pasted changed the rest: " + after + ", was " + before);
    });
    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return problems == 0 ? 0 : 20;
}

TEST(RulesEditorRealWindow, ACutRuleIsPastedBackWholeAndACopiedCellStaysACell) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRulesEditorCutAndPaste", {desktop.Display()}, 120000), 0);
}

} // namespace
} // namespace qrt::test
