// Message boxes on Qt's message box, registered as windows so that the automation hook, FindWindow and
// GetActiveWindow see them like any dialog.
#include "platform/ui/AfxMessageBox.h"

#include <cmath>
#include <functional>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextOption>
#include <QThread>
#include <QTimer>

#include "platform/Beep.h"
#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

struct ButtonSpec {
    int id;
    QMessageBox::StandardButton button;
};

// The buttons of each type, in the order the window system shows them.
std::vector<ButtonSpec> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_ABORTRETRYIGNORE:
        return {
            {IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}};
    case MB_YESNOCANCEL:
        return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_YESNO:
        return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}};
    default:
        return {{IDOK, QMessageBox::Ok}};
    }
}

QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// How each box that is up ends with an answer: its program may end a box whose question no longer stands
// with WM_COMMAND and the answer's button, as the window system's boxes take it.
std::map<HWND, std::function<void(int)>>& BoxEnds() {
    static std::map<HWND, std::function<void(int)>> ends;
    return ends;
}

LRESULT MessageBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE)
        return 0; // the box decides through its buttons
    if (message == WM_COMMAND) {
        auto found = BoxEnds().find(h);
        if (found == BoxEnds().end() || !::GetDlgItem(h, LOWORD(static_cast<DWORD>(wParam))))
            return 0;
        const std::function<void(int)> end = found->second;
        end(LOWORD(static_cast<DWORD>(wParam)));
        return 0;
    }
    return ::DefWindowProc(h, message, wParam, lParam);
}

LRESULT BoxButtonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* w = WidgetOf(h);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (message == WM_GETTEXT)
            return CopyTextOut(FromQt(button->text()), wParam, lParam);
        if (message == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(FromQt(button->text()).size());
        if (message == BM_CLICK) {
            button->click();
            return 0;
        }
    }
    return ::DefWindowProc(h, message, wParam, lParam);
}

