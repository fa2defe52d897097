// The common controls on Qt widgets: track bar (QSlider), spin button (two arrow buttons driving a
// buddy field), progress bar, tab control, tool tips and the animation stand-in.
#include "platform/ui/CommonControls.h"
#include "platform/ui/CHeaderCtrl.h"

#include <algorithm>
#include <fstream>
#include <strings.h>

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "platform/Resources.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace {

// 0 for a handle with no record, which reads as every style flag off.
DWORD StyleOf(HWND h) {
    WindowRecord* r = FindRecord(h);
    return r ? r->style : 0;
}

// ---------------------------------------------------------------- track bar

class TrackBar : public QSlider {
public:
    TrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}
    // 0xFFFF means no user action is pending. actionTriggered sets a scroll code and the next
    // valueChanged uses it up, so value changes made by messages send no scroll notices.
    UINT pendingCode = 0xFFFF; // the scroll request of the user action under way
};

// New track bars run from 0 to 100 with a page step of 20 and a tick at every unit; TBS_NOTICKS
// hides the ticks.
QWidget* MakeTrackBar(const CREATESTRUCT& cs, QWidget* parent) {
    auto* slider = new TrackBar((cs.style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    slider->setRange(0, 100);
    slider->setPageStep(20);
    slider->setTickPosition((cs.style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    slider->setTickInterval(1);
    return slider;
}

// The code goes in the low word and the position in the high word of wParam, both cut to 16 bits,
// and the track bar's handle in lParam. A track bar with no parent sends nothing.
void NotifyScroll(HWND h, UINT code, int position) {
    HWND parent = ::GetParent(h);
    if (!parent)
        return;
    UINT message = (StyleOf(h) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    Send(parent, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
         reinterpret_cast<LPARAM>(h));
}

// Called once, at WM_CREATE. A key or click step sends its code and then TB_ENDTRACK. A drag sends
// SB_THUMBTRACK for each move, and the release sends SB_THUMBPOSITION and TB_ENDTRACK.
void ConnectTrackBar(HWND h, TrackBar* slider) {
    QObject::connect(slider, &QSlider::actionTriggered, [slider](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            slider->pendingCode = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            slider->pendingCode = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            slider->pendingCode = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            slider->pendingCode = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            slider->pendingCode = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            slider->pendingCode = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            slider->pendingCode = SB_THUMBTRACK;
            break;
        default:
            break;
        }
    });
    QObject::connect(slider, &QSlider::valueChanged, [h, slider](int value) {
        if (slider->pendingCode == 0xFFFF)
            return;
        UINT code = slider->pendingCode;
        // Cleared before notifying, so a value change made by the parent's handler is not reported
        // with the same code.
        slider->pendingCode = 0xFFFF;
        NotifyScroll(h, code, value);
        // A drag's tracking ends only in the sliderReleased handler.
        if (code != SB_THUMBTRACK)
            NotifyScroll(h, TB_ENDTRACK, 0);
    });
    QObject::connect(slider, &QSlider::sliderReleased, [h, slider]() {
        NotifyScroll(h, SB_THUMBPOSITION, slider->value());
        NotifyScroll(h, TB_ENDTRACK, 0);
    });
}

LRESULT TrackBarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* slider = dynamic_cast<TrackBar*>(WidgetOf(h));
    if (!slider)
        return ::DefWindowProc(h, message, wParam, lParam);
    // Signals are blocked for every message except UIM_USERSELECT. TBM_SETPOS and the range
    // messages therefore move the slider without notices, while the simulated drag reaches
    // valueChanged.
    QSignalBlocker block(message == UIM_USERSELECT ? nullptr : slider);
    switch (message) {
    case WM_CREATE:
        block.unblock();
        ConnectTrackBar(h, slider);
        return 0;
    case TBM_GETPOS:
    case UIM_GETSELECTION:
        return slider->value();
    case TBM_SETPOS:
        slider->setValue(static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGE:
        // The minimum is in the low word and the maximum in the high word, each read as a signed
        // 16-bit value. Example: lParam 0x0064FFF6 gives the range -10..100.
        slider->setRange(static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))),
                         static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam))));
        return 0;
    case TBM_SETRANGEMIN:
        slider->setMinimum(static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGEMAX:
        slider->setMaximum(static_cast<int>(lParam));
        return 0;
    case TBM_GETRANGEMIN:
        return slider->minimum();
    case TBM_GETRANGEMAX:
        return slider->maximum();
    case TBM_SETTICFREQ:
        slider->setTickInterval(static_cast<int>(wParam));
        return 0;
    // Both size messages return the step they replace.
    case TBM_SETPAGESIZE: {
        int old = slider->pageStep();
        slider->setPageStep(static_cast<int>(lParam));
        return old;
    }
    case TBM_SETLINESIZE: {
        int old = slider->singleStep();
        slider->setSingleStep(static_cast<int>(lParam));
        return old;
    }
    // The position is clamped to the range. An actual move is reported as SB_THUMBTRACK through
    // valueChanged. The release notices follow even when the position did not change.
    case UIM_USERSELECT: {
        // A user drags the thumb to the position and lets go.
        int position = std::clamp(static_cast<int>(wParam), slider->minimum(), slider->maximum());
        if (position != slider->value()) {
            slider->pendingCode = SB_THUMBTRACK;
            slider->setValue(position);
        }
        NotifyScroll(h, SB_THUMBPOSITION, slider->value());
        NotifyScroll(h, TB_ENDTRACK, 0);
        return TRUE;
    }
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- spin button

class SpinWidget : public QWidget {
public:
    // UDS_HORZ puts the arrows side by side with the left arrow first; otherwise they are stacked
    // with the up arrow first. Both repeat while held, so holding an arrow steps again and again.
    SpinWidget(QWidget* parent, bool horizontal) : QWidget(parent), m_horizontal(horizontal) {
        auto* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_up = new QToolButton(this);
        m_down = new QToolButton(this);
        m_up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
        m_down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
        m_up->setAutoRepeat(true);
        m_down->setAutoRepeat(true);
        if (horizontal) {
            layout->addWidget(m_down);
            layout->addWidget(m_up);
        } else {
            layout->addWidget(m_up);
            layout->addWidget(m_down);
        }
        QObject::connect(m_up, &QToolButton::clicked, [this]() { Step(1); });
        QObject::connect(m_down, &QToolButton::clicked, [this]() { Step(-1); });
        // The arrows share whatever height (or width) the buddy beside them has.
        for (QToolButton* arrow : {m_up, m_down})
            arrow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        setFixedWidth(horizontal ? 32 : 16);
    }
    QSize sizeHint() const override { return m_horizontal ? QSize(32, 16) : QSize(16, 22); }
    QSize minimumSizeHint() const override { return m_horizontal ? QSize(32, 8) : QSize(16, 12); }

    // The window system's default range runs from 100 down to 0.
    int lower = 100;
    int upper = 0;
    int position = 0;
    HWND buddy = nullptr;

    // With a buddy and UDS_SETBUDDYINT, reads the buddy's text as an integer. A whole number
    // inside the range becomes the position. Extra characters, out-of-range values or no number
    // set *error and keep the last position. Example: range 0..10 with text "12" or "5x" keeps the
    // old position.
    int ReadPosition(bool* error) {
        if (error)
            *error = false;
        if (buddy && (StyleOf(HandleOf(this)) & UDS_SETBUDDYINT)) {
            CString text = ::GetWindowTextString(buddy);
            try {
                std::size_t used = 0;
                int value = std::stoi(text, &used);
                if (used == text.size() && value >= std::min(lower, upper) && value <= std::max(lower, upper))
                    position = value;
                else if (error)
                    *error = true;
            } catch (...) {
                if (error)
                    *error = true;
            }
        }
        return position;
    }
    // Clamps into the range whichever limit is larger, then writes the number into the buddy when
    // UDS_SETBUDDYINT is set.
    void SetPosition(int value) {
        position = std::clamp(value, std::min(lower, upper), std::max(lower, upper));
        if (buddy && (StyleOf(HandleOf(this)) & UDS_SETBUDDYINT))
            ::SetWindowText(buddy, std::to_string(position).c_str());
    }
    // An arrow press: +1 toward `upper`, -1 toward `lower`.
    void Step(int direction) {
        HWND h = HandleOf(this);
        int current = ReadPosition(nullptr);
        // The sign follows the range's order. With the default range (lower 100, upper 0), the up
        // arrow moves 5 to 4.
        int delta = (upper >= lower ? 1 : -1) * direction;
        int next = current + delta;
        int low = std::min(lower, upper);
        int high = std::max(lower, upper);
        // Past either end, UDS_WRAP jumps to the other end; without it the press does nothing and
        // sends no notice.
        if (next < low || next > high) {
            if (!(StyleOf(h) & UDS_WRAP))
                return;
            next = next < low ? high : low;
        }
        // The parent sees UDN_DELTAPOS before the change. It may refuse, or it may rewrite iDelta,
        // which the next lines apply.
        NMUPDOWN notify;
        notify.hdr.code = UDN_DELTAPOS;
        notify.iPos = current;
        notify.iDelta = next - current;
        if (NotifyParent(h, &notify.hdr))
            return; // the parent refused the change
        // Uses the possibly rewritten delta, and SetPosition clamps the result to the range.
        SetPosition(current + notify.iDelta);
        if (HWND parent = ::GetParent(h)) {
            // Both notices carry the new position in the high word, cut to 16 bits.
            UINT message = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
            Send(parent, message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(position)),
                 reinterpret_cast<LPARAM>(h));
            Send(parent, message, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(position)),
                 reinterpret_cast<LPARAM>(h));
        }
    }

