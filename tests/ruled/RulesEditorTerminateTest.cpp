// A request to terminate ends the rules editor whatever box is up, as a person's desktop shows it (Xvfb
// with openbox): the failure told at start-up for a damaged file, and the question about unsaved rules
// that an earlier request brought up. Rules not saved then, or when the X server goes under the editor,
// are kept beside the user's file in the documents folder, never over it, and standard error says where.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/CException.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CDocument.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowSystem.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRuleCellEditors.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CParseDetails.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "utils/DataFolders.h"

namespace qrt::test {
namespace {

// Once a box is up, the editor is asked to end (every time a box comes up, as often as given); if the
// box is still up long after, it is closed here and the child fails.
class TerminateAtEachBox {
public:
    explicit TerminateAtEachBox(int requests) : m_left(requests) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box == m_asked)
                return;
            if (m_left == 0) {
                m_failed = true; // a box the requests did not end
                box->close();
                return;
            }
            --m_left;
            m_asked = box;
            kill(getpid(), SIGTERM);
            // Were the request not to end the box, nothing would: it is closed after a while.
            QTimer::singleShot(20000, box, [this, box] {
                m_failed = true;
                box->close();
            });
        });
        m_poll.start(50);
    }
    bool Failed() const { return m_failed; }
    int Left() const { return m_left; }

private:
    QTimer m_poll;
    QWidget* m_asked = nullptr;
    int m_left;
    bool m_failed = false;
};

QRT_TEST_CHILD(TerminatedAtTheStartUpFailure) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string damaged = TestHome() + "/damaged.zzr";
    WriteFile(damaged, std::string("\x01\x00\x00\x00garbage", 11));
    CRulesEditorApp app;
    app.m_arguments = {damaged};
    qrt::ui::EnsureApplication();
    TerminateAtEachBox terminate(1);
    const BOOL started = app.InitInstance();
    if (terminate.Left() != 0)
        return 2; // no box was shown
    return terminate.Failed() ? 3 : started ? 4 : 0;
}

// A request that ends the editor at a box ends its loop with the window still up: the window, and all it
// holds, goes before the child ends.
struct EditorClosedAtTheEnd {
    CRulesEditorApp& app;
    ~EditorClosedAtTheEnd() {
        if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd)
            app.m_pMainWnd->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
    }
};

QRT_TEST_CHILD(TerminatedAtTheUnsavedRulesQuestion) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CRulesEditorApp app;
    const EditorClosedAtTheEnd closed{app};
    app.m_arguments = {};
    qrt::ui::EnsureApplication();
    if (!app.InitInstance() || !app.m_pMainWnd)
        return 10;
    auto* frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
    if (!frame || !frame->GetActiveDocument())
        return 11;
    frame->GetActiveDocument()->SetModifiedFlag(TRUE);
    // The first request asks about the unsaved rules; the second, while that question is up, ends it.
    app.m_pMainWnd->ShowWindow(SW_SHOW);
    TerminateAtEachBox terminate(1);
    QTimer::singleShot(0, [] { kill(getpid(), SIGTERM); });
    app.Run();
    if (terminate.Left() != 0)
        return 2;
    return terminate.Failed() ? 3 : 0;
}

