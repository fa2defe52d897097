// How dialogs look: the automatic layout's rows and columns (label, field, units, buttons; fields in
// line across groups; a list with its side buttons; an icon beside its text; the command row), hidden
// items, a page's own size in its sheet, growth when controls are filled or texts change, tab-stop lists
// that scroll sideways, and one font for dialogs, sheets and message boxes. Every window shown here must
// also pass the layout checks.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>

#include "platform/Resources.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace {

enum : int {
    IDD_FORM = 700,
    IDC_TIMEOUT = 701,
    IDC_SECONDS = 702,
    IDC_NAME = 703,
    IDC_BROWSE = 704,
    IDC_CHECK_TYPE = 705,
    IDC_ITEMS = 706,
    IDC_ADD = 707,
    IDC_REMOVE = 708,
    IDC_ICON = 709,
    IDC_NOTE = 710,
    IDC_DEFAULTS = 711,
    IDC_SORTED = 712,
    IDC_SECRET = 713,
    IDD_PAGE = 720,
    IDC_PAGE_LAST = 721,
    IDC_PAGE_HIDDEN = 722,
    IDD_COLUMNS = 730,
    IDC_COLUMNS = 731,
    IDD_ROWS = 740,
    IDC_ROWS_FIELD = 741,
    IDC_ROWS_NOTE = 742,
    IDC_ROWS_BUTTON = 743,
    IDD_PICTURES = 750,
    IDC_PICTURE_ONE = 751,
    IDC_PICTURE_TWO = 752,
    IDC_PICTURE_TEXT = 753,
    IDC_PICTURE_FIELD = 754,
    IDC_PICTURE_BUTTON = 755,
    IDC_TREE = 756,
};

const DialogItem kFormItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Timeout:"},
    {DialogControl::Edit, IDC_TIMEOUT, nullptr, ES_NUMBER},
    {DialogControl::Static, IDC_SECONDS, "(secs)"},
    {DialogControl::Static, IDC_STATIC, "&Name:"},
    {DialogControl::Edit, IDC_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_BROWSE, "&Browse..."},
    {DialogControl::CheckBox, IDC_SECRET, "&Secret", 0, 0, 0, 0, 0, true},
    {DialogControl::GroupBox, IDC_STATIC, "Checking"},
    {DialogControl::Static, IDC_STATIC, "A much longer &label:"},
    {DialogControl::ComboBox, IDC_CHECK_TYPE, nullptr, CBS_DROPDOWNLIST},
    {DialogControl::GroupEnd, 0},
    {DialogControl::Static, IDC_STATIC, "&Items:"},
    {DialogControl::ListBox, IDC_ITEMS, nullptr, WS_VSCROLL},
    {DialogControl::PushButton, IDC_ADD, "&Add..."},
    {DialogControl::CheckBox, IDC_SORTED, "S&orted"},
    {.kind = DialogControl::PushButton, .id = IDC_REMOVE, .text = "&Remove", .place = DialogPlace::Side},
    {DialogControl::Static, IDC_ICON, nullptr, SS_ICON},
    {DialogControl::Static, IDC_NOTE,
     "A note beside its icon that is long enough to wrap onto a second line "
     "when the dialog keeps its text at a comfortable line length."},
    {DialogControl::PushButton, IDC_DEFAULTS, "Use &Defaults"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kForm = MakeDialogTemplate("Form", 0, 0, 0, kFormItems);

// A page placed by dialog units whose last control sits at its bottom right corner.
const DialogItem kPageItems[] = {
    {DialogControl::Static, IDC_STATIC, "Top", 0, 7, 7, 60, 8},
    {DialogControl::CheckBox, IDC_PAGE_HIDDEN, "Hidden", 0, 7, 7, 60, 10, true},
    {DialogControl::PushButton, IDC_PAGE_LAST, "Last", 0, 193, 136, 50, 14},
};
const DialogTemplate kPage = MakeDialogTemplate("Placed", WS_CHILD, 250, 157, kPageItems);

const DialogItem kColumnsItems[] = {
    {DialogControl::ListBox, IDC_COLUMNS, nullptr, LBS_USETABSTOPS | WS_VSCROLL | WS_HSCROLL, 7, 7, 100, 60},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 57, 72, 50, 14},
};
const DialogTemplate kColumns = MakeDialogTemplate("Columns", 0, 114, 92, kColumnsItems);

