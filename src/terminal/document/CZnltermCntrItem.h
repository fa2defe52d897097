// The session's container items: the link through which the rules editor edits the session's rules in
// place, and the objects of the suite's servers embedded in the session. Either is a site window in the
// terminal view that the server program's window is put into, the server's menus merged into the
// terminal's frame and its toolbars built there (below the terminal's own) while it is active, and the
// conversation with the server (InPlaceChannel).
//
// Usage rules: items are owned by the session document, on the user-interface thread. Listen opens the
// channel whose name the server is started with; the server then asks for the site and the item shows it.
// DeactivateUI (Escape in the server, a click on the view, a command of the terminal's own) hides the
// site and gives the frame its own menu back; ActivateUI shows it again. OpenOwnWindow sends the server
// back to a window of its own. While the server shows a modal window the frame (with the merged bars)
// takes no input, and the server's takes none while the terminal shows one. Destroying the item restores
// the frame.
// An embedded object keeps its server's ProgID, its type's name and its data (the server's file), which
// the session file holds. Run starts the server on a temporary copy of the data and activates the object
// in place; CheckServer, at idle time, takes in what the server saved and notices its end. While it does
// not run, the object draws its picture at its place in the view.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/CObject.h"
#include "platform/IpcFields.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/OleInPlace.h"

class CArchive;
class CDC;
class CFrameWnd;
class CToolBar;
class CView;
class CWnd;
namespace qrt::term {
class CRulesEditorLink;
}

class CZnltermCntrItem : public CObject {
    DECLARE_SERIAL(CZnltermCntrItem)

public:
    // The kinds of item: the link through which the rules editor edits the session's rules, or another
    // object.
    enum Kind { kOther = 0, kRulesEditorLink = 1 };
    // Merged commands of the editor are given ids from here on in the terminal's frame; the last one is
    // the terminal's own "back to the editor's own window".
    static constexpr UINT kMergedCommandFirst = 0x6F00;
    static constexpr UINT kMergedCommandLast = 0x6FFE;
    static constexpr UINT kOpenOwnWindowCommand = 0x6FFF;
    // The editor's toolbars in the terminal's frame, in the order it sent them.
    static constexpr UINT kMergedBarFirst = 0xE8F0;

    // An embedded object (one read from a session file gets its view with SetView).
    CZnltermCntrItem();
    CZnltermCntrItem(CView* view, Kind kind);
    ~CZnltermCntrItem() override;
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
    // With waitForSave the server's save on the way is waited for (a bounded time), so that what follows
    // (a save of the session, its end) finds it in the object's file.
    void DeactivateUI(bool waitForSave = false);
    void OpenOwnWindow();
    // The view changed size: the site follows.
    void OnViewSized();
    // The site's place in the view (client coordinates); empty while there is none.
    RECT GetSiteRect() const;
    // The frame's command routing asks here first: the merged commands go to the editor, and a command
    // of the terminal's own ends the editor's activation before it runs.
    BOOL OnCmdMsg(UINT id, int code, void* extra);

    // The editor's toolbar of the given position in the terminal's frame while merged; nullptr otherwise.
    CToolBar* GetMergedBar(std::size_t index) const;

    // The site's rectangle in the view: the view's client area less a margin a person can click, or the
    // size the user gave it with the server's grip, as far as the view has room.
    static constexpr int kSiteMargin = 10;

    // ---- embedded objects
    void Serialize(CArchive& ar) override;
    void SetView(CView* view);
    CView* GetView() const { return View(); }
    void SetObject(const CString& progId, const CString& typeName, std::vector<BYTE> data);
    const CString& GetProgId() const { return m_strProgId; }
    const CString& GetTypeName() const { return m_strTypeName; }
    const std::vector<BYTE>& GetData() const { return m_data; }
    // Where the object's picture stands in the view: (10, 10)-(210, 210) for the first object of a
    // session, each further one beside the one before, so that every picture can be double-clicked.
    RECT OnGetItemPosition() const;
    void SetPlace(size_t index) { m_nPlace = index; }
    // Starts the object's server and activates the object in place (again, when it runs). FALSE when
    // the server is not registered or could not be started.
    BOOL Run();
    bool IsRunning() const { return m_hServerEnded != nullptr; }
    // Takes in the server's saves (*saved TRUE when the data changed) and notices the server's end; TRUE
    // when the view is to be drawn again.
    BOOL CheckServer(BOOL* saved);
    // Ends the server; the data stays as the server last saved it.
    void Close();
    // The object's picture while it is not active in place.
    void Draw(CDC* dc);

private:
    void OnMessage(const qrt::IpcFields& message);
    BOOL MakeSite();
    void PlaceSite();
    void MergeMenus();
    void SendMenuKeys();
    void RestoreMenus();
    void SetServerModal(bool modal);
    void MergeBars();
    void RemoveBars();
    // The id in the terminal's frame of one of the editor's commands; 0 when there are no more ids.
    UINT MergedId(UINT server);
    CFrameWnd* Frame() const;
    CView* View() const;

    CView* m_pView;
    HWND m_hView;
    Kind m_kind;
    std::unique_ptr<qrt::ui::InPlaceChannel> m_channel;
    // The server is told while the terminal shows a modal window; the frame takes no input while the
    // server shows one.
    std::unique_ptr<qrt::ui::ModalWatch> m_modalWatch;
    bool m_bServerModal = false;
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
    std::vector<qrt::ui::InPlaceToolBar> m_serverBars;
    std::vector<std::unique_ptr<CToolBar>> m_mergedBars;
    // Where the server wants a bar: the dock bar (0: floating) and the floating point.
    struct BarPlace {
        UINT dockBar = 0;
        POINT floatPoint{0, 0};
    };
    std::map<UINT, BarPlace> m_barPlaces;
    // The site's size the user chose by dragging the server's grip; 0 by 0 while the site fills the view.
    SIZE m_chosenSize{0, 0};

    CString m_strProgId;
    CString m_strTypeName;
    std::vector<BYTE> m_data;
    size_t m_nPlace = 0;
    std::unique_ptr<qrt::term::CRulesEditorLink> m_pFile;
    HANDLE m_hServerEnded = nullptr;
};
