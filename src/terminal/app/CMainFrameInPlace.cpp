// The main frame while the rules editor or an embedded object is active in place in the session's view:
// the server's merged commands go to it, and a command of the terminal's own takes the frame's menus back
// first.
#include "terminal/app/CMainFrame.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra) {
    if (CZnltermDoc* document = GetSessionDocument())
        if (CZnltermCntrItem* item = document->GetActiveItem()) {
            if (item->OnCmdMsg(id, code, extra))
                return TRUE;
            // The command ended the item's turn: what its server saved then is the session's before the
            // command runs.
            if (!item->IsUIActive())
                document->CheckEmbeddedItems();
        }
    return CFrameWnd::OnCmdMsg(id, code, extra);
}
