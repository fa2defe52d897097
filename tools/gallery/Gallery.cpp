// qrtgallery: loads the modules of the suite (every shared object in the library folder, or the files
// named), shows every dialog template their resource tables hold, headless, as the layer builds it: a
// popup template as a modal dialog, a page template in a property sheet. Each window is saved as a PNG
// file in the folder given, with an HTML index of all of them and a sample message box, and checked for
// clipped, overlapping and misplaced controls. Every problem is printed; the status is 0 when there is
// none, 1 when there are problems (or a module cannot be loaded), 2 for bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutCheck.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: qrtgallery FOLDER [MODULE...]\n"
    "Shows every dialog template of the suite's modules (default: every shared object in the library\n"
    "folder), saves each window as FOLDER/<module>-<dialog>.png with FOLDER/index.html, and reports\n"
    "controls that are clipped, overlap each other or lie outside their window.\n";

struct Shown {
    std::string module;
    std::string name; // the template's number or name
    std::string caption;
    std::string picture; // file name inside the folder; empty when the window did not come up
    int width = 0;
    int height = 0;
    CStringArray problems;
};

std::string ResourceName(LPCSTR name) {
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<UINT_PTR>(name)) : std::string(name);
}

std::string ModuleName(HMODULE module) {
    return fs::path(GetModuleFilePath(module)).stem().string();
}

std::vector<std::pair<HMODULE, LPCSTR>>* g_found = nullptr;

BOOL CollectDialog(HMODULE module, LPCSTR, LPSTR name, LONG_PTR) {
    g_found->emplace_back(module, name);
    return TRUE;
}

// Texts and lists that a program fills at run time are empty in its template. A template laid out
// automatically gets samples in their place, so its picture shows how the filled window looks (and the
// window grows to them as it would for the program).
void FillSamples(const qrt::ui::ModalWindow& w, const DialogTemplate& t) {
    static const char kText[] = "A text that the program sets when it shows this window, as long as a "
                                "sentence or two of an explanation.";
    static const char kChoice[] = "A choice of ordinary length";
    static const char kColumns[] = "First\tThe second column\tThe third column, the longest of all";
    if (t.cx != 0 || t.cy != 0)
        return;
    for (std::size_t i = 0; i < t.itemCount; ++i) {
        const DialogItem& item = t.items[i];
        if (item.id == IDC_STATIC || !w.Item(item.id))
            continue;
        bool text = item.kind == DialogControl::Static && (item.style & SS_TYPEMASK) <= SS_RIGHT;
        if (text && w.GetText(item.id).empty())
            w.SendToItem(item.id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kText));
        if (item.kind == DialogControl::ComboBox && w.ItemCount(item.id) == 0)
            for (int n = 0; n < 3; ++n)
                w.SendToItem(item.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kChoice));
        if (item.kind == DialogControl::ComboBox && w.Selection(item.id) < 0)
            w.Select(item.id, 0);
        if (item.kind == DialogControl::ListBox && w.ItemCount(item.id) == 0)
            for (int n = 0; n < 3; ++n)
                w.SendToItem(item.id, LB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>((item.style & LBS_USETABSTOPS) ? kColumns : kChoice));
    }
}

// The script that records a window once its loop runs, then closes it.
qrt::ui::ModalScript Recorder(Shown& shown, const fs::path& folder, const DialogTemplate* t = nullptr) {
    return [&shown, folder, t](qrt::ui::ModalWindow& w) {
        if (t)
            FillSamples(w, *t);
        qrt::ui::ProcessPendingEvents();
        RECT r{};
        ::GetWindowRect(w.Handle(), &r);
        shown.width = r.right - r.left;
        shown.height = r.bottom - r.top;
        if (shown.caption.empty())
            shown.caption = w.Caption();
        shown.picture = shown.module + "-" + shown.name + ".png";
        if (!w.SaveImage((folder / shown.picture).string()))
            shown.problems.push_back("the picture cannot be saved");
        for (const CString& problem : qrt::ui::CheckWindowLayout(w.Handle()))
            shown.problems.push_back(problem);
        w.End(IDCANCEL);
    };
}

