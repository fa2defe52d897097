// qrtgallery: shows every dialog template of the suite headless, saves each window as a PNG file in the
// folder given with an HTML index of all of them, and reports every control that is clipped, overlaps
// another or lies outside its window, and what else a person sees at a glance: blank tabs and buttons,
// lists headed by column numbers, empty texts, fields out of line, windows left mostly empty and Alt keys
// that two controls of one window take. Its modules
// are the shared objects of the library folder (loaded here, each with the resource table it registers) and
// the programs the build lists beside the tool (each started with QRT_GALLERY, so that it shows its own
// templates); files named on the command line replace both. A sample message box joins them. The status is 0
// when nothing is reported, 1 when something is (or a module cannot be loaded or a program gives no
// pictures), 2 for bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/ui/DialogGallery.h"

namespace {

namespace fs = std::filesystem;
using qrt::ui::GalleryWindow;

constexpr const char* kUsage =
    "usage: qrtgallery FOLDER [MODULE...]\n"
    "Shows every dialog template of the suite's modules (default: every shared object in the library\n"
    "folder and every program the build lists in qrtgallery-programs.txt), saves each window as\n"
    "FOLDER/<module>-<dialog>.png with FOLDER/index.html, and reports controls that are clipped, overlap\n"
    "each other or lie outside their window, blank tabs and buttons, lists headed by column numbers,\n"
    "empty texts, fields out of line, windows left mostly empty and Alt keys two controls take.\n";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A word for a command line of the shell, whatever it holds.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A program shows its own templates in the folder and lists them in "<program>.gallery".
bool ShowProgramDialogs(const fs::path& program, const fs::path& folder,
                        std::vector<GalleryWindow>& windows) {
    const fs::path list = folder / (program.stem().string() + ".gallery");
    fs::remove(list);
    const std::string line = "QRT_GALLERY=" + Quoted(folder.string()) + " " + Quoted(program.string()) +
                             " < /dev/null > /dev/null";
    if (std::system(line.c_str()) != 0 || !fs::exists(list))
        return false;
    for (GalleryWindow& w : qrt::ui::ParseGalleryWindows(ReadFile(list)))
        windows.push_back(std::move(w));
    return true;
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

bool WriteIndex(const fs::path& folder, const std::vector<GalleryWindow>& windows) {
    std::ofstream out(folder / "index.html");
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Dialog gallery</title>\n"
           "<style>body{font-family:sans-serif;background:#ddd}figure{display:inline-block;vertical-align:"
           "top;"
           "margin:8px;padding:8px;background:#fff}figcaption{font-size:small;max-width:640px}"
           ".problem{color:#b00}</style></head><body>\n<h1>Dialog gallery</h1>\n";
    for (const GalleryWindow& w : windows) {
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

// The suite's modules: shared objects of the library folder and the programs the build lists.
std::vector<fs::path> SuiteModules() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(GetLibraryFolder(), error))
        if (entry.path().extension() == ".so")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const fs::path bin = fs::path(GetModuleFilePath(nullptr)).parent_path();
    std::ifstream programs(bin / "qrtgallery-programs.txt");
    for (std::string name; std::getline(programs, name);)
        if (!name.empty())
            files.push_back(bin / name);
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Always headless, and so are the programs started: the pictures are the output.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path folder = fs::absolute(argv[1]);
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "qrtgallery: cannot make the folder %s\n", folder.c_str());
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i)
        files.push_back(fs::absolute(argv[i]));
    if (files.empty())
        files = SuiteModules();

    int problems = 0;
    std::vector<GalleryWindow> windows;
    for (const fs::path& file : files) {
        if (file.extension() != ".so") {
            if (!ShowProgramDialogs(file, folder, windows)) {
                std::printf("%s: gives no pictures of its dialogs\n", file.c_str());
                ++problems;
            }
            continue;
        }
        HMODULE module = LoadLibrary(file.c_str());
        if (!module) {
            std::printf("%s: cannot be loaded\n", file.c_str());
            ++problems;
            continue;
        }
        for (GalleryWindow& w : qrt::ui::ShowModuleDialogs(module, folder.string()))
            windows.push_back(std::move(w));
    }
    windows.push_back(qrt::ui::ShowSampleMessageBox(folder.string()));
    // A program that pictures a template of its resource library as it shows it (a wizard's page in the
    // wizard) replaces the library's own picture of that template.
    std::set<std::string> pictured;
    for (const GalleryWindow& w : windows)
        if (!w.shows.empty())
            pictured.insert(w.shows);
    std::erase_if(windows, [&pictured](const GalleryWindow& w) {
        return w.shows.empty() && pictured.count(w.module + " " + w.name) != 0;
    });

    for (const GalleryWindow& w : windows)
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
