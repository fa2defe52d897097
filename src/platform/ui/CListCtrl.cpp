// List views on QTreeWidget: one top-level item per list item, one column per sub-item.
#include "platform/ui/CListCtrl.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "platform/ui/CDC.h"
#include "platform/ui/ItemViewSupport.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace {

class ListWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    int columns = 0;
    DWORD extended = 0;
    CImageList* normal = nullptr;
    CImageList* small = nullptr;
    CImageList* state = nullptr;
    std::map<QTreeWidgetItem*, UINT> reported; // the selection and focus state last reported

    QTreeWidgetItem* Row(int index) const {
        return index >= 0 && index < topLevelItemCount() ? topLevelItem(index) : nullptr;
    }
    CImageList* Images() const {
        HWND h = HandleOf(this);
        DWORD style = static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE));
        return (style & LVS_TYPEMASK) == LVS_ICON ? normal : small;
    }
    // Dragging items is the program's to run, as with the system's list views: the parent hears
    // LVN_BEGINDRAG with the item under the drag and starts its own drag (or none).
    void startDrag(Qt::DropActions) override {
        NMLISTVIEW notify;
        notify.hdr.code = LVN_BEGINDRAG;
        notify.iItem = currentIndex().isValid() ? currentIndex().row() : -1;
        const QPoint at = viewport()->mapTo(this, viewport()->mapFromGlobal(QCursor::pos()));
        notify.ptAction = POINT{at.x(), at.y()};
        NotifyParent(HandleOf(this), &notify.hdr);
    }
    void UpdateIcon(QTreeWidgetItem* item) {
        CImageList* images = Images();
        item->setIcon(0, images ? ImageListIcon(images->m_hImageList, item->data(0, kItemImageRole).toInt())
                                : QIcon());
    }
    // Tab moves the focus on only among a dialog's controls; elsewhere the list keeps it and its
    // parent hears the key as any other.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !InDialog()) {
                key->accept();
                return true;
            }
        }
        return QTreeWidget::event(event);
    }
    bool InDialog() const {
        for (HWND h = ::GetParent(HandleOf(this)); h; h = ::GetParent(h)) {
            char name[16] = {};
            if (::GetClassName(h, name, sizeof name) > 0 && std::string_view(name) == "#32770")
                return true;
        }
        return false;
    }
    UINT StateOf(QTreeWidgetItem* item) const {
        return (item->isSelected() ? LVIS_SELECTED : 0u) | (item == currentItem() ? LVIS_FOCUSED : 0u);
    }
};

ListWidget* ListOf(HWND h) {
    return dynamic_cast<ListWidget*>(WidgetOf(h));
}

// Owner drawing of whole rows: the parent draws the whole row for each cell Qt paints, clipped to that
// cell, so a repaint of some cells only (a focus or hover change) shows them as the parent draws them.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListWidget* list) : QStyledItemDelegate(list), m_list(list) {}
    // Rows are all as high as the first column makes them (its picture sets the height), whichever
    // columns are scrolled into view when the height is measured again.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() != 0)
            size.setHeight(
                std::max(size.height(), QStyledItemDelegate::sizeHint(option, index.siblingAtColumn(0)).height()));
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        HWND h = HandleOf(m_list);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_LISTVIEW;
        item.CtlID = static_cast<UINT>(::GetDlgCtrlID(h));
        item.itemID = static_cast<UINT>(index.row());
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                         ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0);
        item.hwndItem = h;
        // The row's rectangle in the viewport: scrolled sideways, it starts left of the viewport.
        const int offset = m_list->header()->offset();
        int width = std::max(m_list->viewport()->width() + offset, m_list->header()->length());
        item.rcItem =
            RECT{-offset, option.rect.top(), width - offset, option.rect.top() + option.rect.height()};
        item.itemData = static_cast<DWORD_PTR>(index.data(kItemDataRole).toLongLong());
        painter->save();
        painter->setClipRect(option.rect);
        CDC* dc = AcquirePainterDC(painter);
        item.hDC = dc ? dc->GetSafeHdc() : nullptr;
        SendDrawItem(h, item);
        ReleasePainterDC(dc);
        painter->restore();
    }

private:
    ListWidget* m_list;
};

void ApplyStyle(ListWidget* list, DWORD style) {
    bool report = (style & LVS_TYPEMASK) == LVS_REPORT;
    list->setHeaderHidden(!report || (style & LVS_NOCOLUMNHEADER));
    list->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
    if ((style & LVS_OWNERDRAWFIXED) && report)
        list->setItemDelegate(new RowDelegate(list));
}

