// The editor's side of being the rules editor of a running session: the server item of the document
// answers the open verb by announcing the editor's main window with the registered message
// "QRTQuorbis2000RulesAgentParent" (wParam 0, lParam the window), so that the session can find its
// editor; it gives the extent a container shows for the rules, and the picture a container shows for
// the object while it is not active: the rules file's first embedded object, if it has one, drawn small
// in its upper left corner (the rules themselves are not drawn).
#pragma once

#include "platform/Com.h"
#include "platform/Types.h"
#include "platform/ui/WindowTypes.h"

class CDC;
class CRulesEditorDoc;

class CRulesEditorSrvrItem {
public:
    explicit CRulesEditorSrvrItem(CRulesEditorDoc* document) : m_pDocument(document) {}

    static constexpr int kVerbOpen = -2;
    static constexpr DWORD kAspectContent = 1;

    // Content aspect: 15000 by 5000 HIMETRIC units; FALSE for the other aspects.
    BOOL OnGetExtent(DWORD aspect, SIZE& size) const;
    // Draws onto the viewport the caller set: 3000 logical units across it, the document's first embedded
    // object in (10, 10)-(1010, 1010). TRUE.
    BOOL OnDraw(CDC* dc, SIZE& size);
    // The content aspect drawn by OnDraw at the screen's resolution, as a bitmap file's bytes; empty when
    // the document holds no object (nothing would be drawn).
    CString GetPicture();
    // The open verb in session-rules mode broadcasts the editor's window; TRUE when it was posted.
    BOOL OnDoVerb(int verb);

    // The standard commands a document-object container sends (group null: the standard group): 4 save
    // as and 37 unload close the document with a save question, 24 hides the toolbars, 36 is accepted;
    // anything else, and any other group, is E_NOTIMPL.
    enum : DWORD {
        OLECMDID_SAVEAS = 4,
        OLECMDID_HIDETOOLBARS = 24,
        OLECMDID_ENABLE_INTERACTION = 36,
        OLECMDID_ONUNLOAD = 37,
    };
    HRESULT OnExecOleCmd(const GUID* group, DWORD command);

private:
    CRulesEditorDoc* m_pDocument;
};
