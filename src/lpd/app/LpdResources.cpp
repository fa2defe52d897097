// The LPD server program's strings and dialog templates.
#include "lpd/app/LpdResources.h"

#include <iterator>

#include "platform/Resources.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/FileVersion.h"
#include "utils/ToolbarPictures.h"

namespace qrt::lpd {
namespace {

// The printer list's images (bitmap 147): local printer, network printer, file, each followed by its
// unformatted form (a dark "raw" bar across the paper).
std::vector<unsigned char> PrinterImages() {
    // Six 32 by 32 pictures stand side by side in one strip 192 pixels wide and 32 high. Any pixel
    // that no fill paints keeps the magenta key colour.
    constexpr int kSize = 32, kCount = 6, kWidth = kSize * kCount;
    constexpr COLORREF kTransparent = RGB(255, 0, 255);
    // Rows are stored one after another, each 192 entries long, and picture i takes columns 32i to
    // 32i+31. For example, pixel (5, 2) of picture 3 is at index 2*192 + 96 + 5 = 485.
    std::vector<COLORREF> pixels(static_cast<size_t>(kWidth * kSize), kTransparent);
    const auto fill = [&](int image, int left, int top, int right, int bottom, COLORREF colour) {
        // Nothing here clips, so callers keep every rectangle within 0 to 32 on both axes. An x of
        // 33 in picture 1 would land in column 1 of picture 2, and a y of 32 or more would run
        // past the end of the vector.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                pixels[static_cast<size_t>(y * kWidth + image * kSize + x)] = colour;
    };
    for (int image = 0; image < kCount; ++image) {
        // Pictures come in pairs: 0 and 1 are a local printer, 2 and 3 a network printer, 4 and 5
        // a file. The odd member of each pair is the unformatted form.
        const int kind = image / 2;
        if (kind == 2) { // a file: a sheet with a folded corner
            // A dark rectangle with a white one a pixel inside it leaves a one-pixel outline. The
            // grey patch at the top right, drawn over the white, is the folded corner.
            fill(image, 7, 3, 25, 29, RGB(60, 60, 60));
            fill(image, 8, 4, 24, 28, RGB(255, 255, 255));
            fill(image, 19, 4, 24, 9, RGB(200, 200, 200));
            // This gives five text rules, at rows 11, 14, 17, 20 and 23.
            for (int line = 11; line < 26; line += 3)
                fill(image, 10, line, 21, line + 1, RGB(120, 120, 120));
        } else { // a printer: paper at the back, the body, a sheet coming out
            fill(image, 9, 3, 23, 12, RGB(255, 255, 255));
            fill(image, 3, 11, 29, 23, RGB(74, 85, 96));
            fill(image, 4, 12, 28, 15, RGB(107, 120, 133));
            fill(image, 8, 21, 24, 29, RGB(255, 255, 255));
            if (kind == 1) { // on the network: a cable to a blue node
                // The cable runs down from row 29, where the sheet ends, into a bar along the
                // bottom two rows. Both stay inside row 32.
                fill(image, 14, 29, 18, 32, RGB(30, 90, 200));
                fill(image, 4, 30, 28, 32, RGB(30, 90, 200));
            }
        }
        // The red bar is painted last, so it covers whatever lies in the top-left 12 by 6 corner.
        // On a printer this includes the corner of the back paper, columns 9 to 11 of rows 3 to 5.
        if (image % 2 == 1) // unformatted jobs
            fill(image, 0, 0, 12, 6, RGB(180, 30, 30));
    }
    // The strip is handed over with its width and height, and the bytes it returns become the
    // IDB_PRINTERS entry in kEntries.
    return EncodeBitmapFile(pixels, kWidth, kSize);
}
// This is built during static initialization, before kEntries, which is declared later in the same
// file and takes its data pointer and size. Moving it below kEntries would let that table read an
// empty vector.
const std::vector<unsigned char> kPrinterImages = PrinterImages();

// Each pair maps a string number to its text. IDS_SPOOL_NOT_EMPTY must keep its %1, because
// AskAboutStrayFiles replaces at the found position without checking. For the tips, CurrentTip
// fills %1 with the listen error only when it is present. IDS_PRODUCT and IDS_HARLOW end in a
// blank because OnAbout puts one of them directly before IDS_REMOTE_PRINT_SERVER to form the About
// title.
const ResourceString kStrings[] = {
    {IDS_CONFIG_CAPTION, "Remote Print Server Configuration"},
    {IDS_PRINTER_NAME, "Printer Name"},
    {IDS_QUEUE, "Queue"},
    {IDS_CANNOT_CREATE_DIRECTORY,
     "The spool folder '%1' cannot be made -\n%2.\nPlease enter another folder."},
    {IDS_FULL_PATH, "Please enter the full path of the spool directory"},
    {IDS_TIP_IDLE, "Remote Printer Server is idle"},
    {IDS_TIP_HELD, "Remote Printer Server is keeping jobs that a printer could not take"},
    {IDS_TIP_BUSY, "Remote Printer Server is receiving print jobs"},
    {IDS_TIP_STARTING, "Remote Printer Server is starting"},
    {IDS_TIP_NOT_LISTENING, "Remote Printer Server is not listening: %1"},
    {IDS_OLE_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_SOCKETS_FAILED, "Windows sockets initialization failed."},
    {IDS_MAPPED_NAME, "MappedName"},
    {IDS_SELECT_SPOOL_FOLDER, "Select the folder for storing temporary spool files before being printed."},
    {IDS_REMOTE_PRINT_SERVER, "Remote Print Server"},
    {IDS_NO_ENTRIES, "No entries"},
    {IDS_DUPLICATE_QUEUE, "Another printer is mapped to '%1' -\nPlease enter another name."},
    {IDS_PRINTER_REMOVED, "Printer '%1' has been removed or renamed -\nThis dialog will be closed."},
    {IDS_SPOOL_NOT_EMPTY, "Spool directory is not empty.\nDelete the contents of %1 now?"},
    {IDS_PRODUCT, "Quorbis 2007 "},
    {IDS_HARLOW, "Harlow "},
    {IDS_SHORT_PATH, "The spool directory path is too short"},
    {IDS_BAD_ADDRESS, "Please enter the address to listen on (0.0.0.0 for every address)"},
    {IDS_BAD_PORT, "Please enter a port number from 1 to 65535"},
    {IDS_NO_HOSTS, "Please enter the hosts allowed to print (* for every host)"},
    {IDS_BAD_JOB_SIZE, "Please enter the largest job in KB, from 1 to 4194303"},
    {IDS_BAD_CONTROL_SIZE, "Please enter the largest control file in KB, from 1 to 65535"},
    {IDS_BAD_CONNECTIONS, "Please enter the connection limit, from 1 to 4096"},
    {IDS_CANNOT_LISTEN, "The server cannot listen on '%1' -\n%2.\nPlease enter an address of this machine "
                        "(0.0.0.0 for every address)."},
    {IDS_QUEUE_BLANKS, "A queue name cannot hold blanks or control characters -\nPlease enter another name."},
    {IDS_BAD_LOG_FILE, "The log cannot be written to '%1' -\n%2.\nPlease enter the path of a file."},
    {IDS_CAPTION, "Quorbis 2007 Remote Printer Server"},
};

// The two font radio buttons come one after the other, followed by the Change button that goes
// with them.
const DialogItem kGeneralItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Spool Directory"},
    {DialogControl::Edit, IDC_SPOOL_PATH, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_SPOOL_BROWSE, "&Browse..."},
    {DialogControl::GroupBox, IDC_STATIC, "Font for Text Jobs"},
    {DialogControl::RadioButton, IDC_DEFAULT_FONT, "Use &Default Printer Font"},
    {DialogControl::RadioButton, IDC_CHOSEN_FONT, "Change &Printer Font"},
    {DialogControl::PushButton, IDC_CHANGE_FONT, "&Change..."},
    {DialogControl::GroupEnd, 0},
    {DialogControl::CheckBox, IDC_RUN_MINIMIZED, "Run &Minimized"},
};
// The pages of the configuration sheet are child windows with no OK or Cancel of their own, since
// the sheet supplies those buttons.
const DialogTemplate kGeneralPage = MakeDialogTemplate("General", WS_CHILD, 0, 0, kGeneralItems);

const DialogItem kPrintersItems[] = {
    {DialogControl::Static, IDC_ASSOCIATE, "Associate each printer with a queue"},
    {DialogControl::ListView, IDC_PRINTER_LIST, nullptr,
     LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER},
    {DialogControl::PushButton, IDC_PROPERTIES, "&Properties..."},
};
const DialogTemplate kPrintersPage = MakeDialogTemplate("Printers", WS_CHILD, 0, 0, kPrintersItems);

const DialogItem kQueueItems[] = {
    {DialogControl::Static, IDC_STATIC, "Printer:"},
    {DialogControl::Static, IDC_QUEUE_PRINTER, ""},
    {DialogControl::Static, IDC_STATIC, "&Queue name:"},
    {DialogControl::Edit, IDC_QUEUE_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::CheckBox, IDC_UNFORMATTED, "&Do not format received print jobs."},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// Unlike the pages, this is a box of its own with style 0, and BS_DEFPUSHBUTTON on OK makes Enter
// accept it.
const DialogTemplate kQueueDialog = MakeDialogTemplate("Printer Queue Properties", 0, 0, 0, kQueueItems);

// Each level's radio button is followed by the line that describes it.
const DialogItem kLoggingItems[] = {
    {DialogControl::CheckBox, IDC_ENABLE_LOGGING, "&Enable Remote Print Server Logging"},
    {DialogControl::GroupBox, IDC_LOG_GROUP, "Log File"},
    {DialogControl::Edit, IDC_LOG_FILE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_LOG_BROWSE, "&Browse..."},
    {DialogControl::GroupBox, IDC_LEVEL_GROUP, "Level"},
    {DialogControl::RadioButton, IDC_LOW, "&Low"},
    {DialogControl::Static, IDC_LOW_TEXT, "One line for each job sent for printing."},
    {DialogControl::RadioButton, IDC_MEDIUM, "&Medium"},
    {DialogControl::Static, IDC_MEDIUM_TEXT, "Main events: start and end, each request's queue, failures."},
    {DialogControl::RadioButton, IDC_HIGH, "&High"},
    {DialogControl::Static, IDC_HIGH_TEXT, "Details of every job and time-outs."},
};
const DialogTemplate kLoggingPage = MakeDialogTemplate("Logging", WS_CHILD, 0, 0, kLoggingItems);

// These edits take any text. The ranges users are told about are the ones in the IDS_BAD_* strings
// above, so a change to a limit belongs in both places.
const DialogItem kNetworkItems[] = {
    {DialogControl::Static, IDC_STATIC, "Listen on &address:"},
    {DialogControl::Edit, IDC_LISTEN_ADDRESS, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Port:"},
    {DialogControl::Edit, IDC_PORT, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "Allowed &hosts (* for every host):"},
    {DialogControl::Edit, IDC_ALLOWED_HOSTS, nullptr, ES_AUTOHSCROLL},
    {DialogControl::GroupBox, IDC_STATIC, "Limits"},
    {DialogControl::Static, IDC_STATIC, "Largest &job (KB):"},
    {DialogControl::Edit, IDC_MAX_JOB, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "Largest &control file (KB):"},
    {DialogControl::Edit, IDC_MAX_CONTROL, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "Co&nnections at once:"},
    {DialogControl::Edit, IDC_MAX_CONNECTIONS, nullptr, ES_AUTOHSCROLL},
    {DialogControl::GroupEnd, 0},
};
const DialogTemplate kNetworkPage = MakeDialogTemplate("Network", WS_CHILD, 0, 0, kNetworkItems);

// Each entry gives a resource type, a number, a pointer to the bytes and their size. Type 16 with
// number 1 is the version slot that the About box reads through the program's file. The dialog
// entries point at templates with static storage, so their pointers stay valid for the program's
// life.
const ResourceEntry kEntries[] = {
    // The program's version, which its About box shows.
    {MAKEINTRESOURCE(16), MAKEINTRESOURCE(1), kSuiteVersionInfo, sizeof kSuiteVersionInfo},
    {RT_BITMAP, MAKEINTRESOURCE(IDB_PRINTERS), kPrinterImages.data(), kPrinterImages.size()},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PRINTERS), &kPrintersPage, sizeof kPrintersPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_GENERAL), &kGeneralPage, sizeof kGeneralPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_QUEUE), &kQueueDialog, sizeof kQueueDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_LOGGING), &kLoggingPage, sizeof kLoggingPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_NETWORK), &kNetworkPage, sizeof kNetworkPage},
};

// std::size supplies both counts, so adding a string or an entry needs no other change here.
const ModuleResources kResources{kStrings, std::size(kStrings), kEntries, std::size(kEntries)};

} // namespace
} // namespace qrt::lpd

// The macro is expanded at file scope, so the object in the unnamed namespace is named with its
// full qualified path.
QRT_MODULE_RESOURCES(qrt::lpd::kResources)
