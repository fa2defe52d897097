// The configurable toolbar.
#include "terminal/toolbars/CConfigToolBar.h"

#include <algorithm>
#include <cstdlib>

#include "platform/SystemColors.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WindowApi.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/toolbars/ToolbarImages.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/CMenuCustomData.h"

using namespace qrt::term::toolbars;

IMPLEMENT_DYNAMIC(CConfigToolBar, CDialogBar)

BEGIN_MESSAGE_MAP(CConfigToolBar, CDialogBar)
ON_WM_TIMER()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

// SetTimer takes milliseconds, so the focus check runs ten times a second.
constexpr UINT kFocusTimerPeriod = 100;
// The length returned along the docking side when the framework asks for a stretched bar.
constexpr int kStretched = 32767;

// Builds a RECT from its four edges, in the order left, top, right, bottom.
RECT Slot(int left, int top, int right, int bottom) {
    return RECT{left, top, right, bottom};
}

} // namespace

// A button showing its entry's picture from the bar's image list.
class CConfigToolBar::Button : public CButton {
public:
    // Holds a reference to the bar's image list, so the list must outlive every Button; the
    // destructor frees the buttons before it deletes the list.
    Button(CImageList& images, int image) : m_images(images), m_nImage(image) {}
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        CDC* dc = CDC::FromHandle(item->hDC);
        if (!dc)
            return;
        const RECT& r = item->rcItem;
        dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
        const bool pressed = (item->itemState & ODS_SELECTED) != 0;
        // Centres the picture and shifts it one pixel right and down while pressed. For example, a
        // 23-pixel button at left 0 with a 16-pixel picture draws at x = 3, or at x = 4 when
        // pressed.
        const int x = r.left + (r.right - r.left - kButtonImageWidth) / 2 + (pressed ? 1 : 0);
        const int y = r.top + (r.bottom - r.top - kButtonImageHeight) / 2 + (pressed ? 1 : 0);
        m_images.Draw(dc, m_nImage, POINT{x, y}, ILD_TRANSPARENT);
        // Swapping the highlight and shadow colours makes the pressed button look sunken and the
        // released one raised.
        dc->Draw3dRect(&r, ::GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
                       ::GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    }
    int Image() const { return m_nImage; }

private:
    CImageList& m_images;
    int m_nImage;
};

CConfigToolBar::CConfigToolBar() = default;

CConfigToolBar::~CConfigToolBar() {
    FreeButtons();
    m_images.DeleteImageList();
}

BOOL CConfigToolBar::Create(CWnd* parent, UINT id, CToolBar* reference, LPCSTR title) {
    // The bar works without its template's window too: the result is not examined.
    CDialogBar::Create(parent, ToolbarTemplate(IDD_CONFIG_TOOLBAR), CBRS_TOP, id);
    // The reference toolbar only decides the metrics: 16 + 7 = 23 by 15 + 7 = 22, margins 6 and 4,
    // the same values as the Metrics defaults. A bar made without one keeps whatever SetMetrics
    // gave it.
    m_nBarId = id;
    m_pReference = reference;
    if (reference) {
        // Toolbar buttons are the picture plus 7 pixels each way; the gap between them is 2 pixels
        // with borders of 4 across and 2 down.
        m_metrics = Metrics{kButtonImageWidth + 7, kButtonImageHeight + 7, 2 + 4, 2 + 2};
    }
    // The template's 76 x 19 dialog units at the dialog font's 6 x 13 pixel base units.
    const SIZE templateSize{76 * 6 / 4, 19 * 13 / 8};
    // Docked and floating sizes both start at the template's 114 x 30 pixels (76 * 6 / 4 and 19 *
    // 13 / 8, rounded down).
    m_docked = templateSize;
    m_floating = templateSize;
    m_current = SIZE{0, 0};
    // Without a window there is no title and no tool tip, but the image list is still made, so
    // LoadButtons can build the layout records.
    if (m_hWnd) {
        SetWindowText(title ? title : "");
        m_toolTip.Create(this, 0x01 /* always tip */);
        m_toolTip.Activate(TRUE);
    }
    m_images.Create(kButtonImageWidth, kButtonImageHeight, ILC_COLOR24 | ILC_MASK, 0, 20);
    return TRUE;
}