private:
    bool m_horizontal;
    QToolButton* m_up;
    QToolButton* m_down;
};

// Arrow keys in a spin button's buddy move the spin button (UDS_ARROWKEYS).
class BuddyKeys : public QObject {
public:
    // The filter is parented to the spin widget, so Qt deletes it with the spin button.
    explicit BuddyKeys(SpinWidget* spin) : QObject(spin), m_spin(spin) {}
    // Up and Down are consumed and step the spin button; every other key goes on to the buddy.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            m_spin->Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
        return false;
    }

private:
    SpinWidget* m_spin;
};

QWidget* MakeSpin(const CREATESTRUCT& cs, QWidget* parent) {
    return new SpinWidget(parent, cs.style & UDS_HORZ);
}

// The buddy is recorded even without a widget. Arrow keys, alignment and the number text are set
// up only when it has one.
void AttachBuddy(HWND h, SpinWidget* spin, HWND buddy) {
    spin->buddy = buddy;
    QWidget* buddyWidget = WidgetOf(buddy);
    if (!buddyWidget)
        return;
    DWORD style = StyleOf(h);
    if (style & UDS_ARROWKEYS)
        buddyWidget->installEventFilter(new BuddyKeys(spin));
    // In a dialog placed by dialog units the spin button sits inside the right edge of its buddy.
    QWidget* dialog = WidgetOf(::GetParent(h));
    // Dialogs marked qrtAutoLayout are laid out elsewhere, so the buddy's geometry is left alone.
    bool automatic = dialog && dialog->property("qrtAutoLayout").toBool();
    // Only applies when buddy and arrows share a parent. The buddy is narrowed by the arrows'
    // width and the arrows take the freed strip. Example: a buddy at x 10, 80 wide, with vertical
    // arrows 16 wide becomes 64 wide, and the arrows sit at x 74.
    if ((style & UDS_ALIGNRIGHT) && !automatic && buddyWidget->parentWidget() == spin->parentWidget()) {
        QRect g = buddyWidget->geometry();
        int width = spin->sizeHint().width();
        buddyWidget->setGeometry(g.x(), g.y(), std::max(g.width() - width, 0), g.height());
        spin->setGeometry(g.x() + g.width() - width, g.y(), width, g.height());
    }
    // Shows the current position in the new buddy at once.
    if (style & UDS_SETBUDDYINT)
        spin->SetPosition(spin->position);
}

