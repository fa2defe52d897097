// Mouse pointer shapes: the system's cursors as Qt cursor shapes, and the class cursor shown over every
// window of a class.
#include "platform/ui/Cursors.h"

#include <map>
#include <strings.h>

#include <QApplication>
#include <QCursor>

#include "platform/ui/WindowSystem.h"

struct HCURSOR__ {
    Qt::CursorShape shape;
};

namespace {

HCURSOR__ g_arrow{Qt::ArrowCursor};
HCURSOR__ g_ibeam{Qt::IBeamCursor};
HCURSOR__ g_wait{Qt::WaitCursor};
HCURSOR__ g_cross{Qt::CrossCursor};
HCURSOR__ g_upArrow{Qt::UpArrowCursor};
HCURSOR__ g_hand{Qt::PointingHandCursor};
HCURSOR__ g_hidden{Qt::BlankCursor};

// The window whose WM_SETCURSOR is being handled, and the windows that show a cursor chosen that way
// (rather than their class's). User-interface thread only.
HWND g_askedWindow = nullptr;
std::map<HWND, HCURSOR> g_chosenCursors;

struct CaseInsensitiveLess {
    bool operator()(const CString& a, const CString& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// Cursors set on classes since they were registered; classes not in here show the cursor they were
// registered with. User-interface thread only, like the classes themselves.
std::map<CString, HCURSOR, CaseInsensitiveLess> g_classCursors;

const CString* ClassNameOf(HWND window) {
    const qrt::ui::WindowRecord* record = qrt::ui::FindRecord(window);
    return record ? &record->className : nullptr;
}

HCURSOR ClassCursor(const CString& className) {
    if (auto it = g_classCursors.find(className); it != g_classCursors.end())
        return it->second;
    const qrt::ui::WindowClass* cls = qrt::ui::FindWindowClass(className.c_str());
    return cls ? static_cast<HCURSOR>(cls->wc.hCursor) : nullptr;
}

void Show(HWND window, HCURSOR cursor, bool track) {
    QWidget* widget = qrt::ui::WidgetOf(window);
    if (!widget)
        return;
    if (cursor)
        widget->setCursor(QCursor(cursor->shape));
    else
        widget->unsetCursor();
    if (track)
        widget->setMouseTracking(true);
}

} // namespace

HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) {
    if (!module && name == IDC_ARROW)
        return &g_arrow;
    if (!module && name == IDC_IBEAM)
        return &g_ibeam;
    if (!module && name == IDC_WAIT)
        return &g_wait;
    if (!module && name == IDC_CROSS)
        return &g_cross;
    if (!module && name == IDC_UPARROW)
        return &g_upArrow;
    if (!module && name == IDC_HAND)
        return &g_hand;
    SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
}

ULONG_PTR GetClassLongPtr(HWND window, int index) {
    const CString* className = ClassNameOf(window);
    if (!className || index != GCLP_HCURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return reinterpret_cast<ULONG_PTR>(ClassCursor(*className));
}

ULONG_PTR SetClassLongPtr(HWND window, int index, LONG_PTR value) {
    const CString* className = ClassNameOf(window);
    if (!className || index != GCLP_HCURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const CString name = *className;
    const HCURSOR previous = ClassCursor(name);
    const auto cursor = reinterpret_cast<HCURSOR>(value);
    g_classCursors[name] = cursor;
    for (HWND each : qrt::ui::AllWindows())
        if (const CString* eachClass = ClassNameOf(each);
            eachClass && strcasecmp(eachClass->c_str(), name.c_str()) == 0)
            Show(each, cursor, true);
    return reinterpret_cast<ULONG_PTR>(previous);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HWND window = g_askedWindow;
    if (!window) {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        const qrt::ui::WindowRecord* record = under ? qrt::ui::FindRecordOfWidget(under, true) : nullptr;
        window = record ? record->handle : nullptr;
    }
    if (!window)
        return nullptr;
    const auto it = g_chosenCursors.find(window);
    const HCURSOR previous = it == g_chosenCursors.end() ? nullptr : it->second;
    g_chosenCursors[window] = cursor;
    Show(window, cursor ? cursor : &g_hidden, false);
    return previous;
}

HCURSOR GetWindowCursor(HWND window) {
    if (const auto it = g_chosenCursors.find(window); it != g_chosenCursors.end())
        return it->second;
    const CString* className = ClassNameOf(window);
    return className ? ClassCursor(*className) : nullptr;
}

namespace qrt::ui {

void AskWindowForCursor(HWND window) {
    const HWND outer = g_askedWindow;
    g_askedWindow = window;
    const LRESULT chosen =
        Send(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    g_askedWindow = outer;
    if (!chosen && g_chosenCursors.erase(window) != 0) {
        const CString* className = ClassNameOf(window);
        Show(window, className ? ClassCursor(*className) : nullptr, false);
    }
}

void ApplyClassCursor(HWND window) {
    const CString* className = ClassNameOf(window);
    if (!className)
        return;
    const bool setByProgram = g_classCursors.count(*className) != 0;
    if (HCURSOR cursor = ClassCursor(*className); cursor || setByProgram)
        Show(window, cursor, setByProgram);
}

} // namespace qrt::ui

CWaitCursor::CWaitCursor() {
    qrt::ui::EnsureApplication();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    QApplication::restoreOverrideCursor();
}
