// For the gallery: the wizard as it starts, on its first page, run by the program's own start-up (which
// neither connects nor asks before the wizard is up).
#include "platform/ui/CWinApp.h"
#include "platform/ui/MainWindowGallery.h"

namespace {

const qrt::ui::GalleryMainWindow kMainWindow("main", qrt::ui::GalleryMainWindow::Modal{},
                                             [](const CString&) { AfxGetApp()->InitInstance(); });

} // namespace