void Show(const DialogTemplate& t, LPCSTR name, Shown& shown, const fs::path& folder) {
    qrt::ui::ResetAutomation();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Any(), Recorder(shown, folder, &t));
    if (t.style & WS_CHILD) {
        // A page shows in a sheet of its own, as a program's sheet would hold it.
        CPropertyPage page(name);
        page.m_lpDialogTemplate = &t;
        CPropertySheet sheet((t.caption ? std::string(t.caption) : shown.name).c_str());
        sheet.AddPage(&page);
        sheet.DoModal();
        sheet.RemovePage(&page);
    } else {
        CDialog dialog(name);
        dialog.m_lpDialogTemplate = &t;
        dialog.DoModal();
    }
    if (shown.picture.empty())
        shown.problems.push_back("the window does not come up");
    for (const CString& failure : qrt::ui::AutomationFailures())
        shown.problems.push_back(failure);
    qrt::ui::ResetAutomation();
}

// A message box, to compare its font and proportions with the dialogs'.
void ShowMessageBox(Shown& shown, const fs::path& folder) {
    qrt::ui::ResetAutomation();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), Recorder(shown, folder));
    ::MessageBox(nullptr,
                 "The host closed the connection while a file was being received. The part received so far "
                 "is kept in the download folder.\n\nConnect again?",
                 "Quorbis", MB_YESNO | MB_ICONEXCLAMATION);
    for (const CString& failure : qrt::ui::AutomationFailures())
        shown.problems.push_back(failure);
    qrt::ui::ResetAutomation();
}

std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool WriteIndex(const fs::path& folder, const std::vector<Shown>& windows) {
    std::ofstream out(folder / "index.html");
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Dialog gallery</title>\n"
           "<style>body{font-family:sans-serif;background:#ddd}figure{display:inline-block;vertical-align:"
           "top;"
           "margin:8px;padding:8px;background:#fff}figcaption{font-size:small;max-width:640px}"
           ".problem{color:#b00}</style></head><body>\n<h1>Dialog gallery</h1>\n";
    for (const Shown& w : windows) {
        out << "<figure>";
        if (!w.picture.empty())
            out << "<img src=\"" << Html(w.picture) << "\" alt=\"" << Html(w.caption) << "\">";
        out << "<figcaption><b>" << Html(w.module) << " " << Html(w.name) << "</b> " << Html(w.caption)
            << " (" << w.width << "x" << w.height << ")";
        for (const CString& problem : w.problems)
            out << "<div class=\"problem\">" << Html(problem) << "</div>";
        out << "</figcaption></figure>\n";
    }
    out << "</body></html>\n";
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Always headless: the pictures are the output, not windows on a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "qrtgallery: cannot make the folder %s\n", folder.c_str());
        return 2;
    }

    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i)
        files.push_back(fs::absolute(argv[i]).string());
    if (files.empty()) {
        for (const auto& entry : fs::directory_iterator(GetLibraryFolder(), error))
            if (entry.path().extension() == ".so")
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
    }
    int problems = 0;
    std::vector<HMODULE> modules;
    for (const std::string& file : files) {
        HMODULE module = LoadLibrary(file.c_str());
        if (!module) {
            std::printf("%s: cannot be loaded\n", file.c_str());
            ++problems;
            continue;
        }
        modules.push_back(module);
    }

    std::vector<Shown> windows;
    for (HMODULE module : modules) {
        std::vector<std::pair<HMODULE, LPCSTR>> found;
        g_found = &found;
        EnumResourceNames(module, RT_DIALOG, &CollectDialog, 0);
        g_found = nullptr;
        for (const auto& [owner, name] : found) {
            const auto* t =
                static_cast<const DialogTemplate*>(LockResource(FindResource(owner, name, RT_DIALOG)));
            if (!t)
                continue;
            Shown shown;
            shown.module = ModuleName(owner);
            shown.name = ResourceName(name);
            shown.caption = t->caption ? t->caption : "";
            for (const CString& problem : CheckDialogTemplate(*t))
                shown.problems.push_back("template: " + problem);
            Show(*t, name, shown, folder);
            windows.push_back(std::move(shown));
        }
    }
    Shown box;
    box.module = "layer";
    box.name = "messagebox";
    ShowMessageBox(box, folder);
    windows.push_back(std::move(box));

    for (const Shown& w : windows)
        for (const CString& problem : w.problems) {
            std::printf("%s %s \"%s\": %s\n", w.module.c_str(), w.name.c_str(), w.caption.c_str(),
                        problem.c_str());
            ++problems;
        }
    if (!WriteIndex(folder, windows)) {
        std::fprintf(stderr, "qrtgallery: cannot write %s\n", (folder / "index.html").c_str());
        return 2;
    }
    std::printf("%zu windows in %s, %d problems\n", windows.size(), (folder / "index.html").c_str(),
                problems);
    return problems ? 1 : 0;
}
