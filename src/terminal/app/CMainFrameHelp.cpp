// The main frame's help commands.
#include "platform/ui/CWinApp.h"
#include "platform/ui/Help.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/appearance/FaceLiftingWizard.h"

void CMainFrame::OnHelpFinder() {
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(0, HELP_FINDER);
}

void CMainFrame::OnHelpUsing() {
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(0, HELP_HELPONHELP);
}

void CMainFrame::OnHelp() {
    // The wizard's modeless further-options window sits over a disabled frame: its F1 is not the
    // frame's.
    if (qrt::term::appearance::IsFurtherOptionsOpen())
        return;
    CWinApp* app = AfxGetApp();
    if (app && (app->m_bHelpMode || !IsWindowEnabled()))
        app->WinHelp(0, HELP_CONTENTS);
}

void CMainFrame::OnContextHelp() {
    if (CWinApp* app = AfxGetApp())
        app->m_bHelpMode = TRUE;
}
