// The ping program's dialog as a person uses it: Xvfb with openbox, the dialog on it, and only real X
// key events from xdotool. A host typed into the remote system enables "&Ping...", and Alt+X ("E&xit")
// ends the dialog. A screenshot is kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QTimer>

#include "ping/CZNpingDlg.h"
#include "ping/PingResources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowApi.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace qrt::test {
namespace {

const std::string kArtefacts = QRT_TEST_ARTEFACTS;

QRT_TEST_CHILD(RealWindowPing) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CZNpingDlg dialog("", "");
    // The dialog runs its own loop: a watch within it sees the typing arrive, then has Alt+X pressed.
    const pid_t typist =
        Spawn({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(getpid()),
               "--name", ".", "windowactivate", "--sync", "%1", "type", "--delay", "20", "127.0.0.1"});
    if (typist <= 0)
        return 9;
    bool pingDisabledFirst = false, enabledByTyping = false;
    pid_t exiter = -1;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const HWND window = dialog.m_hWnd;
        if (!window || exiter > 0)
            return;
        char text[64] = {};
        ::GetDlgItemText(window, IDC_REMOTE_SYSTEM, text, sizeof text);
        const bool enabled = ::IsWindowEnabled(::GetDlgItem(window, IDC_PING));
        if (text[0] == 0 && !enabled)
            pingDisabledFirst = true;
        if (std::string(text) == "127.0.0.1" && enabled) {
            enabledByTyping = true;
            Shoot(kArtefacts, "ping-typed");
            exiter = Spawn({"/usr/bin/xdotool", "key", "alt+x"});
        }
    });
    watch.start();
    const INT_PTR result = dialog.DoModal();
    watch.stop();
    for (pid_t pid : {typist, exiter})
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    int failures = 0;
    if (!pingDisabledFirst) {
        fprintf(stderr, "Ping... was not disabled without a host\n");
        ++failures;
    }
    if (!enabledByTyping) {
        fprintf(stderr, "the typed host did not enable Ping...\n");
        ++failures;
    }
    if (result != IDOK) {
        fprintf(stderr, "the dialog ended with %ld, not by Exit\n", static_cast<long>(result));
        ++failures;
    }
    return failures == 0 ? 0 : 20;
}

TEST(PingRealWindow, ATypedHostEnablesPingAndExitsMnemonicEndsTheDialog) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowPing", {desktop.Display()}, 60000), 0);
}

} // namespace
} // namespace qrt::test