// Empties the image list one image at a time but keeps the list itself, so the next load can
// refill it without making it again.
void CConfigToolBar::FreeButtons() {
    for (auto& button : m_buttons)
        if (button->m_hWnd)
            button->DestroyWindow();
    m_buttons.clear();
    while (m_images.GetSafeHandle() && m_images.GetImageCount() > 0)
        m_images.Remove(0);
    m_details.clear();
    m_nButtons = 0;
}

void CConfigToolBar::LoadButtons(CZnltermDoc* document) {
    if (!document)
        return;
    const CMenuCustomData* data = document->GetCurrentToolbar();
    if (!data)
        return;
    // The document is remembered only when it has current toolbar data to load.
    m_pDocument = document;
    LoadButtons(data);
}

void CConfigToolBar::LoadButtons(const CMenuCustomData* data) {
    if (!data)
        return;
    // Each tool goes under the id it was added with, its button's command (separators count in it).
    if (m_toolTip.m_hWnd)
        for (const auto& button : m_buttons)
            if (button->m_hWnd)
                m_toolTip.DelTool(button.get(), static_cast<UINT_PTR>(button->GetDlgCtrlID()));
    // The tools are removed first because DelTool needs each button's window and control id, and
    // FreeButtons destroys both.
    FreeButtons();
    // Made again, with the same measures as in Create, when no list exists yet.
    if (!m_images.GetSafeHandle())
        m_images.Create(kButtonImageWidth, kButtonImageHeight, ILC_COLOR24 | ILC_MASK, 0, 20);
    const Metrics& m = m_metrics;
    // With the default metrics the first button spans 6..29 and the next 29..52. A separator
    // between them shifts the second to 35..58.
    int left = m.marginX, right = m.marginX + m.buttonWidth;
    const int top = m.marginY, bottom = m.marginY + m.buttonHeight;
    const auto& entries = data->GetUserEntries();
    // Ids past the toolbar's range belong to other commands (35051 toggles this bar): a longer list, from a
    // damaged or foreign file, shows its first entries only.
    const std::size_t shown = std::min<std::size_t>(entries.size(), kToolbarCommandCount);
    for (std::size_t i = 0; i < shown; ++i) {
        const CceBase& entry = *entries[i];
        auto details = std::make_unique<CToolBarButtonDetails>();
        if (dynamic_cast<const CceMenuSeparator*>(&entry)) {
            // A separator takes no width of its own: it moves the next button one margin on.
            left += m.marginX;
            right += m.marginX;
            details->SetHomeRect(Slot(left, top, right, bottom));
            details->SetCurrentRect(Slot(left, top, right, bottom));
            details->SetSeparator(TRUE);
            m_details.push_back(std::move(details));
            continue;
        }
        const int image = AddEntryPicture(m_images, entry);
        if (image < 0)
            return; // the icon library is missing: the load ends here, as the user was told
        // The index counts separators, so the ids skip a number wherever a separator stands. This
        // keeps entry i on command kFirstToolbarCommand + i.
        const UINT command = kFirstToolbarCommand + static_cast<UINT>(i);
        auto button = std::make_unique<Button>(m_images, image);
        // Without a bar window the Button object and its record are still kept, so counts and
        // rects stay correct.
        if (m_hWnd) {
            const RECT slot = Slot(left, top, right, bottom);
            button->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, slot, this, command);
            if (m_toolTip.m_hWnd) {
                // The tip area is given in the button's own client coordinates and covers the
                // whole button.
                const RECT tipRect{0, 0, m.buttonWidth, m.buttonHeight};
                m_toolTip.AddTool(button.get(), entry.GetTitle(), &tipRect, command);
            }
        }
        m_buttons.push_back(std::move(button));
        details->SetHomeRect(Slot(left, top, right, bottom));
        details->SetCurrentRect(Slot(left, top, right, bottom));
        m_details.push_back(std::move(details));
        ++m_nButtons;
        // Each button starts where the previous one ended, so buttons touch with no gap.
        left = right;
        right += m.buttonWidth;
    }
    if (m_toolTip.m_hWnd)
        m_toolTip.Activate(TRUE);
    // One row plus the trailing margin. Three buttons without separators end at left 75, giving 81
    // x 30.
    m_natural = SIZE{left + m.marginX, bottom + m.marginY};
}

