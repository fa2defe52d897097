// A request to terminate ends the rules editor whatever box is up, as a person's desktop shows it (Xvfb
// with openbox): the failure told at start-up for a damaged file, and the question about unsaved rules
// that an earlier request brought up.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Automation.h"
#include "platform/ui/CDocument.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowSystem.h"
#include "ruled/CRulesEditorApp.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"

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

TEST(RulesEditorTerminate, ARequestToEndEndsTheEditorWhateverBoxIsUp) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("TerminatedAtTheStartUpFailure", {desktop.Display()}, 90000), 0);
    EXPECT_EQ(RunChild("TerminatedAtTheUnsavedRulesQuestion", {desktop.Display()}, 90000), 0);
}

} // namespace
} // namespace qrt::test
