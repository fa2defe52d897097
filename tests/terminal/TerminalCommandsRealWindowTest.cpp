// Commands of the terminal as a person reaches them: Xvfb with openbox, the program's window on a
// session, and only real X pointer and key events from xdotool. Each command chosen from a menu or the
// context menu does what it says: the About box shows the program's version, Select Visible on an empty
// screen marks nothing, the character properties bar follows the pointer, the context menu offers Ping
// and Send for a marked address, and Edit Script File starts the desktop's editor or says why none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "TerminalTestSupport.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/ProcessLaunch.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/toolbars/CToolbarCellProperties.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::ChooseFromMenu;
using qrt::test::ClickAt;
using qrt::test::OpenPopup;
using qrt::test::Xdo;
using qrt::ui::ModalWindow;

namespace {

namespace fs = std::filesystem;

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

// A stand-in for a desktop tool: writes its arguments, one a line, to <program>.args and ends.
void StandIn(const std::string& program, int status) {
    qrt::test::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + program + ".part'\n/bin/mv '" +
                                      program + ".part' '" + program + ".args'\nexit " + std::to_string(status) +
                                      "\n");
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);
}

// What the stand-in was started with, waiting a bounded time for it; "" when it never ran.
std::string ArgumentsOf(const std::string& program) {
    qrt::test::PumpEvents([&] { return fs::exists(program + ".args"); }, 10000);
    return fs::exists(program + ".args") ? qrt::test::ReadFile(program + ".args") : "";
}

int MarkedCells(CGenTePage* page) {
    int marked = 0;
    for (int row = 0; row < page->m_nRows; ++row)
        for (int column = 0; column < page->m_nColumns; ++column)
            marked += page->Is_Marked(row, column) ? 1 : 0;
    return marked;
}

// The centre of a cell of the view on the screen.
QPoint CellOnScreen(CZnltermView* view, int column, int row) {
    RECT cell = view->CellRectToPixels(row, column, 1, 1);
    POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    view->ClientToScreen(&centre);
    return QPoint(centre.x, centre.y);
}

// The item of a popup menu by its text, or null.
QAction* ItemOf(QMenu* menu, const std::string& text) {
    for (QAction* action : menu ? menu->actions() : QList<QAction*>{})
        if (action->text().toStdString() == text)
            return action;
    return nullptr;
}

