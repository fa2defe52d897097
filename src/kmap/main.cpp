// The keyboard mapping program qrtkmap: shows a PC and a terminal keyboard and edits key-map files.
#include "kmap/CKeyMapApp.h"

namespace {
CKeyMapApp theApp;
} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        theApp.m_arguments.push_back(argv[i]);
    return AfxWinMain(argc, argv);
}
