// The gallery's main windows: built by the program's own code, shown, pictured, checked and destroyed.
#include "platform/ui/MainWindowGallery.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/Module.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/LayoutCheck.h"

namespace qrt::ui {

namespace {

namespace fs = std::filesystem;

// One registered sample, tied by `owner` to the GalleryMainWindow that added it so that its
// destructor can take it out again. Each constructor sets exactly one of `build` and `run`, and
// ShowMainWindows takes a set `run` as the mark of a modal sample.
struct MainWindowSample {
    const GalleryMainWindow* owner;
    CString name;
    std::function<CWnd*(const CString&)> build;
    std::function<void(const CString&)> run; // a modal one
};

// A function-local static, so GalleryMainWindow objects built during static initialisation in
// other files find the vector already constructed, whatever order those files initialise in.
std::vector<MainWindowSample>& MainWindowSamples() {
    static std::vector<MainWindowSample> samples;
    return samples;
}

} // namespace

GalleryMainWindow::GalleryMainWindow(const char* name, std::function<CWnd*(const CString&)> build) {
    MainWindowSamples().push_back({this, name, std::move(build), {}});
}

GalleryMainWindow::GalleryMainWindow(const char* name, Modal, std::function<void(const CString&)> run) {
    MainWindowSamples().push_back({this, name, {}, std::move(run)});
}

GalleryMainWindow::~GalleryMainWindow() {
    // Removes every entry this object registered. Copying is deleted, so no other object can share
    // this owner pointer.
    std::erase_if(MainWindowSamples(), [this](const MainWindowSample& sample) { return sample.owner == this; });
}

namespace {

// Pictures and checks a window that is up and settled.
void Record(HWND window, GalleryWindow& shown, const CString& folder) {
    // A caption longer than 255 characters is cut to fit the buffer.
    char caption[256] = {};
    ::GetWindowText(window, caption, static_cast<int>(sizeof caption));
    shown.caption = caption;
    RECT r{};
    ::GetWindowRect(window, &r);
    shown.width = r.right - r.left;
    shown.height = r.bottom - r.top;
    // The picture name is set before saving, so a failed save leaves a name and its own problem.
    // An empty name later means only that Record never ran for this window.
    shown.picture = shown.module + "-" + shown.name + ".png";
    if (!SaveWindowImage(window, (fs::path(folder) / shown.picture).string()))
        shown.problems.push_back("the picture cannot be saved");
    for (const CString& problem : CheckWindowLayout(window))
        shown.problems.push_back(problem);
    for (const CString& problem : CheckWindowLooks(window))
        shown.problems.push_back(problem);
    for (const CString& problem : CheckWindowAltKeys(window))
        shown.problems.push_back(problem);
}

// Builds the window, shows it with its bars updated as when the program is idle, records it and
// destroys it.
void ShowFrame(const MainWindowSample& sample, GalleryWindow& shown, const CString& folder) {
    // A null result, or an object without a window, records nothing: the picture stays empty and
    // ShowMainWindows reports that the window does not come up.
    CWnd* window = sample.build(folder);
    if (window && window->m_hWnd) {
        window->ShowWindow(SW_SHOW);
        window->UpdateWindow();
        ProcessPendingEvents();
        // OnIdle is called with a growing count until it returns false, so bars and command states
        // are updated as in the idle loop before the picture is taken.
        if (CWinApp* app = AfxGetApp())
            for (LONG count = 0; app->OnIdle(count); ++count) {
            }
        ProcessPendingEvents();
        Record(window->m_hWnd, shown, folder);
        window->DestroyWindow();
        ProcessPendingEvents();
    }
    // Runs even when the window never got a handle, so the application keeps no pointer to a
    // window that was built here and is now gone.
    if (CWinApp* app = AfxGetApp(); app && window && app->m_pMainWnd == window)
        app->m_pMainWnd = nullptr;
}

// "<module> <template>" of a page whose template lives in another module than the program; else empty.
CString TemplateOf(const CPropertyPage* page) {
    // Only templates named by an integer resource count; a named template or a missing page gives
    // an empty text.
    if (!page || !page->m_lpszTemplateName || !IS_INTRESOURCE(page->m_lpszTemplateName))
        return {};
    const DialogTemplate* t = FindDialogTemplate(nullptr, page->m_lpszTemplateName);
    Dl_info info{};
    if (!t || !dladdr(t, &info) || !info.dli_fname)
        return {};
    const fs::path module(info.dli_fname);
    // Only a shared library counts; a template found in the executable itself gives an empty text.
    if (module.extension() != ".so")
        return {};
    // For example, a page with template 130 found in libdlg.so gives "libdlg 130".
    return module.stem().string() + " " +
           std::to_string(reinterpret_cast<UINT_PTR>(page->m_lpszTemplateName));
}

// The window as it comes up; a wizard or sheet also on each further page, as "<name>-<page number>".
std::vector<GalleryWindow> ShowModal(const MainWindowSample& sample, const GalleryWindow& first,
                                     const CString& folder) {
    // The first element is the sample's own record, which the handler fills for the window as it
    // first comes up.
    std::vector<GalleryWindow> shown{first};
    // The handler is registered before `run` and called once the modal loop runs. It ends the
    // window with IDCANCEL so that `run` returns.
    ExpectModal(ModalMatch::Any(), [&shown, folder](ModalWindow& w) {
        ProcessPendingEvents();
        Record(w.Handle(), shown.front(), folder);
        auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(w.Handle()));
        if (sheet)
            shown.front().shows = TemplateOf(sheet->GetPage(0));
        for (int page = 1; sheet && page < sheet->GetPageCount(); ++page) {
            // Each further page starts as a copy of the first page's record, caption, size and
            // picture name included, with its problems cleared. Page index 1 of sample "setup"
            // becomes "setup-2".
            GalleryWindow next = shown.front();
            next.name += "-" + std::to_string(page + 1);
            next.problems.clear();
            next.shows = TemplateOf(sheet->GetPage(page));
            if (!w.SelectPage(page)) {
                next.problems.push_back("its page cannot be shown");
            } else {
                ProcessPendingEvents();
                Record(w.Handle(), next, folder);
            }
            shown.push_back(std::move(next));
        }
        w.End(IDCANCEL);
    });
    // If `run` never opens a modal window, the handler never runs and only the first record comes
    // back, with an empty picture.
    sample.run(folder);
    return shown;
}

} // namespace

std::vector<GalleryWindow> ShowMainWindows(const CString& folder) {
    std::vector<GalleryWindow> windows;
    // The module name of every record is the stem of the executable's path.
    const CString program = fs::path(GetModuleFilePath(nullptr)).stem().string();
    for (const MainWindowSample& sample : MainWindowSamples()) {
        GalleryWindow shown;
        shown.module = program;
        shown.name = sample.name;
        // Automation is reset before and after each sample, so one sample's expectations and
        // failures never reach the next.
        ResetAutomation();
        std::vector<GalleryWindow> shownWindows;
        if (sample.run) {
            shownWindows = ShowModal(sample, shown, folder);
        } else {
            ShowFrame(sample, shown, folder);
            shownWindows.push_back(std::move(shown));
        }
        for (GalleryWindow& w : shownWindows)
            if (w.picture.empty())
                w.problems.push_back("the window does not come up");
        // Automation failures all go to the sample's first record, not to its further pages.
        for (const CString& failure : AutomationFailures())
            shownWindows.front().problems.push_back(failure);
        ResetAutomation();
        for (GalleryWindow& w : shownWindows)
            windows.push_back(std::move(w));
    }
    return windows;
}

} // namespace qrt::ui
