// The session's container item for the rules editor editing the session's rules in place: a site window
// in the terminal view that the editor program's window is put into, the editor's menus merged into the
// terminal's frame while it is active, and the conversation with the editor (InPlaceChannel).
//
// Usage rules: one item per rules-editor link, owned by the session document, on the user-interface
// thread. Listen opens the channel whose name the editor is started with; the editor then asks for the
// site and the item shows it. DeactivateUI (Escape in the editor, a click on the view, a command of the
// terminal's own) hides the site and gives the frame its own menu back; ActivateUI shows it again.
// OpenOwnWindow sends the editor back to a window of its own. Destroying the item restores the frame.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/IpcFields.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/OleInPlace.h"

class CFrameWnd;
class CView;
class CWnd;

class CZnltermCntrItem {
public:
    // The kinds of item: the link through which the rules editor edits the session's rules, or another
    // object.
    enum Kind { kOther = 0, kRulesEditorLink = 1 };
    // Merged commands of the editor are given ids from here on in the terminal's frame; the last one is
    // the terminal's own "back to the editor's own window".
    static constexpr UINT kMergedCommandFirst = 0x6F00;
    static constexpr UINT kMergedCommandLast = 0x6FFE;
    static constexpr UINT kOpenOwnWindowCommand = 0x6FFF;

    CZnltermCntrItem(CView* view, Kind kind);
    ~CZnltermCntrItem();
    CZnltermCntrItem(const CZnltermCntrItem&) = delete;
    CZnltermCntrItem& operator=(const CZnltermCntrItem&) = delete;

    // Opens the channel; name gives out what the editor is to connect to. FALSE when it cannot be made.
    BOOL Listen(CString& name);

    Kind GetKind() const { return m_kind; }
    // Shown in the view, with the editor's menus in the frame.
    bool IsUIActive() const { return m_bUIActive; }
    // The editor is in a window of its own (the user asked for it, or it could not be put into the view).
    bool IsOpenInOwnWindow() const { return m_bOwnWindow; }
    // Whether the editor has connected (and sent its menu).
    bool IsConnected() const { return m_bConnected; }

    void ActivateUI();
    void DeactivateUI();
    void OpenOwnWindow();
    // The view changed size: the site follows.
    void OnViewSized();
    // The frame's command routing asks here first: the merged commands go to the editor, and a command
    // of the terminal's own ends the editor's activation before it runs.
    BOOL OnCmdMsg(UINT id, int code, void* extra);

    // The site's rectangle in the view: the view's client area less a margin a person can click.
    static constexpr int kSiteMargin = 10;

private:
    void OnMessage(const qrt::IpcFields& message);
    BOOL MakeSite();
    void PlaceSite();
    void MergeMenus();
    void RestoreMenus();
    CFrameWnd* Frame() const;
    CView* View() const;

    CView* m_pView;
    HWND m_hView;
    Kind m_kind;
    std::unique_ptr<qrt::ui::InPlaceChannel> m_channel;
    std::unique_ptr<CWnd> m_pSite;
    bool m_bConnected = false;
    std::vector<qrt::ui::MenuLine> m_serverLines;
    CMenu m_mergedMenu;
    HMENU m_hFrameMenu = nullptr;
    bool m_bMerged = false;
    bool m_bUIActive = false;
    bool m_bOwnWindow = false;
    bool m_bWantActive = false;
    std::map<UINT, UINT> m_idToServer;
    std::map<UINT, UINT> m_serverStates;
};
