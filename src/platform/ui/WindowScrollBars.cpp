// A window's own scroll bars: Qt scroll bars at the right and bottom edges of the window's widget,
// keeping the range, page and position the program set.
#include <algorithm>
#include <cstdlib>

#include <QScrollBar>

#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

struct WindowWidget::ScrollBar {
    QScrollBar* widget = nullptr;
    SCROLLINFO info;
    bool shown = false; // the program's ShowScrollBar or the window's style
    bool disableNoScroll = false;
    UINT pendingCode = 0xFFFF;
};

namespace {

bool Needed(const WindowWidget::ScrollBar& bar) {
    int span = bar.info.nMax - bar.info.nMin + 1;
    return span > static_cast<int>(std::max<UINT>(bar.info.nPage, 1)) ||
           (bar.info.nPage == 0 && bar.info.nMax > bar.info.nMin);
}

void Sync(WindowWidget::ScrollBar& bar) {
    QScrollBar* w = bar.widget;
    QSignalBlocker block(w);
    int page = static_cast<int>(bar.info.nPage);
    w->setRange(bar.info.nMin, std::max(bar.info.nMin, bar.info.nMax - std::max(page - 1, 0)));
    w->setPageStep(std::max(page, 1));
    w->setValue(bar.info.nPos);
    bool needed = Needed(bar);
    w->setVisible(bar.shown && (needed || bar.disableNoScroll));
    w->setEnabled(needed);
}

UINT CodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return 0xFFFF;
    }
}

WindowWidget* WindowOf(HWND h) {
    return dynamic_cast<WindowWidget*>(WidgetOf(h));
}

} // namespace

WindowWidget::~WindowWidget() {
    // The bar widgets go first, so that nothing they signal on their way out reaches a freed state.
    for (ScrollBar*& bar : bars) {
        if (!bar)
            continue;
        delete bar->widget;
        delete bar;
        bar = nullptr;
    }
}

WindowWidget::ScrollBar* WindowWidget::Bar(int which, bool make) {
    if (which != SB_HORZ && which != SB_VERT)
        return nullptr;
    ScrollBar*& bar = bars[which];
    if (bar || !make)
        return bar;
    bar = new ScrollBar;
    bar->info.nMax = 100;
    bar->widget = new QScrollBar(which == SB_VERT ? Qt::Vertical : Qt::Horizontal, this);
    bar->widget->hide();
    QScrollBar* qbar = bar->widget;
    ScrollBar* state = bar;
    QObject::connect(qbar, &QAbstractSlider::actionTriggered,
                     [state](int action) { state->pendingCode = CodeOf(action); });
    QObject::connect(qbar, &QAbstractSlider::valueChanged, [this, which, state, qbar](int value) {
        UINT code = state->pendingCode;
        state->pendingCode = 0xFFFF;
        // The window decides where the bar goes; until it does, the thumb stays put.
        {
            QSignalBlocker block(qbar);
            qbar->setValue(state->info.nPos);
        }
        if (code == 0xFFFF)
            return;
        state->info.nTrackPos = value;
        HWND h = HandleOf(this);
        UINT message = which == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        Send(h, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(value)), 0);
        if (code != SB_THUMBTRACK)
            Send(h, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    });
    QObject::connect(qbar, &QAbstractSlider::sliderReleased, [this, which, state]() {
        HWND h = HandleOf(this);
        UINT message = which == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        Send(h, message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(state->info.nTrackPos)), 0);
        Send(h, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    });
    return bar;
}

QRect WindowWidget::ClientArea() const {
    QRect area = rect();
    if (menuBar && menuBar->isVisibleTo(this))
        area.setTop(menuBar->sizeHint().height());
    if (bars[SB_VERT] && bars[SB_VERT]->widget->isVisibleTo(this))
        area.setRight(area.right() - bars[SB_VERT]->widget->sizeHint().width());
    if (bars[SB_HORZ] && bars[SB_HORZ]->widget->isVisibleTo(this))
        area.setBottom(area.bottom() - bars[SB_HORZ]->widget->sizeHint().height());
    return area;
}

void WindowWidget::PlaceBars() {
    QRect area = ClientArea();
    if (menuBar)
        menuBar->setGeometry(0, 0, width(), menuBar->sizeHint().height());
    if (ScrollBar* v = bars[SB_VERT])
        v->widget->setGeometry(area.right() + 1, area.top(), v->widget->sizeHint().width(), area.height());
    if (ScrollBar* hb = bars[SB_HORZ])
        hb->widget->setGeometry(0, area.bottom() + 1, area.width(), hb->widget->sizeHint().height());
}

