// Every command of the rules editor tried once as a person would: each menu item, submenu item and
// toolbar button chosen with real X pointer events on Xvfb with openbox (and each menu item once more by
// keys), what it opens closed again, and the editor still answering after each. The walk's log and
// pictures are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "platform/ui/Automation.h"
#include "platform/ui/WindowSystem.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "rules/CParseDetails.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"

namespace qrt::test {
namespace {

// A rules file of two rules before the pages.
std::string TwoRules() {
    CParseDetails model;
    model.ClearRules();
    model.SetToSystemWide(FALSE);
    model.SetIfAddSystemAdvanced(FALSE);
    for (const char* find : {"login:", "Password:"}) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = find;
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        rule->Appearance.SetToDefault();
        model.Rules.push_back(std::move(rule));
    }
    const std::string path = TestHome() + "/walk.zzr";
    model.ArchiveToFile(path.c_str());
    return path;
}

QRT_TEST_CHILD(WalkRulesEditor) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CRulesEditorApp app;
    app.m_arguments = {TwoRules()};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !MenuBarOf(frame))
        return 11;
    const auto unmodified = [&] {
        if (CRulesEditorDoc* document = frame->GetRulesDocument())
            document->SetModifiedFlag(FALSE);
    };
    const std::vector<WalkRule> rules = {
        {"File > Exit", WalkRule::Last, "ends the program", unmodified},
    };
    Walker walker(QRT_TEST_ARTEFACTS, "ruled", rules);
    const int failures = walker.Run([&](Walker& w) {
        if (!w.WaitFor([&] { return ShownByWindowManager(qrt::ui::WidgetOf(frame->GetSafeHwnd())); },
                       15000)) {
            w.Fail("the window did not come up");
            return;
        }
        w.Shoot("start");
        w.WalkToolBars([&] { return qrt::ui::WidgetOf(frame->GetSafeHwnd()); });
        w.WalkMenuBar([&] { return MenuBarOf(dynamic_cast<CMainFrame*>(app.m_pMainWnd)); });
        w.Finish([&] { return app.m_pMainWnd == nullptr; });
    });
    if (app.m_pMainWnd)
        app.m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(RulesEditorWalk, EveryCommand) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkRulesEditor", {desktop.Display()}, 600000), 0);
}

TEST(RulesEditorWalk, EveryMenuItemByKeys) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunWalkByKeys("WalkRulesEditor", {desktop.Display()}, 600000), 0);
}

} // namespace
} // namespace qrt::test
