// The user preferences program qrtprefs.
#include "prefs/CUserPrefsApp.h"

namespace {
CUserPrefsApp theApp;
} // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
