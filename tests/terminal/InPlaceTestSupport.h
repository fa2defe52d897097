// What the real-window tests of in-place activation in the terminal's window share: the frame's menu
// titles, choosing a menu item and clicking a bar's button with real X events, and waiting for the
// keyboard focus to go to the server's window inside the terminal's.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CToolBar;
class CWnd;
class QAction;

namespace qrt::term::testing::inplace {

std::vector<std::string> Titles(CWnd* frame);
bool HasTitle(CWnd* frame, const std::string& title);
std::string Joined(const std::vector<std::string>& titles);
// Clicks a title of the frame's menu bar and the enabled item whose text starts with item.
bool Choose(CWnd* frame, const std::string& title, const std::string& item);
// Clicks the button of a bar that the given test picks out.
bool ClickButton(CToolBar* bar, const std::function<bool(QAction*)>& pick);
// The X window that has the keyboard focus, as xdotool reports it; 0 when it cannot tell.
unsigned long FocusedWindow();
// Waits until the keyboard focus has gone from the terminal's own window to the server's inside it.
bool ServerHasFocus(CWnd* frame);
// Embedding can work, the frame has room for a server and shows its own menus in the active window; 0, or
// the child's exit code for what is missing.
int ReadyForEmbedding(CWnd* frame);

} // namespace qrt::term::testing::inplace
