// The automatic layout of dialog templates: one grid per block (the dialog and each group box) with a
// column of labels, a column of fields (with their spin buttons and units) and a column of buttons;
// tall fields with their side buttons; icons beside their texts; the command row. Fitting keeps the
// columns of every block in line and grows the window with its texts and lists.
#include "platform/ui/DialogLayout.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTreeView>

#include "platform/ui/Controls.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

// Measures in dialog units, after the window system's design guidelines.
constexpr int kButtonWidth = 50;  // a push button's least width
constexpr int kFieldWidth = 110;  // a text field's, combo box's or list's least width
constexpr int kNumberWidth = 36;  // a number field
constexpr int kWrapWidth = 200;   // the line length of wrapped text
constexpr int kListWidth = 260;   // the most a list widens for its longest item
constexpr int kDialogWidth = 160; // the least width of a dialog box
constexpr int kGap = 4;           // between related controls
// The longest text read as a field's units ("(secs)", "bytes", "characters").
constexpr std::size_t kUnitsLength = 16;

const char* kStateName = "qrtDialogLayout";

// What fitting needs of a laid-out dialog; a child object of the dialog's widget.
class LayoutState : public QObject {
public:
    explicit LayoutState(QWidget* dialog) : QObject(dialog) { setObjectName(kStateName); }
    QSize units;
    std::vector<QPointer<QGridLayout>> grids;
    std::vector<QPointer<QLabel>> wrapped; // texts that wrap at the line length
    std::vector<QPointer<QListWidget>> lists;
    std::vector<QPointer<QTreeView>> trees;
    std::vector<QPointer<QComboBox>> combos;
};

int Px(const LayoutState& state, int units) {
    return units * state.units.width() / 4;
}

LayoutState* StateOf(QWidget* dialog) {
    return static_cast<LayoutState*>(dialog->findChild<QObject*>(kStateName, Qt::FindDirectChildrenOnly));
}

bool IsTall(const DialogItem& item) {
    return item.kind == DialogControl::ListView || item.kind == DialogControl::TreeView ||
           item.kind == DialogControl::ListBox ||
           (item.kind == DialogControl::Edit && (item.style & ES_MULTILINE));
}

bool IsLineField(const DialogItem& item) {
    return IsDialogField(item.kind) && !IsTall(item);
}

bool IsPicture(const DialogItem& item) {
    DWORD type = item.style & SS_TYPEMASK;
    return item.kind == DialogControl::Static && (type == SS_ICON || type == SS_BITMAP);
}

// The buttons that end a dialog in the window system's boxes: OK, Cancel, Abort ... Close, Help.
bool IsStandardCommand(int id) {
    return id >= IDOK && id <= IDHELP;
}

class Builder {
public:
    Builder(QWidget* dialog, const DialogTemplate& t, const std::vector<HWND>& controls, bool page)
        : m_dialog(dialog), m_t(t), m_controls(controls), m_page(page), m_placed(t.itemCount, false),
          m_owner(t.itemCount, kNone) {}

