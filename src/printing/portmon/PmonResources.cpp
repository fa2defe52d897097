// The port monitor's dialog templates: the pages of the add-port wizard.
#include "printing/portmon/PmonResources.h"

#include "platform/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/ToolbarPictures.h"

#include <vector>

namespace {

// The wizard's pages: the picture at the left of every page (drawn by the page), the content beside it.
constexpr short kWizardWidth = 300, kWizardHeight = 150;
// Every wizard page starts with this owner-drawn picture at 4,4, sized 80 by 142 dialog units.
// That leaves a 4-unit margin below it in the 150-unit page. The page content begins at x = 94,
// and with a width of 200 it ends at 294, inside the 300-unit page.
#define WIZARD_PICTURE                                                                                       \
    { DialogControl::Static, IDC_WIZARD_PICTURE, nullptr, SS_OWNERDRAW, 4, 4, 80, 142 }

// The welcome page holds only the picture and a text block of 200 by 80 units. The blank line in
// the text is written as two newline characters in one string.
const DialogItem kWelcomeItems[] = {
    WIZARD_PICTURE,
    {DialogControl::Static, IDC_WELCOME_TEXT,
     "This wizard adds a port through which a printer prints on a remote system: over LPR/LPD to a "
     "print queue of the host, or through host support.\n\nClick Next to continue.",
     0, 94, 8, 200, 80},
};
// The name page stacks its label, edit, label and edit at y = 34, 46, 68 and 80. Each edit is 14
// units tall, so there are 8 units between the first edit and the description label.
const DialogItem kNameItems[] = {
    WIZARD_PICTURE,
    {DialogControl::Static, -1, "Enter a name for the new remote printer port.", 0, 94, 8, 200, 20},
    {DialogControl::Static, -1, "&Port name:", 0, 94, 34, 200, 10},
    {DialogControl::Edit, IDC_NAME_EDIT, nullptr, ES_AUTOHSCROLL | WS_TABSTOP, 94, 46, 200, 14},
    {DialogControl::Static, IDC_DESCRIPTION_LABEL, "&Description:", 0, 94, 68, 200, 10, true},
    {DialogControl::Edit, IDC_DESCRIPTION_EDIT, nullptr, ES_AUTOHSCROLL | WS_TABSTOP, 94, 80, 200, 14, true},
};
// The combo box height of 80 units includes its dropped-down list, as in any dialog template. Only
// the closed field takes the usual single-line height on the page.
const DialogItem kRemoteItems[] = {
    WIZARD_PICTURE,
    {DialogControl::Static, IDC_REMOTE_TEXT,
     "Remote Printer Name: \nEnter or choose the remote system that prints the jobs.", 0, 94, 8, 200, 30},
    {DialogControl::Static, -1, "&Remote system:", 0, 94, 44, 200, 10},
    {DialogControl::ComboBox, IDC_HOST_COMBO, nullptr,
     CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 94, 56, 200, 80},
};
// WS_GROUP on the first radio button starts the button group, and the second radio button carries
// no WS_GROUP so it joins that group. Both radio buttons are indented to x = 104, ten units right
// of the page text.
const DialogItem kProtocolItems[] = {
    WIZARD_PICTURE,
    {DialogControl::Static, -1, "How are print jobs sent to the remote system?", 0, 94, 8, 200, 20},
    {DialogControl::RadioButton, IDC_PROTOCOL_LPR, "LPR/LPD", WS_GROUP | WS_TABSTOP, 104, 34, 150, 12},
    {DialogControl::RadioButton, IDC_PROTOCOL_HSS, "Host Support", 0, 104, 50, 150, 12},
    {DialogControl::PushButton, IDC_PROTOCOL_ADVANCED, "Advanced...", WS_TABSTOP, 104, 70, 70, 14, true},
    {DialogControl::Static, IDC_PROTOCOL_NOTE, "Host support needs its connection set up with Advanced...", 0,
     94, 94, 200, 24, true},
};
// The host support page has one command edit, at the same place as the name page's first edit.
const DialogItem kHssItems[] = {
    WIZARD_PICTURE,
    {DialogControl::Static, -1, "Enter the command that prints the job on the remote system (%R names it).",
     0, 94, 8, 200, 20},
    {DialogControl::Static, -1, "&Command:", 0, 94, 34, 200, 10},
    {DialogControl::Edit, IDC_HSS_COMMAND, nullptr, ES_AUTOHSCROLL | WS_TABSTOP, 94, 46, 200, 14},
};
// The LPR page's two edits are 150 units wide. They sit at the same y positions as the name page's
// edits.
const DialogItem kLprItems[] = {
    WIZARD_PICTURE,
    {DialogControl::Static, -1, "Enter your user name on the remote system and its print queue.", 0, 94, 8,
     200, 20},
    {DialogControl::Static, -1, "&User name:", 0, 94, 34, 200, 10},
    {DialogControl::Edit, IDC_LPR_USER, nullptr, ES_AUTOHSCROLL | WS_TABSTOP, 94, 46, 150, 14},
    {DialogControl::Static, -1, "Print &queue:", 0, 94, 68, 200, 10},
    {DialogControl::Edit, IDC_LPR_QUEUE, nullptr, ES_AUTOHSCROLL | WS_TABSTOP, 94, 80, 150, 14},
};
#undef WIZARD_PICTURE
// The configuration pages give no coordinates, and their templates are built with zero width and
// height. GroupBox and GroupEnd bracket the two radio buttons, and WS_GROUP again starts the radio
// group.
const DialogItem kCfgRemoteItems[] = {
    {DialogControl::Static, -1, "&Remote system:"},
    {DialogControl::ComboBox, IDC_CFG_HOST, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL},
    {DialogControl::GroupBox, -1, "Printing system"},
    {DialogControl::RadioButton, IDC_CFG_LPR, "LPR/LPD", WS_GROUP},
    {DialogControl::RadioButton, IDC_CFG_HSS, "Host Support"},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDC_CFG_ADVANCED, "&Advanced...", 0, 0, 0, 0, 0, true},
};
const DialogItem kCfgHssItems[] = {
    {DialogControl::Static, -1, "&Command:"},
    {DialogControl::Edit, IDC_CFG_COMMAND, nullptr, ES_AUTOHSCROLL},
};
const DialogItem kCfgLprItems[] = {
    {DialogControl::Static, -1, "&User name:"},
    {DialogControl::Edit, IDC_CFG_USER, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, -1, "Print &queue:"},
    {DialogControl::Edit, IDC_CFG_QUEUE, nullptr, ES_AUTOHSCROLL},
};

