// The menu and toolbar commands that open the option sheets, as the main frame hands them over.
#pragma once

#include "terminal/options/OptionsResources.h"

class CWnd;
class CZnltermDoc;

namespace qrt::term::options {

// Runs the option sheet of a command on the session (Terminal, Keyboard ...); FALSE when the command
// opens no sheet, there is no session or the sheet was not accepted.
BOOL RunOptionsCommand(CZnltermDoc* document, CWnd* parent, UINT command);

} // namespace qrt::term::options