// The index counts buttons only, not separators, unlike the records in m_details.
CButton* CConfigToolBar::GetButton(int index) const {
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return nullptr;
    return m_buttons[static_cast<std::size_t>(index)].get();
}

BOOL CConfigToolBar::LayoutButtons(LONG& width, LONG& height) {
    const Metrics& m = m_metrics;
    // At least one button plus two margins: 23 + 12 = 35 with the defaults, so every row holds at
    // least one button.
    width = std::max(width, MinimumWidth());
    int left = m.marginX, right = m.marginX + m.buttonWidth;
    int top = m.marginY, bottom = m.marginY + m.buttonHeight;
    int row = 0;
    std::size_t button = 0;
    bool separatorPending = false;
    for (auto& details : m_details) {
        if (details->IsSeparator()) {
            left += m.marginX;
            right += m.marginX;
            separatorPending = true;
            continue;
        }
        // A button wraps when its right edge would reach the width. At width 60 the buttons sit at
        // 6..29 and 29..52; the third (right 75) moves to row 1 at 6..29, top 26.
        if (right >= width) {
            left = m.marginX;
            right = m.marginX + m.buttonWidth;
            // The wrap resets any shift a separator made across. Instead, a separator right before
            // the wrap adds a margin between the rows.
            top = bottom + (separatorPending ? m.marginY : 0);
            bottom = top + m.buttonHeight;
            ++row;
        }
        const RECT slot = Slot(left, top, right, bottom);
        details->SetCurrentRect(slot);
        details->SetRow(row);
        // `button` advances only on non-separators, so it stays in step with m_buttons.
        if (button < m_buttons.size() && m_buttons[button]->m_hWnd) {
            m_buttons[button]->MoveWindow(&slot);
            m_buttons[button]->Invalidate();
        }
        ++button;
        left = right;
        right += m.buttonWidth;
        separatorPending = false;
    }
    // A single row shrinks the width to fit its buttons; with several rows the width asked for
    // stays.
    if (row == 0)
        width = std::min(width, left + m.marginX);
    height = bottom + m.marginY;
    // The index of the last row, 0 for a single row; CalcDynamicLayout reads it to choose its
    // first branch.
    m_nLastRow = row;
    return TRUE;
}

// A value of 0 or more set by SetFloatingOverride wins over the frame's own state.
BOOL CConfigToolBar::IsBarFloating() const {
    if (m_nFloatingOverride >= 0)
        return m_nFloatingOverride != 0;
    return IsFloating();
}