// Each wizard page is a WS_CHILD template of 300 by 150 units built from its item array. The three
// configuration templates further down use the same builder with zero size.
const DialogTemplate kWelcome =
    MakeDialogTemplate("Add New Remote Printer Port", WS_CHILD, kWizardWidth, kWizardHeight, kWelcomeItems);
const DialogTemplate kName = MakeDialogTemplate("Name", WS_CHILD, kWizardWidth, kWizardHeight, kNameItems);
const DialogTemplate kRemote =
    MakeDialogTemplate("Remote System", WS_CHILD, kWizardWidth, kWizardHeight, kRemoteItems);
const DialogTemplate kProtocol =
    MakeDialogTemplate("Printing Protocol", WS_CHILD, kWizardWidth, kWizardHeight, kProtocolItems);
const DialogTemplate kHss =
    MakeDialogTemplate("Host Support Configuration", WS_CHILD, kWizardWidth, kWizardHeight, kHssItems);
const DialogTemplate kLpr =
    MakeDialogTemplate("LPR/LPD Configuration", WS_CHILD, kWizardWidth, kWizardHeight, kLprItems);
const DialogTemplate kCfgRemote = MakeDialogTemplate("Remote System", WS_CHILD, 0, 0, kCfgRemoteItems);
const DialogTemplate kCfgHss = MakeDialogTemplate("Host Support", WS_CHILD, 0, 0, kCfgHssItems);
const DialogTemplate kCfgLpr = MakeDialogTemplate("LPR/LPD", WS_CHILD, 0, 0, kCfgLprItems);

