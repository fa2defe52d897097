// The port settings dialog used from the keyboard alone: the speed after 9600 in its list is one the
// port can run at, and Return in the list presses OK.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QTimer>

#include "platform/ui/CommConfigDialog.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace qrt::test {
namespace {

const std::string kArtefacts = QRT_TEST_ARTEFACTS;

QRT_TEST_CHILD(RealWindowPortSettingsByKeys) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    COMMCONFIG config{};
    config.dcb.BaudRate = 9600;
    config.dcb.ByteSize = 8;
    // The speed list has the focus when the dialog opens: Down picks the next speed, Return ends it.
    const pid_t typist =
        Spawn({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(getpid()),
               "--name", "COM7 Properties", "windowactivate", "--sync", "%1", "key", "--delay", "100", "Down",
               "Return"});
    if (typist <= 0)
        return 9;
    // Once the keys are sent the dialog has a few seconds to end; otherwise it is closed here.
    int afterKeys = -1;
    bool closedByTest = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (afterKeys < 0) {
            if (waitpid(typist, nullptr, WNOHANG) == typist)
                afterKeys = 0;
            return;
        }
        if (++afterKeys == 100) {
            Shoot(kArtefacts, "port-settings-by-keys");
            closedByTest = true;
            if (HWND dialog = ::GetActiveWindow())
                ::PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    watch.start();
    const BOOL ok = CommConfigDialog("COM7", nullptr, &config);
    watch.stop();
    if (afterKeys < 0)
        waitpid(typist, nullptr, 0);
    int failures = 0;
    if (closedByTest || !ok) {
        fprintf(stderr, "OK after Down and Return in the speed list did not end the dialog\n");
        ++failures;
    } else if (config.dcb.BaudRate != 19200) {
        fprintf(stderr, "the dialog gave %lu bits per second, not 19200\n",
                static_cast<unsigned long>(config.dcb.BaudRate));
        ++failures;
    }
    return failures == 0 ? 0 : 20;
}

TEST(DialogKeysRealWindow, TheNextSpeedIsOneThePortTakesAndReturnPressesOK) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowPortSettingsByKeys", {desktop.Display()}, 60000), 0);
}

} // namespace
} // namespace qrt::test
