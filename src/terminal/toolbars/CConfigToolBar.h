// The terminal's configurable toolbar (control bar 59404): one push button per entry of the session's
// current toolbar data, showing the entry's 16 x 15 picture with its title as tool tip; separators leave
// a gap. Button i sends command 34050 + i, which the terminal view carries out. Docked, the bar lies in
// one row (one column on a side); floating, the user's drags move one entry at a time between the end
// of the first row and the rows below. Clicking the bar leaves the keyboard focus with the terminal.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CImageList.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Controls.h"

class CMenuCustomData;
class CZnltermDoc;
class CceBase;

// Where one entry of the toolbar lies: in the one-row layout made at load (home) and now (current).
class CToolBarButtonDetails {
public:
    virtual ~CToolBarButtonDetails() = default;
    void SetHomeRect(const RECT& rect) { m_home = rect; }
    RECT GetHomeRect() const { return m_home; }
    void SetCurrentRect(const RECT& rect) { m_current = rect; }
    RECT GetCurrentRect() const { return m_current; }
    void SetSeparator(BOOL separator) { m_bSeparator = separator; }
    BOOL IsSeparator() const { return m_bSeparator; }
    void SetRow(int row) { m_nRow = row; }
    int GetRow() const { return m_nRow; }

private:
    RECT m_home{};
    RECT m_current{};
    BOOL m_bSeparator = FALSE;
    int m_nRow = 0;
};

// Layout modes of a dockable bar's size request.
inline constexpr DWORD LM_STRETCH = 0x01;
inline constexpr DWORD LM_HORZ = 0x02;
inline constexpr DWORD LM_MRUWIDTH = 0x04;
inline constexpr DWORD LM_HORZDOCK = 0x08;
inline constexpr DWORD LM_VERTDOCK = 0x10;
inline constexpr DWORD LM_LENGTHY = 0x20;
inline constexpr DWORD LM_COMMIT = 0x40;

class CConfigToolBar : public CDialogBar {
    DECLARE_DYNAMIC(CConfigToolBar)

public:
    // The button size (W x H) and the margins (X across, Y down) taken from the reference toolbar.
    struct Metrics {
        int buttonWidth = 23;
        int buttonHeight = 22;
        int marginX = 6;
        int marginY = 4;
    };
    static constexpr UINT kFocusTimer = 116;

    CConfigToolBar();
    ~CConfigToolBar() override;

    BOOL Create(CWnd* parent, UINT id, CToolBar* reference, LPCSTR title);
    // Rebuilds the buttons from the document's current toolbar data; nothing without one.
    void LoadButtons(CZnltermDoc* document);
    // The same from toolbar data directly.
    void LoadButtons(const CMenuCustomData* data);
    // The framework's size request of a dockable bar.
    SIZE CalcDynamicLayout(int length, DWORD mode);
    SIZE CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    // Lays the buttons out in rows no wider than `width` (raised to one column at least).
    BOOL LayoutButtons(LONG& width, LONG& height);
    void SetRecalcLayout() { m_bRecalcLayout = TRUE; }
    void SetBarWidth(int width);
    int GetBarWidth() const;
    void SetRowCount(int rows) { m_nLastRow = rows; }
    int GetRowCount() const { return m_nLastRow; }
    // TRUE when the point (bar window coordinates) lies on an entry, edges included.
    BOOL IsCursorOverButton(int x, int y) const;

    const std::vector<std::unique_ptr<CToolBarButtonDetails>>& GetLayoutRecords() const { return m_details; }
    int GetButtonCount() const { return m_nButtons; }
    CButton* GetButton(int index) const;
    SIZE GetNaturalSize() const { return m_natural; }
    CToolTipCtrl& GetToolTip() { return m_toolTip; }
    // For a bar made without a reference toolbar (tests): the measures to use.
    void SetMetrics(const Metrics& metrics) { m_metrics = metrics; }
    // Tells the bar whether it floats, for a bar that no frame docks (tests).
    void SetFloatingOverride(int floating) { m_nFloatingOverride = floating; }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    // A floating bar whose window the user resized: the buttons flow into the new width or height.
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    class Button;
    void FreeButtons();
    BOOL IsBarFloating() const;
    int MinimumWidth() const { return m_metrics.buttonWidth + 2 * m_metrics.marginX; }
    // Adds the entry's picture to the image list; FALSE when its icon library cannot be loaded.
    BOOL AddEntryImage(const CceBase& entry);
    void GiveFocusToMainWindow();

    std::vector<std::unique_ptr<CToolBarButtonDetails>> m_details;
    std::vector<std::unique_ptr<Button>> m_buttons;
    CImageList m_images;
    CToolTipCtrl m_toolTip;
    CToolBar* m_pReference = nullptr;
    CZnltermDoc* m_pDocument = nullptr;
    Metrics m_metrics;
    SIZE m_docked{0, 0};
    SIZE m_floating{0, 0};
    SIZE m_current{0, 0};
    SIZE m_natural{0, 0};
    BOOL m_bRecalcLayout = FALSE;
    int m_nLastLength = 0;
    int m_nLastRow = 0;
    int m_nButtons = 0;
    int m_nFloatingOverride = -1;
    int m_nPromptShown = 0; // the button whose prompt the status line shows
    UINT m_nBarId = 59404;
};
