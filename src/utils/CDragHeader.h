// A header control whose columns the user reorders by dragging them with the Ctrl key held, and its
// drop target. The header only reports a move (the notification message to the notification window,
// wParam = the dragged item, lParam = the item it was dropped on); the receiver moves the columns, for
// instance with CColumnInfo::MoveColumn.
#pragma once

#include <memory>

#include "platform/ui/CHeaderCtrl.h"
#include "platform/ui/OleDragDrop.h"

class CDragHeader;

class CHeaderDropTarget : public COleDropTarget {
public:
    // Registers itself on the header's window.
    explicit CHeaderDropTarget(CDragHeader* header);
    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override;
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override;
    void OnDragLeave(CWnd* window) override;
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, POINT point) override;

private:
    CDragHeader* m_pHeader;
};

class CDragHeader : public CHeaderCtrl {
    DECLARE_DYNAMIC(CDragHeader)
public:
    CDragHeader();
    ~CDragHeader() override;

    // On: makes the drop target (once) and names who is told of a move; off: drops the target.
    void EnableDragDrop(BOOL on, CWnd* window, UINT message);
    int HitTest(POINT point, UINT* flags) const;
    BOOL GetItemRect(int item, RECT* rect) const;
    // Inverts the item's rectangle; the dragged item only when forced.
    void HiliteDropItem(int item, BOOL on, BOOL force);

    // Reflected notifications are not handled here.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point);
    virtual void OnDragLeave();
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point);

    int GetDragItem() const { return m_nDragItem; }
    int GetDropItem() const { return m_nDropItem; }

protected:
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    // Moves the drop highlight to the item under the point; "move" while an item is there.
    DROPEFFECT TrackDrop(POINT point);

    int m_nDragItem = -1;
    int m_nDropItem = -1;
    BOOL m_bDragging = FALSE;
    DROPEFFECT m_lastEffect = DROPEFFECT_NONE;
    HWND m_hNotifyWindow = nullptr;
    UINT m_nNotifyMessage = 0;
    std::unique_ptr<CHeaderDropTarget> m_pDropTarget;

    DECLARE_MESSAGE_MAP()
};