LRESULT SpinProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* spin = dynamic_cast<SpinWidget*>(WidgetOf(h));
    if (!spin)
        return ::DefWindowProc(h, message, wParam, lParam);
    switch (message) {
    // The upper limit is in the low word and the lower limit in the high word, both signed 16-bit.
    // The position is clamped into the new range, but the buddy text is not rewritten.
    case UDM_SETRANGE:
        spin->upper = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
        spin->lower = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
        spin->position = std::clamp(spin->position, std::min(spin->lower, spin->upper),
                                    std::max(spin->lower, spin->upper));
        return 0;
    // Takes the lower limit in wParam and the upper in lParam, both full ints.
    case UDM_SETRANGE32:
        spin->lower = static_cast<int>(wParam);
        spin->upper = static_cast<int>(lParam);
        spin->position = std::clamp(spin->position, std::min(spin->lower, spin->upper),
                                    std::max(spin->lower, spin->upper));
        return 0;
    case UDM_GETRANGE:
        // Packed in the same order UDM_SETRANGE reads.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(spin->upper), static_cast<WORD>(spin->lower)));
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = spin->lower;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = spin->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        // Returns the position as it was before, read from the buddy when that holds a valid
        // number.
        int old = spin->ReadPosition(nullptr);
        spin->SetPosition(message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)))
                                                : static_cast<int>(lParam));
        return old;
    }
    case UDM_GETPOS: {
        bool error = false;
        int position = spin->ReadPosition(&error);
        // The high word is 1 when the buddy's text could not be read; the position is cut to 16
        // bits.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(position), error ? 1 : 0));
    }
    case UDM_GETPOS32: {
        bool error = false;
        int position = spin->ReadPosition(&error);
        // The error flag is written through the BOOL pointer in lParam only when one is given.
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = error;
        return position;
    }
    case UDM_SETBUDDY: {
        HWND old = spin->buddy;
        AttachBuddy(h, spin, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(spin->buddy);
    case UIM_USERSTEP: {
        // Presses an arrow |wParam| times, up for positive counts. Each press goes through the
        // same notices and wrap rules as a click; 0 does nothing.
        auto steps = static_cast<int>(static_cast<INT_PTR>(wParam));
        for (int i = 0; i < std::abs(steps); ++i)
            spin->Step(steps > 0 ? 1 : -1);
        return TRUE;
    }
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- progress bar

QWidget* MakeProgress(const CREATESTRUCT&, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    // The qrtStep property holds the PBM_STEPIT increment, starting at 10.
    bar->setProperty("qrtStep", 10);
    return bar;
}

LRESULT ProgressProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* bar = qobject_cast<QProgressBar*>(WidgetOf(h));
    if (!bar)
        return ::DefWindowProc(h, message, wParam, lParam);
    // Clamps into the range and returns the previous position, which is the reply PBM_SETPOS and
    // PBM_DELTAPOS give.
    auto setPosition = [bar](int value) {
        int old = bar->value();
        bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
        return old;
    };
    switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // The old range is returned with the minimum in the low word and the maximum in the high
        // word, each cut to 16 bits. PBM_SETRANGE reads its two limits as unsigned words.
        LRESULT old = static_cast<LRESULT>(
            MAKELONG(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum())));
        if (message == PBM_SETRANGE)
            bar->setRange(LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
        else
            bar->setRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return old;
    }
    case PBM_SETPOS:
        return setPosition(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return setPosition(bar->value() + static_cast<int>(wParam));
    case PBM_GETPOS:
        return bar->value();
    case PBM_SETSTEP: {
        int old = bar->property("qrtStep").toInt();
        bar->setProperty("qrtStep", static_cast<int>(wParam));
        return old;
    }
    case PBM_STEPIT: {
        int old = bar->value();
        // Example: range 0..100, step 30, at 90. next is 120, which wraps to 0 + 120 % 100 = 20,
        // and the call returns 90. A range of zero span goes to the minimum.
        int next = old + bar->property("qrtStep").toInt();
        int span = bar->maximum() - bar->minimum();
        // Past the end the bar starts again from the beginning.
        if (next > bar->maximum())
            next = span > 0 ? bar->minimum() + (next - bar->minimum()) % span : bar->minimum();
        bar->setValue(next);
        return old;
    }
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- tab control

class TabWidget : public QWidget {
public:
    // Only the tab strip lives in this widget; resizeEvent keeps it across the top at the widget's
    // full width.
    explicit TabWidget(QWidget* parent) : QWidget(parent) {
        bar = new QTabBar(this);
        bar->setDrawBase(true);
        bar->setExpanding(false);
    }
    QTabBar* bar;
    bool clicked = false;
    // Not owned. SetImageList swaps the pointer and hands back the previous one.
    CImageList* images = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override { bar->setGeometry(0, 0, width(), bar->sizeHint().height()); }
};

QWidget* MakeTab(const CREATESTRUCT&, QWidget* parent) {
    return new TabWidget(parent);
}

// The bar has already moved when the parent is asked with TCN_SELCHANGING. A nonzero reply
// restores the last accepted index (qrtCurrent), with qrtReverting set so the restore sends no
// notice of its own. Otherwise qrtCurrent follows the bar and TCN_SELCHANGE is sent.
void ConnectTab(HWND h, TabWidget* tabs) {
    QObject::connect(tabs->bar, &QTabBar::currentChanged, [h, tabs](int) {
        if (tabs->property("qrtReverting").toBool())
            return;
        NMHDR header;
        header.code = TCN_SELCHANGING;
        if (NotifyParent(h, &header)) {
            // The parent keeps the current page: go back without telling anyone.
            tabs->setProperty("qrtReverting", true);
            tabs->bar->setCurrentIndex(tabs->property("qrtCurrent").toInt());
            tabs->setProperty("qrtReverting", false);
            return;
        }
        tabs->setProperty("qrtCurrent", tabs->bar->currentIndex());
        NMHDR changed;
        changed.code = TCN_SELCHANGE;
        NotifyParent(h, &changed);
    });
}

LRESULT TabProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tabs = dynamic_cast<TabWidget*>(WidgetOf(h));
    if (!tabs)
        return ::DefWindowProc(h, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        ConnectTab(h, tabs);
        return 0;
    case TCM_GETITEMCOUNT:
        return tabs->bar->count();
    case TCM_GETCURSEL:
    case UIM_GETSELECTION:
        return tabs->bar->currentIndex();
    // Blocking the bar's signals keeps the parent free of TCN notices. qrtCurrent is still
    // updated, so a later refused click comes back to this tab.
    case TCM_SETCURSEL: {
        int old = tabs->bar->currentIndex();
        QSignalBlocker block(tabs->bar);
        tabs->bar->setCurrentIndex(static_cast<int>(wParam));
        tabs->setProperty("qrtCurrent", tabs->bar->currentIndex());
        return old;
    }
    // Acts like a click: the change goes through the TCN notices and can be refused. Returns TRUE
    // only when the requested tab is current afterwards. An out-of-range index fails without
    // notices.
    case UIM_USERSELECT:
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= tabs->bar->count())
            return FALSE;
        tabs->bar->setCurrentIndex(static_cast<int>(wParam));
        return tabs->bar->currentIndex() == static_cast<int>(wParam);
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- tool tips

struct Tool {
    HWND window = nullptr; // the window the tip belongs to (the parent of a control tool)
    // For a whole-window tool this holds the control's handle, which is how DelTool, UpdateTipText
    // and GetToolText find it.
    UINT_PTR id = 0;       // a control's handle (TTF_IDISHWND) or the program's number
    bool isWindow = false;
    // For a rectangle tool, the area in the window's client coordinates where the tip applies;
    // whole-window tools ignore it.
    RECT rect;
    CString text;
    // When set, the text is fetched with TTN_NEEDTEXT every time the tip is shown.
    bool callback = false;
};

class ToolTipHost : public QWidget {
public:
    // The host stays hidden. It only filters tool-tip events of the tool windows and hands the
    // text to QToolTip.
    explicit ToolTipHost(QWidget* parent) : QWidget(parent) { hide(); }
    std::vector<Tool> tools;
    bool active = true;

    // The window whose widget raises the tip: the control itself for a whole-window tool, the
    // owning window for a rectangle tool.
    HWND ToolWidgetWindow(const Tool& tool) const {
        return tool.isWindow ? reinterpret_cast<HWND>(tool.id) : tool.window;
    }
    // A callback tool asks tool.window through WM_NOTIFY each time. The reply may point to a
    // string, name a string resource by number in the module given, or fill szText. A null pointer
    // or LPSTR_TEXTCALLBACK falls back to szText.
    CString TextOf(const Tool& tool) const {
        if (!tool.callback)
            return tool.text;
        NMTTDISPINFO info;
        info.hdr.hwndFrom = HandleOf(this);
        info.hdr.idFrom = tool.id;
        info.hdr.code = TTN_NEEDTEXT;
        info.uFlags = tool.isWindow ? TTF_IDISHWND : 0;
        Send(tool.window, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
        if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) {
            if (IS_INTRESOURCE(info.lpszText))
                return LoadResourceString(info.hinst,
                                          static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)));
            return info.lpszText;
        }
        return info.szText;
    }

    // The first tool of the hovered window whose area holds the pointer decides, and any point
    // counts for a whole-window tool. Its text is shown; empty text or an inactive host hides any
    // shown tip. The event is consumed either way. With no matching tool, Qt handles it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        HWND h = HandleOf(qobject_cast<QWidget*>(watched));
        for (const Tool& tool : tools) {
            if (ToolWidgetWindow(tool) != h)
                continue;
            // The right and bottom edges lie outside the area, as with the window system's
            // rectangles.
            if (!tool.isWindow && !(help->pos().x() >= tool.rect.left && help->pos().x() < tool.rect.right &&
                                    help->pos().y() >= tool.rect.top && help->pos().y() < tool.rect.bottom))
                continue;
            CString text = active ? TextOf(tool) : CString();
            if (text.empty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), ToQt(text), qobject_cast<QWidget*>(watched));
            return true;
        }
        return false;
    }
};