// A box as wide as its title needs beside the window manager's buttons, so that the title is not cut
// short, but never wider than the screen. The box sizes itself to its layout, so the room is a spacer.
void MakeRoomForTitle(QMessageBox& box, const QString& title) {
    // Title bars draw in a bold face, with an icon at one end and three buttons at the other.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int width = metrics.horizontalAdvance(title) * 11 / 10 + 10 * metrics.height();
    if (QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
}

// A text too long for the box's usual label (a path or an argument of thousands of characters with no
// blank to break at, or more lines than the screen holds) is shown in a read-only text field instead,
// wrapped anywhere and scrolled, so that the box and its buttons stay on the screen and the whole text can
// still be read; the label keeps the text for everything that asks the box for it.
void FitLongText(QMessageBox& box, const QString& text) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const QScreen* screen = box.screen();
    if (!label || !grid || !screen)
        return;
    const QRect room = screen->availableGeometry();
    const int widest = room.width() / 2;
    const QFontMetrics metrics(box.font());
    int longestRun = 0;
    for (const QString& run : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longestRun = std::max(longestRun, metrics.horizontalAdvance(run));
    const int height =
        metrics
            .boundingRect(QRect(0, 0, widest, QWIDGETSIZE_MAX), Qt::TextWordWrap | Qt::TextWrapAnywhere, text)
            .height();
    if (longestRun <= widest && height <= room.height() / 2)
        return;
    const int index = grid->indexOf(label);
    int row = 0, column = 0, rows = 1, columns = 1;
    if (index < 0)
        return;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    auto* field = new QPlainTextEdit(text, &box);
    field->setReadOnly(true);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setFocusPolicy(Qt::NoFocus); // the keys stay with the buttons
    field->setFrameShape(QFrame::NoFrame);
    field->viewport()->setAutoFillBackground(false);
    // Sized by the field's own layout (a long run starts a line of its own, and the field has margins): a
    // line short would need scrolling, which the keyboard cannot do here.
    QTextDocument laidOut;
    laidOut.setDefaultFont(field->font());
    laidOut.setDocumentMargin(field->document()->documentMargin());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laidOut.setDefaultTextOption(wrapping);
    laidOut.setPlainText(text);
    laidOut.setTextWidth(widest);
    const int needed = static_cast<int>(std::ceil(laidOut.size().height()));
    field->setMinimumSize(widest, std::min(needed, room.height() / 2) + metrics.height());
    field->setMaximumHeight(room.height() / 2);
    label->hide();
    grid->addWidget(field, row, column, rows, columns);
}

// How long the keyboard and the mouse must have been still while a box is up and active before the box
// takes them. A box may come while the user types or clicks elsewhere (a host's request, a transfer's
// question): the keys already on their way are not answers to a question nobody has read yet.
constexpr int kQuietBeforeInputMs = 500;
constexpr char kTakesInputProperty[] = "qrtTakesInput";

// Keeps typed-ahead input from answering a box: until input has rested for a moment since the box came
// up (and since it was last activated), its buttons are greyed and every key and click on it is dropped,
// each restarting the wait. Afterwards letters alone answer nothing either (a question the user did not
// see coming must not take "y" from a word being typed); Alt and the letter, Tab and Enter, Space on a
// button, Escape and the mouse do. A key dropped so rings the bell: a box that comes up in the middle of
// typing (a capture's notice, a host's request) never takes the keys meant for the window behind it
// without a sound, and the person looks up.
class TypedAheadGuard : public QObject {
public:
    TypedAheadGuard(QMessageBox& box, std::vector<QAbstractButton*> buttons)
        : m_box(&box), m_buttons(std::move(buttons)) {
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(kQuietBeforeInputMs);
        QObject::connect(&m_quiet, &QTimer::timeout, this, [this] { Open(); });
        Close();
        QApplication::instance()->installEventFilter(this);
    }
    ~TypedAheadGuard() override { QApplication::instance()->removeEventFilter(this); }

    // Gives the buttons back at once: an answer that comes from the program, not from typing.
    void Open() {
        m_quiet.stop();
        if (!m_box || m_open)
            return;
        m_open = true;
        for (QAbstractButton* button : m_buttons)
            button->setEnabled(true);
        if (QPushButton* button = m_box->defaultButton())
            button->setFocus(Qt::OtherFocusReason);
        m_box->setProperty(kTakesInputProperty, true);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!m_box || !widget || widget->window() != m_box)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowActivate:
            if (widget == m_box)
                Close();
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!m_open) {
                if (event->type() == QEvent::KeyPress) {
                    Close();
                    MessageBeep(MB_OK);
                }
                event->accept(); // a shortcut override taken here keeps the mnemonics from firing
                return true;
            }
            if (event->type() != QEvent::KeyRelease && IsLoneLetter(*key)) {
                if (event->type() == QEvent::KeyPress)
                    MessageBeep(MB_OK);
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (m_open)
                return false;
            if (event->type() != QEvent::MouseButtonRelease)
                Close();
            return true;
        default:
            return false;
        }
    }

private:
    // A letter or digit typed without Alt, Ctrl or Meta: what would answer a button by its mnemonic.
    static bool IsLoneLetter(const QKeyEvent& key) {
        if (key.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
            return false;
        const QString text = key.text();
        return !text.isEmpty() && text.at(0).isLetterOrNumber();
    }

    // Greys the buttons and waits for input to rest again.
    void Close() {
        if (!m_box)
            return;
        if (m_open) {
            m_open = false;
            for (QAbstractButton* button : m_buttons)
                button->setEnabled(false);
            m_box->setProperty(kTakesInputProperty, false);
        }
        m_quiet.start();
    }

    QPointer<QMessageBox> m_box;
    std::vector<QAbstractButton*> m_buttons;
    QTimer m_quiet;
    bool m_open = true; // Close() in the constructor greys the buttons
};

} // namespace

bool MessageBoxTakesInput(const QWidget* box) {
    return box && box->property(kTakesInputProperty).toBool();
}