QWidget* MakeList(const CREATESTRUCT& cs, QWidget* parent) {
    auto* list = new ListWidget(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setColumnCount(1);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(true);
    list->setDragEnabled(true);
    ApplyStyle(list, static_cast<DWORD>(cs.style));
    InstallEventBridge(list->viewport());
    return list;
}

void FillNotify(ListWidget* list, QTreeWidgetItem* item, NMLISTVIEW& notify) {
    notify.iItem = item ? list->indexOfTopLevelItem(item) : -1;
    notify.lParam = item ? ItemDataOf(item) : 0;
}

// Tells the parent of every item whose selection or focus changed since the last report.
void ReportStates(HWND h, ListWidget* list) {
    std::map<QTreeWidgetItem*, UINT> now;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        now[list->topLevelItem(i)] = list->StateOf(list->topLevelItem(i));
    for (auto& [item, state] : now) {
        auto old = list->reported.find(item);
        UINT previous = old == list->reported.end() ? 0 : old->second;
        if (previous == state)
            continue;
        NMLISTVIEW notify;
        notify.hdr.code = LVN_ITEMCHANGED;
        FillNotify(list, item, notify);
        notify.uOldState = previous;
        notify.uNewState = state;
        notify.uChanged = LVIF_STATE;
        list->reported[item] = state;
        NotifyParent(h, &notify.hdr);
    }
    std::erase_if(list->reported, [&](auto& entry) { return !now.count(entry.first); });
}

// The header's presses on a divider, which start dragging a column's width (or, twice, ask to fit it),
// reach the list's parent before the header acts on them.
class HeaderWatcher : public QObject {
public:
    HeaderWatcher(HWND h, QHeaderView* header) : QObject(header), m_h(h), m_header(header) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const bool twice = event->type() == QEvent::MouseButtonDblClick;
        if (event->type() != QEvent::MouseButtonPress && !twice)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const int column = DividerAt(mouse->position().toPoint().x());
        if (column < 0)
            return false;
        NMHEADER notify;
        notify.hdr.code = twice ? HDN_DIVIDERDBLCLICK : HDN_BEGINTRACK;
        notify.iItem = column;
        return NotifyParent(m_h, &notify.hdr) != 0;
    }

private:
    // The column whose right edge lies under x, within the grip the header itself resizes by.
    int DividerAt(int x) const {
        const int grip = m_header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, m_header);
        for (int visual = 0; visual < m_header->count(); ++visual) {
            const int logical = m_header->logicalIndex(visual);
            if (m_header->isSectionHidden(logical))
                continue;
            const int edge = m_header->sectionViewportPosition(logical) + m_header->sectionSize(logical);
            if (x >= edge - grip && x <= edge + grip)
                return logical;
        }
        return -1;
    }

    HWND m_h;
    QHeaderView* m_header;
};

void NotifyScroll(HWND h, int dx, int dy) {
    NMLVSCROLL notify;
    notify.hdr.code = LVN_BEGINSCROLL;
    notify.dx = dx;
    notify.dy = dy;
    NotifyParent(h, &notify.hdr);
}

void ConnectList(HWND h, ListWidget* list) {
    list->header()->viewport()->installEventFilter(new HeaderWatcher(h, list->header()));
    auto watchScrolling = [h](QScrollBar* bar, bool sideways) {
        QObject::connect(bar, &QScrollBar::valueChanged,
                         [h, sideways, last = bar->value()](int value) mutable {
                             const int step = value - last;
                             last = value;
                             NotifyScroll(h, sideways ? step : 0, sideways ? 0 : step);
                         });
    };
    watchScrolling(list->horizontalScrollBar(), true);
    watchScrolling(list->verticalScrollBar(), false);
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, [h, list]() { ReportStates(h, list); });
    QObject::connect(list, &QTreeWidget::currentItemChanged, [h, list]() { ReportStates(h, list); });
    QObject::connect(list->header(), &QHeaderView::sectionClicked, [h](int column) {
        NMLISTVIEW notify;
        notify.hdr.code = LVN_COLUMNCLICK;
        notify.iSubItem = column;
        NotifyParent(h, &notify.hdr);
    });
    QObject::connect(list, &QTreeWidget::itemChanged, [h, list](QTreeWidgetItem* item, int column) {
        // A check box the user ticked: its state image changed.
        if (column != 0 || !(list->extended & LVS_EX_CHECKBOXES))
            return;
        NMLISTVIEW notify;
        notify.hdr.code = LVN_ITEMCHANGED;
        FillNotify(list, item, notify);
        bool on = item->checkState(0) == Qt::Checked;
        notify.uOldState = CheckStateImage(!on);
        notify.uNewState = CheckStateImage(on);
        notify.uChanged = LVIF_STATE;
        NotifyParent(h, &notify.hdr);
    });
}

