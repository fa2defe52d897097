// Drag and drop between the suite's windows. A source caches blocks of clipboard formats in a
// COleDataSource and calls DoDragDrop; a window that accepts drops registers a COleDropTarget, whose
// handlers (by default the view's OnDragEnter/OnDragOver/OnDrop) see the data as a COleDataObject and
// answer with a drop effect. Headless, the drag runs through the automation hook (ModalKind::DragDrop:
// the script calls DropAt with the target window and point).
#pragma once

#include <map>
#include <string>

#include "platform/ui/CCmdTarget.h"
#include "platform/ui/Clipboard.h"

class CWnd;
class QMimeData;

using DROPEFFECT = DWORD;
using CLIPFORMAT = WORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;

// The data of a drop (or of the clipboard), read by format.
class COleDataObject {
public:
    COleDataObject() = default;
    explicit COleDataObject(const QMimeData* data) : m_data(data) {}
    BOOL IsDataAvailable(CLIPFORMAT format) const;
    // A copy of the data in a new block the caller frees; NULL when missing.
    HGLOBAL GetGlobalData(CLIPFORMAT format) const;
    // Reads the clipboard instead.
    BOOL AttachClipboard();
    // Whether the data came from a drag or the clipboard of this very process: its sources mark their
    // data with a value that no other process knows, so handles it carries are this process's own.
    BOOL IsFromThisProcess() const;

private:
    const QMimeData* m_data = nullptr;
};

class COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)

public:
    COleDataSource();
    ~COleDataSource() override;
    // The source owns the block from now on.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL data);
    void Empty();
    // Runs the drag; returns the effect the target chose (DROPEFFECT_NONE when cancelled).
    DROPEFFECT DoDragDrop(DWORD allowedEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    // Puts the cached data on the clipboard.
    void SetClipboard();

private:
    std::map<CLIPFORMAT, std::string> m_formats; // the bytes of each format
};

class COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)

public:
    COleDropTarget();
    ~COleDropTarget() override;
    BOOL Register(CWnd* window);
    void Revoke();

    // Points are in the window's client coordinates; keyState holds MK_ flags.
    virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point);
    virtual void OnDragLeave(CWnd* window);
    virtual BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, POINT point);

private:
    friend class DropFilter;
    HWND m_window = nullptr;
    class QObject* m_filter = nullptr;
};