// The editor on the rules file args[1] adds a rule and, as args[3] says, opens Rule > Add Page ("page") or
// is asked to end, which asks about the unsaved rules ("question"); one request to end comes while that
// box is up. Or ("menu") the menu of the new rule's Find cell comes up in its editor, and the only request
// comes then. Standard error goes to the file args[2].
QRT_TEST_CHILD(TerminatedWithAnUnsavedRuleAndABoxUp) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const int errors = open(args.at(2).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
        return 12;
    CRulesEditorApp app;
    const EditorClosedAtTheEnd closed{app};
    app.m_arguments = {args.at(1)};
    qrt::ui::EnsureApplication();
    if (!app.InitInstance() || !app.m_pMainWnd)
        return 10;
    auto* frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
    auto* document = frame ? dynamic_cast<CRulesEditorDoc*>(frame->GetActiveDocument()) : nullptr;
    if (!document)
        return 11;
    app.m_pMainWnd->ShowWindow(SW_SHOW);
    document->SetSelection(CATEGORY_CONDITIONAL_BEFORE, CString(), FALSE, FALSE);
    frame->SendMessage(WM_COMMAND, ID_RULE_ADD);
    if (args.at(3) == "menu") {
        // The only request comes while the menu of a cell's editor is up: no question, the rules kept.
        auto* editorFrame = dynamic_cast<CMainFrame*>(frame);
        CRulesEditorView* rules = editorFrame ? editorFrame->GetRulesView() : nullptr;
        if (!rules)
            return 12;
        rules->m_nCurColumn = COLUMN_FIND;
        rules->BeginTextEdit(rules->GetListCtrl().GetItemCount() - 1, 0);
        if (!rules->m_pTextEditor)
            return 13;
        ::PostMessage(rules->m_pTextEditor->m_hWnd, WM_CONTEXTMENU,
                      reinterpret_cast<WPARAM>(rules->m_pTextEditor->m_hWnd), MAKELPARAM(0xFFFF, 0xFFFF));
        bool asked = false;
        bool requested = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                asked = true;
                box->close();
            } else if (!requested && OpenPopup()) {
                requested = true;
                kill(getpid(), SIGTERM);
            }
        });
        watch.start(50);
        app.Run();
        return asked ? 3 : requested ? 0 : 2;
    }
    if (args.at(3) == "page")
        frame->PostMessage(WM_COMMAND, ID_PAGE_ADD);
    else
        QTimer::singleShot(0, [] { kill(getpid(), SIGTERM); });
    TerminateAtEachBox terminate(1);
    app.Run();
    if (terminate.Left() != 0)
        return 2; // no box came up
    return terminate.Failed() ? 3 : 0;
}

int RulesIn(const std::string& path) {
    CParseDetails rules;
    try {
        if (!rules.ArchiveFromFile(path.c_str()))
            return -1;
    } catch (const CException&) {
        return -1;
    }
    return rules.GetNoRules();
}

// A stop from outside (as the terminal passes its own on) while Page Details is up used to end the editor
// with the new rule gone and nothing said; a second stop while the question about unsaved rules was up
// wrote them over the user's file, as though Yes had been said. The user's file stays as it was; the
// rules, with the new rule, are kept in the documents folder under the file's name, beside the file of
// that name there.
TEST(RulesEditorTerminate, RulesUnsavedWhenARequestEndsTheEditorAreKeptInTheDocumentsFolder) {
    QRT_REAL_DESKTOP(desktop);
    CString folder;
    InitPersonalFolder(&folder);
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder.c_str());
    const std::string user = std::string(folder) + "/stopped.zzr";
    const std::string kept = std::string(folder) + "/stopped (1).zzr";
    const std::string errors = TestHome() + "/stopped.err";
    std::filesystem::remove(kept);
    // No system-wide rules join the file's.
    CString systemWide;
    GetDefaultFileRulesAgent(systemWide);
    std::filesystem::create_directories(std::filesystem::path(systemWide.c_str()).parent_path());
    CParseDetails none;
    none.ClearRules();
    none.SetToSystemWide(TRUE);
    ASSERT_TRUE(none.ArchiveToFile(systemWide.c_str()));
    CParseDetails one;
    one.ClearRules();
    one.Rules.push_back(std::make_unique<CActiveRule>());
    one.Rules.back()->FindText = "first";
    ASSERT_TRUE(one.ArchiveToFile(user.c_str()));
    const std::string before = ReadFile(user);

    for (const std::string box : {"page", "question", "menu"}) {
        SCOPED_TRACE(box);
        std::filesystem::remove(kept);
        EXPECT_EQ(
            RunChild("TerminatedWithAnUnsavedRuleAndABoxUp", {desktop.Display(), user, errors, box}, 90000),
            0);
        EXPECT_EQ(ReadFile(user), before) << "the user's file was written unasked";
        EXPECT_EQ(RulesIn(kept), 2) << "the rules, with the rule added, are not in " << kept;
        EXPECT_NE(ReadFile(errors).find("\"" + kept + "\""), std::string::npos)
            << "standard error does not say where the rules are: " << ReadFile(errors);
    }
}