// Hints that keep a short text and a button after a field off the field's row.
const DialogItem kRowsItems[] = {
    {DialogControl::Edit, IDC_ROWS_FIELD, nullptr, ES_AUTOHSCROLL},
    {.kind = DialogControl::Static, .id = IDC_ROWS_NOTE, .text = "A note", .place = DialogPlace::Row},
    {.kind = DialogControl::PushButton, .id = IDC_ROWS_BUTTON, .text = "&Test", .place = DialogPlace::Row},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
const DialogTemplate kRows = MakeDialogTemplate("Rows", 0, 0, 0, kRowsItems);

// A label, two pictures at one place (one hidden), the text they illustrate, a field and a button; a tree.
const DialogItem kPicturesItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Kind:"},
    {DialogControl::Static, IDC_PICTURE_ONE, nullptr, SS_ICON, 0, 0, 0, 0, true},
    {DialogControl::Static, IDC_PICTURE_TWO, nullptr, SS_ICON},
    {DialogControl::Static, IDC_PICTURE_TEXT, "Second", SS_LEFTNOWORDWRAP},
    {DialogControl::Edit, IDC_PICTURE_FIELD, nullptr, ES_READONLY | ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_PICTURE_BUTTON, "&Configure..."},
    {DialogControl::TreeView, IDC_TREE, nullptr, TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
const DialogTemplate kPictures = MakeDialogTemplate("Pictures", 0, 0, 0, kPicturesItems);

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PICTURES), &kPictures, sizeof kPictures},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ROWS), &kRows, sizeof kRows},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_FORM), &kForm, sizeof kForm},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PAGE), &kPage, sizeof kPage},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_COLUMNS), &kColumns, sizeof kColumns},
};
} // namespace
QRT_TEST_RESOURCES(kEntries)
namespace {

using qrt::ui::ModalWindow;

class DialogLayoutTest : public UiTest {};

// A control's rectangle in its dialog's coordinates.
QRect Place(const ModalWindow& w, int id) {
    QWidget* control = qrt::ui::WidgetOf(w.Item(id));
    QWidget* dialog = qrt::ui::WidgetOf(w.Handle());
    return control && dialog ? QRect(control->mapTo(dialog, QPoint(0, 0)), control->size()) : QRect();
}

bool SameRow(const QRect& a, const QRect& b) {
    return std::abs(a.center().y() - b.center().y()) <= 2;
}

void ExpectSoundLayout(const ModalWindow& w) {
    for (const CString& problem : qrt::ui::CheckWindowLayout(w.Handle()))
        ADD_FAILURE() << problem;
}

// Counts the layout requests that reach a window or any widget inside it.
struct LayoutRequests : QObject {
    explicit LayoutRequests(QWidget* window) : window(window) { qApp->installEventFilter(this); }
    ~LayoutRequests() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && target->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(target);
            count += widget == window || window->isAncestorOf(widget);
        }
        return false;
    }
    QWidget* window;
    int count = 0;
};

// Runs the pending events until the window has come to rest: three rounds in a row without a layout
// request. How many rounds that takes depends on when the window system's resizes and the item views'
// timers come, which is a matter of machine load; a window that asked for a layout again and again
// would never rest.
bool SettlesWithoutLayoutRequests(QWidget* window) {
    LayoutRequests requests(window);
    int quiet = 0;
    for (int round = 0; round < 100 && quiet < 3; ++round) {
        requests.count = 0;
        qrt::ui::ProcessPendingEvents();
        quiet = requests.count == 0 ? quiet + 1 : 0;
    }
    return quiet == 3;
}

class CFormDialog : public CDialog {
public:
    CFormDialog() : CDialog(IDD_FORM) {}
    BOOL OnInitDialog() override {
        SendDlgItemMessage(IDC_ICON, STM_SETICON,
                           reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_EXCLAMATION)));
        auto* check = static_cast<CComboBox*>(GetDlgItem(IDC_CHECK_TYPE));
        check->AddString("1 Byte Checksum, the shortest and the weakest of the block checks");
        check->SetCurSel(0);
        return CDialog::OnInitDialog();
    }
};

