// Files dropped from the desktop onto a window: Qt's drop events of local-file URLs become WM_DROPFILES.
#include "platform/ui/ShellDrop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/WindowMessages.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowSystem.h"

// Holds the dropped paths behind a drop handle; the Drop case allocates one per drop and
// DragFinish deletes it.
struct HDROP__ {
    std::vector<CString> paths;
};

namespace {

// Keeps only URLs that name local files, in the order the drag carries them; it is empty for null
// data, data without URLs, or only remote URLs.
std::vector<CString> LocalFiles(const QMimeData* data) {
    std::vector<CString> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(qrt::ui::FromQt(url.toLocalFile()));
    return paths;
}

class FileDropFilter : public QObject {
public:
    explicit FileDropFilter(HWND window) : m_window(window) {}

    // Returning true for the drag and drop events consumes them, so the widget itself never sees
    // them; any other event type goes on to the widget unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        // A drag is refused while it carries no local file, and is otherwise shown as a copy.
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (LocalFiles(e->mimeData()).empty()) {
                e->ignore();
            } else {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            std::vector<CString> paths = LocalFiles(e->mimeData());
            if (paths.empty()) {
                e->ignore();
                return true;
            }
            e->setDropAction(Qt::CopyAction);
            e->accept();
            auto* drop = new HDROP__{std::move(paths)};
            // The receiver owns the handle and frees it with DragFinish.
            qrt::ui::Send(m_window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
            return true;
        }
        default:
            return false;
        }
    }

private:
    HWND m_window;
};

constexpr const char* kFilterProperty = "qrtFileDropFilter";

} // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
    QWidget* widget = qrt::ui::WidgetOf(window);
    if (!widget)
        return;
    // The filter is kept in a widget property, so repeated accepting calls install only one, and
    // refusing can find it again.
    auto* filter = widget->property(kFilterProperty).value<QObject*>();
    if (accept && !filter) {
        filter = new FileDropFilter(window);
        // Parenting the filter to the widget deletes it with the widget when drops are never
        // turned off.
        filter->setParent(widget);
        widget->installEventFilter(filter);
        widget->setProperty(kFilterProperty, QVariant::fromValue(filter));
    } else if (!accept && filter) {
        widget->removeEventFilter(filter);
        widget->setProperty(kFilterProperty, QVariant());
        delete filter;
    }
    // Drops are switched on or off on every call, even when the filter was already in the wanted
    // state.
    widget->setAcceptDrops(accept != FALSE);
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFF)
        return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size())
        return 0;
    const CString& path = drop->paths[index];
    if (buffer && size > 0) {
        // With size 5 and a 10-character path, 4 characters are copied, the NUL goes to buffer[4],
        // and 4 is returned.
        const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
        std::memcpy(buffer, path.data(), copied);
        buffer[copied] = '\0';
        return static_cast<UINT>(copied);
    }
    // Without a buffer the full length is returned, so a caller can allocate length + 1 and ask
    // again.
    return static_cast<UINT>(path.size());
}

void DragFinish(HDROP drop) {
    delete drop;
}

namespace qrt::ui {

// Sends a drag-enter and then, only if it was accepted, a drop, as a real drag would; both are
// delivered before the call returns.
bool DropFiles(HWND target, POINT point, const CStringArray& paths) {
    QWidget* widget = WidgetOf(target);
    if (!widget)
        return false;
    QMimeData data;
    QList<QUrl> urls;
    for (const CString& path : paths)
        urls << QUrl::fromLocalFile(ToQt(path));
    data.setUrls(urls);
    const QPoint at(point.x, point.y);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

} // namespace qrt::ui