QWidget* MakeToolTip(const CREATESTRUCT&, QWidget* parent) {
    return new ToolTipHost(parent);
}

// The host takes no messages of its own; CToolTipCtrl's methods reach the host widget directly
// through HostOf.
LRESULT ToolTipProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProc(h, message, wParam, lParam);
}

// Null when the handle's widget is not a tool-tip host.
ToolTipHost* HostOf(HWND h) {
    return dynamic_cast<ToolTipHost*>(WidgetOf(h));
}

// ---------------------------------------------------------------- animation stand-in

class AnimationWidget : public QLabel {
public:
    using QLabel::QLabel;
    // These flags only record state; nothing here draws frames.
    bool open = false;
    bool playing = false;
};

QWidget* MakeAnimation(const CREATESTRUCT&, QWidget* parent) {
    return new AnimationWidget(parent);
}

// A file counts as a clip when its first 12 bytes hold "RIFF" at offset 0 and "AVI " at offset 8.
// A missing or shorter file gives false.
bool IsAviFile(const CString& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    return in.gcount() == 12 && std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "AVI ";
}

LRESULT AnimationProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* clip = dynamic_cast<AnimationWidget*>(WidgetOf(h));
    if (!clip)
        return ::DefWindowProc(h, message, wParam, lParam);
    switch (message) {
    // Every open first closes the current clip, so a null name just closes and succeeds. A number
    // is looked up as an "AVI" resource in the module passed in wParam; a name is checked on disk.
    // Both use the same header test. ACS_AUTOPLAY marks a newly opened clip as playing.
    case ACM_OPEN: {
        auto name = reinterpret_cast<LPCSTR>(lParam);
        clip->playing = false;
        clip->open = false;
        if (!name)
            return TRUE;
        if (IS_INTRESOURCE(name)) {
            HRSRC found = FindResource(reinterpret_cast<HINSTANCE>(wParam), name, "AVI");
            const char* data = found ? static_cast<const char*>(LockResource(found)) : nullptr;
            clip->open = data && SizeofResource(nullptr, found) >= 12 && std::string(data, 4) == "RIFF" &&
                         std::string(data + 8, 4) == "AVI ";
        } else {
            clip->open = IsAviFile(name);
        }
        if (clip->open && (StyleOf(h) & ACS_AUTOPLAY))
            clip->playing = true;
        return clip->open;
    }
    // Succeeds only on an open clip; the frame range and repeat count are not read.
    case ACM_PLAY:
        clip->playing = clip->open;
        return clip->open;
    case ACM_STOP:
        clip->playing = false;
        return TRUE;
    case ACM_ISPLAYING:
        return clip->playing;
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

} // namespace

