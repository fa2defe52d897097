// The rules editor qrtruled: edits rules files, and the rules of a running session handed over by the
// terminal as one file argument.
#include "ruled/CRulesEditorApp.h"

namespace {
CRulesEditorApp theApp;
} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        theApp.m_arguments.push_back(argv[i]);
    return AfxWinMain(argc, argv);
}
