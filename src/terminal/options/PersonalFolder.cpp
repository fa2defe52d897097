// The personal folder around the customisation dialogs' file dialogs (see PersonalFolder.h).
#include "terminal/options/PersonalFolder.h"

namespace qrt::term::options {
namespace {

PersonalFolderSteps& Steps() {
    static PersonalFolderSteps steps;
    return steps;
}

} // namespace

void SetPersonalFolderSteps(PersonalFolderSteps steps) {
    Steps() = std::move(steps);
}

PersonalFolderScope::PersonalFolderScope() {
    if (Steps().enter)
        Steps().enter();
}

PersonalFolderScope::~PersonalFolderScope() {
    if (Steps().leave)
        Steps().leave();
}

} // namespace qrt::term::options
