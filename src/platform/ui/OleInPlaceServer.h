// The server's half of in-place activation between two programs (OleInPlace.h): a program started with
// kEmbeddingSwitch and a channel puts its main frame into the container's site when asked, without its
// own menu bar and with its own bars hidden; its in-place menu (if it has one) and its in-place bars go
// to the container to be merged into the container's frame; the commands chosen there come back and are
// carried out here, and their states are sent whenever they change. A bar changed or shown anew while the
// program runs is sent again. In place, a grip in the frame's lower right corner lets the user resize the
// frame: the container sizes its site, and the frame follows. While either program shows a modal
// window, the other takes no input in its windows (the container's frame and bars, the server's frame). A
// bar's toggle command shows and hides the bar in the container. Escape or the like asks the container to
// deactivate the server; the container may tell it that it was deactivated, and ask for the server's own
// window and back.
//
// Usage rules: one per program, on the user-interface thread, made after the frame. Start connects; without
// a channel, or when the container cannot be reached, the program shows its own window as usual. Call
// UpdateStates at idle time. Only the commands of the in-place menu and bars are taken from the container,
// and only while they are enabled.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/IpcFields.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWndPtr.h"
#include "platform/ui/OleInPlace.h"

class CControlBar;
class CFrameWnd;
class COleResizeBar;

namespace qrt::ui {

// One of the server's in-place bars: what the container builds, the frame's own bar whose visibility it
// starts with (none: shown), and the command that shows and hides it in place (0: none).
struct InPlaceServerBar {
    InPlaceToolBar bar;
    CControlBar* own = nullptr;
    UINT toggleCommand = 0;
};

class InPlaceServer {
public:
    InPlaceServer();
    virtual ~InPlaceServer();
    InPlaceServer(const InPlaceServer&) = delete;
    InPlaceServer& operator=(const InPlaceServer&) = delete;

    // The frame's bars that are hidden while it is in place, as they are at the time asked (a frame may
    // make bars anew).
    using OwnBars = std::function<std::vector<CControlBar*>()>;
    // Connects to the container and sends it the menu (none: the container keeps its own) and the bars.
    // FALSE when the container cannot be reached.
    BOOL Start(const CString& channel, CFrameWnd* frame, const MenuTemplate* menu,
               std::vector<InPlaceServerBar> bars, OwnBars ownBars);
    // Whether the frame lives in the container's window now.
    bool IsInPlace() const { return m_bInPlace; }
    // Sends the states of the in-place commands when they changed, and takes the keyboard back from the
    // container's window while active in place (at idle time).
    void UpdateStates();
    // The user asked to leave in-place activation.
    void RequestDeactivate();
    // Shows the frame's own bars as they were before it went in place, or hides them for the container's
    // sake, remembering how they stood.
    void ShowOwnBars(bool show);
    // The bar of that id changed (a bar not sent before joins): the container builds its copy anew.
    void UpdateBar(const InPlaceToolBar& bar);
    // Shows or hides the in-place bar of that id in the container's frame.
    void ShowBar(UINT barId, bool shown);
    // The object's picture as this program draws it (a bitmap file's bytes), which the container shows while
    // the object is not active.
    void SendPicture(const CString& picture);
    // Where the container puts its copy of the bar: docked on the dock bar given (the top one: beside the
    // bars before it), or floating at the point given when dockBarId is 0.
    void PlaceBar(UINT barId, UINT dockBarId, POINT floatPoint);
    // Runs when the frame is back in a window of its own, its own bars shown as they were.
    void SetOwnWindowHandler(std::function<void()> handler) { m_onOwnWindow = std::move(handler); }
    // Runs when the container has deactivated the server (a click outside it, a command of its own); the
    // container is told "saved" after it.
    void SetDeactivatedHandler(std::function<void()> handler) { m_onDeactivated = std::move(handler); }
    // Runs when the container has gone, in place of going on in a window of its own (a program whose
    // work lives only in the container's object ends with it).
    void SetContainerGoneHandler(std::function<void()> handler) { m_onContainerGone = std::move(handler); }
    // Puts the frame in a window of its own, shown, with its own menu and bars as they were.
    void GoToOwnWindow();

    // The program's server while it has one.
    static InPlaceServer* Current();

private:
    void OnMessage(const IpcFields& message);
    void GoInPlace(unsigned long long site, int width, int height);
    void TakeFocus();
    void SetContainerModal(bool modal);
    void SendBar(const InPlaceToolBar& bar);
    void ShowGrip(bool show);
    InPlaceServerBar* BarOfToggle(UINT id);

    std::unique_ptr<InPlaceChannel> m_channel;
    // The program may end its frame before the server (its Exit, a close from the container): the channel
    // and idle passes then find none.
    CWndPtr<CFrameWnd> m_pFrame;
    const MenuTemplate* m_pMenu = nullptr;
    HMENU m_hOwnMenu = nullptr;
    bool m_bInPlace = false;
    // Active in place: shown in the container's site with the keyboard, until the container deactivates it.
    bool m_bActive = false;
    unsigned long long m_site = 0;
    std::map<UINT, UINT> m_states;
    std::vector<InPlaceServerBar> m_bars;
    OwnBars m_ownBarList;
    // Whether each of the frame's own bars was shown when it went in place.
    std::vector<std::pair<CControlBar*, bool>> m_ownBars;
    std::function<void()> m_onDeactivated;
    std::function<void()> m_onOwnWindow;
    std::function<void()> m_onContainerGone;
    // The last message each bar went with, so that an unchanged bar is not built again.
    std::map<UINT, IpcFields> m_sentBars;
    std::map<UINT, IpcFields> m_sentPlaces;
    std::unique_ptr<COleResizeBar> m_grip;
    // The container is told while this program shows a modal window; the frame takes no input while the
    // container shows one.
    std::unique_ptr<ModalWatch> m_modalWatch;
    bool m_bContainerModal = false;
};

} // namespace qrt::ui
