// Every button of the ping program and the About item of its system menu tried once as a person would,
// with a host typed: each pressed or chosen with real X pointer events on Xvfb with openbox, what it opens closed again, the dialog still answering
// after each, and Exit last ends the program. The walk's log and pictures are kept in the build
// folder's artefacts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <QWidget>

#include "ping/CZNpingDlg.h"
#include "ping/PingResources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"

namespace qrt::test {
namespace {

QRT_TEST_CHILD(WalkPing) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CZNpingDlg dialog("", "");
    std::atomic<bool> ended{false};
    Walker walker(QRT_TEST_ARTEFACTS, "ping",
                  {{"Context > Close", WalkRule::LeaveOut, "ends the program as Exit does, which is pressed last"}});
    const int failures = walker.Run(
        [&](Walker& w) {
            if (!w.WaitFor([&] { return dialog.m_hWnd && ::IsWindowVisible(dialog.m_hWnd); }, 15000)) {
                w.Fail("the dialog did not come up");
                return;
            }
            const auto [window, host] = w.OnUi([&] {
                QWidget* field = qrt::ui::WidgetOf(::GetDlgItem(dialog.m_hWnd, IDC_REMOTE_SYSTEM));
                return std::make_pair(reinterpret_cast<quintptr>(qrt::ui::WidgetOf(dialog.m_hWnd)->window()),
                                      field ? field->mapToGlobal(field->rect().center()) : QPoint());
            });
            w.Keep(window);
            w.Shoot("start");
            w.Click(host);
            w.Type("127.0.0.1");
            // A right click on the dialog itself opens its system menu, whose About item shows the About box.
            w.WalkContextMenu([&] {
                QWidget* body = qrt::ui::WidgetOf(dialog.m_hWnd);
                return body->mapToGlobal(QPoint(3, body->height() - 3));
            });
            w.WalkButtons(window, {"Exit"}, "Dialog");
            w.Log("pressing Dialog > Exit (last: ends the program)");
            w.Release(window);
            if (!w.Press("Exit") || !w.WaitFor([&] { return ended.load(); }, 5000))
                w.Fail("Exit did not end the program");
        },
        [&] {
            dialog.DoModal();
            ended = true;
        });
    return failures == 0 ? 0 : 20;
}

TEST(PingWalk, EveryButtonWithAHostTyped) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkPing", {desktop.Display()}, 300000), 0);
}

TEST(PingWalk, TheSystemMenuByKeys) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunWalkByKeys("WalkPing", {desktop.Display()}, 300000), 0);
}

} // namespace
} // namespace qrt::test
