// For the gallery: the terminal's main window as a person sees it once the program has started without a
// command line: a new session, not connected, in the full frame with its menus, toolbars and status bar.
// Start-up's offers (the telnet handler, the session wizard) and its automation and DDE servers are left
// out.
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/MainWindowGallery.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "utils/Policy.h"

namespace {

const qrt::ui::GalleryMainWindow kMainWindow("main", [](const CString&) -> CWnd* {
    CZnltermApp* app = GetTerminalApp();
    TerminalMessages::Register();
    CString displayName;
    if (GetProductDisplayName(&displayName) && !displayName.empty()) {
        app->m_strSplashText = displayName + " " + LoadResourceString(nullptr, IDS_TERMINAL_EMULATOR);
        app->SetAppName(app->m_strSplashText);
    }
    app->SetRegistryKey("Corvane\\Quorbis 2007");
    app->LoadStdProfileSettings(4);
    app->m_nTemplateResource = IDR_MAINFRAME;
    app->AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CZnltermDoc),
                                               RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CZnltermView)));
    app->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr);
    app->ApplySessionColourIntensity();
    return app->m_pMainWnd;
});

} // namespace
