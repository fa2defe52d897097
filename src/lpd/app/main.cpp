// qrtlpd: the LPD print server program.
#include "lpd/app/CLpd95App.h"

qrt::lpd::CLpd95App theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
