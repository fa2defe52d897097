// For the gallery: the ping program's main window as it starts with a host named on its command line.
#include "ping/CZNpingDlg.h"
#include "platform/ui/DialogGallery.h"

namespace {

const qrt::ui::GallerySample kMainWindow(IDD_ZNPING_DIALOG, [] {
    CZNpingDlg dialog("mainframe.example.com", "");
    dialog.DoModal();
});

} // namespace