SIZE CConfigToolBar::CalcDynamicLayout(int length, DWORD mode) {
    const bool floating = IsBarFloating() != 0;
    // After SetRecalcLayout, the next call rebuilds from the stored sizes, whatever the mode. A
    // bar with one horizontal row takes its natural size for docked, floating and current alike.
    if (m_bRecalcLayout) {
        m_bRecalcLayout = FALSE;
        const bool vertical = !floating && (m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT));
        if (m_nLastRow == 0 && !vertical) {
            m_docked = m_floating = m_current = m_natural;
        } else if (floating) {
            LayoutButtons(m_floating.cx, m_floating.cy);
            m_current = m_floating;
        } else {
            if (vertical)
                m_docked.cx = MinimumWidth();
            LayoutButtons(m_docked.cx, m_docked.cy);
            m_current = m_docked;
        }
        m_nLastLength = length;
        return m_current;
    }
    // Docked: a stretched request returns kStretched along the docking side. Otherwise a
    // horizontal dock takes the natural width (one row) and a vertical dock MinimumWidth (one
    // column).
    if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
        if (mode & LM_STRETCH)
            return (mode & LM_HORZ) ? SIZE{kStretched, m_docked.cy} : SIZE{m_docked.cx, kStretched};
        m_docked.cx = (mode & LM_VERTDOCK) ? MinimumWidth() : m_natural.cx;
        LayoutButtons(m_docked.cx, m_docked.cy);
        m_current = m_docked;
        return m_docked;
    }
    if (mode & LM_MRUWIDTH) {
        LayoutButtons(m_floating.cx, m_floating.cy);
        m_current = m_floating;
        return m_floating;
    }
    // A commit lays out at the stored size for the present state and leaves m_current as it is.
    if (mode & LM_COMMIT) {
        SIZE& size = floating ? m_floating : m_docked;
        LayoutButtons(size.cx, size.cy);
        return size;
    }
    // The user drags an edge of the floating bar.
    const Metrics& m = m_metrics;
    // Small drags are absorbed. A height between the last length and the current height is
    // remembered but changes nothing. A width change smaller than one button, such as 81 to 70
    // with 23-pixel buttons, is ignored.
    if (mode & LM_LENGTHY) {
        const int low = std::min<int>(m_nLastLength, m_floating.cy);
        const int high = std::max<int>(m_nLastLength, m_floating.cy);
        if (length > low && length < high) {
            m_nLastLength = length;
            return m_floating;
        }
    } else if (length != m_floating.cx && std::abs(length - m_floating.cx) < m.buttonWidth) {
        return m_floating;
    }
    const bool lengthy = (mode & LM_LENGTHY) != 0;
    // When the height is dragged, a taller bar counts as a narrower one.
    const bool narrower = lengthy ? length > m_floating.cy : length < m_floating.cx;
    const bool wider = lengthy ? length < m_floating.cy : length > m_floating.cx;
    auto relayout = [&] {
        LayoutButtons(m_floating.cx, m_floating.cy);
        m_current = m_floating;
        return m_floating;
    };
    // Moves one entry to the next row. It takes the last record whose home left lies inside the
    // current width and makes the width end there. Home slots 6..29, 29..52, 52..75 at width 81
    // give 52 + 6 = 58, so the third entry wraps.
    if (narrower) {
        // Already one column: nothing can move down.
        if (m_current.cx == MinimumWidth())
            return m_floating;
        for (auto it = m_details.rbegin(); it != m_details.rend(); ++it) {
            const RECT home = (*it)->GetHomeRect();
            if (home.left >= m_current.cx)
                continue;
            m_floating.cx = m.marginX + home.left;
            // A width equal to the current one would move nothing, so the search goes on to the
            // entry before.
            if (m_floating.cx == m_current.cx)
                continue;
            m_floating.cx = std::max<LONG>(m_floating.cx, MinimumWidth());
            return relayout();
        }
        return m_floating;
    }
    // Moves one entry back to the first row. It takes the first record whose home right passes the
    // current width. At width 58 that is the third entry (right 75), giving width 81.
    if (wider) {
        for (auto& details : m_details) {
            const RECT home = details->GetHomeRect();
            if (home.right > m_current.cx) {
                m_floating.cx = m.marginX + home.right;
                return relayout();
            }
        }
    }
    return m_floating;
}

