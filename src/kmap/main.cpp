// The keyboard mapping program qrtkmap: shows a PC and a terminal keyboard and edits key-map files.
#include <cstdio>
#include <cstring>

#include "kmap/CKeyMapApp.h"

namespace {
CKeyMapApp theApp;
} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: qrtkmap [KEY-MAP-FILE]\n"
                    "Shows a PC keyboard and a terminal keyboard and edits key map files (.zzk); without a\n"
                    "file, File > New asks for the terminal keyboard.\n");
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        theApp.m_arguments.push_back(argv[i]);
    return AfxWinMain(argc, argv);
}
