// A container's item: an object of another program of the suite (its server) that lives in the
// container's document and is edited in place in one of its views. The item has a site window in the
// view that the server's window is put into; while the server is active the server's menus are merged
// into the container's frame and its toolbars built there (below the container's own); the
// conversation with the server goes over an InPlaceChannel (OleInPlace.h).
//
// Usage rules: items are owned by the container's document, on the user-interface thread. Listen opens
// the channel whose name the server is started with; the server then asks for the site and the item
// shows it. DeactivateUI (Escape in the server, a click on the view, a command of the container's own)
// hides the site and gives the frame its own menu back; ActivateUI shows it again. OpenOwnWindow sends
// the server back to a window of its own. While the server shows a modal window the frame (with the
// merged bars) takes no input, and the server's takes none while the container shows one. Destroying the
// item restores the frame. The container's frame asks the active item first in its command routing
// (OnCmdMsg).
// An embedded object keeps its server's ProgID, its type's name and its data (the server's file), which
// the container's file holds (Serialize: the framework's item as the container files write it). Run
// starts the server on a temporary copy of the data and activates the object in place; CheckServer, at
// idle time, takes in what the server saved and notices its end. While it does not run, the object draws
// its picture (Draw) at its place in the view (OnGetItemPosition): the last picture its server sent, or a
// frame with its type's name.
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
namespace qrt::ui {
class ItemFile;
}

class COleClientItem : public CObject {
    DECLARE_DYNAMIC(COleClientItem)

public:
    // Merged commands of the server are given ids from here on in the container's frame; the last one
    // is the container's own "back to the server's own window".
    static constexpr UINT kMergedCommandFirst = 0x6F00;
    static constexpr UINT kMergedCommandLast = 0x6FFE;
    static constexpr UINT kOpenOwnWindowCommand = 0x6FFF;
    // The server's toolbars in the container's frame, in the order it sent them.
    static constexpr UINT kMergedBarFirst = 0xE8F0;
    // The site's rectangle in the view: the view's client area less a margin a person can click, or the
    // size the user gave it with the server's grip, as far as the view has room.
    static constexpr int kSiteMargin = 10;

    // An item read from a file gets its view with SetView.
    explicit COleClientItem(CView* view = nullptr);
    ~COleClientItem() override;
    COleClientItem(const COleClientItem&) = delete;
    COleClientItem& operator=(const COleClientItem&) = delete;

    // Opens the channel; name gives out what the server is to connect to. FALSE when it cannot be made.
    BOOL Listen(CString& name);

    // Shown in the view, with the server's menus in the frame.
    bool IsUIActive() const { return m_bUIActive; }
    // The server is in a window of its own (the user asked for it, or it could not be put into the view).
    bool IsOpenInOwnWindow() const { return m_bOwnWindow; }
    // Whether the server has connected (and sent its menu).
    bool IsConnected() const { return m_bConnected; }

    void ActivateUI();
    // With waitForSave the server's save on the way is waited for (a bounded time), so that what follows
    // (a save of the container's document, its end) finds it in the object's file.
    void DeactivateUI(bool waitForSave = false);
    void OpenOwnWindow();
    // While the server is active in the view: gives it the keyboard focus (the container's view got it);
    // false otherwise.
    bool FocusInPlace();
    // The view changed size: the site follows.
    void OnViewSized();
    // The site's place in the view (client coordinates); empty while there is none.
    RECT GetSiteRect() const;
    // The frame's command routing asks here first: the merged commands go to the server, and a command
    // of the container's own ends the server's activation before it runs.
    BOOL OnCmdMsg(UINT id, int code, void* extra);

    // The server's toolbar of the given position in the container's frame while merged; nullptr otherwise.
    CToolBar* GetMergedBar(std::size_t index) const;

    // ---- embedded objects
    void Serialize(CArchive& ar) override;
    void SetView(CView* view);
    CView* GetView() const { return View(); }
    void SetObject(const CString& progId, const CString& typeName, std::vector<BYTE> data);
    const CString& GetProgId() const { return m_strProgId; }
    const CString& GetTypeName() const { return m_strTypeName; }
    const std::vector<BYTE>& GetData() const { return m_data; }
    // Where the object's picture stands in the view: (10, 10)-(210, 210) for the first object of a
    // document, each further one beside the one before, so that every picture can be double-clicked.
    virtual RECT OnGetItemPosition() const;
    void SetPlace(size_t index) { m_nPlace = index; }
    // Whether the server may be put into the view (else it gets a window of its own).
    virtual BOOL CanActivate() const;
    // Starts the object's server and activates the object in place (again, when it runs). FALSE when
    // the server is not registered or could not be started.
    BOOL Run();
    bool IsRunning() const { return m_hServerEnded != nullptr; }
    // Takes in the server's saves (*saved TRUE when the data changed) and notices the server's end; TRUE
    // (after OnChange) when the view is to be drawn again.
    BOOL CheckServer(BOOL* saved);
    // What a store of the container's document is to find: an object active in place saves first, and
    // the server's last save is taken in.
    void UpdateBeforeStore();
    // Ends the server; the data stays as the server last saved it.
    void Close();
    // The object's picture at its place while it is not active in place.
    void Draw(CDC* dc);
    // The object's picture in the rectangle given (logical units of the context), active or not: a frame
    // with its type's name over the picture its server sent last.
    void Draw(CDC* dc, const RECT& bounds);
    // The picture is to be drawn again (it changed, or the item was shown or hidden); the view by default.
    virtual void InvalidateItem();
    // The server's picture of the object, as it last sent it (a bitmap file's bytes); empty when none.
    const CString& GetPicture() const { return m_picture; }

protected:
    // The activation starts (before the site is shown); a container that allows one active item closes
    // the others here.
    virtual void OnActivate() {}
    // The server saved, or ended.
    virtual void OnChange() {}
    // The text of the container's command that sends the server to a window of its own.
    virtual CString OpenOwnWindowText() const;
    // The container's groups of the merged menu: by default the first popup of the frame's menu; a
    // container with an in-place menu of its own gives that (its popups come before the server's, the
    // way back to the server's own window at the end of the first).
    virtual HMENU GetContainerInPlaceMenu() const { return nullptr; }
    // Whether the item shows a picture in the view while it is not active.
    virtual bool HasPicture() const { return true; }
    // Where the site stands in the view (client coordinates, the view's client area given) until the user
    // sizes it with the server's grip: the client area less a margin a person can click.
    virtual RECT SitePlace(const RECT& client) const;
    // Whether the site is shown in the view (over the picture's place).
    bool IsSiteShown() const;
    CView* View() const;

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
    // The id in the container's frame of one of the server's commands; 0 when there are no more ids.
    UINT MergedId(UINT server);
    CFrameWnd* Frame() const;

    CView* m_pView;
    HWND m_hView;
    std::unique_ptr<qrt::ui::InPlaceChannel> m_channel;
    // The server is told while the container shows a modal window; the frame takes no input while the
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
    CString m_picture;
    size_t m_nPlace = 0;
    std::unique_ptr<qrt::ui::ItemFile> m_pFile;
    HANDLE m_hServerEnded = nullptr;
};
