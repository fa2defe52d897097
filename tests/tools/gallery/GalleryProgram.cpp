// A program for the gallery's own test: one dialog template among its own resources, a main window, one
// that is a modal dialog, one that asks a question on its way up, and a start that must not run when the
// gallery asks the program for its pictures.
#include <cstdio>

#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MainWindowGallery.h"

namespace {

const DialogItem kItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Host:"},
    {DialogControl::Edit, 321, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kDialog = MakeDialogTemplate("Program's Own", 0, 0, 0, kItems);
const ResourceEntry kEntries[] = {{RT_DIALOG, MAKEINTRESOURCE(320), &kDialog, sizeof kDialog}};
const ModuleResources kResources{nullptr, 0, kEntries, std::size(kEntries)};

CWnd* Frame(const char* title) {
    auto* frame = new CFrameWnd;
    RECT rect{0, 0, 400, 300};
    if (!frame->Create(nullptr, title, WS_OVERLAPPEDWINDOW, rect)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

const qrt::ui::GalleryMainWindow kMain("main", [](const CString&) { return Frame("Program's Main"); });
// A program whose main window is its dialog.
const qrt::ui::GalleryMainWindow kDialogMain("dialog", qrt::ui::GalleryMainWindow::Modal{}, [](const CString&) {
    CDialog dialog(320);
    dialog.DoModal();
});
const qrt::ui::GalleryMainWindow kAsking("asking", [](const CString&) {
    AfxMessageBox("Connect to the host now?", MB_YESNO);
    return Frame("Program's Asking");
});

class CGalleryProgramApp : public CWinApp {
public:
    BOOL InitInstance() override {
        std::puts("started");
        return FALSE;
    }
} theApp;

} // namespace
QRT_MODULE_RESOURCES(kResources)

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
