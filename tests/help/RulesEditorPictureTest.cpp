// The user guide's picture of the rules editor, on the rules a user writes for a host's order-entry
// screens: function-key labels made buttons that press the key, bracketed data fields made edit fields,
// web and e-mail addresses made links, and error lines in red. The picture is kept in the build's
// artefacts (help/guide); docs/images holds a copy of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowSystem.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRuleCategoryView.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorView.h"
#include "rules/CParseDetails.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"

namespace qrt::test {
namespace {

const std::string kRulesPictures = std::string(QRT_TEST_ARTEFACTS) + "/guide";

struct PictureRule {
    const char* find;
    int action;
    const char* actionText;
    int appearance; // a default appearance kind, or -1 for red text
    const char* comment;
};

// The session's rules of an order-entry host, all conditional rules before the pages.
std::string WriteOrderEntryRules() {
    const PictureRule rules[] = {
        {"<P1>F<*#></P1>", OPERATION_SEQUENCE, "<PCKEY(<P1>)>", DEFAULT_APPEARANCE_BUTTON,
         "Function-key labels become buttons that press the key."},
        {"<NH>[</NH><*!]><NH>]</NH>", OPERATION_NONE, "", DEFAULT_APPEARANCE_EDIT_FIELD,
         "Data fields in square brackets become edit fields."},
        {"<P1>https://<*U></P1>", OPERATION_APPLICATION, "<P1>", DEFAULT_APPEARANCE_RUN_APPLICATION,
         "Web addresses open in the browser."},
        {"<P1><*DS1>@<*DS1></P1>", OPERATION_APPLICATION, "mailto:<P1>", DEFAULT_APPEARANCE_RUN_APPLICATION,
         "E-mail addresses start a message."},
        {"ERROR:", OPERATION_NONE, "", -1, "Error messages stand out in red."},
    };
    CParseDetails model;
    model.ClearRules();
    model.SetToSystemWide(FALSE);
    model.SetIfAddSystemAdvanced(FALSE);
    for (const PictureRule& each : rules) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText = each.find;
        rule->ActionType = each.action;
        rule->ActionText = each.actionText;
        rule->Comment = each.comment;
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        if (each.appearance >= 0) {
            rule->Appearance.SetDefaultToDefault(each.appearance);
            rule->Appearance.DefaultKind = -1;
        } else {
            rule->Appearance.SetToDefault();
            rule->Appearance.Underline = 0;
            rule->Appearance.TextStyle = TEXT_STYLE_BOLD;
            rule->Appearance.ForegroundStyle = rule->Appearance.BackgroundStyle = COLOUR_STYLE_CUSTOM;
            rule->Appearance.ForegroundColour = RGB(255, 64, 64);
            rule->Appearance.BackgroundColour = RGB(0, 0, 0);
        }
        model.Rules.push_back(std::move(rule));
    }
    const std::string path = TestHome() + "/orders.zzr";
    model.ArchiveToFile(path.c_str());
    return path;
}

// The editor's window, and all it holds, goes before the child ends, however the child ends.
struct EditorClosedAtTheEnd {
    CRulesEditorApp& app;
    ~EditorClosedAtTheEnd() {
        if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd)
            app.m_pMainWnd->DestroyWindow();
        ui::ProcessPendingEvents();
    }
};

QRT_TEST_CHILD(RulesEditorPicture) {
    (void)args;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CRulesEditorApp app;
    const EditorClosedAtTheEnd closed{app};
    app.m_arguments = {WriteOrderEntryRules()};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !frame->GetRulesView() || !frame->GetCategoryView())
        return 11;
    if (!WaitUntilShown(ui::WidgetOf(frame->GetSafeHwnd())))
        return 12;
    if (!frame->GetCategoryView()->SelectCategory(CATEGORY_CONDITIONAL_BEFORE))
        return 13;
    CListCtrl4& list = frame->GetRulesView()->GetListCtrl();
    if (!PumpEvents([&] { return list.GetItemCount() == 5; }, 5000)) {
        fprintf(stderr, "the list shows %d rules, not 5\n", list.GetItemCount());
        return 14;
    }
    // The window widened as a person does to see more of a rule, and the first rule's appearance clicked:
    // the list brings it into sight, with the rules' finds and actions beside it.
    RECT window;
    frame->GetWindowRect(&window);
    frame->MoveWindow(0, window.top, 1260, 380);
    RECT client, cell;
    const int appearance = 8;
    if (!PumpEvents(
            [&] {
                list.GetClientRect(&client);
                list.GetCellRect(0, appearance, 0, &cell);
                return client.right > 800 && cell.left + 10 < client.right;
            },
            5000)) {
        fprintf(stderr, "the widened window shows no part of the rules' appearances\n");
        return 15;
    }
    POINT at{(cell.left + std::min(cell.right, client.right)) / 2, (cell.top + cell.bottom) / 2};
    list.ClientToScreen(&at);
    if (!Xdo({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click", "1"}) ||
        !PumpEvents(
            [&] {
                list.GetCellRect(0, appearance, 0, &cell);
                return cell.left >= client.left && cell.right <= client.right;
            },
            5000)) {
        fprintf(stderr, "the rules' appearances did not come into sight\n");
        Shoot(QRT_TEST_ARTEFACTS, "rules-editor-picture-failure");
        return 16;
    }
    PumpEvents([] { return false; }, 300); // the last frame's repaint
    std::filesystem::create_directories(kRulesPictures);
    return ui::SaveWindowImage(frame->GetSafeHwnd(), (kRulesPictures + "/rules-editor.png").c_str()) ? 0 : 17;
}

TEST(GuidePictures, TheRulesEditorOnAHostsRules) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RulesEditorPicture", {}, 60000), 0);
    EXPECT_TRUE(std::filesystem::exists(kRulesPictures + "/rules-editor.png"));
}

} // namespace
} // namespace qrt::test
