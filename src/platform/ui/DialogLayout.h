// Internal to the windowing layer: the automatic layout of dialog templates without rectangles (the
// rules are in DialogTemplate.h) and the fitting of a laid-out window to what its controls hold.
#pragma once

#include <vector>

#include <QWidget>

class QComboBox;

#include "platform/ui/DialogTemplate.h"

namespace qrt::ui {

// Kinds of template items: fields (edit, combo box, list, track bar ...) and text statics.
bool IsDialogField(DialogControl kind);
bool IsDialogTextStatic(const DialogItem& item);

// The font of every dialog, property sheet and message box: the application's family in `pointSize`.
QFont DialogFont(int pointSize = 8);

// Lays out the controls of `dialogTemplate` in `dialog`; `controls` holds each item's window (NULL for
// items without one), in template order. A property page (`page`) has no command row.
void LayOutDialogItems(QWidget* dialog, const DialogTemplate& dialogTemplate,
                       const std::vector<HWND>& controls, bool page);

// Measures a laid-out dialog again from its controls' current texts and contents (wrapped texts, the
// columns of labels and buttons) and makes the window big enough for them: `initial` gives the window
// its preferred size, otherwise it only grows. Does nothing for a dialog placed by dialog units.
void FitDialogLayout(QWidget* dialog, bool initial);

// The widest a combo box grows for its longest item: two thirds of its screen, so that its window stays
// on the screen however long an item is (the box's open list shows such an item whole).
int ComboBoxWidthLimit(const QWidget* combo);

// The widths a combo box needs for its items (and its edited text): `longest` to show the longest whole,
// `shown` to show what it grows for. A box grows for its longest item up to ComboBoxWidthLimit; a box
// with a field of its own (a drop-down, not a drop-down list), whose field scrolls through a longer
// text, only for the longest item it can show whole within that limit (0 when there is none). Either
// way the open list shows such an item whole.
struct ComboBoxItemWidths {
    int longest = 0;
    int shown = 0;
};
ComboBoxItemWidths MeasureComboBoxItems(const QComboBox* combo);

} // namespace qrt::ui