SIZE CConfigToolBar::CalcFixedLayout(BOOL stretch, BOOL horizontal) {
    if (IsBarFloating())
        return CalcDynamicLayout(-1, LM_MRUWIDTH);
    return CalcDynamicLayout(-1,
                             (horizontal ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK) | (stretch ? LM_STRETCH : 0));
}

// Only stores the width; the buttons move at the next size request.
void CConfigToolBar::SetBarWidth(int width) {
    if (IsBarFloating())
        m_floating.cx = width;
    else
        m_docked.cx = width;
}

int CConfigToolBar::GetBarWidth() const {
    return IsBarFloating() ? m_floating.cx : m_docked.cx;
}

// Tests every layout record's current rect, separators' too, with all four edges inclusive.
BOOL CConfigToolBar::IsCursorOverButton(int x, int y) const {
    for (const auto& details : m_details) {
        const RECT r = details->GetCurrentRect();
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return TRUE;
    }
    return FALSE;
}

void CConfigToolBar::GiveFocusToMainWindow() {
    if (CWnd* main = AfxGetMainWnd())
        main->SetFocus();
}

BOOL CConfigToolBar::PreTranslateMessage(MSG* msg) {
    if (m_toolTip.m_hWnd) {
        m_toolTip.Activate(TRUE);
        m_toolTip.RelayEvent(msg);
    }
    // Over a button the status line shows its entry's message-line text (the frame looks it up).
    if (msg->message == WM_MOUSEMOVE && msg->hwnd != m_hWnd && ::IsChild(m_hWnd, msg->hwnd)) {
        // The control id is the button's command, which the frame uses to find the prompt. It is
        // sent only when the id changes, so moving within one button sends it once.
        const int id = ::GetDlgCtrlID(msg->hwnd);
        if (id != m_nPromptShown)
            if (CFrameWnd* frame = GetDockingFrame())
                frame->SendMessage(WM_SETMESSAGESTRING, static_cast<WPARAM>(id), 0);
        m_nPromptShown = id;
    }
    return CDialogBar::PreTranslateMessage(msg);
}

BOOL CConfigToolBar::OnCmdMsg(UINT id, int code, void* extra) {
    // A click on the bar must not leave the keyboard with it: the terminal keeps typing.
    if (code == CN_COMMAND && extra == nullptr && id >= kFirstToolbarCommand &&
        id < kFirstToolbarCommand + kToolbarCommandCount) {
        GiveFocusToMainWindow();
        // The timer keeps checking while the cursor stays on an entry, because the click can leave
        // focus with the button afterwards.
        SetTimer(kFocusTimer, kFocusTimerPeriod);
    }
    return CDialogBar::OnCmdMsg(id, code, extra);
}

void CConfigToolBar::OnTimer(UINT_PTR id) {
    if (id == kFocusTimer) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        RECT window;
        GetWindowRect(&window);
        // Screen position minus the window's top-left gives the bar window coordinates that
        // IsCursorOverButton takes.
        if (!IsCursorOverButton(cursor.x - window.left, cursor.y - window.top)) {
            HWND focus = ::GetFocus();
            if (focus && ::IsChild(m_hWnd, focus))
                GiveFocusToMainWindow();
            // The timer stops only once the cursor has left every entry.
            KillTimer(kFocusTimer);
        }
    }
    CDialogBar::OnTimer(id);
}

void CConfigToolBar::OnSize(UINT type, int cx, int cy) {
    CDialogBar::OnSize(type, cx, cy);
    // Only a floating bar with entries and a real size reflows.
    if (m_details.empty() || !IsBarFloating() || cx <= 0 || cy <= 0)
        return;
    if (m_bRecalcLayout)
        CalcDynamicLayout(-1, LM_MRUWIDTH);
    // An edge dragged across moves entries between the rows; one dragged down or up, likewise.
    if (cx != m_current.cx)
        CalcDynamicLayout(cx, LM_HORZ);
    else if (cy != m_current.cy)
        CalcDynamicLayout(cy, LM_HORZ | LM_LENGTHY);
}
