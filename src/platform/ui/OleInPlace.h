// In-place activation between two programs of the suite: a server program's window put into a window of
// a container program, and the conversation between the two (the server's window, its menus and bar,
// the commands chosen in the container, sizes, activation) over a private IPC connection.
//
// Usage rules:
// - Only where the windowing system lets one program's window live in another's: X11 (also XWayland).
//   CanEmbedBetweenPrograms tells; elsewhere the server shows its own window.
// - The container opens the channel (InPlaceChannel::Listen), starts the server with the channel's name
//   after kEmbeddingSwitch, and the server connects (InPlaceChannel::Connect). Each message is a field
//   list whose first field is its verb. The handler runs on the user-interface thread; an empty list
//   tells that the peer went (or never came). Destroying the channel stops its thread and closes it.
// - The server puts its frame into the container's site with PutIntoForeignWindow (the site's id comes
//   from the container's NativeWindowOf) and takes it back into a window of its own with
//   TakeOutOfForeignWindow.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/IpcFields.h"
#include "platform/ui/CMenu.h"

class CToolBar;
class CWnd;

namespace qrt::ui {

// The server's command-line switch; the channel's name follows it as the next argument.
inline constexpr char kEmbeddingSwitch[] = "/Embedding";

// Verbs of the conversation. Server to container: its menu ("menu", then
// flags, id, text for each template line), each of its bars ("toolbar", see InPlaceToolBar), a bar
// shown or hidden ("showbar", the bar's id, 1 or 0), command states ("states", then id and state bits: 1
// enabled, 2 checked), "activate" (the server took the focus), "deactivate" (the user asked to leave it),
// "opened" (now in a window of its own), "saved" (what a deactivation saved is in the object's file),
// "resize" (width, height: the user dragged the frame's grip; the container sizes the site and answers
// with "size"), "barplace" (a bar's id, the dock bar it docks on or 0 for floating, the floating point's
// x and y: where the container puts its copy; without it a bar docks at the top beside the bars before
// it). A bar sent again under the same id replaces the container's copy.
// "menukey" (a letter: Alt with it was typed in the server and taken by nothing there; the container
// opens the menu of its menu bar that has that mnemonic, the keyboard in it), "picture" (a bitmap file's
// bytes: the object as the server draws it, which the container shows while the object is not active).
// Either way: "modal" (1 or 0: the sender shows a modal window, or no longer; the peer takes no input in
// its windows that share the user's attention meanwhile, as a program's own windows do under its dialog).
// Container to server: "inplace" (the site's native id, width,
// height, the native id of the container's top-level window: go into it, or take the focus there), "size"
// (width, height), "command" (id), "deactivated", "open" (into a window of its own), "menukeys" (the
// mnemonics of the container's menu bar as it stands while the server is active: the letters whose Alt keys
// the server passes on with "menukey").
namespace inplace {
inline constexpr char kMenu[] = "menu";
inline constexpr char kToolbar[] = "toolbar";
inline constexpr char kShowBar[] = "showbar";
inline constexpr char kStates[] = "states";
inline constexpr char kActivate[] = "activate";
inline constexpr char kDeactivate[] = "deactivate";
inline constexpr char kOpened[] = "opened";
inline constexpr char kSaved[] = "saved";
inline constexpr char kResize[] = "resize";
inline constexpr char kBarPlace[] = "barplace";
inline constexpr char kSize[] = "size";
inline constexpr char kCommand[] = "command";
inline constexpr char kDeactivated[] = "deactivated";
inline constexpr char kOpen[] = "open";
inline constexpr char kInPlace[] = "inplace";
inline constexpr char kModal[] = "modal";
inline constexpr char kMenuKey[] = "menukey";
inline constexpr char kMenuKeys[] = "menukeys";
inline constexpr char kPicture[] = "picture";
inline constexpr UINT kStateEnabled = 1;
inline constexpr UINT kStateChecked = 2;
} // namespace inplace

// Whether this program runs where windows of two programs can be put one into the other.
bool CanEmbedBetweenPrograms();
// Whether it runs on Wayland without an X server to fall back to (the case a person is told about).
bool IsWaylandWithoutX();

class InPlaceChannel {
public:
    using Handler = std::function<void(const IpcFields& message)>;
    // Opens a new channel of this process; name gives out the name the server is to connect to.
    static std::unique_ptr<InPlaceChannel> Listen(CString& name, Handler handler);
    static std::unique_ptr<InPlaceChannel> Connect(const CString& name, Handler handler);
    ~InPlaceChannel();
    InPlaceChannel(const InPlaceChannel&) = delete;
    InPlaceChannel& operator=(const InPlaceChannel&) = delete;

    // FALSE while no peer is connected or when it has gone.
    BOOL Send(const IpcFields& message);
    // Sends and waits, at most milliseconds, until a message of the reply's verb has come (its handler
    // runs later, as for any message); FALSE when it did not come or the peer went.
    BOOL SendAndWait(const IpcFields& message, const CString& reply, DWORD milliseconds);