namespace qrt::ui {

// Registers each control under the window system's class name, so windows created by those names
// get these widgets. The tree, list and header controls register in their own functions.
void RegisterCommonControls() {
    RegisterBuiltInClass("msctls_trackbar32", &TrackBarProc, &MakeTrackBar);
    RegisterBuiltInClass("msctls_updown32", &SpinProc, &MakeSpin);
    RegisterBuiltInClass("msctls_progress32", &ProgressProc, &MakeProgress);
    RegisterBuiltInClass("SysTabControl32", &TabProc, &MakeTab);
    RegisterBuiltInClass("tooltips_class32", &ToolTipProc, &MakeToolTip);
    RegisterBuiltInClass("SysAnimate32", &AnimationProc, &MakeAnimation);
    RegisterTreeView();
    RegisterListView();
    RegisterHeaderControl();
}

// Class names are matched ignoring case. Gives the object FromHandle wraps a common control in, or
// null for any other class.
CWnd* MakeCommonControlWrapper(const WindowRecord& record) {
    const char* name = record.className.c_str();
    if (strcasecmp(name, "msctls_trackbar32") == 0)
        return new CSliderCtrl;
    if (strcasecmp(name, "msctls_updown32") == 0)
        return new CSpinButtonCtrl;
    if (strcasecmp(name, "msctls_progress32") == 0)
        return new CProgressCtrl;
    if (strcasecmp(name, "SysTabControl32") == 0)
        return new CTabCtrl;
    if (strcasecmp(name, "tooltips_class32") == 0)
        return new CToolTipCtrl;
    if (strcasecmp(name, "SysAnimate32") == 0)
        return new CAnimateCtrl;
    if (strcasecmp(name, "SysTreeView32") == 0)
        return new CTreeCtrl;
    if (strcasecmp(name, "SysListView32") == 0)
        return new CListCtrl;
    if (strcasecmp(name, "SysHeader32") == 0)
        return new CHeaderCtrl;
    return nullptr;
}

} // namespace qrt::ui

