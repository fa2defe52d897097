// qrtterm: the terminal program.
#include <cstdio>
#include <string>
#include <vector>

#include "terminal/app/CZnltermApp.h"

namespace {
CZnltermApp theApp;
}

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    HidePasswordsInArguments(argc, argv);
    // Help is answered only when it is the sole argument; with any other argument beside it, the
    // program starts normally and the help word reaches the parsing below.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-help" || arguments[0] == "-h")) {
        std::fputs(TerminalCommandLineUsage().c_str(), stdout);
        return 0;
    }
    // The global application object receives the embedding channel, embedding file and command
    // text before AfxWinMain starts it; the command text is built after the embedding arguments
    // are taken out.
    TakeEmbeddingArguments(arguments, theApp.m_strEmbeddingChannel, theApp.m_strEmbeddingFile);
    theApp.m_strCommandText = CommandTextFromArguments(arguments);
    return AfxWinMain(argc, argv);
}
