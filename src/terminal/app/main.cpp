// qrtterm: the terminal program.
#include <string>
#include <vector>

#include "terminal/app/CZnltermApp.h"

namespace {
CZnltermApp theApp;
}

int main(int argc, char** argv) {
    theApp.m_strCommandText = CommandTextFromArguments(std::vector<std::string>(argv + 1, argv + argc));
    return AfxWinMain(argc, argv);
}
