// A module for the gallery's own test: templates with the faults its checks must report (a control
// that covers another, one whose text does not fit, one beyond the window's edge), and a sound one.
#include "platform/Resources.h"
#include "platform/ui/DialogTemplate.h"

namespace {

const DialogItem kFaultyItems[] = {
    {DialogControl::PushButton, 301, "First", 0, 10, 10, 50, 14},
    {DialogControl::PushButton, 302, "Second", 0, 40, 12, 50, 14},
    {DialogControl::CheckBox, 303, "A check box whose text is far too long for it", 0, 10, 40, 30, 10},
    {DialogControl::PushButton, 304, "Beyond", 0, 120, 60, 50, 14},
};
const DialogTemplate kFaultyDialog = MakeDialogTemplate("Faulty", 0, 150, 80, kFaultyItems);

const DialogItem kSoundItems[] = {
    {DialogControl::Static, 311, "&Name:"},
    {DialogControl::Edit, 312, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kSoundDialog = MakeDialogTemplate("Sound", 0, 0, 0, kSoundItems);

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(300), &kFaultyDialog, sizeof kFaultyDialog},
    {RT_DIALOG, MAKEINTRESOURCE(310), &kSoundDialog, sizeof kSoundDialog},
};
const ModuleResources kResources{nullptr, 0, kEntries, std::size(kEntries)};

} // namespace
QRT_MODULE_RESOURCES(kResources)
