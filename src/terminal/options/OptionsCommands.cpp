// The option commands.
#include "terminal/options/OptionsCommands.h"

#include "terminal/options/CApplicationOptionsSheet.h"
#include "terminal/options/CSessionOptionsSheet.h"
#include "terminal/options/CTerminalOptionsSheet.h"
#include "terminal/options/CaptureDialogs.h"

namespace qrt::term::options {

namespace {

// The program that opens these sheets also asks Stop Capture's questions with their dialogs.
const bool kCaptureQuestionsInstalled = [] {
    // The lambda runs during this file's static initialization, so Stop Capture's dialogs are
    // installed before any option command can arrive.
    InstallCaptureQuestions();
    return true;
}();

} // namespace

BOOL RunOptionsCommand(CZnltermDoc* document, CWnd* parent, UINT command) {
    // With no session no sheet opens, and the command reads as not handled.
    if (!document)
        return FALSE;
    switch (command) {
    case ID_CONFIGURE_TERMINAL:
    case ID_TERMINAL_PROPERTIES:
    case ID_KEYBOARD_PROPERTIES:
        // These three share OnConfigureTerminal, which picks the Terminal or Keyboard page from
        // the command.
        return OnConfigureTerminal(document, parent, command);
    case ID_CONFIGURE_APPLICATION:
    case ID_APPLICATION_PROPERTIES:
        return OnConfigureApplication(document, parent, 0);
    case ID_CONFIGURE_SESSION:
        return OnConfigureSession(document, parent, 0);
    case ID_CAPTURE_PROPERTIES:
        // The numbers are Session sheet start pages: 0 for Configure Session, 2 for Capture, 3 for
        // Connection.
        return OnConfigureSession(document, parent, 2);
    case ID_CONNECTION_PROPERTIES:
        return OnConfigureSession(document, parent, 3);
    default:
        return FALSE;
    }
}

} // namespace qrt::term::options
