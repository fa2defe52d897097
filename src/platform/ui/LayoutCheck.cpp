// The layout checks: every visible control of a window, its place measured in the window's coordinates
// (controls of automatic layouts live inside group boxes and pages), and what its contents need of the
// style that draws them.
#include "platform/ui/LayoutCheck.h"

#include <strings.h>

#include <cctype>

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTreeView>

#include "platform/ui/Controls.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

struct Control {
    HWND handle;
    QWidget* widget;
    QRect rect; // in the top-level window's coordinates
    bool frame; // a group box or a frame drawn around other controls
};

// The text as drawn: mnemonic markers removed.
QString Drawn(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

CString Describe(HWND h) {
    char text[64] = {};
    ::GetWindowText(h, text, static_cast<int>(sizeof text));
    CString name = "control " + std::to_string(::GetDlgCtrlID(h));
    if (text[0])
        name += " \"" + CString(text) + "\"";
    return name;
}

DWORD StyleOf(HWND h) {
    return static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE));
}

bool IsFrame(HWND h, QWidget* w) {
    if (qobject_cast<QGroupBox*>(w))
        return true;
    const WindowRecord* r = FindRecord(h);
    // A tab control holds the controls of its pages.
    if (r && strcasecmp(r->className.c_str(), "SysTabControl32") == 0)
        return true;
    if (!r || strcasecmp(r->className.c_str(), "Static") != 0 || qobject_cast<QLabel*>(w))
        return false;
    DWORD type = StyleOf(h) & SS_TYPEMASK;
    return type != SS_OWNERDRAW;
}

// Controls of `parent` and of the child dialogs (pages) inside it.
void Collect(HWND parent, QWidget* top, std::vector<Control>& out) {
    for (HWND h : ChildWindows(parent)) {
        QWidget* w = WidgetOf(h);
        if (!w || !w->isVisibleTo(top))
            continue;
        const WindowRecord* r = FindRecord(h);
        if (r && r->className == "#32770") {
            Collect(h, top, out);
            continue;
        }
        out.push_back({h, w, QRect(w->mapTo(top, QPoint(0, 0)), w->size()), IsFrame(h, w)});
    }
}

// What a control needs of the space it has, when it has less: a description, else empty.
CString ContentsProblem(HWND h, QWidget* w) {
    const QFontMetrics metrics = w->fontMetrics();
    auto need = [](int needed, int has, const char* what) {
        return what + std::string(" needs ") + std::to_string(needed) + " pixels, has " + std::to_string(has);
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QPixmap picture = label->pixmap();
        if (!picture.isNull()) {
            QSize size = picture.deviceIndependentSize().toSize();
            if (size.width() > label->contentsRect().width() ||
                size.height() > label->contentsRect().height())
                return "its picture is cut off";
            return {};
        }
        QString text = Drawn(label->text());
        if (text.isEmpty())
            return {};
        if (label->wordWrap()) {
            for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                if (metrics.horizontalAdvance(word) > label->contentsRect().width())
                    return "the word \"" + word.toStdString() + "\" " +
                           need(metrics.horizontalAdvance(word), label->contentsRect().width(), "of width");
            int height = label->heightForWidth(label->width());
            if (height > label->height())
                return "its text " + need(height, label->height(), "of height");
            return {};
        }
        QSize size = metrics.size(0, text);
        if (size.width() > label->contentsRect().width())
            return "its text " + need(size.width(), label->contentsRect().width(), "of width");
        if (metrics.height() > label->contentsRect().height())
            return "its text " + need(metrics.height(), label->contentsRect().height(), "of height");
        return {};
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        int width = metrics.horizontalAdvance(Drawn(box->title())) + 2 * metrics.averageCharWidth();
        if (!box->title().isEmpty() && width > box->width())
            return "its title " + need(width, box->width(), "of width");
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QString text = Drawn(button->text());
        if (text.isEmpty())
            return {};
        QSize textSize(metrics.horizontalAdvance(text), metrics.height());
        QSize size;
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
            size = w->style()->sizeFromContents(radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, &option,
                                                textSize, w);
        } else {
            if ((StyleOf(h) & BS_TYPEMASK) == BS_OWNERDRAW)
                return {}; // the program draws it
            // The style's own minimum width of push buttons is a preference, not a need: only the
            // text and the frame around it count.
            int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                         2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
            size = textSize + QSize(margin, 2);
        }
        if (size.width() > w->width())
            return "its text " + need(size.width(), w->width(), "of width");
        if (textSize.height() > w->height())
            return "its text " + need(textSize.height(), w->height(), "of height");
        return {};
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // As wide as the screen lets it grow, the box shows a longer item whole in its open list.
        const int width = MeasureComboBoxItems(combo).shown;
        if (width > combo->width())
            return "its longest item " + need(width, combo->width(), "of width");
        return {};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (metrics.height() + 2 > edit->height())
            return "its text " + need(metrics.height() + 2, edit->height(), "of height");
        return {};
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        if (view->horizontalScrollBar()->isVisible())
            return {};
        int contents = 0;
        if (auto* tree = qobject_cast<QTreeView*>(w); tree && !tree->isHeaderHidden())
            contents = tree->header()->length();
        else if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                contents = std::max(contents, list->sizeHintForIndex(list->model()->index(i, 0)).width());
        if (contents > view->viewport()->width())
            return "its contents are cut off without a scroll bar (" +
                   need(contents, view->viewport()->width(), "of width") + ")";
        return {};
    }
    return {};
}

