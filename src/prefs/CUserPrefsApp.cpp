// The user preferences program.
#include "prefs/CUserPrefsApp.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/SpecialFolders.h"
#include "utils/CpsUserPreferences.h"

namespace {

constexpr const char* kName = "Quorbis 2007 User Preferences";

CString ProgramFile() {
    char module[MAX_PATH] = {};
    return GetModuleFileName(nullptr, module, sizeof module) ? CString(module) : CString();
}

// Writes the entry unless it already says this, so that the desktop's cache is refreshed only when the
// program moved. A home that cannot be written keeps the program from nothing.
void RegisterDesktopEntry() {
    const CString program = ProgramFile();
    if (program.empty())
        return;
    const CString text = "[Desktop Entry]\nType=Application\nName=" + CString(kName) +
                         "\nExec=" + qrt::DesktopExecArgument(program) +
                         "\nTerminal=false\nCategories=Settings;\n";
    const std::filesystem::path folder = std::filesystem::path(GetUserDataHome()) / "applications";
    const std::filesystem::path path = folder / CUserPrefsApp::DesktopEntryName();
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream current;
        current << in.rdbuf();
        if (in && current.str() == text)
            return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (WriteFileReplacing(path.c_str(), text))
        qrt::RefreshDesktopCaches(GetUserDataHome(), false, true);
}

} // namespace

CUserPrefsApp::CUserPrefsApp() : CWinApp(kName) {}

CString CUserPrefsApp::DesktopEntryName() {
    return "quorbis-" + std::filesystem::path(ProgramFile()).stem().string() + ".desktop";
}

BOOL CUserPrefsApp::InitInstance() {
    RegisterDesktopEntry();
    ConfigureUserPreferences(nullptr);
    return FALSE;
}
