// The user preferences program qrtprefs: opens the user preferences sheet of the utility library (the
// speech settings, the remote system names and the switches of the programs' questions), the one place
// where what those questions switch off is switched on again. It also gives the desktop an entry that
// starts it, among the desktop's settings.
#pragma once

#include "platform/ui/CWinApp.h"

class CUserPrefsApp : public CWinApp {
public:
    CUserPrefsApp();
    // Writes the desktop entry, runs the sheet and ends the program.
    BOOL InitInstance() override;

    // The entry's file name in the applications folder of the user's data home.
    static CString DesktopEntryName();
};
