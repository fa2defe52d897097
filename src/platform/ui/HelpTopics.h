// The help topics a program's windows can ask for, for the maker of the help pages: every dialog
// template and menu of the program and of the libraries and plug-ins it can show, with the identifiers
// they hold (see Help.h for what each window asks for). A program started with QRT_HELP_TOPICS set to a
// file writes them there, one a line, and ends without starting:
//
//     dialog <TAB> module <TAB> template <TAB> caption <TAB> control identifiers, space-separated
//     menu <TAB> module <TAB> menu <TAB> the popup's titles from the bar, joined by ">" <TAB> commands
//
// Titles lose their '&'; a menu's commands are those directly in that popup.
#pragma once

#include "platform/Types.h"

namespace qrt::ui {

inline constexpr char kHelpTopicsVariable[] = "QRT_HELP_TOPICS";
// What AfxWinMain does when QRT_HELP_TOPICS is set: returns 0, or 1 when the file cannot be written.
int WriteHelpTopics(const CString& file);

} // namespace qrt::ui
