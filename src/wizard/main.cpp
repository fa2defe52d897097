// The session wizard program qrtwizte: collects a new terminal session step by step and starts the
// terminal on it.
#include "wizard/CQrtWizTEApp.h"

namespace {
CQrtWizTEApp theApp;
} // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
