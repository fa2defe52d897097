// The windowing layer's own string table: the framework's prompts and default texts. A program that
// defines a string with the same number replaces it, because lookups search the program first.
#include "platform/Resources.h"
#include "platform/ui/CDocument.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/DataExchange.h"

namespace {

const ResourceString kStrings[] = {
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDP_PARSE_INT, "Please enter an integer."},
    {AFX_IDP_PARSE_REAL, "Please enter a number."},
    {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %d and %d."},
    {AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %d and %d."},
    {AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %d characters."},
    {AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
};

// Print setup: the printer and the orientation.
const DialogItem kPrintSetupItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Name:"},
    {DialogControl::ComboBox, 1139, nullptr, CBS_DROPDOWNLIST | CBS_SORT},
    {DialogControl::GroupBox, IDC_STATIC, "Orientation"},
    {DialogControl::RadioButton, 1056, "P&ortrait"},
    {DialogControl::RadioButton, 1057, "L&andscape"},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kPrintSetup = MakeDialogTemplate("Print Setup", 0, 0, 0, kPrintSetupItems);

// Print preview: the buttons in a row above the picture of the page.
const DialogItem kPreviewItems[] = {
    {DialogControl::PushButton, AFX_ID_PREVIEW_PRINT, "&Print...", 0, 4, 4, 50, 14},
    {DialogControl::PushButton, AFX_ID_PREVIEW_NEXT, "&Next Page", 0, 58, 4, 50, 14},
    {DialogControl::PushButton, AFX_ID_PREVIEW_PREV, "Pre&v Page", 0, 112, 4, 50, 14},
    {DialogControl::Static, AFX_ID_PREVIEW_NUMPAGE, "", SS_LEFT, 170, 7, 80, 10},
    {DialogControl::PushButton, IDCANCEL, "&Close", BS_DEFPUSHBUTTON, 306, 4, 50, 14},
    {DialogControl::Static, AFX_ID_PREVIEW_PAGE, nullptr, SS_OWNERDRAW, 4, 22, 352, 274},
};
const DialogTemplate kPreview = MakeDialogTemplate("Print Preview", 0, 360, 300, kPreviewItems);

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(CPrintDialog::IDD), &kPrintSetup, sizeof kPrintSetup},
    {RT_DIALOG, MAKEINTRESOURCE(AFX_IDD_PREVIEW), &kPreview, sizeof kPreview},
};

const ModuleResources kResources{kStrings, std::size(kStrings), kEntries, std::size(kEntries)};

} // namespace

QRT_MODULE_RESOURCES(kResources)