// The wizard picture (bitmap 132): a PC and a printer of a remote system joined by the network, on a
// blue ground whose colour fills the rest of the picture's frame.
std::vector<unsigned char> WizardPicture() {
    // The picture is 96 by 160 pixels, which gives 15360 entries in the pixel vector.
    constexpr int kWidth = 96, kHeight = 160;
    constexpr COLORREF kGround = RGB(16, 64, 128);
    // Every pixel starts in the ground colour, so any area that no fill covers stays blue.
    std::vector<COLORREF> pixels(static_cast<size_t>(kWidth * kHeight), kGround);
    // fill colours the half-open rectangle from left to right and from top to bottom. For example,
    // fill(20, 20, 76, 58) covers 56 by 38 pixels. There is no bounds check, so x must stay within
    // 0 to 96 and y within 0 to 160.
    const auto fill = [&](int left, int top, int right, int bottom, COLORREF colour) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                pixels[static_cast<size_t>(y * kWidth + x)] = colour;
    };
    fill(20, 20, 76, 58, RGB(200, 200, 200)); // the PC's screen
    fill(24, 24, 72, 54, RGB(0, 128, 128));
    fill(40, 58, 56, 64, RGB(200, 200, 200));
    fill(28, 64, 68, 70, RGB(200, 200, 200));
    fill(46, 70, 50, 100, RGB(255, 220, 80)); // the network
    fill(18, 98, 78, 102, RGB(255, 220, 80));
    // The printer is drawn in order: paper in, then body, then paper out. The grey body covers the
    // lower two rows of the first paper (120 to 122). The output paper then overdraws the body's
    // last rows, 138 to 142.
    fill(30, 112, 66, 122, RGB(255, 255, 255)); // the remote printer
    fill(16, 120, 80, 142, RGB(90, 100, 110));
    fill(26, 138, 70, 150, RGB(255, 255, 255));
    return EncodeBitmapFile(pixels, kWidth, kHeight);
}
// The picture is encoded once during static initialisation. kEntries is defined later in this
// file, so it is initialised after this vector, and its data() pointer is already valid when the
// table is built.
const std::vector<unsigned char> kWizardPicture = WizardPicture();

// Each entry pairs a resource type and a numeric id with a byte pointer and a byte length. The
// bitmap entry points at the encoded picture; each dialog entry points at its whole DialogTemplate
// object, with sizeof as its length.
const ResourceEntry kEntries[] = {
    {RT_BITMAP, MAKEINTRESOURCE(IDB_WIZARD_PICTURE), kWizardPicture.data(), kWizardPicture.size()},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_WELCOME), &kWelcome, sizeof kWelcome},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_NAME), &kName, sizeof kName},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_REMOTE), &kRemote, sizeof kRemote},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_PROTOCOL), &kProtocol, sizeof kProtocol},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_HSS), &kHss, sizeof kHss},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ADD_LPR), &kLpr, sizeof kLpr},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_CFG_REMOTE), &kCfgRemote, sizeof kCfgRemote},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_CFG_HSS), &kCfgHss, sizeof kCfgHss},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_CFG_LPR), &kCfgLpr, sizeof kCfgLpr},
};
// The entry count is computed from the array, which gives 10, so adding or removing an entry needs
// no count to be edited.
const ModuleResources kResources = {nullptr, 0, kEntries, sizeof kEntries / sizeof kEntries[0]};

} // namespace

QRT_MODULE_RESOURCES(kResources)
