// What the real-window tests of in-place activation in the terminal's window share: the frame's menu
// titles, choosing a menu item and clicking a bar's button with real X events, and waiting for the
// keyboard focus to go to the server's window inside the terminal's.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/TerminalTestSupport.h"

class CToolBar;
class CWnd;
class CZnltermCntrItem;
class CZnltermDoc;
class CZnltermView;
class QAction;

namespace qrt::term::testing::inplace {

// The container of a real-window child: the terminal in this process on the display given, opened on a
// session file, its frame ready for a server. problem is 0, or the child's exit code for what is missing.
struct Container {
    std::unique_ptr<RunningTerminal> terminal;
    CZnltermDoc* document = nullptr;
    CZnltermView* view = nullptr;
    CWnd* frame = nullptr;
    int problem = 0;
};
Container StartContainer(const std::string& display, const std::string& session);
// A container's session file: a loopback session that does nothing at start.
void WriteContainerSession(const std::string& path);
// Edit > Insert New Object, and a double-click on the type given in the dialog's list (the dialog runs
// its own loop inside the command: a timer of that loop does the choosing). listed gets the types the
// dialog lists, whenListed runs while it shows them. 0, or the child's exit code for what failed.
int InsertNewObject(CWnd* frame, const std::string& type, std::string* listed = nullptr,
                    const std::function<void()>& whenListed = {});

std::vector<std::string> Titles(CWnd* frame);
bool HasTitle(CWnd* frame, const std::string& title);
std::string Joined(const std::vector<std::string>& titles);
// Clicks a title of the frame's menu bar and the enabled item whose text starts with item.
bool Choose(CWnd* frame, const std::string& title, const std::string& item);
// Types the keys given (Alt with a mnemonic) while the server has the keyboard; true once the frame's menu
// of that title is open with the keyboard in it (an item chosen).
bool MenuOpensByKey(CWnd* frame, const std::string& keys, const std::string& title);
// Escape in an open menu of the frame: true once the menu and the bar's title are closed and the active
// object has the keyboard again.
bool EscapeGivesKeyboardBack(CWnd* frame, CZnltermCntrItem* item);
// Clicks the button of a bar that the given test picks out.
bool ClickButton(CToolBar* bar, const std::function<bool(QAction*)>& pick);
// Whether xdotool's search with the given arguments finds a window shown on the display.
bool WindowFound(const std::string& searchArguments);
// The first window shown on the display that xdotool's search finds (its X id), or empty.
std::string VisibleWindow(const std::string& searchArguments);
// Opens the session file anew in the document, after a new session so that nothing of its objects stays
// in memory; 0 once it holds its one object, or the child's exit code for what failed.
int ReopenWithOneObject(CZnltermDoc* document, const std::string& session);
// The X window that has the keyboard focus, as xdotool reports it; 0 when it cannot tell.
unsigned long FocusedWindow();
// The title of the window the window manager made active; empty when it cannot tell.
std::string ActiveWindowName();
// Waits until the keyboard focus has gone from the terminal's own window to the server's inside it.
bool ServerHasFocus(CWnd* frame);
// Drags the grip in the lower right corner of the server's window, in the item's site, by (dx, dy) with
// the pointer; true once the site took the size the drag asked for.
bool DragServerGrip(CZnltermCntrItem* item, int dx, int dy);
// Embedding can work, the frame has room for a server and shows its own menus in the active window; 0, or
// the child's exit code for what is missing.
int ReadyForEmbedding(CWnd* frame);

// Tools > Rules Editor in the container: item gets the editor's object once it is active in place, its
// menus merged into the frame's bar. 0, or the child's exit code for what failed.
int OpenRulesEditorInPlace(const Container& container, CZnltermCntrItem*& item);
// The process ids of this process's children running the program named (a server it started).
std::vector<pid_t> ChildrenNamed(const std::string& name);
// Whether the process has ended (gone, or a zombie no one has reaped yet).
bool Ended(pid_t pid);
// Polls (bounded, without running this process's loop) until the condition holds; whether it did.
bool Within(int ms, const std::function<bool()>& condition);

} // namespace qrt::term::testing::inplace