TEST_F(DialogLayoutTest, RowsColumnsSideButtonsIconAndCommandsAsAPersonWouldPlaceThem) {
    CFormDialog dialog;
    qrt::ui::ExpectDialog(IDD_FORM, [](ModalWindow& w) {
        qrt::ui::ProcessPendingEvents();
        QRect timeout = Place(w, IDC_TIMEOUT), seconds = Place(w, IDC_SECONDS);
        QRect name = Place(w, IDC_NAME), browse = Place(w, IDC_BROWSE), check = Place(w, IDC_CHECK_TYPE);
        // Units and buttons share their field's row, after it.
        EXPECT_TRUE(SameRow(timeout, seconds));
        EXPECT_GT(seconds.left(), timeout.right());
        EXPECT_TRUE(SameRow(name, browse));
        EXPECT_GT(browse.left(), name.right());
        // Fields start in one column, inside the group box too, and a number field is short.
        EXPECT_EQ(timeout.left(), name.left());
        EXPECT_EQ(check.left(), name.left());
        EXPECT_LT(timeout.width(), name.width());
        // The list's buttons stand in a column at its right, the hinted one included.
        QRect items = Place(w, IDC_ITEMS), add = Place(w, IDC_ADD), remove = Place(w, IDC_REMOVE);
        EXPECT_GT(add.left(), items.right());
        EXPECT_EQ(remove.left(), add.left());
        EXPECT_GT(remove.top(), add.bottom());
        EXPECT_LT(remove.bottom(), items.bottom());
        EXPECT_GT(Place(w, IDC_SORTED).top(), items.bottom());
        // The icon stands at the left of its text, level with its first line.
        QRect icon = Place(w, IDC_ICON), note = Place(w, IDC_NOTE);
        EXPECT_GT(icon.width(), 0);
        EXPECT_GT(note.left(), icon.right());
        EXPECT_EQ(note.top(), icon.top());
        // The dialog's own command at the left of the bottom row, OK and Cancel at its right.
        QRect defaults = Place(w, IDC_DEFAULTS), ok = Place(w, IDOK), cancel = Place(w, IDCANCEL);
        EXPECT_TRUE(SameRow(defaults, ok));
        EXPECT_TRUE(SameRow(ok, cancel));
        EXPECT_GT(ok.top(), note.bottom());
        EXPECT_LT(defaults.right(), ok.left());
        EXPECT_GT(cancel.left(), ok.right());
        EXPECT_FALSE(w.IsVisible(IDC_SECRET));
        ExpectSoundLayout(w);
        w.Press(IDCANCEL);
    });
    dialog.DoModal();
}

TEST_F(DialogLayoutTest, RowHintsKeepATextAndAButtonOffTheFieldsRow) {
    CDialog dialog(IDD_ROWS);
    qrt::ui::ExpectDialog(IDD_ROWS, [](ModalWindow& w) {
        QRect field = Place(w, IDC_ROWS_FIELD), note = Place(w, IDC_ROWS_NOTE),
              button = Place(w, IDC_ROWS_BUTTON);
        EXPECT_GT(note.top(), field.bottom());
        EXPECT_GT(button.top(), note.bottom());
        EXPECT_LT(button.bottom(), Place(w, IDOK).top());
        ExpectSoundLayout(w);
        w.Press(IDOK);
    });
    dialog.DoModal();
}

constexpr char kLongTreeItem[] = "An option whose description runs well past a tree's least width";

class CPicturesDialog : public CDialog {
public:
    CPicturesDialog() : CDialog(IDD_PICTURES) {}
    BOOL OnInitDialog() override {
        for (int id : {IDC_PICTURE_ONE, IDC_PICTURE_TWO})
            SendDlgItemMessage(id, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_EXCLAMATION)));
        auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(IDC_TREE));
        HTREEITEM section = tree->InsertItem("Section");
        tree->InsertItem(kLongTreeItem, section);
        tree->Expand(section, TVE_EXPAND);
        return CDialog::OnInitDialog();
    }
};

