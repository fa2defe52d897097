// The automation hook: lets a test (or a headless run) answer every dialog, property sheet, message box
// and common dialog that is about to run modally, without a person. A test queues scripts in the order
// the windows will appear; when a modal loop starts, the first script runs inside that loop with a
// ModalWindow through which it reads and sets the controls as a user would (notifications included) and
// presses buttons. A script that leaves its window open has the window cancelled; a window that finds no
// script, or a script whose match does not fit it, is cancelled at once and recorded as a failure, so
// no test ever waits for input.
//
//     qrt::ui::ExpectDialog(IDD_LOGIN, [](qrt::ui::ModalWindow& w) {
//         w.SetText(20108, "alice");
//         w.Press(IDOK);
//     });
//     qrt::ui::ExpectMessageBox(IDOK, &shownText);   // for a box the dialog will raise
//     EXPECT_EQ(dialog.DoModal(), IDOK);
//     EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
#pragma once

#include <functional>
#include <optional>

#include "platform/ui/WindowTypes.h"

namespace qrt::ui {

enum class ModalKind {
    Dialog,
    PropertySheet,
    MessageBox,
    FileDialog,
    ColorDialog,
    FontDialog,
    FolderDialog,
    PrintDialog,
    PopupMenu, // Text() lists the items' texts, one a line; Press(command) chooses one
    DragDrop,  // Press(IDOK) drops where DropAt says; Press(IDCANCEL) cancels
};

// The window of a running modal loop (or any dialog, for tests that drive modeless windows).
class ModalWindow {
public:
    ModalWindow(ModalKind kind, HWND window, int templateId = 0);

    ModalKind Kind() const { return m_kind; }
    HWND Handle() const { return m_window; }
    int TemplateId() const { return m_templateId; }
    CString Caption() const;
    // Message boxes: the text and the type word.
    CString Text() const { return m_text; }
    UINT Type() const { return m_type; }
    // Whether the window still runs.
    bool IsOpen() const;

    // Controls by identifier; in a property sheet the active page is searched first.
    HWND Item(int id) const;
    CString GetText(int id) const;
    // Replaces the text as if typed (limits and filters of the control apply; change notifications).
    bool SetText(int id, const CString& text) const;
    int GetCheck(int id) const;
    // Clicks a check box or radio button until it shows `state`.
    bool SetCheck(int id, int state) const;
    // Chooses an item of a combo box, list box, tab control or track-bar position as a user would.
    bool Select(int id, int index) const;
    bool SelectText(int id, const CString& text) const;
    int Selection(int id) const;
    int ItemCount(int id) const;
    CString ItemText(int id, int index) const;
    bool IsEnabled(int id) const;
    bool IsVisible(int id) const;
    bool HasFocus(int id) const;
    // Clicks a button (a message box's button by its answer: IDOK, IDYES ...; a sheet's by IDOK,
    // IDCANCEL, ID_APPLY_NOW, ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDHELP). False when the button is
    // missing, hidden or disabled.
    bool Press(int id) const;
    // Presses a spin button's arrows: positive steps up, negative down.
    bool Spin(int id, int steps) const;
    // Clicks a control at a point of its client area (the mouse pointer moves there first), with the
    // right button and/or twice as asked; a right click also asks for the context menu.
    bool Click(int id, POINT point, bool right = false, bool twice = false) const;
    // Sends a message to a control (for what the calls above do not cover).
    LRESULT SendToItem(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Property sheets.
    int ActivePage() const;
    int PageCount() const;
    CString PageCaption(int index) const;
    // Clicks the page's tab (the active page may refuse to be left).
    bool SelectPage(int index) const;

    // Common dialogs: the answer a person would type or pick (file names, a colour, a folder, a font
    // face and size); the dialog then ends with IDOK.
    void ChooseFiles(const CStringArray& paths) const;
    void ChooseColor(COLORREF color) const;
    void ChooseFolder(const CString& path) const;
    void ChooseFont(const CString& face, int pointSize) const;
    // A drag under way: drops on a window at a point of its client area (the drag then ends); false
    // when the window refused the data.
    bool DropAt(HWND target, POINT point) const;

    // Ends the loop with a result, as the program's EndDialog would.
    void End(int result) const;
    // Renders the window to a PNG file.
    bool SaveImage(const CString& path) const;

    // Set by the layer for the loop it runs.
    std::function<void(int)> m_end;
    std::function<bool()> m_running;
    std::function<bool(int)> m_press; // a window without button windows (menus) chooses by identifier
    CString m_text;
    UINT m_type = 0;
    void* m_common = nullptr; // the common dialog's answer record

private:
    ModalKind m_kind;
    HWND m_window;
    int m_templateId;
};

// Which modal windows a script is for; unset fields match anything.
struct ModalMatch {
    std::optional<ModalKind> kind;
    int templateId = 0;
    CString caption;

    static ModalMatch Any() { return {}; }
    static ModalMatch Dialog(int templateId) { return {ModalKind::Dialog, templateId, {}}; }
    static ModalMatch Sheet(const CString& caption = {}) { return {ModalKind::PropertySheet, 0, caption}; }
    static ModalMatch Box(const CString& caption = {}) { return {ModalKind::MessageBox, 0, caption}; }
    static ModalMatch Of(ModalKind kind) { return {kind, 0, {}}; }
};

using ModalScript = std::function<void(ModalWindow&)>;

void ExpectModal(const ModalMatch& match, ModalScript script);
void ExpectDialog(int templateId, ModalScript script);
// A message box answered with `answer`; its text and type are stored where asked.
void ExpectMessageBox(int answer, CString* text = nullptr, UINT* type = nullptr);

// Drops files from the desktop's file manager on a window at a point of its client area, as a person
// would; false when the window did not take them.
bool DropFiles(HWND target, POINT point, const CStringArray& paths);

// Scripts not used yet; failures seen (unexpected or unanswered windows, mismatched scripts, windows a
// script left open); both are cleared by ResetAutomation.
std::size_t PendingScripts();
CStringArray AutomationFailures();
void ResetAutomation();

// Runs the events that are waiting (Qt's events, the thread's posted messages and due timers) without
// waiting for more.
void ProcessPendingEvents();
// Renders any window to a PNG file, for checking by eye.
bool SaveWindowImage(HWND window, const CString& path);

} // namespace qrt::ui