    void Build() {
        m_state = new LayoutState(m_dialog);
        m_state->units = DialogBaseUnits(m_dialog->font());
        FindCommands();
        FindSideButtons();
        auto* outer = new QVBoxLayout(m_dialog);
        m_top = NewGrid(nullptr);
        m_grid = m_top;
        outer->addLayout(m_top);
        for (std::size_t i = 0; i < m_bodyEnd;)
            i = m_placed[i] ? i + 1 : PlaceRow(i);
        CloseGroup();
        if (!m_anyTall)
            outer->addStretch(1);
        if (QLayout* commands = CommandRow()) {
            outer->addSpacing(Px(kGap));
            outer->addLayout(commands);
        }
        if (!m_page)
            outer->addSpacerItem(
                new QSpacerItem(Px(kDialogWidth), 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    const DialogItem& Item(std::size_t i) const { return m_t.items[i]; }
    QWidget* Widget(std::size_t i) const { return m_controls[i] ? WidgetOf(m_controls[i]) : nullptr; }
    int Px(int units) const { return units * m_state->units.width() / 4; }
    // An item the row being built may take: in the body, not placed, and not placed elsewhere by a hint.
    bool Free(std::size_t i) const {
        return i < m_bodyEnd && !m_placed[i] && Item(i).place == DialogPlace::Auto && m_owner[i] == kNone;
    }
    bool FreeButton(std::size_t i) const { return Free(i) && Item(i).kind == DialogControl::PushButton; }

    // The push buttons at the end of a dialog are its commands, except those that follow a tall field
    // directly: they act on it (Define..., Remove) and stand beside it.
    void FindCommands() {
        std::size_t n = m_t.itemCount;
        std::size_t start = n;
        if (!m_page)
            while (start > 0 && Item(start - 1).kind == DialogControl::PushButton &&
                   Item(start - 1).place == DialogPlace::Auto)
                --start;
        m_bodyEnd = start;
        if (start > 0 && start < n && IsTall(Item(start - 1)))
            while (m_bodyEnd < n && !IsStandardCommand(Item(m_bodyEnd).id))
                ++m_bodyEnd;
        for (std::size_t i = m_bodyEnd; i < n; ++i)
            m_commands.push_back(i);
        for (std::size_t i = 0; i < m_bodyEnd; ++i)
            if (Item(i).place == DialogPlace::Command && Item(i).kind == DialogControl::PushButton) {
                m_commands.push_back(i);
                m_placed[i] = true;
            }
        std::sort(m_commands.begin(), m_commands.end());
    }

    // Buttons hinted to the side belong to the nearest tall field above them in their group.
    void FindSideButtons() {
        std::size_t tall = kNone;
        for (std::size_t i = 0; i < m_bodyEnd; ++i) {
            const DialogItem& item = Item(i);
            if (item.kind == DialogControl::GroupBox || item.kind == DialogControl::GroupEnd)
                tall = kNone;
            else if (IsTall(item))
                tall = i;
            else if (item.kind == DialogControl::PushButton && item.place == DialogPlace::Side)
                m_owner[i] = tall;
        }
    }

    QGridLayout* NewGrid(QWidget* box) {
        auto* grid = box ? new QGridLayout(box) : new QGridLayout;
        grid->setColumnStretch(1, 1);
        m_state->grids.push_back(grid);
        return grid;
    }

    int& Row() { return m_grid == m_top ? m_topRow : m_groupRow; }

    void Add(QWidget* w, int column, int span, Qt::Alignment alignment = {}) {
        if (w)
            m_grid->addWidget(w, Row(), column, 1, span, alignment);
    }

    void Configure(std::size_t i) {
        QWidget* w = Widget(i);
        if (!w)
            return;
        if (Item(i).kind == DialogControl::PushButton && (Item(i).style & BS_TYPEMASK) != BS_OWNERDRAW)
            w->setMinimumWidth(Px(kButtonWidth));
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }

    void Place(std::size_t i) {
        m_placed[i] = true;
        Configure(i);
    }

    // A label, the field, its spin button and units in the field's cell, then its buttons.
    std::size_t FieldRow(std::optional<std::size_t> label, std::size_t f) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(0);
        QWidget* field = Widget(f);
        Place(f);
        if (field)
            cell->addWidget(field);
        std::size_t j = f + 1;
        bool number = Item(f).kind == DialogControl::Edit && (Item(f).style & ES_NUMBER);
        if (Free(j) && Item(j).kind == DialogControl::Spin) {
            Place(j);
            if (QWidget* spin = Widget(j))
                cell->addWidget(spin);
            number = Item(f).kind == DialogControl::Edit;
            ++j;
        }
        if (auto* combo = qobject_cast<QComboBox*>(field))
            m_state->combos.push_back(combo);
        else if (field && number)
            field->setFixedWidth(Px(kNumberWidth));
        else if (field)
            field->setMinimumWidth(Px(kFieldWidth));
        if (IsUnits(j)) {
            Place(j);
            if (auto* units = qobject_cast<QLabel*>(Widget(j))) {
                units->setWordWrap(false);
                units->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                cell->addSpacing(Px(kGap));
                cell->addWidget(units);
            }
            ++j;
        }
        if (number) {
            // A short field leaves room in its cell: its buttons (Default) stand right beside it.
            for (; FreeButton(j); ++j) {
                Place(j);
                cell->addSpacing(Px(kGap));
                if (QWidget* button = Widget(j))
                    cell->addWidget(button);
            }
            cell->addStretch(1);
        }
        int column = 0;
        if (label) {
            Place(*label);
            if (auto* text = qobject_cast<QLabel*>(Widget(*label))) {
                text->setWordWrap(false);
                text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                Add(text, 0, 1);
            }
            column = 1;
        }
        m_grid->addLayout(cell, Row(), column, 1, 2 - column);
        j = ButtonCell(j);
        ++Row();
        return j;
    }

    // A label, then in the field's cell the pictures (alternatives at one place: hidden ones take no
    // room), the text they illustrate and an optional line field, then the buttons.
    std::size_t PictureValueRow(std::size_t label, std::size_t pictures, std::size_t text) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(Px(kGap));
        for (std::size_t p = pictures; p < text; ++p) {
            Place(p);
            if (QWidget* picture = Widget(p))
                cell->addWidget(picture, 0, Qt::AlignVCenter);
        }
        Place(text);
        if (auto* value = qobject_cast<QLabel*>(Widget(text))) {
            value->setWordWrap(false);
            value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cell->addWidget(value);
        }
        std::size_t j = text + 1;
        if (Free(j) && IsLineField(Item(j))) {
            Place(j);
            if (QWidget* field = Widget(j)) {
                field->setMinimumWidth(Px(kFieldWidth) / 2);
                cell->addWidget(field, 1);
            }
            ++j;
        }
        // Takes the room only while the field is hidden, so that the text stays beside its pictures.
        cell->addStretch(0);
        Place(label);
        if (auto* title = qobject_cast<QLabel*>(Widget(label))) {
            title->setWordWrap(false);
            title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            Add(title, 0, 1);
        }
        m_grid->addLayout(cell, Row(), 1, 1, 1);
        j = ButtonCell(j);
        ++Row();
        return j;
    }

    // A short text after a field that no field follows: the field's units.
    bool IsUnits(std::size_t i) const {
        if (!Free(i) || !IsDialogTextStatic(Item(i)) || !Item(i).text)
            return false;
        const char* text = Item(i).text;
        if (std::strlen(text) > kUnitsLength || std::strchr(text, '\n'))
            return false;
        return !(i + 1 < m_bodyEnd &&
                 (IsDialogField(Item(i + 1).kind) || Item(i + 1).kind == DialogControl::Spin));
    }

    // The push buttons from `j` on, in the last column of the current row; returns the item after them.
    std::size_t ButtonCell(std::size_t j) {
        QHBoxLayout* buttons = nullptr;
        for (; FreeButton(j); ++j) {
            Place(j);
            if (!buttons)
                buttons = new QHBoxLayout;
            if (QWidget* w = Widget(j))
                buttons->addWidget(w);
        }
        if (buttons) {
            buttons->addStretch(1);
            m_grid->addLayout(buttons, Row(), 2);
        }
        return j;
    }

    std::size_t TallRow(std::size_t t) {
        Place(t);
        QWidget* field = Widget(t);
        if (field)
            field->setMinimumWidth(Px(kFieldWidth));
        if (auto* list = qobject_cast<QListWidget*>(field))
            m_state->lists.push_back(list);
        else if (auto* tree = qobject_cast<QTreeView*>(field))
            m_state->trees.push_back(tree);
        std::vector<std::size_t> side;
        std::size_t j = t + 1;
        for (; j < m_bodyEnd && !m_placed[j] && Item(j).kind == DialogControl::PushButton &&
               Item(j).place != DialogPlace::Command;
             ++j)
            side.push_back(j);
        for (std::size_t i = j; i < m_bodyEnd; ++i)
            if (m_owner[i] == t)
                side.push_back(i);
        if (side.empty()) {
            Add(field, 0, 3);
        } else {
            Add(field, 0, 2);
            auto* column = new QVBoxLayout;
            for (std::size_t b : side) {
                Place(b);
                if (QWidget* w = Widget(b))
                    column->addWidget(w);
            }
            column->addStretch(1);
            m_grid->addLayout(column, Row(), 2);
        }
        m_grid->setRowStretch(Row(), 1);
        m_anyTall = true;
        m_groupTall = m_groupTall || m_grid != m_top;
        ++Row();
        return j;
    }

    // A check box or radio button, and the buttons that act on it.
    std::size_t ChoiceRow(std::size_t c) {
        Place(c);
        std::size_t j = c + 1;
        Add(Widget(c), 0, FreeButton(j) ? 2 : 3);
        j = ButtonCell(j);
        ++Row();
        return j;
    }

    void TextRow(std::size_t s) {
        Place(s);
        QWidget* w = Widget(s);
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
            m_state->wrapped.push_back(label);
        Add(w, 0, 3);
        ++Row();
    }

    void IconRow(std::size_t picture, std::size_t s) {
        Place(picture);
        Place(s);
        auto* row = new QHBoxLayout;
        if (QWidget* icon = Widget(picture))
            row->addWidget(icon, 0, Qt::AlignTop);
        row->addSpacing(Px(7));
        if (auto* label = qobject_cast<QLabel*>(Widget(s))) {
            if (label->wordWrap())
                m_state->wrapped.push_back(label);
            row->addWidget(label, 1);
        }
        m_grid->addLayout(row, Row(), 0, 1, 3);
        ++Row();
    }

    std::size_t ButtonsRow(std::size_t b) {
        auto* row = new QHBoxLayout;
        std::size_t j = b;
        for (; j < m_bodyEnd && !m_placed[j] && Item(j).kind == DialogControl::PushButton &&
               m_owner[j] == kNone;
             ++j) {
            Place(j);
            if (QWidget* w = Widget(j))
                row->addWidget(w);
        }
        row->addStretch(1);
        m_grid->addLayout(row, Row(), 0, 1, 3);
        ++Row();
        return j;
    }

    void OpenGroup(std::size_t i) {
        CloseGroup();
        Place(i);
        auto* box = qobject_cast<QGroupBox*>(Widget(i));
        if (!box)
            return;
        m_boxRow = m_topRow++;
        m_top->addWidget(box, m_boxRow, 0, 1, 3);
        m_grid = NewGrid(box);
        m_groupRow = 0;
        m_groupTall = false;
    }

    void CloseGroup() {
        if (m_grid != m_top && m_groupTall)
            m_top->setRowStretch(m_boxRow, 1);
        m_grid = m_top;
    }

    std::size_t PlaceRow(std::size_t i) {
        const DialogItem& item = Item(i);
        switch (item.kind) {
        case DialogControl::GroupEnd:
            m_placed[i] = true;
            CloseGroup();
            return i + 1;
        case DialogControl::GroupBox:
            OpenGroup(i);
            return i + 1;
        case DialogControl::CheckBox:
        case DialogControl::RadioButton:
            return ChoiceRow(i);
        case DialogControl::PushButton:
            return ButtonsRow(i);
        default:
            break;
        }
        if (IsPicture(item) && i + 1 < m_bodyEnd && IsDialogTextStatic(Item(i + 1)) && Free(i + 1)) {
            IconRow(i, i + 1);
            return i + 2;
        }
        if (IsDialogTextStatic(item) && Free(i + 1) && IsPicture(Item(i + 1))) {
            std::size_t text = i + 1;
            while (Free(text) && IsPicture(Item(text)))
                ++text;
            if (Free(text) && IsDialogTextStatic(Item(text)))
                return PictureValueRow(i, i + 1, text);
        }
        if (IsDialogTextStatic(item) && i + 1 < m_bodyEnd && IsLineField(Item(i + 1)) && Free(i + 1))
            return FieldRow(i, i + 1);
        if (IsLineField(item))
            return FieldRow(std::nullopt, i);
        if (IsTall(item))
            return TallRow(i);
        TextRow(i);
        return i + 1;
    }

    QLayout* CommandRow() {
        if (m_commands.empty())
            return nullptr;
        auto* row = new QHBoxLayout;
        // The dialog's own commands at the left, the standard ones at the right.
        for (std::size_t i : m_commands)
            if (!IsStandardCommand(Item(i).id)) {
                Configure(i);
                if (QWidget* w = Widget(i))
                    row->addWidget(w);
            }
        row->addStretch(1);
        for (std::size_t i : m_commands)
            if (IsStandardCommand(Item(i).id)) {
                Configure(i);
                if (QWidget* w = Widget(i))
                    row->addWidget(w);
            }
        return row;
    }

    QWidget* m_dialog;
    const DialogTemplate& m_t;
    const std::vector<HWND>& m_controls;
    bool m_page;
    LayoutState* m_state = nullptr;
    std::vector<bool> m_placed;
    std::vector<std::size_t> m_owner; // the tall field a side button belongs to
    std::vector<std::size_t> m_commands;
    std::size_t m_bodyEnd = 0;
    QGridLayout* m_top = nullptr;
    QGridLayout* m_grid = nullptr;
    int m_topRow = 0;
    int m_groupRow = 0;
    int m_boxRow = 0;
    bool m_anyTall = false;
    bool m_groupTall = false;
};

// The widths of a grid's label column and button column, and where the grid lies in the dialog.
struct GridMeasure {
    QGridLayout* grid;
    int left;  // the grid's inner left edge, in the dialog's coordinates
    int inset; // from the grid's inner right edge to the dialog's right edge
    int labels = 0;
    int buttons = 0;
};

// Measured from margins alone: the window may not have its final size yet, nor its layout a geometry.
GridMeasure Measure(QWidget* dialog, QGridLayout* grid) {
    QMargins margins = dialog->layout()->contentsMargins();
    if (QWidget* box = grid->parentWidget(); box && box != dialog)
        margins += box->contentsMargins() + grid->contentsMargins();
    GridMeasure m{grid, margins.left(), margins.right()};
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        QLayoutItem* item = grid->itemAt(i);
        if (columns != 1 || !item || item->isEmpty())
            continue;
        if (column == 0)
            m.labels = std::max(m.labels, item->sizeHint().width());
        else if (column == 2)
            m.buttons = std::max(m.buttons, item->sizeHint().width());
    }
    return m;
}