// The editor on the rules file args[1] adds a rule, says so in the file args[3] and runs on until its
// display goes. Standard error goes to the file args[2].
QRT_TEST_CHILD(EditorWithAnUnsavedRuleLosesItsDisplay) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const int errors = open(args.at(2).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
        return 12;
    CRulesEditorApp app;
    app.m_arguments = {args.at(1)};
    qrt::ui::EnsureApplication();
    if (!app.InitInstance() || !app.m_pMainWnd)
        return 10;
    auto* frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
    auto* document = frame ? dynamic_cast<CRulesEditorDoc*>(frame->GetActiveDocument()) : nullptr;
    if (!document)
        return 11;
    app.m_pMainWnd->ShowWindow(SW_SHOW);
    document->SetSelection(CATEGORY_CONDITIONAL_BEFORE, CString(), FALSE, FALSE);
    frame->SendMessage(WM_COMMAND, ID_RULE_ADD);
    if (!document->IsModified())
        return 13;
    QTimer::singleShot(0, [&] { WriteFile(args.at(3), "added"); });
    app.Run();
    return 14; // the toolkit ends the process when the display goes
}

// The X server goes under the editor (the desktop session ended without a stop, the display's server
// killed): the rule not saved is kept in the documents folder beside the user's file, never over it,
// standard error says where, and the editor leaves no socket behind. The rule used to be lost.
TEST(RulesEditorTerminate, RulesUnsavedWhenTheDisplayGoesAreKeptInTheDocumentsFolder) {
    if (!RealWindowToolsInstalled())
        GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";
    auto desktop = std::make_optional<RealDesktop>();
    ASSERT_EQ(desktop->Problem(), "");
    CString folder;
    InitPersonalFolder(&folder);
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder.c_str());
    const std::string user = std::string(folder) + "/display.zzr";
    const std::string kept = std::string(folder) + "/display (1).zzr";
    const std::string errors = TestHome() + "/display.err";
    const std::string added = TestHome() + "/display.added";
    std::filesystem::remove(kept);
    std::filesystem::remove(added);
    CString systemWide;
    GetDefaultFileRulesAgent(systemWide);
    std::filesystem::create_directories(std::filesystem::path(systemWide.c_str()).parent_path());
    CParseDetails none;
    none.ClearRules();
    none.SetToSystemWide(TRUE);
    ASSERT_TRUE(none.ArchiveToFile(systemWide.c_str()));
    CParseDetails one;
    one.ClearRules();
    one.Rules.push_back(std::make_unique<CActiveRule>());
    one.Rules.back()->FindText = "first";
    ASSERT_TRUE(one.ArchiveToFile(user.c_str()));
    const std::string before = ReadFile(user);

    const int pid =
        StartChild("EditorWithAnUnsavedRuleLosesItsDisplay", {desktop->Display(), user, errors, added});
    const auto deadline = Deadline(60000);
    while (!std::filesystem::exists(added) && std::chrono::steady_clock::now() < deadline &&
           kill(pid, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool ready = std::filesystem::exists(added);
    desktop.reset(); // the X server goes
    const int status = WaitChild(pid, 60000);
    ASSERT_TRUE(ready) << "the editor did not add its rule; exit " << status
                       << "; stderr: " << ReadFile(errors);
    EXPECT_EQ(status, 1) << ReadFile(errors);
    EXPECT_EQ(ReadFile(user), before) << "the user's file was written unasked";
    EXPECT_EQ(RulesIn(kept), 2) << "the rules, with the rule added, are not in " << kept;
    EXPECT_NE(ReadFile(errors).find("\"" + kept + "\""), std::string::npos)
        << "standard error does not say where the rules are: " << ReadFile(errors);
    const std::string mark = "." + std::to_string(pid) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(GetPrivateTempFolder().c_str()))
        EXPECT_EQ(entry.path().filename().string().find(mark), std::string::npos)
            << entry.path() << " stayed";
}

TEST(RulesEditorTerminate, ARequestToEndEndsTheEditorWhateverBoxIsUp) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("TerminatedAtTheStartUpFailure", {desktop.Display()}, 90000), 0);
    EXPECT_EQ(RunChild("TerminatedAtTheUnsavedRulesQuestion", {desktop.Display()}, 90000), 0);
}

} // namespace
} // namespace qrt::test
