// FILE Properties on a real display (Xvfb and openbox), driven by real X keys and pointer clicks: the file
// a person types is kept with the session only when it fits the session's port field in bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include "connections/serial/SerialPlugin.h"
#include "connections/serial/SerialPortDialog.h"
#include "connections/serial/SerialResources.h"
#include "platform/ui/WindowApi.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"

namespace qrt::test {
namespace {

// A name of 74 characters, one of them beyond ASCII (76 bytes), typed and Return pressed: the box says
// why and the field has the keys again; one of 74 bytes, OK clicked, then OK in Configure Port Settings,
// is the session's port.
QRT_TEST_CHILD(FileNameTypedBeyondAscii) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string tooLong = "/tmp/\xe4\xb8\xad" + std::string(68, 'a');
    const std::string fits = "/tmp/\xe4\xb8\xad" + std::string(66, 'a');
    str_serial_data data{};
    MakeSerialData("FILE:/x", nullptr, data);
    BOOL accepted = FALSE;
    std::string said;
    Walker walker(QRT_TEST_ARTEFACTS, "serial-file");
    // What a failed step leaves open is escaped from, so that the dialog's loop ends.
    const auto noneOpen = [] { return QApplication::activeModalWidget() == nullptr; };
    const auto escapeAll = [&](Walker& w) {
        for (int i = 0; i < 4 && !w.WaitFor(noneOpen, 300); ++i)
            w.Key("Escape");
    };
    const int failures = walker.Run(
        [&](Walker& w) {
            const std::optional<SeenWindow> pick = w.WaitForWindow("Configure Port Settings", 15000);
            if (!pick) {
                w.Fail("Configure Port Settings did not come up");
                return;
            }
            w.Key("alt+p");
            std::optional<SeenWindow> file = w.WaitForWindow("FILE Properties", 5000);
            if (file)
                file = w.Placed(file->id);
            const std::optional<QPoint> field = file ? w.ControlAt(file->id, IDC_FILE_NAME) : std::nullopt;
            if (!field) {
                w.Fail("Alt+P did not open FILE Properties with its file field");
                escapeAll(w);
                return;
            }
            w.Click(*field);
            w.Key("ctrl+a");
            w.Type(tooLong);
            w.Key("Return");
            if (!w.WaitFor([&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (box)
                        said = box->text().toStdString();
                    return box != nullptr;
                }))
                w.Fail("Return on a name of 76 bytes showed no box");
            w.Shoot("file-too-long");
            w.Key("Return");
            if (!w.WaitFor([] { return GetFocus() && ::GetDlgCtrlID(GetFocus()) == IDC_FILE_NAME; }))
                w.Fail("after the box, the file field did not have the keys");
            w.Key("ctrl+a");
            w.Type(fits);
            if (const std::optional<QPoint> ok = w.ControlAt(file->id, IDOK))
                w.Click(*ok);
            if (!w.WaitFor([] {
                    const QWidget* modal = QApplication::activeModalWidget();
                    return modal && modal->windowTitle() == "Configure Port Settings";
                }))
                w.Fail("OK on a name of 74 bytes did not close FILE Properties");
            if (const std::optional<QPoint> ok = w.ControlAt(pick->id, IDOK))
                w.Click(*ok);
            if (!w.WaitFor(noneOpen)) {
                w.Fail("Configure Port Settings did not take the file");
                escapeAll(w);
            }
        },
        [&] {
            int changed = 0;
            accepted = RunPickPortDialog(nullptr, nullptr, data, changed);
        });
    if (said != "The file name is too long to be kept with the session: at most 74 bytes can be stored (a "
                "letter beyond ASCII takes two to four).") {
        fprintf(stderr, "the box said \"%s\" (port \"%s\")\n", said.c_str(), data.portName);
        return 21;
    }
    if (!accepted || std::string(data.portName) != "FILE:" + fits) {
        fprintf(stderr, "the session's port is \"%s\"\n", data.portName);
        return 22;
    }
    return failures == 0 ? 0 : 20;
}

TEST(SerialFileRealWindow, ANameTooLongInBytesIsRefusedWhereItIsTyped) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("FileNameTypedBeyondAscii", {desktop.Display()}, 120000), 0);
}

} // namespace
} // namespace qrt::test
