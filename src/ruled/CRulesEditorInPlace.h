// The editor editing in place inside a container program's window (the terminal's session window): the
// main frame lives in the container's site without its own menu bar, the editor's in-place menu (4)
// goes to the container to be merged into its frame's menus and its two in-place toolbars to be built in
// the container's frame (its own bars are hidden meanwhile), the commands chosen there come back and
// are carried out here, and the states of those commands are sent whenever they change. View > Toolbar
// and Rule Toolbar show and hide the bars in the container. Escape asks the
// container to deactivate the editor; the container may ask for the editor's own window and back.
//
// Usage rules: started by the program when its command line names a channel after "/Embedding"; one per
// program, on the user-interface thread. Without a channel, or when the container cannot be reached,
// the editor shows its own window as usual.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/IpcFields.h"
#include "platform/Types.h"
#include "platform/ui/OleInPlace.h"

class CMainFrame;
class CToolBar;

class CRulesEditorInPlace {
public:
    CRulesEditorInPlace();
    ~CRulesEditorInPlace();

    // Connects to the container; FALSE when it cannot be reached.
    BOOL Start(const CString& channel, CMainFrame* frame);
    // Whether the frame lives in the container's window now.
    bool IsInPlace() const { return m_bInPlace; }
    // Sends the states of the in-place menu's commands when they changed (at idle time).
    void UpdateStates();
    // The user asked to leave in-place editing (Escape).
    void RequestDeactivate();
    // Shows the frame's own bars as they were before it went in place, or hides them for the container's
    // sake, remembering how they stood.
    void ShowOwnBars(bool show);

    static CRulesEditorInPlace* Current();

private:
    void OnMessage(const qrt::IpcFields& message);
    void GoInPlace(unsigned long long site, int width, int height);
    void GoToOwnWindow();
    void TakeFocus();
    void SendBars();
    // The in-place bar that a View command shows and hides; nullptr for other commands.
    qrt::ui::InPlaceToolBar* BarOfToggle(UINT id);

    std::unique_ptr<qrt::ui::InPlaceChannel> m_channel;
    CMainFrame* m_pFrame = nullptr;
    bool m_bInPlace = false;
    unsigned long long m_site = 0;
    std::map<UINT, UINT> m_states;
    std::vector<qrt::ui::InPlaceToolBar> m_bars;
    // Whether each of the frame's own bars was shown when it went in place.
    std::vector<std::pair<CToolBar*, bool>> m_ownBars;
};