void SetColumnWidth(QGridLayout* grid, int column, int width) {
    // A column the grid does not have has no width to read (a grid of label and field rows has two);
    // it is added only when it is to be wider than nothing.
    if (column >= grid->columnCount()) {
        if (width > 0)
            grid->setColumnMinimumWidth(column, width);
        return;
    }
    // The grid asks for a new layout on every call, so only a change is made.
    if (grid->columnMinimumWidth(column) != width)
        grid->setColumnMinimumWidth(column, width);
}

// Labels end at one line and buttons start at one line in every block of the dialog, so fields line up
// across group boxes.
void AlignColumns(QWidget* dialog, LayoutState& state) {
    std::vector<GridMeasure> grids;
    for (const auto& grid : state.grids)
        if (grid)
            grids.push_back(Measure(dialog, grid));
    int labelsEnd = 0;
    int buttonsStart = 0; // as the distance from the dialog's right edge
    for (const GridMeasure& g : grids) {
        if (g.labels)
            labelsEnd = std::max(labelsEnd, g.left + g.labels);
        if (g.buttons)
            buttonsStart = std::max(buttonsStart, g.inset + g.buttons);
    }
    for (const GridMeasure& g : grids) {
        SetColumnWidth(g.grid, 0, g.labels ? labelsEnd - g.left : 0);
        SetColumnWidth(g.grid, 2, g.buttons ? buttonsStart - g.inset : 0);
    }
}