bool SpinAndBuddy(const Control& a, const Control& b) {
    auto buddyOf = [](HWND h) {
        const WindowRecord* r = FindRecord(h);
        if (!r || strcasecmp(r->className.c_str(), "msctls_updown32") != 0)
            return static_cast<HWND>(nullptr);
        return reinterpret_cast<HWND>(Send(h, UDM_GETBUDDY, 0, 0));
    };
    return buddyOf(a.handle) == b.handle || buddyOf(b.handle) == a.handle;
}

bool IsClass(HWND h, const char* name) {
    const WindowRecord* r = FindRecord(h);
    return r && strcasecmp(r->className.c_str(), name) == 0;
}

// A field of a form: an edit field, a combo box or a list, whose left edges make a column.
bool IsField(const Control& c) {
    return IsClass(c.handle, "Edit") || IsClass(c.handle, "ComboBox") || IsClass(c.handle, "ListBox");
}

// A text static that names the control after it.
bool IsTextLabel(const Control& c) {
    auto* label = qobject_cast<QLabel*>(c.widget);
    return label && IsClass(c.handle, "Static") && label->pixmap().isNull() &&
           !label->text().trimmed().isEmpty() && (StyleOf(c.handle) & SS_TYPEMASK) <= SS_RIGHT;
}

// The window's widget with its layout settled, so that what is checked is what would show; null when none.
QWidget* LaidOutWidget(HWND window) {
    QWidget* top = WidgetOf(window);
    if (!top)
        return nullptr;
    top->ensurePolished();
    if (QLayout* layout = top->layout())
        layout->activate();
    return top;
}

} // namespace

CStringArray CheckWindowLooks(HWND window) {
    CStringArray problems;
    QWidget* top = LaidOutWidget(window);
    if (!top)
        return problems;
    for (QTabBar* tabs : top->findChildren<QTabBar*>()) {
        if (!tabs->isVisibleTo(top))
            continue;
        for (int i = 0; i < tabs->count(); ++i)
            if (Drawn(tabs->tabText(i)).trimmed().isEmpty() && tabs->tabIcon(i).isNull())
                problems.push_back("tab " + std::to_string(i + 1) + " has no label");
    }
    std::vector<Control> controls;
    Collect(window, top, controls);
    for (const Control& c : controls) {
        if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
            const DWORD type = StyleOf(c.handle) & BS_TYPEMASK;
            if (type != BS_OWNERDRAW && button->icon().isNull() && Drawn(button->text()).trimmed().isEmpty())
                problems.push_back(Describe(c.handle) + ": a button without a text");
        }
        if (auto* label = qobject_cast<QLabel*>(c.widget); label && IsClass(c.handle, "Static")) {
            const DWORD type = StyleOf(c.handle) & SS_TYPEMASK;
            if ((type <= SS_RIGHT || type == SS_LEFTNOWORDWRAP) && label->pixmap().isNull() &&
                label->text().trimmed().isEmpty())
                problems.push_back(Describe(c.handle) + ": an empty text");
        }
        if (auto* tree = qobject_cast<QTreeView*>(c.widget);
            tree && !tree->isHeaderHidden() && tree->model()) {
            const int columns = tree->model()->columnCount();
            bool numbered = columns > 0;
            for (int i = 0; i < columns && numbered; ++i) {
                const QString heading = tree->model()->headerData(i, Qt::Horizontal).toString();
                numbered = heading.isEmpty() || heading == QString::number(i + 1);
            }
            if (numbered)
                problems.push_back(Describe(c.handle) + ": its list has no column headings");
        }
    }
    // A field that starts a few pixels beside the field above or below it was meant to line up with it.
    constexpr int kNearMiss = 8;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = 0; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            if (i == j || !IsField(a) || !IsField(b) || a.widget->parentWidget() != b.widget->parentWidget())
                continue;
            const int offset = a.rect.left() - b.rect.left();
            const bool stacked =
                a.rect.top() > b.rect.bottom() && a.rect.top() - b.rect.bottom() < 4 * a.rect.height();
            if (stacked && offset != 0 && std::abs(offset) <= kNearMiss)
                problems.push_back(Describe(a.handle) + ": out of line with " + Describe(b.handle) + " by " +
                                   std::to_string(offset) + " pixels");
        }
    // Rows of a form: a label and the field right after it. Labels of one column (one left edge) have
    // their fields in one column too, whose right edge they share.
    struct Row {
        const Control* label;
        const Control* field;
    };
    std::vector<Row> rows;
    for (const Control& label : controls) {
        if (!IsTextLabel(label))
            continue;
        const Control* next = nullptr;
        for (const Control& c : controls) {
            const bool sameRow =
                c.rect.top() < label.rect.center().y() && c.rect.bottom() > label.rect.center().y();
            if (&c != &label && !c.frame && sameRow && c.rect.left() >= label.rect.right() &&
                c.widget->parentWidget() == label.widget->parentWidget() &&
                (!next || c.rect.left() < next->rect.left()))
                next = &c;
        }
        if (next && IsField(*next))
            rows.push_back({&label, next});
    }
    for (const Row& a : rows)
        for (const Row& b : rows) {
            const bool above = b.field->rect.bottom() < a.field->rect.top();
            if (above && a.label->rect.left() == b.label->rect.left() &&
                std::abs(a.field->rect.right() - b.field->rect.right()) <= 2 &&
                a.field->rect.left() != b.field->rect.left()) {
                problems.push_back(Describe(a.field->handle) + ": out of line with " +
                                   Describe(b.field->handle) + " by " +
                                   std::to_string(a.field->rect.left() - b.field->rect.left()) + " pixels");
                break;
            }
        }
    // Controls that leave a third of the window blank along one side. Beside the controls of the window
    // system, whatever the toolkit draws counts: a sheet's tabs, a message box's text and buttons.
    QRect used;
    for (const Control& c : controls)
        used |= c.rect;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const bool drawn = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                           qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
                           qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                           qobject_cast<QProgressBar*>(w) || qobject_cast<QGroupBox*>(w);
        if (drawn && w->isVisibleTo(top) && !w->size().isEmpty())
            used |= QRect(w->mapTo(top, QPoint(0, 0)), w->size());
    }
    const QRect client = top->rect();
    if (!used.isEmpty() && client.width() > 200 && client.height() > 100) {
        const int blankWidth = client.width() - used.width();
        const int blankHeight = client.height() - used.height();
        if (blankWidth * 3 > client.width() || blankHeight * 3 > client.height())
            problems.push_back("mostly empty: its controls take " + std::to_string(used.width()) + "x" +
                               std::to_string(used.height()) + " of " + std::to_string(client.width()) + "x" +
                               std::to_string(client.height()) + " pixels");
    }
    return problems;
}