    struct State;

private:
    explicit InPlaceChannel(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// The native id of a window (made native on the way), to hand to another program; 0 when it has none.
unsigned long long NativeWindowOf(CWnd* window);
// Puts a top-level window into a window of another program, at its top left corner and of the size
// given, and shows it there; FALSE when the windowing system cannot.
BOOL PutIntoForeignWindow(CWnd* window, unsigned long long foreignParent, int width, int height);
// Gives the window back to the desktop as a top-level window of its own, shown.
void TakeOutOfForeignWindow(CWnd* window);
// Whether the window lives in another program's window now.
bool IsInForeignWindow(CWnd* window);
// The windows of this program that come up on their own (dialogs, message boxes) while one of its windows
// lives in a foreign window belong to the top-level window of the other program given, and the desktop's
// manager keeps them over it; 0 ends that.
void OwnWindowsBelongTo(unsigned long long foreignTopLevel);
// Gives the keyboard focus to the window's top-level window (also one that lives in a foreign window).
void ActivateTopLevel(CWnd* window);
// Gives the keyboard focus to the window of another program shown inside this window; false when none
// is shown there.
bool FocusForeignChild(CWnd* window);
// Whether the keyboard focus is on a window that holds this one, which lives shown in a foreign window:
// the desktop's manager gave it to the container's window (a dialog of this program closed, the
// container's title bar was clicked) while this program is meant to have it.
bool FocusIsOnHostOf(CWnd* window);

// The mnemonics of the menus of the window's menu bar that can be opened, lower case, one letter or digit
// each.
CString MenuBarMnemonics(CWnd* frame);
// Opens the menu of the window's menu bar whose mnemonic is the letter given, with the keyboard in it and
// its first item chosen, as Alt with that letter does in the window itself; FALSE when no menu has it.
// The keyboard goes back where it was when the menu closes.
BOOL OpenMenuOfMnemonic(CWnd* frame, char mnemonic);
// Alt with one of the letters given, typed in the window's top-level window and taken by no window there
// (as a menu bar's mnemonics are), runs the handler with that letter; an empty list ends it.
void SetMenuKeys(CWnd* window, const CString& letters, std::function<void(char)> handler);

// Tells when this program starts showing a modal window (a dialog's, a message box's) and when it shows
// none any more; the handler runs on the user-interface thread after the change, once per change.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(bool modal)> handler);
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;
    // Whether a modal window of this program is shown now.
    static bool IsModal();

    class Filter;

private:
    std::unique_ptr<Filter> m_filter;
};

// One line of a menu template whose text it keeps.
struct MenuLine {
    UINT flags = 0;
    UINT id = 0;
    CString text;
};
// A menu's template lines as the "menu" message carries them (flags, id, text each), and back: FALSE for
// fields from fields[first] on that are not such lines. Each item's id passes through mapId.
void AppendMenuTemplate(const MenuTemplate& menu, IpcFields& fields);
bool MenuLinesFromFields(const IpcFields& fields, size_t first, const std::function<UINT(UINT)>& mapId,
                         std::vector<MenuLine>& lines);
// The lines of a menu's popup at a position (the popup's own line, its items, its end), as a template
// would hold them; nothing when there is no popup there.
void AppendPopupLines(HMENU menu, int position, std::vector<MenuLine>& lines);
// A menu made from template lines; FALSE when it cannot be made.
BOOL LoadMenuLines(CMenu& menu, const std::vector<MenuLine>& lines);

// One of the server's toolbars, built by the container in its own frame. The "toolbar" message carries
// the bar's id, title, shown (1 or 0), button width and height, the bytes of its bitmap resource, then
// the command (0 a separator) and "prompt\ntip" of each button.
struct InPlaceToolBar {
    struct Button {
        UINT command = 0;
        CString prompt;
    };
    UINT barId = 0;
    CString title;
    bool shown = true;
    UINT buttonWidth = 16;
    UINT buttonHeight = 15;
    CString picture;
    std::vector<Button> buttons;
};
// A bar of this program's resources: the buttons of the commands given, their pictures from the bitmap
// resource and their prompts from the string table; FALSE without the bitmap.
bool ToolBarFromCommands(UINT bitmap, const UINT* commands, std::size_t count, InPlaceToolBar& bar);
// The same from a toolbar resource and its bitmap of the same number.
bool ToolBarFromResource(UINT resource, InPlaceToolBar& bar);
void AppendToolBar(const InPlaceToolBar& bar, IpcFields& fields);
// FALSE for fields from fields[first] on that are not a bar. Each button's command passes through mapId.
bool ToolBarFromFields(const IpcFields& fields, size_t first, const std::function<UINT(UINT)>& mapId,
                       InPlaceToolBar& bar);
// Gives a created toolbar the bar's buttons, pictures, prompts and title; FALSE for a picture that is not
// a bitmap.
BOOL LoadInPlaceToolBar(CToolBar& toolbar, const InPlaceToolBar& bar);

} // namespace qrt::ui
