// Hot spots as a person clicks them, with real X pointer events on Xvfb with openbox: while the host has
// asked for reports of the left button, a click beside a hot spot is reported to the host, a click on it
// carries out its rule's action, and the middle button's click does what its mapping says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QMenuBar>
#include <QWidget>

#include "TerminalTestSupport.h"
#include "engine/CMouseMappingInfo.h"
#include "engine/CTeData.h"
#include "platform/ProcessLaunch.h"
#include "platform/ui/WindowApi.h"
#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"
#include "rules/CParsedURL.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;

namespace {

QPoint CellOnScreen(CZnltermView* view, int row, int column) {
    const RECT cell = view->CellRectToPixels(row, column, 1, 1);
    POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    view->ClientToScreen(&centre);
    return QPoint(centre.x, centre.y);
}

QRT_TEST_CHILD(RealWindowHotSpotUnderMouseReports) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port(), [](CZnltermDoc& document) {
        CParseDetails& rules = document.GetSessionRules();
        auto rule = std::make_unique<CActiveRule>();
        rule->RuleID = 1;
        rule->FindText = "example.org";
        rule->ActionType = OPERATION_APPLICATION;
        rule->ActionText = "http://example.org/clicked";
        rule->PerformRuleCompilations();
        rules.Rules.insert(rules.Rules.begin(), std::move(rule));
        rules.OptimizePages();
        // The middle button's click sends a sequence.
        CMouseMappingInfo& middle = document.GetTeData()->m_MouseMappings[3];
        middle.m_nMappingKind = 2;
        middle.m_strUser[0] = "middle\\r";
    });
    std::vector<std::string> launched;
    const ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        launched.push_back(request.argv.empty() ? std::string() : std::string(request.argv.back()));
        return kLaunchStarted;
    });
    int result = 0;
    {
        RunningTerminal terminal("\"" + args.at(1) + "\"");
        CZnltermView* view = terminal.View();
        if (!terminal.Started() || !view)
            result = 10;
        else if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
            result = 11;
        QMenuBar* bar = result ? nullptr : qrt::test::MenuBarOf(terminal.App().m_pMainWnd);
        QWidget* window = bar ? bar->window() : nullptr;
        if (!result &&
            !PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
            result = 12;
        // The host shows a hot spot and asks for the left button's presses and releases.
        CParsedURL found;
        if (!result) {
            host.Send("\x1b[2J\x1b[Hsee: example.org\r\n\x1b[0~ZwLD\x1b\\");
            PumpUntil([&] {
                return terminal.TeData()->m_nMouseMessaging[CTeData::MouseButtons] == 1 &&
                       ScreenText(terminal.TeData()).find("example.org") != std::string::npos;
            });
            // The program's idle time runs the rules; this pump stands in for its message loop.
            for (int pass = 0; pass < 1000 && terminal.Document()->RulesPass(TRUE); ++pass) {
            }
            if (!terminal.Document()->GetCellParsedURL(0, 7, found)) {
                fprintf(stderr, "the rules found no hot spot on:\n%s\n",
                        ScreenText(terminal.TeData()).c_str());
                result = 13;
            }
        }
        if (!result) {
            host.Clear();
            ClickAt(CellOnScreen(view, 3, 20));
            // The release, and the single click once no double click can come.
            if (!PumpUntil([&] { return host.Data().find("LxxS020003") != std::string::npos; }, 10000) ||
                host.Data().find("Lxxu020003") == std::string::npos) {
                fprintf(stderr, "the host did not get the release beside the hot spot: \"%s\"\n",
                        host.Data().c_str());
                result = 20;
            }
        }
        if (!result) {
            host.Clear();
            ClickAt(CellOnScreen(view, 0, 7));
            if (!PumpUntil([&] { return !launched.empty(); }, 10000)) {
                fprintf(stderr, "the click on the hot spot did nothing; the host got \"%s\"\n",
                        host.Data().c_str());
                result = 21;
            } else if (launched.front() != "http://example.org/clicked" || launched.size() != 1) {
                fprintf(stderr, "the hot spot opened \"%s\" (%zu times)\n", launched.front().c_str(),
                        launched.size());
                result = 22;
            } else if (host.Data().find("Lxxu007000") != std::string::npos) {
                fprintf(stderr, "the release on the hot spot went to the host as well\n");
                result = 23;
            }
        }
        if (!result) {
            // The host hears only of the left button: the middle button's click is the session's.
            host.Clear();
            const QPoint at = CellOnScreen(view, 5, 30);
            qrt::test::Xdo(
                {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "2"});
            if (!PumpUntil([&] { return host.Data().find("middle\r") != std::string::npos; }, 10000)) {
                fprintf(stderr, "the middle click sent \"%s\"\n", host.Data().c_str());
                result = 24;
            }
        }
        qrt::test::Shoot(QRT_TEST_ARTEFACTS, "hot-spot-under-mouse-reports");
    }
    SetProcessLauncher(previous);
    return result;
}

TEST(TerminalHotSpotRealWindow, AClickOnAHotSpotActsWhileTheHostReportsTheLeftButtonAndTheMiddleButtonMaps) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/hot-spot-reports.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowHotSpotUnderMouseReports", {desktop.Display(), session}, 90000),
              0);
}

} // namespace