void NotifyActivate(HWND h, ListWidget* list, UINT code, LPARAM point) {
    NMITEMACTIVATE notify;
    notify.hdr.code = code;
    notify.ptAction = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    QPoint at = list->viewport()->mapFrom(list, QPoint(notify.ptAction.x, notify.ptAction.y));
    QModelIndex index = list->indexAt(at);
    notify.iItem = index.isValid() ? index.row() : -1;
    notify.iSubItem = index.isValid() ? index.column() : 0;
    NotifyParent(h, &notify.hdr);
}

LRESULT ListProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    ListWidget* list = ListOf(h);
    if (!list)
        return ::DefWindowProc(h, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        ConnectList(h, list);
        return 0;
    case WM_STYLECHANGED:
        if (wParam == static_cast<WPARAM>(GWL_STYLE))
            ApplyStyle(list, reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew);
        return 0;
    case WM_LBUTTONUP:
        LetQtHandle(h, message);
        NotifyActivate(h, list, NM_CLICK, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        LetQtHandle(h, message);
        NotifyActivate(h, list, NM_DBLCLK, lParam);
        return 0;
    case WM_RBUTTONUP:
        LetQtHandle(h, message);
        NotifyActivate(h, list, NM_RCLICK, lParam);
        return 0;
    case WM_KEYDOWN: {
        NMLVKEYDOWN notify;
        notify.hdr.code = LVN_KEYDOWN;
        notify.wVKey = static_cast<WORD>(wParam);
        NotifyParent(h, &notify.hdr);
        LetQtHandle(h, message);
        return 0;
    }
    case UIM_USERSELECT: {
        QTreeWidgetItem* item = list->Row(static_cast<int>(wParam));
        if (!item)
            return FALSE;
        list->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return TRUE;
    }
    case UIM_GETSELECTION:
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->isSelected())
                return i;
        return -1;
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

} // namespace

namespace qrt::ui {
void RegisterListView() {
    RegisterBuiltInClass("SysListView32", &ListProc, &MakeList);
}
} // namespace qrt::ui

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SysListView32", nullptr, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int subItem) {
    LVCOLUMN info;
    info.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0u) | (subItem >= 0 ? LVCF_SUBITEM : 0u);
    info.pszText = const_cast<LPSTR>(heading);
    info.fmt = format;
    info.cx = width;
    info.iSubItem = subItem;
    return InsertColumn(column, &info);
}

int CListCtrl::InsertColumn(int column, const LVCOLUMN* info) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list || !info || column < 0)
        return -1;
    int at = std::min(column, list->columns);
    ++list->columns;
    list->setColumnCount(list->columns);
    // Existing texts move one column to the right of the new one.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        for (int c = list->columns - 1; c > at; --c)
            item->setText(c, item->text(c - 1));
        if (at > 0 || list->columns > 1)
            item->setText(at, QString());
    }
    QTreeWidgetItem* header = list->headerItem();
    for (int c = list->columns - 1; c > at; --c) {
        header->setText(c, header->text(c - 1));
        header->setTextAlignment(c, Qt::Alignment(header->textAlignment(c - 1)));
    }
    header->setText(at, (info->mask & LVCF_TEXT) ? ToQt(info->pszText) : QString());
    Qt::Alignment align = (info->fmt & 0x3) == LVCFMT_RIGHT    ? Qt::AlignRight
                          : (info->fmt & 0x3) == LVCFMT_CENTER ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
    header->setTextAlignment(at, align | Qt::AlignVCenter);
    if ((info->mask & LVCF_WIDTH) && info->cx >= 0)
        list->setColumnWidth(at, info->cx);
    return at;
}

