// For the gallery: the program's main window as it starts, with no map open and with a terminal's key
// map open (the VT220 map of a PC keyboard, as the terminal hands it over).
#include <filesystem>

#include "keymap/CKeyMapInfo.h"
#include "kmap/CKeyMapApp.h"
#include "platform/ui/MainWindowGallery.h"

namespace {

CWnd* StartWith(const CString& file) {
    CKeyMapApp* app = KeyMapApp();
    app->m_arguments.clear();
    if (!file.empty())
        app->m_arguments.push_back(file);
    return app->InitInstance() ? app->m_pMainWnd : nullptr;
}

const qrt::ui::GalleryMainWindow kNoMap("main", [](const CString&) { return StartWith(""); });

const qrt::ui::GalleryMainWindow kMapOpen("main-map", [](const CString& folder) -> CWnd* {
    const CString file = (std::filesystem::path(folder) / "qrtkmap-sample.zzk").string();
    CKeyMapInfo map;
    if (!map.OpenDefaults("qrtvt220.dll", "VT220") || !map.SaveToFile(file.c_str()))
        return nullptr;
    return StartWith(file);
});

} // namespace
