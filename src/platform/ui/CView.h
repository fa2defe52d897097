// Views: the windows that show a document. CView paints through OnDraw and hears of document changes
// through OnUpdate (with the hint given to UpdateAllViews); CScrollView scrolls a drawing larger than its
// window; CFormView is a view made from a dialog template, with data exchange like a dialog. Views are
// made by their frame from a run-time class (DECLARE_DYNCREATE) and delete themselves when their window
// goes.
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/CDocument.h"
#include "platform/ui/CWnd.h"

class CDC;
class CFrameWnd;
class CPrintInfo;

// What a frame passes to the views it creates (lpCreateParams of WM_CREATE).
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)

public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context = nullptr) override;

    virtual void OnDraw(CDC* dc);
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    // Printing (CPrintInfo.h): a view that prints maps its print command to OnFilePrint and asks the
    // user in OnPreparePrinting through DoPreparePrinting; OnPrint draws a page with OnDraw.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    // Shows the print dialog; FALSE when the user cancelled it or chose no printer. For a preview it takes
    // the default printer without asking (a message says when there is none).
    BOOL DoPreparePrinting(CPrintInfo* info);
    afx_msg void OnFilePrint();
    // The same on the default printer without the print dialog (ID_FILE_PRINT_DIRECT).
    afx_msg void OnFilePrintDirect();
    // The pages as OnFilePrint would print them on the default printer, in a modal preview window whose
    // Print button goes on to OnFilePrint.
    afx_msg void OnFilePrintPreview();
    // Drops on the view (through a registered COleDropTarget); the defaults refuse.
    virtual DWORD OnDragEnter(class COleDataObject* data, DWORD keyState, POINT point);
    virtual DWORD OnDragOver(class COleDataObject* data, DWORD keyState, POINT point);
    virtual void OnDragLeave();
    virtual BOOL OnDrop(class COleDataObject* data, DWORD effect, POINT point);
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

protected:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;

private:
    void PrintPages(CPrintInfo& info);

    DECLARE_MESSAGE_MAP()
};

// Mapping modes of scroll views (the text mode only: sizes in pixels).
inline constexpr int SCROLLVIEW_MM_TEXT = 1;

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)

public:
    CScrollView();

    // The total size of what the view shows, and the distances a page and a line scroll.
    void SetScrollSizes(int mapMode, SIZE total, SIZE page = SIZE{}, SIZE line = SIZE{});
    SIZE GetTotalSize() const { return m_totalSize; }
    POINT GetScrollPosition() const;
    void ScrollToPosition(POINT position);
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;

    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    void UpdateBars();
    void ScrollBy(int bar, UINT code, UINT position);

    SIZE m_totalSize;
    SIZE m_pageSize;
    SIZE m_lineSize;

    DECLARE_MESSAGE_MAP()
};

class CFormView : public CScrollView {
    DECLARE_DYNAMIC(CFormView)

public:
    explicit CFormView(UINT templateId);
    explicit CFormView(LPCSTR templateName);

    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context = nullptr) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;

    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
};