CStringArray CheckWindowAltKeys(HWND window) {
    CStringArray problems;
    QWidget* top = LaidOutWidget(window);
    if (!top)
        return problems;
    std::vector<Control> controls;
    Collect(window, top, controls);
    std::vector<std::pair<char, HWND>> keys;
    for (const Control& c : controls) {
        const bool label = IsClass(c.handle, "Static") && !(StyleOf(c.handle) & SS_NOPREFIX);
        if (!label && !IsClass(c.handle, "Button"))
            continue;
        char text[256] = {};
        ::GetWindowText(c.handle, text, static_cast<int>(sizeof text));
        // The letter after the first single '&' ("&&" is an ampersand).
        char key = 0;
        for (const char* p = text; *p && !key; ++p) {
            if (*p == '&' && p[1] == '&')
                ++p;
            else if (*p == '&')
                key = static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
        }
        if (!key)
            continue;
        for (const auto& [other, handle] : keys)
            if (other == key)
                problems.push_back("Alt+" + CString(1, static_cast<char>(std::toupper(key))) +
                                   " is given to " + Describe(handle) + " and " + Describe(c.handle));
        keys.emplace_back(key, c.handle);
    }
    return problems;
}

CStringArray CheckWindowLayout(HWND window) {
    CStringArray problems;
    QWidget* top = LaidOutWidget(window);
    if (!top)
        return problems;
    std::vector<Control> controls;
    Collect(window, top, controls);

    for (const Control& c : controls) {
        // The part of the control that its window and every widget between shows.
        QRect shown = c.rect;
        for (QWidget* p = c.widget->parentWidget(); p && shown.isValid(); p = p->parentWidget()) {
            shown &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
            if (p == top)
                break;
        }
        if (!shown.isValid() || shown.isEmpty())
            problems.push_back(Describe(c.handle) + ": lies outside its window");
        else if (shown != c.rect)
            problems.push_back(Describe(c.handle) + ": lies partly outside its window");
        if (CString what = ContentsProblem(c.handle, c.widget); !what.empty())
            problems.push_back(Describe(c.handle) + ": clipped: " + what);
    }

    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            QRect common = a.rect & b.rect;
            if (common.isEmpty() || SpinAndBuddy(a, b))
                continue;
            if (a.frame || b.frame) {
                // A frame holds whatever lies wholly inside it; a control across its edge is misplaced.
                const Control& frame = a.frame ? a : b;
                const Control& other = a.frame ? b : a;
                if (frame.rect.contains(other.rect) || (other.frame && other.rect.contains(frame.rect)))
                    continue;
                problems.push_back(Describe(other.handle) + ": crosses the frame of " +
                                   Describe(frame.handle));
                continue;
            }
            problems.push_back(Describe(a.handle) + ": overlaps " + Describe(b.handle));
        }
    return problems;
}

} // namespace qrt::ui
