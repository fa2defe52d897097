// The header control (see CHeaderCtrl.h): its items are painted as the style paints section headers.
#include "platform/ui/CHeaderCtrl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QPainter>
#include <QStyleOptionHeader>
#include <QWidget>

#include "platform/ui/WindowSystem.h"

namespace {

// Pixels either side of an item's right edge that count as its divider.
constexpr int kDividerReach = 3;

// Each "SysHeader32" window's Qt widget. HeaderProc reads and changes `items` directly, and calls
// update() after each change so that paintEvent redraws the row.
class HeaderWidget : public QWidget {
public:
    // Each field is set only when the HDITEM mask names it, so unset fields keep the defaults
    // shown. `format` and `data` are stored and handed back but play no part in painting.
    struct Item {
        QString text;
        int width = 0;
        int format = 0;
        LPARAM data = 0;
    };
    using QWidget::QWidget;
    std::vector<Item> items;

    // Items sit side by side from x = 0 with no gaps, so an item's left edge is the sum of the
    // widths before it. For example, with widths 50 and 80, item 1 spans x 50 to 130 at the
    // widget's full height. `index` must be below items.size(), and callers check this first.
    QRect ItemRect(std::size_t index) const {
        int left = 0;
        for (std::size_t i = 0; i < index; ++i)
            left += items[i].width;
        return QRect(left, 0, items[index].width, height());
    }
    // The height fits one line of the font plus 8 pixels of padding. The width of 200 is only a
    // hint to layouts.
    QSize sizeHint() const override { return QSize(200, fontMetrics().height() + 8); }

protected:
    // Each item is drawn as one style header section, using its rectangle and title.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (std::size_t i = 0; i < items.size(); ++i) {
            QStyleOptionHeader option;
            option.initFrom(this);
            option.rect = ItemRect(i);
            option.text = items[i].text;
            option.section = static_cast<int>(i);
            style()->drawControl(QStyle::CE_Header, &option, &painter, this);
        }
    }
};

QWidget* MakeHeader(const CREATESTRUCT&, QWidget* parent) {
    return new HeaderWidget(parent);
}

