// qrtterm: the terminal program.
#include <string>
#include <vector>

#include "terminal/app/CZnltermApp.h"

namespace {
CZnltermApp theApp;
}

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    TakeEmbeddingArguments(arguments, theApp.m_strEmbeddingChannel, theApp.m_strEmbeddingFile);
    theApp.m_strCommandText = CommandTextFromArguments(arguments);
    return AfxWinMain(argc, argv);
}