// ---------------------------------------------------------------- objects

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("msctls_trackbar32", nullptr, style, rect, parent, id);
}
int CSliderCtrl::GetPos() const {
    return static_cast<int>(Send(m_hWnd, TBM_GETPOS, 0, 0));
}
// TBM_SETPOS runs with the slider's signals blocked, so the parent gets no scroll notice.
void CSliderCtrl::SetPos(int position) {
    Send(m_hWnd, TBM_SETPOS, TRUE, position);
}
// The minimum goes first without redraw; the maximum carries the caller's redraw flag.
void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    Send(m_hWnd, TBM_SETRANGEMIN, FALSE, minimum);
    Send(m_hWnd, TBM_SETRANGEMAX, redraw, maximum);
}
void CSliderCtrl::SetRangeMin(int minimum, BOOL redraw) {
    Send(m_hWnd, TBM_SETRANGEMIN, redraw, minimum);
}
void CSliderCtrl::SetRangeMax(int maximum, BOOL redraw) {
    Send(m_hWnd, TBM_SETRANGEMAX, redraw, maximum);
}
int CSliderCtrl::GetRangeMin() const {
    return static_cast<int>(Send(m_hWnd, TBM_GETRANGEMIN, 0, 0));
}
int CSliderCtrl::GetRangeMax() const {
    return static_cast<int>(Send(m_hWnd, TBM_GETRANGEMAX, 0, 0));
}
void CSliderCtrl::GetRange(int& minimum, int& maximum) const {
    minimum = GetRangeMin();
    maximum = GetRangeMax();
}
void CSliderCtrl::SetTicFreq(int frequency) {
    Send(m_hWnd, TBM_SETTICFREQ, static_cast<WPARAM>(frequency), 0);
}
int CSliderCtrl::SetPageSize(int size) {
    return static_cast<int>(Send(m_hWnd, TBM_SETPAGESIZE, 0, size));
}
int CSliderCtrl::SetLineSize(int size) {
    return static_cast<int>(Send(m_hWnd, TBM_SETLINESIZE, 0, size));
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("msctls_updown32", nullptr, style, rect, parent, id);
}
// Upper goes in the low word and lower in the high word, the order SpinProc reads.
void CSpinButtonCtrl::SetRange(short lower, short upper) {
    Send(m_hWnd, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower)));
}
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    Send(m_hWnd, UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    Send(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}
int CSpinButtonCtrl::SetPos(int position) {
    return static_cast<int>(Send(m_hWnd, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0)));
}
// Returns the reply as it is: the position in the low word, and 1 in the high word when the buddy
// text could not be read.
int CSpinButtonCtrl::GetPos() const {
    return static_cast<int>(Send(m_hWnd, UDM_GETPOS, 0, 0));
}
int CSpinButtonCtrl::SetPos32(int position) {
    return static_cast<int>(Send(m_hWnd, UDM_SETPOS32, 0, position));
}
int CSpinButtonCtrl::GetPos32(BOOL* error) const {
    return static_cast<int>(Send(m_hWnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
}
// Returns the previous buddy through FromHandle, or null when there was none.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    return FromHandle(reinterpret_cast<HWND>(
        Send(m_hWnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr), 0)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return FromHandle(reinterpret_cast<HWND>(Send(m_hWnd, UDM_GETBUDDY, 0, 0)));
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("msctls_progress32", nullptr, style, rect, parent, id);
}
// Unlike the spin button, the lower limit goes in the low word here.
void CProgressCtrl::SetRange(short lower, short upper) {
    Send(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}
void CProgressCtrl::SetRange32(int lower, int upper) {
    Send(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}
int CProgressCtrl::SetPos(int position) {
    return static_cast<int>(Send(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0));
}
int CProgressCtrl::GetPos() const {
    return static_cast<int>(Send(m_hWnd, PBM_GETPOS, 0, 0));
}
// Returns the old position; the new one is clamped to the range.
int CProgressCtrl::OffsetPos(int delta) {
    return static_cast<int>(Send(m_hWnd, PBM_DELTAPOS, static_cast<WPARAM>(delta), 0));
}
int CProgressCtrl::SetStep(int step) {
    return static_cast<int>(Send(m_hWnd, PBM_SETSTEP, static_cast<WPARAM>(step), 0));
}
int CProgressCtrl::StepIt() {
    return static_cast<int>(Send(m_hWnd, PBM_STEPIT, 0, 0));
}

namespace {
TabWidget* TabsOf(HWND h) {
    return dynamic_cast<TabWidget*>(WidgetOf(h));
}
} // namespace

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SysTabControl32", nullptr, style, rect, parent, id);
}
LONG CTabCtrl::InsertItem(int index, LPCSTR text) {
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(text);
    return InsertItem(index, &item);
}
// An index past the end appends, and a negative one fails. With signals blocked, inserting into an
// empty bar selects the new tab without TCN notices, and qrtCurrent is updated to match. The tab's
// data holds the item's lParam, or 0 without TCIF_PARAM.
LONG CTabCtrl::InsertItem(int index, const TCITEM* item) {
    TabWidget* tabs = TabsOf(m_hWnd);
    if (!tabs || !item || index < 0)
        return -1;
    QSignalBlocker block(tabs->bar);
    int at = tabs->bar->insertTab(std::min(index, tabs->bar->count()),
                                  (item->mask & TCIF_TEXT) ? ToQt(item->pszText) : QString());
    tabs->bar->setTabData(at, QVariant::fromValue<qlonglong>((item->mask & TCIF_PARAM) ? item->lParam : 0));
    if ((item->mask & TCIF_IMAGE) && tabs->images)
        tabs->bar->setTabIcon(at, ImageListIcon(tabs->images->m_hImageList, item->iImage));
    tabs->setProperty("qrtCurrent", tabs->bar->currentIndex());
    return at;
}
// Removing a tab can move the selection. This happens silently, and qrtCurrent follows.
BOOL CTabCtrl::DeleteItem(int index) {
    TabWidget* tabs = TabsOf(m_hWnd);
    if (!tabs || index < 0 || index >= tabs->bar->count())
        return FALSE;
    QSignalBlocker block(tabs->bar);
    tabs->bar->removeTab(index);
    tabs->setProperty("qrtCurrent", tabs->bar->currentIndex());
    return TRUE;
}
BOOL CTabCtrl::DeleteAllItems() {
    TabWidget* tabs = TabsOf(m_hWnd);
    if (!tabs)
        return FALSE;
    QSignalBlocker block(tabs->bar);
    while (tabs->bar->count())
        tabs->bar->removeTab(0);
    return TRUE;
}
int CTabCtrl::GetItemCount() const {
    return static_cast<int>(Send(m_hWnd, TCM_GETITEMCOUNT, 0, 0));
}
// Text is copied out within cchTextMax; only the text and lParam fields are filled in.
BOOL CTabCtrl::GetItem(int index, TCITEM* item) const {
    TabWidget* tabs = TabsOf(m_hWnd);
    if (!tabs || !item || index < 0 || index >= tabs->bar->count())
        return FALSE;
    if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
        CopyTextOut(FromQt(tabs->bar->tabText(index)), static_cast<WPARAM>(item->cchTextMax),
                    reinterpret_cast<LPARAM>(item->pszText));
    if (item->mask & TCIF_PARAM)
        item->lParam = static_cast<LPARAM>(tabs->bar->tabData(index).toLongLong());
    return TRUE;
}
// Only the fields named in the mask change; an image needs an image list set first.
BOOL CTabCtrl::SetItem(int index, const TCITEM* item) {
    TabWidget* tabs = TabsOf(m_hWnd);
    if (!tabs || !item || index < 0 || index >= tabs->bar->count())
        return FALSE;
    if (item->mask & TCIF_TEXT)
        tabs->bar->setTabText(index, ToQt(item->pszText));
    if (item->mask & TCIF_PARAM)
        tabs->bar->setTabData(index, QVariant::fromValue<qlonglong>(item->lParam));
    if ((item->mask & TCIF_IMAGE) && tabs->images)
        tabs->bar->setTabIcon(index, ImageListIcon(tabs->images->m_hImageList, item->iImage));
    return TRUE;
}
int CTabCtrl::GetCurSel() const {
    return static_cast<int>(Send(m_hWnd, TCM_GETCURSEL, 0, 0));
}
int CTabCtrl::SetCurSel(int index) {
    return static_cast<int>(Send(m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0));
}
CImageList* CTabCtrl::SetImageList(CImageList* list) {
    TabWidget* tabs = TabsOf(m_hWnd);
    if (!tabs)
        return nullptr;
    std::swap(tabs->images, list);
    return list;
}
// Converts between the control's rectangle and its page area: the tab strip's height plus 2 pixels
// at the top, and 2 pixels on each other side. Example: a strip 24 high with rect (0,0,200,150)
// gives the page (2,26,198,148).
void CTabCtrl::AdjustRect(BOOL larger, RECT* rect) {
    TabWidget* tabs = TabsOf(m_hWnd);
    if (!tabs || !rect)
        return;
    int band = tabs->bar->sizeHint().height();
    const int margin = 2;
    if (larger) {
        rect->top -= band + margin;
        rect->left -= margin;
        rect->right += margin;
        rect->bottom += margin;
    } else {
        rect->top += band + margin;
        rect->left += margin;
        rect->right -= margin;
        rect->bottom -= margin;
    }
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    return CreateEx(0, "tooltips_class32", nullptr, style | WS_POPUP, RECT{}, parent, 0);
}
// With no rectangle the whole window is the tool: its id is the window's handle and the tip
// belongs to its parent, or to the window itself when it has none. With a rectangle, `id` names
// the area within the window. A numeric text loads a string resource now, and LPSTR_TEXTCALLBACK
// defers to TTN_NEEDTEXT. The host then watches the window's widget for tool-tip events.
BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, const RECT* rect, UINT_PTR id) {
    ToolTipHost* host = HostOf(m_hWnd);
    if (!host || !window || !window->m_hWnd)
        return FALSE;
    Tool tool;
    tool.isWindow = rect == nullptr;
    tool.window = tool.isWindow ? (::GetParent(window->m_hWnd) ? ::GetParent(window->m_hWnd) : window->m_hWnd)
                                : window->m_hWnd;
    tool.id = tool.isWindow ? reinterpret_cast<UINT_PTR>(window->m_hWnd) : id;
    if (rect)
        tool.rect = *rect;
    tool.callback = text == LPSTR_TEXTCALLBACK;
    if (!tool.callback && text)
        tool.text = IS_INTRESOURCE(text)
                        ? LoadResourceString(nullptr, static_cast<UINT>(reinterpret_cast<UINT_PTR>(text)))
                        : CString(text);
    if (QWidget* w = window->GetWidget())
        w->installEventFilter(host);
    host->tools.push_back(tool);
    return TRUE;
}
BOOL CToolTipCtrl::AddTool(CWnd* window, UINT textId, const RECT* rect, UINT_PTR id) {
    return AddTool(window, MAKEINTRESOURCE(textId), rect, id);
}
// Removes every matching tool: whole-window tools by the window's handle, rectangle tools by
// window and id.
void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id) {
    ToolTipHost* host = HostOf(m_hWnd);
    if (!host || !window)
        return;
    std::erase_if(host->tools, [&](const Tool& t) {
        return (t.isWindow && t.id == reinterpret_cast<UINT_PTR>(window->m_hWnd)) ||
               (!t.isWindow && t.window == window->m_hWnd && t.id == id);
    });
}
// Every matching tool takes the new text; a null text leaves it empty, which hides its tip.
void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR id) {
    ToolTipHost* host = HostOf(m_hWnd);
    if (!host || !window)
        return;
    for (Tool& t : host->tools)
        if ((t.isWindow && t.id == reinterpret_cast<UINT_PTR>(window->m_hWnd)) ||
            (!t.isWindow && t.window == window->m_hWnd && t.id == id)) {
            t.callback = text == LPSTR_TEXTCALLBACK;
            t.text = t.callback || !text ? CString() : CString(text);
        }
}
// While inactive, hovering hides tips and GetToolText returns an empty string.
void CToolTipCtrl::Activate(BOOL activate) {
    if (ToolTipHost* host = HostOf(m_hWnd))
        host->active = activate;
}
void CToolTipCtrl::RelayEvent(MSG*) {
    // Qt shows tips from the tool windows' own events; nothing needs relaying.
}
// Stores the width in the host's qrtMaxWidth property and returns the previous one, -1 the first
// time.
int CToolTipCtrl::SetMaxTipWidth(int width) {
    ToolTipHost* host = HostOf(m_hWnd);
    if (!host)
        return -1;
    int old = host->property("qrtMaxWidth").isValid() ? host->property("qrtMaxWidth").toInt() : -1;
    host->setProperty("qrtMaxWidth", width);
    return old;
}
void CToolTipCtrl::SetDelayTime(UINT) {}
int CToolTipCtrl::GetToolCount() const {
    ToolTipHost* host = HostOf(m_hWnd);
    return host ? static_cast<int>(host->tools.size()) : 0;
}
// Uses the first matching tool and TextOf, so a callback tool asks its window again.
CString CToolTipCtrl::GetToolText(CWnd* window, UINT_PTR id) const {
    ToolTipHost* host = HostOf(m_hWnd);
    if (!host || !window || !host->active)
        return CString();
    for (const Tool& t : host->tools)
        if ((t.isWindow && t.id == reinterpret_cast<UINT_PTR>(window->m_hWnd)) ||
            (!t.isWindow && t.window == window->m_hWnd && t.id == id))
            return host->TextOf(t);
    return CString();
}