BOOL CListCtrl::DeleteColumn(int column) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list || column < 0 || column >= list->columns)
        return FALSE;
    QTreeWidgetItem* header = list->headerItem();
    for (int i = -1; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = i < 0 ? header : list->topLevelItem(i);
        for (int c = column; c + 1 < list->columns; ++c)
            item->setText(c, item->text(c + 1));
    }
    --list->columns;
    list->setColumnCount(std::max(list->columns, 1));
    return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const {
    ListWidget* list = ListOf(m_hWnd);
    return list ? list->columnWidth(column) : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list || column < 0 || column >= std::max(list->columns, 1))
        return FALSE;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        list->resizeColumnToContents(column);
        // The last column sized to its header fills the rest of the list, as the list grows too.
        if (width == LVSCW_AUTOSIZE_USEHEADER && column == std::max(list->columns, 1) - 1)
            list->header()->setStretchLastSection(true);
    } else {
        list->setColumnWidth(column, width);
    }
    return TRUE;
}

int CListCtrl::GetColumnCount() const {
    ListWidget* list = ListOf(m_hWnd);
    return list ? list->columns : 0;
}

int CListCtrl::InsertItem(int index, LPCSTR text) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<LPSTR>(text);
    return InsertItem(&item);
}

int CListCtrl::InsertItem(int index, LPCSTR text, int image) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<LPSTR>(text);
    item.iImage = image;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(const LVITEM* data) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list || !data || data->iSubItem != 0)
        return -1;
    QString text = (data->mask & LVIF_TEXT) ? ToQt(data->pszText) : QString();
    int count = list->topLevelItemCount();
    int at = std::clamp(data->iItem, 0, count);
    if (GetStyle() & LVS_SORTASCENDING)
        at = SortedPosition(text, count, [&](int i) { return list->topLevelItem(i)->text(0); });
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    StoreItemData(item, (data->mask & LVIF_PARAM) ? data->lParam : 0);
    item->setData(0, kItemImageRole, (data->mask & LVIF_IMAGE) ? data->iImage : 0);
    if (list->extended & LVS_EX_CHECKBOXES)
        AddCheckBox(item);
    {
        QSignalBlocker block(list);
        list->insertTopLevelItem(at, item);
    }
    list->UpdateIcon(item);
    if (data->mask & LVIF_STATE)
        SetItemState(at, data->state, data->stateMask);
    NMLISTVIEW notify;
    notify.hdr.code = LVN_INSERTITEM;
    FillNotify(list, item, notify);
    qrt::ui::NotifyParent(m_hWnd, &notify.hdr);
    return at;
}

BOOL CListCtrl::DeleteItem(int index) {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    if (!item)
        return FALSE;
    NMLISTVIEW notify;
    notify.hdr.code = LVN_DELETEITEM;
    FillNotify(list, item, notify);
    qrt::ui::NotifyParent(m_hWnd, &notify.hdr);
    list->reported.erase(item);
    delete item;
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return FALSE;
    NMLISTVIEW all;
    all.hdr.code = LVN_DELETEALLITEMS;
    // A parent that answers TRUE does not want to hear of each item.
    if (!qrt::ui::NotifyParent(m_hWnd, &all.hdr))
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            NMLISTVIEW notify;
            notify.hdr.code = LVN_DELETEITEM;
            FillNotify(list, list->topLevelItem(i), notify);
            qrt::ui::NotifyParent(m_hWnd, &notify.hdr);
        }
    QSignalBlocker block(list);
    list->clear();
    list->reported.clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    ListWidget* list = ListOf(m_hWnd);
    return list ? list->topLevelItemCount() : 0;
}

CString CListCtrl::GetItemText(int index, int subItem) const {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    return item ? FromQt(item->text(subItem)) : CString();
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCSTR text) {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    if (!item || subItem < 0 || subItem >= std::max(list->columns, 1))
        return FALSE;
    QSignalBlocker block(list);
    item->setText(subItem, ToQt(text));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    return item ? static_cast<DWORD_PTR>(ItemDataOf(item)) : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    if (!item)
        return FALSE;
    QSignalBlocker block(list);
    StoreItemData(item, static_cast<LPARAM>(data));
    return TRUE;
}

BOOL CListCtrl::GetItem(LVITEM* data) const {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list && data ? list->Row(data->iItem) : nullptr;
    if (!item)
        return FALSE;
    if ((data->mask & LVIF_TEXT) && data->pszText && data->cchTextMax > 0)
        CopyTextOut(FromQt(item->text(data->iSubItem)), static_cast<WPARAM>(data->cchTextMax),
                    reinterpret_cast<LPARAM>(data->pszText));
    if (data->mask & LVIF_PARAM)
        data->lParam = ItemDataOf(item);
    if (data->mask & LVIF_IMAGE)
        data->iImage = item->data(0, kItemImageRole).toInt();
    if (data->mask & LVIF_STATE)
        data->state = GetItemState(data->iItem, data->stateMask);
    return TRUE;
}

