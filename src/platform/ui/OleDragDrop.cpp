// Drag and drop over Qt's drag events; headless drags deliver synthetic drag events to the target the
// automation script names.
#include "platform/ui/OleDragDrop.h"

#include <cstring>
#include <random>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>

#include "platform/InnerLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CView.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace {

// Turns a set of allowed effects into Qt's set of drop actions, bit for bit; DROPEFFECT_NONE gives
// an empty set.
Qt::DropActions ActionsOf(DWORD effects) {
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY)
        actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE)
        actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK)
        actions |= Qt::LinkAction;
    return actions;
}

// Maps the single action a finished drag or drop reports; IgnoreAction and any action not listed
// give DROPEFFECT_NONE.
DROPEFFECT EffectOf(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return DROPEFFECT_COPY;
    case Qt::MoveAction:
        return DROPEFFECT_MOVE;
    case Qt::LinkAction:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

// Picks one action out of a set of effects, preferring move, then copy, then link; for example,
// COPY|MOVE gives MoveAction.
Qt::DropAction ActionOf(DROPEFFECT effect) {
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Only the left and right buttons, Shift and Control reach the view's key state; other buttons and
// modifiers are dropped.
DWORD KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    DWORD state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// What the headless drag's script hands over: the data to drop and the effect the target chose.
struct DragAnswer {
    // Owned by DoDragDrop, which makes it before the modal request runs and deletes it after, so
    // DropAt may use it only while the request runs.
    QMimeData* data = nullptr;
    Qt::DropActions allowed;
    // Stays DROPEFFECT_NONE unless DropAt sees the drop accepted and the request ends with IDOK.
    DROPEFFECT effect = DROPEFFECT_NONE;
};

} // namespace

// Installed on the registered window's widget; it turns Qt's drag events into the target's
// OnDragEnter/OnDragOver/OnDragLeave/OnDrop calls and consumes them, so the widget's own drag
// handlers never see them.
class DropFilter : public QObject {
public:
    explicit DropFilter(COleDropTarget* target) : m_target(target) {}

    bool eventFilter(QObject*, QEvent* event) override {
        // Looked up again on every event from the target's handle; once the window is gone the
        // event is passed on untouched.
        CWnd* window = CWnd::FromHandle(m_target->m_window);
        if (!window)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The cast holds for DragEnter as well, since Qt's enter event derives from the move
            // event.
            auto* e = static_cast<QDragMoveEvent*>(event);
            COleDataObject data(e->mimeData());
            POINT point{e->position().toPoint().x(), e->position().toPoint().y()};
            DWORD keys = KeyStateOf(e->buttons(), e->modifiers());
            DROPEFFECT effect = event->type() == QEvent::DragEnter
                                    ? m_target->OnDragEnter(window, &data, keys, point)
                                    : m_target->OnDragOver(window, &data, keys, point);
            // The view's answer is narrowed to what the source allows, then reduced to one action;
            // for example, a view answering COPY|MOVE to a source that offers only copy gives
            // CopyAction, and no overlap ignores the event so the cursor shows no drop.
            Qt::DropAction action = ActionOf(effect & EffectsOf(e->possibleActions()));
            if (action == Qt::IgnoreAction) {
                e->ignore();
            } else {
                e->setDropAction(action);
                e->accept();
            }
            return true;
        }
        case QEvent::DragLeave:
            m_target->OnDragLeave(window);
            return true;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            COleDataObject data(e->mimeData());
            POINT point{e->position().toPoint().x(), e->position().toPoint().y()};
            // The drop proceeds with the action Qt proposed; on success that same action is set
            // back before accepting, and a FALSE from OnDrop refuses the drop.
            DROPEFFECT effect = EffectOf(e->dropAction());
            if (m_target->OnDrop(window, &data, effect, point)) {
                e->setDropAction(ActionOf(effect));
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The inverse of ActionsOf, used to mask the view's answer by what the source offers.
    static DROPEFFECT EffectsOf(Qt::DropActions actions) {
        DROPEFFECT effects = 0;
        if (actions & Qt::CopyAction)
            effects |= DROPEFFECT_COPY;
        if (actions & Qt::MoveAction)
            effects |= DROPEFFECT_MOVE;
        if (actions & Qt::LinkAction)
            effects |= DROPEFFECT_LINK;
        return effects;
    }
    COleDropTarget* m_target;
};

namespace {

// The MIME type under which every offer of this process carries its mark.
const QString kOriginType = QStringLiteral("application/x-quorbis-origin");

// This process's mark on the data it offers: random, so another process cannot make it.
const QByteArray& OriginMark() {
    // Made once per process: four random unsigned values, hex-encoded, so the mark is twice as
    // many characters as its bytes.
    static const QByteArray mark = [] {
        std::random_device random;
        QByteArray bytes;
        for (int i = 0; i < 4; ++i) {
            const unsigned value = random();
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
        return bytes.toHex();
    }();
    return mark;
}

} // namespace

BOOL COleDataObject::IsFromThisProcess() const {
    // FALSE with no data, with no mark, or with a mark made by any other process.
    return m_data && m_data->hasFormat(kOriginType) && m_data->data(kOriginType) == OriginMark();
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
    CString mime = ClipboardMimeType(format);
    // A format with no MIME mapping is never available, whatever the data holds.
    return m_data && !mime.empty() && m_data->hasFormat(ToQt(mime));
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const {
    if (!IsDataAvailable(format))
        return nullptr;
    QByteArray bytes = m_data->data(ToQt(ClipboardMimeType(format)));
    if (format == CF_UNICODETEXT) {
        // Text travels as UTF-8; the wide form is made from it, NUL-terminated.
        const QString text = QString::fromUtf8(bytes);
        // For example, the UTF-8 text "hi" (2 bytes) becomes 4 bytes of UTF-16 plus two zero
        // bytes, 6 in all.
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        bytes.append(2, '\0');
    }
    bool text = format == CF_TEXT || format == CF_OEMTEXT;
    // Narrow text gets one byte more for its terminating NUL; other formats are copied byte for
    // byte. The caller owns the returned block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()) + (text ? 1 : 0));
    if (!block)
        return nullptr;
    char* data = static_cast<char*>(GlobalLock(block));
    std::memcpy(data, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (text)
        data[bytes.size()] = '\0';
    GlobalUnlock(block);
    return block;
}

BOOL COleDataObject::AttachClipboard() {
    EnsureApplication();
    // The pointer is the clipboard's own data, not a copy, so it reflects the clipboard as it was
    // when attached.
    m_data = QGuiApplication::clipboard()->mimeData();
    return m_data != nullptr;
}

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

COleDataSource::COleDataSource() = default;

COleDataSource::~COleDataSource() = default;

// Takes over the block: it is copied and freed here, so the caller must not use or free it after
// the call; a null block is ignored.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL data) {
    if (!data)
        return;
    SIZE_T size = GlobalSize(data);
    const char* bytes = static_cast<const char*>(GlobalLock(data));
    QByteArray copy(bytes, static_cast<qsizetype>(size));
    GlobalUnlock(data);
    GlobalFree(data);
    // Narrow text keeps only what comes before its first NUL.
    if (format == CF_TEXT || format == CF_OEMTEXT)
        copy.truncate(
            static_cast<qsizetype>(::strnlen(copy.constData(), static_cast<std::size_t>(copy.size()))));
    // Both text formats are the one "text/plain" of the drag, which carries UTF-8: wide text is turned
    // into it (up to its NUL), never passed on as UTF-16 that a reader would cut at its first zero byte.
    if (format == CF_UNICODETEXT)
        copy = QString::fromUtf16(reinterpret_cast<const char16_t*>(copy.constData()), copy.size() / 2)
                   .section(QChar(0), 0, 0)
                   .toUtf8();
    // A second call for the same format replaces the first.
    m_formats[format] = copy.toStdString();
}

void COleDataSource::Empty() {
    m_formats.clear();
}

namespace {
// The caller gets a new object that it or the clipboard or drag it is handed to must own; formats
// without a MIME type are left out, the origin mark is always added.
QMimeData* MimeOf(const std::map<CLIPFORMAT, std::string>& formats) {
    auto* mime = new QMimeData;
    for (auto& [format, bytes] : formats) {
        CString type = ClipboardMimeType(format);
        if (!type.empty())
            mime->setData(ToQt(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    mime->setData(kOriginType, OriginMark());
    return mime;
}
} // namespace

void COleDataSource::SetClipboard() {
    EnsureApplication();
    QGuiApplication::clipboard()->setMimeData(MimeOf(m_formats));
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD allowedEffects) {
    EnsureApplication();
    QString platform = QGuiApplication::platformName();
    bool headless = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    // A real drag runs only on a windowed platform with no automation script waiting; otherwise
    // the drag becomes a modal request that a script finishes with DropAt.
    if (!headless && PendingScripts() == 0) {
        auto* drag =
            new QDrag(QApplication::activeWindow() ? static_cast<QObject*>(QApplication::activeWindow())
                                                   : QCoreApplication::instance());
        drag->setMimeData(MimeOf(m_formats));
        const qrt::InnerLoop inner;
        // Qt's drag returns the one action taken, mapped back to a single effect.
        return EffectOf(drag->exec(ActionsOf(allowedEffects)));
    }
    DragAnswer answer;
    answer.data = MimeOf(m_formats);
    answer.allowed = ActionsOf(allowedEffects);
    QEventLoop loop;
    bool running = false;
    bool ended = false;
    ModalRequest request;
    request.kind = ModalKind::DragDrop;
    request.cancelResult = IDCANCEL;
    request.common = &answer;
    // Runs a nested loop until end quits it; running lets the request report whether the drag is
    // still under way.
    request.run = [&]() {
        running = true;
        loop.exec();
        running = false;
        return 0;
    };
    request.end = [&](int code) {
        // Any ending but IDOK, such as the request's cancel result, makes the drag end with no
        // effect.
        if (code != IDOK)
            answer.effect = DROPEFFECT_NONE;
        ended = true;
        loop.quit();
    };
    request.running = [&]() { return running && !ended; };
    RunModal(request);
    // This mime data was never given to a clipboard or drag, so it is freed here.
    delete answer.data;
    return answer.effect;
}

COleDropTarget::COleDropTarget() = default;

COleDropTarget::~COleDropTarget() {
    Revoke();
}

BOOL COleDropTarget::Register(CWnd* window) {
    QWidget* widget = window ? window->GetWidget() : nullptr;
    // Fails for a null or widgetless window, and for a target already registered, so one target
    // serves one window.
    if (!widget || m_window)
        return FALSE;
    m_window = window->m_hWnd;
    m_filter = new DropFilter(this);
    widget->setAcceptDrops(true);
    widget->installEventFilter(m_filter);
    return TRUE;
}

// The destructor calls this, so the filter, which points at the target, never outlives it.
void COleDropTarget::Revoke() {
    if (QWidget* widget = WidgetOf(m_window)) {
        widget->removeEventFilter(m_filter);
        widget->setAcceptDrops(false);
    }
    delete m_filter;
    m_filter = nullptr;
    m_window = nullptr;
}

// By default only views take drags; any other window refuses, as in OnDragOver, OnDragLeave and
// OnDrop below.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) {
    if (auto* view = dynamic_cast<CView*>(window))
        return view->OnDragEnter(data, keyState, point);
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) {
    if (auto* view = dynamic_cast<CView*>(window))
        return view->OnDragOver(data, keyState, point);
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd* window) {
    if (auto* view = dynamic_cast<CView*>(window))
        view->OnDragLeave();
}

BOOL COleDropTarget::OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, POINT point) {
    if (auto* view = dynamic_cast<CView*>(window))
        return view->OnDrop(data, effect, point);
    return FALSE;
}

namespace qrt::ui {

// Plays a drop at point, in the target widget's client coordinates: the cursor is moved there, an
// enter event is sent, and only if accepted a drop follows with the action the enter chose.
bool ModalWindow::DropAt(HWND target, POINT point) const {
    auto* answer = static_cast<DragAnswer*>(m_common);
    QWidget* widget = WidgetOf(target);
    if (!answer || m_kind != ModalKind::DragDrop || !widget)
        return false;
    QPoint at(point.x, point.y);
    QPoint global = widget->mapToGlobal(at);
    QCursor::setPos(global);
    QDragEnterEvent enter(at, answer->allowed, answer->data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    // A refused enter ends the request as cancelled, so DoDragDrop returns DROPEFFECT_NONE.
    if (!enter.isAccepted()) {
        answer->effect = DROPEFFECT_NONE;
        End(IDCANCEL);
        return false;
    }
    QDropEvent drop(QPointF(at), answer->allowed, answer->data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(enter.dropAction());
    QApplication::sendEvent(widget, &drop);
    // Ending with IDOK keeps this effect, which DoDragDrop then returns; the result tells whether
    // anything was dropped.
    answer->effect = drop.isAccepted() ? EffectOf(drop.dropAction()) : DROPEFFECT_NONE;
    End(IDOK);
    return answer->effect != DROPEFFECT_NONE;
}

} // namespace qrt::ui