int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
    EnsureApplication();
    if (QThread::currentThread() != QApplication::instance()->thread()) {
        // Boxes belong to the user-interface thread; a worker without one reports on standard error.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return DefaultMessageBoxAnswer(type);
    }
    QWidget* parent = OwnerWidgetOf(owner);
    if (parent)
        parent = parent->window();
    // A box stands over its owner's window. An owner that is not shown (the hidden frame of a program that
    // lives in the notification area) has no place on the screen, and the box would take the corner the
    // toolkit gives such a window: it stands over the program's modal window in front (the sheet it came
    // from), or without one in the middle of the screen.
    if (parent && !parent->isVisible())
        parent = QApplication::activeModalWidget();
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setFont(DialogFont());
    box->setWindowTitle(ToQt(caption));
    box->setText(ToQt(text));
    box->setTextFormat(Qt::PlainText);
    box->setIcon(IconOf(type));
    box->setWindowModality(Qt::ApplicationModal);
    MakeRoomForTitle(*box, ToQt(caption));
    FitLongText(*box, ToQt(text));
    std::vector<ButtonSpec> buttons = ButtonsOf(type);
    int defaultIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
    if (defaultIndex >= static_cast<int>(buttons.size()))
        defaultIndex = 0;
    HWND h = AdoptWidget(box, "#messagebox", &MessageBoxProc, nullptr, 0);
    if (WindowRecord* r = FindRecord(h))
        r->owner = owner;
    int answer = DefaultMessageBoxAnswer(type);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* button = box->addButton(buttons[i].button);
        AdoptWidget(button, "Button", &BoxButtonProc, h, buttons[i].id);
        if (static_cast<int>(i) == defaultIndex)
            box->setDefaultButton(button);
    }
    // The window system's boxes answer Escape only when they have a Cancel button (or only OK).
    for (const ButtonSpec& b : buttons)
        if (b.id == IDCANCEL || buttons.size() == 1)
            box->setEscapeButton(box->button(b.button));
    std::vector<QAbstractButton*> shown;
    for (const ButtonSpec& b : buttons)
        shown.push_back(box->button(b.button));
    TypedAheadGuard guard(*box, std::move(shown));

    int result = answer;
    bool running = false;
    ModalRequest request;
    request.kind = ModalKind::MessageBox;
    request.window = h;
    request.caption = caption;
    request.text = text;
    request.type = type;
    request.cancelResult = answer;
    request.run = [&]() {
        running = true;
        box->exec();
        running = false;
        if (box) {
            QAbstractButton* clicked = box->clickedButton();
            for (const ButtonSpec& b : buttons)
                if (clicked && clicked == box->button(b.button))
                    result = b.id;
        }
        return result;
    };
    request.end = [&](int code) {
        result = code;
        guard.Open();
        if (box && running) {
            for (const ButtonSpec& b : buttons)
                if (b.id == code) {
                    box->button(b.button)->click();
                    return;
                }
            box->done(0);
        }
    };
    // A scripted answer is the program's choice, not typing: the box takes it at once.
    request.press = [&](int id) {
        for (const ButtonSpec& b : buttons)
            if (b.id == id && box) {
                guard.Open();
                box->button(b.button)->click();
                return true;
            }
        return false;
    };
    request.running = [&]() { return running && box && box->isVisible(); };
    BoxEnds()[h] = request.end;
    RunModal(request);
    BoxEnds().erase(h);
    if (box) {
        ::DestroyWindow(h);
        delete box;
    }
    return result;
}

void InstallMessageBoxHandler() {
    SetMessageBoxHandler(&ShowMessageBox);
}

namespace {
// A program that links the windowing layer shows real boxes from its first one on.
[[maybe_unused]] const bool g_handlerInstalled = (InstallMessageBoxHandler(), true);
} // namespace

} // namespace qrt::ui

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(text, type, helpId);
    CWnd* owner = CWnd::GetSafeOwner(nullptr);
    return ::MessageBox(owner ? owner->m_hWnd : nullptr, text, AfxGetAppName(), type);
}

int AfxMessageBox(const CString& text, UINT type, UINT helpId) {
    return AfxMessageBox(text.c_str(), type, helpId);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    CString text = LoadResourceString(nullptr, promptId);
    return AfxMessageBox(text.c_str(), type, helpId == static_cast<UINT>(-1) ? promptId : helpId);
}
