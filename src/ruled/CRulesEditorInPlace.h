// The editor editing in place inside a container program's window (the terminal's session window): the
// main frame lives in the container's site without its own menu bar, the editor's in-place menu (4)
// goes to the container to be merged into its frame's menus, the commands chosen there come back and
// are carried out here, and the states of those commands are sent whenever they change. Escape asks the
// container to deactivate the editor; the container may ask for the editor's own window and back.
//
// Usage rules: started by the program when its command line names a channel after "/Embedding"; one per
// program, on the user-interface thread. Without a channel, or when the container cannot be reached,
// the editor shows its own window as usual.
#pragma once

#include <map>
#include <memory>

#include "platform/IpcFields.h"
#include "platform/Types.h"

class CMainFrame;
namespace qrt::ui {
class InPlaceChannel;
}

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

    static CRulesEditorInPlace* Current();

private:
    void OnMessage(const qrt::IpcFields& message);
    void GoInPlace(unsigned long long site, int width, int height);
    void GoToOwnWindow();
    void TakeFocus();

    std::unique_ptr<qrt::ui::InPlaceChannel> m_channel;
    CMainFrame* m_pFrame = nullptr;
    bool m_bInPlace = false;
    unsigned long long m_site = 0;
    std::map<UINT, UINT> m_states;
};
