// libFuzzer target for the session wizard's description file as the terminal reads it: a file of any
// content is refused or fills a new session, may save it as a session file and make a desktop shortcut.
// Every name in it is checked before use; nothing may be read outside its buffers; the file itself, not
// where the wizard makes its own, is left as it was. The terminal saves the session in whatever folder
// the file names, so inputs that name a session file outside the target's own folder (an absolute name,
// with either separator, or one that climbs out) are skipped, so that a run never writes beyond its
// private home.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "FuzzHome.h"
#include "platform/ProfileFile.h"
#include "platform/ui/Automation.h"
#include "terminal/document/CZnltermDoc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string home = qrt::fuzz::PrivateHome();
    const std::string desktop = home + "/Desktop";
    std::system(("mkdir -p '" + desktop + "'").c_str());
    setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = qrt::fuzz::FreshFolder("wizard");
    if (chdir(folder.c_str()) != 0)
        return 0;
    const std::string path = folder + "/WIZ1.TMP";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    char saved[4096] = {};
    GetPrivateProfileString("Shortcut", "Filename", "", saved, sizeof saved, path.c_str());
    const std::string name = saved;
    if (name.find_first_of("/\\") == 0 || name.find("..") != std::string::npos || name.find('~') == 0)
        return 0;
    qrt::ui::ResetAutomation();
    {
        CZnltermDoc document;
        if (document.OnNewDocument()) {
            CZnltermDoc::WizardStart start;
            start.learnMode = TRUE;
            document.ReadWizardFile(path.c_str(), start);
        }
        document.SetModifiedFlag(FALSE);
    }
    qrt::ui::ResetAutomation();
    // Only the wizard's own files (in the private temporary folder) are deleted; this one stays whole.
    std::string after;
    if (FILE* kept = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, kept)) > 0)
            after.append(buffer, got);
        std::fclose(kept);
    } else {
        __builtin_trap(); // the file was removed
    }
    if (after != std::string(reinterpret_cast<const char*>(data), size))
        __builtin_trap(); // or changed
    return 0;
}