TEST_F(DialogLayoutTest, PicturesAtOnePlaceStandBesideTheirTextAndATreeShowsItsItemsWhole) {
    CPicturesDialog dialog;
    qrt::ui::ExpectDialog(IDD_PICTURES, [](ModalWindow& w) {
        qrt::ui::ProcessPendingEvents();
        QRect picture = Place(w, IDC_PICTURE_TWO), text = Place(w, IDC_PICTURE_TEXT);
        QRect field = Place(w, IDC_PICTURE_FIELD), button = Place(w, IDC_PICTURE_BUTTON);
        EXPECT_FALSE(w.IsVisible(IDC_PICTURE_ONE));
        // The hidden picture takes no room: the shown one starts the field's cell, its text right after.
        EXPECT_TRUE(SameRow(picture, text));
        EXPECT_TRUE(SameRow(text, field));
        EXPECT_TRUE(SameRow(field, button));
        EXPECT_LT(text.left() - picture.right(), 20);
        EXPECT_GT(field.left(), text.right());
        EXPECT_GT(button.left(), field.right());
        // With the field hidden, the text stays beside its picture.
        ::ShowWindow(w.Item(IDC_PICTURE_FIELD), SW_HIDE);
        qrt::ui::ProcessPendingEvents();
        EXPECT_EQ(Place(w, IDC_PICTURE_TEXT).left(), text.left());
        QWidget* tree = qrt::ui::WidgetOf(w.Item(IDC_TREE));
        ASSERT_NE(tree, nullptr);
        EXPECT_GT(tree->width(), tree->fontMetrics().horizontalAdvance(kLongTreeItem) + 40);
        ExpectSoundLayout(w);
        w.Press(IDOK);
    });
    dialog.DoModal();
}

TEST_F(DialogLayoutTest, TheWindowGrowsWhenListsAreFilledAndTextsChange) {
    CFormDialog dialog;
    qrt::ui::ExpectDialog(IDD_FORM, [](ModalWindow& w) {
        EXPECT_TRUE(SettlesWithoutLayoutRequests(qrt::ui::WidgetOf(w.Handle())));
        RECT before;
        ::GetWindowRect(w.Handle(), &before);
        const CString longer(120, 'w');
        w.SendToItem(IDC_CHECK_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longer.c_str()));
        w.Select(IDC_CHECK_TYPE, 1);
        ::SetWindowText(w.Item(IDC_NOTE),
                        [] {
                            CString words;
                            for (int i = 0; i < 80; ++i)
                                words += "reason ";
                            return words;
                        }()
                            .c_str());
        // Fitted to the new contents, the window comes to rest rather than fitting itself again and again.
        EXPECT_TRUE(SettlesWithoutLayoutRequests(qrt::ui::WidgetOf(w.Handle())));
        RECT after;
        ::GetWindowRect(w.Handle(), &after);
        EXPECT_GT(after.right - after.left, before.right - before.left);
        EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
        ExpectSoundLayout(w);
        w.Press(IDCANCEL);
    });
    dialog.DoModal();
}

TEST_F(DialogLayoutTest, APlacedPageKeepsItsSizeInItsSheetAndHiddenItemsStayHidden) {
    CPropertyPage page(IDD_PAGE);
    CPropertySheet sheet("Sheet");
    sheet.AddPage(&page);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        qrt::ui::ProcessPendingEvents();
        HWND pageWindow = ::GetParent(w.Item(IDC_PAGE_LAST));
        RECT size{0, 0, 250, 157};
        ::MapDialogRect(pageWindow, &size);
        QWidget* pageWidget = qrt::ui::WidgetOf(pageWindow);
        ASSERT_NE(pageWidget, nullptr);
        EXPECT_GE(pageWidget->width(), size.right);
        EXPECT_GE(pageWidget->height(), size.bottom);
        EXPECT_TRUE(w.IsVisible(IDC_PAGE_LAST));
        EXPECT_FALSE(w.IsVisible(IDC_PAGE_HIDDEN));
        ExpectSoundLayout(w);
        ::ShowWindow(w.Item(IDC_PAGE_HIDDEN), SW_SHOW);
        EXPECT_TRUE(w.IsVisible(IDC_PAGE_HIDDEN));
        w.Press(IDCANCEL);
    });
    sheet.DoModal();
    sheet.RemovePage(&page);
}

