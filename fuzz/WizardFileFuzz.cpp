// libFuzzer target for the session wizard's description file as the terminal reads it: a file of any
// content fills a new session, may save it as a session file and make a desktop shortcut, and is
// deleted. Every name in it is checked before use; nothing may be read outside its buffers. Inputs that
// name a session file outside the target's own folder (an absolute name, or one that climbs out) are
// skipped, so that a run never writes beyond its private home.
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
    if (name.find('/') == 0 || name.find("..") != std::string::npos || name.find('~') == 0)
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
    if (access(path.c_str(), F_OK) == 0)
        __builtin_trap(); // the description file must be gone
    return 0;
}