QRT_TEST_CHILD(RealWindowCommands) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    // The desktop's tools are stand-ins in a folder of their own; nothing else is on the path.
    const std::string tools = qrt::test::TestHome() + "/desktop-tools";
    fs::create_directories(tools);
    StandIn(tools + "/xdg-email", 0);
    setenv("PATH", tools.c_str(), 1);
    unsetenv("VISUAL");
    unsetenv("EDITOR");

    const std::string session = args.at(1);
    WriteLoopbackSession(session, 9, [](CZnltermDoc& document) {
        document.m_Session.startupOption = 0; // no host: the commands need none
    });
    RunningTerminal terminal("\"" + session + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    auto* frame = dynamic_cast<CFrameWnd*>(terminal.App().m_pMainWnd);
    QMenuBar* bar = qrt::test::MenuBarOf(frame);
    if (!bar ||
        !PumpUntil([&] { return qrt::test::ShownByWindowManager(qrt::ui::WidgetOf(frame->GetSafeHwnd())); }))
        return 11;
    CZnltermView* view = terminal.View();
    CGenTePage* page = terminal.TeData()->GetCurrentPage();
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    // Help, About: the shared About box with the program's title and version.
    CString caption, version;
    qrt::ui::ExpectDialog(20111, [&](ModalWindow& w) {
        caption = w.Caption();
        version = w.GetText(20115);
        w.SaveImage(std::string(QRT_TEST_ARTEFACTS) + "/commands-about.png");
        w.Press(IDOK);
    });
    if (!ChooseFromMenu(bar, "&Help", "&About...") || !PumpUntil([&] { return !version.empty(); }, 5000))
        fail("Help, About showed no About box");
    else if (version != "Version: 7.1.0" || caption.find("About") != 0)
        fail("the About box reads \"" + caption + "\" with \"" + version + "\"");

    // Edit, Select Visible on an empty screen marks no cell.
    if (!ChooseFromMenu(bar, "&Edit", "Select &Visible") ||
        !PumpUntil([&] { return view->GetFinishedSelection() != 0; }, 5000))
        fail("Edit, Select Visible selected nothing");
    else if (const int marked = MarkedCells(page); marked != 0)
        fail("Select Visible on an empty screen marked " + std::to_string(marked) + " cells");
    Shoot("commands-select-visible-empty");

    const std::string address = "127.0.0.1";
    const std::string line = "ping " + address + "\r\n";
    terminal.Document()->ProcessReceivedData(line.data(), static_cast<UINT>(line.size()));
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "ping " + address) >= 0; }, 5000))
        return 12;
    const int row = FindRow(terminal.TeData(), "ping " + address);

    // View, Character Properties Bar: the bar follows the pointer over the screen's cells.
    CControlBar* cells = frame->GetControlBar(CToolbarCellProperties::kBarId);
    auto* cellBar = dynamic_cast<CToolbarCellProperties*>(cells);
    if (!ChooseFromMenu(bar, "&View", "C&haracter Properties Bar") || !cellBar ||
        !PumpUntil([&] { return cellBar->IsWindowVisible() != FALSE; }, 5000)) {
        fail("View, Character Properties Bar did not show the bar");
    } else {
        for (const int column : {1, 6}) {
            const QPoint at = CellOnScreen(view, column, row);
            Xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())});
            if (!PumpUntil([&] { return cellBar->GetLastColumn() == column && cellBar->GetLastRow() == row; },
                           5000))
                fail("with the pointer over column " + std::to_string(column) + " the bar shows column " +
                     std::to_string(cellBar->GetLastColumn()) + ", row " + std::to_string(cellBar->GetLastRow()));
        }
        Shoot("commands-character-properties-bar");
    }

    // A double click marks the address; the context menu offers it to the ping program and to mail.
    const QPoint word = CellOnScreen(view, 7, row);
    Xdo({"mousemove", "--sync", std::to_string(word.x()), std::to_string(word.y()), "click", "--repeat", "2",
         "--delay", "80", "1"});
    if (!PumpUntil([&] { return view->GetSelectionText() == std::wstring(address.begin(), address.end()); }, 5000))
        fail("a double click did not mark the address");
    CStringArray started;
    const ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        started = request.argv;
        return kLaunchStarted;
    });
    // The context menu runs a loop of its own: what a person does in it happens inside that loop.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [&](ModalWindow&) {
        QMenu* context = PumpUntil([] { return OpenPopup() != nullptr; }, 5000) ? OpenPopup() : nullptr;
        QAction* send = ItemOf(context, "Sen&d...");
        QAction* actionAs = ItemOf(context, "&Action As");
        if (!context || !send || !actionAs) {
            fail("the context menu did not open with Send and Action As");
            Xdo({"key", "Escape"});
            return;
        }
        if (!send->isEnabled())
            fail("Send is grey with the address marked and the desktop's mail composer installed");
        ClickAt(context->mapToGlobal(context->actionGeometry(actionAs).center()));
        QMenu* submenu = actionAs->menu();
        PumpUntil([&] { return submenu && submenu->isVisible(); }, 5000);
        QAction* ping = ItemOf(submenu, "&Ping Address...");
        Shoot("commands-action-as");
        if (!ping || !ping->isEnabled()) {
            fail("Action As, Ping Address is missing or grey with an address marked");
            Xdo({"key", "Escape", "Escape"});
            return;
        }
        ClickAt(submenu->mapToGlobal(submenu->actionGeometry(ping).center()));
    });
    Xdo({"click", "3"});
    if (!PumpUntil([&] { return !started.empty(); }, 5000) || started != CStringArray{"qrtping", address})
        fail("Ping Address did not start the ping program on the address");
    SetProcessLauncher(previous);
    PumpUntil([] { return OpenPopup() == nullptr; }, 5000);

    // Connection, Edit Script File: the chosen file opens in the desktop's application for it ...
    const std::string script = qrt::test::TestHome() + "/logon.zzs";
    qrt::test::WriteFile(script, "send \"x\"\n");
    StandIn(tools + "/xdg-open", 0);
    auto chooseScript = [&] {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](ModalWindow& w) { w.ChooseFiles({script}); });
    };
    chooseScript();
    if (!ChooseFromMenu(bar, "&Connection", "&Edit Script File...") ||
        ArgumentsOf(tools + "/xdg-open") != script + "\n")
        fail("Edit Script File did not open the script in the desktop's editor");
    // ... and without any editor to start, the user is told so.
    fs::remove(tools + "/xdg-open");
    CString told;
    chooseScript();
    qrt::ui::ExpectMessageBox(IDOK, &told);
    if (!ChooseFromMenu(bar, "&Connection", "&Edit Script File...") ||
        !PumpUntil([&] { return !told.empty(); }, 10000))
        fail("Edit Script File without an editor said nothing");
    else if (told.find(script) == CString::npos)
        fail("the message does not name the script: " + told);

    for (const CString& problem : qrt::ui::AutomationFailures())
        fail("automation: " + problem);
    return failures == 0 ? 0 : 20;
}

TEST(TerminalCommandsRealWindow, CommandsDoTheirWorkWhenChosenWithRealEvents) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/commands.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowCommands", {desktop.Display(), session}, 120000), 0);
}

} // namespace
