// A program for the gallery's own test: one dialog template among its own resources, and a start that
// must not run when the gallery asks the program for its pictures.
#include <cstdio>

#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DialogTemplate.h"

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
