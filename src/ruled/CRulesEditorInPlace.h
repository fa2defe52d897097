// The editor editing in place inside a container program's window (the terminal's session window): its
// in-place menu (4) goes to the container to be merged into its frame's menus and its two in-place
// toolbars to be built in the container's frame, its own bars hidden meanwhile (InPlaceServer). View >
// Toolbar and Rule Toolbar show and hide the bars in the container. When it is deactivated an object's
// changes are saved into it; the container gets the object's picture whenever it saved and then.
//
// Usage rules: started by the program when its command line names a channel after "/Embedding"; one per
// program, on the user-interface thread. Without a channel, or when the container cannot be reached,
// the editor shows its own window as usual.
#pragma once

#include "platform/Types.h"
#include "platform/ui/CWndPtr.h"
#include "platform/ui/OleInPlaceServer.h"

class CMainFrame;

class CRulesEditorInPlace : public qrt::ui::InPlaceServer {
public:
    // Connects to the container; FALSE when it cannot be reached.
    BOOL Start(const CString& channel, CMainFrame* frame);
    // Sends the container the object's picture as the document now stands (after a save, on the way out
    // of the container's view).
    void SendDocumentPicture();

    static CRulesEditorInPlace* Current();

private:
    void OnDeactivated();

    CWndPtr<CMainFrame> m_pFrame;
};
