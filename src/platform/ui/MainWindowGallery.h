// Pictures of the programs' main windows for the gallery (qrtgallery): the frame with its menu bar,
// toolbars, status bar and view, as a person sees it once the program has started. Start-up itself can
// connect, listen or ask questions, which a gallery run must not: a program registers beside its frame how
// to build that window with its own frame, document and view classes and resources, leaving out what
// connects or asks. The gallery shows the window, pictures it as "<program>-<name>.png", checks it like a
// dialog and destroys it; a window that opens a dialog on the way is reported.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/DialogGallery.h"

class CWnd;

namespace qrt::ui {

class GalleryMainWindow {
public:
    // `build` makes the window and returns it (the program's main window, not yet shown); null when it
    // cannot be made. Sample files it needs go into `folder`, the gallery's own.
    GalleryMainWindow(const char* name, std::function<CWnd*(const CString& folder)> build);
    // A main window that runs modally (a dialog, a wizard): `run` shows it as the program does; it is
    // pictured and checked once its loop runs (a wizard or sheet on each of its pages, the further ones as
    // "<name>-<page number>"), then cancelled.
    struct Modal {};
    GalleryMainWindow(const char* name, Modal, std::function<void(const CString& folder)> run);
    GalleryMainWindow(const GalleryMainWindow&) = delete;
    GalleryMainWindow& operator=(const GalleryMainWindow&) = delete;
    ~GalleryMainWindow();
};

// Every main window the program registered, in the order of registration.
std::vector<GalleryWindow> ShowMainWindows(const CString& folder);

} // namespace qrt::ui