void Invalidate(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout()) {
            Invalidate(inner);
        } else if (QWidget* w = item->widget(); w && w->layout()) {
            Invalidate(w->layout());
            w->updateGeometry();
        }
    }
    layout->invalidate();
}

// The group boxes' layouts first: the dialog's measures the boxes by them.
void Activate(QWidget* dialog, LayoutState& state) {
    for (const auto& grid : state.grids)
        if (grid && grid->parentWidget() != dialog)
            grid->activate();
    dialog->layout()->activate();
}

} // namespace

bool IsDialogField(DialogControl kind) {
    switch (kind) {
    case DialogControl::Edit:
    case DialogControl::ComboBox:
    case DialogControl::ListBox:
    case DialogControl::ListView:
    case DialogControl::TreeView:
    case DialogControl::TrackBar:
    case DialogControl::Progress:
    case DialogControl::Animation:
    case DialogControl::Custom:
        return true;
    default:
        return false;
    }
}

bool IsDialogTextStatic(const DialogItem& item) {
    DWORD type = item.style & SS_TYPEMASK;
    return item.kind == DialogControl::Static &&
           (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP);
}

QFont DialogFont(int pointSize) {
    QFont font = QApplication::font();
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    return font;
}

namespace {

// The width a window needs for its whole title: the window manager draws it in its bold title font, with
// the window's icon and buttons beside it, and cuts what does not fit.
int TitleWidth(const QWidget* window) {
    const QString title = window->windowTitle();
    if (title.isEmpty())
        return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

} // namespace

void LayOutDialogItems(QWidget* dialog, const DialogTemplate& t, const std::vector<HWND>& controls,
                       bool page) {
    Builder(dialog, t, controls, page).Build();
}

int ComboBoxWidthLimit(const QWidget* combo) {
    const QScreen* screen = combo ? combo->screen() : nullptr;
    return screen ? screen->availableGeometry().width() * 2 / 3 : QWIDGETSIZE_MAX;
}

ComboBoxItemWidths MeasureComboBoxItems(const QComboBox* combo) {
    ComboBoxItemWidths widths;
    const QFontMetrics metrics = combo->fontMetrics();
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const int limit = ComboBoxWidthLimit(combo);
    const auto measure = [&](const QString& text) {
        if (text.isEmpty())
            return;
        const int width =
            combo->style()
                ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                   QSize(metrics.horizontalAdvance(text), metrics.height()), combo)
                .width();
        widths.longest = std::max(widths.longest, width);
        if (width <= limit)
            widths.shown = std::max(widths.shown, width);
    };
    for (int i = 0; i < combo->count(); ++i)
        measure(combo->itemText(i));
    if (combo->isEditable())
        measure(combo->currentText());
    else if (widths.longest > limit)
        widths.shown = limit;
    return widths;
}