BOOL CAnimateCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SysAnimate32", nullptr, style, rect, parent, id);
}
BOOL CAnimateCtrl::Open(LPCSTR file) {
    return static_cast<BOOL>(Send(m_hWnd, ACM_OPEN, 0, reinterpret_cast<LPARAM>(file)));
}
BOOL CAnimateCtrl::Open(UINT resourceId) {
    return static_cast<BOOL>(
        Send(m_hWnd, ACM_OPEN, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCE(resourceId))));
}
// The frame range and repeat count travel in the message; AnimationProc succeeds only when a clip
// is open.
BOOL CAnimateCtrl::Play(UINT from, UINT to, UINT repeat) {
    return static_cast<BOOL>(
        Send(m_hWnd, ACM_PLAY, repeat, MAKELPARAM(static_cast<WORD>(from), static_cast<WORD>(to))));
}
BOOL CAnimateCtrl::Stop() {
    return static_cast<BOOL>(Send(m_hWnd, ACM_STOP, 0, 0));
}
// ACM_OPEN with a null name clears both the open and playing flags.
BOOL CAnimateCtrl::Close() {
    return static_cast<BOOL>(Send(m_hWnd, ACM_OPEN, 0, 0));
}
// A one-frame Play, so it succeeds only with a clip open, and it marks the clip as playing.
BOOL CAnimateCtrl::Seek(UINT frame) {
    return Play(frame, frame, 1);
}
BOOL CAnimateCtrl::IsPlaying() const {
    return static_cast<BOOL>(Send(m_hWnd, ACM_ISPLAYING, 0, 0));
}
