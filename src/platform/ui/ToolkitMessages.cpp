// Dropping the toolkit's chatter for command-line tools.
#include "platform/ui/ToolkitMessages.h"

#include <mutex>

#include <QtGlobal>

namespace qrt::ui {

namespace {
QtMessageHandler g_previous = nullptr; // set once, before any message can arrive
}

void QuietToolkitMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
                    return;
                if (g_previous)
                    g_previous(type, context, message);
            });
    });
}

} // namespace qrt::ui