BOOL CListCtrl::SetItem(const LVITEM* data) {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list && data ? list->Row(data->iItem) : nullptr;
    if (!item)
        return FALSE;
    {
        QSignalBlocker block(list);
        if (data->mask & LVIF_TEXT)
            item->setText(data->iSubItem, ToQt(data->pszText));
        if (data->mask & LVIF_PARAM)
            StoreItemData(item, data->lParam);
        if (data->mask & LVIF_IMAGE) {
            item->setData(0, kItemImageRole, data->iImage);
            list->UpdateIcon(item);
        }
    }
    if (data->mask & LVIF_STATE)
        SetItemState(data->iItem, data->state, data->stateMask);
    return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    if (!item)
        return 0;
    UINT state = list->StateOf(item);
    if (list->extended & LVS_EX_CHECKBOXES)
        state |= CheckStateImage(item->checkState(0) == Qt::Checked);
    return state & mask;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return FALSE;
    // Index -1 changes every item.
    int first = index == -1 ? 0 : index;
    int last = index == -1 ? list->topLevelItemCount() - 1 : index;
    if (index != -1 && !list->Row(index))
        return FALSE;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* item = list->Row(i);
        if (mask & LVIS_SELECTED)
            item->setSelected(state & LVIS_SELECTED);
        if (mask & LVIS_FOCUSED) {
            if (state & LVIS_FOCUSED)
                list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            else if (list->currentItem() == item)
                list->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
        }
        if ((mask & LVIS_STATEIMAGEMASK) && (list->extended & LVS_EX_CHECKBOXES))
            item->setCheckState(0, IsTickedStateImage(state) ? Qt::Checked : Qt::Unchecked);
    }
    return TRUE;
}

BOOL CListCtrl::GetCheck(int index) const {
    return IsTickedStateImage(GetItemState(index, LVIS_STATEIMAGEMASK)) ? TRUE : FALSE;
}

BOOL CListCtrl::SetCheck(int index, BOOL check) {
    return SetItemState(index, CheckStateImage(check), LVIS_STATEIMAGEMASK);
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return -1;
    for (int i = std::max(start + 1, 0); i < list->topLevelItemCount(); ++i) {
        UINT state = list->StateOf(list->topLevelItem(i));
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED))
            continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED))
            continue;
        return i;
    }
    return -1;
}

