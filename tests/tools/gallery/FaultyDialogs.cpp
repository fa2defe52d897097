// A module for the gallery's own test: windows with the faults its checks must report (a control that
// covers another, one whose text does not fit, one beyond the window's edge, a blank tab, a blank
// button, a list headed by column numbers, a field out of line with its column, a text the program
// leaves empty, a window its controls mostly leave empty, two controls that take one Alt key), and a sound
// one.
#include "platform/Resources.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DialogGallery.h"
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

// A page whose title is blank.
const DialogItem kBlankTabItems[] = {
    {DialogControl::CheckBox, 331, "&Enabled"},
};
const DialogTemplate kBlankTabPage = MakeDialogTemplate("", WS_CHILD, 0, 0, kBlankTabItems);

const DialogItem kLooksItems[] = {
    {DialogControl::Static, 341, "&Host:", 0, 10, 10, 30, 8},
    {DialogControl::Edit, 342, nullptr, ES_AUTOHSCROLL, 45, 8, 100, 12},
    {DialogControl::Static, 343, "&Port:", 0, 10, 26, 30, 8},
    {DialogControl::Edit, 344, nullptr, ES_AUTOHSCROLL, 60, 24, 85, 12},
    {DialogControl::ListView, 345, nullptr, LVS_REPORT | WS_BORDER, 10, 42, 80, 30},
    {DialogControl::PushButton, 346, nullptr, 0, 100, 42, 45, 14},
};
const DialogTemplate kLooksDialog = MakeDialogTemplate("Looks", 0, 155, 80, kLooksItems);

const DialogItem kEmptyItems[] = {
    {DialogControl::PushButton, IDOK, "OK", 0, 10, 10, 50, 14},
};
const DialogTemplate kEmptyDialog = MakeDialogTemplate("Empty", 0, 250, 150, kEmptyItems);

const DialogItem kEmptyTextItems[] = {
    {DialogControl::Static, 361, "The file holds:"},
    {DialogControl::Static, 362, nullptr},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
const DialogTemplate kEmptyTextDialog = MakeDialogTemplate("Empty Text", 0, 0, 0, kEmptyTextItems);

// The program shows that dialog without setting the text its template leaves to it.
const qrt::ui::GallerySample kEmptyTextSample(360, [] {
    CDialog dialog;
    dialog.InitModalIndirect(&kEmptyTextDialog);
    dialog.DoModal();
});

const DialogItem kAltKeyItems[] = {
    {DialogControl::Static, 371, "&Name:"},
    {DialogControl::Edit, 372, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 373, "&New"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
const DialogTemplate kAltKeyDialog = MakeDialogTemplate("Alt Keys", 0, 0, 0, kAltKeyItems);

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(300), &kFaultyDialog, sizeof kFaultyDialog},
    {RT_DIALOG, MAKEINTRESOURCE(310), &kSoundDialog, sizeof kSoundDialog},
    {RT_DIALOG, MAKEINTRESOURCE(330), &kBlankTabPage, sizeof kBlankTabPage},
    {RT_DIALOG, MAKEINTRESOURCE(340), &kLooksDialog, sizeof kLooksDialog},
    {RT_DIALOG, MAKEINTRESOURCE(350), &kEmptyDialog, sizeof kEmptyDialog},
    {RT_DIALOG, MAKEINTRESOURCE(360), &kEmptyTextDialog, sizeof kEmptyTextDialog},
    {RT_DIALOG, MAKEINTRESOURCE(370), &kAltKeyDialog, sizeof kAltKeyDialog},
};
const ModuleResources kResources{nullptr, 0, kEntries, std::size(kEntries)};

} // namespace
QRT_MODULE_RESOURCES(kResources)