TEST_F(DialogLayoutTest, AListWithTabStopsScrollsSidewaysToItsLastColumn) {
    CDialog dialog(IDD_COLUMNS);
    qrt::ui::ExpectDialog(IDD_COLUMNS, [](ModalWindow& w) {
        const int stops[] = {40, 120};
        w.SendToItem(IDC_COLUMNS, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
        w.SendToItem(IDC_COLUMNS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("DL1\tTitle\tThe last column"));
        qrt::ui::ProcessPendingEvents();
        auto* list = qobject_cast<QListWidget*>(qrt::ui::WidgetOf(w.Item(IDC_COLUMNS)));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
        EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
        ExpectSoundLayout(w);
        w.Press(IDOK);
    });
    dialog.DoModal();
}

TEST_F(DialogLayoutTest, DialogsSheetsAndMessageBoxesShareOneFont) {
    QFont dialogFont, sheetFont, boxFont;
    CFormDialog dialog;
    qrt::ui::ExpectDialog(IDD_FORM, [&](ModalWindow& w) {
        dialogFont = qrt::ui::WidgetOf(w.Handle())->font();
        w.Press(IDCANCEL);
    });
    dialog.DoModal();
    CPropertyPage page(IDD_PAGE);
    CPropertySheet sheet("Sheet");
    sheet.AddPage(&page);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](ModalWindow& w) {
        sheetFont = qrt::ui::WidgetOf(w.Handle())->font();
        w.Press(IDCANCEL);
    });
    sheet.DoModal();
    sheet.RemovePage(&page);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](ModalWindow& w) {
        boxFont = qrt::ui::WidgetOf(w.Handle())->font();
        ExpectSoundLayout(w);
        w.Press(IDOK);
    });
    ::MessageBox(nullptr, "Text", "Box", MB_OK);
    EXPECT_EQ(dialogFont, sheetFont);
    EXPECT_EQ(dialogFont, boxFont);
}

} // namespace

namespace {

// A short text under a long title: the box is as wide as the title bar needs, so that the window
// manager need not cut the title.
TEST_F(DialogLayoutTest, AMessageBoxIsWideEnoughForItsTitle) {
    const char kTitle[] = "Session - A Program with a Title Much Longer than Its Message";
    int width = 0;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](ModalWindow& w) {
        width = qrt::ui::WidgetOf(w.Handle())->width();
        w.Press(IDOK);
    });
    ::MessageBox(nullptr, "Not found.", kTitle, MB_OK);
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GT(width, QFontMetrics(bold).horizontalAdvance(kTitle)) << width;
}

} // namespace

namespace {

// A text with a run too long for one line (a name of 255 letters) is shown whole, without scrolling:
// the field cannot take the keyboard, so a line scrolled out of sight could only be reached by the mouse.
TEST_F(DialogLayoutTest, AMessageBoxShowsALongRunWhole) {
    const std::string name(255, 'x');
    const std::string texts[] = {
        "The port '" + name +
            "' cannot be read: its name is 255 bytes long, more than the 100 a port's name "
            "may have.\n\nDelete it and add it again.",
        "The port '" + name + "' cannot be read.\n\nDelete it and add it again.",
        "Is '" + name + name + "' the file?\n\nChoose Yes to open it, No to choose another one.",
    };
    for (const std::string& text : texts) {
        int hidden = -1;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](ModalWindow& w) {
            if (auto* field = qrt::ui::WidgetOf(w.Handle())->findChild<QPlainTextEdit*>())
                hidden = field->verticalScrollBar()->maximum();
            w.Press(IDOK);
        });
        ::MessageBox(nullptr, text.c_str(), "Configure", MB_OK);
        EXPECT_EQ(hidden, 0) << text;
    }
}

} // namespace