void ScrollBarRoom(HWND window, SIZE& bare, SIZE& bars) {
    WindowWidget* w = WindowOf(window);
    QRect area = w ? w->rect() : QRect();
    if (w && w->menuBar && w->menuBar->isVisibleTo(w))
        area.setTop(w->menuBar->sizeHint().height());
    bare = SIZE{area.width(), area.height()};
    const auto thickness = [w](int which) {
        WindowWidget::ScrollBar* bar = w ? w->Bar(which, true) : nullptr;
        if (!bar)
            return 0;
        const QSize hint = bar->widget->sizeHint();
        return which == SB_VERT ? hint.width() : hint.height();
    };
    bars = SIZE{thickness(SB_VERT), thickness(SB_HORZ)};
}

bool ScrollByWheel(HWND window, int delta) {
    WindowWidget* w = WindowOf(window);
    WindowWidget::ScrollBar* bar = w ? w->Bar(SB_VERT, false) : nullptr;
    if (!bar || !bar->widget->isVisibleTo(w) || !bar->widget->isEnabled())
        return false;
    constexpr int kLinesPerNotch = 3;
    // Fine-grained wheels send parts of a notch: they add up until they make a line.
    static HWND s_window = nullptr;
    static int s_rest = 0;
    if (s_window != window)
        s_rest = 0;
    s_window = window;
    s_rest += delta * kLinesPerNotch;
    constexpr int kNotch = 120; // the wheel turn of one notch
    const int lines = s_rest / kNotch;
    s_rest -= lines * kNotch;
    for (int i = 0; i < std::abs(lines); ++i)
        Send(window, WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(lines > 0 ? SB_LINEUP : SB_LINEDOWN), 0), 0);
    if (lines != 0)
        Send(window, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    return true;
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
    PlaceBars();
    QWidget::resizeEvent(event);
}

} // namespace qrt::ui

using namespace qrt::ui;

int SetScrollInfo(HWND window, int which, const SCROLLINFO* info, BOOL) {
    WindowWidget* w = WindowOf(window);
    if (!w || !info)
        return 0;
    WindowWidget::ScrollBar* bar = w->Bar(which, true);
    if (!bar)
        return 0;
    if (info->fMask & SIF_RANGE) {
        bar->info.nMin = info->nMin;
        bar->info.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        bar->info.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        bar->info.nPos = info->nPos;
    bar->disableNoScroll = info->fMask & SIF_DISABLENOSCROLL;
    // The position stays where a page still fits.
    int last = bar->info.nMax - std::max<int>(static_cast<int>(bar->info.nPage) - 1, 0);
    bar->info.nPos = std::clamp(bar->info.nPos, bar->info.nMin, std::max(bar->info.nMin, last));
    DWORD style = static_cast<DWORD>(::GetWindowLongPtr(window, GWL_STYLE));
    bar->shown = bar->shown || (style & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL));
    Sync(*bar);
    w->PlaceBars();
    return bar->info.nPos;
}

BOOL GetScrollInfo(HWND window, int which, SCROLLINFO* info) {
    WindowWidget* w = WindowOf(window);
    WindowWidget::ScrollBar* bar = w ? w->Bar(which, false) : nullptr;
    if (!bar || !info)
        return FALSE;
    UINT mask = info->fMask;
    if (mask & SIF_RANGE) {
        info->nMin = bar->info.nMin;
        info->nMax = bar->info.nMax;
    }
    if (mask & SIF_PAGE)
        info->nPage = bar->info.nPage;
    if (mask & SIF_POS)
        info->nPos = bar->info.nPos;
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = bar->info.nTrackPos;
    return TRUE;
}

int SetScrollPos(HWND window, int which, int position, BOOL redraw) {
    int old = GetScrollPos(window, which);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(window, which, &info, redraw);
    return old;
}

int GetScrollPos(HWND window, int which) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(window, which, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int which, int minimum, int maximum, BOOL redraw) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minimum;
    info.nMax = maximum;
    return SetScrollInfo(window, which, &info, redraw) >= 0;
}

BOOL GetScrollRange(HWND window, int which, int* minimum, int* maximum) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    if (!GetScrollInfo(window, which, &info))
        return FALSE;
    if (minimum)
        *minimum = info.nMin;
    if (maximum)
        *maximum = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND window, int which, BOOL show) {
    WindowWidget* w = WindowOf(window);
    if (!w)
        return FALSE;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (which != b && which != SB_BOTH)
            continue;
        WindowWidget::ScrollBar* bar = w->Bar(b, true);
        bar->shown = show;
        Sync(*bar);
    }
    w->PlaceBars();
    return TRUE;
}
