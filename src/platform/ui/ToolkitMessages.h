// Command-line tools speak for themselves: once QuietToolkitMessages is called, the toolkit's own
// debug, information and warning messages (a missing runtime folder when run as root, a headless
// platform's complaints) are dropped for the rest of the process; critical and fatal ones still print.
#pragma once

namespace qrt::ui {
void QuietToolkitMessages();
} // namespace qrt::ui
