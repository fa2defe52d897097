// The session document: the "&Components..." command.
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/CdlgTEFileComponents.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/document/IConfigToolbarHost.h"

void CZnltermDoc::OnComponents() {
    // The rules editor holds the rules in its own file until it ends.
    if (!GetRulesEditorFile().empty()) {
        TellRulesEditorOpen();
        return;
    }
    CdlgTEFileComponents dialog(*this, AfxGetMainWnd());
    if (dialog.DoModal() != IDOK)
        return;
    SetModifiedFlag(TRUE);
    // A toolbar read from a file is what the configurable toolbar shows from now on.
    if (dialog.IsToolbarReloaded())
        if (IConfigToolbarHost* host = GetConfigToolbarHost())
            host->RecreateConfigToolBar(this, TRUE);
    UpdateAllViews(nullptr);
}