UINT CListCtrl::GetSelectedCount() const {
    ListWidget* list = ListOf(m_hWnd);
    return list ? static_cast<UINT>(list->selectedItems().size()) : 0;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    int first = GetNextItem(-1, LVNI_SELECTED);
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<UINT_PTR>(first + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const {
    int current = static_cast<int>(reinterpret_cast<UINT_PTR>(position)) - 1;
    int next = GetNextItem(current, LVNI_SELECTED);
    position = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<UINT_PTR>(next + 1));
    return current;
}

int CListCtrl::FindItem(const LVFINDINFO* find, int start) const {
    ListWidget* list = ListOf(m_hWnd);
    if (!list || !find)
        return -1;
    QString text = (find->flags & (LVFI_STRING | LVFI_PARTIAL)) ? ToQt(find->psz) : QString();
    for (int i = std::max(start + 1, 0); i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if ((find->flags & LVFI_PARAM) && ItemDataOf(item) == find->lParam)
            return i;
        if ((find->flags & LVFI_PARTIAL) && item->text(0).startsWith(text, Qt::CaseInsensitive))
            return i;
        if ((find->flags & LVFI_STRING) && !(find->flags & LVFI_PARTIAL) &&
            item->text(0).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL) {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    if (!item)
        return FALSE;
    // Only up or down, as the system's list views do: the sideways position stays.
    const int sideways = list->horizontalScrollBar()->value();
    list->scrollToItem(item);
    list->horizontalScrollBar()->setValue(sideways);
    return TRUE;
}

int CListCtrl::GetTopIndex() const {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return 0;
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

int CListCtrl::GetCountPerPage() const {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return 0;
    const int rowHeight =
        list->topLevelItemCount() > 0 ? list->visualItemRect(list->topLevelItem(0)).height() : 0;
    return rowHeight > 0 ? std::max(1, list->viewport()->height() / rowHeight) : 0;
}

BOOL CListCtrl::Scroll(SIZE size) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return FALSE;
    QScrollBar* sideways = list->horizontalScrollBar();
    sideways->setValue(sideways->value() + size.cx);
    // Up and down by whole rows.
    if (size.cy != 0 && list->topLevelItemCount() > 0) {
        const int rowHeight = std::max(1, list->visualItemRect(list->topLevelItem(0)).height());
        QScrollBar* vertical = list->verticalScrollBar();
        vertical->setValue(vertical->value() + size.cy / rowHeight);
    }
    return TRUE;
}

int CListCtrl::HitTest(POINT point, UINT* flags) const {
    LVHITTESTINFO info;
    info.pt = point;
    int index = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return index;
}

int CListCtrl::HitTest(LVHITTESTINFO* info) const {
    ListWidget* list = ListOf(m_hWnd);
    if (!list || !info)
        return -1;
    QPoint at = list->viewport()->mapFrom(list, QPoint(info->pt.x, info->pt.y));
    QModelIndex index = list->indexAt(at);
    if (!index.isValid()) {
        info->flags = LVHT_NOWHERE;
        info->iItem = -1;
        return -1;
    }
    info->iItem = index.row();
    info->iSubItem = index.column();
    QRect cell = list->visualRect(index);
    int icon = IconSpace(list, list->topLevelItem(index.row()));
    info->flags = (index.column() == 0 && at.x() - cell.left() < icon) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    return info->iItem;
}

BOOL CListCtrl::GetItemRect(int index, RECT* rect, UINT code) const {
    ListWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->Row(index) : nullptr;
    if (!item || !rect)
        return FALSE;
    QRect cell = list->visualItemRect(item);
    cell.translate(list->viewport()->mapTo(list, QPoint(0, 0)));
    int icon = IconSpace(list, item);
    switch (code) {
    case 1: // LVIR_ICON
        *rect = RECT{cell.left(), cell.top(), cell.left() + icon, cell.top() + cell.height()};
        break;
    case 2: // LVIR_LABEL
        *rect = RECT{cell.left() + icon, cell.top(), cell.left() + list->columnWidth(0),
                     cell.top() + cell.height()};
        break;
    default: {
        int width = std::max(list->header()->length(), cell.width());
        *rect = RECT{cell.left(), cell.top(), cell.left() + width, cell.top() + cell.height()};
        break;
    }
    }
    return TRUE;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list || !compare)
        return FALSE;
    QSignalBlocker block(list);
    QTreeWidgetItem* current = list->currentItem();
    std::vector<std::pair<QTreeWidgetItem*, bool>> items;
    while (list->topLevelItemCount()) {
        QTreeWidgetItem* item = list->topLevelItem(0);
        items.emplace_back(item, item->isSelected());
        list->takeTopLevelItem(0);
    }
    std::stable_sort(items.begin(), items.end(), [&](auto& a, auto& b) {
        return compare(ItemDataOf(a.first), ItemDataOf(b.first), static_cast<LPARAM>(data)) < 0;
    });
    for (auto& [item, selected] : items) {
        list->addTopLevelItem(item);
        item->setSelected(selected);
    }
    if (current)
        list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    return TRUE;
}

CImageList* CListCtrl::SetImageList(CImageList* images, int kind) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return nullptr;
    CImageList*& slot = kind == LVSIL_NORMAL ? list->normal : kind == LVSIL_SMALL ? list->small : list->state;
    std::swap(slot, images);
    if (CImageList* shown = list->Images())
        list->setIconSize(ImageListImageSize(shown->m_hImageList));
    QSignalBlocker block(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->UpdateIcon(list->topLevelItem(i));
    return images;
}

CImageList* CListCtrl::GetImageList(int kind) const {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return nullptr;
    return kind == LVSIL_NORMAL ? list->normal : kind == LVSIL_SMALL ? list->small : list->state;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    ListWidget* list = ListOf(m_hWnd);
    if (!list)
        return 0;
    DWORD old = list->extended;
    list->extended = style;
    QSignalBlocker block(list);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    if ((style & LVS_EX_CHECKBOXES) != (old & LVS_EX_CHECKBOXES))
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (style & LVS_EX_CHECKBOXES) {
                AddCheckBox(item);
            } else {
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
                item->setData(0, Qt::CheckStateRole, QVariant());
            }
        }
    return old;
}

DWORD CListCtrl::GetExtendedStyle() const {
    ListWidget* list = ListOf(m_hWnd);
    return list ? list->extended : 0;
}
