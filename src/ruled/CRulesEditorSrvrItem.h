// The editor's side of being the rules editor of a running session: the server item of the document
// answers the open verb by announcing the editor's main window with the registered message
// "QRTQuorbis2000RulesAgentParent" (wParam 0, lParam the window), so that the session can find its
// editor; it gives the extent a container shows for the rules.
#pragma once

#include "platform/Types.h"
#include "platform/ui/WindowTypes.h"

class CRulesEditorDoc;

class CRulesEditorSrvrItem {
public:
    explicit CRulesEditorSrvrItem(CRulesEditorDoc* document) : m_pDocument(document) {}

    static constexpr int kVerbOpen = -2;
    static constexpr DWORD kAspectContent = 1;

    // Content aspect: 15000 by 5000 HIMETRIC units; FALSE for the other aspects.
    BOOL OnGetExtent(DWORD aspect, SIZE& size) const;
    // The open verb in session-rules mode broadcasts the editor's window; TRUE when it was posted.
    BOOL OnDoVerb(int verb);

private:
    CRulesEditorDoc* m_pDocument;
};
