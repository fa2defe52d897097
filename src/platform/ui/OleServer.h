// Embedding a document of a server in a container of the same process. While the document is active
// in place, an in-place frame replaces the document's own frame: it lives inside the container's window
// for the item, puts its bars into the container's frame and holds the document's view. The server item
// is what the container holds: it draws the document, gives its size and carries out verbs.
//
// Usage rules:
// - ActivateInPlace makes the frame a child filling the site window, with a view of the given class on
//   the document; the frame then puts its bars into the container's frame (OnCreateControlBars). The
//   bars' commands go to the in-place frame, and from there through the normal routing to the view and
//   the document. Destroying the frame removes its bars from the container's frame.
// - A server item is drawn into whatever context the container gives it; the container sets the
//   viewport to the place the item takes and the item maps its own picture onto it.
#pragma once

#include <functional>

#include "platform/ui/CFrameWnd.h"

class CArchive;

inline constexpr LONG OLEIVERB_PRIMARY = 0;
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_OPEN = -2;
enum : DWORD { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
// WM_ACTIVATE's wParam.
enum : WORD { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
inline constexpr UINT AFX_IDW_RESIZE_BAR = 0xE803;

// The grip in the in-place frame's lower right corner with which the user resizes the embedded document:
// dragging it resizes the frame (its parent), or asks for the size through a handler where another
// program decides the frame's size.
class COleResizeBar : public CWnd {
    DECLARE_DYNAMIC(COleResizeBar)

public:
    static constexpr int kGripSize = 10;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_RESIZE_BAR);
    // While dragged, the frame's size the pointer asks for goes here instead of to the frame.
    void SetSizeRequest(std::function<void(SIZE)> request) { m_request = std::move(request); }

    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    afx_msg void OnLButtonUp(UINT flags, POINT point);
    afx_msg void OnPaint();

private:
    bool m_bDragging = false;
    POINT m_ptStart{};
    SIZE m_sizeStart{};
    std::function<void(SIZE)> m_request;

    DECLARE_MESSAGE_MAP()
};

class COleDocIPFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(COleDocIPFrameWnd)

public:
    // FALSE when the frame or its view cannot be made, or the bars refused (the frame is then gone).
    BOOL ActivateInPlace(CDocument* document, CRuntimeClass* viewClass, CWnd* site,
                         CFrameWnd* containerFrame);
    // The bars the frame puts into the container's frame; the default puts none.
    virtual BOOL OnCreateControlBars(CFrameWnd* frame, CFrameWnd* docWindow);
    // The frame's bars live in the container: the view takes the whole frame, the resize grip its corner.
    void RecalcLayout(BOOL notify = TRUE) override;
    CFrameWnd* GetContainerFrame() const { return m_pContainerFrame; }

protected:
    CFrameWnd* m_pContainerFrame = nullptr;
};

class COleServerItem : public CCmdTarget {
    DECLARE_DYNAMIC(COleServerItem)

public:
    COleServerItem(CDocument* document, BOOL autoDelete);
    ~COleServerItem() override;
    CDocument* GetDocument() const { return m_pDocument; }
    BOOL IsAutoDelete() const { return m_bAutoDelete; }
    // The item stands for the whole embedded document (not a link to a part of it).
    BOOL IsEmbeddedItem() const { return m_bEmbedded; }
    void SetEmbeddedItem(BOOL embedded) { m_bEmbedded = embedded; }
    // The container hosts the document as a document object (the whole document in its frame).
    BOOL IsDocObject() const { return m_bDocObject; }
    void SetDocObject(BOOL docObject) { m_bDocObject = docObject; }
    // A container that can activate the item in place says how; without it, showing opens.
    void SetInPlaceActivation(std::function<void()> activate) { m_activateInPlace = std::move(activate); }

    virtual void Serialize(CArchive& ar);
    virtual BOOL OnDraw(CDC* dc, SIZE& size) = 0;
    // The item's size in HIMETRIC units for an aspect; FALSE when the item has none to give.
    virtual BOOL OnGetExtent(DWORD aspect, SIZE& size);
    // OLEIVERB_OPEN opens the item in its own window; the primary verb and OLEIVERB_SHOW show it.
    virtual void OnDoVerb(LONG verb);
    // Shows the document in the server's own main window.
    virtual void OnOpen();
    // Activates the item in place when the container can, else opens it.
    virtual void OnShow();

private:
    CDocument* m_pDocument;
    BOOL m_bAutoDelete;
    BOOL m_bEmbedded = TRUE;
    BOOL m_bDocObject = FALSE;
    std::function<void()> m_activateInPlace;
};

class CDocObjectServerItem : public COleServerItem {
    DECLARE_DYNAMIC(CDocObjectServerItem)

public:
    using COleServerItem::COleServerItem;
};
