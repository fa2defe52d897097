// The SSH plug-in's resources: the Configure SSH dialog, the unknown-host dialog and their strings.
#include "connections/ssh/SshResources.h"

#include "platform/Resources.h"
#include "platform/ui/DialogTemplate.h"

namespace {

// Controls of the Configure SSH dialog in order. The port edit takes digits only (ES_NUMBER) and
// scrolls when the text is wider than the box (ES_AUTOHSCROLL). The two radio buttons, the
// key-file edit and its Browse button are listed between the Authentication GroupBox entry and the
// GroupEnd entry. The legacy-protocol note has its own id, IDC_SSH_LEGACY_NOTE, rather than
// IDC_STATIC, so it can be addressed on its own.
const DialogItem kConfigItems[] = {
    {DialogControl::Static, IDC_STATIC, "TCP/IP &Port :"},
    {DialogControl::Edit, IDC_SSH_PORT, nullptr, ES_AUTOHSCROLL | ES_NUMBER},
    {DialogControl::PushButton, IDC_SSH_DEFAULT, "&Default"},
    {DialogControl::GroupBox, IDC_STATIC, "Authentication"},
    {DialogControl::RadioButton, IDC_SSH_PASSWORD, "P&assword"},
    {DialogControl::RadioButton, IDC_SSH_RSA, "&RSA Private Key"},
    {DialogControl::Edit, IDC_SSH_KEY_FILE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_SSH_BROWSE, "&Browse"},
    {DialogControl::GroupEnd, 0},
    {DialogControl::Static, IDC_SSH_LEGACY_NOTE,
     "SSH protocol version 1 is a legacy protocol with weak cryptography: use it only for hosts that offer "
     "nothing better."},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// kConfigDialog is built from kConfigItems. kEntries below registers it by address and by the size
// of the template object under IDD_SSH_CONFIG.
const DialogTemplate kConfigDialog = MakeDialogTemplate("Configure SSH", 0, 0, 0, kConfigItems);

// Items of the unknown-host prompt. OK carries BS_DEFPUSHBUTTON, so Enter selects it. The
// IDC_SSH_ADD_HOST check box is the only input control in the dialog.
const DialogItem kKnownHostsItems[] = {
    {DialogControl::Static, IDC_STATIC,
     "The Host you are connecting to is not listed in the Known Hosts file.  Do you wish to add this Host?  "
     "If "
     "not, it would be advisable to cancel this connection unless you have other means of confirming the "
     "Host's identity."},
    {DialogControl::Static, IDC_STATIC, "Do You wish to continue?"},
    {DialogControl::CheckBox, IDC_SSH_ADD_HOST, "Add this host to the Known Hosts file"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// kEntries registers this template under IDD_SSH_KNOWN_HOSTS.
const DialogTemplate kKnownHostsDialog = MakeDialogTemplate("Unknown Host", 0, 0, 0, kKnownHostsItems);

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_SSH_KEY_FILTER, "Private Key(*.key)|*.key|All files (*.*)|*.*|"},
    {IDS_SSH_KEY_TITLE, "SSH Private Key"},
    {IDS_SSH_HOST_KEY_CHANGED,
     "WARNING: the host key of '%1' is not the key stored for it in the Known Hosts file\n%2 (line %3).\n\n"
     "Someone may be intercepting this connection, or the host's key may have been replaced. The connection "
     "has been refused.\n\nIf you know that the host's key was changed, remove that line from the file and "
     "connect again."},
    {IDS_SSH_HOST_KEY_CHANGED_CAPTION, "Host Key Changed"},
};

// Each dialog is found by the RT_DIALOG type and its integer id wrapped in MAKEINTRESOURCE. Each
// entry points at its template object and gives that object's size.
const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_SSH_CONFIG), &kConfigDialog, sizeof kConfigDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_SSH_KNOWN_HOSTS), &kKnownHostsDialog, sizeof kKnownHostsDialog},
};
// Both counts are computed with sizeof from the arrays, so adding an entry to kStrings or kEntries
// needs no other change. kStrings must still be kept sorted by id, as its comment requires.
const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

// kResources is the only object handed to QRT_MODULE_RESOURCES. The string and dialog arrays reach
// it only through kResources.
QRT_MODULE_RESOURCES(kResources)
