// The rules editor qrtruled: edits rules files, and the rules of a running session handed over by the
// terminal as one file argument.
#include <cstdio>
#include <cstring>

#include "ruled/CRulesEditorApp.h"

namespace {
CRulesEditorApp theApp;
} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: qrtruled [RULES-FILE]\n"
                    "       qrtruled /SETUP\n"
                    "Edits a rules file (.zzr) of the terminal's screen rules; without a file, a new one.\n"
                    "/SETUP converts the URL recognition settings of an older release, when there are any.\n");
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        theApp.m_arguments.push_back(argv[i]);
    return AfxWinMain(argc, argv);
}
