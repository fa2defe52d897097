// The customisation dialogs run their file dialogs, and the dialogs that name a file of an entry, in the
// user's personal session folder, and go back to the folder they were in afterwards; the folder the user
// ended in is remembered as the personal folder. The program installs the two steps (the application
// keeps the folders).
#pragma once

#include <functional>

namespace qrt::term::options {

struct PersonalFolderSteps {
    std::function<void()> enter;
    std::function<void()> leave;
};
void SetPersonalFolderSteps(PersonalFolderSteps steps);

// In the personal folder while it lives.
class PersonalFolderScope {
public:
    PersonalFolderScope();
    ~PersonalFolderScope();
    PersonalFolderScope(const PersonalFolderScope&) = delete;
    PersonalFolderScope& operator=(const PersonalFolderScope&) = delete;
};

} // namespace qrt::term::options
