// The ping program's application: asks the administrator's policy, starts the sockets, and runs the
// main dialog on the host and port of its command line; the program ends when the dialog closes.
#pragma once

#include "platform/ui/CWinApp.h"

class CZNpingApp : public CWinApp {
public:
    CZNpingApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    bool m_socketsStarted = false;
};