void FitDialogLayout(QWidget* dialog, bool initial) {
    LayoutState* state = StateOf(dialog);
    QLayout* layout = dialog->layout();
    if (!state || !layout)
        return;
    // A wrapped text is as wide as its longest line up to the line length: short texts stay on one
    // line, long ones read as a paragraph rather than a narrow column.
    for (const auto& label : state->wrapped) {
        if (!label)
            continue;
        QFontMetrics metrics = label->fontMetrics();
        int longest = 0;
        for (const QString& line : label->text().split('\n'))
            longest = std::max(longest, metrics.horizontalAdvance(line));
        QMargins margins = label->contentsMargins();
        int width = std::min(longest + 1, Px(*state, kWrapWidth)) + margins.left() + margins.right() +
                    2 * label->frameWidth();
        label->setMinimumWidth(width);
    }
    // A list shows its longest item whole where it can (its first items tell), and scrolls beyond.
    for (const auto& list : state->lists) {
        if (!list)
            continue;
        int widest = 0;
        for (int i = 0; i < std::min(list->count(), 256); ++i)
            widest = std::max(widest, list->sizeHintForIndex(list->model()->index(i, 0)).width());
        int chrome = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 2;
        int width = std::clamp(widest + chrome, Px(*state, kFieldWidth), Px(*state, kListWidth));
        list->setMinimumWidth(width);
    }
    // So does a tree, with its open items as deep as they stand.
    for (const auto& tree : state->trees) {
        if (!tree)
            continue;
        int widest = 0;
        int count = 0;
        for (QModelIndex index = tree->model()->index(0, 0); index.isValid() && count < 256;
             index = tree->indexBelow(index), ++count) {
            int depth = tree->rootIsDecorated() ? 1 : 0;
            for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
                ++depth;
            widest = std::max(widest, depth * tree->indentation() + tree->sizeHintForIndex(index).width());
        }
        int chrome = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() + 2;
        int width = std::clamp(widest + chrome, Px(*state, kFieldWidth), Px(*state, kListWidth));
        tree->setMinimumWidth(width);
    }
    // A combo box never cuts its longest item off while the screen has room for it. An item longer than
    // that (a stored name of thousands of characters) shows whole in the box's open list; a drop-down list
    // grows as far as the screen lets it for such an item, a box with a field of its own (where a host
    // name of 253 characters is typed) not at all, as its field scrolls.
    for (const auto& combo : state->combos) {
        if (!combo)
            continue;
        const int field = Px(*state, kFieldWidth);
        const int widest = std::max(ComboBoxWidthLimit(combo), field);
        const ComboBoxItemWidths items = MeasureComboBoxItems(combo);
        if (items.longest > widest) {
            // Nor does the box ask for the room of such an item, which would widen its window.
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(0);
            combo->setMinimumWidth(std::clamp(items.shown, field, widest));
            continue;
        }
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setMinimumWidth(std::clamp(combo->sizeHint().width(), field, widest));
    }
    // Everything is measured afresh and laid out here and now: before the window is first shown Qt
    // passes no change of a control on to the layouts, and once it is, the layout requests posted on
    // the way would only ask for this again.
    Invalidate(layout);
    Activate(dialog, *state);
    AlignColumns(dialog, *state);
    Activate(dialog, *state);
    if (dialog->isWindow()) {
        // Not adjustSize: it gives any window that can grow at least 200 by 100 pixels.
        // Never larger than the screen, room left for the window manager's frame, unless the controls
        // cannot be made smaller.
        QSize screenRoom(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (const QScreen* screen = dialog->screen()) {
            const int frame = 2 * dialog->fontMetrics().height();
            screenRoom = screen->availableGeometry().size() - QSize(frame, 2 * frame);
        }
        const auto fit = [&](QSize size) {
            return size.boundedTo(screenRoom).expandedTo(dialog->minimumSizeHint());
        };
        if (initial) {
            QSize start = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
            int roomy = TitleWidth(dialog);
            if (const QScreen* screen = dialog->screen())
                roomy = std::min(roomy, screen->availableGeometry().width() * 3 / 4);
            start.setWidth(std::max(start.width(), roomy));
            ResizeWindowWidget(dialog, fit(start));
        }
        QSize size = dialog->size().expandedTo(dialog->minimumSizeHint());
        if (layout->hasHeightForWidth())
            size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
        size = fit(size);
        if (size != dialog->size())
            ResizeWindowWidget(dialog, size);
    }
    QCoreApplication::removePostedEvents(dialog, QEvent::LayoutRequest);
    for (const auto& grid : state->grids)
        if (QWidget* box = grid ? grid->parentWidget() : nullptr; box && box != dialog)
            QCoreApplication::removePostedEvents(box, QEvent::LayoutRequest);
}

} // namespace qrt::ui
