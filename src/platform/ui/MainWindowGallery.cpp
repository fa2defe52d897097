// The gallery's main windows: built by the program's own code, shown, pictured, checked and destroyed.
#include "platform/ui/MainWindowGallery.h"

#include <filesystem>

#include "platform/Module.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/LayoutCheck.h"

namespace qrt::ui {

namespace {

namespace fs = std::filesystem;

struct MainWindowSample {
    const GalleryMainWindow* owner;
    CString name;
    std::function<CWnd*(const CString&)> build;
};

std::vector<MainWindowSample>& MainWindowSamples() {
    static std::vector<MainWindowSample> samples;
    return samples;
}

} // namespace

GalleryMainWindow::GalleryMainWindow(const char* name, std::function<CWnd*(const CString&)> build) {
    MainWindowSamples().push_back({this, name, std::move(build)});
}

GalleryMainWindow::~GalleryMainWindow() {
    std::erase_if(MainWindowSamples(), [this](const MainWindowSample& sample) { return sample.owner == this; });
}

std::vector<GalleryWindow> ShowMainWindows(const CString& folder) {
    std::vector<GalleryWindow> windows;
    const CString program = fs::path(GetModuleFilePath(nullptr)).stem().string();
    for (const MainWindowSample& sample : MainWindowSamples()) {
        GalleryWindow shown;
        shown.module = program;
        shown.name = sample.name;
        ResetAutomation();
        CWnd* window = sample.build(folder);
        if (window && window->m_hWnd) {
            window->ShowWindow(SW_SHOW);
            window->UpdateWindow();
            // The bars' buttons and panes take their states when the program is idle.
            ProcessPendingEvents();
            if (CWinApp* app = AfxGetApp())
                for (LONG count = 0; app->OnIdle(count); ++count) {
                }
            ProcessPendingEvents();
            char caption[256] = {};
            ::GetWindowText(window->m_hWnd, caption, static_cast<int>(sizeof caption));
            shown.caption = caption;
            RECT r{};
            ::GetWindowRect(window->m_hWnd, &r);
            shown.width = r.right - r.left;
            shown.height = r.bottom - r.top;
            shown.picture = shown.module + "-" + shown.name + ".png";
            if (!SaveWindowImage(window->m_hWnd, (fs::path(folder) / shown.picture).string()))
                shown.problems.push_back("the picture cannot be saved");
            for (const CString& problem : CheckWindowLayout(window->m_hWnd))
                shown.problems.push_back(problem);
            for (const CString& problem : CheckWindowLooks(window->m_hWnd))
                shown.problems.push_back(problem);
            window->DestroyWindow();
            ProcessPendingEvents();
        } else {
            shown.problems.push_back("the window does not come up");
        }
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == window)
            app->m_pMainWnd = nullptr;
        for (const CString& failure : AutomationFailures())
            shown.problems.push_back(failure);
        ResetAutomation();
        windows.push_back(std::move(shown));
    }
    return windows;
}

} // namespace qrt::ui