// A handle whose widget is not a HeaderWidget goes to the default procedure. Item indices arrive
// in wParam and records or points in lParam.
LRESULT HeaderProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* header = dynamic_cast<HeaderWidget*>(qrt::ui::WidgetOf(h));
    if (!header)
        return ::DefWindowProc(h, message, wParam, lParam);
    auto& items = header->items;
    // WPARAM is unsigned, so a negative index passed through becomes a huge value and fails this
    // test.
    const auto valid = [&](WPARAM index) { return index < items.size(); };
    switch (message) {
    case HDM_GETITEMCOUNT:
        return static_cast<LRESULT>(items.size());
    case HDM_INSERTITEM: {
        const auto* in = reinterpret_cast<const HDITEM*>(lParam);
        if (!in)
            return -1;
        HeaderWidget::Item item;
        if (in->mask & HDI_TEXT)
            item.text = QString::fromUtf8(in->pszText ? in->pszText : "");
        if (in->mask & HDI_WIDTH)
            item.width = std::max(0, in->cxy);
        if (in->mask & HDI_FORMAT)
            item.format = in->fmt;
        if (in->mask & HDI_LPARAM)
            item.data = in->lParam;
        // An index past the end appends, and the reply is the index the item really got. For
        // example, with 3 items and wParam 10, the item goes in at 3 and 3 is returned.
        const std::size_t at = std::min<std::size_t>(wParam, items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
        header->update();
        return static_cast<LRESULT>(at);
    }
    case HDM_DELETEITEM:
        if (!valid(wParam))
            return FALSE;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(wParam));
        header->update();
        return TRUE;
    case HDM_GETITEM: {
        auto* out = reinterpret_cast<HDITEM*>(lParam);
        if (!out || !valid(wParam))
            return FALSE;
        const HeaderWidget::Item& item = items[wParam];
        if (out->mask & HDI_WIDTH)
            out->cxy = item.width;
        // The title is copied as UTF-8 bytes, cut to cchTextMax - 1 bytes, and always terminated.
        // For example, "Name" with cchTextMax 3 gives "Na".
        if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
            const QByteArray text = item.text.toUtf8();
            const std::size_t n =
                std::min<std::size_t>(text.size(), static_cast<std::size_t>(out->cchTextMax - 1));
            std::memcpy(out->pszText, text.constData(), n);
            out->pszText[n] = '\0';
        }
        if (out->mask & HDI_FORMAT)
            out->fmt = item.format;
        if (out->mask & HDI_LPARAM)
            out->lParam = item.data;
        return TRUE;
    }
    case HDM_SETITEM: {
        const auto* in = reinterpret_cast<const HDITEM*>(lParam);
        if (!in || !valid(wParam))
            return FALSE;
        HeaderWidget::Item& item = items[wParam];
        if (in->mask & HDI_TEXT)
            item.text = QString::fromUtf8(in->pszText ? in->pszText : "");
        if (in->mask & HDI_WIDTH)
            item.width = std::max(0, in->cxy);
        if (in->mask & HDI_FORMAT)
            item.format = in->fmt;
        if (in->mask & HDI_LPARAM)
            item.data = in->lParam;
        header->update();
        return TRUE;
    }
    case HDM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || !valid(wParam))
            return FALSE;
        // RECT right and bottom are exclusive: left plus width, top plus height.
        const QRect r = header->ItemRect(wParam);
        *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        // Both fields are reset first, so a point that matches nothing reports item -1.
        info->iItem = -1;
        info->flags = 0;
        const POINT p = info->pt;
        // A point left of x = 0, or above or below the widget, sets flags at once. The loop is
        // then skipped and the item stays -1.
        if (p.x < 0)
            info->flags = HHT_TOLEFT;
        else if (p.y < 0 || p.y >= header->height())
            info->flags = HHT_NOWHERE;
        int left = 0;
        for (std::size_t i = 0; i < items.size() && !info->flags; ++i) {
            const int right = left + items[i].width;
            // The divider test comes first, so it wins over the next item's body. For example,
            // with widths 50 and 80, x from 47 to 52 is item 0's divider, and x = 53 is on item 1.
            if (p.x >= right - kDividerReach && p.x < right + kDividerReach) {
                info->flags = HHT_ONDIVIDER;
                info->iItem = static_cast<int>(i);
            } else if (p.x >= left && p.x < right) {
                info->flags = HHT_ONHEADER;
                info->iItem = static_cast<int>(i);
            }
            left = right;
        }
        // A point beyond the last item's divider reach ends here as HHT_NOWHERE with item -1.
        if (!info->flags)
            info->flags = HHT_NOWHERE;
        return info->iItem;
    }
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

} // namespace

namespace qrt::ui {
// Binds the class name to HeaderProc and MakeHeader, so windows of this class get a HeaderWidget
// and this procedure.
void RegisterHeaderControl() {
    RegisterBuiltInClass("SysHeader32", &HeaderProc, &MakeHeader);
}
} // namespace qrt::ui

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SysHeader32", nullptr, style, rect, parent, id);
}

int CHeaderCtrl::GetItemCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, HDM_GETITEMCOUNT, 0, 0));
}

// A negative index is sent as 0, which inserts the item at the front.
int CHeaderCtrl::InsertItem(int index, const HDITEM* item) {
    return static_cast<int>(::SendMessage(m_hWnd, HDM_INSERTITEM, static_cast<WPARAM>(std::max(index, 0)),
                                          reinterpret_cast<LPARAM>(item)));
}

// Negative indices are refused here, before any message is sent.
BOOL CHeaderCtrl::DeleteItem(int index) {
    return index >= 0 && ::SendMessage(m_hWnd, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

BOOL CHeaderCtrl::GetItem(int index, HDITEM* item) const {
    return index >= 0 &&
           ::SendMessage(m_hWnd, HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
}

BOOL CHeaderCtrl::SetItem(int index, const HDITEM* item) {
    return index >= 0 &&
           ::SendMessage(m_hWnd, HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
}

BOOL CHeaderCtrl::GetItemRect(int index, RECT* rect) const {
    return index >= 0 &&
           ::SendMessage(m_hWnd, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}

int CHeaderCtrl::HitTest(HDHITTESTINFO* info) const {
    return static_cast<int>(::SendMessage(m_hWnd, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
